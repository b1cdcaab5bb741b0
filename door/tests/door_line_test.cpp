// What a caller receives from a door program, through each back end of the
// FOSSIL stand-in: the process's standard input and output (pipes), a TCP
// connection on 127.0.0.1 (the door connecting, and the door listening),
// and a pseudo-terminal pair. The door is the test driver program
// doorline_driver; it plays fixed scenarios with the kit's output calls.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/fdread.h"
#include "testsupport/testsupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

const std::string kEsc = "\x1b";
const std::string kProbe = "\xED Fossil Driver Detected \xED";
const std::string kDeinit = "\xED Un-Initializing the Fossil \xED";

// What the caller receives in the standard run, per graphics mode.
std::map<std::string, std::string> CallerBytes() {
    const std::string tail = "caller only\r\n\xCD\xBA\r\n";
    std::string avatar = "Hello caller\r\n\x16\x01\x03" "cyan\x16\x01\x8C-42\x16\x01\x17" "100000\r\n"
                         "ab\b.\b\x16\x08\x05\x0A" "at 10,5" + tail;
    return {
        {"local", ""},
        {"plain", "Hello caller\r\ncyan-42100000\r\nab\b.\bat 10,5" + tail},
        {"ansi", "Hello caller\r\n" + kEsc + "[0;36;40mcyan" + kEsc + "[0;1;31;5;40m-42" + kEsc +
                     "[0;37;44m100000\r\nab\b.\b" + kEsc + "[5;10Hat 10,5" + tail},
        {"avatar", avatar},
        {"both", avatar},  // AVATAR wins when both are on
    };
}

// The local screen after the standard run (rows 1 to 7).
std::vector<std::string> LocalRows(const std::string& mode) {
    bool cursorMoves = mode != "plain";  // plain callers get no cursor moves, locally neither
    std::vector<std::string> rows = {kProbe, "Hello caller", "cyan-42100000"};
    if (cursorMoves) {
        rows.push_back("a.");
        rows.push_back("         at 10,5");
    } else {
        rows.push_back("aat 10,5");
    }
    rows.push_back("\xCD\xBA");
    rows.push_back(kDeinit);
    return rows;
}

struct ScreenDump {
    std::vector<std::string> text;   // 25 rows
    std::vector<std::string> attrs;  // 25 rows of 160 hex digits
    uint8_t Attr(int row, int col) const {  // 1-based
        return uint8_t(std::stoi(attrs.at(row - 1).substr((col - 1) * 2, 2), nullptr, 16));
    }
};

ScreenDump ReadDump(const testsupport::fs::path& p) {
    ScreenDump d;
    std::string all = ReadFile(p);
    size_t pos = 0;
    std::vector<std::string> lines;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        lines.push_back(all.substr(pos, nl - pos));
        pos = nl + 1;
    }
    EXPECT_EQ(lines.size(), 50u);
    lines.resize(50);
    d.text.assign(lines.begin(), lines.begin() + 25);
    d.attrs.assign(lines.begin() + 25, lines.end());
    return d;
}

void ExpectLocalScreen(const ScreenDump& d, const std::string& mode) {
    std::vector<std::string> want = LocalRows(mode);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(d.text[i], want[i]) << "row " << i + 1;
    for (size_t i = want.size(); i < 25; ++i) EXPECT_EQ(d.text[i], "") << "row " << i + 1;
    // Colours on the local screen: cyan, blinking light red, white on blue.
    EXPECT_EQ(d.Attr(3, 1), 0x03);
    EXPECT_EQ(d.Attr(3, 5), 0x8C);
    EXPECT_EQ(d.Attr(3, 8), 0x17);
    EXPECT_EQ(d.Attr(2, 1), 0x07);
}

// ---- running the driver with chosen standard streams ----

struct Child {
    pid_t pid = -1;
    int toChild = -1;    // its standard input
    int fromChild = -1;  // its standard output
    int errFromChild = -1;
};

