// Waiting for what a test expects instead of sleeping a fixed time: a
// condition polled until it holds, and readers of pipes, sockets and
// pseudo-terminals that stop when the expected bytes or the end of the
// stream came. Their deadlines are generous; only a failing test reaches
// them, so a slow or loaded machine takes longer but never fails.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

constexpr std::chrono::milliseconds kPatience{10000};

// Asks until the condition holds or `patience` has passed, every `pace`
// (more for a condition that is dear to ask); the result is the
// condition's last answer.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds patience = kPatience,
                std::chrono::milliseconds pace = std::chrono::milliseconds(2)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(pace);
    }
    return condition();
}

struct ReadResult {
    std::string bytes;
    bool ended = false;  // end of the stream, or an error (a pseudo-terminal's EIO)
};

// Reads until `enough(bytes so far)` holds, the stream ends or `patience`
// has passed.
ReadResult ReadUntil(int fd, const std::function<bool(const std::string&)>& enough,
                     std::chrono::milliseconds patience = kPatience);
// Reads until `n` bytes came (never more), the stream ends or `patience`
// has passed.
std::string ReadBytes(int fd, size_t n, std::chrono::milliseconds patience = kPatience);
// Reads everything up to the end of the stream (ended is false when
// `patience` ran out first).
ReadResult ReadToEnd(int fd, std::chrono::milliseconds patience = kPatience);
// What a non-blocking descriptor holds now (a pipe the code under test
// wrote to), without waiting.
std::string ReadAvailable(int fd);
// Appends what comes within `ms`, whatever it is: the pause after a key
// typed as a person types, not a wait for something expected.
void DrainFor(int fd, std::string& out, int ms);

}  // namespace testsupport
