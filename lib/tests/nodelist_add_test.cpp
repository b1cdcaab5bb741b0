// An addition to NODES.CTL written whole: the same lines as an append, and
// on any failure the list as it was.
#include "zav/nodelist_add.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "dos/drives.h"
#include "testsupport/testsupport.h"

namespace {

using namespace zav;
using testsupport::ReadFile;
using testsupport::RunInChild;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;
using testsupport::NodesCtlEntry;

std::string List(int n) {
    std::string s;
    for (int k = 1; k <= n; ++k)
        s += NodesCtlEntry("1:2/" + std::to_string(k), "BBS " + std::to_string(k), "B", "C:\\ZAV\\B\\", "C");
    return s;
}

NodeEntry New() {
    NodeEntry e;
    e.Address = "7:7/7";
    e.BbsName = "Two";
    e.Code = "NEW";
    e.Directory = "C:\\ZAV\\NEW\\";
    e.MailFlag = 'H';
    return e;
}

class NodeListAddTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        dos::LoadDriveTable("C=/");
    }
    void TearDown() override { fs::current_path(old_); }
    std::string Ctl() { return ReadFile(dir_ / "nodes.ctl"); }
    TempDir dir_;
    fs::path old_;
};

TEST_F(NodeListAddTest, TheSameLinesAsAnAppend) {
    const std::string first = NodesCtlEntry("1:2/3", "One", "ONE", "C:\\ZAV\\A\\", "C");
    const std::string bare = first.substr(0, first.size() - 2);
    const std::string added = NodesCtlEntry("7:7/7", "Two", "NEW", "C:\\ZAV\\NEW\\", "H");
    struct Case {
        const char* what;
        std::string before, after;
    };
    const Case cases[] = {
        {"an ordinary list", first, first + added},
        {"no line end", bare, first + added},
        {"a Ctrl-Z end mark after it", bare + "\x1A", first + added},
        {"LF alone", bare + "\n", bare + "\n" + added},
        {"CR alone", bare + "\r", bare + "\r" + added},
        {"CR LF and an end mark", first + "\x1A", first + added},
        {"an end mark further back than 128 bytes stays", "\x1A" + List(10), "\x1A" + List(10) + added},
        {"an empty list", "", added},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir_ / "nodes.ctl", c.before);
        ASSERT_EQ(AddNodeEntry(New()), 0);
        EXPECT_EQ(Ctl(), c.after);
    }
    EXPECT_EQ(testsupport::ListDir(dir_.path()), std::vector<std::string>{"nodes.ctl"});
}

TEST_F(NodeListAddTest, CreatesTheListAndKeepsTheNameOfAnExistingOne) {
    ASSERT_EQ(AddNodeEntry(New()), 0);
    EXPECT_EQ(Ctl(), NodesCtlEntry("7:7/7", "Two", "NEW", "C:\\ZAV\\NEW\\", "H"));
    fs::rename(dir_ / "nodes.ctl", dir_ / "Nodes.Ctl");
    ASSERT_EQ(AddNodeEntry(New()), 0);
    EXPECT_EQ(testsupport::ListDir(dir_.path()), std::vector<std::string>{"Nodes.Ctl"});
    EXPECT_EQ(ReadFile(dir_ / "Nodes.Ctl"), NodesCtlEntry("7:7/7", "Two", "NEW", "C:\\ZAV\\NEW\\", "H") +
                                                NodesCtlEntry("7:7/7", "Two", "NEW", "C:\\ZAV\\NEW\\", "H"));
}

TEST_F(NodeListAddTest, AReadOnlyListIsRefused) {
    // Read-only is the DOS attribute, the owner's write bit: the check
    // honours it even for root, whose writes would ignore it.
    WriteFile(dir_ / "nodes.ctl", List(2));
    fs::permissions(dir_ / "nodes.ctl", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(AddNodeEntry(New()), 5);
    EXPECT_EQ(Ctl(), List(2));
    EXPECT_FALSE(fs::exists(dir_ / "nodes.$$$"));
}

// A disk that fills while the new list is written (the file size limit
// stands in for it): the old list stays whole and nothing is left behind.
TEST_F(NodeListAddTest, AFullDiskLeavesTheListAsItWas) {
    const std::string list = List(40);
    WriteFile(dir_ / "nodes.ctl", list);
    const auto r = RunInChild([] { _exit(AddNodeEntry(New()) == 101 ? 41 : 10); }, list.size() + 10);
    EXPECT_EQ(r.exitCode, 41);
    EXPECT_EQ(Ctl(), list);
    EXPECT_FALSE(fs::exists(dir_ / "nodes.$$$"));
}

}  // namespace
