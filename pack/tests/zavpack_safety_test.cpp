// What the packer does when things go wrong around it: another run in the
// same game directory, files that vanish or cannot be read or deleted while
// it packs (injected through the preloaded fault shim), and packets from a
// careless or hostile peer. In every case no traffic is lost, nothing is
// reported as a success that was not one, and nothing from outside reaches
// the terminal or the game's own files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "pack_fixture.h"
#include "zav/gamelock.h"
#include "zav/lzh_codec.h"

namespace {

using namespace packtest;

// The environment that preloads the fault shim into the program.
std::map<std::string, std::string> Faults(std::map<std::string, std::string> faults) {
    faults["LD_PRELOAD"] = FAULTSHIM;
    // A sanitizer build's run-time would otherwise insist on being first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    faults["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    return faults;
}

class SafetyTest : public GameDirTest {
protected:
    void SetUp() override {
        GameDirTest::SetUp();
        Node("1:2/3", "C");
        Node("1:2/4", "H");
    }

    std::vector<std::string> List(const std::string& rel) const { return testsupport::ListDir(Host(rel)); }

    // The packets in ROUTE, with their members (name in lower case, as
    // extracted, to contents).
    std::map<std::string, std::map<std::string, std::string>> Packets() const {
        std::map<std::string, std::map<std::string, std::string>> packets;
        for (const auto& name : List("ROUTE")) packets[name] = ArchiveMembers(Host("ROUTE/" + name));
        return packets;
    }

    void ExpectLeftOutWhenOpenFails(int error);
};

// ---------------------------------------------------------------- one run at a time

// Holds the game directory's lock as another run would.
class LockHolder {
public:
    explicit LockHolder(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CREAT, 0666)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~LockHolder() { ::close(fd_); }

private:
    int fd_;
};

TEST_F(SafetyTest, ASecondRunWaitsThenEndsChangingNothing) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"ZZZ00901.REP", "from afar"}}));
    // An update of another run in progress, which a recovery would undo.
    WriteFile(Host("ROUTE/PKTBBBBB.)1("), StoredPacket({{"ZZZ00102.REP", "earlier"}}));
    const auto netmail = List("NETMAIL");
    const auto route = List("ROUTE");
    LockHolder other(Host("GAME/zav.lck"));
    for (const char* mode : {"/P", "/U"}) {
        const RunResult r = Zavpack(mode);
        EXPECT_EQ(r.exitCode, 4) << mode << "\n" << r.out;
        EXPECT_EQ(r.out, kBanner + Notice(zav::kGameLockBusy)) << mode;
    }
    EXPECT_EQ(List("NETMAIL"), netmail);
    EXPECT_EQ(List("OUT"), std::vector<std::string>{"ZZZ00101.REP"});
    EXPECT_EQ(List("ROUTE"), route);
    EXPECT_EQ(List("INBOUND"), std::vector<std::string>{"PKTAAAAA.ZAV"});
}

TEST_F(SafetyTest, AKilledHolderLeavesNoLock) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string lockFile = Host("GAME/ZAV.LCK").string();
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_TRUE(fs::exists(lockFile));  // the file stays; its lock went with the holder

    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(List("OUT"), std::vector<std::string>{});
}

// ---------------------------------------------------------------- files that fail while packing

// A file that vanished or cannot be opened after it was listed stays out of
// the packet with its message, for the next run; the others are packed.
void SafetyTest::ExpectLeftOutWhenOpenFails(int error) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    GameFile(4, "ZZZ00103.ATK", {1, 2, 3});
    const RunResult r = Zavpack("/P", Faults({{"FAULTSHIM_OPEN", "zzz00102.ret:" + std::to_string(error)}}));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(Notice("Not packed, kept for the next run: G:\\OUT\\ZZZ00102.RET")), std::string::npos)
        << r.out;
    const auto packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets.begin()->second,
              (std::map<std::string, std::string>{{"zzz00101.rep", Contents("ZZZ00101.REP")},
                                                  {"zzz00103.atk", Contents("ZZZ00103.ATK")}}));
    EXPECT_EQ(List("OUT"), std::vector<std::string>{"ZZZ00102.RET"});
    EXPECT_TRUE(fs::exists(Netmail("3.msg")));
    EXPECT_FALSE(fs::exists(Netmail("2.msg")));
    EXPECT_FALSE(fs::exists(Netmail("4.msg")));

    // The next run adds it to the packet, which is still attached.
    const RunResult again = Zavpack("/P");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets().begin()->second.size(), 3u);
    EXPECT_EQ(List("OUT"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Netmail("3.msg")));
}

