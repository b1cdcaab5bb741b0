// One piece of work at a time on another thread (a kept one), while the
// calling thread goes on; done at once on the calling thread when no
// thread can be had. Whatever the work touches is its own until Wait
// returns.
#pragma once
#include <atomic>
#include <functional>

#include "dos/kept_thread.h"

namespace zav::pack {

class BackgroundWork {
public:
    BackgroundWork() = default;
    ~BackgroundWork() { Wait(); }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts the work, once the work started before is done.
    void Start(std::function<void()> work);
    // Waits for the work started last (at once when there is none).
    void Wait();
    // Whether the work started last is still under way.
    bool Busy() const { return busy_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> busy_ = false;
    dos::KeptThread thread_;
};

}  // namespace zav::pack
