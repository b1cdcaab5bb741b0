#include "dos/kept_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "dos/processors.h"

namespace dos {

struct KeptThread::Slot {
    std::mutex lock;
    std::condition_variable change;  // work handed over, work returned, or quit
    std::function<void()> work;
    bool busy = false;  // handed over and not yet returned
    bool quit = false;
    std::thread thread;
};

namespace {

// Idle threads kept at most; a thread beyond them ends with its work.
constexpr size_t kMaxIdle = 16;

struct Idle {
    std::mutex lock;
    std::vector<KeptThread::Slot*> slots;
};

Idle* NewIdle();

// Never destroyed: kept threads wait in their slots while the program
// exits. A child of fork() has none of its parent's threads, so it starts
// with none idle (the parent's slots are left to it unused).
Idle*& Current() {
    static Idle* idle = NewIdle();
    return idle;
}

Idle* NewIdle() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { Current() = new Idle; }); });
    return new Idle;
}

void Serve(KeptThread::Slot* s) {
    std::unique_lock<std::mutex> lock(s->lock);
    for (;;) {
        s->change.wait(lock, [s] { return s->work != nullptr || s->quit; });
        if (s->work == nullptr) return;
        std::function<void()> work = std::move(s->work);
        s->work = nullptr;
        lock.unlock();
        work();
        work = nullptr;  // what it holds goes before it is said to be done
        lock.lock();
        s->busy = false;
        s->change.notify_all();
    }
}

}  // namespace

bool KeptThread::Start(std::function<void()> work) {
    Join();
    Slot* s = nullptr;
    {
        Idle& idle = *Current();
        std::lock_guard<std::mutex> guard(idle.lock);
        if (!idle.slots.empty()) {
            s = idle.slots.back();
            idle.slots.pop_back();
        }
    }
    if (s == nullptr) {
        s = new (std::nothrow) Slot;
        if (s == nullptr) return false;
        try {
            s->thread = std::thread(Serve, s);
        } catch (const std::system_error&) {
            delete s;
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->work = std::move(work);
        s->busy = true;
    }
    s->change.notify_all();
    slot_ = s;
    return true;
}

void KeptThread::Join() {
    Slot* const s = slot_;
    if (s == nullptr) return;
    slot_ = nullptr;
    {
        std::unique_lock<std::mutex> lock(s->lock);
        s->change.wait(lock, [s] { return !s->busy; });
    }
    Retire(s);
}

bool KeptThread::Withdraw() {
    Slot* const s = slot_;
    if (s == nullptr) return true;
    std::function<void()> dropped;  // what it holds goes outside the lock
    {
        std::lock_guard<std::mutex> guard(s->lock);
        if (s->work == nullptr) return false;  // begun
        dropped = std::move(s->work);
        s->work = nullptr;
        s->busy = false;
    }
    slot_ = nullptr;
    Retire(s);
    return true;
}

// A thread whose work has returned waits for the next among the idle ones,
// or ends when enough are idle.
void KeptThread::Retire(Slot* s) {
    {
        Idle& idle = *Current();
        std::lock_guard<std::mutex> guard(idle.lock);
        if (idle.slots.size() < kMaxIdle) {
            idle.slots.push_back(s);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->quit = true;
    }
    s->change.notify_all();
    s->thread.join();
    delete s;
}

void ShareOut(size_t n, size_t perThread, size_t helpers, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next = 0;
    auto take = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) work(i);
    };
    constexpr size_t kMostHelpers = 8;
    const size_t wanted = std::min({helpers, kMostHelpers, size_t{ProcessorsAvailable()} - 1,
                                    perThread == 0 ? n : n / perThread});
    KeptThread threads[kMostHelpers];
    for (size_t t = 0; t < wanted; ++t)
        if (!threads[t].Start(take)) break;  // fewer helpers, or none: this thread does the rest
    take();
    // A helper that has not begun finds nothing left: it is not waited for.
    for (KeptThread& t : threads)
        if (!t.Withdraw()) t.Join();
}

}  // namespace dos
