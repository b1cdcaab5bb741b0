// Setup's ROUTE.CFG: the file made from the node list, and routing one
// system via another through ROUTE.$$$ with ROUTE.BAK kept.
#include "zav/route_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/clock.h"
#include "dos/drives.h"
#include "testsupport/testsupport.h"

namespace {

using namespace zav;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// One NODES.CTL entry as the node list reader takes it: five lines, each ended by CR LF, with the
// address first, the name second and the mail flag last. The third and fourth lines are filler
// that these tests never look at.
std::string Node(const std::string& name, const std::string& addr, const std::string& flag) {
    return addr + "\r\n" + name + "\r\nABC\r\nC:\\ZAV\\X\\\r\n" + flag + "\r\n";
}

// The text that RouteBlockLines yields for one entry, with optional further "?" lines between the
// system's own "?" line and the closing ";". The flag is written as given, so an expected block
// needs the capital letter even where the answer was a small one.
std::string Block(const std::string& name, const std::string& aka, const std::string& addr,
                  const std::string& flag, const std::vector<std::string>& routed = {}) {
    std::string s = "; " + name + "\r\n*" + aka + "\r\n%" + addr + "\r\n#" + flag + "\r\n?" + addr + "\r\n";
    for (const std::string& r : routed) s += "?" + r + "\r\n";
    return s + ";\r\n";
}

// The date at the end of the first line comes from the clock that SetUp fixes at 5 March 2027,
// written month-day-year. Changing that clock means changing this text too.
const std::string kHeader =
    "; Route.CFG file created by ZAV Setup - 03-05-27\r\n"
    "; Please note that comments will not be updated by ZAVSetup\r\n"
    "; If a comment is incorect then it is up to you to change it.\r\n"
    "; Comments won't affect the game in any way.\r\n"
    ";\r\n";
const std::string kEnd = "; End of File\r\n";

// A ZAV.CFG of 24 lines, all empty but the second, which holds this BBS's own address. That
// address is the AKA offered with the first question.
std::string ConfigWithAddress(const std::string& own) {
    std::string s = "\r\n" + own + "\r\n";
    for (int i = 3; i <= 24; ++i) s += "\r\n";
    return s;
}

// Answers recorded per question: the entry asked about and the AKA offered.
struct Asked {
    // The address of the entry asked about, taken from NODES.CTL as it stands there.
    std::string address;
    std::string akaOffered;
};

// Each test runs in its own directory as the current one, because the code under test opens
// ROUTE.CFG, NODES.CTL and ZAV.CFG by bare name. The directory starts with a node list of three
// entries and a ZAV.CFG but no ROUTE.CFG, so a test that needs one writes it itself.
class RouteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        dos::LoadDriveTable("C=/");
        dos::SetClockForTest(testsupport::Moment(2027, 3, 5, 14, 7));
        WriteFile(dir_ / "zav.cfg", ConfigWithAddress("1:100/1"));
        // The order matters: RouteVia takes entry numbers counted from 1, so Alpha is 1, Beta 2
        // and Gamma 3. The small "h" of Beta is never copied into ROUTE.CFG, whose flags come from
        // the answers.
        WriteFile(dir_ / "nodes.ctl", Node("Alpha", "1:200/1", "C") + Node("Beta", "1:200/2", "h") +
                                          Node("Gamma", "1:200/3", "N"));
    }
    // The clock and the current directory belong to the whole process, so both are put back for
    // the tests that follow. This runs before dir_ is destroyed, so the process has left the
    // directory by then.
    void TearDown() override {
        dos::SetClockForTest(std::nullopt);
        fs::current_path(old_);
    }

    // Answers the questions in order from the list; none once it runs out.
    RouteQuestion Answers(std::vector<RouteAnswers> answers) {
        // The counter lives in the closure and the closure in the RouteQuestion, so it moves on
        // from one question to the next. The list is copied in, but asked_ is reached through the
        // fixture, which must outlive the question.
        return [this, answers, next = size_t(0)](const NodeEntry& e,
                                                 const std::string& offered) mutable
               -> std::optional<RouteAnswers> {
            // Recorded before the list is checked, so a question that gets no answer counts too:
            // one answer and a second question leave two records.
            asked_.push_back({e.Address, offered});
            if (next >= answers.size()) return std::nullopt;
            return answers[next++];
        };
    }
    // A missing file reads as a marker text, so a comparison with the expected contents fails with
    // a clear message.
    std::string Read(const std::string& name) {
        return fs::exists(dir_ / name) ? ReadFile(dir_ / name) : "<missing>";
    }

    TempDir dir_;
    fs::path old_;
    std::vector<Asked> asked_;
};

