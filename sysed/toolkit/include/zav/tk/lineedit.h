// Editing one line of text in a field: a cursor that moves within the
// text, insert and overtype, deletion on both sides of the cursor, a
// maximum length and the characters a field takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "zav/io/keys.h"

namespace zav::tk {

class LineEdit {
public:
    using Accepts = std::function<bool(uint8_t)>;

    LineEdit(std::string text, size_t maxLen, Accepts accepts);

    enum class Result {
        Changed,  // the text changed
        Moved,    // only the cursor (or the insert mode) changed
        Refused,  // an editing key that could not act (full field, start of the text)
        NotMine,  // not an editing key: the screen decides
    };
    // Left, Right, Home, End, Backspace, Del, Ins, Ctrl-Y (clear), and the
    // characters the field takes.
    Result Handle(const io::Key& key);

    const std::string& Text() const { return text_; }
    size_t Cursor() const { return cursor_; }
    size_t MaxLen() const { return maxLen_; }
    bool Inserting() const { return insert_; }
    void SetInserting(bool on) { insert_ = on; }
    // Put within 0..length.
    void SetCursor(size_t pos);
    void SetText(std::string text);

private:
    std::string text_;
    size_t maxLen_;
    Accepts accepts_;
    size_t cursor_ = 0;
    bool insert_ = true;
};

}  // namespace zav::tk
