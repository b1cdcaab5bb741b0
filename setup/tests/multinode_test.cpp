// The multi-node dialog and MNODE.CTL.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "multinode.h"
#include "setup_fixture.h"
#include "widgets.h"
#include "zav/io/windows.h"

using namespace zav::setup;
using setuptest::DosDir;
using setuptest::Lines;
using setuptest::RecordingKeys;
using setuptest::SetupTest;

namespace {

// The path as it is typed into a field. The tests expect DosDir of the same path in MNODE.CTL, so
// the two helpers together check what the dialog makes of a typed path.
std::string Typed(const std::filesystem::path& p) { return testsupport::DosPath(p, false); }

class MultiNodeTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        std::filesystem::create_directories(dir("bbs"));
    }
};

TEST_F(MultiNodeTest, WritesTheThreeLines) {
    RecordingKeys rec(ui_.Keys());
    // R only moves the choice and Enter confirms it; the last Enter accepts the save question's
    // default, which is yes.
    Type("r\r" + Typed(game()) + "\r" + Typed(dir("bbs")) + "\r" + "\r");
    MultiNodeDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(game()), DosDir(dir("bbs")), "RemoteAccess"}));
    EXPECT_FALSE(Exists("mnode.$$$"));
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    EXPECT_TRUE(rec.seen[0].Has(" Which BBS Software package do you run? : Not Multi-Node"));
    // Names are padded to 14 characters, the length of "Not Multi-Node", so that a shorter one
    // wipes out a longer one.
    EXPECT_TRUE(rec.seen[1].Has(" Which BBS Software package do you run? : RemoteAccess  "));
    bool asked = false;
    for (const auto& s : rec.seen) asked |= s.Has(" What is the path to your main \"RemoteAccess\" directory.");
    EXPECT_TRUE(asked);
}

TEST_F(MultiNodeTest, Preselection) {
    struct Case {
        std::string third;
        std::string shown;
    };
    // The third line of the file picks the starting choice. Lower case and a shortened name such
    // as "quick" are enough; an empty or unknown one falls back to Not Multi-Node.
    const Case cases[] = {
        {"QuickBBS", "QuickBBS      "}, {"quick", "QuickBBS      "}, {"SuperBBS", "SuperBBS      "},
        {"remote", "RemoteAccess  "},   {"Other", "Other         "},  {"", "Not Multi-Node"},
        {"x", "Not Multi-Node"},
    };
    for (const Case& c : cases) {
        Write("Mnode.Ctl", Lines({"C:\\A\\", "C:\\B\\", c.third}));
        ui_.Keys().Clear();
        RecordingKeys rec(ui_.Keys());
        // The snapshot belongs to the moment before its key takes effect, so the first one shows
        // the preselection and not what Space makes of it.
        Type(" ");  // seen once, then the keys run out
        EXPECT_THROW(MultiNodeDialog(), InputEnded);
        ASSERT_FALSE(rec.seen.empty());
        EXPECT_TRUE(rec.seen[0].Has("do you run? : " + c.shown)) << c.third;
        EXPECT_EQ(Read("Mnode.Ctl"), Lines({"C:\\A\\", "C:\\B\\", c.third})) << c.third;
        // The exception leaves the dialog's window on the stack; it is dropped here so that the
        // next round starts without one.
        zav::io::DropAllWindows();
    }
}