TEST_F(RouteFileTest, CreatesTheFileFromThreeEntriesCarryingTheAka) {
    // The flags "c" and "n" are given small to show that they are raised to capitals on the way
    // into the file.
    const RouteResult r = CreateRouteFile(Answers({{"1:100/1", 'c'}, {"2:5/6", 'H'}, {"2:5/6", 'n'}}));
    ASSERT_EQ(r.Status, RouteChange::Done);
    EXPECT_EQ(Read("route.cfg"), kHeader + Block("Alpha", "1:100/1", "1:200/1", "C") +
                                     Block("Beta", "2:5/6", "1:200/2", "H") +
                                     Block("Gamma", "2:5/6", "1:200/3", "N") + kEnd);
    ASSERT_EQ(asked_.size(), 3u);
    // This BBS's address first, then whatever was answered last.
    EXPECT_EQ(asked_[0].akaOffered, "1:100/1");
    // Alpha was answered with the same address that was offered, so Beta's offer looks unchanged;
    // only Gamma's offer shows that the last answer is carried on.
    EXPECT_EQ(asked_[1].akaOffered, "1:100/1");
    EXPECT_EQ(asked_[2].akaOffered, "2:5/6");
    EXPECT_EQ(asked_[2].address, "1:200/3");
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
    // Creation has no earlier file to keep, so it makes no ROUTE.BAK.
    EXPECT_FALSE(fs::exists(dir_ / "route.bak"));
}

TEST_F(RouteFileTest, CreationLeftHalfWayWritesNothing) {
    // One answer for three entries: Alpha is answered and Beta's question is left. The lines are
    // gathered in memory until the last answer, so not even ROUTE.$$$ has been made by then.
    const RouteResult r = CreateRouteFile(Answers({{"1:100/1", 'C'}}));
    EXPECT_EQ(r.Status, RouteChange::Abandoned);
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(testsupport::ListDir(dir_.path()) == (std::vector<std::string>{"nodes.ctl", "zav.cfg"}));
}

TEST_F(RouteFileTest, CreationNeedsTheNodeListAndTheConfiguration) {
    fs::remove(dir_ / "zav.cfg");
    EXPECT_EQ(CreateRouteFile(Answers({})).Status, RouteChange::NoGameConfig);
    fs::remove(dir_ / "nodes.ctl");
    // Both files are missing now, and the node list is reported because it is looked for first.
    EXPECT_EQ(CreateRouteFile(Answers({})).Status, RouteChange::NoNodeList);
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(testsupport::ListDir(dir_.path()).empty());
}

