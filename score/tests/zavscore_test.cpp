// ZAVSCORE end to end, run as a batch file runs it: no terminal, no
// standard input, a game directory with ZAV.DAT built from EmpireRecord.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "zav/empire.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::WriteFile;
using zav::EmpireRecord;

// With six blanks after it, this alias fills the 41-column alias field, so a board that cut or
// shifted a long name would not match.
const std::string kLong = "Thirty-Five Characters Long Empire!";  // 35 characters

// Fields not set here keep the defaults of EmpireRecord; the expected boards count on zero planets
// and an empire that is not deleted. RealName is filled although no board shows it, so printing it
// in place of the alias would fail the comparisons.
EmpireRecord Empire(char letter, const std::string& alias, int32_t score) {
    EmpireRecord r;
    r.Letter = uint8_t(letter);
    r.RealName = std::string("Owner of ") + letter;
    r.Alias = alias;
    r.Score = score;
    return r;
}

// Records are joined back to back with no header or separator, so the order of the vector is the
// order in the file and an empty vector gives an empty string.
std::string Dat(const std::vector<EmpireRecord>& recs) {
    std::string s;
    for (const EmpireRecord& r : recs) {
        zav::EmpireBytes b = r.ToBytes();
        s.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return s;
}

// The fixture's game file, in letter order:
//   A  "Alpha", planets 1+2+3+4+5+6 (food in storage does not count), 5,000
//   B  deleted (Deleted = 1), the highest score of all: never listed
//   C  a 35-character alias, 100,000 planets, 1,234,567 (the top score)
//   D  an empty alias, no planets, a negative score
//   E  Deleted = 2: listed; the same score as C, but later in the file
//   F  "Zed", 12 planets, score 0
std::vector<EmpireRecord> Fixture() {
    // The six kinds of planets add up to 21, the count kListed expects for A; a sum that took in
    // the stored food would give 798.
    EmpireRecord a = Empire('A', "Alpha", 5000);
    a.UrbanPlanets = 1; a.FoodPlanets = 2; a.IndustrialPlanets = 3;
    a.ArmyCampPlanets = 4; a.TouristPlanets = 5; a.MiningPlanets = 6;
    a.FoodInStorage = 777;
    EmpireRecord b = Empire('B', "Gone", 999999999);
    // Were B not skipped, it would show twice: as a line of its own and, with 999,999,999 points,
    // as the richest empire.
    b.Deleted = 1;
    b.UrbanPlanets = 50;
    EmpireRecord c = Empire('C', kLong, 1234567);
    // The planet count is right-aligned to five columns, but 100,000 needs seven. It is printed
    // whole and moves the score two columns to the right.
    c.UrbanPlanets = 100000;
    EmpireRecord d = Empire('D', "", -50);
    EmpireRecord e = Empire('E', "Two", 1234567);
    // Only the value 1 takes an empire off the board; a test for any non-zero value would lose E.
    // Its score ties with C, so the closing line must keep the first of two equal scores: a
    // comparison with >= would name "Two".
    e.Deleted = 2;
    e.FoodPlanets = 1000;
    EmpireRecord f = Empire('F', "Zed", 0);
    f.MiningPlanets = 12;
    return {a, b, c, d, e, f};
}

std::string Sp(size_t n) { return std::string(n, ' '); }

const std::string kTitle = "  Zavorra v0.99 Score Board: ";
const std::string kColumns = "     Name:" + Sp(30) + "Planets:" + Sp(7) + "Score:";
const std::string kRichest = "    The richest empire in this universe is: [";

// The five listed empires: letter, alias field (41 columns), planets, score.
struct Listed { std::string letter, alias, planets, score; };
// Expected text is written out by hand rather than computed, so it does not depend on the number
// formatting under test. Planets have at least five columns and scores eleven: "      5,000" is
// six blanks and five characters. B is absent because its Deleted is 1.
const std::vector<Listed> kListed = {
    {"A", "Alpha" + Sp(36), "   21", "      5,000"},
    {"C", kLong + Sp(6), "100,000", "  1,234,567"},
    {"D", Sp(41), "    0", "        -50"},
    {"E", "Two" + Sp(38), "1,000", "  1,234,567"},
    {"F", "Zed" + Sp(38), "   12", "          0"},
};

// The line end follows the last line too. Board files use the default CR LF; the tests of the
// standard output pass "\n".
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
}

