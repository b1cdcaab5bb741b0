// The counting poll(): a definition in the program itself is what every
// call of the program binds to; ppoll() does the waiting.
#include "testsupport/pollcount.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <atomic>

namespace {

std::atomic<uint64_t> gCalls{0};
std::atomic<uint64_t> gSlept{0};

}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
    gCalls.fetch_add(1, std::memory_order_relaxed);
    timespec limit{};
    timespec* until = nullptr;  // a negative timeout waits for ever
    if (timeoutMs >= 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        until = &limit;
    }
    const int r = ppoll(fds, count, until, nullptr);
    if (r == 0 && timeoutMs != 0) gSlept.fetch_add(1, std::memory_order_relaxed);
    return r;
}

namespace testsupport {

PollCount PollsSoFar() {
    PollCount c;
    c.calls = gCalls.load(std::memory_order_relaxed);
    c.slept = gSlept.load(std::memory_order_relaxed);
    return c;
}

}  // namespace testsupport
