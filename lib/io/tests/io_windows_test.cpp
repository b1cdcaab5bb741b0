// The direct-video writes and the window stack, read back from the screen's
// cells.
#include "zav/io/windows.h"

#include <gtest/gtest.h>

#include "dos/screen.h"
#include "testsupport/harness.h"

namespace {

using namespace zav::io;
using testsupport::UiHarness;

// The count must not be negative: the cast to size_t would turn it into a huge length.
std::string Repeat(int n, uint8_t ch) { return std::string(static_cast<size_t>(n), static_cast<char>(ch)); }

// Every cell different from its neighbours, so a restore that misses or
// shifts one shows.
void PaintPattern() {
    // Characters repeat after 90 cells and attributes after 127, so a pair of both first recurs
    // after 11430 cells, far beyond the 2000 on the screen. No two cells are alike.
    uint8_t* mem = dos::VideoMemory();
    for (int i = 0; i < dos::kScreenCols * dos::kScreenRows; ++i) {
        mem[2 * i] = static_cast<uint8_t>('!' + i % 90);
        mem[2 * i + 1] = static_cast<uint8_t>(1 + i % 127);
    }
}

// A copy of the raw video bytes, characters and attributes alike. The length is given explicitly,
// so a zero byte does not end it.
std::string Cells() { return std::string(reinterpret_cast<char*>(dos::VideoMemory()), dos::kScreenBytes); }

TEST(Frame, TitleCentredWithTheOddSpareColumnOnTheRight) {
    struct Case {
        int width;
        std::string title;
        // Equals (width - title length) / 2 + left edge, rounded down: (42 - 11) / 2 + 1 = 16 and
        // (10 - 2) / 2 + 1 = 5.
        int firstCol;  // screen column of the title's first character
    };
    const Case cases[] = {
        {42, "ABCDEFGHIJK", 16},  // 31 spare columns: 15 left, 16 right
        {41, "ABCDEFGHIJK", 16},  // 30 spare: 15 each side
        {10, "AB", 5},
        {12, "", 7},
    };
    for (const Case& c : cases) {
        // A new harness for each case empties the window stack, so no frame is drawn over that of
        // the case before.
        UiHarness h;
        OpenWindow(1, 1, c.width, 5, c.title, 0x1E, 0x1B);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(h.Text(c.firstCol, 1, static_cast<int>(c.title.size())), c.title);
        for (int col = c.firstCol; col < c.firstCol + static_cast<int>(c.title.size()); ++col)
            EXPECT_EQ(h.Attr(col, 1), 0x1E);
        EXPECT_EQ(h.Char(c.firstCol - 1, 1), 205);
        EXPECT_EQ(h.Attr(c.firstCol - 1, 1), 0x1B);
        // For the empty title this looks at column 7 and the check above at column 6: both are
        // border, so no gap is left where a title would be.
        EXPECT_EQ(h.Char(c.firstCol + static_cast<int>(c.title.size()), 1), 205);
    }
}

TEST(Frame, ElevenCharactersInAFortyTwoColumnFrameTakeColumnsSixteenToTwentySix) {
    UiHarness h;
    OpenWindow(1, 3, 42, 10, "Hello World", 14, 30);
    // The title ends in column 26, leaving 15 columns on its left and 16 on its right, each count
    // including a corner.
    EXPECT_EQ(h.Text(16, 3, 11), "Hello World");
    EXPECT_EQ(h.Text(1, 3, 15), "\xC9" + Repeat(14, 205));
    EXPECT_EQ(h.Text(27, 3, 16), Repeat(15, 205) + "\xBB");
}

TEST(Frame, AllEightCharactersInTheFrameAttribute) {
    UiHarness h;
    OpenWindow(11, 6, 20, 9, "", 0x4F, 0x1B);
    EXPECT_EQ(h.Text(11, 6, 10), "\xC9" + Repeat(8, 205) + "\xBB");
    EXPECT_EQ(h.Text(11, 7, 10), "\xBA" + Repeat(8, ' ') + "\xBA");  // the inside is not cleared
    EXPECT_EQ(h.Text(11, 8, 10), "\xBA" + Repeat(8, ' ') + "\xBA");
    EXPECT_EQ(h.Text(11, 9, 10), "\xC8" + Repeat(8, 205) + "\xBC");
    for (int col = 11; col <= 20; ++col) {
        EXPECT_EQ(h.Attr(col, 6), 0x1B);
        EXPECT_EQ(h.Attr(col, 9), 0x1B);
    }
    EXPECT_EQ(h.Attr(11, 7), 0x1B);
    EXPECT_EQ(h.Attr(20, 8), 0x1B);
    // The inside keeps its old attribute as well as its old characters; a caller that wants a
    // cleared or coloured window does that itself.
    EXPECT_EQ(h.Attr(12, 7), 0x07);
}

TEST(Frame, ALongTitleIsCutToTheInnerWidth) {
    UiHarness h;
    OpenWindow(5, 2, 14, 4, "A title far too long", 0x0E, 0x07);
    // Columns 5 to 14 leave eight inside the corners, so the title stops after "A title ". The
    // literal is split because the 'A' would otherwise be read as one more hex digit of the
    // escape.
    EXPECT_EQ(h.Text(5, 2, 10), "\xC9" "A title " "\xBB");
    // The cells on either side of the frame are still blank, so the cut title did not spill over.
    EXPECT_EQ(h.Char(4, 2), ' ');
    EXPECT_EQ(h.Char(15, 2), ' ');
}

TEST(Frame, TheConsoleWindowIsInsideTheFrameAndGrowWindowUndoesTheStep) {
    UiHarness h;
    OpenWindow(10, 5, 30, 12, "T", 1, 2);
    int x1, y1, x2, y2;
    dos::GetWindow(x1, y1, x2, y2);
    // The console window is the frame moved in by one cell on each side, so console output cannot
    // overwrite the border.
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{11, 6, 29, 11}));
    dos::ConWrite("inside");
    EXPECT_EQ(h.Text(11, 6, 6), "inside");
    GrowWindow();
    dos::GetWindow(x1, y1, x2, y2);
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{10, 5, 30, 12}));
    // Columns 10 to 30 are 21, rows 5 to 12 are 8, and each cell takes two bytes.
    EXPECT_EQ(WindowAreaSize(), 21 * 8 * 2);
}

