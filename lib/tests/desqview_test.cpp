// DESQview: absent on the host; the announcement and the pause as they
// behave when a test makes it present.
#include "zav/desqview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "dos/screen.h"
#include "dos/stdout.h"
#include "testsupport/testsupport.h"

namespace {

// Shared by the whole test program, so SetUp zeroes it; otherwise counts would carry over from one
// test to the next.
int pauses = 0;
void CountPause() { ++pauses; }

std::optional<std::pair<uint8_t, uint8_t>> Absent() { return std::nullopt; }
std::optional<std::pair<uint8_t, uint8_t>> V226() { return std::make_pair(uint8_t{2}, uint8_t{26}); }
std::optional<std::pair<uint8_t, uint8_t>> V25() { return std::make_pair(uint8_t{2}, uint8_t{5}); }
std::optional<std::pair<uint8_t, uint8_t>> V1026() { return std::make_pair(uint8_t{10}, uint8_t{26}); }

// What a call writes to standard output (redirected into a pipe).
std::string StdoutOf(const std::function<void()>& f) {
    // Nothing reads the pipe until f returns, so the output must fit in the pipe's buffer; with
    // O_NONBLOCK a full pipe makes a write fail instead of hanging the test.
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
    int saved = dup(1);
    dup2(fds[1], 1);
    f();
    // Text still buffered must go out while descriptor 1 is the pipe, or it would miss the
    // capture.
    dos::StdFlush();
    dup2(saved, 1);
    close(saved);
    // The dup2 above already replaced the copy on descriptor 1; closing this last write end lets
    // the read loop meet end of file.
    close(fds[1]);
    std::string s;
    char buf[1024];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return s;
}

class Desqview : public ::testing::Test {
protected:
    void SetUp() override {
        dos::SetLocalTerminalForTest(-1, -1, -1);
        // This state is global and detection changes it, so each test starts from known values.
        zav::Desqview().DvPresent = false;
        zav::Desqview().DvVersion = "0.00";
        pauses = 0;
    }
    void TearDown() override { zav::SetDesqviewForTest(nullptr, nullptr); }
};

TEST_F(Desqview, AbsentOnTheHost) {
    zav::SetDesqviewForTest(nullptr, CountPause);  // the host's own check
    std::string out = StdoutOf([] { zav::DesqviewStartup(); });
    EXPECT_EQ(out, "") << "nothing is announced";
    EXPECT_FALSE(zav::Desqview().DvPresent);
    EXPECT_EQ(zav::Desqview().DvVersion, "0.00");
    zav::DvPause();
    EXPECT_EQ(pauses, 0) << "the pause does nothing";
}

TEST_F(Desqview, AbsentAnswerChangesNothing) {
    // A value unlike the "0.00" from SetUp shows that an absent answer leaves the text alone
    // rather than resetting it.
    zav::Desqview().DvVersion = "9.99";
    zav::SetDesqviewForTest(Absent, CountPause);
    zav::DetectDesqview();
    EXPECT_FALSE(zav::Desqview().DvPresent);
    EXPECT_EQ(zav::Desqview().DvVersion, "9.99");
}

TEST_F(Desqview, PresentIsAnnouncedAndPauses) {
    zav::SetDesqviewForTest(V226, CountPause);
    std::string out = StdoutOf([] { zav::DesqviewStartup(); });
    EXPECT_TRUE(zav::Desqview().DvPresent);
    EXPECT_EQ(zav::Desqview().DvVersion, "2.26");
    // The space after \xED also ends the hex escape, which would otherwise take in the D.
    EXPECT_EQ(out, "\xED DESQview 2.26 Detected \xED\n");
    zav::DvPause();
    zav::DvPause();
    EXPECT_EQ(pauses, 2);
}

TEST_F(Desqview, VersionTextIsDecimalAndAtMostFourCharacters) {
    zav::SetDesqviewForTest(V25, nullptr);
    zav::DetectDesqview();
    // The minor number gets no zero padding: {2, 5} gives "2.5", not "2.05".
    EXPECT_EQ(zav::Desqview().DvVersion, "2.5");
    zav::SetDesqviewForTest(V1026, nullptr);
    zav::DetectDesqview();
    // {10, 26} would read "10.26", five characters, so the last digit is cut.
    EXPECT_EQ(zav::Desqview().DvVersion, "10.2");
    EXPECT_EQ(zav::DesqviewAnnouncement(), "\xED DESQview 10.2 Detected \xED");
}

}  // namespace
