// The mouse, through the terminal's own mouse reporting (xterm's SGR mode):
// where the DOS programs asked the mouse driver, the terminal reports
// presses and the wheel as escape sequences, which the keyboard decodes.
//
// While reporting is on, every press and wheel step arrives in the key
// stream as the extended key with the reserved scan code kMouseScan; when
// that key is read, LastMouseEvent() tells what it was. Releases and
// motion are not reported as keys. Reporting is switched off again on
// every way out of the program (exit handlers, run-time errors, signals).
#pragma once
#include <cstdint>

namespace dos {

// The scan code of the key that stands for a mouse event (ch 0). No key of
// the PC keyboard has it.
constexpr uint8_t kMouseScan = 0xFF;

enum class MouseAction : uint8_t { Press, WheelUp, WheelDown };

struct MouseEvent {
    MouseAction action = MouseAction::Press;
    uint8_t button = 0;     // pressed button: 0 left, 1 middle, 2 right
    uint8_t modifiers = 0;  // 1 Shift, 2 Alt, 4 Ctrl, as the terminal reports them
    int col = 1, row = 1;   // screen cell, 1-based
    bool operator==(const MouseEvent&) const = default;
};

// Whether a mouse can be had: a local terminal shows the screen and the
// keys are read from a terminal (not a pipe, not the caller's line).
bool MouseDriverInstalled();
// Asks the terminal to report the mouse, or to stop.
void SetMouseReporting(bool on);
bool MouseReporting();
// The event of the mouse key read last.
MouseEvent LastMouseEvent();

}  // namespace dos
