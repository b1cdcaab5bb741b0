#include "background_work.h"

#include <utility>

namespace zav::pack {

void BackgroundWork::Start(std::function<void()> work) {
    Wait();
    work_ = std::move(work);
    busy_.store(true, std::memory_order_relaxed);
    auto run = [this] {
        work_();
        busy_.store(false, std::memory_order_release);
    };
    if (!thread_.Start(run)) run();  // no thread to be had: done here and now
}

void BackgroundWork::Wait() {
    thread_.Join();
    work_ = nullptr;
}

}  // namespace zav::pack