Child Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            bool pipeStdio) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
    if (pipeStdio) {
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::string program = testsupport::ProgramPath("doorline_driver");
    pid_t pid = fork();
    if (pid == 0) {
        if (pipeStdio) {
            dup2(in[0], 0);
            dup2(out[1], 1);
        } else {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(err[1], 1);  // local copy alongside the diagnostics
        }
        dup2(err[1], 2);
        setenv("LC_ALL", "C", 1);
        unsetenv("ZAV_FOSSIL");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(program.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Child c;
    c.pid = pid;
    if (pipeStdio) {
        close(in[0]);
        close(out[1]);
        c.toChild = in[1];
        c.fromChild = out[0];
    }
    close(err[1]);
    c.errFromChild = err[0];
    return c;
}

// Reads until 'want' bytes came, the stream ended or the deadline passed.
std::string ReadSome(int fd, size_t want, int timeoutMs = 10000) {
    return testsupport::ReadBytes(fd, want, std::chrono::milliseconds(timeoutMs));
}

// Reads until the end of the stream (or the deadline).
std::string ReadAll(int fd, int timeoutMs = 10000) {
    return testsupport::ReadToEnd(fd, std::chrono::milliseconds(timeoutMs)).bytes;
}

int Wait(pid_t pid) {
    int status = 0;
    // The driver ends by itself; a hung one is killed after a while.
    for (int i = 0; i < 3000; ++i) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int ListenLocal(uint16_t& port) {
    int fd = testsupport::ListenOnLoopback(port);
    EXPECT_GE(fd, 0);
    return fd;
}

uint16_t FreePort() {
    uint16_t port = 0;
    close(ListenLocal(port));
    return port;
}

// Takes the door's connection on the listener (which is closed then) and
// answers everything the caller receives until the door lets go of it.
std::string AnswerTheDoor(int lfd) {
    int cfd = accept(lfd, nullptr, nullptr);
    close(lfd);
    if (cfd < 0) {
        ADD_FAILURE() << "the door did not connect";
        return {};
    }
    std::string got = ReadAll(cfd);
    close(cfd);
    return got;
}

int ConnectLocal(uint16_t port, int timeoutMs = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

const std::vector<std::string> kModes = {"local", "plain", "ansi", "avatar", "both"};

// One run of the driver in a scenario, with the FOSSIL settings given; the
// door's screen is dumped into a temporary directory at its end.
class DoorRun {
public:
    DoorRun(const std::string& scenario, std::map<std::string, std::string> env, bool pipeStdio = false) {
        env["DOOR_SCREEN_DUMP"] = (dir_ / "screen").string();
        child_ = Spawn({scenario}, env, pipeStdio);
    }
    ~DoorRun() {
        if (!finished_) {  // a failed assertion left it running
            kill(child_.pid, SIGKILL);
            waitpid(child_.pid, nullptr, 0);
        }
        for (int fd : {child_.toChild, child_.fromChild, child_.errFromChild})
            if (fd >= 0) close(fd);
    }
    DoorRun(const DoorRun&) = delete;
    DoorRun& operator=(const DoorRun&) = delete;

    // The caller's side of a standard input and output line.
    int ToDoor() const { return child_.toChild; }
    int FromDoor() const { return child_.fromChild; }
    void CloseToDoor() {
        close(child_.toChild);
        child_.toChild = -1;
    }

    // Waits for the door to end and answers its exit code; Local() then
    // holds what it wrote on its own side (with the stand-in's complaints).
    int Finish() {
        local_ = ReadAll(child_.errFromChild);
        finished_ = true;
        return Wait(child_.pid);
    }
    const std::string& Local() const { return local_; }
    ScreenDump Screen() const { return ReadDump(dir_ / "screen"); }

private:
    TempDir dir_;
    Child child_;
    bool finished_ = false;
    std::string local_;
};

std::map<std::string, std::string> Com1(const std::string& setting) { return {{"ZAV_FOSSIL_PORT1", setting}}; }
std::string TcpTo(uint16_t port) { return "tcp:127.0.0.1:" + std::to_string(port); }

// The local screen after the echo scenario once the caller hung up (the
// echoed keys on row 2 are checked by the caller's side).
void ExpectCarrierLost(const ScreenDump& d) {
    EXPECT_EQ(d.text[2], "carrier lost");
    EXPECT_EQ(d.text[3], kDeinit);
}

// The local screen after the hang-up scenario.
void ExpectHungUp(const ScreenDump& d) {
    EXPECT_EQ(d.text[1], "bye");
    EXPECT_EQ(d.text[2], "no carrier after hang-up");
    EXPECT_EQ(d.text[3], kDeinit);
}

// ---- standard input and output ----

TEST(DoorLineStdio, CallerReceivesTheStandardRunPerGraphicsMode) {
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        DoorRun door(mode, Com1("stdio"), true);
        std::string caller = ReadAll(door.FromDoor());
        door.CloseToDoor();  // the caller stays on the line until the door is done
        EXPECT_EQ(door.Finish(), 0) << door.Local();
        EXPECT_EQ(caller, CallerBytes()[mode]);
        // Neither the probe line nor the exit note reach the caller.
        EXPECT_EQ(caller.find("Fossil"), std::string::npos);
        ExpectLocalScreen(door.Screen(), mode);
    }
}

TEST(DoorLineStdio, CallerKeysAreReadAndEndOfInputDropsCarrier) {
    DoorRun door("echo", Com1("stdio"), true);
    EXPECT_EQ(ReadSome(door.FromDoor(), 2), "> ");
    ASSERT_EQ(write(door.ToDoor(), "xyz", 3), 3);
    EXPECT_EQ(ReadSome(door.FromDoor(), 7), "[xyz]\r\n");
    door.CloseToDoor();  // the caller hangs up
    std::string rest = ReadAll(door.FromDoor());
    EXPECT_EQ(door.Finish(), 0) << door.Local();
    EXPECT_EQ(rest, "");
    ScreenDump d = door.Screen();
    EXPECT_EQ(d.text[1], "> [xyz]");
    ExpectCarrierLost(d);
}

// ---- TCP, the door connecting to a listener ----

TEST(DoorLineTcp, ConnectingDoorSendsTheStandardRunPerGraphicsMode) {
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        uint16_t port = 0;
        int lfd = ListenLocal(port);
        DoorRun door(mode, Com1(TcpTo(port)));
        std::string caller = AnswerTheDoor(lfd);
        EXPECT_EQ(door.Finish(), 0) << door.Local();
        EXPECT_EQ(caller, CallerBytes()[mode]);
        ExpectLocalScreen(door.Screen(), mode);
        // The local side (standard output here) shows the probe and the note.
        EXPECT_NE(door.Local().find(kProbe), std::string::npos) << door.Local();
        EXPECT_NE(door.Local().find(kDeinit), std::string::npos) << door.Local();
    }
}

TEST(DoorLineTcp, ConnectionRefusedMeansThePortDoesNotInitialise) {
    DoorRun door("ansi", Com1(TcpTo(FreePort())));
    EXPECT_EQ(door.Finish(), 11);
    EXPECT_NE(door.Local().find("FOSSIL stand-in: COM1: cannot connect to 127.0.0.1:"), std::string::npos)
        << door.Local();
    // The port counts as opened anyway, so it is de-initialised at exit.
    ScreenDump d = door.Screen();
    EXPECT_EQ(d.text[1], "port failed");
    EXPECT_EQ(d.text[2], kDeinit);
}

// ---- TCP, the door waiting for a caller ----

TEST(DoorLineTcp, ListeningDoorTakesOneCallerEchoesAndSeesTheHangUp) {
    uint16_t port = FreePort();
    DoorRun door("echo", Com1("tcp-listen:127.0.0.1:" + std::to_string(port)));
    int fd = ConnectLocal(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadSome(fd, 2), "> ");
    ASSERT_EQ(write(fd, "abc", 3), 3);
    EXPECT_EQ(ReadSome(fd, 7), "[abc]\r\n");
    close(fd);
    EXPECT_EQ(door.Finish(), 0) << door.Local();
    ScreenDump d = door.Screen();
    EXPECT_EQ(d.text[1], "> [abc]");
    ExpectCarrierLost(d);
}

TEST(DoorLineTcp, LoweringDtrHangsUpTheCaller) {
    uint16_t port = FreePort();
    DoorRun door("hangup", Com1("tcp-listen:" + std::to_string(port)));
    int fd = ConnectLocal(port);
    ASSERT_GE(fd, 0);
    // "bye", then the end of the connection, and the door says it hung up.
    EXPECT_EQ(ReadAll(fd), "bye\r\n");
    EXPECT_EQ(door.Finish(), 0) << door.Local();
    ExpectHungUp(door.Screen());
    close(fd);
}

TEST(DoorLineTcp, LeaveFossilHotWritesItsNoteInstead) {
    uint16_t port = 0;
    int lfd = ListenLocal(port);
    DoorRun door("hot", Com1(TcpTo(port)));
    std::string caller = AnswerTheDoor(lfd);
    EXPECT_EQ(door.Finish(), 0) << door.Local();
    EXPECT_EQ(caller, "staying\r\n");
    EXPECT_EQ(door.Screen().text[2], "\xED Leaving Fossil HOT (Initialized)\xED");
}

// ---- a pseudo-terminal pair ----

// The test holds the slave too until the door has it open: a master whose
// slave is closed by everyone reads as EIO, which is also how the door's
// hang-up shows.
struct Pty {
    int master = -1, slave = -1;
    std::string slavePath;
    Pty() {
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;
        // The door must not inherit them, or closing here would not count.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    void CloseSlave() {
        if (slave >= 0) close(slave);
        slave = -1;
    }
    ~Pty() {
        CloseSlave();
        if (master >= 0) close(master);
    }
};

// What is waiting on the master now.
std::string Drain(int fd) {
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) break;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

TEST(DoorLinePty, CallerReceivesTheStandardRunRawPerGraphicsMode) {
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        Pty pty;
        DoorRun door(mode, Com1("dev:" + pty.slavePath));
        EXPECT_EQ(door.Finish(), 0) << door.Local();
        // Everything the door sent arrived untranslated: the line was raw.
        EXPECT_EQ(Drain(pty.master), CallerBytes()[mode]);
        ExpectLocalScreen(door.Screen(), mode);
    }
}

TEST(DoorLinePty, CallerKeysAreReadAndClosingTheMasterDropsCarrier) {
    Pty pty;
    DoorRun door("echo", Com1("dev:" + pty.slavePath));
    // The prompt says the door has the line in raw mode: keys are not
    // echoed or cooked by the terminal from here on.
    EXPECT_EQ(ReadSome(pty.master, 2), "> ");
    ASSERT_EQ(write(pty.master, "q\rw", 3), 3);
    EXPECT_EQ(ReadSome(pty.master, 7), "[q\rw]\r\n");
    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(door.Finish(), 0) << door.Local();
    ExpectCarrierLost(door.Screen());
}

TEST(DoorLinePty, LoweringDtrClosesTheLine) {
    Pty pty;
    DoorRun door("hangup", Com1("dev:" + pty.slavePath));
    EXPECT_EQ(ReadSome(pty.master, 5), "bye\r\n");
    pty.CloseSlave();
    // The master reads EIO once the door has closed its end.
    EXPECT_EQ(ReadAll(pty.master), "");
    EXPECT_EQ(door.Finish(), 0) << door.Local();
    ExpectHungUp(door.Screen());
}

// ---- start-up ----

TEST(DoorStartup, InformationInAnyCaseEndsWith255BeforeAnythingElse) {
    for (const std::string arg : {"INFORMATION", "information", "InFoRmAtIoN"}) {
        SCOPED_TRACE(arg);
        uint16_t port = 0;
        int lfd = ListenLocal(port);
        DoorRun door(arg, Com1(TcpTo(port)));
        EXPECT_EQ(door.Finish(), 255) << door.Local();
        // No probe, no port: the driver's own code never ran.
        EXPECT_EQ(door.Local().find("Fossil"), std::string::npos) << door.Local();
        pollfd p{lfd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "nobody connected";
        close(lfd);
        ScreenDump d = door.Screen();
        EXPECT_EQ(d.text[0].substr(0, 12), "ZAV door kit");
        EXPECT_EQ(d.text[4], "");
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(d.text[i].empty());
    }
}

TEST(DoorStartup, WithoutADriverTheProbeSaysSo) {
    DoorRun door("badport", {{"ZAV_FOSSIL", "none"}});
    EXPECT_EQ(door.Finish(), 11) << door.Local();
    EXPECT_EQ(door.Screen().text[0], "\xED No Fossil Driver Detected \xED");
}

}  // namespace
