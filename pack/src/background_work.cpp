#include "background_work.h"

#include <utility>

namespace zav::pack {

void BackgroundWork::Start(std::function<void()> work) {
    Wait();
    busy_.store(true, std::memory_order_relaxed);
    auto run = [this, work = std::move(work)] {
        work();
        busy_.store(false, std::memory_order_release);
    };
    if (!thread_.Start(run)) run();  // no thread to be had: done here and now
}

void BackgroundWork::Wait() { thread_.Join(); }

}  // namespace zav::pack
