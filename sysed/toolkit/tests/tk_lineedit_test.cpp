// Editing within a field: cursor moves, insert and overtype, deletion, the
// maximum length and the characters a field takes.
#include "zav/tk/lineedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zav/io/keys.h"

namespace {

using zav::io::Key;
using zav::tk::LineEdit;
namespace k = zav::io::keys;

// The cast to uint8_t keeps CP437 bytes from 128 up out of the negative range that a signed char
// would give them.
Key Ch(char c) { return Key{static_cast<uint8_t>(c), 0}; }

// Both cursor fields count from 0 and stand between characters: 0 is before the first, the text's
// length is after the last. Typing X and Y at 1 in "abc" gives "aXYbc" with the cursor at 3.
struct Case {
    const char* name;
    std::string start;
    size_t cursor;
    std::vector<Key> keys;
    std::string text;
    size_t cursorAfter;
};

TEST(TkLineEdit, KeysActAsInAnEntryField) {
    const std::vector<Case> cases = {
        {"typing inserts at the cursor", "abc", 1, {Ch('X'), Ch('Y')}, "aXYbc", 3},
        {"left and right move within the text", "abc", 3, {k::Left, k::Left, Ch('-'), k::Right, Ch('+')}, "a-b+c", 4},
        {"left stops at the start", "ab", 0, {k::Left, Ch('x')}, "xab", 1},
        {"right stops at the end", "ab", 2, {k::Right, Ch('x')}, "abx", 3},
        {"home and end", "abc", 1, {k::Home, Ch('<'), k::End, Ch('>')}, "<abc>", 5},
        {"backspace deletes left of the cursor", "abc", 2, {k::Backspace}, "ac", 1},
        {"backspace at the start does nothing", "abc", 0, {k::Backspace}, "abc", 0},
        {"del deletes under the cursor", "abc", 1, {k::Del}, "ac", 1},
        {"del at the end does nothing", "abc", 3, {k::Del}, "abc", 3},
        {"ins switches to overtype", "abc", 0, {k::Ins, Ch('X'), Ch('Y')}, "XYc", 2},
        {"overtype appends past the end", "ab", 1, {k::Ins, Ch('X'), Ch('Y'), Ch('Z')}, "aXYZ", 4},
        {"ins twice inserts again", "abc", 0, {k::Ins, k::Ins, Ch('X')}, "Xabc", 1},
        {"a full field refuses more", "abcde", 5, {Ch('x')}, "abcde", 5},
        {"a full field refuses insertion inside", "abcde", 2, {Ch('x')}, "abcde", 2},
        {"a full field takes overtype", "abcde", 2, {k::Ins, Ch('x')}, "abxde", 3},
        {"ctrl-y clears", "abc", 2, {Key{25, 21}}, "", 0},
        {"control characters are not text", "abc", 3, {Key{1, 30}, Key{127, 14}}, "abc", 3},
        {"CP437 letters are text", "", 0, {Key{0x84, 0}, Key{0xE1, 0}}, "\x84\xE1", 2},
    };
    for (const Case& c : cases) {
        // A new field for each row, so overtype switched on by Ins in one row cannot leak into the
        // next. The length of 5 makes "abcde" a full field, and the filter lets 0x84 and 0xE1
        // through but not 1 or 127.
        LineEdit e(c.start, 5, [](uint8_t ch) { return ch >= 32 && ch != 127; });
        e.SetCursor(c.cursor);
        for (const Key& key : c.keys) e.Handle(key);
        EXPECT_EQ(e.Text(), c.text) << c.name;
        EXPECT_EQ(e.Cursor(), c.cursorAfter) << c.name;
    }
}

TEST(TkLineEdit, ResultsTellWhatHappened) {
    // Room for one more digit: "12" in a field of three.
    LineEdit e("12", 3, [](uint8_t ch) { return ch >= '0' && ch <= '9'; });
    EXPECT_EQ(e.Handle(Ch('x')), LineEdit::Result::Refused);  // not a character of the field
    EXPECT_EQ(e.Text(), "12");
    EXPECT_EQ(e.Handle(Ch('3')), LineEdit::Result::Changed);
    // The filter would take '4', so it is the length of "123" that refuses it.
    EXPECT_EQ(e.Handle(Ch('4')), LineEdit::Result::Refused);  // full
    EXPECT_EQ(e.Handle(k::Left), LineEdit::Result::Moved);
    // NotMine, unlike Refused, leaves the key for the surrounding code to act on.
    EXPECT_EQ(e.Handle(k::Tab), LineEdit::Result::NotMine);
    EXPECT_EQ(e.Handle(k::Enter), LineEdit::Result::NotMine);
    EXPECT_EQ(e.Handle(k::Esc), LineEdit::Result::NotMine);
    EXPECT_EQ(e.Handle(k::Up), LineEdit::Result::NotMine);
}

TEST(TkLineEdit, StartTextLongerThanTheFieldIsCut) {
    // With a null filter the letters stay; 40 of them are cut to 35, and a cursor set to 99 stops
    // behind the last one.
    LineEdit e(std::string(40, 'a'), 35, nullptr);
    EXPECT_EQ(e.Text().size(), 35u);
    e.SetCursor(99);
    EXPECT_EQ(e.Cursor(), 35u);
}

}  // namespace
