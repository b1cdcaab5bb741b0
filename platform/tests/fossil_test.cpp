// The FOSSIL stand-in, function by function, against real peers: a TCP
// connection on 127.0.0.1, a pseudo-terminal pair, and pipes as standard
// input and output (in a child process).
#include "dos/fossil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "testsupport/fdread.h"
#include "testsupport/pollcount.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace dos;

constexpr uint8_t kCom1 = 0;

void Configure(const char* com1, const char* presence = nullptr) {
    if (com1)
        setenv("ZAV_FOSSIL_PORT1", com1, 1);
    else
        unsetenv("ZAV_FOSSIL_PORT1");
    if (presence)
        setenv("ZAV_FOSSIL", presence, 1);
    else
        unsetenv("ZAV_FOSSIL");
    FossilReloadSettings();
}

struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = testsupport::ListenOnLoopback(port);
        EXPECT_GE(fd, 0);
    }
    ~Listener() { close(fd); }
    std::string Setting() const { return "tcp:127.0.0.1:" + std::to_string(port); }
};

using testsupport::Eventually;
using testsupport::ReadBytes;

// What the peer receives until the stream ends.
std::string ReadToEnd(int fd) {
    const testsupport::ReadResult r = testsupport::ReadToEnd(fd);
    EXPECT_TRUE(r.ended) << "the stream did not end";
    return r.bytes;
}

// Calls of poll() since the last Sample.
struct PollSampler {
    testsupport::PollCount last = testsupport::PollsSoFar();
    testsupport::PollCount Sample() {
        const testsupport::PollCount now = testsupport::PollsSoFar();
        const testsupport::PollCount d{now.calls - last.calls, now.slept - last.slept};
        last = now;
        return d;
    }
};

// Whether our side's end of the connection has been acknowledged by the
// other side, which has seen the end of the stream then.
bool EndAcknowledged(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_FIN_WAIT2;
}

struct FossilTest : ::testing::Test {
    void TearDown() override { Configure(nullptr); }
};

TEST_F(FossilTest, DummyPortAnswersTheSignatureUnlessTheDriverIsAbsent) {
    Configure(nullptr);
    EXPECT_EQ(FossilInitialise(kFossilDummyPort), kFossilSignature);
    FossilInfo info;
    ASSERT_TRUE(FossilDriverInfo(kFossilDummyPort, info));
    EXPECT_EQ(info.specVersion, 5);
    EXPECT_FALSE(info.ident.empty());
    EXPECT_EQ(info.inSize, kFossilBufferSize);
    EXPECT_EQ(info.outSize, kFossilBufferSize);

    for (const char* absent : {"none", "OFF", "absent"}) {
        Configure("stdio", absent);
        EXPECT_NE(FossilInitialise(kFossilDummyPort), kFossilSignature) << absent;
        EXPECT_NE(FossilInitialise(kCom1), kFossilSignature) << absent;
        EXPECT_FALSE(FossilDriverInfo(kCom1, info));
    }
}

TEST_F(FossilTest, PortsWithoutAUsableSettingDoNotInitialise) {
    for (const char* bad : {"", "serial", "tcp:", "tcp:nohost", "tcp::23", "tcp:host:port",
                            "tcp-listen:", "dev:", "dev:/nonexistent/tty"}) {
        Configure(bad);
        EXPECT_EQ(FossilInitialise(kCom1), 0) << bad;
    }
    Configure("stdio");
    EXPECT_EQ(FossilInitialise(1), 0) << "COM2 has no setting";
}

