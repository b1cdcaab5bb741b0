// A framed window of the window stack, placed by its inside: the frame is
// drawn one cell around the rectangle given. While it is open the console
// window is its inside, so row and column of what is written into it count
// from 1 at the inside's top left.
#pragma once
#include <cstdint>
#include <string>

namespace zav::tk {

// A rectangle of screen cells, 1-based and inclusive.
struct Rect {
    int left = 1, top = 1, right = 80, bottom = 25;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool Contains(int col, int row) const {
        return col >= left && col <= right && row >= top && row <= bottom;
    }
};

struct FrameColours {
    uint8_t frame = 0x1B;
    uint8_t title = 0x1E;
    uint8_t inside = 0x17;  // what the inside is cleared to
};

class FramedWindow {
public:
    FramedWindow(Rect inside, std::string title, FrameColours colours);
    ~FramedWindow();  // closes it when still open
    FramedWindow(const FramedWindow&) = delete;
    FramedWindow& operator=(const FramedWindow&) = delete;

    // Opens it on top of the stack (frame drawn, inside cleared) unless it
    // is open already; Close takes it off again, putting back what it covered.
    void Open();
    void Close();
    bool IsOpen() const { return depth_ > 0; }

    const Rect& Inside() const { return inside_; }
    Rect Outside() const { return {inside_.left - 1, inside_.top - 1, inside_.right + 1, inside_.bottom + 1}; }
    const FrameColours& Colours() const { return colours_; }

    // Inside coordinates (1-based); clipped to the inside.
    void Put(int col, int row, const std::string& cp437, uint8_t attr) const;
    void PutRepeated(int col, int row, int count, uint8_t ch, uint8_t attr) const;
    void Clear() const;
    // Text on the bottom edge of the frame, ending one cell before the
    // bottom-right corner.
    void PutOnBottomEdge(const std::string& cp437, uint8_t attr) const;
    // Screen cell to inside coordinates; false when outside the inside.
    bool ToInside(int screenCol, int screenRow, int& col, int& row) const;
    // The hardware cursor to an inside cell.
    void PlaceCursor(int col, int row) const;

private:
    Rect inside_;
    std::string title_;
    FrameColours colours_;
    int depth_ = 0;  // the stack depth with this window on top, 0 when closed
};

}  // namespace zav::tk
