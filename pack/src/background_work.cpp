#include "background_work.h"

#include <utility>

namespace zav::pack {

void BackgroundWork::Start(std::function<void()> work) {
    Wait();
    work_ = std::move(work);
    if (!thread_.Start([this] { work_(); })) work_();  // no thread to be had: done here and now
}

void BackgroundWork::Wait() {
    thread_.Join();
    work_ = nullptr;
}

}  // namespace zav::pack