TEST_F(FossilTest, TcpCarriesBothWaysAndPeekLeavesTheCharacter) {
    Listener l;
    Configure(l.Setting().c_str());
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    int peer = accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    uint16_t st = FossilStatus(kCom1);
    EXPECT_TRUE(st & kFossilCarrier);
    EXPECT_GE(st & 0xFF, 127) << "carrier as the kit tests it";
    EXPECT_TRUE(st & kFossilOutputEmpty);
    EXPECT_TRUE(st & kFossilAlwaysSet);
    EXPECT_FALSE(st & kFossilInputReady);
    EXPECT_EQ(FossilPeek(kCom1), 0xFFFF);

    for (char c : std::string("hi\xCD")) EXPECT_EQ(FossilTransmitNoWait(kCom1, uint8_t(c)), 1);
    EXPECT_TRUE(Eventually([] { return FossilStatus(kCom1) & kFossilOutputEmpty; }));
    EXPECT_EQ(ReadBytes(peer, 3), "hi\xCD");

    ASSERT_EQ(write(peer, "AB", 2), 2);
    ASSERT_TRUE(Eventually([] { return FossilPeek(kCom1) != 0xFFFF; }));
    EXPECT_EQ(FossilPeek(kCom1), 'A');
    EXPECT_EQ(FossilPeek(kCom1), 'A');
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilInputReady);
    EXPECT_EQ(FossilReceive(kCom1), 'A');
    EXPECT_EQ(FossilReceive(kCom1), 'B');
    EXPECT_EQ(FossilPeek(kCom1), 0xFFFF);

    ASSERT_EQ(write(peer, "junk", 4), 4);
    ASSERT_TRUE(Eventually([] { return FossilPeek(kCom1) != 0xFFFF; }));
    FossilPurgeInput(kCom1);
    EXPECT_EQ(FossilPeek(kCom1), 0xFFFF);

    // The caller hangs up: what it sent last is still read, then the
    // carrier is gone and output is dropped without blocking anyone.
    ASSERT_EQ(write(peer, "Z", 1), 1);
    ASSERT_EQ(shutdown(peer, SHUT_WR), 0);
    ASSERT_TRUE(Eventually([&] { return EndAcknowledged(peer); })) << "the hang-up reached the line";
    close(peer);
    EXPECT_EQ(FossilPeek(kCom1), 'Z');
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilCarrier) << "unread input keeps the line";
    EXPECT_EQ(FossilReceive(kCom1), 'Z');
    EXPECT_TRUE(Eventually([] { return !(FossilStatus(kCom1) & kFossilCarrier); }));
    EXPECT_EQ(FossilTransmitNoWait(kCom1, 'x'), 1);
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilOutputEmpty);
    EXPECT_EQ(FossilReceive(kCom1), kFossilTimeout);
    FossilDeinitialise(kCom1);
}

TEST_F(FossilTest, LoweringDtrOnTcpHangsUp) {
    Listener l;
    Configure(l.Setting().c_str());
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    int peer = accept(l.fd, nullptr, nullptr);
    EXPECT_EQ(FossilTransmitNoWait(kCom1, '!'), 1);
    FossilSetDtr(kCom1, false);
    EXPECT_FALSE(FossilStatus(kCom1) & kFossilCarrier);
    EXPECT_EQ(ReadToEnd(peer), "!");
    FossilSetDtr(kCom1, true);
    EXPECT_FALSE(FossilStatus(kCom1) & kFossilCarrier) << "no redial";
    FossilDeinitialise(kCom1);
    close(peer);
}

