/*
 * Tests how the 24 lines of ZAV.CFG are loaded and saved, and how the packer and the clean-up tool
 * check the lines they need. The file is looked for in the current directory, so the fixture first
 * makes a temporary game directory current, and each test then writes its own ZAV.CFG there.
 * Reading functions return a result and an error text, which are compared directly. The Check
 * functions end the process on an error, so they run in a child whose output and exit code are
 * examined.
 */
#include "zav/gameconfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "dos/drives.h"
#include "dos/stdout.h"
#include "testsupport/testsupport.h"
#include "zav/text.h"

using namespace zav;
namespace fs = std::filesystem;
using testsupport::ChildResult;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::WriteFile;

namespace {

// The DOS form of a host directory with the default drive table (C: is the
// host root): /tmp/x/game becomes C:\TMP\X\GAME\ .
std::string DosDir(const fs::path& host) { return UpperText(testsupport::DosPath(host, true)); }

// Every line gets CR LF, the last one too. Tests that need an unfinished last line cut two
// characters off the result.
std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A game directory as the current directory, with netmail, inbound and
// route directories beside it.
class GameDirTest : public ::testing::Test {
protected:
    // The current directory and the drive table belong to the whole process, so both are set for
    // each test and put back in TearDown.
    void SetUp() override {
        old_ = fs::current_path();
        fs::create_directories(tmp_ / "game");
        fs::create_directories(tmp_ / "netmail");
        fs::create_directories(tmp_ / "inbound");
        fs::create_directories(tmp_ / "route");
        fs::current_path(game());
        dos::LoadDriveTable("C=/");
    }
    // Leaves the temporary directory before tmp_ is destroyed, and restores the drive table in
    // case a test has changed it.
    void TearDown() override {
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    fs::path game() const { return tmp_ / "game"; }
    std::string dir(const std::string& name) const { return (tmp_ / name).string(); }
    void WriteConfig(const std::string& bytes) const { WriteFile(game() / "ZAV.CFG", bytes); }

    // A complete packer configuration; single lines are changed per case.
    std::vector<std::string> Full() const {
        std::vector<std::string> l(24);
        l[0] = "reserved";
        l[1] = "2:345/67";
        l[2] = dir("game");
        l[3] = dir("netmail");
        l[4] = dir("inbound");
        l[5] = "ABCD";
        l[17] = dir("route");
        l[18] = "Yes";
        l[19] = "Yes";
        return l;
    }

    testsupport::TempDir tmp_;
    fs::path old_;
};

}  // namespace

// ---------------------------------------------------------------- load and save

TEST(GameConfigTest, DefaultsAreTheSetupOffers) {
    const GameConfig c = DefaultGameConfig();
    const std::vector<std::string> want = {"", "", "", "", "", "", "No", "5", "10", "10", "3", "Yes",
                                           "0", "No", "Yes", "1", "10000", "", "Yes", "Yes", "Other", "Yes",
                                           "200", "5000000"};
    // Line counts from 1 and the list from 0, hence n - 1.
    for (int n = 1; n <= 24; ++n) EXPECT_EQ(c.Line(n), want[static_cast<size_t>(n - 1)]) << "line " << n;
    EXPECT_EQ(&c.Line(18), &c.RouteDir);
    EXPECT_EQ(&c.Line(24), &c.ImmortalScore);
    EXPECT_THROW(c.Line(0), std::out_of_range);
    EXPECT_THROW(c.Line(25), std::out_of_range);
}

// Only a leading N or n means no. Everything else is yes, including an empty text, "0", "false"
// and " No", whose first character is a space.
TEST(GameConfigTest, YesNoDependsOnTheFirstCharacterOnly) {
    for (const char* no : {"No", "no", "N", "n", "nonsense", "Nope"}) EXPECT_FALSE(IsYes(no)) << no;
    for (const char* yes : {"Yes", "yes", "Y", "", " No", "0", "false"}) EXPECT_TRUE(IsYes(yes)) << yes;
}

// The return value only tells whether a file was there. The config is filled with defaults either
// way, so old values such as "stale" do not survive.
TEST_F(GameDirTest, LoadWithoutAFileGivesTheDefaults) {
    GameConfig c;
    c.Reserved = "stale";
    EXPECT_FALSE(LoadGameConfig(c));
    EXPECT_EQ(c.Reserved, "");
    EXPECT_EQ(c.TimeLimit, "10000");
}

TEST_F(GameDirTest, LoadTakesLinesInOrderUpToTwentyFour) {
    struct Case {
        std::string name, bytes;
        int linesRead;  // lines that replace defaults
    };
    std::vector<std::string> thirty;
    for (int i = 1; i <= 30; ++i) thirty.push_back("value " + std::to_string(i));
    const std::vector<std::string> three(thirty.begin(), thirty.begin() + 3);
    const std::vector<std::string> all(thirty.begin(), thirty.begin() + 24);
    const std::vector<Case> cases = {
        {"thirty lines", Lines(thirty), 24},
        {"exactly 24", Lines(all), 24},
        {"three lines", Lines(three), 3},
        {"last line without CR LF", Lines(three).substr(0, Lines(three).size() - 2), 3},
        {"LF only", "value 1\nvalue 2\nvalue 3\n", 3},
        {"Ctrl-Z ends the text", Lines(three) + "\x1A" + Lines(all), 3},
    };
    const GameConfig defaults = DefaultGameConfig();
    for (const auto& c : cases) {
        WriteConfig(c.bytes);
        GameConfig g;
        EXPECT_TRUE(LoadGameConfig(g)) << c.name;
        for (int n = 1; n <= 24; ++n) {
            const std::string want = n <= c.linesRead ? "value " + std::to_string(n) : defaults.Line(n);
            EXPECT_EQ(g.Line(n), want) << c.name << ", line " << n;
        }
    }
}

TEST_F(GameDirTest, LoadSurvivesHostileFiles) {
    // Lines of 10,000 characters are cut to 255 and the next line follows.
    WriteConfig(std::string(10000, 'x') + "\r\nsecond\r\n" + std::string(10000, 'y'));
    GameConfig g;
    ASSERT_TRUE(LoadGameConfig(g));
    EXPECT_EQ(g.Reserved, std::string(255, 'x'));
    EXPECT_EQ(g.OwnAddress, "second");
    EXPECT_EQ(g.GameDir, std::string(255, 'y'));
    EXPECT_EQ(g.NetmailDir, "");

    // No line end at all: one line.
    WriteConfig("just one line");
    ASSERT_TRUE(LoadGameConfig(g));
    EXPECT_EQ(g.Reserved, "just one line");
    // The same object was loaded before and held "second" here, so each load has to start again
    // from the defaults.
    EXPECT_EQ(g.OwnAddress, "");

    // Binary bytes: every line read is bounded and nothing breaks.
    std::string binary;
    // 7919 is odd, so the 4096 bytes contain each of the 256 byte values 16 times, among them CR,
    // LF, Ctrl-Z and null.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    WriteConfig(binary);
    ASSERT_TRUE(LoadGameConfig(g));
    for (int n = 1; n <= 24; ++n) EXPECT_LE(g.Line(n).size(), 255u);

    WriteConfig("");
    // An empty file still counts as found: the result is true, with defaults in every line.
    ASSERT_TRUE(LoadGameConfig(g));
    EXPECT_EQ(g.TimeLimit, "10000");
}

// DOS file names ignore case, so the name has to be matched against the directory entries even
// where the host file system tells the cases apart.
TEST_F(GameDirTest, LoadFindsTheFileWhateverItsCase) {
    WriteFile(game() / "Zav.Cfg", "mixed\r\n");
    GameConfig g;
    ASSERT_TRUE(LoadGameConfig(g));
    EXPECT_EQ(g.Reserved, "mixed");
}

// Empty values are written as empty lines. Leaving one out would move all later values up a line,
// since a value is known only by its line number.
TEST_F(GameDirTest, SaveWritesExactlyTwentyFourLines) {
    GameConfig g = DefaultGameConfig();
    g.Reserved = "";
    g.OwnAddress = "2:345/67";
    g.BbsCode = "ABC";
    ASSERT_EQ(SaveGameConfig(g), 0);
    std::string want;
    for (int n = 1; n <= 24; ++n) want += g.Line(n) + "\r\n";
    EXPECT_EQ(ReadFile(game() / "zav.cfg"), want);

    GameConfig back;
    ASSERT_TRUE(LoadGameConfig(back));
    for (int n = 1; n <= 24; ++n) EXPECT_EQ(back.Line(n), g.Line(n)) << "line " << n;
}

// The file keeps the spelling of its name. A second entry in the listing would mean that a new
// file was put beside the old one or that a temporary file was left over.
TEST_F(GameDirTest, SaveReplacesAnExistingFileOfAnyCase) {
    WriteFile(game() / "Zav.Cfg", "old\r\n");
    ASSERT_EQ(SaveGameConfig(DefaultGameConfig()), 0);
    EXPECT_EQ(testsupport::ListDir(game()), std::vector<std::string>{"Zav.Cfg"});
    const std::string text = ReadFile(game() / "Zav.Cfg");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
}

// A directory with the name of the file makes the save fail. The caller gets a nonzero code and
// goes on running, and the temporary file zav.$$$ must be gone.
TEST_F(GameDirTest, SaveReportsAFailureInsteadOfStopping) {
    fs::create_directory(game() / "ZAV.CFG");
    EXPECT_NE(SaveGameConfig(DefaultGameConfig()), 0);
    EXPECT_TRUE(fs::is_directory(game() / "ZAV.CFG"));
    EXPECT_FALSE(fs::exists(game() / "zav.$$$"));
}

TEST_F(GameDirTest, SaveOnAFullDiskKeepsTheOldFile) {
    // The file-size limit stands in for a disk that fills while the new
    // lines are written: the write fails, and ZAV.CFG is the old one.
    const std::string old = Lines(Full());
    WriteConfig(old);
    GameConfig big = DefaultGameConfig();
    // The first line alone has 255 characters, more than the 200-byte limit given to the child, so
    // the write is sure to fail.
    big.Reserved = std::string(255, 'r');
    // The limit is set in a child so that it does not hold for the other tests. The result of the
    // save comes back as the exit code, and _exit skips the clean-up that belongs to the parent's
    // copy of the process.
    const ChildResult r = RunInChild([&big] { _exit(SaveGameConfig(big)); }, 200);
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_EQ(ReadFile(game() / "ZAV.CFG"), old);
    EXPECT_EQ(testsupport::ListDir(game()), std::vector<std::string>{"ZAV.CFG"});

    // A read-only file is refused and kept, as rewriting it in place would be.
    fs::permissions(game() / "ZAV.CFG", fs::perms::owner_read | fs::perms::group_read);
    // On a POSIX host, renaming a new file over this one needs write access to the directory only,
    // so the file's own permission has to be looked at to get this refusal.
    EXPECT_EQ(SaveGameConfig(big), 5);
    EXPECT_EQ(ReadFile(game() / "ZAV.CFG"), old);
    EXPECT_EQ(testsupport::ListDir(game()), std::vector<std::string>{"ZAV.CFG"});
}

// ---------------------------------------------------------------- the packer's check

TEST_F(GameDirTest, PackerConfigKeepsNormalisedDirectoriesAndFlags) {
    WriteConfig(Lines(Full()));
    PackerConfig p;
    std::string error;
    ASSERT_TRUE(ReadPackerConfig(p, error)) << error;
    EXPECT_EQ(p.NetmailDir, DosDir(tmp_ / "netmail"));
    EXPECT_EQ(p.InboundDir, DosDir(tmp_ / "inbound"));
    EXPECT_EQ(p.PacketDir, DosDir(tmp_ / "route"));
    EXPECT_TRUE(p.UseIntl);
    EXPECT_TRUE(p.UseDirect);
}

TEST_F(GameDirTest, PackerConfigErrorsInTheirOrder) {
    struct Case {
        std::string name;
        // Changes one complete configuration; each case starts from a fresh one, so no error
        // carries over to the next.
        std::function<void(std::vector<std::string>&)> change;
        std::string message;
    };
    const std::string missing = dir("missing");
    const std::vector<Case> cases = {
        {"game dir missing although line 18 is valid", [&](auto& l) { l[2] = missing; },
         "ERROR: Invalid game directory path specified in ZAV.CFG."},
        {"game dir is checked before netmail",
         [&](auto& l) {
             // With two bad lines, only the message of the earlier check may appear.
             l[2] = missing;
             l[3] = missing;
         },
         "ERROR: Invalid game directory path specified in ZAV.CFG."},
        {"netmail missing", [&](auto& l) { l[3] = missing; }, "ERROR: Invalid netmail path specified in ZAV.CFG."},
        {"netmail names a file", [&](auto& l) { l[3] = dir("game") + "/ZAV.CFG"; },
         "ERROR: Invalid netmail path specified in ZAV.CFG."},
        {"inbound missing", [&](auto& l) { l[4] = missing; },
         "ERROR: Invalid inbound directory path specified in ZAV.CFG."},
        {"route missing", [&](auto& l) { l[17] = missing; },
         "ERROR: Invalid route directory path specified in ZAV.CFG."},
        {"drive missing", [&](auto& l) { l[4] = "Q:\\INBOUND"; },
         "ERROR: Invalid inbound directory path specified in ZAV.CFG."},
        {"10,000-character game dir", [&](auto& l) { l[2] = std::string(10000, 'a'); },
         "ERROR: Invalid game directory path specified in ZAV.CFG."},
    };
    // The file is written before the check, so the case that gives ZAV.CFG as the netmail path
    // names an existing file, not a missing one. Drive Q: fails because the drive table has only
    // C:.
    for (const auto& c : cases) {
        auto lines = Full();
        c.change(lines);
        WriteConfig(Lines(lines));
        PackerConfig p;
        std::string error;
        EXPECT_FALSE(ReadPackerConfig(p, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

TEST_F(GameDirTest, PackerConfigOfShortAndOddFiles) {
    struct Case {
        std::string name;
        std::string bytes;
        bool ok;
        std::string packetDir;  // when ok
        bool intl = true, direct = true;
    };
    auto full = Full();
    auto seventeen = std::vector<std::string>(full.begin(), full.begin() + 17);
    auto nineteen = std::vector<std::string>(full.begin(), full.begin() + 19);
    auto emptyNetmail = full;
    // An empty netmail line that is present is accepted, unlike one that is missing because the
    // file ends too early: six lines are enough, five are not.
    emptyNetmail[3] = "";
    const std::string route = DosDir(tmp_ / "route");
    const std::string gameDos = DosDir(tmp_ / "game");
    std::string noLastLineEnd = Lines(full);
    noLastLineEnd.resize(noLastLineEnd.size() - 2);
    const std::vector<Case> cases = {
        {"17 lines: packets go to the game dir", Lines(seventeen), true, gameDos},
        {"19 lines", Lines(nineteen), true, route},
        {"6 lines", Lines(std::vector<std::string>(full.begin(), full.begin() + 6)), true, gameDos},
        {"empty netmail line", Lines(emptyNetmail), true, route},
        // Cut before line 6: the missing lines are no empty paths (which
        // would make the game directory the netmail folder).
        {"empty file", "", false, ""},
        {"no line ends: one line", dir("game"), false, ""},
        {"3 lines", Lines(std::vector<std::string>(full.begin(), full.begin() + 3)), false, ""},
        {"5 lines", Lines(std::vector<std::string>(full.begin(), full.begin() + 5)), false, ""},
        {"last line without CR LF", noLastLineEnd, true, route},
        {"ends inside line 20 without CR LF",
         Lines(nineteen) + "no", true, route, true, false},
    };
    for (const auto& c : cases) {
        WriteConfig(c.bytes);
        PackerConfig p;
        std::string error;
        const bool ok = ReadPackerConfig(p, error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error;
        if (!c.ok) {
            EXPECT_EQ(error, "ERROR: Could not read ZAV.CFG") << c.name;
        }
        // After a failure the fields hold no result worth comparing.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(p.PacketDir, c.packetDir) << c.name;
        EXPECT_EQ(p.UseIntl, c.intl) << c.name;
        EXPECT_EQ(p.UseDirect, c.direct) << c.name;
    }
    // Lines of binary bytes get the message of the first line that fails.
    std::string binary;
    for (int i = 0; i < 24 * 40; ++i) {
        char ch = static_cast<char>((i * 7919 + 3) & 0xFF);
        if (ch == '\r' || ch == '\n' || ch == '\x1A') ch = '\x7F';
        binary += ch;
        if (i % 40 == 39) binary += "\r\n";
    }
    WriteConfig(binary);
    PackerConfig p;
    std::string error;
    EXPECT_FALSE(ReadPackerConfig(p, error));
    EXPECT_EQ(error, "ERROR: Invalid game directory path specified in ZAV.CFG.");
}

TEST_F(GameDirTest, PackerFlagsFromLines19And20) {
    const std::vector<std::tuple<std::string, std::string, bool, bool>> cases = {
        {"Yes", "Yes", true, true}, {"No", "No", false, false}, {"no", "yes", false, true},
        {"Y", "no", true, false},   {"", "", true, true},       {"N", "Y", false, true},
        {"nein", "NO", false, false},
    };
    for (const auto& [intl, direct, wantIntl, wantDirect] : cases) {
        auto lines = Full();
        lines[18] = intl;
        lines[19] = direct;
        WriteConfig(Lines(lines));
        PackerConfig p;
        std::string error;
        ASSERT_TRUE(ReadPackerConfig(p, error)) << error;
        EXPECT_EQ(p.UseIntl, wantIntl) << '"' << intl << '"';
        EXPECT_EQ(p.UseDirect, wantDirect) << '"' << direct << '"';
    }
}

TEST_F(GameDirTest, PackerConfigReadsLinesOnlyUpToTwenty) {
    auto lines = Full();
    lines[20] = "line 21 is not a directory";
    lines.push_back("\x1A\xFF binary tail");
    WriteConfig(Lines(lines) + std::string(5000, '\0'));
    PackerConfig p;
    std::string error;
    EXPECT_TRUE(ReadPackerConfig(p, error)) << error;
}

TEST_F(GameDirTest, PackerConfigAcceptsRelativeAndMixedCaseDirectories) {
    fs::create_directories(game() / "Pkts");
    auto lines = Full();
    lines[2] = ".";
    lines[3] = "";
    lines[4] = UpperText(dir("inbound"));  // the host directory is lower case
    lines[17] = "pkts";
    WriteConfig(Lines(lines));
    PackerConfig p;
    std::string error;
    ASSERT_TRUE(ReadPackerConfig(p, error)) << error;
    EXPECT_EQ(p.NetmailDir, "");
    EXPECT_EQ(p.InboundDir, DosDir(tmp_ / "inbound"));
    EXPECT_EQ(p.PacketDir, "PKTS\\");
}

TEST_F(GameDirTest, CheckGameConfigEndsWithItsMessageAndCodeOne) {
    auto lines = Full();
    lines[3] = dir("missing");
    WriteConfig(Lines(lines));
    ChildResult r = RunInChild([] { CheckGameConfig(); });
    EXPECT_EQ(r.exitCode, 1);
    // The space after \xFE belongs to the message and also ends the escape. Without it, the E of
    // ERROR would be read as another hex digit.
    EXPECT_EQ(r.out, "\xFE ERROR: Invalid netmail path specified in ZAV.CFG.\n");

    fs::remove(game() / "ZAV.CFG");
    r = RunInChild([] { CheckGameConfig(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\xFE ERROR: Could not open ZAV.CFG.\n");

    WriteConfig(Lines(Full()));
    // With a valid file the check returns, so the child goes on to print the packet directory and
    // ends with code 0.
    r = RunInChild([] {
        const PackerConfig p = CheckGameConfig();
        dos::StdWriteLine(p.PacketDir);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, DosDir(tmp_ / "route") + "\n");
}

TEST_F(GameDirTest, CheckGameConfigOfADirectoryNamedZavCfg) {
    // FileExists counts a directory, so the start-up check lets it through;
    // the reader must still give a clear answer.
    fs::create_directory(game() / "ZAV.CFG");
    ChildResult r = RunInChild([] { CheckGameConfig(); });
    EXPECT_EQ(r.exitCode, 1);
    // Both messages are accepted because a POSIX host may open a directory for reading and fail
    // only at the first read.
    EXPECT_TRUE(r.out == "\xFE ERROR: Could not open ZAV.CFG.\n" || r.out == "\xFE ERROR: Could not read ZAV.CFG\n")
        << r.out;
}

// ---------------------------------------------------------------- the clean-up tool's check

TEST_F(GameDirTest, NetmailConfigReturnsFourLinesWithLineFourNormalised) {
    WriteConfig(Lines(Full()));
    std::vector<std::string> lines;
    std::string error;
    int io = 0;
    ASSERT_TRUE(ReadNetmailConfig(lines, error, io)) << error;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "reserved");
    EXPECT_EQ(lines[1], "2:345/67");
    EXPECT_EQ(lines[2], dir("game"));  // only line 4 is normalised
    EXPECT_EQ(lines[3], DosDir(tmp_ / "netmail"));

    WriteConfig("one\r\ntwo\r\n");
    ASSERT_TRUE(ReadNetmailConfig(lines, error, io)) << error;  // empty line 4: current directory
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", ""}));
}

TEST_F(GameDirTest, NetmailConfigFailures) {
    auto l = Full();
    l[3] = dir("missing");
    l[2] = dir("missing");  // line 3 is not checked here
    WriteConfig(Lines(l));
    ChildResult r = RunInChild([] { CheckNetmailConfig(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\xFE ERROR: Invalid netmail path specified in ZAV.CFG.\n");

    fs::remove(game() / "ZAV.CFG");
    r = RunInChild([] { CheckNetmailConfig(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\xFE ERROR: Could not open ZAV.CFG.\n");

    l = Full();
    l[2] = dir("missing");
    WriteConfig(Lines(l));
    r = RunInChild([] {
        auto lines = CheckNetmailConfig();
        dos::StdWriteLine(lines[3]);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, DosDir(tmp_ / "netmail") + "\n");
}
