// The in-memory screen and its CRT console, the CP437 tables, and the plain
// text copy of console writes made when no terminal exists.
#include "dos/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../src/cp437.h"
#include "../src/terminal.h"
#include "testsupport/fdread.h"
#include "testsupport/testsupport.h"

namespace {

std::string RowText(int row, int from = 0, int to = dos::kScreenCols - 1) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(dos::VideoMemory()[2 * (row * dos::kScreenCols + c)]);
    return s;
}

uint8_t AttrAt(int col, int row) { return dos::VideoMemory()[2 * (row * dos::kScreenCols + col) + 1]; }

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class Crt : public ::testing::Test {
protected:
    void SetUp() override {
        dos::SetLocalTerminalForTest(-1, -1, -1);
        dos::ResetScreenForTest();
    }
};

// --- CP437 <-> UTF-8 ----------------------------------------------------------

TEST(Cp437, KnownCharacters) {
    struct Row {
        uint8_t byte;
        const char* utf8;
    } rows[] = {
        {0xFE, "\u25A0"}, {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xBB, "\u2557"}, {0xBA, "\u2551"},
        {0xC8, "\u255A"}, {0xBC, "\u255D"}, {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xB0, "\u2591"},
        {0xDB, "\u2588"}, {0x82, "\u00E9"}, {0x80, "\u00C7"}, {0x9A, "\u00DC"}, {0xE1, "\u00DF"},
        {0xE6, "\u00B5"}, {0xED, "\u03C6"}, {0xF8, "\u00B0"}, {0xFF, "\u00A0"}, {0xEE, "\u03B5"},
        {0x9E, "\u20A7"}, {0xA9, "\u2310"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.byte));
        EXPECT_EQ(dos::Cp437ToUtf8(std::string(1, static_cast<char>(r.byte))), r.utf8);
        EXPECT_EQ(dos::Utf8ToCp437(r.utf8), std::string(1, static_cast<char>(r.byte)));
    }
}

TEST(Cp437, TextKeepsAsciiAndControlBytes) {
    EXPECT_EQ(dos::Cp437ToUtf8("line\r\n\tBEL\x07"), "line\r\n\tBEL\x07");
    EXPECT_EQ(dos::Utf8ToCp437("plain ASCII ~\n"), "plain ASCII ~\n");
}

TEST(Cp437, EveryUpperByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(dos::Utf8ToCp437(dos::Cp437ToUtf8(one)), one) << b;
    }
}

TEST(Cp437, EveryGlyphIsDistinctAndMapsBack) {
    // The screen pictures of the control range come back as their bytes too.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(dos::cp437::FromCodePoint(dos::cp437::kGlyph[b]), b) << b;
    EXPECT_EQ(dos::Utf8ToCp437("\u263A\u2302"), "\x01\x7F");
}

TEST(Cp437, UnknownOrBrokenUtf8BecomesQuestionMarks) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"\u20AC", "?"},              // euro sign: not in the code page
        {"a\xFF" "b", "a?b"},          // not UTF-8 at all
        {"\xC0\xAF", "??"},            // overlong form of '/'
        {"\xED\xA0\x80", "???"},       // a surrogate
        {"ok\xE2\x96", "ok?"},         // cut off at the end
        {"\xE2(x", "?(x"},             // broken off by an ASCII byte
        {"\U0001F600", "?"},           // outside the basic plane
        {"\u03B2\u2126", "\xE1\xEA"},  // look-alikes: beta, ohm sign
    };
    for (const Row& r : rows) EXPECT_EQ(dos::Utf8ToCp437(r.in), r.out) << r.in;
}

// --- CRT console ----------------------------------------------------------------

TEST_F(Crt, WritesAtTheCursorInTheTextAttribute) {
    dos::SetTextAttr(0x1E);
    dos::GotoXY(3, 2);
    dos::ConWrite("ab");
    EXPECT_EQ(RowText(1, 0, 4), "  ab ");
    EXPECT_EQ(AttrAt(2, 1), 0x1E);
    EXPECT_EQ(AttrAt(4, 1), 7);
    EXPECT_EQ(dos::WhereX(), 5);
    EXPECT_EQ(dos::WhereY(), 2);
}

TEST_F(Crt, ControlCharactersActAsOnTheDosConsole) {
    dos::ConWrite("abc\rX");  // CR: back to the left edge
    EXPECT_EQ(RowText(0, 0, 3), "Xbc ");
    dos::ConWrite("\n");  // LF: one row down, same column
    EXPECT_EQ(dos::WhereX(), 2);
    EXPECT_EQ(dos::WhereY(), 2);
    dos::ConWrite("\b\b\bY");  // BS stops at the left edge and erases nothing
    EXPECT_EQ(RowText(1, 0, 1), "Y ");
    dos::ConWrite("\a");  // BEL takes no cell
    EXPECT_EQ(dos::WhereX(), 2);
    dos::ConWrite("\t");  // any other control character is a picture
    EXPECT_EQ(RowText(1, 1, 1), "\t");
}