TEST_F(FossilTest, ListeningPortWaitsForItsCaller) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    uint16_t port = ntohs(a.sin_port);
    close(probe);

    std::string setting = "tcp-listen:127.0.0.1:" + std::to_string(port);
    Configure(setting.c_str());
    int peer = -1;
    std::thread caller([&] {
        for (int i = 0; i < 500 && peer < 0; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to = a;
            to.sin_port = htons(port);
            if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                peer = fd;
                break;
            }
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_EQ(FossilInitialise(kCom1), kFossilSignature);
    caller.join();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(FossilTransmitNoWait(kCom1, 'k'), 1);
    EXPECT_EQ(ReadBytes(peer, 1), "k");
    FossilDeinitialise(kCom1);
    EXPECT_EQ(ReadToEnd(peer), "") << "closed at de-initialise";
    close(peer);
}

struct PtyPair {
    int master = -1, slave = -1;
    std::string path;
    PtyPair() {
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
    }
    ~PtyPair() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    std::string Setting() const { return "dev:" + path; }
};

TEST_F(FossilTest, DeviceLineIsRawAndTakesTheLineSettings) {
    PtyPair pty;
    std::string setting = pty.Setting();
    Configure(setting.c_str());
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);

    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_cflag & HUPCL) << "closing must not drop DTR";

    // 2400 baud, no parity, 8 data bits, 1 stop bit.
    FossilSetLine(kCom1, 0xA0 | 0x00 | 0x00 | 0x03);
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    // 9600, even parity, 7 data bits, 2 stop bits (a pseudo-terminal keeps
    // 8 bits without parity whatever it is told).
    FossilSetLine(kCom1, 0xE0 | 0x18 | 0x04 | 0x02);
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    FossilInfo info;
    FossilDriverInfo(kCom1, info);
    EXPECT_EQ(info.baudMask, 0xE0);

    // Line ends go out as they are, keys come in as they are.
    for (char c : std::string("a\r\nb")) FossilTransmitNoWait(kCom1, uint8_t(c));
    EXPECT_EQ(ReadBytes(pty.master, 4), "a\r\nb");
    ASSERT_EQ(write(pty.master, "\x03\r", 2), 2);
    ASSERT_TRUE(Eventually([] { return FossilPeek(kCom1) != 0xFFFF; }));
    EXPECT_EQ(FossilReceive(kCom1), 0x03);
    EXPECT_EQ(FossilReceive(kCom1), '\r');
    FossilDeinitialise(kCom1);
}

TEST_F(FossilTest, AFullLineRefusesCharactersWithoutSpinning) {
    PtyPair pty;
    std::string setting = pty.Setting();
    Configure(setting.c_str());
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    // Nobody reads the master: the kernel's buffer and then the driver's
    // fill up, and characters are refused.
    int accepted = 0;
    while (FossilTransmitNoWait(kCom1, 'x') == 1 && accepted < 1 << 22) ++accepted;
    ASSERT_LT(accepted, 1 << 22) << "the line never filled";
    EXPECT_GE(accepted, int(kFossilBufferSize));
    uint16_t st = FossilStatus(kCom1);
    EXPECT_FALSE(st & kFossilOutputEmpty);
    EXPECT_FALSE(st & kFossilOutputRoom);
    EXPECT_TRUE(st & kFossilCarrier);

    // Offering again and asking for the status sleeps on the line rather
    // than burning the processor: each refusal comes after a wait for room
    // that ran out, and so does each status while the line stays full, so a
    // caller's polling loop sleeps at the driver's pace whatever the load.
    // (The processor time of such a loop is measured by build/bench/wait_bench.)
    constexpr uint64_t kOffers = 5;
    PollSampler polls;
    uint64_t refusals = 0, full = 0;
    for (uint64_t i = 0; i < kOffers; ++i) refusals += FossilTransmitNoWait(kCom1, 'y') == 0;
    testsupport::PollCount d = polls.Sample();
    EXPECT_GT(refusals, 0u);
    EXPECT_GE(d.slept, refusals) << "a wait for room before each refusal";
    EXPECT_LE(d.calls, 3 * kOffers) << "and no busy polling besides";
    for (uint64_t i = 0; i < kOffers; ++i) full += !(FossilStatus(kCom1) & kFossilOutputRoom);
    d = polls.Sample();
    EXPECT_GT(full, 0u);
    EXPECT_GE(d.slept, full) << "a wait for room in each status while full";
    EXPECT_LE(d.calls, 3 * kOffers);

    // Once the caller reads, the driver drains and accepts again.
    std::atomic<bool> drained{false};
    std::thread reader([&] {
        std::string sink;
        while (!drained) testsupport::DrainFor(pty.master, sink, 20);
    });
    EXPECT_TRUE(Eventually([] { return FossilStatus(kCom1) & kFossilOutputEmpty; }));
    EXPECT_EQ(FossilTransmitNoWait(kCom1, 'z'), 1);
    drained = true;
    reader.join();

    FossilPurgeOutput(kCom1);
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilOutputEmpty);
    FossilDeinitialise(kCom1);
}