TEST_F(MultiNodeTest, SpaceCyclesAndLettersJump) {
    RecordingKeys rec(ui_.Keys());
    Write("MNODE.CTL", Lines({"C:\\A\\", "C:\\B\\", "Other"}));
    Type("  n s Q o");
    EXPECT_THROW(MultiNodeDialog(), InputEnded);
    // Entry i is the choice before key i. Two Spaces lead from Other over Not Multi-Node to
    // SuperBBS, N goes back, and so on; capital Q works like a small one. Nine keys give nine
    // entries, and the effect of the last one, o, is not recorded because the next read throws.
    const char* expected[] = {"Other         ", "Not Multi-Node", "SuperBBS      ", "Not Multi-Node",
                              "SuperBBS      ", "SuperBBS      ", "RemoteAccess  ", "QuickBBS      ",
                              "Other         "};
    ASSERT_EQ(rec.seen.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(rec.seen[i].Has("do you run? : " + std::string(expected[i]))) << i;
    zav::io::DropAllWindows();
}

TEST_F(MultiNodeTest, NotMultiNodeDeletesTheFile) {
    Write("Mnode.Ctl", Lines({"C:\\A\\", "C:\\B\\", "Other"}));
    // Confirming Not Multi-Node asks for no directories and has no save question: two keys finish
    // the dialog.
    Type("n\r");
    MultiNodeDialog();
    EXPECT_FALSE(Exists("Mnode.Ctl"));
    Type("\r");  // no file, preselected Not Multi-Node: nothing changes
    MultiNodeDialog();
    // Only the lock file that the deletion took is left.
    EXPECT_EQ(testsupport::ListDir(game()), std::vector<std::string>{"zav.lck"});
}

TEST_F(MultiNodeTest, OtherAsksForTheOtherBbsDirectory) {
    RecordingKeys rec(ui_.Keys());
    // Y is typed at the save question here, where other tests rely on Enter. The question says
    // "Other BBS", but the file gets the plain word "Other".
    Type("o\r" + Typed(game()) + "\r" + Typed(dir("bbs")) + "\r" + "y");
    MultiNodeDialog();
    EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(game()), DosDir(dir("bbs")), "Other"}));
    bool asked = false;
    for (const auto& s : rec.seen) asked |= s.Has(" What is the path to your main \"Other BBS\" directory.");
    EXPECT_TRUE(asked);
}

TEST_F(MultiNodeTest, SuperBbsNote) {
    RecordingKeys rec(ui_.Keys());
    Type("s\r" + Typed(game()) + "\r" + Typed(dir("bbs")) + "\r" + "\r");
    MultiNodeDialog();
    EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(game()), DosDir(dir("bbs")), "SuperBBS"}));
    bool note = false;
    for (const auto& s : rec.seen) note |= s.Has(" ZAV uses DORINFOx.DEF when setup for use with SuperBBS. ");
    EXPECT_TRUE(note);
}

TEST_F(MultiNodeTest, MissingDirectories) {
    // Use it anyway; re-enter; create it (on the current drive).
    RecordingKeys rec(ui_.Keys());
    // For the first directory x is ignored and U keeps the missing path. For the second, R asks
    // again, the same path is typed once more and C creates it; the last Enter saves.
    Type("q\r" + Typed(dir("gone")) + "\r" + "xu" + Typed(dir("new")) + "\r" + "r" + Typed(dir("new")) + "\r" +
         "c" + "\r");
    MultiNodeDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    // Only the directory answered with C is made; the one kept with U goes into the file without
    // existing.
    EXPECT_TRUE(std::filesystem::is_directory(dir("new")));
    EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(dir("gone")), DosDir(dir("new")), "QuickBBS"}));
    bool created = false, doesNot = false;
    for (const auto& s : rec.seen) {
        created |= s.Has(" created. ");
        doesNot |= s.Has(" does NOT exist. ");
    }
    EXPECT_TRUE(created && doesNot);
}

TEST_F(MultiNodeTest, ACreationThatFailsAsksAgain) {
    RecordingKeys rec(ui_.Keys());
    // A parent that does not exist: the directory cannot be made.
    Type("q\r" + Typed(dir("no") / "such") + "\r" + "c" + Typed(game()) + "\r" + Typed(dir("bbs")) + "\r" + "\r");
    // After the failed creation the dialog puts the ZAV directory question again, so both
    // directories still have to be typed before the save question.
    MultiNodeDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(game()), DosDir(dir("bbs")), "QuickBBS"}));
    bool failed = false;
    for (const auto& s : rec.seen) failed |= s.Has(" Error Creating directory. ");
    EXPECT_TRUE(failed);
}