TEST_F(RouteFileTest, CreationNeverReplacesAnExistingFile) {
    WriteFile(dir_ / "route.cfg", "; mine\r\n");
    // All three answers are needed to get this far: the existing file is met only when ROUTE.$$$
    // is renamed, after the questions. With fewer answers the status would be Abandoned.
    EXPECT_EQ(CreateRouteFile(Answers({{"1:1/1", 'N'}, {"1:1/1", 'N'}, {"1:1/1", 'N'}})).Status,
              RouteChange::Failed);
    EXPECT_EQ(Read("route.cfg"), "; mine\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
}

// Built from kHeader and kEnd, so it must stay below them: constants at this level are initialised
// in the order they stand in the file.
const std::string kThree = kHeader + Block("Alpha", "1:100/1", "1:200/1", "C") +
                           Block("Beta", "1:100/1", "1:200/2", "H") +
                           Block("Gamma", "1:100/1", "1:200/3", "N") + kEnd;

TEST_F(RouteFileTest, RoutesBViaA) {
    WriteFile(dir_ / "route.cfg", kThree);
    // B = entry 2 (Beta), A = entry 1 (Alpha), which has a block already.
    const RouteResult r = RouteVia(1, 2, Answers({}));
    ASSERT_EQ(r.Status, RouteChange::Done);
    EXPECT_TRUE(asked_.empty());
    // Beta's block goes from its "*" line to the next one: its name comment
    // is left in front of Gamma's block, whose own comment goes with it.
    EXPECT_EQ(Read("route.cfg"), kHeader +
                                     "; Alpha\r\n*1:100/1\r\n%1:200/1\r\n#C\r\n?1:200/1\r\n?1:200/2\r\n;\r\n"
                                     "; Beta\r\n*1:100/1\r\n%1:200/3\r\n#N\r\n?1:200/3\r\n;\r\n" +
                                     kEnd);
    // Alpha had a block already, so nothing was appended first and the backup is the old file byte
    // for byte.
    EXPECT_EQ(Read("route.bak"), kThree);
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
}

TEST_F(RouteFileTest, RoutesAViaAItself) {
    WriteFile(dir_ / "route.cfg", kThree);
    // Gamma was routed via Alpha before; now it is made direct again.
    const std::string before = kHeader + Block("Alpha", "1:100/1", "1:200/1", "C", {"1:200/3"}) +
                               Block("Beta", "1:100/1", "1:200/2", "H") +
                               Block("Gamma", "1:100/1", "1:200/3", "N") + kEnd;
    WriteFile(dir_ / "route.cfg", before);
    // With both numbers equal the block is always asked for again, though Gamma has one. Gamma is
    // block 3; its "?" line under Alpha goes as well, and the fresh block is added after the
    // rerouting, so its own "?" line stays.
    const RouteResult r = RouteVia(3, 3, Answers({{"2:9/9", 'i'}}));
    ASSERT_EQ(r.Status, RouteChange::Done);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].akaOffered, "1:100/1");
    // Gamma's block was the last one: the drop runs to the end of the file,
    // "; End of File" included, and the fresh block follows.
    EXPECT_EQ(Read("route.cfg"), kHeader + Block("Alpha", "1:100/1", "1:200/1", "C") +
                                     "; Beta\r\n*1:100/1\r\n%1:200/2\r\n#H\r\n?1:200/2\r\n;\r\n"
                                     "; Gamma\r\n" +
                                     Block("Gamma", "2:9/9", "1:200/3", "I"));
    EXPECT_EQ(Read("route.bak"), before);
}

TEST_F(RouteFileTest, RoutesAViaAInTheMiddleKeepsTheEndLine) {
    WriteFile(dir_ / "route.cfg", kThree);
    ASSERT_EQ(RouteVia(1, 1, Answers({{"1:100/1", 'C'}})).Status, RouteChange::Done);
    // Block 1 runs from Alpha's "*" line up to Beta's, taking the "; Beta" comment along. The end
    // line lies in Gamma's block, which is kept, so it now stands in front of the appended block.
    EXPECT_EQ(Read("route.cfg"), kHeader + "; Alpha\r\n" +
                                     "*1:100/1\r\n%1:200/2\r\n#H\r\n?1:200/2\r\n;\r\n" +
                                     Block("Gamma", "1:100/1", "1:200/3", "N") + kEnd +
                                     Block("Alpha", "1:100/1", "1:200/1", "C"));
    EXPECT_EQ(Read("route.bak"), kThree);
}

