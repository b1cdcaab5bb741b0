// The game reset: what it deletes, what it keeps, the news file, and the
// node list entries whose directory must never be cleared.
#include <gtest/gtest.h>

#include "dialogs.h"
#include <unistd.h>

#include "dos/clock.h"
#include "dos/runtime.h"
#include "reset.h"
#include "setup_fixture.h"
#include "widgets.h"
#include "zav/io/windows.h"

using namespace zav::setup;
using setuptest::DosDir;
using setuptest::Lines;
using setuptest::RecordingKeys;
using setuptest::SetupTest;
using testsupport::ListDir;

namespace {

std::string Typed(const std::filesystem::path& p) { return testsupport::DosPath(p, false); }

// The date is passed through the clock and read back, so the weekday is filled in. The clock is
// left without a fixed time afterwards, so a test that needs the time from SetUp must not call At
// before running the dialog.
dos::DateTime At(int y, int mo, int d, int h, int mi) {
    // The clock works out the weekday.
    dos::SetClockForTest(testsupport::Moment(y, mo, d, h, mi));
    const dos::DateTime t = dos::Now();
    dos::SetClockForTest(std::nullopt);
    return t;
}

class ResetTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // At is evaluated first and clears the clock; the outer call then fixes it, so every reset
        // here happens on 5 March 2027 at 14:07.
        dos::SetClockForTest(At(2027, 3, 5, 14, 7));
        Write("ZAV.CFG", Lines({"", "1:2/3"}));
        // All files that a reset removes exist beforehand, so finding one gone proves a deletion.
        // NEWS.PAP shares its extension with the dated news file and must survive.
        for (const char* f : kResetFiles) Write(f, "state");
        Write("NEWS.PAP", "other news");
    }
    void TearDown() override {
        // The fixed time is global and would otherwise carry over into tests of other fixtures.
        dos::SetClockForTest(std::nullopt);
        SetupTest::TearDown();
    }
    void Link(const std::string& name, const std::vector<std::string>& files) {
        std::filesystem::create_directories(dir(name));
        for (const auto& f : files) testsupport::WriteFile(dir(name) / f, "x");
    }
    // An entry is five lines: address, name, code, directory and status. Name and status are the
    // same throughout, as these tests vary only the other three.
    static std::string NodesCtlEntry(const std::string& address, const std::string& code, const std::string& directory) {
        return Lines({address, "A BBS", code, directory, "C"});
    }
};

// The hour is shown on a twelve-hour clock, padded with a blank to two places: 14:07 becomes "
// 2:07pm", 0:30 becomes 12:30am and 12:05 stays 12:05pm. The file name is month, day and two-digit
// year.
TEST_F(ResetTest, NewsFileNamesAndNotice) {
    EXPECT_EQ(NewsFileName(At(2026, 12, 19, 10, 0)), "12-19-26.PAP");
    EXPECT_EQ(NewsFileName(At(2027, 3, 5, 14, 7)), "03-05-27.PAP");
    EXPECT_EQ(ResetNotice(At(2027, 3, 5, 14, 7)), "**** GAME RESET on Friday, March 05, 2027 at  2:07pm ****");
    EXPECT_EQ(ResetNotice(At(2027, 3, 5, 0, 30)), "**** GAME RESET on Friday, March 05, 2027 at 12:30am ****");
    EXPECT_EQ(ResetNotice(At(2027, 3, 5, 12, 5)), "**** GAME RESET on Friday, March 05, 2027 at 12:05pm ****");
}

