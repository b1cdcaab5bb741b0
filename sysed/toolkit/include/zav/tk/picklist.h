// A scrolling pick list in a framed window: one line per item, built on
// demand by the caller's line builder, a selection bar, and the More
// indicator on the bottom edge whose arrows (24 and 25) tell that lines
// lie above or below the visible ones.
//
// Keys: Up, Down, PgUp, PgDn, Home and End (and Ctrl-PgUp, Ctrl-PgDn)
// move the bar; Enter chooses the line under it; Esc leaves. With the
// mouse (when allowed): a click on a line chooses it, a click on an arrow
// of the indicator or the wheel scrolls. Once no key can come any more the
// list ends as Esc would.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "zav/tk/window.h"

namespace zav::tk {

struct PickColours {
    FrameColours window;
    uint8_t line = 0x17;
    uint8_t bar = 0x70;
    uint8_t more = 0x1B;
};

// What PickList::Status() answers (the component's status number).
enum PickStatus : int {
    kPickOk = 0,
    kPickNoLines = 1,     // nothing to pick from
    kPickTooManyLines = 2,  // more lines than a list holds (kMaxPickLines)
};
constexpr uint32_t kMaxPickLines = 65535;

class PickList {
public:
    // Line builder: the text of line i, 1-based. Called for every line shown,
    // each time it is drawn.
    using LineBuilder = std::function<std::string(uint32_t line)>;

    PickList(Rect inside, std::string title, uint32_t lines, int lineWidth, LineBuilder builder,
             PickColours colours);

    int Status() const { return status_; }
    void SetMouse(bool on) { mouse_ = on; }

    enum class Ending { Chosen, Escaped };
    // Opens the window when it is not open, draws every visible line anew
    // from the builder and runs until a line is chosen or the list is left.
    // The window stays open (Close takes it off), so that what is opened
    // over it shows it inactive and the next Run finds it again.
    Ending Run();
    void Close() { window_.Close(); }
    // The line under the bar (1-based); SetChoice also scrolls it into view.
    uint32_t Choice() const { return choice_; }
    void SetChoice(uint32_t line);
    uint32_t FirstShown() const { return top_; }
    const FramedWindow& Window() const { return window_; }

    // The indicator text for the state given: " More:" then an up arrow
    // or a blank, a down arrow or a blank, and a blank.
    static std::string MoreText(bool above, bool below);

private:
    void Draw();
    void DrawLine(uint32_t line, bool selected);
    void DrawMore();
    int Rows() const { return window_.Inside().Height(); }
    void Scroll(long delta);   // moves the view, keeping the bar in it
    void Move(long delta);     // moves the bar, scrolling as needed
    void Show(uint32_t line);  // scrolls the line into view

    FramedWindow window_;
    uint32_t lines_;
    int lineWidth_;
    LineBuilder builder_;
    PickColours colours_;
    int status_ = kPickOk;
    bool mouse_ = false;
    uint32_t choice_ = 1;
    uint32_t top_ = 1;
};

}  // namespace zav::tk
