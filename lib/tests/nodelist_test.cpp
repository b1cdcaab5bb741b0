// The node list: reading, searching, listing, appending and the rewrite
// through NODES.$$$ and NODES.BAK.
#include "zav/nodelist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/stdout.h"
#include "testsupport/testsupport.h"
#include "zav/io/sink.h"

namespace {

using namespace zav;
using testsupport::ChildResult;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;
using testsupport::NodesCtlEntry;

std::string Numbered(int k) {
    const std::string n = std::to_string(k);
    return NodesCtlEntry("1:2/" + n, "BBS " + n, "B" + n, "C:\\ZAV\\B" + n + "\\", "C");
}

// Joins the entries from and to inclusive, leaving out skip. List(1, 5, 3) is entries 1, 2, 4 and
// 5, the content expected after entry 3 of five is deleted. The default skip of 0 leaves nothing
// out, because the tests number from 1.
std::string List(int from, int to, int skip = 0) {
    std::string s;
    for (int k = from; k <= to; ++k) {
        if (k != skip) s += Numbered(k);
    }
    return s;
}

// The code, directory and flag differ from those of Numbered, so a new entry written into a
// numbered list can be told from its neighbours.
NodeEntry MakeEntry(const std::string& addr, const std::string& name) {
    NodeEntry e;
    e.Address = addr;
    e.BbsName = name;
    e.Code = "NEW";
    e.Directory = "C:\\ZAV\\NEW\\";
    e.MailFlag = 'H';
    return e;
}

// Each test runs in a fresh game directory; Setup's lines and pauses are
// collected instead of shown.
// Each line to the standard output, between the marks given.
struct StdLines final : zav::io::OutputSink {
    // Marks such as [ and ] make the bounds of a WriteLine call visible in the output, so an empty
    // line shows as []. The writer sends text to the standard output because a child process hands
    // that back to the test, whereas lines gathered in the child's memory would be lost with it.
    StdLines(std::string before = "", std::string after = "") : before(std::move(before)), after(std::move(after)) {}
    void Write(std::string_view text) override { dos::StdWrite(std::string(text)); }
    void WriteLine(std::string_view text) override { dos::StdWriteLine(before + std::string(text) + after); }
    void SetColour(uint8_t, uint8_t, bool) override {}
    void GotoXY(int, int) override {}
    std::string before, after;
};

class NodeListTest : public ::testing::Test {
protected:
    // The node list is opened by its bare name, so the working directory decides which list a test
    // touches. With C: at the host root, a DOS path such as C:\PROC\SELF\MEM reaches
    // /proc/self/mem.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        dos::LoadDriveTable("C=/");
        SetNodeListUser(NodeListUser::Tool);
        SetNodeListLineWriter(collect_);
        SetNodeListPause(collect_);
    }
    // The output is reset first because the writer and pause set up before refer to collect_,
    // which dies with the fixture. The old directory is made current before dir_ goes, so the
    // process is not left in a removed directory.
    void TearDown() override {
        ResetNodeListOutput();
        SetNodeListUser(NodeListUser::Tool);
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    fs::path P(const std::string& name) const { return dir_.path() / name; }
    // Reads the bytes through the host name rather than the DOS layer, so line ends and the
    // spelling of the file name are checked as they are on disk.
    std::string Ctl() const { return ReadFile(P("nodes.ctl")); }
    std::string Bak() const { return ReadFile(P("nodes.bak")); }

    TempDir dir_;
    fs::path old_;
    // Lines and pauses as they come, one entry each.
    struct Collect final : zav::io::OutputSink {
        explicit Collect(std::vector<std::string>& lines) : lines(lines) {}
        void Write(std::string_view text) override { lines.emplace_back(text); }
        void WriteLine(std::string_view text) override { lines.emplace_back(text); }
        void SetColour(uint8_t, uint8_t, bool) override {}
        void GotoXY(int, int) override {}
        // The pause goes into the same vector as the lines, so a test can check where it falls
        // among them.
        void Pause() override { lines.push_back("<pause>"); }
        std::vector<std::string>& lines;
    };
    // Must stay declared before collect_, which is built with a reference to it; members are built
    // in the order of their declaration.
    std::vector<std::string> lines_;
    Collect collect_{lines_};
};

// ---------------------------------------------------------------------------
// Reading

TEST_F(NodeListTest, ReadsEntriesAndMissingLinesAsEmpty) {
    // The first entry has a code and a flag that are too long, and the second stops after three of
    // its five lines. The missing directory comes back empty and the missing flag as a blank.
    WriteFile(P("nodes.ctl"), NodesCtlEntry("1:2/3", "First BBS", "ABCDEF", "C:\\ZAV\\A\\", "crash") +
                                  "2:3/4\r\nSecond\r\nXY\r\n");
    dos::TextFile f;
    ASSERT_EQ(f.Reset("NODES.CTL"), 0);
    const NodeEntry a = ReadNodeEntry(f);
    EXPECT_EQ(a.Address, "1:2/3");
    EXPECT_EQ(a.BbsName, "First BBS");
    EXPECT_EQ(a.Code, "ABC");  // at most three characters are kept
    EXPECT_EQ(a.Directory, "C:\\ZAV\\A\\");
    EXPECT_EQ(a.MailFlag, 'c');  // first character only, as it stands
    const NodeEntry b = ReadNodeEntry(f);
    EXPECT_EQ(b.Address, "2:3/4");
    EXPECT_EQ(b.Code, "XY");
    EXPECT_EQ(b.Directory, "");
    EXPECT_EQ(b.MailFlag, ' ');
    EXPECT_TRUE(f.Eof());
}

TEST_F(NodeListTest, LongLinesAndBinaryBytesDoNotBreakTheReader) {
    std::string binary;
    for (int c = 1; c < 256; ++c) {
        // CR, LF and Ctrl-Z are left out because they would end the line or the text early. The
        // loop also starts at 1, so there is no zero byte.
        if (c != '\r' && c != '\n' && c != 26) binary.push_back(static_cast<char>(c));
    }
    WriteFile(P("nodes.ctl"), NodesCtlEntry(std::string(10000, '1'), binary, std::string(10000, 'C'),
                                    std::string(10000, 'D'), "N") +
                                  Numbered(2));
    dos::TextFile f;
    ASSERT_EQ(f.Reset("NODES.CTL"), 0);
    const NodeEntry a = ReadNodeEntry(f);
    // Of 10000 characters 255 are kept, the length limit of a DOS string. The rest of the line has
    // to be read and dropped, or it would be taken for the next field.
    EXPECT_EQ(a.Address, std::string(255, '1'));
    // The name holds 255 - 3 = 252 bytes, so substr leaves it whole: this line checks that odd
    // bytes come through unchanged, not that they are cut.
    EXPECT_EQ(a.BbsName, binary.substr(0, 255));
    EXPECT_EQ(a.Code, "CCC");
    EXPECT_EQ(a.Directory.size(), 255u);
    EXPECT_EQ(a.MailFlag, 'N');
    EXPECT_EQ(ReadNodeEntry(f).Address, "1:2/2");  // the next entry is where it belongs
}

TEST_F(NodeListTest, FindIsASubstringTestInFileOrder) {
    // The longer address stands first on purpose. A search for 1:2/3 stops at 1:2/34, which
    // contains it, and does not go on to the exact match. The test does not work the other way
    // round: 1:2/345 is in none of the stored addresses.
    WriteFile(P("nodes.ctl"), NodesCtlEntry("1:2/34", "Thirty-four", "TFO", "", "C") +
                                  NodesCtlEntry("1:2/3", "Three", "THR", "", "N") +
                                  NodesCtlEntry("Node 2:5/6 (main)", "Six", "SIX", "", "h"));
    struct Case {
        const char* address;
        bool found;
        const char* name;
    };
    const Case cases[] = {
        {"1:2/3", true, "Thirty-four"},
        {"1:2/34", true, "Thirty-four"},
        {"2:5/6", true, "Six"},
        {"1:2/4", false, ""},
        {"1:2/345", false, ""},
    };
    for (const Case& c : cases) {
        // The file is opened anew for each case, because a search reads on from where the file
        // stands and a failed one leaves it at the end.
        dos::TextFile f;
        ASSERT_EQ(f.Reset("NODES.CTL"), 0);
        NodeEntry e;
        EXPECT_EQ(FindNodeEntry(f, c.address, e), c.found) << c.address;
        if (c.found) {
            EXPECT_EQ(e.BbsName, c.name) << c.address;
        } else {
            EXPECT_TRUE(f.Eof());
        }
    }
}

// A read error inside an entry ends the program with the report of the
// user. /proc/self/mem reads fail with an I/O error from its first byte.
TEST_F(NodeListTest, ReadFailureReportsTheKindAndEnds) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail reads";
    // Reporting the error ends the process, so it has to happen in a child. The text appears on
    // the child's standard output although the fixture's collecting writer is set: for the Tool
    // user the report does not go through the line writer.
    const ChildResult tool = RunInChild([] {
        dos::TextFile f;
        // Exit code 99 means the file could not be opened. It differs from the 2 and 1 of the two
        // reports, so the test can skip instead of failing.
        if (f.Reset("C:\\PROC\\SELF\\MEM") != 0) _exit(99);
        ReadNodeEntry(f);
    });
    if (tool.exitCode == 99) GTEST_SKIP() << "the platform does not open /proc/self/mem";
    EXPECT_EQ(tool.exitCode, 2);
    EXPECT_EQ(tool.out, "\n\xFE ERROR: in NODES.CTL file.\nThe error occurs on a node's address.\n");