TEST_F(RouteFileTest, AnUplinkWithoutABlockGetsOneInTheFileAndTheBackup) {
    const std::string two = kHeader + Block("Beta", "1:100/1", "1:200/2", "H") +
                            Block("Gamma", "1:100/1", "1:200/3", "N") + kEnd;
    WriteFile(dir_ / "route.cfg", two);
    // Gamma via Alpha; Alpha has no block, so it is asked for and appended.
    const RouteResult r = RouteVia(1, 3, Answers({{"1:100/7", 'c'}}));
    ASSERT_EQ(r.Status, RouteChange::Done);
    const std::string alpha = Block("Alpha", "1:100/7", "1:200/1", "C");
    // The appended block is swapped into ROUTE.CFG before the rerouting, and that longer file is
    // what becomes the backup.
    EXPECT_EQ(Read("route.bak"), two + alpha);
    // Gamma's block 2 is dropped up to Alpha's "*" line, and with it go the end line and the ";
    // Alpha" comment. That comment with its CR LF is 9 characters, which substr(9) cuts from the
    // expected block.
    EXPECT_EQ(Read("route.cfg"), kHeader + Block("Beta", "1:100/1", "1:200/2", "H") + "; Gamma\r\n" +
                                     Block("Alpha", "1:100/7", "1:200/1", "C", {"1:200/3"}).substr(9));
}

TEST_F(RouteFileTest, AddressesMatchAsSubstrings) {
    // 2:200/5 is found in the line of 2:200/50 too: routing 2:200/5 via
    // Alpha also drops the "?" line of 2:200/50 and, as 2:200/50's block
    // comes first, that block is taken for 2:200/5's own.
    WriteFile(dir_ / "nodes.ctl", Node("Alpha", "1:200/1", "C") + Node("Fifty", "2:200/50", "N") +
                                      Node("Five", "2:200/5", "N"));
    const std::string before = kHeader + Block("Alpha", "1:100/1", "1:200/1", "C") +
                               Block("Fifty", "1:100/1", "2:200/50", "N") +
                               Block("Five", "1:100/1", "2:200/5", "N") + kEnd;
    WriteFile(dir_ / "route.cfg", before);
    ASSERT_EQ(RouteVia(1, 3, Answers({})).Status, RouteChange::Done);
    // Block 2, the one dropped, is Fifty's. Five's own block is the third and stays, but without
    // its "?" line, which names the routed address.
    EXPECT_EQ(Read("route.cfg"), kHeader +
                                     "; Alpha\r\n*1:100/1\r\n%1:200/1\r\n#C\r\n?1:200/1\r\n?2:200/5\r\n;\r\n"
                                     "; Fifty\r\n" +
                                     "*1:100/1\r\n%2:200/5\r\n#N\r\n;\r\n" + kEnd);
    EXPECT_EQ(Read("route.bak"), before);
}

