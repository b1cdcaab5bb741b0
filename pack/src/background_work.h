// One piece of work at a time on another thread (a kept one), while the
// calling thread goes on; done at once on the calling thread when no thread can be
// had. Whatever the work touches is its own until Wait returns.
#pragma once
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

private:
    std::function<void()> work_;
    dos::KeptThread thread_;
};

}  // namespace zav::pack
