// The kit's colour and cursor code builders, the colour cache and the
// local side of the output operations (no caller: these run in-process
// without opening a port).
#include "zav/door.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/screen.h"
#include "zav/screenimage.h"

namespace {

using namespace zav;

const std::string E = "\x1b[";

TEST(AnsiColour, ForegroundTableBackgroundListAndBlink) {
    const char* fg[16] = {"0;30;", "0;34;", "0;32;", "0;36;", "0;31;", "0;35;", "0;33;", "0;37;",
                          "0;1;30;", "0;1;34;", "0;1;32;", "0;1;36;", "0;1;31;", "0;1;35;",
                          "0;1;33;", "0;1;37;"};
    const char* bg[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
    for (int f = 0; f < 16; ++f)
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ(AnsiColour(uint8_t(f), uint8_t(b), false), E + fg[f] + bg[b & 7]) << f << "," << b;
    EXPECT_EQ(AnsiColour(3, 0, false), E + "0;36;40m");
    // Blink comes after the foreground, so the leading reset cannot cancel it.
    EXPECT_EQ(AnsiColour(12, 0, true), E + "0;1;31;5;40m");
    // A foreground above 15 leaves out the foreground part; a background
    // above 15 leaves out the background part.
    EXPECT_EQ(AnsiColour(140, 1, false), E + "44m");
    EXPECT_EQ(AnsiColour(140, 1, true), E + "5;44m");
    EXPECT_EQ(AnsiColour(7, 16, false), E + "0;37;");
}

TEST(AvatarColour, AttributeByte) {
    struct Row { uint8_t fg, bg; bool blink; uint8_t attr; } rows[] = {
        {3, 0, false, 0x03}, {15, 1, false, 0x1F}, {12, 0, true, 0x8C},
        {140, 0, false, 0x0C},  // the low four bits only
        {7, 9, false, 0x17},    // background and 7
        {0, 7, true, 0xF0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AvatarColour(r.fg, r.bg, r.blink), std::string({char(22), char(1), char(r.attr)}));
}

TEST(LineCode, SpeedParityStopAndWordLength) {
    struct Row { uint16_t baud; char parity; uint16_t data, stop; uint8_t code; } rows[] = {
        {300, 'N', 8, 1, 0x43}, {600, 'N', 8, 1, 0x63}, {1200, 'N', 8, 1, 0x83},
        {2400, 'N', 8, 1, 0xA3}, {4800, 'N', 8, 1, 0xC3}, {9600, 'N', 8, 1, 0xE3},
        {19200, 'N', 8, 1, 0x03}, {38400, 'N', 8, 1, 0x23}, {57600, 'N', 8, 1, 0x03},
        {2400, 'O', 7, 1, 0xAA}, {2400, 'E', 7, 2, 0xBE}, {2400, 'X', 6, 3, 0xA1},
        {2400, 'N', 5, 1, 0xA0}, {2400, 'N', 9, 1, 0xA0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LineCode(r.baud, r.parity, r.data, r.stop), r.code) << r.baud << r.parity << r.data << r.stop;
}

struct LocalDoor : ::testing::Test {
    void SetUp() override {
        ResetDoorSession();
        Door().FossilPresent = true;  // a driver, but no caller
        dos::ResetScreenForTest();
        ScreenUnit().IsMonochrome = false;
        dos::SetWindow(1, 1, 80, 25);
        dos::SetTextAttr(0x07);
        dos::ClrScr();
    }
    static std::string Row(int row) {
        const uint8_t* v = dos::VideoMemory();
        std::string s;
        for (int c = 0; c < dos::kScreenCols; ++c) s += char(v[((row - 1) * dos::kScreenCols + c) * 2]);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static uint8_t Attr(int row, int col) {
        return dos::VideoMemory()[((row - 1) * dos::kScreenCols + col - 1) * 2 + 1];
    }
};

TEST_F(LocalDoor, WriteLineEndsTheLocalLineOnly) {
    WriteText("one");
    WriteLine(" two");
    WriteNumber(-7);
    WriteNumberLine(2147483647);
    WriteText("xy");
    DoorEraseBack('_');
    EXPECT_EQ(Row(1), "one two");
    EXPECT_EQ(Row(2), "-72147483647");
    EXPECT_EQ(Row(3), "x_");
    EXPECT_EQ(dos::WhereX(), 2);
}

TEST_F(LocalDoor, AbortedOutputWritesNothing) {
    Door().OutputAborted = true;
    WriteText("hidden");
    WriteLine("hidden");
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(dos::WhereY(), 1);
}

TEST_F(LocalDoor, SetColourChangesTheLocalColourAndCachesIt) {
    SetColour(14, 1, false);
    WriteText("A");
    EXPECT_EQ(Attr(1, 1), 0x1E);
    EXPECT_EQ(Door().CurFg, 14);
    EXPECT_EQ(Door().CurBg, 1);
    // Blink, and a foreground of 140 blinks light red locally.
    SetColour(12, 0, true);
    WriteText("B");
    EXPECT_EQ(Attr(1, 2), 0x8C);
    SetColour(140, 0, false);
    WriteText("C");
    EXPECT_EQ(Attr(1, 3), 0x8C);
    // The colour already current is not set again, even when the local
    // attribute was changed behind the kit's back.
    dos::SetTextAttr(0x07);
    SetColour(140, 0, false);
    WriteText("D");
    EXPECT_EQ(Attr(1, 4), 0x07);
}

TEST_F(LocalDoor, MonochromeScreenKeepsItsColourButTheCacheMoves) {
    ScreenUnit().IsMonochrome = true;  // chosen at start-up from the BIOS video mode
    SetColour(12, 4, true);
    WriteText("m");
    EXPECT_EQ(Attr(1, 1), 0x07);
    EXPECT_EQ(Door().CurFg, 12);
    EXPECT_EQ(Door().CurBg, 4);
    EXPECT_EQ(Door().CurBlink, 1);
    ScreenUnit().IsMonochrome = false;
}

TEST_F(LocalDoor, GotoNeedsAnsiOrAvatarAndMovesTheLocalCursor) {
    DoorGotoXY(20, 10);
    EXPECT_EQ(dos::WhereX(), 1) << "plain: no move at all";
    EXPECT_EQ(dos::WhereY(), 1);
    Door().AvatarOn = true;  // a local session sets it for cursor moves
    DoorGotoXY(20, 10);
    EXPECT_EQ(dos::WhereX(), 20);
    EXPECT_EQ(dos::WhereY(), 10);
    Door().FossilPresent = false;  // no driver: the console moves the cursor
    Door().AvatarOn = false;
    Door().AnsiOn = true;
    DoorGotoXY(5, 3);
    EXPECT_EQ(dos::WhereX(), 5);
    EXPECT_EQ(dos::WhereY(), 3);
}

}  // namespace