    // For the Setup user the report does go through the line writer. The brackets show that it
    // comes as three separate lines, the first of them empty.
    StdLines bracketed("[", "]");
    SetNodeListLineWriter(bracketed);
    const ChildResult setup = RunInChild([] {
        SetNodeListUser(NodeListUser::Setup);
        dos::TextFile f;
        f.Reset("C:\\PROC\\SELF\\MEM");
        ReadNodeEntry(f);
    });
    EXPECT_EQ(setup.exitCode, 1);
    EXPECT_EQ(setup.out,
              "[]\n[Error in NODES.CTL file, please inform the SysOp.]\n"
              "[The error occurs on a node's address.]\n");
}

// A list that fails to read is reported, never taken for a short list: a
// rewrite of it would lose the entries that could not be read.
TEST_F(NodeListTest, UnreadableListIsReportedByEveryReader) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail reads";
    // Through the link, NODES.CTL opens but its reads fail, which sets this case apart from a
    // missing list.
    fs::create_symlink("/proc/self/mem", P("nodes.ctl"));
    StdLines plain;
    SetNodeListLineWriter(plain);
    // The leading line end is the empty first line of the Setup report, here written without
    // marks.
    const std::string setupReport =
        "\nError in NODES.CTL file, please inform the SysOp.\nThe error occurs on a node's address.\n";
    struct Case {
        const char* what;
        std::function<void()> fn;
        int code;
        std::string out;
    };
    const Case cases[] = {
        {"delete", [] { SetNodeListUser(NodeListUser::Setup); DeleteNodeEntry(1); }, 1, setupReport},
        {"replace", [] { SetNodeListUser(NodeListUser::Setup); ReplaceNodeEntry(2, NodeEntry{}); },
         1, setupReport},
        {"list", [] { SetNodeListUser(NodeListUser::Setup); ListNodes(); }, 1, setupReport},
        {"find",
         [] {
             // This case leaves the user at Tool, as SetUp chose it, so it expects exit code 2 and
             // the other wording.
             dos::TextFile f;
             f.Reset("NODES.CTL");
             NodeEntry e;
             FindNodeEntry(f, "1:2/3", e);
         },
         2, "\n\xFE ERROR: in NODES.CTL file.\nThe error occurs on a node's address.\n"},
    };
    for (const Case& c : cases) {
        const ChildResult r = RunInChild(c.fn);
        EXPECT_EQ(r.exitCode, c.code) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        // A finished rewrite would have renamed the link to the backup and put a plain file in its
        // place. That the link is still there, with no backup and no temporary file, shows that
        // the rewrite stopped before touching the list.
        EXPECT_TRUE(fs::is_symlink(P("nodes.ctl")));
        EXPECT_FALSE(fs::exists(P("nodes.bak")));
        EXPECT_FALSE(fs::exists(P("nodes.$$$")));
    }
}

