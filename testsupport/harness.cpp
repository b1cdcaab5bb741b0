// Interactive code run in process: the key queue, the screen's cells, and a
// caller on a socket pair behind the FOSSIL stand-in.
#include "testsupport/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "dos/fossil.h"
#include "dos/keyboard.h"
#include "dos/screen.h"
#include "zav/io/session.h"
#include "zav/io/windows.h"

namespace testsupport {

namespace {

// Everything the in-process run may have changed, back to the start: no
// terminal of the test's own (nothing rendered, nothing copied to the test's
// standard output, no keys from its standard input), a blank screen, no
// open ports, no windows, fresh session records.
void ResetWorld() {
    dos::FossilReloadSettings();
    dos::SetLocalTerminalForTest(-1, -1, -1);
    dos::ResetKeyboardForTest();
    dos::ResetScreenForTest();
    zav::io::DropAllWindows();
    zav::io::ResetSessionRecords();
}

}  // namespace

UiHarness::UiHarness() {
    ResetWorld();
    zav::io::SetKeys(&keys_);
    zav::io::SetSink(nullptr);
}

UiHarness::~UiHarness() {
    zav::io::SetKeys(nullptr);
    zav::io::SetSink(nullptr);
    ResetWorld();
    if (callerFd_ >= 0) close(callerFd_);
}

uint8_t UiHarness::Char(int col, int row) const {
    if (col < 1 || col > dos::kScreenCols || row < 1 || row > dos::kScreenRows) return 0;
    return dos::VideoMemory()[2 * ((row - 1) * dos::kScreenCols + (col - 1))];
}

uint8_t UiHarness::Attr(int col, int row) const {
    if (col < 1 || col > dos::kScreenCols || row < 1 || row > dos::kScreenRows) return 0;
    return dos::VideoMemory()[2 * ((row - 1) * dos::kScreenCols + (col - 1)) + 1];
}

std::string UiHarness::Text(int col, int row, int len) const {
    std::string s;
    for (int c = col; c < col + len && c <= dos::kScreenCols; ++c) s += static_cast<char>(Char(c, row));
    return s;
}

std::string UiHarness::Screen() const {
    std::string s;
    for (int row = 1; row <= dos::kScreenRows; ++row) s += Row(row) + '\n';
    return s;
}

void UiHarness::ConnectCaller() {
    if (callerFd_ >= 0) close(callerFd_);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    // Room for a good screenful in each direction, so that a test that reads
    // the caller's bytes only at the end never stalls the door's output.
    int size = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int flags = fcntl(fds[1], F_GETFL);
    fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
    dos::SetFossilPortForTest(0, fds[0]);
    callerFd_ = fds[1];
    callerSeen_.clear();
}

std::string UiHarness::CallerBytes() {
    if (callerFd_ >= 0) {
        char buf[4096];
        for (;;) {
            ssize_t n = read(callerFd_, buf, sizeof buf);
            if (n > 0) {
                callerSeen_.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // nothing more waiting, or the line is closed
        }
    }
    return callerSeen_;
}

void UiHarness::CallerTypes(std::string_view bytes) {
    if (callerFd_ < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(callerFd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{callerFd_, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            break;
        }
    }
}

void UiHarness::HangUpCaller() {
    if (callerFd_ < 0) return;
    CallerBytes();
    close(callerFd_);
    callerFd_ = -1;
}

}  // namespace testsupport
