// Every write of the dialogs takes the game directory's lock ZAV.LCK, only
// once the sysop has answered. While another program (here the test) holds
// it, the dialog says so in one line, waits for a key and changes nothing.
#include "write_lock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "dialogs.h"
#include "dos/lock.h"
#include "setup_dialog_fixture.h"
#include "zav/gamelock.h"
#include "zav/io/windows.h"

namespace {

using namespace zav::setup;
using testsupport::NodesCtlEntry;
using setuptest::SetupDialogTest;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Every file below the directory with its bytes, the lock file left out.
std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        // The name is in lower case because a lock asked for as ZAV.LCK appears on disk as
        // zav.lck.
        if (name == "zav.lck") continue;
        // Directories are entered too, so one that is created or removed shows as a difference
        // even when it is empty.
        files[name] = e.is_regular_file() ? testsupport::ReadFile(e.path()) : "<dir>";
    }
    return files;
}

// The game directory (the current one) as the cases prepare it.
struct Game {
    fs::path root;
    // Dir gives the form stored in the control files, to which a file name can be added directly,
    // as in Dir("") + "ABC.REP". Typed gives the form entered at a prompt.
    std::string Dir(const std::string& name) const { return testsupport::DosPath(root / name, true); }
    std::string Typed(const std::string& name) const { return testsupport::DosPath(root / name, false); }
    void Put(const std::string& name, const std::string& bytes) const { WriteFile(root / name, bytes); }
    // A ZAV.CFG whose every answer the installation accepts with Enter.
    void FullConfig() const {
        const std::string net = Dir("net");
        std::string s;
        for (const std::string& l : std::initializer_list<std::string>{"", "1:100/1", Dir(""), net, net, "ABC", "Yes", "7", "10", "10", "2", "No",
                                     "0", "No", "Yes", "12", "60", net, "Yes", "No", "FrontDoor", "Yes", "200",
                                     "5000000"})
            s += l + "\r\n";
        Put("zav.cfg", s);
    }
    void ThreeNodes() const {
        // The three nodes share one directory and differ in address, name, code and final letter.
        const std::string bbs = Dir("bbs");
        Put("nodes.ctl", NodesCtlEntry("1:200/1", "Alpha", "ALP", bbs, "C") + NodesCtlEntry("1:200/2", "Beta", "BET", bbs, "H") +
                             NodesCtlEntry("1:200/3", "Gamma", "GAM", bbs, "N"));
    }
};