TEST_F(NodeListTest, ErrorReportTexts) {
    const char* texts[] = {"a node's address.", "the name of a BBS.", "a BBS's code.",
                           "a path to a BBS's directory."};
    // Kinds 1 to 4 follow the first four lines of an entry: address, name, code and directory.
    // They count from 1, hence texts[kind - 1].
    for (int kind = 1; kind <= 4; ++kind) {
        const ChildResult r = RunInChild([kind] { ReportNodeListError(kind); });
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, std::string("\n\xFE ERROR: in NODES.CTL file.\nThe error occurs on ") +
                             texts[kind - 1] + "\n");
        const ChildResult s = RunInChild([kind] {
            StdLines plain;
            SetNodeListLineWriter(plain);
            // The user is given as an argument here, and it wins over the Tool set in SetUp.
            ReportNodeListError(kind, NodeListUser::Setup);
        });
        EXPECT_EQ(s.exitCode, 1);
        EXPECT_EQ(s.out, std::string("\nError in NODES.CTL file, please inform the SysOp.\n"
                                     "The error occurs on ") +
                             texts[kind - 1] + "\n");
    }
}

// ---------------------------------------------------------------------------
// Listing and appending

TEST_F(NodeListTest, ListPausesBeforeEveryTenth) {
    WriteFile(P("nodes.ctl"), List(1, 25));
    ListNodes();
    // 25 entries and two pauses, one before entry 10 and one before entry 20, make 27.
    ASSERT_EQ(lines_.size(), 27u);
    // The name is filled up to 40 columns: BBS 1 has 5 characters and takes 35 blanks, BBS 10 has
    // 6 and takes 34. The number in front is not part of that width, so the addresses move one
    // column to the right from entry 10 on.
    EXPECT_EQ(lines_[0], "1) BBS 1" + std::string(35, ' ') + "(1:2/1)");
    EXPECT_EQ(lines_[8].substr(0, 3), "9) ");
    EXPECT_EQ(lines_[9], "<pause>");
    EXPECT_EQ(lines_[10], "10) BBS 10" + std::string(34, ' ') + "(1:2/10)");
    // Entries 1 to 9 take places 0 to 8, the first pause place 9 and entries 10 to 19 places 10 to
    // 19, so the second pause is at 20.
    EXPECT_EQ(lines_[20], "<pause>");
    EXPECT_EQ(lines_[21].substr(0, 4), "20) ");
    EXPECT_EQ(lines_[26].substr(0, 4), "25) ");
}