// R, or a directory that cannot be made, asks the directory question
// again: its lines, then the field.
TEST_F(MultiNodeTest, ADirectoryAskedAgainShowsItsQuestion) {
    // The local name hides the fixture's game(), which is why it is called through this-> in this
    // test.
    const std::string game = Typed(this->game()) + "\r";
    const std::string bbs = Typed(dir("bbs")) + "\r";
    struct Case {
        std::string keys;
        const char* before;  // the row above the question asked again
        const char* question;
    };
    // Covers R at the first question, R at the second and a failed creation at the second. The
    // keys after the repeat finish the dialog, so all cases must write the same file.
    const Case cases[] = {
        {"q\r" + Typed(dir("gone")) + "\r" "r" + game + bbs, "[C]reate it : R",
         " What is the path to the ZAV Directory?"},
        {"q\r" + game + Typed(dir("gone")) + "\r" "r" + bbs, "[C]reate it : R",
         " What is the path to your main \"QuickBBS\" directory."},
        {"q\r" + game + Typed(dir("no") / "such") + "\r" "c" + bbs, " Error Creating directory. ",
         " What is the path to your main \"QuickBBS\" directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        RecordingKeys rec(ui_.Keys());
        // The added Enter answers the save question.
        Type(c.keys + "\r");
        MultiNodeDialog();
        EXPECT_EQ(ui_.Keys().Pending(), 0u);
        EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(this->game()), DosDir(dir("bbs")), "QuickBBS"}));
        // The snapshot taken at the save question still shows the earlier exchange, so one screen
        // is enough to check the order of the rows.
        const setuptest::Snapshot& last = rec.seen.back();
        int row = 1;
        while (row < 25 && last.Text(1, row, 80).find(c.before) == std::string::npos) ++row;
        // The search ends at row 25 when the text is not found; a hit in rows 1 to 24 leaves room
        // for the row below it.
        ASSERT_LT(row, 25);
        EXPECT_NE(last.Text(1, row + 1, 80).find(c.question), std::string::npos) << last.Text(1, row + 1, 80);
    }
}

TEST_F(MultiNodeTest, LeavingEarlyKeepsTheFile) {
    const std::string old = Lines({"C:\\A\\", "C:\\B\\", "Other"});
    struct Case {
        const char* what;
        std::string keys;
    };
    // The directory fields do not start from the file: although it holds C:\A\, a bare Enter
    // counts as an empty answer and ends the dialog.
    const Case cases[] = {
        {"empty game directory", "q\r\r"},
        {"empty main directory", "q\r" + Typed(game()) + "\r\r"},
        {"N at the save question", "q\r" + Typed(game()) + "\r" + Typed(dir("bbs")) + "\r" + "n"},
    };
    for (const Case& c : cases) {
        Write("MNODE.CTL", old);
        ui_.Keys().Clear();
        Type(c.keys);
        MultiNodeDialog();
        EXPECT_EQ(ui_.Keys().Pending(), 0u) << c.what;
        // Leaving at any of these points must keep even the old third line, although QuickBBS was
        // already confirmed.
        EXPECT_EQ(Read("MNODE.CTL"), old) << c.what;
        EXPECT_EQ(zav::io::WindowDepth(), 0) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(MultiNodeTest, CreatingMakesTheDirectoryOnTheCurrentDrive) {
    std::filesystem::create_directories(dir("d"));
    // Gives C: and D: different host directories, so that the test can tell on which drive the new
    // directory was made.
    dos::LoadDriveTable("C=" + game().string() + ";D=" + dir("d").string());
    RecordingKeys rec(ui_.Keys());
    Type("o\r" "D:\\MADE\r" "c" "C:\\\r" "\r");
    MultiNodeDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    // Made on C: (the current drive), kept as typed; the note says so.
    EXPECT_TRUE(std::filesystem::is_directory(game() / "made"));
    EXPECT_FALSE(std::filesystem::exists(dir("d") / "made"));
    EXPECT_EQ(Read("MNODE.CTL"), Lines({"D:\\MADE\\", "C:\\", "Other"}));
    bool note = false;
    // The note names the directory without its drive letter, while MNODE.CTL keeps D: and gains
    // the trailing backslash.
    for (const auto& s : rec.seen) note |= s.Has(" Directory: \\MADE created. ");
    EXPECT_TRUE(note);
}

}  // namespace