// A message that another program takes away after the folder was read is
// not packed and stops nothing; one that is there but cannot be opened
// stops the run before anything changes.
TEST_F(SafetyTest, AMessageTakenAwayIsPassedOverOneThatCannotBeOpenedStopsTheRun) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    GameFile(4, "ZZZ00103.ATK", {1, 2, 3});
    const RunResult taken = Zavpack("/P", Faults({{"FAULTSHIM_VANISH", "3.msg"}}));
    EXPECT_EQ(taken.exitCode, 0) << taken.out;
    const auto packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets.begin()->second,
              (std::map<std::string, std::string>{{"zzz00101.rep", Contents("ZZZ00101.REP")},
                                                  {"zzz00103.atk", Contents("ZZZ00103.ATK")}}));
    EXPECT_EQ(List("OUT"), std::vector<std::string>{"ZZZ00102.RET"});  // whoever took the message has it

    GameFile(5, "ZZZ00104.SPY", {1, 2, 3});
    const auto netmail = List("NETMAIL");
    const RunResult shut = Zavpack("/P", Faults({{"FAULTSHIM_OPEN", "5.msg:" + std::to_string(EACCES)}}));
    EXPECT_EQ(shut.exitCode, 2) << shut.out;
    EXPECT_NE(shut.out.find(Notice("ERROR: Could not open 5.MSG")), std::string::npos) << shut.out;
    EXPECT_EQ(List("NETMAIL"), netmail);
    EXPECT_EQ(List("OUT"), (std::vector<std::string>{"ZZZ00102.RET", "ZZZ00104.SPY"}));
}

TEST_F(SafetyTest, AFileThatVanishedStaysWithItsMessage) { ExpectLeftOutWhenOpenFails(ENOENT); }
TEST_F(SafetyTest, AFileThatCannotBeOpenedStaysWithItsMessage) { ExpectLeftOutWhenOpenFails(EACCES); }

// A read that fails half way fails the packet: nothing that was to go into
// it is deleted, and no packet is left.
TEST_F(SafetyTest, AReadFailureFailsThePacketAndDeletesNothing) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    const RunResult r = Zavpack("/P", Faults({{"FAULTSHIM_READ", "ZZZ00102.RET"}}));
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Pack failed due to error: 100")), std::string::npos) << r.out;
    EXPECT_EQ(List("OUT"), (std::vector<std::string>{"ZZZ00101.REP", "ZZZ00102.RET"}));
    EXPECT_EQ(List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg"}));
    EXPECT_EQ(List("ROUTE"), std::vector<std::string>{});
}

// The same among files that are read ahead of their turn: the failure
// comes at the file's turn, as when each file is read then.
TEST_F(SafetyTest, AReadFailureAmongFilesReadAheadFailsThePacket) {
    Install();
    const std::vector<std::string> names = {"ZZZ00101.REP", "ZZZ00102.RET", "ZZZ00103.ATK", "ZZZ00104.SPY",
                                            "ZZZ00105.REP"};
    for (size_t i = 0; i < names.size(); ++i) GameFile(static_cast<int>(i) + 2, names[i], {1, 2, 3});
    const RunResult r = Zavpack("/P", Faults({{"FAULTSHIM_READ", "ZZZ00102.RET"}}));
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Pack failed due to error: 100")), std::string::npos) << r.out;
    EXPECT_EQ(List("OUT"), names);
    EXPECT_EQ(List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));
    EXPECT_EQ(List("ROUTE"), std::vector<std::string>{});
}

// A packet that fails after another was sent ends the run, but the sent
// packet's deletions, under way meanwhile, are completed and reported.
TEST_F(SafetyTest, APacketThatFailsAfterOneWasSentLeavesThatOneDone) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    GameFile(4, "ZZZ00201.REP", {1, 2, 4});
    const RunResult r = Zavpack("/P", Faults({{"FAULTSHIM_READ", "ZZZ00201.REP"},
                                              {"FAULTSHIM_UNLINK", "3.msg:" + std::to_string(EBUSY)}}));
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Pack failed due to error: 100")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Could not delete 3.MSG, kept with G:\\OUT\\ZZZ00102.RET")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(List("OUT"), (std::vector<std::string>{"ZZZ00102.RET", "ZZZ00201.REP"}));
    EXPECT_EQ(List("NETMAIL"), (std::vector<std::string>{"3.msg", "4.msg", "5.msg"}));
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets().begin()->second.size(), 2u);
}