TEST_F(NodeListTest, ListWithoutFileAndWithLongName) {
    ListNodes();
    EXPECT_EQ(lines_, std::vector<std::string>{"ERROR: NODES.CTL not found."});
    lines_.clear();
    // A name of 50 characters is past the 40 columns. It is shown whole, and the address follows
    // with no blank between.
    WriteFile(P("nodes.ctl"), NodesCtlEntry("1:1/1", std::string(50, 'L'), "L", "", "N"));
    ListNodes();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "1) " + std::string(50, 'L') + "(1:1/1)");
}

TEST_F(NodeListTest, AppendCreatesThenAppends) {
    ASSERT_EQ(AppendNodeEntry(MakeEntry("1:2/3", "One")), 0);
    EXPECT_EQ(Ctl(), NodesCtlEntry("1:2/3", "One", "NEW", "C:\\ZAV\\NEW\\", "H"));
    ASSERT_EQ(AppendNodeEntry(MakeEntry("1:2/4", "Two")), 0);
    EXPECT_EQ(Ctl(), NodesCtlEntry("1:2/3", "One", "NEW", "C:\\ZAV\\NEW\\", "H") +
                         NodesCtlEntry("1:2/4", "Two", "NEW", "C:\\ZAV\\NEW\\", "H"));
    // An existing list in another case is appended to, not doubled.
    fs::rename(P("nodes.ctl"), P("Nodes.Ctl"));
    ASSERT_EQ(AppendNodeEntry(MakeEntry("1:2/5", "Three")), 0);
    // One name in the directory proves that the append found the list under its other spelling. A
    // second file would split the list in two on a host that tells case apart.
    EXPECT_EQ(testsupport::ListDir(dir_.path()), std::vector<std::string>{"Nodes.Ctl"});
}

