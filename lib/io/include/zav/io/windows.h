// Direct-video writes and the stack of framed pop-up windows that the
// full-screen programs draw their dialogs in, on the platform layer's
// screen memory and console window.
//
// Coordinates of the direct-video writes are relative to the current
// console window, column and row counted from 1; every write is clipped: a
// run that starts outside the window is dropped, a run is cut at the
// window's right edge.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zav::io {

void WriteAt(int col, int row, const std::string& cp437, uint8_t attr);
void WriteRepeated(int col, int row, int count, uint8_t ch, uint8_t attr);
void FillWindow(uint8_t ch, uint8_t attr);
// Width x height x 2 of the current window.
uint16_t WindowAreaSize();
// The current window's cells (character, attribute), row by row.
void SaveWindowArea(std::vector<uint8_t>& cells);
void RestoreWindowArea(const std::vector<uint8_t>& cells);

// The console's window corners (zero-based, as the console keeps them),
// the cursor (window-relative, zero-based) and the text attribute.
struct WindowState {
    uint8_t left = 0, top = 0, right = 79, bottom = 24;
    uint8_t cursorCol = 0, cursorRow = 0;
    uint8_t attr = 7;
};
void SaveWindowState(WindowState& state);
void RestoreWindowState(const WindowState& state);

// Frame characters in the order top-left, top edge, top-right, left edge,
// right edge, bottom-left, bottom edge, bottom-right (CP437).
using FrameSet = std::array<uint8_t, 8>;
constexpr FrameSet kActiveFrame = {201, 205, 187, 186, 186, 200, 205, 188};    // double line
constexpr FrameSet kInactiveFrame = {218, 196, 191, 179, 179, 192, 196, 217};  // single line

// Frames the current window with the title centred on its top edge (cut to
// the inner width; an odd spare column falls to the right); afterwards the
// current window is the area inside the frame.
void DrawFrame(const std::string& title, const FrameSet& set, uint8_t titleAttr, uint8_t frameAttr);
// Moves the window's corners one cell outwards (undoes DrawFrame's step in).
void GrowWindow();

// The window stack. OpenWindow takes the outer rectangle in screen
// coordinates (1-based, frame included), keeps the covered cells and the
// console state, shows the window below as inactive (single frame, title
// in the frame colour) and leaves the console window inside the new frame
// (not cleared). CloseWindow puts back every covered cell and the console
// state and shows the window now on top as active; it does nothing on an
// empty stack, as SetFrameActive does. Both work on the rectangle the
// window was opened on, whatever console window its dialog has set since;
// the cursor stays where it was.
void OpenWindow(int x1, int y1, int x2, int y2, const std::string& title, uint8_t titleAttr,
                uint8_t frameAttr);
void CloseWindow();
void SetFrameActive(bool active);
int WindowDepth();
// Forgets every open window without restoring anything (a full redraw has
// covered them all).
void DropAllWindows();

}  // namespace zav::io