// A game message that cannot be deleted keeps its file: no message ever
// attaches a missing file (the packet holds a copy).
TEST_F(SafetyTest, AMessageThatCannotBeDeletedKeepsItsFile) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    const RunResult r = Zavpack("/P", Faults({{"FAULTSHIM_UNLINK", "3.msg:" + std::to_string(EBUSY)}}));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Could not delete 3.MSG, kept with G:\\OUT\\ZZZ00102.RET")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(List("OUT"), std::vector<std::string>{"ZZZ00102.RET"});
    EXPECT_TRUE(fs::exists(Netmail("3.msg")));
    EXPECT_FALSE(fs::exists(Netmail("2.msg")));

    // The next run adds the file to the packet again; the message is still
    // in the way, so the file stays with it.
    const RunResult again = Zavpack("/P", Faults({{"FAULTSHIM_UNLINK", "3.msg:" + std::to_string(EPERM)}}));
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(List("OUT"), std::vector<std::string>{"ZZZ00102.RET"});
    EXPECT_TRUE(fs::exists(Netmail("3.msg")));
}

// A packet's message that cannot be made durable (its folder cannot be
// flushed) ends the run before anything it sends is deleted; a packet made
// meanwhile for the next destination goes again, since nothing attaches it.
TEST_F(SafetyTest, AMessageThatCannotBeFlushedDeletesNothing) {
    Install();
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    GameFile(3, "ZZZ00102.RET", {1, 2, 3});
    GameFile(4, "ZZZ00201.REP", {1, 2, 4});
    const RunResult r = Zavpack("/P", Faults({{"FAULTSHIM_FSYNC", "NETMAIL:" + std::to_string(EIO)}}));
    EXPECT_EQ(r.exitCode, 101) << r.out;
    EXPECT_NE(r.out.find("Runtime error 101"), std::string::npos) << r.out;
    EXPECT_EQ(List("OUT"), (std::vector<std::string>{"ZZZ00101.REP", "ZZZ00102.RET", "ZZZ00201.REP"}));
    EXPECT_EQ(List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}));
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets().begin()->second.size(), 2u);
}

// Two attaches of one file name for one destination: the receiver would
// keep one file of that name. The first is packed, the second waits with
// its message for a later packet.
TEST_F(SafetyTest, TheSameFileNameTwiceGoesIntoTwoPackets) {
    Install();
    fs::create_directories(Host("OUT2"));
    GameFile(2, "ZZZ00101.REP", {1, 2, 3});
    WriteFile(Host("OUT2/ZZZ00101.REP"), "the second one");
    WriteMessage(3, "ZAV Inter-BBS", "G:\\OUT2\\ZZZ00101.REP", {1, 2, 3}, kGameAttr);
    const RunResult r = Zavpack("/P");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const bool firstPacked = !fs::exists(Host("OUT/ZZZ00101.REP"));  // the scan order decides which
    const std::string waiting = firstPacked ? "G:\\OUT2\\ZZZ00101.REP" : "G:\\OUT\\ZZZ00101.REP";
    EXPECT_NE(r.out.find(Notice("Same file name as another in this packet, kept for a later one: " + waiting)),
              std::string::npos)
        << r.out;
    auto packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    const std::string first = firstPacked ? Contents("ZZZ00101.REP") : "the second one";
    EXPECT_EQ(packets.begin()->second, (std::map<std::string, std::string>{{"zzz00101.rep", first}}));
    EXPECT_EQ(fs::exists(Host("OUT2/ZZZ00101.REP")), firstPacked);
    EXPECT_EQ(fs::exists(Netmail("3.msg")), firstPacked);
    EXPECT_EQ(fs::exists(Netmail("2.msg")), !firstPacked);

    // While that packet waits, the second stays out of it.
    const RunResult again = Zavpack("/P");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(Packets(), packets);

    // Once the mailer has sent it, the second gets a packet of its own.
    for (const auto& name : List("NETMAIL")) {
        if (ReadMessage(Netmail(name)).From() == "ZAV Pack v1.00") fs::remove(Netmail(name));
    }
    fs::remove(Host("ROUTE/" + packets.begin()->first));
    const RunResult later = Zavpack("/P");
    EXPECT_EQ(later.exitCode, 0) << later.out;
    packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    const std::string second = firstPacked ? "the second one" : Contents("ZZZ00101.REP");
    EXPECT_EQ(packets.begin()->second, (std::map<std::string, std::string>{{"zzz00101.rep", second}}));
    EXPECT_EQ(List("OUT"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Host("OUT2/ZZZ00101.REP")));
}

