// Console operations and the two line editors: in this process with keys fed
// ahead, and end to end through a pseudo-terminal as a person types.
#include "zav/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dos/keyboard.h"
#include "dos/screen.h"
#include "testsupport/fdread.h"
#include "testsupport/harness.h"
#include "testsupport/ptyrun.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux.h"

namespace {

// Reads characters straight from video memory, where a cell is two bytes, character first. Row and
// columns count from 0 and 'to' is included, unlike the harness's Text, which counts from 1:
// Row(2, 2, 6) is five cells of the third screen row.
std::string Row(int row, int from = 0, int to = dos::kScreenCols - 1) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(dos::VideoMemory()[2 * (row * dos::kScreenCols + c)]);
    return s;
}

// The attribute is the second byte of the cell. The column comes first here, while Row takes the
// row first.
uint8_t Attr(int col, int row) { return dos::VideoMemory()[2 * (row * dos::kScreenCols + col) + 1]; }

using zav::io::Key;
namespace key = zav::io::keys;

// Keys for the queue: texts typed key by key, and named keys.
std::vector<Key> Seq(std::initializer_list<std::variant<std::string, Key>> parts) {
    std::vector<Key> keys;
    for (const auto& p : parts) {
        if (const Key* k = std::get_if<Key>(&p)) {
            keys.push_back(*k);
        } else {
            // The cast matters for CP437 bytes such as 0x82, which a signed char would make
            // negative.
            for (char c : std::get<std::string>(p)) keys.push_back(zav::io::KeyOf(static_cast<uint8_t>(c)));
        }
    }
    return keys;
}

// A text's keys, or keys put together with Seq.
struct KeySeq {
    // Both constructors are left implicit so that a case table can hold either a plain string or
    // the result of Seq in the same column.
    KeySeq(const char* text) : keys(Seq({std::string(text)})) {}
    KeySeq(std::vector<Key> k) : keys(std::move(k)) {}
    std::vector<Key> keys;
};

// All keys are queued before the editor is called, so a sequence must hold the Enter that ends the
// edit.
void Queue(testsupport::UiHarness& h, const KeySeq& seq) {
    for (Key k : seq.keys) h.Press(k);
}

// A set with every bit on. The editors take it as "no choice made" and accept printable
// characters, as the case "full set means printable" shows.
zav::CharSet All() { return zav::CharSet().set(); }

zav::CharSet Of(const std::string& chars) {
    zav::CharSet s;
    for (unsigned char c : chars) s.set(c);
    return s;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        // With no descriptors the real terminal stays out of the test, and the reset gives each
        // test a blank screen with the default attribute.
        dos::SetLocalTerminalForTest(-1, -1, -1);
        dos::ResetScreenForTest();
    }
};

TEST_F(Console, CursorShapesForMonochromeAndColour) {
    uint8_t s, e;
    zav::CursorOff();
    dos::GetCursorShape(s, e);
    EXPECT_EQ(s, 0x28);
    EXPECT_EQ(e, 7);
    zav::CursorOn();
    dos::GetCursorShape(s, e);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(e, 7);
    dos::SetBiosVideoMode(7);
    zav::CursorOn();
    dos::GetCursorShape(s, e);
    EXPECT_EQ(s, 9);
    EXPECT_EQ(e, 10);
}

TEST_F(Console, DirectWritesUseTheSegmentOfTheVideoMode) {
    // Mode 7 alone selects 0xB000; the other rows show that the remaining modes are not told
    // apart.
    struct {
        int mode;
        uint16_t segment;
    } rows[] = {{7, 0xB000}, {3, 0xB800}, {2, 0xB800}, {0x13, 0xB800}};
    for (auto& r : rows) {
        dos::SetBiosVideoMode(r.mode);
        EXPECT_EQ(zav::VideoSegment(), r.segment) << r.mode;
    }
}

