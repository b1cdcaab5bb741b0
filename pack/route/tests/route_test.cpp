// The packer's mail flag decision from ZAVPACK.CFG, ROUTE.CFG and NODES.CTL.
#include "zav/route.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/stdout.h"
#include "testsupport/testsupport.h"

namespace {

using namespace zav;
using testsupport::ChildResult;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// One NODES.CTL entry of five lines, with the flag on the fifth. The table below also has a
// three-line entry written out by hand, to show what happens when the flag line is lacking.
std::string Node(const std::string& addr, const std::string& flag) {
    return addr + "\r\nBBS " + addr + "\r\nABC\r\n\r\n" + flag + "\r\n";
}

// One ROUTE.CFG entry. The % line selects the entry for an address and the # line after it carries
// the flag; the scan has to pass over the *, ? and ; lines without changing its result.
std::string Route(const std::string& name, const std::string& addr, const std::string& flag) {
    return "; " + name + "\r\n*1:1/1\r\n%" + addr + "\r\n#" + flag + "\r\n?" + addr + "\r\n;\r\n";
}

const std::string kHeader =
    "; Route.CFG file created by ZAV Setup - 01/02/93\r\n"
    "; Please note that comments will not be updated by ZAVSetup\r\n"
    "; If a comment is incorect then it is up to you to change it.\r\n"
    "; Comments won't affect the game in any way.\r\n"
    ";\r\n";

// The space has to stay in this literal because it ends the hex escape. With the message text
// joined on directly, the C of "Could" or the E of "ERROR" would be read as one more hex digit.
const std::string kSq = "\xFE ";

// The tables fill these fields by position, so a field added or moved here shifts the meaning of
// their rows.
struct Case {
    const char* what;
    // No value leaves the file uncreated, while "" creates an empty one. The difference matters:
    // an empty node list gives HOLD with a warning, a missing one ends the program with code 3.
    std::optional<std::string> route, nodes, packList;
    uint16_t zone, net, node;
    int code;      // exit code; 0 when the decision returns
    char flag;     // the decision when it returns
    // What the decision itself writes, which falls between the look ahead's line and the "=" line
    // added by the child.
    std::string out;
    bool unforeseen = false;  // the quiet look ahead finds no flag (the node list lacks it)
};

// What the quiet look ahead (PeekMailFlag) answered, as the child writes it
// before the decision itself: the flag, or "-" for none.
std::string Peeked(std::optional<char> flag) { return std::string("?") + flag.value_or('-') + "\n"; }

// Runs the decision against files in a temporary directory made current, since it finds them by
// bare name. The calls go through RunInChild because a failing decision ends its process, which
// would otherwise take the test run with it.
class MailFlagTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        dos::LoadDriveTable("C=/");
    }
    // Steps out of the temporary directory while it still exists: dir_ is destroyed only after
    // TearDown has run.
    void TearDown() override {
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    void Check(const Case& c) {
        // The cases of a test share one directory, and a zavpack.cfg left from an earlier case
        // would alone decide the next one.
        for (const char* f : {"route.cfg", "nodes.ctl", "zavpack.cfg"}) fs::remove_all(f);
        if (c.route) WriteFile(dir_.path() / "route.cfg", *c.route);
        if (c.nodes) WriteFile(dir_.path() / "nodes.ctl", *c.nodes);
        if (c.packList) WriteFile(dir_.path() / "zavpack.cfg", *c.packList);
        const ChildResult r = RunInChild([&c] {
            // The look ahead runs first, so that if it printed a warning or ended the process, the
            // output would differ from what is wanted.
            dos::StdWrite(Peeked(PeekMailFlag(c.zone, c.net, c.node)));
            const char flag = MailFlagFor(c.zone, c.net, c.node);
            // Reached only when the decision returns; after a fatal error the output has no "="
            // line.
            dos::StdWriteLine(std::string("=") + flag);
        });
        EXPECT_EQ(r.exitCode, c.code) << c.what;
        // The look ahead says nothing, ends nothing, and where it answers it
        // gives the decision's flag.
        std::string want = Peeked(c.code == 0 && !c.unforeseen ? std::optional<char>(c.flag) : std::nullopt) + c.out;
        // Entry A gives "?C", then "=C". A node in neither file gives "?-", the warning, then
        // "=H". A bad flag letter also warns, yet the look ahead already answers H there, so that
        // row leaves unforeseen false.
        if (c.code == 0) want += std::string("=") + c.flag + "\n";
        EXPECT_EQ(r.out, want) << c.what;
    }
    TempDir dir_;
    fs::path old_;
};

