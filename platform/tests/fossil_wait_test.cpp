// The FOSSIL stand-in's test socket, the one wait on keyboard and line
// together, and the keyboard's end-of-input and scan-code answers.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "dos/fossil.h"
#include "dos/keyboard.h"
#include "dos/screen.h"

namespace {

using namespace dos;

constexpr uint8_t kCom1 = 0;

// COM1 on one end of a socket pair; the test holds the other.
struct SocketLine : ::testing::Test {
    // Set back to -1 by a test that closes this end itself, so that TearDown does not close the
    // same descriptor number twice.
    int far = -1;
    void SetUp() override {
        // Both variables go before the reload, so a setting left in the environment cannot decide
        // what the port is.
        unsetenv("ZAV_FOSSIL");
        unsetenv("ZAV_FOSSIL_PORT1");
        FossilReloadSettings();
        SetLocalTerminalForTest(-1, -1, -1);
        ResetKeyboardForTest();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // The fixture keeps only fds[1] from here on; fds[0] is the port's, and TearDown does not
        // close it.
        SetFossilPortForTest(kCom1, fds[0]);
        far = fds[1];
    }
    void TearDown() override {
        FossilReloadSettings();
        SetLocalTerminalForTest(-1, -1, -1);
        ResetKeyboardForTest();
        if (far >= 0) close(far);
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on with its next
    // line.
    void Send(const std::string& s) { ASSERT_EQ(write(far, s.data(), s.size()), ssize_t(s.size())); }
    // Takes what has already arrived and never blocks. An empty string can mean that nothing has
    // come yet, so the sender's output must be out before the call.
    std::string Waiting() {
        std::string got;
        char buf[256];
        for (ssize_t n; (n = recv(far, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.append(buf, size_t(n));
        return got;
    }
};

TEST_F(SocketLine, CarriesBothWaysUntilTheFarEndCloses) {
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilCarrier);
    for (char c : std::string("hi")) EXPECT_EQ(FossilTransmitNoWait(kCom1, uint8_t(c)), 1);
    // Waiting does not wait, so both characters must have left the driver first; the loop has no
    // limit of its own.
    while (!(FossilStatus(kCom1) & kFossilOutputEmpty)) {
    }
    EXPECT_EQ(Waiting(), "hi");
    Send("ok");
    EXPECT_EQ(FossilReceive(kCom1), 'o');
    close(far);
    far = -1;
    EXPECT_TRUE(FossilStatus(kCom1) & kFossilCarrier) << "what was sent is still there to read";
    EXPECT_EQ(FossilReceive(kCom1), 'k');
    EXPECT_FALSE(FossilStatus(kCom1) & kFossilCarrier);
}

TEST_F(SocketLine, TheSocketServesOneInitialisation) {
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    FossilDeinitialise(kCom1);
    // SetUp removed the port's setting, so once the socket is used up there is nothing left to
    // open.
    EXPECT_EQ(FossilInitialise(kCom1), 0);
}

TEST_F(SocketLine, TheWaitWakesForTheLineTheKeyboardAndTheCarrier) {
    ASSERT_EQ(FossilInitialise(kCom1), kFossilSignature);
    // With nothing pending the answer is false, both for a mere look and after 20 of waiting. The
    // calls with -1 below each follow an event that is already there.
    EXPECT_FALSE(FossilWaitForKeyOrInput(kCom1, 0));
    EXPECT_FALSE(FossilWaitForKeyOrInput(kCom1, 20));

    Send("x");
    EXPECT_TRUE(FossilWaitForKeyOrInput(kCom1, -1));
    EXPECT_EQ(FossilPeek(kCom1), 'x');
    EXPECT_EQ(FossilReceive(kCom1), 'x');
    EXPECT_FALSE(FossilWaitForKeyOrInput(kCom1, 0));

    PushKeysForTest("k", 1);
    EXPECT_TRUE(FossilWaitForKeyOrInput(kCom1, -1));
    EXPECT_EQ(ReadBiosKey().ch, 'k');

    close(far);
    far = -1;
    EXPECT_TRUE(FossilWaitForKeyOrInput(kCom1, -1)) << "the carrier is gone";
}

TEST_F(SocketLine, WithoutAnOpenPortTheWaitIsTheKeyboardsAlone) {
    // A keyboard at its end answers Enter at once: nothing to wait for.
    EXPECT_TRUE(FossilWaitForKeyOrInput(kCom1, -1));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The write end stays open, so this keyboard is silent but not at its end, and the wait has
    // something to wait for.
    SetLocalTerminalForTest(fds[0], -1, -1);
    EXPECT_FALSE(FossilWaitForKeyOrInput(kCom1, 0));
    EXPECT_FALSE(FossilWaitForKeyOrInput(kFossilDummyPort, 10));
    ASSERT_EQ(write(fds[1], "a", 1), 1);
    EXPECT_TRUE(FossilWaitForKeyOrInput(kCom1, -1));
    EXPECT_EQ(ReadBiosKey().ch, 'a');
    // The keyboard lets go of the pipe before its descriptor is closed.
    SetLocalTerminalForTest(-1, -1, -1);
    close(fds[0]);
    close(fds[1]);
}

TEST(Keyboard, LocalKeysEndWhenNothingIsLeftToCome) {
    SetLocalTerminalForTest(-1, -1, -1);
    ResetKeyboardForTest();
    EXPECT_TRUE(LocalKeysEnded());
    // Queued keys count as still to come even without a terminal: the answer turns true only after
    // both 'a' and 'b' are read.
    PushKeysForTest("ab", 2);
    EXPECT_FALSE(LocalKeysEnded());
    EXPECT_EQ(ReadBiosKey().ch, 'a');
    EXPECT_FALSE(LocalKeysEnded());
    EXPECT_EQ(ReadBiosKey().ch, 'b');
    EXPECT_TRUE(LocalKeysEnded());
    EXPECT_EQ(ReadBiosKey().ch, 13) << "the endless Enter";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    SetLocalTerminalForTest(fds[0], -1, -1);
    ResetKeyboardForTest();
    EXPECT_FALSE(LocalKeysEnded()) << "a keyboard that is still there";
    close(fds[1]);
    PeekBiosKey();  // looks, and finds the end of the pipe
    EXPECT_TRUE(LocalKeysEnded());
    SetLocalTerminalForTest(-1, -1, -1);
    close(fds[0]);
}

TEST(Keyboard, ScanCodesOfTheKeysThatTypeCharacters) {
    // Characters typed with one key share its code: 'a', 'A' and 1 (Ctrl-A) all give 30, and 8 and
    // 127 both give 14. 0x82 and 255 have none and give 0.
    struct {
        uint8_t ch, scan;
    } rows[] = {{'a', 30}, {'A', 30}, {'1', 2}, {' ', 57}, {13, 28}, {27, 1}, {8, 14},
                {9, 15},   {1, 30},   {127, 14}, {0x82, 0}, {255, 0}};
    for (auto r : rows) EXPECT_EQ(ScanCodeOf(r.ch), r.scan) << int(r.ch);
}

}  // namespace
