// Editing one line of text in a field.
#include "zav/tk/lineedit.h"

#include "zav/tk/input.h"

namespace zav::tk {

// Holds one line of text with a cursor and turns keys into edits of it, leaving the drawing to its
// owner. Handle's result tells the owner whether the text changed, just the cursor or mode did,
// the key was refused, or it is not an editing key. Throughout, the text stays within maxLen_ and
// the cursor between 0 and the text's length.
LineEdit::LineEdit(std::string text, size_t maxLen, Accepts accepts)
    : maxLen_(maxLen), accepts_(std::move(accepts)) {
    SetText(std::move(text));
}

// Text set here is cut to the limit but not passed through accepts_. The cursor lands at the end.
void LineEdit::SetText(std::string text) {
    if (text.size() > maxLen_) text.resize(maxLen_);
    text_ = std::move(text);
    cursor_ = text_.size();
}

void LineEdit::SetCursor(size_t pos) { cursor_ = pos > text_.size() ? text_.size() : pos; }

LineEdit::Result LineEdit::Handle(const io::Key& key) {
    using io::keys::Backspace;
    if (key.Extended()) {
        if (SameKey(key, io::keys::Left)) {
            if (cursor_ == 0) return Result::Refused;
            --cursor_;
            return Result::Moved;
        }
        if (SameKey(key, io::keys::Right)) {
            if (cursor_ >= text_.size()) return Result::Refused;
            ++cursor_;
            return Result::Moved;
        }
        if (SameKey(key, io::keys::Home)) {
            cursor_ = 0;
            return Result::Moved;
        }
        if (SameKey(key, io::keys::End)) {
            cursor_ = text_.size();
            return Result::Moved;
        }
        if (SameKey(key, io::keys::Ins)) {
            insert_ = !insert_;
            return Result::Moved;
        }
        if (SameKey(key, io::keys::Del)) {
            if (cursor_ >= text_.size()) return Result::Refused;
            text_.erase(cursor_, 1);
            return Result::Changed;
        }
        return Result::NotMine;
    }
    if (key.ch == Backspace.ch) {
        if (cursor_ == 0) return Result::Refused;
        text_.erase(--cursor_, 1);
        return Result::Changed;
    }
    if (key.ch == 25) {  // Ctrl-Y: clear the field
        if (text_.empty()) return Result::Refused;
        text_.clear();
        cursor_ = 0;
        return Result::Changed;
    }
    if (key.ch < 32 || key.ch == 127) return Result::NotMine;
    if (accepts_ && !accepts_(key.ch)) return Result::Refused;
    // Overtype at the end has nothing to replace, so it appends. The limit counts only when the
    // text grows: with a maximum of 3, x typed at position 1 of "abc" gives "axc" in overtype and
    // is refused in insert mode.
    if (insert_ || cursor_ >= text_.size()) {
        if (text_.size() >= maxLen_) return Result::Refused;
        text_.insert(cursor_, 1, static_cast<char>(key.ch));
    } else {
        text_[cursor_] = static_cast<char>(key.ch);
    }
    ++cursor_;
    return Result::Changed;
}

}  // namespace zav::tk
