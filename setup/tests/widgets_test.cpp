// The Yes/No toggle and the one-line field, driven by queued keys.
#include "widgets.h"

#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "zav/io/keys.h"

using namespace zav::setup;
namespace keys = zav::io::keys;
using setuptest::SetupTest;

namespace {

// Feeds keys to the input widgets and checks the answers they return and what the screen showed
// along the way. A test queues all its keys before calling the widget, because a read from an
// exhausted queue ends in InputEnded. RecordingKeys keeps one screen per read, taken before that
// key acts, so seen[0] is the widget as first drawn. The table tests reuse one queue, so it is
// cleared before each case and must be empty after it.
class WidgetsTest : public SetupTest {};

TEST_F(WidgetsTest, AskYesNoKeys) {
    struct Case {
        char defaultLetter;
        std::string typed;
        char answer;
    };
    // Only n or N as the default starts at No; x and even the null character start at Yes. The
    // letters y and n answer at once without Enter, Space toggles, and other keys do nothing: with
    // default y, "a \tz\r" toggles once and ends as N.
    const Case cases[] = {
        {'n', "\r", 'N'},    {'N', "\r", 'N'},   {'Y', "\r", 'Y'},  {'x', "\r", 'Y'},
        {'\0', "\r", 'Y'},   {'n', " \r", 'Y'},  {'y', "  \r", 'Y'}, {'n', "y", 'Y'},
        {'Y', "n", 'N'},     {'y', "N", 'N'},    {'n', "Y", 'Y'},   {'n', "q1\x1b\r", 'N'},
        {'y', "a \tz\r", 'N'},
    };
    for (const Case& c : cases) {
        ui_.Keys().Clear();
        Type(c.typed);
        EXPECT_EQ(AskYesNo(c.defaultLetter), c.answer) << "default " << c.defaultLetter << " keys " << c.typed;
        EXPECT_EQ(ui_.Keys().Pending(), 0u);
    }
}

TEST_F(WidgetsTest, AskYesNoShowsItsChoiceAfterASpace) {
    setuptest::RecordingKeys rec(ui_.Keys());
    Type(" \r");
    MoveTo(5, 3);
    EXPECT_EQ(AskYesNo('n'), 'Y');
    ASSERT_GE(rec.seen.size(), 2u);
    // The choice is padded to three columns, so No fully covers a Yes drawn before it.
    EXPECT_EQ(rec.seen[0].Text(5, 3, 4), " No ");
    EXPECT_EQ(rec.seen[0].Attr(6, 3), 0x1F);  // white on blue
    EXPECT_EQ(rec.seen[1].Text(6, 3, 3), "Yes");
    EXPECT_EQ(CursorRow(), 4);  // the line ended
    EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(WidgetsTest, AskYesNoIgnoresExtendedKeys) {
    Press(keys::Up);
    Press(keys::F(1));
    Type("\r");
    EXPECT_EQ(AskYesNo('N'), 'N');
}

TEST_F(WidgetsTest, EditFieldEditing) {
    struct Case {
        std::string initial;
        uint8_t maxLen;
        std::vector<zav::io::Key> keys;
        std::string result;
    };
    // Turns text into keys through a queue of its own, so that typed text and extended keys can be
    // joined into one list.
    auto text = [](const std::string& s) {
        std::vector<zav::io::Key> k;
        zav::io::QueuedKeys q;
        q.PushText(s);
        while (q.Pending() > 0) k.push_back(q.Read());
        return k;
    };
    auto join = [](std::vector<zav::io::Key> a, const std::vector<zav::io::Key>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the last row c is dropped because Left does not erase; if it did, the result would be
    // "ac". The literal "a\x1b" is split before the b because b is a hex digit and would be read
    // as part of the escape.
    const Case cases[] = {
        {"abc", 5, text("\r"), "abc"},
        {"abc", 5, text("de\r"), "abcde"},
        {"abc", 5, text("defg\r"), "abcde"},              // full: the rest is dropped
        {"12345", 5, text("x\r"), "12345"},               // full from the start
        {"12345", 5, text("x\b9\r"), "12349"},            // Backspace makes room
        {"", 5, text("\b\b\r"), ""},                      // Backspace on an empty field
        {"ab", 5, text("\b\b\bxy\r"), "xy"},
        {"", 3, join({keys::Up, keys::Del}, text("a\r")), "a"},  // extended keys ignored
        {"", 3, text("a\x1b" "b\r"), "a\x1b" "b"},        // control characters are taken
        {"", 2, join(text("ab"), join({keys::Left}, text("c\r"))), "ab"},
    };
    for (const Case& c : cases) {
        ui_.Keys().Clear();
        for (const auto& k : c.keys) Press(k);
        EXPECT_EQ(EditField(" ", 7, 0, 15, 1, c.initial, c.maxLen, 176), c.result) << "initial " << c.initial;
        EXPECT_EQ(ui_.Keys().Pending(), 0u);
    }
}

TEST_F(WidgetsTest, EditFieldShowsTheFillAndErasesWithIt) {
    setuptest::RecordingKeys rec(ui_.Keys());
    Type("d\b\b\r");
    MoveTo(1, 2);
    // Colours come as foreground and background: 15 on 1 is 1 * 16 + 15 = 0x1F. The label takes
    // columns 1 to 5, so the six-wide field covers 6 to 11 and column 12 stays blank.
    EXPECT_EQ(EditField("Name:", 14, 0, 15, 1, "abc", 6, 176), "ab");
    ASSERT_EQ(rec.seen.size(), 4u);
    const auto& first = rec.seen[0];
    EXPECT_EQ(first.Text(1, 2, 5), "Name:");
    EXPECT_EQ(first.Attr(1, 2), 14);
    EXPECT_EQ(first.Text(6, 2, 3), "abc");
    EXPECT_EQ(first.Attr(6, 2), 0x1F);
    EXPECT_EQ(first.Text(9, 2, 3), "\xB0\xB0\xB0");
    EXPECT_EQ(first.Char(12, 2), ' ');
    EXPECT_EQ(rec.seen[1].Char(9, 2), 'd');
    // The fourth screen comes after both Backspaces and before Enter: d and c are gone, and four
    // fill characters follow "ab".
    EXPECT_EQ(rec.seen[3].Text(6, 2, 6), "ab\xB0\xB0\xB0\xB0");
    EXPECT_EQ(CursorRow(), 3);
}

TEST_F(WidgetsTest, BackspaceStopsAtTheFieldsLeftEdge) {
    Type("\b\b\r");
    MoveTo(1, 1);
    EXPECT_EQ(EditField("ab", 7, 0, 15, 1, "", 4, 176), "");
    EXPECT_EQ(ui_.Text(1, 1, 2), "ab");  // the label is not erased
}

TEST_F(WidgetsTest, ExhaustedKeysEndTheWidgets) {
    EXPECT_THROW(AskYesNo('Y'), InputEnded);
    // Text without an Enter is not returned as a partial answer.
    Type("ab");
    EXPECT_THROW(EditField(" ", 7, 0, 15, 1, "", 5, 176), InputEnded);
    EXPECT_THROW(WaitAnyKey(), InputEnded);
}

TEST_F(WidgetsTest, QueuedKeysAreNotTypeAhead) {
    Type("x");
    FlushTypeAhead();
    EXPECT_EQ(ui_.Keys().Pending(), 1u);
}

// Typed keys, then an input that ends while the next read waits for a key
// (a pipe closed by its writer at that moment): the ended input answers
// Enter, and that Enter is no answer.
class EndsWhileWaiting final : public zav::io::KeySource {
public:
    explicit EndsWhileWaiting(std::string typed) : typed_(std::move(typed)) {}
    zav::io::Key Read() override {
        if (at_ < typed_.size()) return zav::io::KeyOf(static_cast<uint8_t>(typed_[at_++]));
        // The end shows only in the call that hands out the Enter, so a check of Exhausted made
        // before the read is not enough.
        ended_ = true;
        return zav::io::KeyOf(13);
    }
    bool Wait(int ms) override {
        // A poll with 0 leaves the input open; only a real wait notices the end. From then on Wait
        // answers true, since Read no longer blocks.
        if (at_ >= typed_.size() && ms != 0) ended_ = true;
        return at_ < typed_.size() || ended_;
    }
    bool Exhausted() const override { return ended_; }

private:
    std::string typed_;
    size_t at_ = 0;
    bool ended_ = false;
};

TEST_F(WidgetsTest, InputThatEndsWhileAReadWaitsIsNoEnter) {
    EndsWhileWaiting source("ab");
    zav::io::SetKeys(&source);
    EXPECT_THROW(EditField(" ", 7, 0, 15, 1, "", 5, 176), InputEnded);
    // The source is a local object, so the queue must be put back before the test returns.
    // EXPECT_THROW carries on after a failure, so this line is still reached.
    zav::io::SetKeys(&ui_.Keys());
}

}  // namespace
