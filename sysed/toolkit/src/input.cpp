// Reading keys with their mouse events.
#include "zav/tk/input.h"

#include <deque>

namespace zav::tk {

namespace {

// Events of mouse keys that a test put into a key queue, in order.
std::deque<dos::MouseEvent>& Pushed() {
    // One queue for the whole process, created on first use, which is how PushMouse hands events
    // to ReadInput.
    static std::deque<dos::MouseEvent> events;
    return events;
}

}  // namespace

bool IsMouseKey(const io::Key& key) { return key.ch == 0 && key.scan == dos::kMouseScan; }

// A mouse key carries no position itself, so its event is fetched here: pushed events go first,
// and the last real one is used when none wait.
Input ReadInput() {
    Input in;
    in.key = io::Keys().Read();
    if (IsMouseKey(in.key)) {
        in.isMouse = true;
        auto& pushed = Pushed();
        if (!pushed.empty()) {
            in.mouse = pushed.front();
            pushed.pop_front();
        } else {
            in.mouse = dos::LastMouseEvent();
        }
    }
    return in;
}

// Key and event travel in separate queues that must stay in step, since ReadInput takes one event
// for each mouse key in the order pushed.
void PushMouse(io::QueuedKeys& keys, const dos::MouseEvent& event) {
    keys.Push(io::Key{0, dos::kMouseScan});
    Pushed().push_back(event);
}

dos::MouseEvent Click(int col, int row, uint8_t button) {
    dos::MouseEvent e;
    e.action = dos::MouseAction::Press;
    e.button = button;
    e.col = col;
    e.row = row;
    return e;
}

dos::MouseEvent Wheel(bool down, int col, int row) {
    dos::MouseEvent e;
    e.action = down ? dos::MouseAction::WheelDown : dos::MouseAction::WheelUp;
    e.col = col;
    e.row = row;
    return e;
}

}  // namespace zav::tk