TEST_F(RouteFileTest, NumbersThatNameNoEntryAreRefusedWithTheFilesUntouched) {
    WriteFile(dir_ / "route.cfg", kThree);
    WriteFile(dir_ / "route.bak", "old backup\r\n");
    struct Case {
        int a, b, refused;
    };
    // The node list has three entries, so 1 to 3 are valid. The uplink is checked before the
    // routed number, and the first one refused is the one reported.
    for (const Case c : {Case{4, 1, 4}, Case{1, 4, 4}, Case{0, 1, 0}, Case{1, -1, -1}, Case{99, 99, 99}}) {
        SCOPED_TRACE(std::to_string(c.a) + " via " + std::to_string(c.b));
        const RouteResult r = RouteVia(c.a, c.b, Answers({}));
        EXPECT_EQ(r.Status, RouteChange::NoSuchEntry);
        EXPECT_EQ(r.Entry, c.refused);
    }
    // An entry without an address would be found in every line.
    WriteFile(dir_ / "nodes.ctl", Node("Alpha", "1:200/1", "C") + Node("Nowhere", "  ", "C"));
    EXPECT_EQ(RouteVia(1, 2, Answers({})).Status, RouteChange::NoSuchEntry);
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(Read("route.cfg"), kThree);
    // The old backup is erased only just before the swap, long after the numbers are checked.
    EXPECT_EQ(Read("route.bak"), "old backup\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
}

TEST_F(RouteFileTest, NothingHappensWithoutItsThreeFiles) {
    for (const char* missing : {"route.cfg", "nodes.ctl", "zav.cfg"}) {
        SCOPED_TRACE(missing);
        // Written afresh in each round, since the round before removed one of the three.
        WriteFile(dir_ / "route.cfg", kThree);
        WriteFile(dir_ / "nodes.ctl", Node("Alpha", "1:200/1", "C") + Node("Beta", "1:200/2", "h"));
        WriteFile(dir_ / "zav.cfg", ConfigWithAddress("1:100/1"));
        fs::remove(dir_ / missing);
        EXPECT_EQ(RouteVia(1, 2, Answers({})).Status, RouteChange::NotChanged);
        EXPECT_FALSE(fs::exists(dir_ / "route.bak"));
    }
}

TEST_F(RouteFileTest, AnAbandonedQuestionChangesNothing) {
    const std::string two = kHeader + Block("Beta", "1:100/1", "1:200/2", "H") + kEnd;
    WriteFile(dir_ / "route.cfg", two);
    // Alpha has no block here, so RouteVia must ask for one; the empty list leaves that question
    // at once.
    EXPECT_EQ(RouteVia(1, 2, Answers({})).Status, RouteChange::Abandoned);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(Read("route.cfg"), two);
    EXPECT_FALSE(fs::exists(dir_ / "route.bak"));
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
}

// The rules on bare lines, without files: "A" and "B" stand for the addresses, and the block
// number is given by hand instead of being looked up.
TEST(RerouteLines, Rules) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        Lines in;
        int k;
        Lines out;
    };
    // In the third case "*y" follows the dropped "?B" and must still be counted as block 2, so it
    // is dropped up to "*z". In the fifth, copying after "%A" stops at "*y" for the same reason;
    // were it copied along, "*z" would be counted as block 2 and dropped instead.
    const Case cases[] = {
        {"a ? line naming B at the end goes, nothing takes its place",
         {"%A", "?A", ";", "?B"}, 0, {"%A", "?A", "?B", ";"}},
        {"B lines one after another all go",
         {"*x", "%C", "?C", "?B", "?B", ";", "*y", "%A", "?A", ";"}, 0,
         {"*x", "%C", "?C", ";", "*y", "%A", "?A", "?B", ";"}},
        {"the line after a dropped one is handled by the other rules",
         {"*x", "%C", "?C", "?B", "*y", "%B", "?B", ";", "*z", "%A", "?A"}, 2,
         {"*x", "%C", "?C", "*z", "%A", "?A", "?B"}},
        {"a % line without a ? line before the end",
         {"*x", "%A", "#C"}, 0, {"*x", "%A", "#C"}},
        {"a % line without a ? line in its block: the next block is counted",
         {"*x", "%A", "#C", "*y", "%B", "?B", ";", "*z", "%D"}, 2,
         {"*x", "%A", "#C", "*z", "%D"}},
        {"a % line before any * line is in no block", {"%B", "?B", "*x", "%A", "?A"}, 0,
         {"%B", "*x", "%A", "?A", "?B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RerouteLines(c.in, "A", "B", c.k), c.out);
    }
    // The first "%" line that matches decides: it stands before any "*" line, so the answer is 0
    // although block 2 matches as well.
    EXPECT_EQ(RouteBlockNumber({"%B", "*x", "%C", "*y", "%B"}, "B"), 0);
    EXPECT_EQ(RouteBlockNumber({"*x", "%C", "*y", "%xBx"}, "B"), 2);
    EXPECT_EQ(RouteBlockNumber({"*x", "?B"}, "B"), 0);
    // Only the first character makes a "%" line, so "; %A" does not count, while the address may
    // stand anywhere in "%zAz".
    EXPECT_TRUE(HasRouteSystem({"; %A", "%zAz"}, "A"));
    EXPECT_FALSE(HasRouteSystem({"; %A", "?A", "*A"}, "A"));
}

}  // namespace