TEST_F(MailFlagTest, Decisions) {
    const std::string ab = kHeader + Route("A", "1:2/3", "C") + Route("B", "1:2/4", "H") +
                           "; End of File\r\n";
    // The node list says N where ROUTE.CFG says C or H, so an answer from the wrong source shows.
    // Only 1:2/5 is missing from the route file and falls through to this list.
    const std::string nodesAb = Node("1:2/3", "N") + Node("1:2/4", "N") + Node("1:2/5", "c");
    // Addresses match as substrings, so 1:2/3 also finds 1:2/34. Which match wins depends on the
    // file: the last in ROUTE.CFG, the first in NODES.CTL, the first qualifying line in
    // ZAVPACK.CFG. A line there qualifies when its first comma is second to last: "2:345/67,C" has
    // 10 characters and the comma at index 8, while "1,2:345/67,C" has its first comma at index 1.
    const Case cases[] = {
        // ROUTE.CFG first, when there is no ZAVPACK.CFG.
        {"route: entry A", ab, nodesAb, {}, 1, 2, 3, 0, 'C', ""},
        {"route: entry B after A", ab, nodesAb, {}, 1, 2, 4, 0, 'H', ""},
        {"route lacks it: node list", ab, nodesAb, {}, 1, 2, 5, 0, 'C', ""},
        {"in neither: HOLD with a warning", ab, nodesAb, {}, 1, 9, 9, 0, 'H',
         kSq + "Could not figure mail flag for 1:9/9 defaulting to HOLD.\n", true},
        {"route: substring, later entry wins",
         Route("Long", "1:2/34", "C") + Route("Short", "1:2/3", "N"), {}, {}, 1, 2, 3, 0, 'N', ""},
        {"route: substring selects the longer address",
         Route("Long", "1:2/34", "I") + Route("Other", "1:5/5", "N"), {}, {}, 1, 2, 3, 0, 'I', ""},
        {"route: lower-case flag", Route("A", "1:2/3", "c"), {}, {}, 1, 2, 3, 0, 'C', ""},
        {"route: a # line outside a selected entry counts for nothing",
         "#C\r\n%1:2/4\r\n#N\r\n", nodesAb, {}, 1, 2, 3, 0, 'N', ""},
        {"route: bad letter is not passed to the node list", Route("A", "1:2/3", "X"), nodesAb,
         {}, 1, 2, 3, 0, 'H', kSq + "Could not figure mail flag for 1:2/3 defaulting to HOLD.\n"},
        {"route: # alone gives no flag", "%1:2/3\r\n#\r\n", nodesAb, {}, 1, 2, 3, 0, 'N', ""},
        {"route: only comments", "; nothing\r\n;\r\n", nodesAb, {}, 1, 2, 4, 0, 'N', ""},
        {"route: flag word, second character counts", "%1:2/3\r\n#Crash\r\n", {}, {}, 1, 2, 3, 0,
         'C', ""},
        // NODES.CTL.
        {"nodes: substring, first entry wins", {}, Node("1:2/34", "I") + Node("1:2/3", "N"), {},
         1, 2, 3, 0, 'I', ""},
        {"nodes: lower case c is crash", {}, Node("1:2/3", "c"), {}, 1, 2, 3, 0, 'C', ""},
        {"nodes: flag word", {}, Node("1:2/3", "immediate"), {}, 1, 2, 3, 0, 'I', ""},
        {"nodes: entry without a flag line", {}, "1:2/3\r\nName\r\nABC\r\n", {}, 1, 2, 3, 0, 'H',
         kSq + "Could not figure mail flag for 1:2/3 defaulting to HOLD.\n"},
        {"nodes: empty list", {}, "", {}, 1, 2, 3, 0, 'H',
         kSq + "Could not figure mail flag for 1:2/3 defaulting to HOLD.\n", true},
        {"nodes: missing", {}, {}, {}, 1, 2, 3, 3, 0, kSq + "ERROR: Cannot open NODES.CTL file.\n"},
        {"nodes: large numbers", {}, Node("65535:65535/65535", "N"), {}, 65535, 65535, 65535, 0,
         'N', ""},
        // ZAVPACK.CFG is the only source while it exists.
        {"packlist: flag given, route not read", Route("A", "2:345/67", "H"), nodesAb,
         "2:345/67,C\r\n", 2, 345, 67, 0, 'C', ""},
        {"packlist: listed without flag",
         Route("A", "2:345/67", "C"), Node("2:345/67", "C"), "2:345/67\r\n", 2, 345, 67, 0, 'H',
         kSq + "Mail flag not listed for 2:345/67 defaulting to HOLD.\n"},
        {"packlist: substring", {}, {}, "2:345/67,I\r\n", 2, 345, 6, 0, 'I', ""},
        {"packlist: first qualifying line", {}, {}, "2:345/67\r\nx 2:345/67 y,n\r\n2:345/67,C\r\n",
         2, 345, 67, 0, 'N', ""},
        {"packlist: comma not second to last", {}, {}, "2:345/67, C\r\n2:345/67,C \r\n", 2, 345,
         67, 0, 'H', kSq + "Mail flag not listed for 2:345/67 defaulting to HOLD.\n"},
        {"packlist: an earlier comma spoils the line", {}, {}, "1,2:345/67,C\r\n", 2, 345, 67, 0,
         'H', kSq + "Mail flag not listed for 2:345/67 defaulting to HOLD.\n"},
        {"packlist: bad letter", {}, {}, "2:345/67,x\r\n", 2, 345, 67, 0, 'H',
         kSq + "Could not figure mail flag for 2:345/67 defaulting to HOLD.\n"},
        {"packlist: empty file", {}, Node("2:345/67", "C"), "", 2, 345, 67, 0, 'H',
         kSq + "Mail flag not listed for 2:345/67 defaulting to HOLD.\n"},
        {"packlist: NODES.CTL not needed", {}, {}, "2:345/67,h\r\n", 2, 345, 67, 0, 'H', ""},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(MailFlagTest, FilesThatCannotBeOpenedOrReadEnd) {
    // A directory in a file's place cannot be opened; /proc/self/mem can be
    // opened but fails every read.
    const bool procMem = fs::exists("/proc/self/mem");
    struct Fail {
        const char* file;
        bool unreadable;  // else a directory
        std::string out;
        int code;
    };
    // Only the named file exists in each row, so the rows also show the order of the search:
    // nodes.ctl is reached because the other two are absent. An unreadable node list differs from
    // the rest, with code 2 and a message that starts on a new line.
    const Fail fails[] = {
        {"route.cfg", false, kSq + "ERROR: Could not open ROUTE.CFG file.\n", 3},
        {"zavpack.cfg", false, kSq + "ERROR: Cannot open ZAVPACK.CFG file.\n", 3},
        {"nodes.ctl", false, kSq + "ERROR: Cannot open NODES.CTL file.\n", 3},
        {"route.cfg", true, kSq + "ERROR: Could not read ROUTE.CFG file.\n", 3},
        {"zavpack.cfg", true, kSq + "ERROR: Could not read ZAVPACK.CFG correctly.\n", 3},
        {"nodes.ctl", true,
         "\n" + kSq + "ERROR: in NODES.CTL file.\nThe error occurs on a node's address.\n", 2},
    };
    for (const Fail& f : fails) {
        if (f.unreadable && !procMem) continue;
        // For a symbolic link, remove_all removes the link and not its target, so the /proc entry
        // is left alone.
        for (const char* g : {"route.cfg", "nodes.ctl", "zavpack.cfg"}) fs::remove_all(g);
        if (f.unreadable) {
            fs::create_symlink("/proc/self/mem", dir_.path() / f.file);
        } else {
            fs::create_directory(dir_.path() / f.file);
        }
        // The returned flag is dropped because no row expects a return; the exit code and the
        // message tell whether the decision ended as it should.
        const ChildResult r = RunInChild([] {
            dos::StdWrite(Peeked(PeekMailFlag(1, 2, 3)));
            MailFlagFor(1, 2, 3);
        });
        EXPECT_EQ(r.exitCode, f.code) << f.file << " unreadable " << f.unreadable;
        // The look ahead meets the same broken file first and must answer "none" without a message
        // of its own.
        EXPECT_EQ(r.out, Peeked(std::nullopt) + f.out) << f.file << " unreadable " << f.unreadable;
    }
}

TEST_F(MailFlagTest, LongLinesAndBinaryBytes) {
    std::string junk;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) {
        // CR and LF would split the junk into several lines, and 26 is the DOS end-of-file mark
        // for text. The remaining 253 bytes stay one line, which starts with a zero byte and so is
        // neither a % nor a # line.
        if (c != '\r' && c != '\n' && c != 26) junk.push_back(static_cast<char>(c));
    }
    // A 10,000-character "%" line is cut at 255: the address at its end is
    // not seen.
    const Case cases[] = {
        {"route: long % line", "%" + std::string(10000, 'x') + "1:2/3\r\n#C\r\n" + junk + "\r\n",
         Node("1:2/3", "N"), {}, 1, 2, 3, 0, 'N', ""},
        {"route: binary then entry", junk + "\r\n%1:2/3\r\n#I\r\n", {}, {}, 1, 2, 3, 0, 'I', ""},
        {"packlist: long line", {}, {}, std::string(10000, 'y') + "\r\n2:345/67,C\r\n", 2, 345,
         67, 0, 'C', ""},
        {"nodes: binary entry first", {}, Node(junk, "C") + Node("1:2/3", "N"), {}, 1, 2, 3, 0,
         'N', ""},
    };
    for (const Case& c : cases) Check(c);
}

// The line rules alone, without files or a child process.
TEST(RouteLinesTest, PureDecisions) {
    RouteFlagScan scan("1:2/3");
    // The first # line belongs to 1:2/4 and is ignored, "%1:2/3" selects the entry so that "#N"
    // counts, and "%1:2/5" ends the selection before "#H" could replace it.
    for (const char* line : {"*1:1/1", "%1:2/4", "#C", "%1:2/3", "#N", "?1:2/3", ";", "%1:2/5",
                             "#H"}) {
        scan.Line(line);
    }
    EXPECT_EQ(scan.Flag(), 'N');
    EXPECT_EQ(PackListLineFlag("2:345/67,C", "2:345/67"), 'C');
    // The shorter address is contained in the line, so it matches as well.
    EXPECT_EQ(PackListLineFlag("2:345/67,C", "2:345/6"), 'C');
    EXPECT_EQ(PackListLineFlag("2:345/67", "2:345/67"), std::nullopt);
    // The comma is in the right place, but the address is missing.
    EXPECT_EQ(PackListLineFlag(",C", "2:345/67"), std::nullopt);
    // An empty address is contained in any line, so here it is the lack of a comma that gives no
    // flag.
    EXPECT_EQ(PackListLineFlag("", ""), std::nullopt);
    // The comma comes last, with no letter after it.
    EXPECT_EQ(PackListLineFlag("x,", "x"), std::nullopt);
}

}  // namespace
