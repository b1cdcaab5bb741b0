// The desktop, the main menu with its highlight bar, the window stack as
// the menu uses it, and leaving the program.
#include "shell.h"

#include <gtest/gtest.h>

#include "dos/screen.h"
#include "setup_fixture.h"
#include "widgets.h"
#include "zav/console.h"
#include "zav/desqview.h"
#include "zav/io/windows.h"

using namespace zav::setup;
namespace keys = zav::io::keys;
using setuptest::RecordingKeys;
using setuptest::SetupTest;
using setuptest::Snapshot;

namespace {

class ShellTest : public SetupTest {
protected:
    // The selected row is kept outside the fixture, so a test that ends on another row would
    // otherwise move the bar for the next one.
    void SetUp() override {
        SetupTest::SetUp();
        SetMenuSelection(1);
    }
    // The screen row of menu row k and whether it is drawn selected.
    static bool Selected(const Snapshot& s, int k) { return (s.Attr(18, k + 6) & 0x70) == 0x70; }
    // Gives 0 when no row is lit and -1 when more than one is, so a bar that was not erased from
    // its old row fails the comparison. Menu row k is on screen row k + 6, and the bar's 0x77
    // passes the mask 0x70 where the normal 0x1E does not.
    static int SelectedRow(const Snapshot& s) {
        int found = 0;
        for (int k = 1; k <= 9; ++k)
            if (Selected(s, k)) found = found == 0 ? k : -1;
        return found;
    }
};

TEST_F(ShellTest, Desktop) {
    DrawDesktop();
    EXPECT_EQ(ui_.Text(1, 1, 27), " Z.A.V. Config   Esc - Quit");
    EXPECT_EQ(ui_.Attr(1, 1), 113);
    EXPECT_EQ(ui_.Attr(15, 1), 113);
    // 113 is 0x71, so only the foreground changes here. The change falls in the gap between the
    // title, which ends in column 14, and "Esc", which starts in column 18.
    EXPECT_EQ(ui_.Attr(16, 1), 0x74);
    EXPECT_EQ(ui_.Attr(27, 1), 0x74);
    EXPECT_EQ(ui_.Attr(28, 1), 113);
    EXPECT_EQ(ui_.Attr(80, 1), 113);
    for (int row = 2; row <= 24; ++row) {
        for (int col : {1, 40, 80}) {
            EXPECT_EQ(ui_.Char(col, row), 178);
            EXPECT_EQ(ui_.Attr(col, row), 1);
        }
    }
    // The text is 39 characters; the 41 blanks show that the line is filled to column 80.
    EXPECT_EQ(ui_.Row(25), std::string(" Running on a 80486     Alt-X,ESC: Exit") + std::string(41, ' '));
    EXPECT_EQ(ui_.Attr(1, 25), 112);
    EXPECT_EQ(ui_.Attr(80, 25), 112);
    EXPECT_EQ(zav::io::WindowDepth(), 0);
}

TEST_F(ShellTest, StatusLineUnderDesqview) {
    zav::Desqview().DvPresent = true;
    zav::Desqview().DvVersion = "2.60";
    DrawDesktop();
    // The DESQview state is global, so it is put back as soon as the line has been drawn.
    zav::ResetDesqview();
    EXPECT_EQ(ui_.Text(1, 25, 68), " Running under DESQview Version: 2.60 on a 80486     Alt-X,ESC: Exit");
}

TEST_F(ShellTest, CpuTexts) {
    EXPECT_EQ(CpuText(1), " on a 8088/8086");
    EXPECT_EQ(CpuText(2), " on a 80286");
    EXPECT_EQ(CpuText(3), " on a 80386DX");
    // The negative code tells the SX from the DX, so the sign must survive wherever the value is
    // stored.
    EXPECT_EQ(CpuText(-3), " on a 80386SX");
    EXPECT_EQ(CpuText(4), " on a 80486");
    const int16_t cpu = DetectCpu();
    EXPECT_TRUE(cpu == 1 || cpu == 2 || cpu == 3 || cpu == -3 || cpu == 4);
}

TEST_F(ShellTest, WelcomeWaitsForOneKey) {
    RecordingKeys rec(ui_.Keys());
    DrawDesktop();
    Type("x");
    ShowWelcome();
    // One read means one key was waited for. The check has to stop the test, as the next line
    // takes the first picture.
    ASSERT_EQ(rec.seen.size(), 1u);
    const Snapshot& s = rec.seen[0];
    EXPECT_EQ(s.Char(5, 8), 201);
    EXPECT_EQ(s.Char(75, 17), 188);
    EXPECT_TRUE(s.Has(" Welcome to the Z.A.V. Config/Install "));
    EXPECT_TRUE(s.Has("<Press Any key to Enter the ZAV Config/Install>"));
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    // Read from the live screen after the window closed, unlike `s`, which was recorded while it
    // was still open.
    EXPECT_EQ(ui_.Char(5, 8), 178);  // the desktop is back
}

TEST_F(ShellTest, MenuFrameRowsAndBar) {
    RecordingKeys rec(ui_.Keys());
    DrawDesktop();
    Press(keys::Esc);
    MainMenu();
    ASSERT_EQ(rec.seen.size(), 1u);
    const Snapshot& s = rec.seen[0];
    EXPECT_EQ(s.Char(16, 5), 201);
    EXPECT_EQ(s.Char(57, 5), 187);
    EXPECT_EQ(s.Char(16, 17), 200);
    EXPECT_EQ(s.Attr(16, 5), 30);
    // A 42-column frame puts the 11-character title in its columns 16 to 26.
    EXPECT_EQ(s.Text(31, 5, 11), " ZAV Setup ");
    // The title starts at screen column 16 + 16 - 1 = 31 and has its own colour. It ends in column
    // 41, so the border must show again in columns 30 and 42.
    EXPECT_EQ(s.Attr(31, 5), 14);
    EXPECT_EQ(s.Char(30, 5), 205);
    EXPECT_EQ(s.Char(42, 5), 205);
    EXPECT_EQ(s.Text(18, 7, 21), " Install/Edit ZAV.CFG");
    EXPECT_EQ(s.Text(18, 11, 34), " Multi-Node Setup, Currently : OFF");
    EXPECT_EQ(s.Text(18, 12, 35), " Door File, Currently: DORINFOx.DEF");
    EXPECT_EQ(s.Text(18, 15, 30), " [Q],[Alt-X],[Esc] - Quit Menu");
    EXPECT_EQ(SelectedRow(s), 1);
    // The bar runs from column 18 to 55, past the end of the row's text. Foreground and background
    // are equal here, which shows nothing on a blank cell.
    EXPECT_EQ(s.Attr(55, 7), 0x77);  // the rest of the bar
    EXPECT_EQ(s.Attr(56, 7), 0x1E);  // beyond the bar
    EXPECT_EQ(s.Attr(18, 8), 0x1E);
}

TEST_F(ShellTest, BarWrapsBothWays) {
    RecordingKeys rec(ui_.Keys());
    DrawDesktop();
    Press(keys::Up);    // 1 -> 9
    Press(keys::Down);  // 9 -> 1
    Press(keys::Down);  // 1 -> 2
    Press(keys::Up);    // 2 -> 1
    Press(keys::Up);    // 1 -> 9
    Press(keys::Down);  // 9 -> 1
    Press(keys::Esc);
    MainMenu();
    ASSERT_EQ(rec.seen.size(), 7u);
    // The screen is recorded before each key is read, so entry i is the row lit when key i was
    // pressed, not the result of that key. The first 1 is the starting row and the last is where
    // Esc was pressed.
    const int expected[] = {1, 9, 1, 2, 1, 9, 1};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(SelectedRow(rec.seen[i]), expected[i]) << "key " << i;
}

TEST_F(ShellTest, EmptyRowOnlyRedrawsAndOtherKeysEndTheShowing) {
    RecordingKeys rec(ui_.Keys());
    DrawDesktop();
    SetMenuSelection(8);
    Type("\r");   // row 8: the menu comes again
    Type("x");    // any other key: the menu comes again
    Type(" ");    // Space on row 8, as Enter
    Type("q");
    MainMenu();
    ASSERT_EQ(rec.seen.size(), 4u);
    // Neither the redraws nor the keys that cause them move the bar, and quitting with q leaves
    // the selection on row 8.
    for (const auto& s : rec.seen) EXPECT_EQ(SelectedRow(s), 8);
    EXPECT_EQ(MenuSelection(), 8);
}

TEST_F(ShellTest, QuitKeys) {
    for (zav::io::Key key : {keys::Esc, keys::Alt('X'), zav::io::Key{'Q', 16}, zav::io::Key{'q', 16}}) {
        // Starts each round without leftovers, so that the count of pending keys below speaks for
        // this key alone. The desktop is drawn again because the farewell cleared it.
        ui_.Keys().Clear();
        DrawDesktop();
        Press(key);
        MainMenu();
        EXPECT_EQ(ui_.Keys().Pending(), 0u);
        EXPECT_EQ(ui_.Text(1, 2, 32), " Thank-You for using Zavorra ...");
        EXPECT_EQ(ui_.Attr(2, 2), 12);
        EXPECT_EQ(ui_.Char(1, 1), ' ');
        EXPECT_EQ(ui_.Char(1, 25), ' ');
    }
    // The last row quits through Enter as well as through the keys it names.
    SetMenuSelection(9);
    DrawDesktop();
    Type("\r");
    MainMenu();
    EXPECT_TRUE(ScreenHas("Thank-You for using Zavorra"));
}

TEST_F(ShellTest, RowsFiveAndSixFollowTheFiles) {
    // The list counts from 0, so [4] and [5] are menu rows 5 and 6.
    EXPECT_EQ(MenuRows()[4], " Multi-Node Setup, Currently : OFF");
    EXPECT_EQ(MenuRows()[5], " Door File, Currently: DORINFOx.DEF");
    Write("mnode.ctl", "x\r\n");
    Write("BBSNAME.DAT", "My BBS\r\n");
    // The rows are worked out anew at each call, so files that appear while the program runs are
    // noticed. One name was written in lower case and one in capitals, and both are found.
    EXPECT_EQ(MenuRows()[4], " Multi-Node Setup, Currently : ON");
    EXPECT_EQ(MenuRows()[5], " Door File, Currently: DOOR.SYS");
}

TEST_F(ShellTest, SupportWindowOverTheMenu) {
    RecordingKeys rec(ui_.Keys());
    DrawDesktop();
    SetMenuSelection(7);
    Type("\r");   // opens the support window
    Type("x");    // closes it
    Press(keys::Esc);
    MainMenu();
    ASSERT_EQ(rec.seen.size(), 3u);
    // The three pictures are the menu before Enter, the support window before x, and the menu
    // again before Esc.
    const Snapshot& menu = rec.seen[0];
    const Snapshot& over = rec.seen[1];
    const Snapshot& after = rec.seen[2];
    EXPECT_EQ(over.Char(5, 4), 201);
    EXPECT_EQ(over.Char(75, 20), 188);
    EXPECT_EQ(over.Attr(5, 4), 5);
    EXPECT_TRUE(over.Has(" Support Info "));
    // The menu comes back as it was before the support window opened.
    EXPECT_EQ(after.cells, menu.cells);
}

TEST_F(ShellTest, ClosingAWindowRestoresTheFrameBelow) {
    DrawDesktop();
    zav::io::OpenWindow(16, 5, 57, 17, " ZAV Setup ", 14, 30);
    SetColours(14, 1);
    ClearWindow();
    const Snapshot before = setuptest::TakeSnapshot();
    zav::io::OpenWindow(20, 8, 40, 12, " A title much longer than the frame is wide ", 12, 15);
    const Snapshot over = setuptest::TakeSnapshot();
    // The title is cut to the inner width (19 columns).
    EXPECT_EQ(over.Text(21, 8, 19), std::string(" A title much longer than the frame is wide ").substr(0, 19));
    EXPECT_EQ(over.Char(20, 8), 201);
    EXPECT_EQ(over.Char(40, 8), 187);
    // While another window lies on top, the frame below is drawn with single lines, 218 in place
    // of the double corner 201. Closing the upper window has to bring the double lines back, which
    // the comparison with `before` proves.
    EXPECT_EQ(over.Char(16, 5), 218);
    zav::io::CloseWindow();
    EXPECT_EQ(setuptest::TakeSnapshot().cells, before.cells);
    zav::io::CloseWindow();
    EXPECT_EQ(zav::io::WindowDepth(), 0);
}

TEST_F(ShellTest, OddSpareColumnFallsRight) {
    DrawDesktop();
    // Width 10, title of 3: (10 - 3) div 2 + 1 = 4, the spare column right.
    zav::io::OpenWindow(11, 3, 20, 6, "abc", 14, 30);
    // Column 4 of a frame that starts at 11 is screen column 14. Three columns are left of the
    // title and four right of it, corners included.
    EXPECT_EQ(ui_.Text(14, 3, 3), "abc");
    EXPECT_EQ(ui_.Char(13, 3), 205);
    EXPECT_EQ(ui_.Char(17, 3), 205);
    zav::io::CloseWindow();
}

TEST_F(ShellTest, MonochromeFrame) {
    RecordingKeys rec(ui_.Keys());
    // Has to come before the desktop and menu are drawn, because their colours depend on the mode.
    dos::SetBiosVideoMode(7);
    DrawDesktop();
    Press(keys::Esc);
    MainMenu();
    ASSERT_EQ(rec.seen.size(), 1u);
    // The monochrome adapter's memory (B000h) holds what was drawn.
    EXPECT_EQ(zav::VideoSegment(), 0xB000);
    EXPECT_EQ(zav::TextSegmentMemory(zav::VideoSegment()), dos::VideoMemory());
    dos::SetBiosVideoMode(3);
    // The frame is 14 here where the colour menu has 30, so the blue background is dropped. The
    // picture is a copy and is not affected by the change of mode above.
    EXPECT_EQ(rec.seen[0].Attr(16, 5), 14);
    EXPECT_EQ(rec.seen[0].Attr(31, 5), 14);
}

TEST_F(ShellTest, OtherVideoModesBecomeColour) {
    dos::SetBiosVideoMode(1);
    DrawDesktop();
    // Mode 1 is replaced by 3, while mode 2 in the next step is left as it is.
    EXPECT_EQ(dos::BiosVideoMode(), 3);
    dos::SetBiosVideoMode(2);
    DrawDesktop();
    EXPECT_EQ(dos::BiosVideoMode(), 2);
    // The mode outlives the test, so the usual one is restored for those that follow.
    dos::SetBiosVideoMode(3);
}

TEST_F(ShellTest, ExhaustedKeysEndTheRunAsEscWould) {
    // No key was typed at all, so the run must get through the welcome and the menu without
    // waiting forever.
    RunSetup();
    EXPECT_EQ(ui_.Text(1, 2, 32), " Thank-You for using Zavorra ...");
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    // Keys that run out inside a dialog end it without writing, then the run.
    Type("x");               // the welcome
    Type("\r");              // the installation dialog
    Type("1:2/3\r");         // its first answer, then nothing more
    // The bar is on row 1 from SetUp, so Enter opens the installation dialog. The keys end after
    // its first answer, and neither the configuration nor its temporary file may be left behind.
    RunSetup();
    EXPECT_EQ(ui_.Text(1, 2, 32), " Thank-You for using Zavorra ...");
    EXPECT_FALSE(Exists("ZAV.CFG"));
    EXPECT_FALSE(Exists("ZAV.$$$"));
}

}  // namespace