TEST_F(Console, FastWriteTextStoresCellsAndLeavesTheCursor) {
    dos::GotoXY(1, 1);
    // Positions count from 0 here while GotoXY counts from 1, so column 3, row 2 is the fourth
    // cell of the third row. The cell after the text must keep attribute 7, and the cursor must
    // not move.
    zav::FastWriteText(3, 2, 0x4E, "Hi!");
    EXPECT_EQ(Row(2, 2, 6), " Hi! ");
    EXPECT_EQ(Attr(3, 2), 0x4E);
    EXPECT_EQ(Attr(5, 2), 0x4E);
    EXPECT_EQ(Attr(6, 2), 7);
    EXPECT_EQ(dos::WhereX(), 1);
    // Five characters fit in columns 75 to 79, and the remaining three, " on", land at the start
    // of row 1.
    zav::FastWriteText(75, 0, 0x1F, "wraps on");  // runs into the next row, as in video memory
    EXPECT_EQ(Row(0, 75, 79), "wraps");
    EXPECT_EQ(Row(1, 0, 2), " on");
    zav::FastWriteText(0, 3, 0x70, std::string(90, 'x'));  // at most 80 characters
    EXPECT_EQ(Row(3), std::string(80, 'x'));
    EXPECT_EQ(Row(4, 0, 0), " ");
    // Ten of the twenty characters fit before the last cell. The rest must be dropped, since
    // writing on would run past the screen's memory.
    zav::FastWriteText(70, 24, 0x70, std::string(20, 'e'));  // the end of the screen stops it
    EXPECT_EQ(Row(24, 70, 79), std::string(10, 'e'));
    // An empty text must not colour even the cell it points at.
    zav::FastWriteText(5, 5, 0x70, "");
    EXPECT_EQ(Attr(5, 5), 7);
}

TEST_F(Console, EraseBackAndBox) {
    dos::ConWrite("abc");
    // The cursor stands at column 4 after "abc". Erasing steps back to column 3, writes the fill
    // there and stays on it, so the next character replaces the fill.
    zav::EraseBack('.');
    EXPECT_EQ(Row(0, 0, 3), "ab. ");
    EXPECT_EQ(dos::WhereX(), 3);
    // The corners count from 1 and are included: columns 3 to 7 and rows 5 to 8 appear as Row(4,
    // 2, 6) to Row(7, 2, 6). Row 8 is checked to be untouched.
    zav::DrawDoubleBox(3, 5, 7, 8);
    EXPECT_EQ(Row(4, 2, 6), "\xC9\xCD\xCD\xCD\xBB");
    EXPECT_EQ(Row(5, 2, 6), "\xBA   \xBA");
    EXPECT_EQ(Row(6, 2, 6), "\xBA   \xBA");
    EXPECT_EQ(Row(7, 2, 6), "\xC8\xCD\xCD\xCD\xBC");
    EXPECT_EQ(Row(8, 2, 6), "     ");
}

TEST(ConsoleKeys, PressEnterWaitsForEnterOnly) {
    testsupport::UiHarness h;
    Queue(h, Seq({"x", key::Up, "\n\rZ"}));  // a letter, an extended key, Ctrl+Enter, then Enter
    zav::PressEnter();
    // The prompt with its space takes 27 columns. The 28th must be blank, which shows that the
    // ignored "x" was not echoed.
    EXPECT_EQ(h.Text(1, 1, 28), "Press [Enter] to Continue:  ");
    EXPECT_EQ(dos::WhereY(), 2) << "the line is ended";
    EXPECT_EQ(dos::WhereX(), 1);
    EXPECT_EQ(h.Keys().Read().ch, 'Z') << "keys after Enter stay";
}

TEST(ConsoleKeys, PeekKeyLooksAtTheKeySourceWithoutTaking) {
    testsupport::UiHarness h;
    Queue(h, Seq({"q", key::Down}));
    // 99 is a value no key here gives, so the checks below prove that PeekKey wrote to ch.
    uint8_t ch = 99;
    EXPECT_TRUE(zav::PeekKey(ch));
    EXPECT_EQ(ch, 'q');
    EXPECT_TRUE(zav::PeekKey(ch));
    EXPECT_EQ(h.Keys().Read().ch, 'q');
    EXPECT_TRUE(zav::PeekKey(ch));
    EXPECT_EQ(ch, 0) << "an extended key";
    // The Down key is still queued after two looks at the keys, so looking took nothing.
    EXPECT_EQ(h.Keys().Pending(), 1u);
}

