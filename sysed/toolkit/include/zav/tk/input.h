// Keys and mouse events as the toolkit's screens read them: from the key
// source of the program (io::Keys()), where a mouse event arrives as the
// extended key with the platform's reserved scan code, its event told by
// the platform layer.
#pragma once
#include "dos/mouse.h"
#include "zav/io/keys.h"

namespace zav::tk {

struct Input {
    io::Key key;
    bool isMouse = false;
    dos::MouseEvent mouse;  // when isMouse
};

bool IsMouseKey(const io::Key& key);

// The next key (sleeping until one comes) with its mouse event.
Input ReadInput();

// For tests that drive a screen through a key queue: the mouse key goes
// into the queue and its event is kept here, in order, for ReadInput.
void PushMouse(io::QueuedKeys& keys, const dos::MouseEvent& event);
dos::MouseEvent Click(int col, int row, uint8_t button = 0);
dos::MouseEvent Wheel(bool down, int col, int row);

// Keys the screens test by name.
namespace keys {
constexpr io::Key CtrlJ{10, 28};   // what terminals send for Ctrl-Enter
constexpr io::Key CtrlK{11, 37};
constexpr io::Key CtrlHome{0, 119};
constexpr io::Key CtrlEnd{0, 117};
constexpr io::Key CtrlPgUp{0, 132};
constexpr io::Key CtrlPgDn{0, 118};
}  // namespace keys

}  // namespace zav::tk

namespace zav::tk {
// The same key, whichever side it came from: the character, and for an
// extended key its scan code.
inline bool SameKey(const io::Key& a, const io::Key& b) {
    return a.ch == b.ch && (a.ch != 0 || a.scan == b.scan);
}
}  // namespace zav::tk