TEST_F(NodeListTest, AppendAfterALastLineWithoutLineEnd) {
    // A list edited by hand whose flag line has no CR LF: the new entry
    // still starts a line of its own, and both entries read back whole.
    const std::string first = NodesCtlEntry("1:2/3", "One", "ONE", "C:\\ZAV\\A\\", "C");
    // Drops the closing CR LF, so the text ends with the flag letter C.
    const std::string bare = first.substr(0, first.size() - 2);
    const std::string added = NodesCtlEntry("7:7/7", "Two", "NEW", "C:\\ZAV\\NEW\\", "H");
    struct Case {
        const char* what;
        std::string before, after;
    };
    // A missing line end is supplied as CR LF, and an end mark is dropped, since text after it
    // would not be read. A lone LF or CR already ends the line and stays as it is, with nothing
    // added.
    const Case cases[] = {
        {"no line end", bare, first + added},
        {"a Ctrl-Z end mark after it", bare + "\x1A", first + added},
        {"LF alone", bare + "\n", bare + "\n" + added},
        {"CR alone", bare + "\r", bare + "\r" + added},
        {"CR LF", first, first + added},
        {"CR LF and an end mark", first + "\x1A", first + added},
        {"a long list", List(1, 30) + bare, List(1, 30) + first + added},
    };
    for (const Case& c : cases) {
        WriteFile(P("nodes.ctl"), c.before);
        ASSERT_EQ(AppendNodeEntry(MakeEntry("7:7/7", "Two")), 0) << c.what;
        EXPECT_EQ(Ctl(), c.after) << c.what;
        dos::TextFile f;
        ASSERT_EQ(f.Reset("NODES.CTL"), 0);
        NodeEntry e;
        // Had the new address run on behind the old flag as C7:7/7, the reader would take it for
        // the flag line of the first entry and this search would miss it.
        ASSERT_TRUE(FindNodeEntry(f, "7:7/7", e)) << c.what;
        EXPECT_EQ(e.BbsName, "Two") << c.what;
        EXPECT_EQ(e.MailFlag, 'H') << c.what;
    }
}

// ---------------------------------------------------------------------------
// Rewriting

TEST_F(NodeListTest, DeleteThirdOfFive) {
    WriteFile(P("nodes.ctl"), List(1, 5));
    const NodeRewriteResult r = DeleteNodeEntry(3);
    EXPECT_EQ(r.Status, NodeRewrite::Done);
    EXPECT_EQ(Ctl(), List(1, 5, 3));
    EXPECT_EQ(Bak(), List(1, 5));
    EXPECT_FALSE(fs::exists(P("nodes.$$$")));
    // A rewrite that succeeds says nothing; lines and pauses are for the failures.
    EXPECT_TRUE(lines_.empty());

    // A second rewrite keeps the list just replaced, not the older one.
    EXPECT_EQ(DeleteNodeEntry(1).Status, NodeRewrite::Done);
    // The number is the place in the list as it stands now, not something stored in the entry:
    // after the first deletion, entry 1 is still 1:2/1, and 2, 4 and 5 remain.
    EXPECT_EQ(Ctl(), Numbered(2) + Numbered(4) + Numbered(5));
    EXPECT_EQ(Bak(), List(1, 5, 3));
}

TEST_F(NodeListTest, DeleteFirstLastAndOnly) {
    WriteFile(P("nodes.ctl"), List(1, 5));
    EXPECT_EQ(DeleteNodeEntry(5).Status, NodeRewrite::Done);
    EXPECT_EQ(Ctl(), List(1, 4));
    WriteFile(P("nodes.ctl"), List(1, 1));
    EXPECT_EQ(DeleteNodeEntry(1).Status, NodeRewrite::Done);
    EXPECT_EQ(Ctl(), "");
    // Deleting the sole entry is an ordinary rewrite: the list ends up with no entries, and the
    // backup holds the one that went.
    EXPECT_EQ(Bak(), List(1, 1));
}

