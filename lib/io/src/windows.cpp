// Direct-video writes into the console window and the stack of framed
// pop-up windows, on the platform layer's screen memory.
#include "zav/io/windows.h"

#include <algorithm>
#include <memory>

#include "dos/screen.h"

namespace zav::io {

namespace {

struct Rect {
    int x1, y1, x2, y2;  // absolute, 1-based, inclusive
    int Width() const { return x2 - x1 + 1; }
    int Height() const { return y2 - y1 + 1; }
};

Rect CurrentWindow() {
    Rect r{};
    dos::GetWindow(r.x1, r.y1, r.x2, r.y2);
    return r;
}

uint8_t* Cell(int absCol, int absRow) {
    return dos::VideoMemory() + 2 * ((absRow - 1) * dos::kScreenCols + (absCol - 1));
}

// Sets the console window's corners and leaves the cursor on the screen
// cell it was on when that lies inside the new window (a corner change of
// its own does not move the cursor; only Window does); else at the new
// window's top left.
void MoveCorners(const Rect& r) {
    Rect old = CurrentWindow();
    int col = old.x1 + dos::WhereX() - 1, row = old.y1 + dos::WhereY() - 1;
    dos::SetWindow(r.x1, r.y1, r.x2, r.y2);
    Rect now = CurrentWindow();
    dos::GotoXY(col - now.x1 + 1, row - now.y1 + 1);
}

struct PopupWindow {
    Rect outer{};  // the frame's rectangle as the window was opened
    WindowState savedState;
    std::string title;
    uint8_t titleAttr = 0, frameAttr = 0;
    std::vector<uint8_t> savedCells;
};

std::vector<std::unique_ptr<PopupWindow>>& Stack() {
    static auto* stack = new std::vector<std::unique_ptr<PopupWindow>>;
    return *stack;
}

constexpr size_t kMaxTitle = 63;

}  // namespace

// ---- direct-video writes ----

void WriteAt(int col, int row, const std::string& cp437, uint8_t attr) {
    Rect w = CurrentWindow();
    if (col < 1 || row < 1 || col > w.Width() || row > w.Height()) return;
    int n = std::min<int>(static_cast<int>(cp437.size()), w.Width() - col + 1);
    uint8_t* p = Cell(w.x1 + col - 1, w.y1 + row - 1);
    for (int i = 0; i < n; ++i) {
        p[2 * i] = static_cast<uint8_t>(cp437[static_cast<size_t>(i)]);
        p[2 * i + 1] = attr;
    }
}

void WriteRepeated(int col, int row, int count, uint8_t ch, uint8_t attr) {
    if (count <= 0) return;
    WriteAt(col, row, std::string(static_cast<size_t>(count), static_cast<char>(ch)), attr);
}

void FillWindow(uint8_t ch, uint8_t attr) {
    Rect w = CurrentWindow();
    for (int row = 1; row <= w.Height(); ++row) WriteRepeated(1, row, w.Width(), ch, attr);
}

uint16_t WindowAreaSize() {
    Rect w = CurrentWindow();
    return static_cast<uint16_t>(w.Width() * w.Height() * 2);
}

void SaveWindowArea(std::vector<uint8_t>& cells) {
    Rect w = CurrentWindow();
    cells.resize(WindowAreaSize());
    size_t at = 0;
    for (int row = w.y1; row <= w.y2; ++row) {
        const uint8_t* p = Cell(w.x1, row);
        std::copy(p, p + 2 * w.Width(), cells.begin() + static_cast<ptrdiff_t>(at));
        at += 2 * static_cast<size_t>(w.Width());
    }
}

void RestoreWindowArea(const std::vector<uint8_t>& cells) {
    Rect w = CurrentWindow();
    size_t rowBytes = 2 * static_cast<size_t>(w.Width());
    size_t at = 0;
    for (int row = w.y1; row <= w.y2 && at + rowBytes <= cells.size(); ++row, at += rowBytes)
        std::copy(cells.begin() + static_cast<ptrdiff_t>(at),
                  cells.begin() + static_cast<ptrdiff_t>(at + rowBytes), Cell(w.x1, row));
}

void SaveWindowState(WindowState& state) {
    Rect w = CurrentWindow();
    state.left = static_cast<uint8_t>(w.x1 - 1);
    state.top = static_cast<uint8_t>(w.y1 - 1);
    state.right = static_cast<uint8_t>(w.x2 - 1);
    state.bottom = static_cast<uint8_t>(w.y2 - 1);
    state.cursorCol = static_cast<uint8_t>(dos::WhereX() - 1);
    state.cursorRow = static_cast<uint8_t>(dos::WhereY() - 1);
    state.attr = dos::TextAttr();
}

void RestoreWindowState(const WindowState& state) {
    dos::SetWindow(state.left + 1, state.top + 1, state.right + 1, state.bottom + 1);
    dos::GotoXY(state.cursorCol + 1, state.cursorRow + 1);
    dos::SetTextAttr(state.attr);
}

// ---- frames ----

void DrawFrame(const std::string& title, const FrameSet& set, uint8_t titleAttr, uint8_t frameAttr) {
    Rect w = CurrentWindow();
    const int width = w.Width(), height = w.Height();
    std::string t = title.substr(0, static_cast<size_t>(std::max(width - 2, 0)));

    WriteRepeated(1, 1, 1, set[0], frameAttr);
    WriteRepeated(2, 1, width - 2, set[1], frameAttr);
    if (width > 1) WriteRepeated(width, 1, 1, set[2], frameAttr);
    WriteAt((width - static_cast<int>(t.size())) / 2 + 1, 1, t, titleAttr);
    for (int row = 2; row <= height - 1; ++row) {
        WriteRepeated(1, row, 1, set[3], frameAttr);
        if (width > 1) WriteRepeated(width, row, 1, set[4], frameAttr);
    }
    if (height > 1) {
        WriteRepeated(1, height, 1, set[5], frameAttr);
        WriteRepeated(2, height, width - 2, set[6], frameAttr);
        if (width > 1) WriteRepeated(width, height, 1, set[7], frameAttr);
    }
    // A frame with nothing inside keeps its window (the console refuses an
    // upside-down one).
    if (width > 2 && height > 2) MoveCorners(Rect{w.x1 + 1, w.y1 + 1, w.x2 - 1, w.y2 - 1});
}

void GrowWindow() {
    Rect w = CurrentWindow();
    Rect g{std::max(w.x1 - 1, 1), std::max(w.y1 - 1, 1), std::min(w.x2 + 1, dos::kScreenCols),
           std::min(w.y2 + 1, dos::kScreenRows)};
    MoveCorners(g);
}

// ---- the window stack ----

// The frame is drawn, and the cells are put back, on the rectangle the
// window was opened on, even when the dialog inside has set a console
// window of its own since (a highlight bar, say): growing that one would
// frame or restore the wrong cells.
void SetFrameActive(bool active) {
    auto& stack = Stack();
    if (stack.empty()) return;
    const PopupWindow& top = *stack.back();
    MoveCorners(top.outer);
    if (active)
        DrawFrame(top.title, kActiveFrame, top.titleAttr, top.frameAttr);
    else
        DrawFrame(top.title, kInactiveFrame, top.frameAttr, top.frameAttr);
}

void OpenWindow(int x1, int y1, int x2, int y2, const std::string& title, uint8_t titleAttr,
                uint8_t frameAttr) {
    auto entry = std::make_unique<PopupWindow>();
    entry->title = title.substr(0, kMaxTitle);
    entry->titleAttr = titleAttr;
    entry->frameAttr = frameAttr;
    SetFrameActive(false);
    SaveWindowState(entry->savedState);
    dos::SetWindow(x1, y1, x2, y2);  // a rectangle off the screen leaves the window as it is
    entry->outer = CurrentWindow();
    SaveWindowArea(entry->savedCells);
    DrawFrame(entry->title, kActiveFrame, titleAttr, frameAttr);
    Stack().push_back(std::move(entry));
}

void CloseWindow() {
    auto& stack = Stack();
    if (stack.empty()) return;
    std::unique_ptr<PopupWindow> top = std::move(stack.back());
    stack.pop_back();
    MoveCorners(top->outer);
    RestoreWindowArea(top->savedCells);
    RestoreWindowState(top->savedState);
    SetFrameActive(true);
}

int WindowDepth() { return static_cast<int>(Stack().size()); }

void DropAllWindows() { Stack().clear(); }

}  // namespace zav::io
