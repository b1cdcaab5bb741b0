// The door session's key source: the sysop's local keyboard and the
// caller's line merged into one wait, the first side with a key winning.
// Every pass of a wait runs the session's supervision (Supervise), so the
// carrier, the time limits and the sysop's keys stay watched while a prompt
// waits; waits sleep on the keyboard and the line together and never spin.
//
// Keys from the caller come as the bytes arrive (ESC is a key of its own,
// an escape sequence arrives as ESC and printable characters), marked
// KeyOrigin::Caller; a 0 byte and the byte after it come as one extended
// key. The caller's keys are never taken while the session is in LocalMode.
#pragma once
#include <functional>

#include "zav/io/keys.h"

namespace zav {

class DoorKeys final : public io::KeySource {
public:
    // The local side is the platform's keyboard.
    DoorKeys() = default;
    // The local side is another source (a test's queue); not owned.
    explicit DoorKeys(io::KeySource& local) : local_(&local) {}

    // Run on every pass of a wait, before the sides are looked at.
    std::function<void()> Supervise;

    io::Key Read() override;
    bool Wait(int ms) override;
    // The local side has ended and no caller can send any more (local
    // mode, or the carrier gone with nothing left to read).
    bool Exhausted() const override;
    // The local side's key first, then the caller's next byte; no waiting
    // and no supervision.
    std::optional<io::Key> Peek() override;

    // Longest sleep of one pass, so the supervision runs at least this often.
    static constexpr int kPassMs = 100;

private:
    bool LocalWaiting();
    bool CallerWaiting();
    io::Key TakeLocal();
    io::Key TakeCaller();
    void Sleep(int ms);

    io::KeySource* local_ = nullptr;
};

}  // namespace zav
