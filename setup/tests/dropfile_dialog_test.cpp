// The drop-file choice and BBSNAME.DAT.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "widgets.h"
#include "dropfile.h"
#include "setup_fixture.h"
#include "zav/io/windows.h"

using namespace zav::setup;
using setuptest::RecordingKeys;
using setuptest::SetupTest;

namespace {

class DropFileTest : public SetupTest {};

TEST_F(DropFileTest, DoorSysWritesTheName) {
    RecordingKeys rec(ui_.Keys());
    // With no BBSNAME.DAT the choice starts on DORINFOx.DEF; Space moves it to DOOR.SYS, Enter
    // confirms and the name is asked.
    Type(" \r" "The Final Frontier\r");
    DropFileDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("BBSNAME.DAT"), "The Final Frontier\r\n");
    EXPECT_FALSE(Exists("bbsname.$$$"));
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    ASSERT_GE(rec.seen.size(), 2u);
    EXPECT_TRUE(rec.seen[0].Has(" What Drop file would you like to use (Space=Toggle) : DORINFOx.DEF"));
    // DOOR.SYS is padded to the 12 characters of DORINFOx.DEF, so that nothing of the longer name
    // stays on the screen.
    EXPECT_TRUE(rec.seen[1].Has(" What Drop file would you like to use (Space=Toggle) : DOOR.SYS    "));
    EXPECT_TRUE(rec.seen[0].Has(" Configure Drop File "));
}

TEST_F(DropFileTest, StartsFromTheFileAndItsName) {
    Write("BBSNAME.DAT", "Old Name\r\nsecond line\r\n");
    RecordingKeys rec(ui_.Keys());
    // An existing file preselects DOOR.SYS, so Enter alone confirms it. Four Backspaces then take
    // "Name" off "Old Name".
    Type("\r" "\b\b\b\bBoard\r");
    DropFileDialog();
    EXPECT_EQ(Read("BBSNAME.DAT"), "Old Board\r\n");
    EXPECT_TRUE(rec.seen[0].Has("(Space=Toggle) : DOOR.SYS    "));
    EXPECT_TRUE(rec.seen[1].Has(" What is your BBS's Name: Old Name"));
}

TEST_F(DropFileTest, DorinfoDeletesTheFile) {
    Write("BBSNAME.DAT", "Old Name\r\n");
    // Here the same Space leads from DOOR.SYS to DORINFOx.DEF, which needs no name file.
    Type(" \r");
    DropFileDialog();
    EXPECT_FALSE(Exists("BBSNAME.DAT"));
    // And with no file nothing happens.
    Type("\r");
    DropFileDialog();
    EXPECT_FALSE(Exists("BBSNAME.DAT"));
}

TEST_F(DropFileTest, AnEmptyNameAsksAgain) {
    RecordingKeys rec(ui_.Keys());
    // The empty name leads back to the drop-file choice, which stands on DORINFOx.DEF again;
    // without the second Space the file would not be written.
    Type(" \r" "\r" " \r" "Name\r");
    DropFileDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("BBSNAME.DAT"), "Name\r\n");
}

TEST_F(DropFileTest, TheNameIsCutTo35) {
    Write("BBSNAME.DAT", std::string(50, 'n') + "\r\n");
    EXPECT_EQ(ReadBbsName(), std::string(35, 'n'));
    // The first Enter confirms DOOR.SYS; the 35 characters then fill the field, and x, y and z are
    // dropped.
    Type("\r" "xyz\r");  // a full field takes no more
    DropFileDialog();
    EXPECT_EQ(Read("BBSNAME.DAT"), std::string(35, 'n') + "\r\n");
}

TEST_F(DropFileTest, LeavingEarlyChangesNothing) {
    Write("BBSNAME.DAT", "Old Name\r\n");
    Type(" ");  // toggled, never confirmed
    EXPECT_THROW(DropFileDialog(), InputEnded);
    EXPECT_EQ(Read("BBSNAME.DAT"), "Old Name\r\n");
    // Enter confirms DOOR.SYS; the keys run out within the name field, before anything is written.
    Type("\rNew");  // a name typed but never ended
    EXPECT_THROW(DropFileDialog(), InputEnded);
    EXPECT_EQ(Read("BBSNAME.DAT"), "Old Name\r\n");
}

}  // namespace
