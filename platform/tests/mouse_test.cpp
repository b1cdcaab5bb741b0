// The mouse through the terminal's SGR mouse reports: decoding the reports
// into the mouse key and its event, and switching reporting on and off.
#include "dos/mouse.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../src/keydecode.h"
#include "../src/terminal.h"
#include "dos/keyboard.h"
#include "dos/screen.h"

namespace {

using dos::MouseAction;
using dos::MouseEvent;
using dos::keys::Decoded;
using dos::keys::DecodeKey;

dos::keys::DecodeOptions MouseOn() {
    dos::keys::DecodeOptions o;
    o.mouse = true;
    return o;
}

TEST(MouseDecode, PressesAndWheelStepsAreMouseKeys) {
    struct Row {
        const char* bytes;
        MouseAction action;
        int button, col, row, modifiers;
    } rows[] = {
        {"\x1b[<0;10;5M", MouseAction::Press, 0, 10, 5, 0},
        {"\x1b[<2;80;25M", MouseAction::Press, 2, 80, 25, 0},
        {"\x1b[<1;1;1M", MouseAction::Press, 1, 1, 1, 0},
        {"\x1b[<16;3;4M", MouseAction::Press, 0, 3, 4, 4},  // with Ctrl
        {"\x1b[<64;7;8M", MouseAction::WheelUp, 0, 7, 8, 0},
        {"\x1b[<65;7;9M", MouseAction::WheelDown, 0, 7, 9, 0},
        {"\x1b[<0;200;100M", MouseAction::Press, 0, 200, 100, 0},  // beyond the screen: the caller clips
    };
    for (const Row& r : rows) {
        std::string b = r.bytes;
        Decoded d = DecodeKey(b, false, MouseOn());
        ASSERT_EQ(d.kind, Decoded::kKey) << b.substr(1);
        EXPECT_EQ(d.used, b.size()) << b.substr(1);
        EXPECT_EQ(d.key.ch, 0);
        EXPECT_EQ(d.key.scan, dos::kMouseScan);
        MouseEvent want;
        want.action = r.action;
        want.button = static_cast<uint8_t>(r.button);
        want.col = r.col;
        want.row = r.row;
        want.modifiers = static_cast<uint8_t>(r.modifiers);
        EXPECT_EQ(d.mouse, want) << b.substr(1);
    }
}

// Releases and moves are no keys but tell where the pointer went; reports
// with missing or extra numbers tell nothing.
TEST(MouseDecode, ReleasesMotionAndBrokenReportsStandForNoKey) {
    struct Row {
        const char* bytes;
        bool pointer;
        int col, row;
    } rows[] = {
        {"\x1b[<0;10;5m", true, 10, 5},   // release
        {"\x1b[<32;10;5M", true, 10, 5},  // move with the button down
        {"\x1b[<35;11;6M", true, 11, 6},  // move
        {"\x1b[<3;1;1M", true, 1, 1},     // a release in the old form
        {"\x1b[<66;2;1M", true, 2, 1},    // horizontal wheel
        {"\x1b[<0;10M", false, 0, 0},
        {"\x1b[<0;0;5M", false, 0, 0},
        {"\x1b[<0;1;1;1M", false, 0, 0},
    };
    for (const Row& r : rows) {
        std::string b = r.bytes;
        Decoded d = DecodeKey(b, false, MouseOn());
        EXPECT_EQ(d.kind, Decoded::kSkip) << b.substr(1);
        EXPECT_EQ(d.used, b.size()) << b.substr(1);
        EXPECT_EQ(d.pointer, r.pointer) << b.substr(1);
        if (r.pointer) {
            EXPECT_EQ(std::make_pair(d.mouse.col, d.mouse.row), std::make_pair(r.col, r.row)) << b.substr(1);
        }
    }
    // A press tells it too.
    Decoded press = DecodeKey("\x1b[<0;7;8M", false, MouseOn());
    EXPECT_TRUE(press.pointer);
}

TEST(MouseDecode, ACutReportWaitsForTheRest) {
    std::string b = "\x1b[<0;10;5M";
    for (size_t n = 1; n < b.size(); ++n)
        EXPECT_EQ(DecodeKey(b.substr(0, n), false, MouseOn()).kind, Decoded::kNeedMore) << n;
}

TEST(MouseDecode, WithoutReportingTheSequenceIsSkippedAsBefore) {
    std::string b = "\x1b[<0;10;5M";
    Decoded d = DecodeKey(b, false, dos::keys::DecodeOptions{});
    EXPECT_EQ(d.kind, Decoded::kSkip);
    EXPECT_EQ(d.used, b.size());
}

// A pseudo-terminal as the keyboard, a pipe as the screen: what the
// terminal is told, and the events that come back with the keys.
class MouseTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(pipe(screen_), 0);
        fcntl(screen_[0], F_SETFL, O_NONBLOCK);
        dos::ResetScreenForTest();
        dos::SetLocalTerminalForTest(slave_, screen_[1], -1);
    }
    void TearDown() override {
        dos::SetMouseReporting(false);
        dos::SetLocalTerminalForTest(-1, -1, -1);
        close(master_);
        close(slave_);
        close(screen_[0]);
        close(screen_[1]);
    }
    std::string Sent() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(screen_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    void TypeOnTerminal(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master_ = -1, slave_ = -1;
    int screen_[2] = {-1, -1};
};

TEST_F(MouseTerminal, ReportingGoesOnWithTheScreenAndOffAtShutdown) {
    EXPECT_TRUE(dos::MouseDriverInstalled());
    dos::SetMouseReporting(true);
    dos::ClrScr();
    dos::RefreshScreen();
    std::string on = Sent();
    EXPECT_NE(on.find("\x1b[?1000h\x1b[?1003h\x1b[?1006h"), std::string::npos);
    dos::ShutdownScreen();
    std::string off = Sent();
    EXPECT_NE(off.find("\x1b[?1006l\x1b[?1003l\x1b[?1000l"), std::string::npos);
    // Taken back after a shutdown (a DOS shell), the next frame asks again.
    dos::ConWrite("x");
    dos::RefreshScreen();
    EXPECT_NE(Sent().find("\x1b[?1000h"), std::string::npos);
    dos::SetMouseReporting(false);
    EXPECT_NE(Sent().find("\x1b[?1000l"), std::string::npos);
    EXPECT_FALSE(dos::MouseReporting());
}

TEST_F(MouseTerminal, EachMouseKeyBringsItsOwnEvent) {
    dos::SetMouseReporting(true);
    TypeOnTerminal("a\x1b[<0;5;6M\x1b[<0;5;6mb\x1b[<65;9;10M");
    dos::BiosKey k = dos::ReadBiosKey();
    EXPECT_EQ(k.ch, 'a');
    k = dos::ReadBiosKey();
    EXPECT_EQ(k.scan, dos::kMouseScan);
    EXPECT_EQ(dos::LastMouseEvent().action, MouseAction::Press);
    EXPECT_EQ(dos::LastMouseEvent().col, 5);
    EXPECT_EQ(dos::LastMouseEvent().row, 6);
    k = dos::ReadBiosKey();
    EXPECT_EQ(k.ch, 'b');  // the release made no key
    k = dos::ReadBiosKey();
    EXPECT_EQ(k.scan, dos::kMouseScan);
    EXPECT_EQ(dos::LastMouseEvent().action, MouseAction::WheelDown);
    EXPECT_EQ(dos::LastMouseEvent().row, 10);
}

// The pointer is drawn as DOS mouse drivers draw it in text mode, character
// 4 in the cell's colours, over the screen: video memory keeps its own
// character, and the cell gets it back once the pointer goes.
TEST_F(MouseTerminal, ThePointerIsDrawnOverTheScreenAndLeavesItAsItWas) {
    // Character 4 at a cell: the diamond, or its ASCII picture where the
    // locale is not UTF-8.
    auto pointerAt = [](const std::string& sent, int col, int row) {
        const std::regex at("\x1b\\[" + std::to_string(row) + ";" + std::to_string(col) +
                            "H(\x1b\\[[0-9;]*m)*(\xE2\x99\xA6|\\*)");
        return std::regex_search(sent, at);
    };
    auto hasPointer = [](const std::string& sent) {
        return sent.find("\xE2\x99\xA6") != std::string::npos || sent.find('*') != std::string::npos;
    };
    dos::SetMouseReporting(true);
    dos::ClrScr();
    dos::GotoXY(10, 5);
    dos::ConWrite("X");
    dos::RefreshScreen();
    EXPECT_FALSE(hasPointer(Sent()));  // no report yet: no pointer
    uint8_t* const cell = dos::VideoMemory() + 2 * (4 * 80 + 9);

    TypeOnTerminal("\x1b[<35;10;5M");
    EXPECT_FALSE(dos::KeyPressed());  // a move is no key
    EXPECT_TRUE(dos::term::RedrawPending());
    dos::RefreshScreen();
    EXPECT_TRUE(pointerAt(Sent(), 10, 5));
    EXPECT_FALSE(dos::term::RedrawPending());
    EXPECT_EQ(cell[0], 'X');

    TypeOnTerminal("\x1b[<35;11;5M");
    EXPECT_FALSE(dos::KeyPressed());
    dos::RefreshScreen();
    // The cell left has its character back, the pointer is in the next one.
    const std::string moved = Sent();
    EXPECT_TRUE(std::regex_search(moved, std::regex("\x1b\\[5;10H(\x1b\\[[0-9;]*m)*X(\x1b\\[[0-9;]*m)*(\xE2\x99\xA6|\\*)")))
        << moved;

    dos::SetMouseReporting(false);
    dos::GotoXY(1, 1);
    dos::ConWrite("y");
    dos::RefreshScreen();
    EXPECT_FALSE(hasPointer(Sent()));
}

TEST_F(MouseTerminal, NoMouseWithoutAKeyboardTerminal) {
    dos::SetLocalTerminalForTest(-1, screen_[1], -1);
    EXPECT_FALSE(dos::MouseDriverInstalled());
}

}  // namespace