TEST(WindowStack, CloseRestoresEveryCoveredCellAndTheConsoleState) {
    UiHarness h;
    PaintPattern();
    // Window, cursor and colour are all set away from their defaults, so a close that merely reset
    // them would fail. The cursor position counts from the window's corner.
    dos::SetWindow(3, 3, 70, 20);
    dos::GotoXY(5, 4);
    dos::SetTextAttr(0x2A);
    const std::string before = Cells();

    OpenWindow(10, 5, 50, 15, " Box ", 0x1F, 0x1E);
    EXPECT_EQ(WindowDepth(), 1);
    dos::SetTextAttr(0x70);
    dos::ClrScr();
    dos::ConWrite("text that scrolls\r\nin the window");
    FillWindow(176, 0x13);
    CloseWindow();

    EXPECT_EQ(WindowDepth(), 0);
    EXPECT_TRUE(Cells() == before);
    int x1, y1, x2, y2;
    dos::GetWindow(x1, y1, x2, y2);
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{3, 3, 70, 20}));
    EXPECT_EQ(dos::WhereX(), 5);
    EXPECT_EQ(dos::WhereY(), 4);
    EXPECT_EQ(dos::TextAttr(), 0x2A);
}

TEST(WindowStack, TheWindowBelowIsShownInactiveAndActiveAgainAfterClose) {
    UiHarness h;
    OpenWindow(5, 3, 45, 15, " Lower ", 0x1E, 0x1B);
    // Taken before the second window opens, because that redraws this frame as inactive.
    const std::string lowerDrawn = Cells();
    OpenWindow(20, 8, 70, 20, " Upper ", 0x4F, 0x4E);

    // Lower: single line, its title in the frame colour.
    EXPECT_EQ(h.Char(5, 3), 218);
    EXPECT_EQ(h.Char(6, 3), 196);
    EXPECT_EQ(h.Char(45, 3), 191);
    EXPECT_EQ(h.Char(5, 4), 179);
    EXPECT_EQ(h.Char(5, 15), 192);
    // Column 19 is the last one of the lower window's bottom edge that shows; the upper window
    // starts at column 20.
    EXPECT_EQ(h.Char(19, 15), 196);
    // The frame is 41 columns wide and the title 7 long, so it starts at 17 + 5 = 22. Attributes
    // are read one column further on, at the first letter.
    int titleCol = (41 - 7) / 2 + 5;
    EXPECT_EQ(h.Text(titleCol, 3, 7), " Lower ");
    EXPECT_EQ(h.Attr(titleCol + 1, 3), 0x1B);
    // Upper: double line, its own title colour.
    EXPECT_EQ(h.Char(20, 8), 201);
    EXPECT_EQ(h.Char(70, 20), 188);
    EXPECT_EQ(h.Attr((51 - 7) / 2 + 20 + 1, 8), 0x4F);

    CloseWindow();
    EXPECT_EQ(WindowDepth(), 1);
    EXPECT_TRUE(Cells() == lowerDrawn);  // double frame and title colour again, every cell back
    EXPECT_EQ(h.Attr(titleCol + 1, 3), 0x1E);
    int x1, y1, x2, y2;
    dos::GetWindow(x1, y1, x2, y2);
    // Besides the cells, the console window of the lower frame is current again, so output goes on
    // inside it.
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{6, 4, 44, 14}));
}

