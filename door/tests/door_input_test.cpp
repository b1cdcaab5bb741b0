// The door kit's key wait and prompts, in process: local keys from the
// harness's queue, a caller on a socket pair behind the FOSSIL stand-in.
#include <gtest/gtest.h>

#include "dos/screen.h"
#include "testsupport/harness.h"
#include "zav/door.h"
#include "zav/door_input.h"
#include "zav/door_keys.h"
#include "zav/door_supervision.h"

namespace {

using namespace zav;
using io::Key;
using io::KeyOrigin;
using testsupport::UiHarness;

// A remote session on COM1 whose keys are the caller's line merged with the
// harness's local queue.
struct Remote {
    explicit Remote(UiHarness& h, bool ansi = true) : keys(h.Keys()) {
        h.ConnectCaller();
        Door().FossilPresent = true;
        Door().LocalMode = false;
        Door().AnsiOn = ansi;
        OpenPort(0);
        keys.Supervise = SuperviseKeyWait;
        io::SetKeys(&keys);
    }
    ~Remote() { io::SetKeys(nullptr); }
    DoorKeys keys;
};

TEST(GetKey, TellsTheSideAndDropsKeysOutsideTheAllowedSet) {
    UiHarness h;
    Remote r(h);
    h.CallerTypes(std::string("\t\x01\xE9") + "a");  // TAB, Ctrl-A, 233: dropped
    uint8_t source = 9;
    EXPECT_EQ(GetKey(source), 'a');
    EXPECT_EQ(source, 0);
    h.Type("b");
    EXPECT_EQ(GetKey(source), 'b');
    EXPECT_EQ(source, 1);
    EXPECT_TRUE(Door().PollSysopKeys);
}

TEST(GetKey, ACallersArrowKeysNeverReachThePrompt) {
    UiHarness h;
    Remote r(h);
    // A 0-prefixed pair is dropped whole; an escape sequence is ESC and
    // printable characters, and ESC is a key like any other.
    h.CallerTypes(std::string("\0H", 2) + "\x1b[A");
    EXPECT_EQ(GetKey(), 27);
    EXPECT_EQ(GetKey(), '[');
    EXPECT_EQ(GetKey(), 'A');
}

TEST(GetKey, TheCallersKeysAreNeverTakenInALocalSession) {
    UiHarness h;
    Remote r(h);
    Door().LocalMode = true;
    h.CallerTypes("x");
    h.Type("y");
    EXPECT_EQ(GetKey(), 'y');
}

TEST(GetKey, ALocalExtendedKeyIsASysopKey) {
    UiHarness h;
    SetTimeLimit(30);
    const TimeOfDay end = Door().SessionEnd;
    h.Press(io::keys::Up);  // one minute more
    h.Type("k");
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ((Door().SessionEnd.hour * 60 + Door().SessionEnd.minute) % 1440,
              (end.hour * 60 + end.minute + 1) % 1440);
}

TEST(GetKey, ExhaustedInputEndsTheWait) {
    UiHarness h;
    EXPECT_THROW(GetKey(), InputExhausted);
}

TEST(DoorInputText, ProperNameCapitals) {
    UiHarness h;
    h.Type("mary-jo 4th\r");
    EXPECT_EQ(DoorInputText(30, true, false, false, false, ' ', "", DoorAnySet()), "Mary-jo 4Th");
    EXPECT_EQ(h.Text(1, 1, 12), "Mary-jo 4Th ");
}

TEST(DoorInputText, ClearKeysBackspaceMaskAndLength) {
    UiHarness h;
    h.Type("abc\x18xy\bz1234\r");  // Ctrl-X clears the line
    EXPECT_EQ(DoorInputText(4, false, false, true, true, '*', "", DoorAnySet()), "XZ12");
    EXPECT_EQ(h.Text(1, 1, 6), "****  ");
}

TEST(DoorInputText, TemplateLiteralsComeByThemselves) {
    UiHarness h;
    h.Type("1231\b\b4567\r");  // backspace over a literal takes the digit before it
    EXPECT_EQ(DoorInputText(8, false, false, false, false, ' ', "   -    ", DoorAnySet()),
              "124-567");
}

TEST(ReadLineText, IgnoresTabAndCharactersAbove126) {
    UiHarness h;
    h.Type("a\tb\xC8" "c\r");
    EXPECT_EQ(ReadLineText(), "abc");
    EXPECT_EQ(dos::WhereY(), 2);
}

TEST(DoorEditField, DefaultFillAndEditingAtTheEnd) {
    UiHarness h;
    Remote r(h);
    h.CallerTypes("\b7\r");
    EXPECT_EQ(DoorEditField(" Item ", 14, 0, 15, 9, "0", 3, 178), "7");
    const std::string bytes = h.CallerBytes();
    EXPECT_EQ(bytes.substr(0, 12), "\x1b[0;1;33;40m");
    EXPECT_NE(bytes.find(" Item \x1b[0;1;37;44m0\xB2\xB2\x1b[1;8H\b\xB2\b7"), std::string::npos);
    EXPECT_EQ(h.Attr(7, 1), 0x1F);  // white on blue locally
    EXPECT_EQ(Door().CurFg, 15);
    EXPECT_EQ(Door().CurBg, 0);
}

TEST(DoorEditField, AFullDefaultTakesOnlyBackspaceEnterAndCtrlY) {
    UiHarness h;
    h.Type("xyz\b!\r");
    EXPECT_EQ(DoorEditField("", 7, 0, 7, 0, "abc", 3, '.'), "ab!");
    h.Type(std::string(1, char(25)) + "new\r");  // Ctrl-Y empties the field
    EXPECT_EQ(DoorEditField("", 7, 0, 7, 0, "old", 5, '.'), "new");
}

TEST(DoorEditField, APlainCallerSeesNoFillButBackspaceWritesIt) {
    UiHarness h;
    Remote r(h, false);
    h.CallerTypes("\b\r");
    EXPECT_EQ(DoorEditField("> ", 14, 0, 15, 9, "42", 5, '_'), "4");
    EXPECT_EQ(h.CallerBytes(), "> 42\b_\b\r\n");
}

TEST(DoorYesNo, LowerCaseAndDefaults) {
    UiHarness h;
    h.Type("xy");
    EXPECT_TRUE(DoorYesNo(0));
    EXPECT_EQ(h.Row(1).substr(0, 4), "Yes ");
    h.Type("\rn");  // no default: Enter is ignored
    EXPECT_FALSE(DoorYesNo(' '));
    h.Type("\r");
    EXPECT_TRUE(DoorYesNo('y'));
    h.Type("\r");
    EXPECT_FALSE(DoorYesNo('N'));
}

}  // namespace
