#include "background_work.h"

#include <system_error>
#include <utility>

namespace zav::pack {

void BackgroundWork::Start(std::function<void()> work) {
    Wait();
    work_ = std::move(work);
    try {
        thread_ = std::thread([this] { work_(); });
    } catch (const std::system_error&) {
        work_();  // no thread to be had: done here and now
    }
}

void BackgroundWork::Wait() {
    if (thread_.joinable()) thread_.join();
    work_ = nullptr;
}

}  // namespace zav::pack