TEST_F(Crt, WrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
    for (int r = 0; r < dos::kScreenRows; ++r) {
        dos::GotoXY(1, r + 1);
        dos::ConWrite(std::string(dos::kScreenCols - 1, static_cast<char>('A' + r)));
    }
    dos::SetWindow(11, 4, 20, 6);  // 10 columns, 3 rows
    dos::SetTextAttr(0x2F);
    EXPECT_EQ(dos::WhereX(), 1);
    EXPECT_EQ(dos::WhereY(), 1);
    dos::ClrScr();
    dos::ConWrite("0123456789wrapped");  // 10 fill the row, the rest wraps
    EXPECT_EQ(RowText(3, 10, 19), "0123456789");
    EXPECT_EQ(RowText(4, 10, 19), "wrapped   ");
    dos::ConWriteLine();
    dos::ConWriteLine("third");
    dos::ConWrite("fourth");  // the window scrolls; nothing outside it moves
    EXPECT_EQ(RowText(3, 10, 19), "wrapped   ");
    EXPECT_EQ(RowText(4, 10, 19), "third     ");
    EXPECT_EQ(RowText(5, 10, 19), "fourth    ");
    EXPECT_EQ(AttrAt(19, 5), 0x2F);  // the new row is blank in the text attribute
    EXPECT_EQ(RowText(3, 0, 9), "DDDDDDDDDD");
    EXPECT_EQ(RowText(3, 20, 29), "DDDDDDDDDD");
    EXPECT_EQ(RowText(2, 10, 19), "CCCCCCCCCC");
    EXPECT_EQ(RowText(6, 10, 19), "GGGGGGGGGG");
}

TEST_F(Crt, WritingTheLastCellScrollsTheWholeScreen) {
    dos::ConWrite("top");
    dos::GotoXY(80, 25);
    dos::ConWrite("Z");
    EXPECT_EQ(Trimmed(RowText(23)), std::string(79, ' ') + "Z");
    EXPECT_EQ(Trimmed(RowText(0)), "");
    EXPECT_EQ(dos::WhereX(), 1);
    EXPECT_EQ(dos::WhereY(), 25);
}

TEST_F(Crt, GoToOutsideTheWindowAndBadWindowsAreIgnored) {
    dos::SetWindow(10, 5, 30, 8);
    dos::GotoXY(3, 2);
    dos::GotoXY(22, 1);  // column 22 of a 21-column window
    dos::GotoXY(1, 5);   // row 5 of a 4-row window
    dos::GotoXY(0, 1);
    EXPECT_EQ(dos::WhereX(), 3);
    EXPECT_EQ(dos::WhereY(), 2);
    int col, row;
    dos::GetHardwareCursor(col, row);
    EXPECT_EQ(col, 11);
    EXPECT_EQ(row, 5);
    for (auto w : {std::array{0, 1, 10, 10}, std::array{1, 1, 81, 10}, std::array{5, 5, 4, 10},
                   std::array{1, 3, 10, 26}}) {
        dos::SetWindow(w[0], w[1], w[2], w[3]);
        int x1, y1, x2, y2;
        dos::GetWindow(x1, y1, x2, y2);
        EXPECT_EQ((std::array<int, 4>{x1, y1, x2, y2}), (std::array{10, 5, 30, 8}));
    }
}

TEST_F(Crt, ClearingFillsWithTheTextAttribute) {
    dos::ConWrite(std::string(80, 'x'));
    dos::ConWrite(std::string(80, 'y'));
    dos::SetWindow(5, 1, 15, 2);
    dos::SetTextAttr(0x47);
    dos::GotoXY(4, 2);
    dos::ClrEol();  // from the cursor to the window's right edge only
    EXPECT_EQ(RowText(1, 0, 20), "yyyyyyy        yyyyyy");
    EXPECT_EQ(AttrAt(10, 1), 0x47);
    dos::ClrScr();
    EXPECT_EQ(RowText(0, 0, 20), "xxxx           xxxxxx");
    EXPECT_EQ(AttrAt(4, 0), 0x47);
    EXPECT_EQ(AttrAt(3, 0), 7);
}

TEST_F(Crt, ColoursAndBlink) {
    dos::SetTextAttr(0x07);
    dos::TextColor(14);
    EXPECT_EQ(dos::TextAttr(), 0x0E);
    dos::TextBackground(4);
    EXPECT_EQ(dos::TextAttr(), 0x4E);
    dos::TextColor(12 + 128);  // blink
    EXPECT_EQ(dos::TextAttr(), 0xCC);
    dos::TextBackground(9);  // only 0..7 as background
    EXPECT_EQ(dos::TextAttr(), 0x9C);
    dos::TextColor(3);
    EXPECT_EQ(dos::TextAttr(), 0x13);
}