TEST_F(Console, PeekKeyLooksWithoutTaking) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The read end of the pipe stands in for the keyboard; while nothing is written, PeekKey must
    // answer false without waiting.
    dos::SetLocalTerminalForTest(fds[0], -1, -1);
    uint8_t ch = 99;
    EXPECT_FALSE(zav::PeekKey(ch));
    // Four bytes make two keys: the letter q, and the escape sequence a terminal sends for the
    // Down arrow.
    ASSERT_EQ(write(fds[1], "q\x1b[B", 4), 4);
    EXPECT_TRUE(zav::PeekKey(ch));
    EXPECT_EQ(ch, 'q');
    EXPECT_TRUE(zav::PeekKey(ch));
    EXPECT_EQ(dos::ReadKey(), 'q');
    EXPECT_TRUE(zav::PeekKey(ch));
    EXPECT_EQ(ch, 0) << "an extended key";
    // This takes the extended key as a whole. If part of it were left behind, the next look would
    // still find something.
    dos::ReadBiosKey();
    EXPECT_FALSE(zav::PeekKey(ch));
    // The keyboard is detached before the pipe is closed, or later tests could read from a closed
    // or reused descriptor.
    dos::SetLocalTerminalForTest(-1, -1, -1);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Console, ShareIsResident) { EXPECT_TRUE(zav::ShareInstalled()); }

// --- The editors, keys fed ahead ---------------------------------------------

struct EditCase {
    // The table fills these fields by position, so a new field belongs at the end with a default.
    // The default length of 20 matches the twenty columns compared on the screen.
    const char* name;
    KeySeq keys;
    std::string expected;
    uint8_t max = 20;
    std::string tmpl = "";
    zav::CharSet allowed = All();
    bool cap = false, lower = false, upper = false, mask = false;
};

