// A packet travels between two game directories through a real mail stack:
// ZAVPACK /P on each side, CrashMail II scanning each netmail folder into a
// BinkleyTerm-style outbound, binkd on 127.0.0.1 carrying the files between
// the two systems in one binkp session, ZAVPACK /U on each side.
//
// Sol (1:100/1) sends crash mail to Vega; Vega (1:100/2) keeps its mail on
// hold for Sol, which picks it up during the same call. The packer writes
// its subjects as host paths (ZAV_ATTACH_PATHS=host), which is what a
// tosser on the host can open; a DOS subject reaches the flow file as it
// stands and binkd cannot find the packet, even with path translation,
// because the host's names differ in letter case.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "pack_fixture.h"

namespace {

using namespace packtest;

std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
    }
    return "";
}

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    close(s);
    return port;
}

bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

struct Bbs {
    std::string dir;   // BBS1 or BBS2 below the test directory (drive G:)
    std::string address;
    uint16_t node;
    std::string code;
    std::string flag;  // for the other system
};

class MailStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        crashmail_ = FindTool("crashmail");
        binkd_ = FindTool("binkd");
        if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
        if (binkd_.empty()) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
        for (const Bbs& b : {sol_, vega_}) Install(b, b.node == 1 ? vega_ : sol_);
    }

    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            for (int i = 0; i < 50 && waitpid(server_, nullptr, WNOHANG) == 0; ++i) usleep(100000);
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
    }

    fs::path Path(const Bbs& b, const std::string& rel) const { return tmp_ / b.dir / rel; }

    void Install(const Bbs& b, const Bbs& other) const {
        for (const char* d : {"GAME", "NETMAIL", "INBOUND", "ROUTE", "OUT", "BSO", "CM/TMP", "CM/PKT", "CM/IN",
                              "CM/BAD", "BINKD/TMP"})
            fs::create_directories(Path(b, d));
        const std::string g = "G:\\" + b.dir + "\\";
        WriteFile(Path(b, "GAME/ZAV.CFG"),
                  CrLfLines({"", b.address, g + "GAME\\", g + "NETMAIL\\", g + "INBOUND\\", b.code, "No", "5", "10",
                             "10", "3", "Yes", "0", "No", "Yes", "1", "10000", g + "ROUTE\\", "Yes", "No", "Other",
                             "Yes", "200", "5000000"}));
        WriteFile(Path(b, "GAME/NODES.CTL"),
                  CrLfLines({other.address, "BBS " + other.code, other.code, g + "OUT\\", b.flag}));
        WriteFile(Path(b, "GAME/CONFIG.ZAV"), std::string(1024, '\0'));
        // The netmail folder starts empty: CrashMail never exports message
        // 1, and the packer never numbers its messages 1, so no message of
        // the sysop's own needs to hold that number.
    }

    void WriteMessage(const Bbs& b, int number, const std::string& from, const std::string& subject,
                      uint16_t destNode, uint16_t attr) const {
        testsupport::StoredMessage m;
        m.from = from;
        m.subject = subject;
        m.destNet = 100;
        m.destNode = destNode;
        m.origNet = 100;
        m.origNode = b.node;
        m.attribute = attr;
        m.body = "\x01INTL 1:100/" + std::to_string(destNode) + " 1:100/" + std::to_string(b.node) + "\r\n";
        WriteFile(Path(b, "NETMAIL/" + std::to_string(number) + ".msg"), m.Bytes());
    }

    // The game's turn: transfer files for the other system and their messages.
    std::map<std::string, std::string> Turn(const Bbs& b, const Bbs& other, int files) const {
        std::map<std::string, std::string> sent;
        for (int i = 1; i <= files; ++i) {
            const std::string name = b.code + "001" + std::to_string(10 + i) + ".REP";
            std::string data;
            for (int l = 0; l < 200; ++l) data += "Turn 1 of " + b.code + ", line " + std::to_string(l) + "\r\n";
            WriteFile(Path(b, "OUT/" + name), data);
            WriteMessage(b, i, "ZAV Inter-BBS", "G:\\" + b.dir + "\\OUT\\" + name, other.node, kGameAttr);
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            sent[lower] = data;
        }
        return sent;
    }

    RunResult Zavpack(const Bbs& b, const std::string& mode, bool hostPaths = true) const {
        testsupport::RunOptions o;
        o.cwd = Path(b, "GAME");
        o.env = {{"ZAV_DRIVES", "C=/;G=" + tmp_.path().string()}};
        if (hostPaths) o.env["ZAV_ATTACH_PATHS"] = "host";
        o.unsetEnv = {"ZAVPACK_CRASH_AFTER", "ZAV_CLOCK"};
        if (!hostPaths) o.unsetEnv.push_back("ZAV_ATTACH_PATHS");
        return testsupport::Run(testsupport::ProgramPath("zavpack"), {mode}, o);
    }

    RunResult Crashmail(const Bbs& b) const {
        const std::string d = Path(b, "").string();
        WriteFile(Path(b, "crashmail.prefs"),
                  "SYSOP \"Sysop\"\n"
                  "LOGFILE \"" + d + "CM/crashmail.log\"\n"
                  "LOGLEVEL 3\n"
                  "DUPEFILE \"" + d + "CM/dupes\" 200\n"
                  "DUPEMODE IGNORE\n"
                  "INBOUND \"" + d + "CM/IN\"\n"
                  "OUTBOUND \"" + d + "BSO\"\n"
                  "TEMPDIR \"" + d + "CM/TMP\"\n"
                  "CREATEPKTDIR \"" + d + "CM/TMP\"\n"
                  "PACKETDIR \"" + d + "CM/PKT\"\n"
                  "STATSFILE \"" + d + "CM/stats\"\n"
                  "NODIRECTATTACH\n"
                  "ALLOWKILLSENT\n"
                  "AKA " + b.address + ".0\n"
                  "DOMAIN \"fidonet\"\n"
                  "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + b.address + ".0\n"
                  "NETMAIL \"NETMAIL\" " + b.address + ".0 MSG \"" + d + "NETMAIL\"\n"
                  "AREA \"BAD\" " + b.address + ".0 MSG \"" + d + "CM/BAD\"\n");
        testsupport::RunOptions o;
        o.cwd = Path(b, "");
        o.timeoutSeconds = 30;
        return testsupport::Run(crashmail_, {"SETTINGS", Path(b, "crashmail.prefs").string(), "SCAN"}, o);
    }

    std::string BinkdConfig(const Bbs& b, int ownPort, const Bbs& other, int otherPort,
                            const std::string& extra = "") const {
        const std::string d = Path(b, "").string();
        const fs::path cfg = Path(b, "BINKD/binkd.cfg");
        WriteFile(cfg, "domain fidonet " + d + "BSO 1\n"
                       "address " + b.address + "@fidonet\n"
                       "sysname \"BBS " + b.code + "\"\n"
                       "sysop \"Sysop\"\n"
                       "location \"Test\"\n"
                       "nodeinfo 115200,TCP,BINKP\n"
                       "iport " + std::to_string(ownPort) + "\n"
                       "oport " + std::to_string(otherPort) + "\n"
                       "log " + d + "BINKD/binkd.log\n"
                       "loglevel 6\n"
                       "pid-file " + d + "BINKD/binkd.pid\n"
                       "inbound " + d + "INBOUND\n"
                       "inbound-nonsecure " + d + "INBOUND\n"
                       "temp-inbound " + d + "BINKD/TMP\n"
                       "call-delay 1\n"
                       "rescan-delay 1\n"
                       "try 1\n" + extra +
                       "node " + other.address + "@fidonet 127.0.0.1:" + std::to_string(otherPort) + " -\n");
        return cfg.string();
    }

    // Starts the other side's binkd as a server and waits until it listens.
    void StartServer(const std::string& config, int port) {
        server_ = fork();
        if (server_ == 0) {
            FILE* null = freopen("/dev/null", "w", stdout);
            null = freopen("/dev/null", "w", stderr);
            (void)null;
            execl(binkd_.c_str(), binkd_.c_str(), "-s", "-q", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(Listening(port)) << "binkd did not start listening on port " << port;
    }

    // One call: the client polls, sends and receives, and quits.
    RunResult Call(const std::string& config) const {
        testsupport::RunOptions o;
        o.timeoutSeconds = 60;
        return testsupport::Run(binkd_, {"-p", "-q", config}, o);
    }

    std::string Log(const Bbs& b, const std::string& rel) const {
        return fs::exists(Path(b, rel)) ? ReadFile(Path(b, rel)) : "(no " + rel + ")";
    }

    std::map<std::string, std::string> Received(const Bbs& b) const {
        std::map<std::string, std::string> files;
        for (const auto& name : testsupport::ListDir(Path(b, "INBOUND"))) files[name] = ReadFile(Path(b, "INBOUND/" + name));
        return files;
    }

    testsupport::TempDir tmp_;
    std::string crashmail_, binkd_;
    pid_t server_ = -1;
    const Bbs sol_{"BBS1", "1:100/1", 1, "SOL", "C"};
    const Bbs vega_{"BBS2", "1:100/2", 2, "VEG", "H"};
};

TEST_F(MailStackTest, PacketsTravelBothWaysThroughCrashmailAndBinkd) {
    const auto toVega = Turn(sol_, vega_, 3);
    const auto toSol = Turn(vega_, sol_, 2);

    for (const Bbs* b : {&sol_, &vega_}) {
        const RunResult r = Zavpack(*b, "/P");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        ASSERT_EQ(UpdatedPackets(r.out).size(), 1u) << r.out;
        const RunResult cm = Crashmail(*b);
        ASSERT_EQ(cm.exitCode, 0) << cm.out << cm.err << Log(*b, "CM/crashmail.log");
    }
    // CrashMail has made the flow files: crash for Vega, hold for Sol.
    EXPECT_TRUE(fs::exists(Path(sol_, "BSO/00640002.clo"))) << Log(sol_, "CM/crashmail.log");
    EXPECT_TRUE(fs::exists(Path(vega_, "BSO/00640001.hlo"))) << Log(vega_, "CM/crashmail.log");

    const int solPort = FreePort();
    const int vegaPort = FreePort();
    ASSERT_NE(solPort, 0);
    ASSERT_NE(vegaPort, 0);
    StartServer(BinkdConfig(vega_, vegaPort, sol_, solPort), vegaPort);
    const RunResult call = Call(BinkdConfig(sol_, solPort, vega_, vegaPort));
    EXPECT_EQ(call.exitCode, 0) << call.out << call.err << Log(sol_, "BINKD/binkd.log");

    for (const Bbs* b : {&sol_, &vega_}) {
        const RunResult u = Zavpack(*b, "/U");
        EXPECT_EQ(u.exitCode, 0) << b->code << "\n" << u.out << Log(sol_, "BINKD/binkd.log")
                                 << Log(vega_, "BINKD/binkd.log");
    }
    // Each side has the other's transfer files (beside CrashMail's netmail
    // packet, which a tosser would take).
    auto vegaGot = Received(vega_);
    auto solGot = Received(sol_);
    for (const auto& [name, data] : toVega) {
        ASSERT_TRUE(vegaGot.count(name)) << name << "\n" << Log(vega_, "BINKD/binkd.log");
        EXPECT_EQ(vegaGot.at(name), data) << name;
    }
    for (const auto& [name, data] : toSol) {
        ASSERT_TRUE(solGot.count(name)) << name << "\n" << Log(sol_, "BINKD/binkd.log");
        EXPECT_EQ(solGot.at(name), data) << name;
    }
    for (const auto& got : {vegaGot, solGot}) {
        for (const auto& [name, data] : got) {
            const bool transfer = name.size() == 12 && name.compare(9, 3, "rep") == 0;
            const bool netmailPacket = name.size() > 4 && name.compare(name.size() - 4, 4, ".pkt") == 0;
            EXPECT_TRUE(transfer || netmailPacket) << "unexpected " << name;
        }
    }
}

// Without host attach paths the subject is a DOS path. CrashMail cannot
// open it and passes it on; binkd's path translation turns the drive into
// the host directory, but the packet's name differs in letter case on the
// host, so binkd does not find it and sends nothing.
TEST_F(MailStackTest, ADosSubjectIsNotEnoughEvenWithPathTranslation) {
    Turn(sol_, vega_, 1);
    const RunResult r = Zavpack(sol_, "/P", false);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> packets = UpdatedPackets(r.out);
    ASSERT_EQ(packets.size(), 1u);
    const RunResult cm = Crashmail(sol_);
    ASSERT_EQ(cm.exitCode, 0) << cm.out << cm.err;
    const std::string flow = ReadFile(Path(sol_, "BSO/00640002.clo"));
    std::string dos = packets[0];
    for (char& c : dos) {
        if (c == '\\') c = '/';
    }
    EXPECT_EQ(flow, dos + "\n");

    const int solPort = FreePort();
    const int vegaPort = FreePort();
    StartServer(BinkdConfig(vega_, vegaPort, sol_, solPort), vegaPort);
    const std::string translate = "ftrans \"G:/\" \"" + tmp_.path().string() + "/\"\n";
    Call(BinkdConfig(sol_, solPort, vega_, vegaPort, translate));
    const std::string log = Log(sol_, "BINKD/binkd.log");
    std::string mapped = tmp_.path().string() + "/BBS1/ROUTE/" + packets[0].substr(packets[0].rfind('\\') + 1);
    EXPECT_NE(log.find(mapped + ": No such file or directory"), std::string::npos) << log;
    for (const auto& [name, data] : Received(vega_)) {
        EXPECT_EQ(name.find(".zav"), std::string::npos) << name << " arrived after all";
    }
    EXPECT_EQ(testsupport::ListDir(Path(sol_, "ROUTE")).size(), 1u);
}

}  // namespace