// The top alias is a parameter and not derived from the list, so a test can ask for "Top Score"
// where no empire qualifies. With an empty list the two dashed lines below the column titles
// follow each other directly.
std::string PlainBoard(const std::vector<Listed>& listed, const std::string& top,
                       const std::string& end = "\r\n") {
    const std::string dash(79, '-');
    std::vector<std::string> l = {"", kTitle, "", dash, kColumns, dash};
    for (const Listed& e : listed) l.push_back(" " + e.letter + " - " + e.alias + e.planets + "   " + e.score);
    l.push_back(dash);
    l.push_back(kRichest + top + "]");
    return Lines(l, end);
}

// Same text as the plain board, with double lines for the dashes and colour sequences in between.
// A colour lasts until the next sequence, so the title and the first double line take the cyan set
// on the first line, which holds nothing but sequences.
std::string AnsiBoard(const std::vector<Listed>& listed, const std::string& top) {
    const std::string esc = "\x1b";
    // This is the single CP437 byte for a double horizontal line, not UTF-8, so the string is 79
    // bytes as well as 79 columns.
    const std::string dbl(79, '\xCD');
    std::vector<std::string> l = {esc + "[0;m" + esc + "[36m", kTitle, "", dbl,
                                  esc + "[1;37m" + kColumns, esc + "[0;m" + esc + "[36m" + dbl};
    // The three blanks before the score belong to the yellow run of the planets. The score's own
    // sequence starts with 0 to drop the bold, and is the one place where a black background is
    // asked for.
    for (const Listed& e : listed)
        l.push_back(" " + esc + "[1;36m" + e.letter + esc + "[1;37m" + " - " + e.alias + esc +
                    "[1;33m" + e.planets + "   " + esc + "[0;36;40m" + e.score);
    l.push_back(esc + "[0;m" + esc + "[36m" + dbl);
    l.push_back(esc + "[1;37m" + kRichest + esc + "[1;33m" + top + esc + "[1;37m" + "]");
    return Lines(l);
}

// Follows the layout of AnsiBoard, with an attribute byte in place of each colour sequence. The
// double line is not spelled out but sent as a repeat command, so this file has fewer bytes than
// columns there.
std::string AvatarBoard(const std::vector<Listed>& listed, const std::string& top) {
    auto at = [](int a) { return std::string{'\x16', '\x01', char(a)}; };
    // Repeat command, character, count: 0x4F is 79, the width of the lines on the other two
    // boards. None of the three bytes is zero, so the conversion from a C string keeps them all.
    const std::string rep = "\x19\xCD\x4F";
    std::vector<std::string> l = {at(0x03), kTitle, "", rep, at(0x0F) + kColumns, at(0x03) + rep};
    for (const Listed& e : listed)
        l.push_back(" " + at(0x0B) + e.letter + at(0x0F) + " - " + e.alias + at(0x0E) + e.planets +
                    "   " + at(0x03) + e.score);
    l.push_back(at(0x03) + rep);
    l.push_back(at(0x0F) + kRichest + at(0x0E) + top + at(0x0F) + "]");
    return Lines(l);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and no boards left by another. The program runs inside that directory, which is why tests pass
// bare file names.
struct ZavScore : ::testing::Test {
    TempDir dir;
    RunOptions opt;
    void SetUp() override {
        opt.cwd = dir.path();
        // Taken out of the program's environment, so that values set in the shell running the
        // tests cannot change the result.
        opt.unsetEnv = {"ZAV_FOSSIL", "ZAV_FOSSIL_PORT1", "ZAV_DRIVES"};
    }
    // An empty string in args is still a parameter: Score({""}) prints the board without the usage
    // text, while Score({}) shows the usage first.
    testsupport::RunResult Score(const std::vector<std::string>& args) {
        return testsupport::Run(testsupport::ProgramPath("zavscore"), args, opt);
    }
    bool Exists(const std::string& name) { return testsupport::fs::exists(dir / name); }
};

TEST_F(ZavScore, ThreeParametersWriteTheThreeBoardsByteForByte) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    auto r = Score({"score.asc", "score.ans", "score.avt"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "score.asc"), PlainBoard(kListed, kLong));
    EXPECT_EQ(ReadFile(dir / "score.ans"), AnsiBoard(kListed, kLong));
    EXPECT_EQ(ReadFile(dir / "score.avt"), AvatarBoard(kListed, kLong));
    // One dot per empire line, each board.
    EXPECT_NE(r.out.find(" Creating ASCII Score board...... Done.\n\n"), std::string::npos) << r.out;
    // Six dots for five listed empires: one is there even when nothing is listed, as
    // NoActiveEmpireLeavesTopScore expects, and each line adds one.
    EXPECT_NE(r.out.find(" Creating ANSI Score board...... Done.\n\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Creating Avatar Score board...... Done.\n\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ZAVSCORE v0.05"), std::string::npos);
    // Nothing in the game directory changed.
    EXPECT_EQ(ReadFile(dir / "zav.dat"), Dat(Fixture()));
}