TEST(WindowStack, TheCursorOfTheWindowBelowIsKept) {
    UiHarness h;
    OpenWindow(5, 3, 45, 15, "", 7, 7);
    // The second text line is on screen row 5: the frame's top is row 3 and its inside starts at
    // row 4. The cursor stays behind "line".
    dos::ConWrite("line one\r\nline");
    OpenWindow(20, 8, 70, 20, "", 7, 7);
    CloseWindow();
    dos::ConWrite(" two");
    EXPECT_EQ(h.Text(6, 5, 8), "line two");
}

TEST(WindowStack, ADialogsOwnConsoleWindowDoesNotMisplaceTheFrameOrTheRestore) {
    UiHarness h;
    PaintPattern();
    const std::string before = Cells();
    OpenWindow(16, 5, 57, 17, " Menu ", 14, 30);
    // The console window now differs from the menu's frame. Code that took the frame's place from
    // it would draw the border around the bar.
    dos::SetWindow(18, 7, 55, 7);  // a one-line highlight bar
    dos::SetTextAttr(0x70);
    dos::ClrEol();
    OpenWindow(5, 4, 75, 20, " Dialog ", 13, 5);
    CloseWindow();
    EXPECT_EQ(h.Char(16, 5), 201) << "the menu's frame, not the bar's";
    EXPECT_EQ(h.Char(17, 5), 205);
    // The blank is what ClrEol left, so the first close brings back the menu as it looked when the
    // dialog opened, highlight included.
    EXPECT_EQ(h.Char(18, 7), ' ');
    int x1, y1, x2, y2;
    dos::GetWindow(x1, y1, x2, y2);
    // The bar's own window, 18 to 55 on row 7, does not come back; a caller that still needs it
    // sets it again.
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{17, 6, 56, 16}))
        << "the state saved when the dialog opened: inside the menu's frame";
    CloseWindow();
    EXPECT_TRUE(Cells() == before);
}

TEST(WindowStack, CloseAndSetFrameActiveOnAnEmptyStackDoNothing) {
    UiHarness h;
    PaintPattern();
    const std::string before = Cells();
    CloseWindow();
    // With no window there is no frame to redraw, so both states must leave the pattern as it is.
    SetFrameActive(false);
    SetFrameActive(true);
    EXPECT_TRUE(Cells() == before);
    EXPECT_EQ(WindowDepth(), 0);
}

TEST(WindowStack, TitlesKeepAtMostSixtyThreeCharacters) {
    UiHarness h;
    // The 78 inner columns would hold all 70 characters, so it is the length limit that cuts here,
    // not the frame.
    OpenWindow(1, 1, 80, 5, std::string(70, 'x'), 7, 7);
    // 63 characters, centred in the 78 inner columns: 15 spare, 7 left.
    EXPECT_EQ(h.Text(9, 1, 63), std::string(63, 'x'));
    EXPECT_EQ(h.Char(8, 1), 205);
    EXPECT_EQ(h.Char(72, 1), 205);
}

TEST(WindowStack, DropAllWindowsForgetsWithoutRestoring) {
    UiHarness h;
    OpenWindow(5, 3, 45, 15, "", 7, 7);
    OpenWindow(20, 8, 70, 20, "", 7, 7);
    const std::string drawn = Cells();
    DropAllWindows();
    EXPECT_EQ(WindowDepth(), 0);
    // Nothing is left to close. Had the saved cells been kept, this call would put them back and
    // change the screen.
    CloseWindow();
    EXPECT_TRUE(Cells() == drawn);
}