TEST(ConsoleEditor, InputTextCases) {
    const zav::CharSet digits = Of("0123456789");
    // Blanks in a template take typed characters and anything else is a literal that counts
    // towards the maximum. In "123\b945" the third digit brings the hyphen with it, the backspace
    // removes both and leaves "12", and 945 then gives "129-45". Some strings are split after a
    // hexadecimal escape because a following 9 or c would be read as part of it. In "ab c\b\bd"
    // two backspaces leave "Ab", so the d stays small.
    const EditCase cases[] = {
        {"plain", "hello world\r", "hello world"},
        {"template literal inserted by itself", "1234567\r", "123-4567", 8, "   -    "},
        {"literal comes as soon as its place is next", "123\r", "123-", 8, "   -    "},
        {"backspace over a literal takes the digit too", "123\b945\r", "129-45", 8, "   -    "},
        {"two literals side by side", "1234\r", "12--34", 6, "  --  "},
        {"backspace over two literals", "12\b3456\r", "13--45", 6, "  --  "},
        {"leading literal", "123\r", "(123)", 5, "(   )"},
        {"backspace cannot take a leading literal", "\b\b1\r", "(1", 5, "(   )"},
        {"Ctrl-X clears", "abc\x18xy\r", "xy"},
        {"Ctrl-Y clears", "abc\x19xy\r", "xy"},
        {"Esc clears", "abc\x1b!z\r", "!z"},
        {"clearing a templated field", "12345\x18" "9\r", "9", 8, "   -    "},
        {"maximum length", "abcdef\r", "abc", 3},
        {"backspace on an empty field", "\b\bab\r", "ab"},
        {"allowed set", "a1b2 3\r", "123", 20, "", digits},
        {"full set means printable", "a\tb\x82" "c\x01\r", "abc"},
        {"extended keys are ignored", Seq({"a", key::Up, "b", key::F(1), "\r"}), "ab"},
        {"capitalise words", "john smith\r", "John Smith", 20, "", All(), true},
        {"capitalise again after backspace to a space", "ab c\b\bd\r", "Abd", 20, "", All(), true},
        {"capitalise at the start again", "jo\b\bx\r", "X", 20, "", All(), true},
        {"extended key keeps the capital pending", Seq({key::Up, "a\r"}), "A", 20, "", All(), true},
        {"force lower", "AbC\x8E\r", "abc\x84", 20, "", Of("AbCabc\x8E\x84"), false, true},
        {"force upper folds accents", "ab\x84\x82\r", "AB\x8E" "E", 20, "", Of("abAB\x84\x8E\x82" "E"), false,
         false, true},
        {"mask", "pw1\r", "pw1", 20, "", All(), false, false, false, true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case gives a blank screen and an empty key queue, so nothing
        // carries over from the case before.
        testsupport::UiHarness h;
        Queue(h, c.keys);
        std::string got = zav::InputText(c.max, c.cap, c.lower, c.upper, c.mask, '*', c.tmpl, c.allowed);
        EXPECT_EQ(got, c.expected);
        // A masked field returns the real text but must show one mask character for each typed
        // one.
        std::string shown = c.mask ? std::string(c.expected.size(), '*') : c.expected;
        // The comparison runs to column 20 with blanks, so characters that were deleted or cleared
        // must also be gone from the screen.
        EXPECT_EQ(h.Text(1, 1, 20), shown + std::string(20 - shown.size(), ' ')) << "what the screen shows";
        EXPECT_EQ(dos::WhereX(), static_cast<int>(shown.size()) + 1) << "the line is not ended";
        EXPECT_EQ(h.Keys().Pending(), 0u) << "every key was read, none after Enter";
    }
}

TEST(ConsoleEditor, InputTextColorDrawsTheFieldAndRestoresTheAttribute) {
    {
        // The inner block ends this harness before the table below creates its own.
        testsupport::UiHarness h;
        dos::SetTextAttr(0x0E);
        dos::GotoXY(5, 3);
        h.Type("d\r");
        // Background 1 is combined with the foreground of 0x0E to give 0x1E. The field covers
        // columns 5 to 10, so column 11 must keep 0x07, and the text attribute must be back at
        // 0x0E afterwards.
        std::string got = zav::InputTextColor(6, false, false, false, false, 1, 0xB0, '*', "abc", "", All());
        EXPECT_EQ(got, "abcd");
        EXPECT_EQ(h.Text(5, 3, 7), "abcd\xB0\xB0 ");
        EXPECT_EQ(h.Attr(5, 3), 0x1E) << "the given background, the foreground kept";
        EXPECT_EQ(h.Attr(10, 3), 0x1E);
        EXPECT_EQ(h.Attr(11, 3), 0x07);
        EXPECT_EQ(dos::TextAttr(), 0x0E);
    }

    // In the last row the initial "12" is followed by 3, which brings the hyphen, and then 45,
    // which fills the field's six places.
    struct {
        const char* name;
        std::string keys, initial, expected, row;
        std::string tmpl = "";
    } rows[] = {
        {"erasing writes the fill back", "\b\r", "abc", "ab", "ab\xB0\xB0\xB0\xB0"},
        {"Ctrl-X clears to the fill", "\x18\r", "abc", "", "\xB0\xB0\xB0\xB0\xB0\xB0"},
        {"initial value longer than the field", "\r", "abcdefgh", "abcdef", "abcdef"},
        {"literals after an initial value", "345\r", "12", "123-45", "123-45", "   -    "},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::UiHarness h;
        h.Type(r.keys);
        EXPECT_EQ(zav::InputTextColor(6, false, false, false, false, 2, 0xB0, '*', r.initial, r.tmpl, All()),
                  r.expected);
        EXPECT_EQ(h.Text(1, 1, 6), r.row);
        // The fill and the text share one attribute: background 2 over the default foreground 7.
        // It holds for the first cell even when the field is empty.
        EXPECT_EQ(h.Attr(1, 1), 0x27);
    }
}

TEST(ConsoleEditor, EchoGoesToTheSinkGiven) {
    // The harness is here for its blank screen; keys and echo go through separate objects, so a
    // write to the screen would show in the last check.
    testsupport::UiHarness h;
    zav::io::QueuedKeys keys;
    keys.PushText("ab\bc\r");
    zav::io::LineCollector out;
    zav::LineEditOptions o;
    o.maxLen = 10;
    o.fill = '_';
    EXPECT_EQ(zav::EditLine(keys, out, o), "ac");
    // A backspace is echoed as step back, fill character, step back. The c then overwrites the
    // fill.
    EXPECT_EQ(out.Text(), "ab\b_\bc");
    EXPECT_EQ(h.Row(1), std::string(80, ' ')) << "nothing on the screen";
}

TEST(ConsoleEditor, TheDigitFourCapitalisesOnlyWhereAsked) {
    testsupport::UiHarness h;
    zav::io::LineCollector out;
    zav::LineEditOptions o;
    o.capitaliseWords = true;
    zav::io::QueuedKeys keys;
    keys.PushText("mary-jo 4th\r");
    EXPECT_EQ(zav::EditLine(keys, out, o), "Mary-jo 4th");
    // With this option the digit 4 begins a new word, so the t after it is raised. A hyphen does
    // not begin one in either mode. The first edit used up its whole line, so the same queue can
    // be filled again.
    o.capitaliseAfterFour = true;
    keys.PushText("mary-jo 4th\r");
    EXPECT_EQ(zav::EditLine(keys, out, o), "Mary-jo 4Th");
}

// --- As a person types, through a pseudo-terminal -----------------------------

struct Typed {
    // What the probe reports: the value returned, the screen row of the field, and the cursor as
    // "column,row" text.
    std::string result, row, cursor;
};

// Runs the probe in a pseudo-terminal, sends the keys with their pauses, and splits the three
// lines it leaves in its result file. A failed exit code is recorded but does not stop the
// parsing, so the later comparisons report as well.
Typed TypeInto(const std::vector<std::string>& args, const std::vector<ptyrun::Key>& keys,
               const std::string& locale = "C") {
    testsupport::TempDir dir;
    std::vector<std::string> a = args;
    a.push_back("out=" + (dir / "out").string());
    auto r = ptyrun::Run(CONSOLEPROBE, a, keys, ptyrun::WithEnv({{"LC_ALL", locale}}));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Typed t;
    std::string out = testsupport::ReadFile(dir / "out");
    size_t a1 = out.find('\n');
    size_t a2 = out.find('\n', a1 + 1);
    t.result = out.substr(0, a1);
    // Trailing blanks are cut from the row alone. The value keeps its own, and a fill character
    // other than a blank stays visible in the row.
    t.row = out.substr(a1 + 1, a2 - a1 - 1);
    t.cursor = out.substr(a2 + 1);
    while (!t.row.empty() && t.row.back() == ' ') t.row.pop_back();
    return t;
}

// Sends the text as separate keystrokes with a short pause after each, the way typing arrives, not
// as one block.
std::vector<ptyrun::Key> Each(const std::string& s) {
    std::vector<ptyrun::Key> k;
    for (char c : s) k.push_back({std::string(1, c), 25});
    return k;
}

TEST(TypedEditor, TemplateLiteralInsertedByItself) {
    Typed t = TypeInto({"input", "max=8", "tmpl=   -    "}, Each("1234567\r"));
    EXPECT_EQ(t.result, "123-4567");
    EXPECT_EQ(t.row, "Field: 123-4567");
    // The column counts from 0: the row holds fifteen characters, in columns 0 to 14, and the
    // cursor stands right after them.
    EXPECT_EQ(t.cursor, "15,4");
}

TEST(TypedEditor, BackspaceOverALiteral) {
    // DEL is what a terminal's Backspace key sends.
    Typed t = TypeInto({"input", "max=8", "tmpl=   -    "}, Each("123\x7f" "945\r"));
    EXPECT_EQ(t.result, "129-45");
    EXPECT_EQ(t.row, "Field: 129-45");
}

TEST(TypedEditor, CtrlXAndEscClearTheField) {
    Typed x = TypeInto({"input"}, Each("abc\x18xy\r"));
    EXPECT_EQ(x.result, "xy");
    EXPECT_EQ(x.row, "Field: xy");
    // Esc alone, then a pause longer than the Esc wait.
    std::vector<ptyrun::Key> keys = Each("abc");
    // Esc also starts the sequences of arrow and function keys, so without the pause the z could
    // be taken as the rest of one.
    keys.push_back({"\x1b", 400});
    for (auto& k : Each("z\r")) keys.push_back(k);
    Typed e = TypeInto({"input"}, keys);
    EXPECT_EQ(e.result, "z");
    EXPECT_EQ(e.row, "Field: z");
}

TEST(TypedEditor, MaskAndAllowedSet) {
    Typed m = TypeInto({"input", "flags=m", "maskchar=#"}, Each("se cret\r"));
    EXPECT_EQ(m.result, "se cret");
    // The space inside the text is masked like any other character, giving seven marks.
    EXPECT_EQ(m.row, "Field: #######");
    Typed d = TypeInto({"input", "allowed=digits"}, Each("a1b2-3\r"));
    EXPECT_EQ(d.result, "123");
    EXPECT_EQ(d.row, "Field: 123");
}

TEST(TypedEditor, Utf8TypingComesBackAsCp437) {
    // é typed on a UTF-8 terminal is CP437 130; forced upper case folds it.
    std::vector<ptyrun::Key> keys = {{"\xC3\xA9", 30}, {"a", 30}, {"\r", 30}};
    // The allowed set holds capitals alone, yet both small letters are taken, so folding happens
    // before a key is checked against the set. The locale must be UTF-8, or the two bytes of the
    // letter would not be read as one character.
    Typed t = TypeInto({"input", "flags=u", "allowed=ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, keys, "C.UTF-8");
    EXPECT_EQ(t.result, "EA");
    // Without forced upper case the CP437 byte itself has to be in the set, and it comes back
    // unchanged.
    Typed raw = TypeInto({"input", "allowed=\x82" "a"}, {{"\xC3\xA9", 30}, {"a", 30}, {"\r", 30}}, "C.UTF-8");
    EXPECT_EQ(raw.result, "\x82" "a");
}

TEST(TypedEditor, ColourFieldWithFillAndInitialValue) {
    // The terminal's Backspace removes the c of the initial value, Z takes its place, and three
    // fill characters show the rest of the six-place field.
    Typed t = TypeInto({"inputcolor", "max=6", "initial=abc", "fill=."}, Each("\x7fZ\r"));
    EXPECT_EQ(t.result, "abZ");
    EXPECT_EQ(t.row, "Field: abZ...");
}

TEST(TypedConsole, PressEnterIgnoresOtherKeys) {
    testsupport::TempDir dir;
    // The keys are a letter, the sequence for F1, a line feed and a carriage return. The last is
    // the Enter that must end the prompt.
    auto r = ptyrun::Run(CONSOLEPROBE, {"press", "out=" + (dir / "done").string()},
                         {{"x", 40}, {"\x1bOP", 40}, {"\n", 40}, {"\r", 40}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Press [Enter] to Continue: "), std::string::npos) << r.output;
    EXPECT_EQ(testsupport::ReadFile(dir / "done"), "done");
}

TEST(TypedConsole, WithoutAnyInputPromptsDoNotHang) {
    // A batch file, no terminal and no standard input: Enter ends the prompt.
    testsupport::TempDir dir;
    // No keys are supplied, so a prompt that waited for one would never return. The exact output
    // also shows that the line is ended once.
    auto r = testsupport::Run(CONSOLEPROBE, {"press", "out=" + (dir / "done").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Press [Enter] to Continue: \n");
    EXPECT_EQ(testsupport::ReadFile(dir / "done"), "done");
}

// --- In a real terminal, the screen read back from it -------------------------

namespace fs = std::filesystem;

class ConsoleInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can use tmux_ without
        // checking that it holds a session.
        if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        // The test's name goes into the session name, which keeps tests that run side by side out
        // of each other's sessions.
        tmux_.emplace(std::string("zavedit-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void Start(const std::vector<std::string>& args, const std::string& shown = "Field:") {
        std::string cmd = testsupport::TmuxSession::Quote(CONSOLEPROBE);
        for (const auto& a : args) cmd += " " + testsupport::TmuxSession::Quote(a);
        cmd += " " + testsupport::TmuxSession::Quote("out=" + (dir_ / "out").string());
        tmux_->Start(cmd, 80, 25);
        // Waiting for the first drawing keeps keys from being sent before the program reads them.
        // The assertion leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(tmux_->CaptureUntil(shown).find(shown), std::string::npos) << "the program has drawn";
    }
    // The terminal's line that holds the field, once it reads 'want' (or as
    // it stands when it never does), trailing blanks dropped.
    std::string FieldLine(const std::string& want) {
        std::string line;
        testsupport::Eventually(
            [&] {
                // The terminal redraws some time after a key is sent, so the pane is read again
                // until the line matches. On a timeout the last line seen is returned, and the
                // caller's comparison then prints it.
                const std::string pane = tmux_->CaptureUntil("Field:");
                const size_t at = pane.find("Field:");
                line = at == std::string::npos ? "" : pane.substr(at, pane.find('\n', at) - at);
                while (!line.empty() && line.back() == ' ') line.pop_back();
                return line == want;
            },
            testsupport::kPatience, std::chrono::milliseconds(50));
        return line;
    }
    // The probe's result file appears complete (it is renamed into place).
    std::string Result() {
        // The placeholder text makes a missing file show up as a failed comparison in the test,
        // not as an error while reading.
        if (!testsupport::Eventually([&] { return fs::exists(dir_ / "out"); })) return "<no result>";
        const std::string out = testsupport::ReadFile(dir_ / "out");
        return out.substr(0, out.find('\n'));
    }
    // Members are destroyed in reverse order, so the session goes before the directory its program
    // writes to. Keep this order.
    testsupport::TempDir dir_;
    std::optional<testsupport::TmuxSession> tmux_;
};

TEST_F(ConsoleInTmux, DoubleBoxAndColours) {
    // DrawDoubleBox(5, 3, 40, 10) on a blue screen, white on red and green
    // text inside; the terminal shows the CP437 frame as box lines.
    Start({"box"}, "\u255D");
    const std::string pane = tmux_->CaptureUntil("\u255D");
    std::vector<std::string> rows;
    for (size_t at = 0; at <= pane.size();) {
        // The last row may lack a line end; the end of the text then closes it, and the next start
        // lies past the end, which stops the loop.
        const size_t end = std::min(pane.find('\n', at), pane.size());
        rows.push_back(pane.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(rows.size(), 10u) << pane;
    // The box starts in column 5, hence four blanks, and is 36 columns wide: two corners with 34
    // line characters between them.
    std::string top = "    \u2554", bottom = "    \u255A";
    for (int i = 0; i < 34; ++i) top += "\u2550", bottom += "\u2550";
    EXPECT_EQ(rows[2], top + "\u2557");
    for (int r = 3; r <= 8; ++r) {
        EXPECT_EQ(rows[r].substr(0, 7), "    \u2551") << "row " << r + 1;
        // The frame character takes three bytes in UTF-8, so the last three bytes are the right
        // edge, and the first seven are four blanks and the left edge.
        EXPECT_EQ(rows[r].substr(rows[r].size() - 3), "\u2551") << "row " << r + 1;
    }
    EXPECT_EQ(rows[9], bottom + "\u255D");
    // The padding counts characters, not bytes: two blanks and fifteen characters of text leave 17
    // of the 34 inner columns.
    EXPECT_EQ(rows[4], "    \u2551  Zavorra \u25A0 setup" + std::string(17, ' ') + "\u2551");
    EXPECT_EQ(rows[6], "    \u2551  caf\u00E9 \u2591\u2592\u2593 ok" + std::string(21, ' ') + "\u2551");
    const std::string coloured = tmux_->CaptureUntil("\u255D", true);
    EXPECT_NE(coloured.find("\x1b[93m\x1b[44m"), std::string::npos) << "yellow on blue: " << coloured;
    // The codes after the text matter too: they show that the white on red ends with it and yellow
    // on blue returns.
    EXPECT_NE(coloured.find("\x1b[97m\x1b[41mZavorra \u25A0 setup\x1b[93m\x1b[44m"), std::string::npos)
        << coloured;
    EXPECT_NE(coloured.find("\x1b[92mcaf\u00E9 \u2591\u2592\u2593 ok\x1b[93m"), std::string::npos) << coloured;
    tmux_->SendKeys("Enter");
}

TEST_F(ConsoleInTmux, WindowStackAsTheTerminalShowsIt) {
    // The line characters take several bytes, so the string constructor that repeats a single char
    // cannot build these edges.
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    auto rowsOf = [](const std::string& pane) {
        std::vector<std::string> rows;
        for (size_t at = 0; at <= pane.size();) {
            const size_t end = std::min(pane.find('\n', at), pane.size());
            rows.push_back(pane.substr(at, end - at));
            at = end + 1;
        }
        return rows;
    };
    // The lower window inactive (single line, 16 columns of edge before its
    // title), the upper one active with the text inside it.
    const std::string lowerInactive = "\u250C" + repeat("\u2500", 16) + " Lower ";
    Start({"windows"}, lowerInactive);
    // The lower window's frame can appear before the upper one is complete, so the pane is read
    // again once the text inside the upper window is there.
    std::vector<std::string> rows = rowsOf(tmux_->CaptureUntil("\u2551inside"));
    ASSERT_GE(rows.size(), 18u);
    EXPECT_EQ(rows[2].substr(0, 4), "    ");
    // Sixteen line characters on both sides of the seven-character title make 39 between the
    // corners, the same width as the bottom edge checked further down.
    EXPECT_EQ(rows[2].substr(4), lowerInactive + repeat("\u2500", 16) + "\u2510");
    EXPECT_EQ(rows[7].substr(0, 7), "    \u2502") << "the lower frame's left edge";
    EXPECT_NE(rows[7].find("\u2554" + repeat("\u2550", 16) + " Upper "), std::string::npos) << rows[7];
    EXPECT_NE(rows[8].find("\u2551inside"), std::string::npos) << rows[8];

    // Closed: the lower window active again, every cell under the upper one back.
    tmux_->SendKeys("Enter");
    const std::string lowerActive = "\u2554" + repeat("\u2550", 16) + " Lower ";
    // The frame comes first; the cells below the lower window follow in the
    // same refresh: read again until the upper window's last row is gone.
    testsupport::Eventually(
        [&] {
            rows = rowsOf(tmux_->CaptureUntil(lowerActive));
            // The size is tested first, because row 17 may not exist yet in a pane caught halfway.
            return rows.size() >= 18 && rows[17].find_first_not_of(' ') == std::string::npos;
        },
        testsupport::kPatience, std::chrono::milliseconds(20));
    ASSERT_GE(rows.size(), 18u);
    EXPECT_EQ(rows[2].substr(4), lowerActive + repeat("\u2550", 16) + "\u2557");
    EXPECT_EQ(rows[8].find("inside"), std::string::npos) << rows[8];
    EXPECT_EQ(rows[11].substr(0, 4), "    ");
    EXPECT_EQ(rows[11].substr(4), "\u255A" + repeat("\u2550", 39) + "\u255D");
    // The upper window reached below the lower one. These rows must be blank again once it is
    // closed.
    for (int r = 12; r < 18; ++r) {
        std::string row = rows[r];
        while (!row.empty() && row.back() == ' ') row.pop_back();
        EXPECT_EQ(row, "") << "row " << r + 1;
    }
    tmux_->SendKeys("Enter");
}

TEST_F(ConsoleInTmux, TemplateBackspaceAndClearingAsTheTerminalShowsThem) {
    Start({"input", "max=8", "tmpl=   -    "});
    tmux_->Type("123");
    // Each stage is waited for before the next key is sent, so the display in between is checked
    // and not just the final text.
    EXPECT_EQ(FieldLine("Field: 123-"), "Field: 123-") << "the literal comes by itself";
    tmux_->SendKeys("BSpace");
    EXPECT_EQ(FieldLine("Field: 12"), "Field: 12") << "the literal went with the digit";
    tmux_->Type("945");
    EXPECT_EQ(FieldLine("Field: 129-45"), "Field: 129-45");
    tmux_->SendKeys("C-x");
    EXPECT_EQ(FieldLine("Field:"), "Field:") << "Ctrl-X cleared the field on the screen";
    tmux_->Type("7");
    // After clearing, the 7 goes into the first place of the template, and no literal is shown
    // until three digits are in.
    EXPECT_EQ(FieldLine("Field: 7"), "Field: 7");
    tmux_->SendKeys("Enter");
    EXPECT_EQ(Result(), "7");
}

TEST_F(ConsoleInTmux, MaskAndAllowedSet) {
    Start({"input", "flags=m", "maskchar=*", "allowed=digits"});
    tmux_->Type("a1b2-3");
    // Three marks for six typed characters: a refused key leaves no mark on the screen.
    EXPECT_EQ(FieldLine("Field: ***"), "Field: ***");
    tmux_->SendKeys("Enter");
    EXPECT_EQ(Result(), "123");
}

TEST_F(ConsoleInTmux, ColourFieldKeepsItsBackgroundAndFill) {
    // No key has been sent yet, so this first check covers the initial value and the fill as they
    // are drawn.
    Start({"inputcolor", "max=6", "bg=1", "fill=.", "initial=abc"});
    EXPECT_EQ(FieldLine("Field: abc..."), "Field: abc...");
    tmux_->SendKeys("BSpace");
    tmux_->Type("Z");
    EXPECT_EQ(FieldLine("Field: abZ..."), "Field: abZ...");
    const std::string coloured = tmux_->CaptureUntil("abZ", true);
    // No colour code may come between the text and the dots, so the blue background must run
    // through the typed part and the fill alike.
    EXPECT_NE(coloured.find("\x1b[44mabZ..."), std::string::npos) << "blue behind the field: " << coloured;
    tmux_->SendKeys("Enter");
    EXPECT_EQ(Result(), "abZ");
}

}  // namespace