TEST_F(ZavScore, TwoParametersWriteNoAvatarBoard) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    auto r = Score({"score.asc", "score.ans"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "score.asc"), PlainBoard(kListed, kLong));
    EXPECT_EQ(ReadFile(dir / "score.ans"), AnsiBoard(kListed, kLong));
    // Comparing the whole listing catches any stray file, not just an Avatar board under an
    // expected name.
    EXPECT_EQ(testsupport::ListDir(dir.path()), (std::vector<std::string>{"score.ans", "score.asc", "zav.dat"}));
    EXPECT_EQ(r.out.find(" Creating Avatar"), std::string::npos);
}

TEST_F(ZavScore, OneParameterWritesThePlainBoardOnlyAndReplacesAnOldFile) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    // The old file is longer than the new board, which has 761 bytes, so writing over it without
    // truncating would leave a tail of x. Its name is in upper case while the parameter is in
    // lower case: the existing file must be found and reused, not joined by a second one.
    WriteFile(dir / "SCORE.ASC", std::string(10000, 'x'));
    auto r = Score({"score.asc"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "SCORE.ASC"), PlainBoard(kListed, kLong));
    EXPECT_EQ(testsupport::ListDir(dir.path()), (std::vector<std::string>{"SCORE.ASC", "zav.dat"}));
    // The box's bottom row, an empty row, then the message (the first of the
    // two empty lines lands on the box's last row, as on the screen).
    EXPECT_NE(r.out.find("\n\n Creating ASCII Score board......"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" Creating ANSI"), std::string::npos);
}