// A packet goes only once its files are on the disk: when the flush of
// the extracted files fails, the packets it was to take (one, or several
// unpacked while a flush was under way) stay for the next run, which
// extracts them again.
TEST_F(SafetyTest, APacketWhoseFilesCouldNotBeFlushedStays) {
    Install();
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"ZZZ00100.RET", "first"}, {"ZZZ00101.REP", "second"}}));
    WriteFile(Host("INBOUND/PKTAAAAB.ZAV"), StoredPacket({{"ZZZ00102.REP", "third"}}));
    const RunResult r = Zavpack("/U", Faults({{"FAULTSHIM_SYNCFS", std::to_string(EIO)}}));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char* packet : {"PKTAAAAA.ZAV", "PKTAAAAB.ZAV"}) {
        EXPECT_NE(r.out.find(Notice(std::string("ERROR: Could not force the files of G:\\INBOUND\\") + packet +
                                    " to the disk (error 101), the packet is kept")),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(List("INBOUND"), (std::vector<std::string>{"PKTAAAAA.ZAV", "PKTAAAAB.ZAV", "zzz00100.ret",
                                                         "zzz00101.rep", "zzz00102.rep"}));

    const RunResult again = Zavpack("/U");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(List("INBOUND"), (std::vector<std::string>{"zzz00100.ret", "zzz00101.rep", "zzz00102.rep"}));
    EXPECT_EQ(ReadFile(Host("INBOUND/zzz00101.rep")), "second");
}

// ---------------------------------------------------------------- hostile packets

// A member that fails its check never takes the place of an older file.
TEST_F(SafetyTest, ADamagedMemberKeepsTheOlderFile) {
    Install();
    WriteFile(Host("INBOUND/ZZZ00101.REP"), "the older file");
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"),
              StoredPacket({{"ZZZ00100.RET", "whole"}, {.name = "ZZZ00101.REP", .data = "damaged contents", .badCrc = true}}));
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Packet PKTAAAAA.ZAV could not be unpacked (error 19962), kept as "
                                "G:\\INBOUND\\PKTAAAAA.BAD")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(Host("INBOUND/ZZZ00101.REP")), "the older file");
    EXPECT_EQ(ReadFile(Host("INBOUND/zzz00100.ret")), "whole");
    EXPECT_EQ(List("INBOUND"), (std::vector<std::string>{"ZZZ00101.REP", "pktaaaaa.bad", "zzz00100.ret"}));
}

// Members are written as files with no name until they are whole; where
// the file system cannot make those, through temporaries beside their
// names. Both ways give the same files, replace older ones the same way,
// keep an older file from a damaged member and leave no temporary.
TEST_F(SafetyTest, MembersComeOutAlikeWithAndWithoutUnnamedFiles) {
    // Unnamed files named by their descriptors, or through /proc where the
    // kernel refuses that; temporaries where no unnamed file can be made.
    const std::map<std::string, std::string> ways[] = {
        {}, {{"FAULTSHIM_EMPTYLINK", std::to_string(ENOENT)}}, {{"FAULTSHIM_TMPFILE", std::to_string(EOPNOTSUPP)}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.empty() ? "unnamed files" : way.begin()->first);
        fs::remove_all(Host("INBOUND"));
        fs::create_directories(Host("INBOUND"));
        Install();
        WriteFile(Host("INBOUND/Mixed.Ret"), "older");
        WriteFile(Host("INBOUND/ZZZ00101.REP"), "the older file");
        WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"NEW.ATK", "new"}, {"MIXED.RET", "newer"}}));
        WriteFile(Host("INBOUND/PKTBBBBB.ZAV"),
                  StoredPacket({{.name = "ZZZ00101.REP", .data = "damaged contents", .badCrc = true}}));
        const RunResult r = way.empty() ? Zavpack("/U") : Zavpack("/U", Faults(way));
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(List("INBOUND"), (std::vector<std::string>{"Mixed.Ret", "ZZZ00101.REP", "new.atk", "pktbbbbb.bad"}));
        EXPECT_EQ(ReadFile(Host("INBOUND/Mixed.Ret")), "newer");
        EXPECT_EQ(ReadFile(Host("INBOUND/new.atk")), "new");
        EXPECT_EQ(ReadFile(Host("INBOUND/ZZZ00101.REP")), "the older file");
    }
}