TEST_F(FossilTest, DeinitialiseSendsWhatIsStillBuffered) {
    PtyPair pty;
    std::string setting = pty.Setting();
    Configure(setting.c_str());
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    std::string sent;
    while (sent.size() < 200000 && FossilTransmitNoWait(kCom1, uint8_t('a' + sent.size() % 26)) == 1)
        sent += char('a' + sent.size() % 26);
    ASSERT_FALSE(FossilStatus(kCom1) & kFossilOutputEmpty);
    std::string got;
    std::thread reader([&] { got = ReadBytes(pty.master, sent.size()); });
    FossilDeinitialise(kCom1);
    reader.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_EQ(got, sent);
}

TEST_F(FossilTest, DeviceHangUpShowsAsLostCarrier) {
    PtyPair pty;
    std::string setting = pty.Setting();
    Configure(setting.c_str());
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilCarrier);
    close(pty.master);
    pty.master = -1;
    EXPECT_TRUE(Eventually([] { return !(FossilStatus(kCom1) & kFossilCarrier); }));
    FossilDeinitialise(kCom1);
}

// A child process whose standard input and output are pipes to the test;
// it runs the body and ends with the body's answer as exit code.
struct StdioChild {
    pid_t pid = -1;
    int toChild = -1;    // the child's standard input
    int fromChild = -1;  // its standard output

    template <typename Body>
    explicit StdioChild(Body body) {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]); close(in[1]); close(out[0]); close(out[1]);
            _exit(body());
        }
        close(in[0]);
        close(out[1]);
        toChild = in[1];
        fromChild = out[0];
    }
    void CloseToChild() { close(toChild); toChild = -1; }
    void CloseFromChild() { close(fromChild); fromChild = -1; }
    // Waits for the end; the exit code, or 128 + the signal that ended it.
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        CloseToChild();
        if (fromChild >= 0) CloseFromChild();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(FossilTest, StdioLineUsesTheStandardStreams) {
    Configure("STDIO");
    StdioChild child([] {
        if (FossilInitialise(kCom1) != kFossilSignature) return 1;
        if (!Eventually([] { return FossilPeek(kCom1) != 0xFFFF; })) return 2;
        std::string got;
        while (got.size() < 3) got += char(FossilReceive(kCom1));
        for (char c : "[" + got + "]") FossilTransmitNoWait(kCom1, uint8_t(c));
        // End of input after everything was read: the caller is gone.
        if (!Eventually([] { return !(FossilStatus(kCom1) & kFossilCarrier); })) return 3;
        FossilDeinitialise(kCom1);
        return 0;
    });
    ASSERT_EQ(write(child.toChild, "k\r\n", 3), 3);
    EXPECT_EQ(ReadBytes(child.fromChild, 5), "[k\r\n]");
    child.CloseToChild();  // hang up
    EXPECT_EQ(ReadToEnd(child.fromChild), "");
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(FossilTest, StdioWriteToAClosedReaderIsLostCarrierNotADeadProcess) {
    Configure("stdio");
    StdioChild child([] {
        if (FossilInitialise(kCom1) != kFossilSignature) return 1;
        // The reader of standard output is gone; writing must not raise
        // SIGPIPE, and the line counts as hung up.
        // (The test may close its end a moment after the first writes.)
        for (int i = 0; i < 100; ++i) FossilTransmitNoWait(kCom1, 'x');
        return Eventually([] {
                   FossilTransmitNoWait(kCom1, 'x');
                   return !(FossilStatus(kCom1) & kFossilCarrier);
               })
                   ? 0
                   : 2;
    });
    child.CloseFromChild();
    EXPECT_EQ(child.Wait(), 0) << "128 + the signal, when one ended it";
}

}  // namespace
