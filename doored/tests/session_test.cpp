// The door editor's session start in process: local and remote sessions,
// the time limit, the graphics flags, the status bars.
#include <gtest/gtest.h>

#include "session.h"
#include "testsupport/harness.h"
#include "testsupport/testsupport.h"
#include "zav/door.h"
#include "zav/door_supervision.h"
#include "zav/io/keys.h"
#include "zav/text.h"

namespace {

using namespace zav;
using testsupport::DosPath;
using testsupport::TempDir;

// Twelve lines in the order of the drop file. Sysop and caller are both SYS OP, so a remote start
// passes the sysop check; port, graphics and minutes are what the tests vary.
std::string Drop(const std::string& com, const std::string& graphics, const std::string& minutes) {
    return "A BBS\r\nSYS\r\nOP\r\n" + com + "\r\n19200 BAUD,N,8,1\r\n0\r\nSYS\r\nOP\r\nTOWN\r\n" +
           graphics + "\r\n10\r\n" + minutes + "\r\n";
}

TEST(StartSession, WithoutParametersTheSysopIsAtTheConsole) {
    testsupport::UiHarness h;
    zav::doored::StartSession({});
    EXPECT_TRUE(Door().LocalMode);
    EXPECT_FALSE(Door().StatusBarOn);
    EXPECT_EQ(MinutesLeft(), 90);
    EXPECT_TRUE(Door().AvatarOn);  // local cursor moves
    EXPECT_FALSE(Door().PortOpen);
    // With the status bar switched off, its first row stays blank.
    EXPECT_EQ(h.Row(24), std::string(80, ' '));
}

TEST(StartSession, Com0InAnyCaseIsLocalWithTheFilesGraphics) {
    TempDir dir;
    testsupport::WriteFile(dir / "DORINFO1.DEF", Drop("cOm0", "1", "5"));
    testsupport::UiHarness h;
    auto flags = zav::doored::StartSession({DosPath(dir.path())});
    EXPECT_TRUE(flags.DropFileGiven);
    EXPECT_TRUE(Door().LocalMode);
    EXPECT_EQ(MinutesLeft(), 90);  // not the file's 5
    // The graphics switch runs for local sessions too, so mode 1 in the file turns ANSI on.
    EXPECT_TRUE(Door().AnsiOn);
    EXPECT_FALSE(Door().PortOpen);
}

TEST(StartSession, ARemoteSysopOnCom1WithAnsiAndAvatar) {
    TempDir dir;
    // The file name differs in case from the one StartSession asks for and must still be found.
    testsupport::WriteFile(dir / "dorinfo1.def", Drop("COM1", "3", "25"));
    testsupport::UiHarness h;
    h.ConnectCaller();
    Door().FossilPresent = true;
    auto flags = zav::doored::StartSession({DosPath(dir.path())});
    EXPECT_EQ(flags.DropFileDir, UpperText(DosPath(dir.path())));  // the parameter upper-cased
    EXPECT_FALSE(Door().LocalMode);
    EXPECT_TRUE(Door().PortOpen);
    // Ports count from 0, so COM1 is port 0.
    EXPECT_EQ(Door().Port, 0);
    EXPECT_TRUE(Door().AnsiOn);
    EXPECT_TRUE(Door().AvatarOn);
    EXPECT_EQ(MinutesLeft(), 25);
    EXPECT_TRUE(Door().StatusBarOn);
    EXPECT_EQ(h.Text(1, 24, 14), " ZAVEdit v0.05");
    EXPECT_EQ(h.Text(1, 25, 7), " Sys Op");
    // One blank and the name padded to 30 fill columns 1 to 31, so this part starts at column 32,
    // with 25 in the place of *Mn.
    EXPECT_EQ(h.Text(32, 25, 14), "    Time:25   ");
    SetColour(3, 0, false);  // both modes: AVATAR codes are sent
    // 0x16 0x01 is AVATAR's set-attribute command and 3 is cyan on black; with both flags on, no
    // ANSI sequence goes out for the colour.
    EXPECT_EQ(h.CallerBytes(), std::string("\x16\x01\x03"));
    io::SetKeys(nullptr);
}

}  // namespace