// With the inbound directory set to the game directory or the netmail
// folder, no member may replace the game's own files or a stored message.
TEST_F(SafetyTest, PeersCannotReplaceTheGamesOwnFiles) {
    const struct {
        const char* inbound;  // ZAV.CFG line 5
        const char* member;
        const char* reason;
    } cases[] = {
        {"G:\\GAME\\", "ZAV.CFG", "holds ZAV.CFG, a file of the game's own"},
        {"G:\\GAME\\", "nodes.ctl", "holds NODES.CTL, a file of the game's own"},
        {"G:\\GAME\\", "CONFIG.ZAV", "holds CONFIG.ZAV, a file of the game's own"},
        {"G:\\GAME\\", "ZAV.DAT", "holds ZAV.DAT, a file of the game's own"},
        {"G:\\NETMAIL\\", "1.MSG", "holds 1.MSG, a netmail message, for the directory of the game's messages"},
        {"G:\\INBOUND\\", "ZAVPACK.CFG", "holds ZAVPACK.CFG, a file of the game's own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        config_[4] = c.inbound;
        Install();
        WriteMessage(1, "Sysop", "A note", {1, 2, 1}, 0x0101);
        const std::string message = ReadFile(Netmail("1.msg"));
        const std::string cfg = ReadFile(Host("GAME/ZAV.CFG"));
        const std::string dir = std::string(c.inbound).substr(3, std::string(c.inbound).size() - 4);
        WriteFile(Host(dir + "/PKTAAAAA.ZAV"),
                  StoredPacket({{"ZZZ00101.REP", "turn data"}, {c.member, "replaced by a peer"}}));
        const RunResult r = Zavpack("/U");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(Notice(std::string("ERROR: Packet PKTAAAAA.ZAV ") + c.reason + ", kept as " + c.inbound +
                                    "PKTAAAAA.BAD")),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(ReadFile(Host("GAME/ZAV.CFG")), cfg);
        EXPECT_EQ(ReadFile(Netmail("1.msg")), message);
        EXPECT_EQ(ReadFile(Host("GAME/CONFIG.ZAV")), std::string(1024, '\0'));
        // Nothing of such a packet is extracted.
        EXPECT_FALSE(fs::exists(Host(dir + "/zzz00101.rep")));
        fs::remove(Host(dir + "/pktaaaaa.bad"));
    }

    // In an inbound directory of its own a *.MSG member is a transfer file
    // like any other.
    config_[4] = "G:\\INBOUND\\";
    Install();
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"ZZZ00101.MSG", "a routed message"}}));
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(List("INBOUND"), std::vector<std::string>{"zzz00101.msg"});
}

// A packet cut at a member boundary has lost what came after: it is kept
// aside as bad, not deleted as unpacked.
TEST_F(SafetyTest, APacketWithoutItsEndMarkIsBad) {
    Install();
    WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{"ZZZ00101.REP", "first"}}, false));
    const RunResult r = Zavpack("/U");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(Notice("ERROR: Packet PKTAAAAA.ZAV could not be unpacked (error 100): it ends without its "
                                "end mark, kept as G:\\INBOUND\\PKTAAAAA.BAD")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(List("INBOUND"), (std::vector<std::string>{"pktaaaaa.bad", "zzz00101.rep"}));
}

// Names that no DOS program could make are refused, and whatever the
// packet holds is printed without its control bytes.
TEST_F(SafetyTest, NamesDosCouldNeverCreateAreRefusedAndShownHarmlessly) {
    const struct {
        std::string member;
        std::string shown;
    } cases[] = {
        {"EVIL\x1B[2J.REP", "EVIL^[[2J.REP"},
        {"BELL\x07.REP", "BELL^G.REP"},
        {"TWO\nLINES.REP", "TWO^JLINES.REP"},
        {"STAR*.REP", "STAR*.REP"},
        {"WHAT?.REP", "WHAT?.REP"},
        {"A|B.REP", "A|B.REP"},
    };
    Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        WriteFile(Host("INBOUND/PKTAAAAA.ZAV"), StoredPacket({{c.member, "hostile"}}));
        const RunResult r = Zavpack("/U");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(Notice("ERROR: Packet PKTAAAAA.ZAV holds a name no DOS program can make (" + c.shown +
                                    "), kept as G:\\INBOUND\\PKTAAAAA.BAD")),
                  std::string::npos)
            << r.out;
        for (const char ch : r.out) {
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << "control byte " << int(ch);
        }
        EXPECT_EQ(List("INBOUND"), std::vector<std::string>{"pktaaaaa.bad"});
        fs::remove(Host("INBOUND/pktaaaaa.bad"));
    }
}

}  // namespace
