// The scrolling pick list.
#include "zav/tk/picklist.h"

#include <algorithm>

#include "zav/console.h"
#include "zav/io/keys.h"
#include "zav/tk/input.h"

namespace zav::tk {

// Shows numbered lines in a framed window and lets the user choose one by key or mouse. Line texts
// come from the builder each time they are drawn, so the list itself stores none. choice_ is the
// line under the bar and top_ the first line in view, both counted from 1; Move changes the choice
// and lets the view follow, while Scroll changes the view and pulls the bar along.
PickList::PickList(Rect inside, std::string title, uint32_t lines, int lineWidth,
                   LineBuilder builder, PickColours colours)
    : window_(inside, std::move(title), colours.window),
      lines_(lines),
      lineWidth_(std::min(lineWidth, inside.Width())),
      builder_(std::move(builder)),
      colours_(colours) {
    if (lines_ == 0) status_ = kPickNoLines;
    else if (lines_ > kMaxPickLines) status_ = kPickTooManyLines;
}

// Characters 24 and 25 are the CP437 up and down arrows. The text is nine long and ends before the
// corner, which puts the arrows at the outside's right edge minus 3 and minus 2, where Run looks
// for clicks; changing the text moves them.
std::string PickList::MoreText(bool above, bool below) {
    std::string s = " More:   ";
    if (above) s[6] = 24;
    if (below) s[7] = 25;
    return s;
}

void PickList::SetChoice(uint32_t line) {
    if (lines_ == 0) return;
    choice_ = std::clamp<uint32_t>(line, 1, lines_);
    Show(choice_);
}

void PickList::Show(uint32_t line) {
    uint32_t rows = static_cast<uint32_t>(Rows());
    if (line < top_) top_ = line;
    if (line >= top_ + rows) top_ = line - rows + 1;
    uint32_t lastTop = lines_ > rows ? lines_ - rows + 1 : 1;
    top_ = std::clamp<uint32_t>(top_, 1, lastTop);
}

void PickList::DrawLine(uint32_t line, bool selected) {
    int row = static_cast<int>(line - top_) + 1;
    std::string text = builder_(line);
    if (static_cast<int>(text.size()) > lineWidth_) text.resize(static_cast<size_t>(lineWidth_));
    text.resize(static_cast<size_t>(lineWidth_), ' ');
    window_.Put(1, row, text, selected ? colours_.bar : colours_.line);
}

void PickList::DrawMore() {
    uint32_t rows = static_cast<uint32_t>(Rows());
    // More lies below when the first line past the view exists: with 25 lines in ten rows, top 15
    // shows the arrow and top 16 does not.
    window_.PutOnBottomEdge(MoreText(top_ > 1, top_ + rows <= lines_), colours_.more);
}

void PickList::Draw() {
    window_.Clear();
    uint32_t rows = static_cast<uint32_t>(Rows());
    for (uint32_t line = top_; line < top_ + rows && line <= lines_; ++line)
        DrawLine(line, line == choice_);
    DrawMore();
}

void PickList::Move(long delta) {
    // Signed arithmetic lets a step go below 1 and be clamped; unsigned it would wrap to a huge
    // line number.
    long target = static_cast<long>(choice_) + delta;
    target = std::clamp<long>(target, 1, static_cast<long>(lines_));
    choice_ = static_cast<uint32_t>(target);
    Show(choice_);
}

void PickList::Scroll(long delta) {
    uint32_t rows = static_cast<uint32_t>(Rows());
    long lastTop = lines_ > rows ? static_cast<long>(lines_ - rows + 1) : 1;
    long top = std::clamp<long>(static_cast<long>(top_) + delta, 1, lastTop);
    top_ = static_cast<uint32_t>(top);
    // The bar keeps to the view.
    if (choice_ < top_) choice_ = top_;
    if (choice_ >= top_ + rows) choice_ = top_ + rows - 1;
}

// A bad line count returns Escaped before any window opens. After Escaped the choice stays where
// the bar was last, not where it began.
PickList::Ending PickList::Run() {
    if (status_ != kPickOk) return Ending::Escaped;
    window_.Open();
    CursorOff();  // the bar shows where the list stands
    Show(choice_);
    const long page = Rows();
    for (;;) {
        Draw();
        if (io::Keys().Exhausted()) return Ending::Escaped;
        Input in = ReadInput();
        const io::Key& k = in.key;
        if (in.isMouse) {
            if (!mouse_) continue;
            const dos::MouseEvent& m = in.mouse;
            if (m.action == dos::MouseAction::WheelUp) {
                Scroll(-1);
            } else if (m.action == dos::MouseAction::WheelDown) {
                Scroll(1);
            } else if (m.button == 0) {
                int col, row;
                Rect out = window_.Outside();
                if (window_.ToInside(m.col, m.row, col, row)) {
                    uint32_t line = top_ + static_cast<uint32_t>(row - 1);
                    if (col <= lineWidth_ && line <= lines_) {
                        choice_ = line;
                        Draw();
                        return Ending::Chosen;
                    }
                } else if (m.row == out.bottom && m.col == out.right - 3) {
                    Scroll(-1);  // the up arrow of the indicator
                } else if (m.row == out.bottom && m.col == out.right - 2) {
                    Scroll(1);   // the down arrow
                }
            }
            continue;
        }
        if (SameKey(k, io::keys::Enter)) return Ending::Chosen;
        if (SameKey(k, io::keys::Esc)) return Ending::Escaped;
        if (SameKey(k, io::keys::Up)) Move(-1);
        else if (SameKey(k, io::keys::Down)) Move(1);
        else if (SameKey(k, io::keys::PgUp)) Move(-page);
        else if (SameKey(k, io::keys::PgDn)) Move(page);
        else if (SameKey(k, io::keys::Home) || SameKey(k, keys::CtrlPgUp)) Move(-static_cast<long>(lines_));
        else if (SameKey(k, io::keys::End) || SameKey(k, keys::CtrlPgDn)) Move(static_cast<long>(lines_));
    }
}

}  // namespace zav::tk