TEST_F(ZavScore, NoActiveEmpireLeavesTopScore) {
    std::vector<EmpireRecord> recs = Fixture();
    for (EmpireRecord& r : recs) r.Deleted = 1;
    // Two ways to have nobody to list: records that are all deleted, and a file of zero bytes.
    // Both must give complete boards and exit code 0, not an error.
    for (const std::string& content : {Dat(recs), std::string()}) {
        WriteFile(dir / "zav.dat", content);
        auto r = Score({"a.asc", "a.ans", "a.avt"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(ReadFile(dir / "a.asc"), PlainBoard({}, "Top Score"));
        EXPECT_EQ(ReadFile(dir / "a.ans"), AnsiBoard({}, "Top Score"));
        EXPECT_EQ(ReadFile(dir / "a.avt"), AvatarBoard({}, "Top Score"));
        EXPECT_NE(r.out.find(" Creating ASCII Score board. Done."), std::string::npos) << r.out;
    }
}

// An empire must score above zero to be named. Here the best score is exactly 0, so a search that
// accepted 0, or began with the first record, would print "Nil" or "Minus" in place of "Top
// Score". Both are still listed.
TEST_F(ZavScore, NegativeAndZeroScoresNeverTop) {
    WriteFile(dir / "zav.dat", Dat({Empire('A', "Minus", -1), Empire('B', "Nil", 0)}));
    auto r = Score({"a.asc"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "a.asc"),
              PlainBoard({{"A", "Minus" + Sp(36), "    0", "         -1"},
                          {"B", "Nil" + Sp(38), "    0", "          0"}},
                         "Top Score"));
}

TEST_F(ZavScore, ATrailingPartRecordIsNotAnEmpire) {
    // One whole record and 300 bytes more. The tail has to stay shorter than a record, or it would
    // count as a second empire.
    WriteFile(dir / "ZAV.DAT", Dat({Empire('A', "Alpha", 3)}) + std::string(300, 'q'));
    auto r = Score({"a.asc"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "a.asc"), PlainBoard({{"A", "Alpha" + Sp(36), "    0", "          3"}}, "Alpha"));
}

// There is no standard input to give a key, so the wait has to end by itself and the board must
// still follow.
TEST_F(ZavScore, WithoutParametersShowsUsageWaitsForAKeyAndPrintsThePlainBoard) {
    WriteFile(dir / "Zav.Dat", Dat(Fixture()));  // any letter case
    auto r = Score({});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string usage = Lines({"", " Usage: ", "",
                                     "  ZAVSCORE <Name of Ascii file> <Name of Ansi file> <Name of Avatar File>",
                                     "", " eg.", "",
                                     "  ZAVSCORE C:\\SBBS\\TXT\\ZAV.ASC C:\\SBBS\\TXT\\ZAV.ANS C:\\SBBS\\TXT\\ZAV.AVT",
                                     "", "  or  just \"ZAVSCORE\" to display score board to screen. ", ""},
                                    "\n") +
                              "         Press any key to see scoreboard : \n";
    size_t u = r.out.find(usage);
    ASSERT_NE(u, std::string::npos) << r.out;
    // The board follows on the standard output, lines ended the host's way.
    EXPECT_EQ(r.out.substr(u + usage.size()), PlainBoard(kListed, kLong, "\n"));
    EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"Zav.Dat"});
}

TEST_F(ZavScore, AnEmptyFirstNameMeansTheStandardOutput) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    auto r = Score({"", "b.ans"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Both streams are joined because this test does not fix which one carries the board; the next
    // test does.
    EXPECT_NE((r.out + r.err).find(PlainBoard(kListed, kLong, "\n")), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" Creating ASCII"), std::string::npos);
    EXPECT_EQ(r.out.find("Usage"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "b.ans"), AnsiBoard(kListed, kLong));
}

// From cron, without a terminal: standard output holds exactly the board;
// the banner, the frame and the start-up line go to standard error.
TEST_F(ZavScore, AnEmptyFirstNameWithoutATerminalGivesTheBoardAlone) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    // One pass has no second parameter and the other asks for an ANSI file too. Writing that file
    // must not put its progress message on the standard output.
    for (const bool withAnsi : {false, true}) {
        std::vector<std::string> args{""};
        if (withAnsi) args.push_back("b.ans");
        auto r = Score(args);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // Equality, not a search: a single extra line would spoil the output for a job that
        // redirects it to a file.
        EXPECT_EQ(r.out, PlainBoard(kListed, kLong, "\n")) << r.out;
        EXPECT_NE(r.err.find("ZAVSCORE v0.05"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(dir / "b.ans"), AnsiBoard(kListed, kLong));
}

// A score job may run under a user who may only read the game's files.
TEST_F(ZavScore, AReadOnlyEmpireFileIsEnough) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    // Without write permission for anyone, an open for reading and writing is refused to an
    // ordinary user; the program must open the file for reading only.
    testsupport::fs::permissions(dir / "zav.dat",
                                 testsupport::fs::perms::owner_read | testsupport::fs::perms::group_read |
                                     testsupport::fs::perms::others_read);
    auto r = Score({"a.asc", "a.ans"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir / "a.asc"), PlainBoard(kListed, kLong));
    EXPECT_EQ(ReadFile(dir / "a.ans"), AnsiBoard(kListed, kLong));
}