TEST_F(ResetTest, EnterMeansNo) {
    Type("\r");
    ResetDialog();
    for (const char* f : kResetFiles) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    // A key that is neither yes nor no must not count as consent; x is followed by n to end the
    // question.
    Type("x" "n");
    ResetDialog();
    for (const char* f : kResetFiles) EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(ResetTest, ResetDeletesClearsAndWritesTheNews) {
    // Each directory keeps only the .REP file named after the code of its own entry. ABC.REP
    // therefore survives in abc but is deleted from xyz, and XYZ.REP the other way round.
    Link("abc", {"ABC.REP", "PKT0001.ZAV", "XYZ.REP", "1.ATK"});
    Link("xyz", {"XYZ.REP", "ABC.REP"});
    Write("NODES.CTL", NodesCtlEntry("1:2/4", "ABC", DosDir(dir("abc"))) + NodesCtlEntry("1:2/5", "XYZ", DosDir(dir("xyz"))));
    // The recorder keeps the screen as it stood at each key read: the first one shows the
    // question, the last one the result.
    RecordingKeys rec(ui_.Keys());
    // The y confirms the reset and the x answers the wait after the result.
    Type("y" "x");
    ResetDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    for (const char* f : kResetFiles) EXPECT_FALSE(Exists(f)) << f;
    EXPECT_EQ(ListDir(dir("abc")), std::vector<std::string>{"ABC.REP"});
    EXPECT_EQ(ListDir(dir("xyz")), std::vector<std::string>{"XYZ.REP"});
    EXPECT_EQ(Read("03-05-27.PAP"), Lines({"", "**** GAME RESET on Friday, March 05, 2027 at  2:07pm ****", ""}));
    EXPECT_TRUE(Exists("ZAV.CFG"));
    EXPECT_TRUE(Exists("NODES.CTL"));
    EXPECT_TRUE(Exists("NEWS.PAP"));
    ASSERT_FALSE(rec.seen.empty());
    EXPECT_TRUE(rec.seen.back().Has(" \xFE Reset successful. "));
    EXPECT_TRUE(rec.seen[0].Has(" * GAME RESET * "));
    EXPECT_TRUE(rec.seen[0].Has("  Are you SURE you wish to RESET the game? [y/N]:  No "));
}

TEST_F(ResetTest, ASecondResetOverwritesTheDaysNews) {
    // The old text is longer than the new, so a rewrite that did not cut the file would leave a
    // tail behind and fail the comparison.
    Write("03-05-27.PAP", "old news of today, longer than the new one\r\n\r\n\r\n\r\n");
    Type("y" "x");
    ResetDialog();
    EXPECT_EQ(Read("03-05-27.PAP"), Lines({"", "**** GAME RESET on Friday, March 05, 2027 at  2:07pm ****", ""}));
}

TEST_F(ResetTest, WithoutZavCfgNothingIsDeleted) {
    std::filesystem::remove(game() / "ZAV.CFG");
    RecordingKeys rec(ui_.Keys());
    // The question is still asked and answered with yes; the missing ZAV.CFG stops the reset only
    // after that, before the first deletion.
    Type("y" "x");
    ResetDialog();
    for (const char* f : kResetFiles) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_TRUE(rec.seen.back().Has(" File: ZAV.CFG not found.  Please run this program from your ZAV"));
    EXPECT_FALSE(Exists("03-05-27.PAP"));
}

TEST_F(ResetTest, DirectoriesThatHoldTheGameAreNeverCleared) {
    // The link directories: one empty line, the game directory itself
    // (spelt another way), the directory above it, and a good one after
    // them, which is still cleared.
    Link("good", {"GOO.REP", "JUNK.RET"});
    // This file lies in the directory above the game, which entry TOP names. It would go if that
    // directory were cleared.
    testsupport::WriteFile(tmp_.path() / "beside.txt", "x");
    Write("NODES.CTL", NodesCtlEntry("1:1/1", "EMP", "") + NodesCtlEntry("1:1/2", "GAM", Typed(game())) +
                           NodesCtlEntry("1:1/3", "TOP", DosDir(tmp_.path())) + NodesCtlEntry("1:1/4", "GOO", DosDir(dir("good"))));
    // Neither file is on the list of reset files, so they could only disappear if the game
    // directory were cleared as a link directory through entry GAM.
    Write("ZAVSETUP.EXE", "program");
    Write("NODES.BAK", "backup");
    RecordingKeys rec(ui_.Keys());
    Type("y" "x");
    ResetDialog();
    EXPECT_TRUE(Exists("ZAV.CFG"));
    EXPECT_TRUE(Exists("NODES.CTL"));
    EXPECT_TRUE(Exists("ZAVSETUP.EXE"));
    EXPECT_TRUE(Exists("NODES.BAK"));
    EXPECT_TRUE(std::filesystem::exists(tmp_.path() / "beside.txt"));
    EXPECT_EQ(ListDir(dir("good")), std::vector<std::string>{"GOO.REP"});
    EXPECT_TRUE(Exists("03-05-27.PAP"));
    int reported = 0;
    // The last screen is searched row by row. Three reports are expected, for EMP, GAM and TOP;
    // GOO is cleared and not reported.
    for (int row = 1; row <= 25; ++row) {
        const std::string line = rec.seen.back().Text(1, row, 80);
        if (line.find("Not cleared") != std::string::npos) ++reported;
    }
    EXPECT_EQ(reported, 3) << Screen();
}

TEST_F(ResetTest, AMissingLinkDirectoryEndsWithExitCode1) {
    Link("good", {"GOO.REP", "JUNK.RET"});
    Write("NODES.CTL", NodesCtlEntry("1:1/4", "GOO", DosDir(dir("good"))) + NodesCtlEntry("1:1/5", "BAD", DosDir(dir("gone"))));
    // The dialog ends the whole program here, so it runs in a child process. Its deletions are
    // made on the real disk and can be checked from the parent.
    const auto result = testsupport::RunInChild([&] {
        // The screen as the program ends, on the standard output.
        dos::AddExitHandler([this] {
            const std::string screen = ui_.Screen();
            (void)!write(1, screen.data(), screen.size());
        });
        Type("y" "x");
        ResetDialog();
    });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Error, one of your paths in yoru NODES.CTL file is configured"), std::string::npos)
        << result.out;
    // What was deleted before stays deleted; no news file.
    EXPECT_FALSE(Exists("ZAV.DAT"));
    // The entries are handled in list order: GOO comes before the missing directory and has
    // already been cleared when the program stops.
    EXPECT_EQ(ListDir(dir("good")), std::vector<std::string>{"GOO.REP"});
    EXPECT_FALSE(Exists("03-05-27.PAP"));
}

// Link directories are known only through NODES.CTL. Without it the packet in abc stays, although
// the game files are deleted as usual.
TEST_F(ResetTest, WithoutANodeListOnlyTheGameFilesGo) {
    Link("abc", {"PKT0001.ZAV"});
    Type("y" "x");
    ResetDialog();
    for (const char* f : kResetFiles) EXPECT_FALSE(Exists(f)) << f;
    EXPECT_EQ(ListDir(dir("abc")), std::vector<std::string>{"PKT0001.ZAV"});
}

}  // namespace