TEST_F(NodeListTest, ReplaceGivesTheOldEntryAndWritesTheNew) {
    WriteFile(P("nodes.ctl"), List(1, 5));
    NodeEntry seen;
    // The callback gets the entry as it was read and returns what to write in its place. It copies
    // the old one out, so the test can check what was handed over, and changes two fields; the
    // others must come through untouched.
    const NodeRewriteResult r = ReplaceNodeEntry(2, [&seen](const NodeEntry& old) {
        seen = old;
        NodeEntry e = old;
        e.BbsName = "Renamed";
        e.MailFlag = 'I';
        return std::optional<NodeEntry>(e);
    });
    EXPECT_EQ(r.Status, NodeRewrite::Done);
    EXPECT_EQ(seen.Address, "1:2/2");
    EXPECT_EQ(seen.MailFlag, 'C');
    EXPECT_EQ(Ctl(), Numbered(1) + NodesCtlEntry("1:2/2", "Renamed", "B2", "C:\\ZAV\\B2\\", "I") +
                         List(3, 5));
    EXPECT_EQ(Bak(), List(1, 5));

    // The other overload takes a finished entry and needs no callback. Replacing the last entry
    // also checks that nothing is written after it.
    EXPECT_EQ(ReplaceNodeEntry(5, MakeEntry("9:9/9", "Last")).Status, NodeRewrite::Done);
    EXPECT_EQ(Ctl(), Numbered(1) + NodesCtlEntry("1:2/2", "Renamed", "B2", "C:\\ZAV\\B2\\", "I") +
                         List(3, 4) + NodesCtlEntry("9:9/9", "Last", "NEW", "C:\\ZAV\\NEW\\", "H"));
}

// A rewritten list keeps the spelling its file had on the host.
TEST_F(NodeListTest, ARewrittenListKeepsItsSpelling) {
    // The upper-case name differs from the one the other tests use. Both spellings are checked
    // afterwards, since a host that tells case apart could hold two lists.
    WriteFile(P("NODES.CTL"), List(1, 3));
    EXPECT_EQ(ReplaceNodeEntry(2, MakeEntry("9:9/9", "Other")).Status, NodeRewrite::Done);
    EXPECT_TRUE(fs::exists(P("NODES.CTL")));
    EXPECT_FALSE(fs::exists(P("nodes.ctl")));
    EXPECT_EQ(ReadFile(P("NODES.CTL")), Numbered(1) + NodesCtlEntry("9:9/9", "Other", "NEW", "C:\\ZAV\\NEW\\", "H") + List(3, 3));
}

TEST_F(NodeListTest, AbandonedEditChangesNothing) {
    WriteFile(P("nodes.ctl"), List(1, 5));
    // With a backup already there, the test can see that an abandoned edit leaves it alone. An
    // empty optional from the callback is what abandons the edit.
    WriteFile(P("nodes.bak"), "older list");
    const NodeRewriteResult r =
        ReplaceNodeEntry(4, [](const NodeEntry&) { return std::optional<NodeEntry>(); });
    EXPECT_EQ(r.Status, NodeRewrite::Abandoned);
    EXPECT_EQ(Ctl(), List(1, 5));
    EXPECT_EQ(Bak(), "older list");
    EXPECT_FALSE(fs::exists(P("nodes.$$$")));
}

TEST_F(NodeListTest, MissingEntryOrFile) {
    DeleteNodeEntry(1);
    EXPECT_EQ(lines_, (std::vector<std::string>{" ERROR: Could not open NODES.CTL", "<pause>"}));
    EXPECT_FALSE(fs::exists(P("nodes.ctl")));
    EXPECT_FALSE(fs::exists(P("nodes.bak")));

    WriteFile(P("nodes.ctl"), List(1, 3));
    // 4 is one past the end of three entries, 0 and -1 lie before the first. Both ways of
    // rewriting must refuse them with a message and a pause, and leave no backup or temporary
    // file.
    for (int n : {4, 0, -1}) {
        lines_.clear();
        EXPECT_EQ(DeleteNodeEntry(n).Status, NodeRewrite::NotFound) << n;
        EXPECT_EQ(lines_, (std::vector<std::string>{"The BBS you chose to edit was not found.",
                                                    "<pause>"}));
        lines_.clear();
        EXPECT_EQ(ReplaceNodeEntry(n, MakeEntry("1:1/1", "x")).Status, NodeRewrite::NotFound);
        EXPECT_EQ(lines_.size(), 2u);
    }
    EXPECT_EQ(Ctl(), List(1, 3));
    EXPECT_FALSE(fs::exists(P("nodes.bak")));
    EXPECT_FALSE(fs::exists(P("nodes.$$$")));
}