TEST(DirectVideo, WritesAreClippedToTheWindow) {
    UiHarness h;
    dos::SetWindow(11, 6, 20, 9);  // 10 x 4
    struct Case {
        int col, row;
        std::string text;
        // The window's left edge plus the column less one: column 8 lands on 11 + 8 - 1 = 18,
        // which leaves room for three characters up to column 20.
        int screenCol, screenRow;  // where the first character lands, 0: nowhere
        std::string shown;
    };
    const Case cases[] = {
        {1, 1, "abc", 11, 6, "abc"},
        {8, 2, "abcdef", 18, 7, "abc"},  // cut at the right edge
        {10, 4, "xy", 20, 9, "x"},
        {0, 1, "lost", 0, 0, ""},         // starts left of the window
        {11, 1, "lost", 0, 0, ""},        // starts right of it
        {1, 0, "lost", 0, 0, ""},
        {1, 5, "lost", 0, 0, ""},         // below it
    };
    for (const Case& c : cases) {
        // Each case starts from a reset screen, and the snapshot is taken after the window is set,
        // so a difference can only come from the write below.
        dos::ResetScreenForTest();
        dos::SetWindow(11, 6, 20, 9);
        const std::string blank = Cells();
        WriteAt(c.col, c.row, c.text, 0x5C);
        SCOPED_TRACE(c.text + " at " + std::to_string(c.col) + "," + std::to_string(c.row));
        if (c.screenCol == 0) {
            // A text that starts outside is dropped whole; from column 0 its second character
            // would be inside, yet nothing shows.
            EXPECT_TRUE(Cells() == blank);
            continue;
        }
        EXPECT_EQ(h.Text(c.screenCol, c.screenRow, static_cast<int>(c.shown.size())), c.shown);
        EXPECT_EQ(h.Attr(c.screenCol, c.screenRow), 0x5C);
        // Column 21 is the first one right of the window, where a missing cut would show in the
        // character or the attribute.
        EXPECT_EQ(h.Char(21, c.screenRow), ' ');
        EXPECT_EQ(h.Attr(21, c.screenRow), 0x07);
    }
}

TEST(DirectVideo, RepeatedRunsAreClippedAndFillCoversTheWindowOnly) {
    UiHarness h;
    dos::SetWindow(11, 6, 20, 9);
    WriteRepeated(7, 1, 50, '#', 0x21);
    // Column 7 is screen column 17, so four of the 50 fit. The text read starts at column 10:
    // seven blanks, four marks and the untouched column 21.
    EXPECT_EQ(h.Text(10, 6, 12), std::string(7, ' ') + "####" + " ");
    // A count of zero or less writes nothing.
    WriteRepeated(1, 2, 0, '#', 0x21);
    WriteRepeated(1, 2, -3, '#', 0x21);
    EXPECT_EQ(h.Text(11, 7, 10), std::string(10, ' '));

    FillWindow(178, 0x01);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            bool inside = col >= 11 && col <= 20 && row >= 6 && row <= 9;
            if (inside) {
                EXPECT_EQ(h.Char(col, row), 178);
                EXPECT_EQ(h.Attr(col, row), 0x01);
            } else {
                EXPECT_EQ(h.Char(col, row), ' ') << col << "," << row;
            }
        }
}

TEST(DirectVideo, WindowAreaRoundTripAndState) {
    UiHarness h;
    PaintPattern();
    dos::SetWindow(30, 10, 33, 12);
    std::vector<uint8_t> cells;
    SaveWindowArea(cells);
    ASSERT_EQ(cells.size(), WindowAreaSize());
    EXPECT_EQ(cells.size(), 4u * 3 * 2);
    EXPECT_EQ(cells[0], h.Char(30, 10));
    EXPECT_EQ(cells[1], h.Attr(30, 10));
    // A row of four cells takes eight bytes, so index 8 is the first cell of the second row.
    EXPECT_EQ(cells[8], h.Char(30, 11));  // row by row
    const std::string before = Cells();
    FillWindow('.', 0x70);
    RestoreWindowArea(cells);
    EXPECT_TRUE(Cells() == before);

    dos::GotoXY(3, 2);
    dos::SetTextAttr(0x4E);
    WindowState st;
    SaveWindowState(st);
    // The saved state counts from 0 while the console calls count from 1: column 30 is kept as 29,
    // and cursor 3,2 as 2,1.
    EXPECT_EQ((std::array{st.left, st.top, st.right, st.bottom}), (std::array<uint8_t, 4>{29, 9, 32, 11}));
    EXPECT_EQ(st.cursorCol, 2);
    EXPECT_EQ(st.cursorRow, 1);
    EXPECT_EQ(st.attr, 0x4E);
    // Window and colour are changed first, so the values checked below can only come from the
    // restore.
    dos::SetWindow(1, 1, 80, 25);
    dos::SetTextAttr(7);
    RestoreWindowState(st);
    int x1, y1, x2, y2;
    dos::GetWindow(x1, y1, x2, y2);
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{30, 10, 33, 12}));
    EXPECT_EQ(dos::WhereX(), 3);
    EXPECT_EQ(dos::WhereY(), 2);
    EXPECT_EQ(dos::TextAttr(), 0x4E);
}

TEST(DirectVideo, MonochromeWritesTheSameCells) {
    UiHarness h;
    dos::SetBiosVideoMode(7);
    OpenWindow(1, 1, 10, 3, "M", 0x0F, 0x07);
    // Video mode 7 is the monochrome text mode; the frame and title must land in the same cells as
    // in colour. The title is at (10 - 1) / 2 + 1 = 5.
    EXPECT_EQ(h.Char(1, 1), 201);
    EXPECT_EQ(h.Text(5, 1, 1), "M");
}

}  // namespace