// The steps take the Game as an argument because the table is built before a test has its
// directory, so no path can be written into it.
struct Case {
    const char* name;
    std::function<void(const Game&)> prepare;
    std::function<std::string(const Game&)> keys;  // the last one answers the busy line
    std::function<void(const Game&)> run;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::function<std::string(const Game&)> Keys(const std::string& keys) {
    // The text is captured by value, since the returned function lives on in the table after the
    // argument is gone.
    return [keys](const Game&) { return keys; };
}
void Nothing(const Game&) {}

const Case kCases[] = {
    {"Installation", [](const Game& g) { g.FullConfig(); }, Keys(std::string(19, '\r') + "f" "\r\r\r\r" "x"),
     [](const Game&) { InstallDialog(); }},
    {"DropFileName", Nothing, Keys(" \r" "The Final Frontier\r" "x"), [](const Game&) { DropFileDialog(); }},
    {"DropFileErase", [](const Game& g) { g.Put("bbsname.dat", "Old\r\n"); }, Keys(" \r" "x"),
     [](const Game&) { DropFileDialog(); }},
    {"MultiNodeWrite", Nothing,
     [](const Game& g) { return "r\r" + g.Typed("") + "\r" + g.Typed("bbs") + "\r" "\r" "x"; },
     [](const Game&) { MultiNodeDialog(); }},
    {"MultiNodeErase", [](const Game& g) { g.Put("mnode.ctl", "C:\\\r\nC:\\\r\nOther\r\n"); }, Keys("n\r" "x"),
     [](const Game&) { MultiNodeDialog(); }},
    {"Reset",
     [](const Game& g) {
         // Files are placed in the game directory and in the node's directory, so a change in
         // either shows in the comparison.
         for (const char* f : {"zav.dat", "local.atk", "config.zav"}) g.Put(f, "state");
         g.Put("bbs/ALP0001.REP", "x");
         g.Put("nodes.ctl", NodesCtlEntry("1:200/1", "Alpha", "ALP", g.Dir("bbs"), "C"));
     },
     Keys("y" "x"), [](const Game&) { ResetDialog(); }},
    {"NodeListAdd", Nothing, Keys("A" "Beta BBS\r" "1:200/2\r" "be\r" "\r" "\r" "\r" "x"),
     [](const Game&) { NodeListDialog(); }},
    {"NodeListEdit", [](const Game& g) { g.ThreeNodes(); },
     Keys("E" "2\r" "\x19Second\r" "\r" "\r" "\r" "\x19n\r" "x"), [](const Game&) { NodeListDialog(); }},
    {"NodeListDelete", [](const Game& g) { g.ThreeNodes(); }, Keys("D" "2\r" "x"),
     [](const Game&) { NodeListDialog(); }},
    {"RouteCreate", [](const Game& g) { g.ThreeNodes(); }, Keys("x" "\r\r" "\r\r" "\r\r" "x" "0\r"),
     [](const Game&) { RouteDialog(); }},
    {"RouteVia",
     [](const Game& g) {
         // Only Alpha and Beta get a block in route.cfg; Gamma is a node without one.
         g.ThreeNodes();
         g.Put("route.cfg", "; Alpha\r\n*1:100/1\r\n%1:200/1\r\n#C\r\n?1:200/1\r\n;\r\n; Beta\r\n*1:100/1\r\n"
                            "%1:200/2\r\n#H\r\n?1:200/2\r\n;\r\n; End of File\r\n");
     },
     Keys("x" "1\r" "\r" "2\r" "\r" "\r" "x"), [](const Game&) { RouteDialog(); }},
    {"ConnectionNetmail", [](const Game& g) { g.Put("abc.rep", "rep"); }, Keys("x"),
     [](const Game& g) { SendConnectionNetmail(g.Dir("") + "ABC.REP", "2:250/17", 'C'); }},
};

class WriteLockTest : public SetupDialogTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        // Each case runs into the held lock, so the wait is cut to 10 milliseconds to keep the
        // suite fast.
        SetWriteLockWait(10);
        WriteConfig();
        fs::create_directories(dir_ / "bbs");
    }
    void TearDown() override {
        // The wait outlives the fixture, so without this later tests in the same process would
        // keep the short one.
        SetWriteLockWait(zav::kGameLockWaitMilliseconds);
        SetupDialogTest::TearDown();
    }
};

TEST_P(WriteLockTest, ABusyLockChangesNothing) {
    const Case& c = GetParam();
    const Game game{dir_.path()};
    c.prepare(game);
    dos::FileLock other;
    // An assertion, because without the lock the dialog would simply write and the rest would mean
    // nothing. The lock has to exclude a second holder even within one process.
    ASSERT_EQ(other.Acquire("ZAV.LCK", 0), 0);
    // Taken after prepare, so the files a case sets up belong to the expected state.
    const auto before = Files(dir_.path());

    Type(c.keys(game));
    c.run(game);
    // No key left over shows that the dialog really waited for one after the busy line.
    EXPECT_EQ(KeysLeft(), 0u);
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    EXPECT_NE(Said().find(std::string(kWriteLockBusy) + "\r\n"), std::string::npos) << Said();
    EXPECT_EQ(Files(dir_.path()), before);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryWrite, WriteLockTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The same writes go through once the lock is free; the dialog lets it go
// again as soon as the write is done.
TEST_F(SetupDialogTest, AFreeLockIsTakenForTheWriteAndLetGo) {
    WriteConfig();
    for (const char* f : {"zav.dat", "config.zav"}) WriteFile(dir_ / f, "state");
    Type("y" "x");
    ResetDialog();
    EXPECT_FALSE(Exists("zav.dat"));
    // The lock file stays behind after the release, so its presence says nothing. Only the second
    // lock, taken without waiting, proves that the dialog let go.
    EXPECT_TRUE(Exists("zav.lck"));
    dos::FileLock after;
    EXPECT_EQ(after.Acquire("ZAV.LCK", 0), 0);
}

}  // namespace
