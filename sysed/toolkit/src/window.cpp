// A framed window on the window stack, placed by its inside.
#include "zav/tk/window.h"

#include "dos/screen.h"
#include "zav/console.h"
#include "zav/io/windows.h"

namespace zav::tk {

FramedWindow::FramedWindow(Rect inside, std::string title, FrameColours colours)
    : inside_(inside), title_(std::move(title)), colours_(colours) {}

FramedWindow::~FramedWindow() { Close(); }

void FramedWindow::Open() {
    if (IsOpen()) return;
    Rect out = Outside();
    io::OpenWindow(out.left, out.top, out.right, out.bottom, title_, colours_.title, colours_.frame);
    depth_ = io::WindowDepth();
    Clear();
}

void FramedWindow::Close() {
    if (!IsOpen()) return;
    // Only the window on top can be taken off; one that is not on top any
    // more has been dropped with the stack (a full redraw) and is simply
    // forgotten.
    if (io::WindowDepth() == depth_) io::CloseWindow();
    depth_ = 0;
}

void FramedWindow::Put(int col, int row, const std::string& cp437, uint8_t attr) const {
    io::WriteAt(col, row, cp437, attr);
}

void FramedWindow::PutRepeated(int col, int row, int count, uint8_t ch, uint8_t attr) const {
    io::WriteRepeated(col, row, count, ch, attr);
}

void FramedWindow::Clear() const { io::FillWindow(' ', colours_.inside); }

void FramedWindow::PutOnBottomEdge(const std::string& cp437, uint8_t attr) const {
    Rect out = Outside();
    int col = out.right - static_cast<int>(cp437.size());  // 1-based column of the first cell
    if (col < out.left + 1 || out.bottom < 1 || out.bottom > dos::kScreenRows) return;
    FastWriteText(static_cast<uint8_t>(col - 1), static_cast<uint8_t>(out.bottom - 1), attr, cp437);
}

bool FramedWindow::ToInside(int screenCol, int screenRow, int& col, int& row) const {
    if (!inside_.Contains(screenCol, screenRow)) return false;
    col = screenCol - inside_.left + 1;
    row = screenRow - inside_.top + 1;
    return true;
}

void FramedWindow::PlaceCursor(int col, int row) const {
    dos::GotoXY(col, row);  // the console window is the inside while it is on top
}

}  // namespace zav::tk
