/*
 * Reads from descriptors against a deadline. The waiting readers fix the end time once and pass it
 * to ReadOnce for each piece, so many small pieces cannot stretch the total wait. ReadAvailable
 * alone bypasses poll.
 */
#include "testsupport/fdread.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end.
int MsLeft(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One read of at most `most` bytes once the descriptor has some, waiting
// until `until`; false when nothing more will come (end, error, time up).
bool ReadOnce(int fd, std::string& out, size_t most, Clock::time_point until, bool& ended) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, MsLeft(until));
        if (r < 0 && errno == EINTR) continue;
        // Time up or a failed poll leaves `ended` alone; it is set further down, when read itself
        // reports the end or an error.
        if (r <= 0) return false;
        char buf[65536];
        const ssize_t n = read(fd, buf, std::min(sizeof buf, most));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended = true;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
        return true;
    }
}

}  // namespace

ReadResult ReadUntil(int fd, const std::function<bool(const std::string&)>& enough,
                     std::chrono::milliseconds patience) {
    ReadResult r;
    const auto until = Clock::now() + patience;
    // The condition is asked before the first read. A piece may carry bytes beyond what satisfied
    // it.
    while (!enough(r.bytes) && ReadOnce(fd, r.bytes, 65536, until, r.ended)) {
    }
    return r;
}

std::string ReadBytes(int fd, size_t n, std::chrono::milliseconds patience) {
    std::string got;
    bool ended = false;
    const auto until = Clock::now() + patience;
    // Asking for just the missing count leaves later bytes in the descriptor for the next reader.
    while (got.size() < n && ReadOnce(fd, got, n - got.size(), until, ended)) {
    }
    return got;
}

ReadResult ReadToEnd(int fd, std::chrono::milliseconds patience) {
    return ReadUntil(fd, [](const std::string&) { return false; }, patience);
}

std::string ReadAvailable(int fd) {
    std::string got;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Nothing waiting (EAGAIN), the end and errors all finish here; a blocking descriptor
        // would hang in read instead.
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

void DrainFor(int fd, std::string& out, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    bool ended = false;
    // ReadOnce still takes waiting bytes when no time is left, so without the MsLeft check a
    // steady stream would keep this loop going.
    while (MsLeft(until) > 0 && ReadOnce(fd, out, 65536, until, ended)) {
    }
}

}  // namespace testsupport