TEST_F(Crt, DosConsoleDeviceUsesTheWholeScreenAndKeepsAttributes) {
    dos::SetTextAttr(0x1F);
    dos::ClrScr();  // blue everywhere
    dos::SetWindow(30, 10, 40, 12);
    dos::SetHardwareCursor(0, 0);
    dos::WriteDosConsole("a\tb\r\nnext");
    EXPECT_EQ(RowText(0, 0, 9), "a       b ");
    EXPECT_EQ(RowText(1, 0, 4), "next ");
    EXPECT_EQ(AttrAt(0, 0), 0x1F);  // the cell's own attribute stays
    dos::SetHardwareCursor(0, 24);
    dos::WriteDosConsole("\n");  // scrolls the whole screen, not the window
    EXPECT_EQ(RowText(0, 0, 3), "next");
    EXPECT_EQ(AttrAt(0, 24), 7);
}

TEST_F(Crt, CursorShapeAndVideoModeAreKept) {
    EXPECT_EQ(dos::BiosVideoMode(), 3);
    dos::SetBiosVideoMode(7);
    EXPECT_EQ(dos::BiosVideoMode(), 7);
    uint8_t s, e;
    dos::GetCursorShape(s, e);
    EXPECT_EQ(s, 6);
    EXPECT_EQ(e, 7);
    dos::SetCursorShape(0x28, 7);
    dos::GetCursorShape(s, e);
    EXPECT_EQ(s, 0x28);
    EXPECT_EQ(e, 7);
}

// --- Plain text copy without a terminal ------------------------------------------

class PlainCopy : public Crt {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
        dos::SetLocalTerminalForTest(-1, -1, fds_[1]);
        dos::ResetScreenForTest();
    }
    void TearDown() override {
        dos::SetLocalTerminalForTest(-1, -1, -1);
        close(fds_[0]);
        close(fds_[1]);
    }
    std::string Output() { return testsupport::ReadAvailable(fds_[0]); }
    int fds_[2];
};

TEST_F(PlainCopy, LinesAsTheyEndUpOnTheScreen) {
    struct Row {
        std::string written;
        std::string copy;
    } rows[] = {
        {"Hello\r\n", "Hello\n"},
        {"\r\n\r\n", "\n\n"},                       // empty lines stay
        {"abcd\b\bX\r\n", "abXd\n"},                // backspace then overwrite
        {"Name: Jo\b \bhn\r\n", "Name: Jhn\n"},     // erase-back of an editor
        {"progress 10%\rprogress 20%\r\n", "progress 20%\n"},
        {"bell\a\r\n", "bell\n"},
        {"down\nmore\r\n", "down\n    more\n"},     // LF keeps the column
        {std::string(85, 'w'), std::string(80, 'w') + "\n"},  // wraps at the edge
    };
    for (const Row& r : rows) {
        dos::ResetScreenForTest();
        dos::ConWrite(r.written);
        EXPECT_EQ(Output(), r.copy) << r.written;
        dos::ConWriteLine();
        Output();
    }
}

TEST_F(PlainCopy, GoToAnotherRowEndsTheLineAndColumnsAreKept) {
    dos::GotoXY(3, 2);
    dos::ConWrite("\xC9\xCD\xCD\xBB");
    dos::GotoXY(3, 3);
    dos::ConWrite("\xBA");
    dos::GotoXY(6, 3);
    dos::ConWrite("\xBA");
    dos::GotoXY(1, 10);  // nothing pending: no empty line for a bare move
    dos::GotoXY(1, 11);
    dos::ConWrite("end");
    dos::ShutdownScreen();  // the pending line is ended at exit
    EXPECT_EQ(Output(), "  \xC9\xCD\xCD\xBB\n  \xBA  \xBA\nend\n");
}

TEST_F(PlainCopy, PendingTextIsWrittenBeforeOtherOutputAndAtShutdown) {
    dos::ConWrite("Press [Enter] to Continue: ");
    dos::term::FlushPlainCopy();
    EXPECT_EQ(Output(), "Press [Enter] to Continue: ");
    dos::ConWriteLine();
    EXPECT_EQ(Output(), "\n");
    dos::ConWrite("no line end");
    dos::ShutdownScreen();
    EXPECT_EQ(Output(), "no line end\n");
    dos::ShutdownScreen();  // twice changes nothing
    EXPECT_EQ(Output(), "");
}

TEST_F(PlainCopy, DirectVideoWritesAreNotCopied) {
    dos::VideoMemory()[0] = 'Q';
    dos::ClrEol();
    dos::ConWriteLine("text");
    EXPECT_EQ(Output(), "text\n");
}

TEST(NoTerminal, ProgramWithoutTerminalWritesItsConsoleLinesToStandardOutput) {
    auto r = testsupport::Run(SCREENPROBE, {"l:first line", "w:\\xFE partial"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "first line\n\xFE partial\n");
    testsupport::RunOptions utf8;
    utf8.env = {{"LC_ALL", "C.UTF-8"}};
    auto u = testsupport::Run(SCREENPROBE, {"l:\\xC9\\xCD\\xBB \\x82"}, utf8);
    EXPECT_EQ(u.out, "\u2554\u2550\u2557 \u00E9\n");
}

TEST(NoTerminal, StandardOutputAndConsoleCopyKeepTheirOrder) {
    auto r = testsupport::Run(SCREENPROBE, {"w:con ", "S:std", "l:con2", "x:0"});
    EXPECT_EQ(r.out, "con std\ncon2\n");
}

}  // namespace