// A missing game file is reported but is not a failure to the calling batch file, and no empty
// boards are left behind.
TEST_F(ZavScore, MissingEmpireFileSaysSoAndEndsWithZero) {
    auto r = Score({"a.asc", "a.ans"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\n ZAV.DAT not found program terminating.. \n\n"), std::string::npos) << r.out;
    EXPECT_TRUE(testsupport::ListDir(dir.path()).empty());
}

TEST_F(ZavScore, InformationInAnyCaseEndsWith255BeforeAnythingElse) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    for (const std::string arg : {"INFORMATION", "information", "Information"}) {
        // The second parameter would normally produce an ANSI board; the listing below shows that
        // the program ended before acting on it.
        auto r = Score({arg, "a.ans"});
        EXPECT_EQ(r.exitCode, 255) << arg;
        EXPECT_EQ(r.out.find("Fossil"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("ZAVSCORE"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("ZAV door kit"), std::string::npos) << r.out;
        EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"zav.dat"});
    }
}

// A board name that no DOS program could create ("?" typed for help, a
// wildcard, a control byte) never becomes a host file of that name. ("/?"
// is the same name in the root directory, which a test does not write to.)
TEST_F(ZavScore, ANameDosCannotMakeCreatesNoFile) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    // In the last name the hex escape ends at the dot, which is no hex digit, so the string is B,
    // the control byte 0x1B and ".ASC".
    for (const std::string name : {"?", "A*.ASC", "B\x1B.ASC"}) {
        auto r = Score({name});
        EXPECT_NE(r.exitCode, 0) << name << "\n" << r.out;
        EXPECT_EQ(testsupport::ListDir(dir.path()), std::vector<std::string>{"zav.dat"}) << name;
    }
}

TEST_F(ZavScore, AnOutputFileThatCannotBeCreatedEndsWithTheRuntimeError) {
    WriteFile(dir / "zav.dat", Dat(Fixture()));
    // The folder "nodir" does not exist, so the failure falls on the second of three boards and
    // shows what happens to those before and after it.
    auto r = Score({"a.asc", "nodir/a.ans", "a.avt"});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find("Runtime error 3"), std::string::npos) << r.out;
    // The board completed before stays; the one after is never started.
    EXPECT_EQ(ReadFile(dir / "a.asc"), PlainBoard(kListed, kLong));
    EXPECT_FALSE(Exists("a.avt"));
}

TEST_F(ZavScore, AnEmpireFileThatCannotBeOpenedEndsWithTheRuntimeError) {
    // A directory under the file's name makes the name exist but not open as a file. That must end
    // with error 5, not with the "not found" message and exit code 0.
    testsupport::fs::create_directory(dir / "ZAV.DAT");
    auto r = Score({"a.asc"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_NE(r.out.find("Runtime error 5"), std::string::npos) << r.out;
}

}  // namespace

// The examples ship a ZAV.DAT so that the program can be tried at once; it
// is only read, so it can be used where it lies.
namespace {

TEST(ZavScoreSample, TheExamplesEmpireFileGivesABoard) {
    // Found from the path of this source file, so the test needs the source tree in place but no
    // copy of the sample.
    const std::filesystem::path sample = std::filesystem::path(__FILE__).parent_path() / "../../examples/bbs1";
    ASSERT_TRUE(std::filesystem::exists(sample / "ZAV.DAT"));
    const std::string before = ReadFile(sample / "ZAV.DAT");
    RunOptions o;
    o.cwd = sample;
    o.unsetEnv = {"ZAV_FOSSIL", "ZAV_FOSSIL_PORT1", "ZAV_DRIVES", "ZAV_SETTINGS"};
    // The empty name sends the board to the standard output, so no file is created in the examples
    // directory.
    const testsupport::RunResult r = testsupport::Run(testsupport::ProgramPath("zavscore"), {""}, o);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Sol Federation has 184,250 points and Altair Union 1,045,300, so the closing line must name
    // the second.
    for (const char* line : {" A - Sol Federation                              39       184,250",
                             " E - Altair Union                                22     1,045,300",
                             "    The richest empire in this universe is: [Altair Union]"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("Lost Colony"), std::string::npos);  // deleted
    EXPECT_EQ(ReadFile(sample / "ZAV.DAT"), before);
}

}  // namespace