TEST_F(NodeListTest, ListEndingInsideAnEntry) {
    // The last entry stops after its third line: it is still an entry.
    WriteFile(P("nodes.ctl"), List(1, 2) + "1:2/3\r\nPartial\r\nPAR\r\n");
    EXPECT_EQ(DeleteNodeEntry(2).Status, NodeRewrite::Done);
    // The rewrite writes the partial entry out in full: the missing directory becomes an empty
    // line and the missing flag a blank, so it has five lines again.
    EXPECT_EQ(Ctl(), Numbered(1) + NodesCtlEntry("1:2/3", "Partial", "PAR", "", " "));
}

TEST_F(NodeListTest, TemporaryFileInTheWayLeavesTheListIntact) {
    WriteFile(P("nodes.ctl"), List(1, 5));
    WriteFile(P("nodes.bak"), "older list");
    // A directory of that name keeps the temporary file from being created, so the rewrite fails
    // before the list or its backup is touched.
    fs::create_directory(P("nodes.$$$"));
    const NodeRewriteResult r = DeleteNodeEntry(3);
    EXPECT_EQ(r.Status, NodeRewrite::Failed);
    EXPECT_NE(r.Error, 0);
    EXPECT_EQ(Ctl(), List(1, 5));
    EXPECT_EQ(Bak(), "older list");
    // Clearing up after the failure must not remove something the rewrite did not create.
    EXPECT_TRUE(fs::is_directory(P("nodes.$$$")));
}

TEST_F(NodeListTest, BackupThatCannotGoLeavesTheListIntact) {
    WriteFile(P("nodes.ctl"), List(1, 5));
    fs::create_directory(P("nodes.bak"));
    // A file inside keeps the directory from being deleted or replaced by a rename. The temporary
    // copy is removed again, and the list keeps its name and content.
    WriteFile(P("nodes.bak") / "x", "x");
    const NodeRewriteResult r = DeleteNodeEntry(3);
    EXPECT_EQ(r.Status, NodeRewrite::Failed);
    EXPECT_EQ(Ctl(), List(1, 5));
    EXPECT_FALSE(fs::exists(P("nodes.$$$")));
}

// A disk that fills while the temporary copy is written: the write fails
// (the file size limit stands in for the full disk) and the list stays.
TEST_F(NodeListTest, WriteFailureLeavesTheListIntact) {
    const std::string list = List(1, 40);
    WriteFile(P("nodes.ctl"), list);
    WriteFile(P("nodes.bak"), "older list");
    const ChildResult r = RunInChild(
        [] {
            const NodeRewriteResult res = ReplaceNodeEntry(30, MakeEntry("1:1/1", "x"));
            // The exit code carries both results: 41 is a failure with error 101, 40 a failure
            // with another error, and 10 a rewrite that did not fail.
            _exit(res.Status == NodeRewrite::Failed ? 40 + (res.Error == 101 ? 1 : 0) : 10);
        },
        100);
    EXPECT_EQ(r.exitCode, 41);  // failed, with the DOS write error
    EXPECT_EQ(Ctl(), list);
    EXPECT_EQ(Bak(), "older list");
    EXPECT_FALSE(fs::exists(P("nodes.$$$")));
}

TEST(MailFlagLetterTest, EitherCase) {
    EXPECT_EQ(MailFlagFromLetter('c'), MailFlag::Crash);
    EXPECT_EQ(MailFlagFromLetter('H'), MailFlag::Hold);
    EXPECT_EQ(MailFlagFromLetter('i'), MailFlag::Immediate);
    EXPECT_EQ(MailFlagFromLetter('N'), MailFlag::Normal);
    // A blank is what the reader gives for a missing flag line, so such an entry has no mail flag
    // rather than a normal one.
    EXPECT_EQ(MailFlagFromLetter(' '), std::nullopt);
    EXPECT_EQ(MailFlagFromLetter('x'), std::nullopt);
    // 65535 must come out as itself and not as -1, and a zero in the middle is printed, not left
    // out.
    EXPECT_EQ(AddressText(65535, 0, 7), "65535:0/7");
}

}  // namespace
