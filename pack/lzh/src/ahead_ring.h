// A ring of list entries taken ahead of their turns and worked on by a few
// worker threads, each with a tool of its own (an encoder, a decoder). The
// calling thread fills the ring in list order, takes the entries out at
// their turns, and works on an entry itself rather than wait for a worker.
// The writer packs small members ahead with it, the reader decodes them.
// Private to the codec.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>

#include "dos/kept_thread.h"
#include "dos/processors.h"
#include "zav/lzh.h"
#include "zav/lzh_codec.h"

namespace zav {

// An entry's bytes in memory as a codec's input, at most `most` bytes a
// read; a worker told to stop gets an error instead.
class HeldSource final : public ByteSource {
public:
    HeldSource(const uint8_t* data, size_t n, const std::atomic<bool>& stop, size_t most = SIZE_MAX)
        : data_(data), left_(n), most_(most), stop_(stop) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        got = 0;
        if (stop_.load(std::memory_order_relaxed)) return kLzhStopped;
        got = std::min({n, most_, left_});
        std::memcpy(buf, data_, got);
        data_ += got;
        left_ -= got;
        return 0;
    }

private:
    const uint8_t* data_;
    size_t left_;
    size_t most_;
    const std::atomic<bool>& stop_;
};

// Where an entry of the ring is in its work.
enum class AheadJob { kNone, kQueued, kTaken, kDone };

// Held: the entry, with an `AheadJob State`. Worker: a worker's tool, with a
// `dos::KeptThread thread`.
//
// A worker runs only while there is work: it is started on a kept thread
// when jobs are queued for it and goes back to the kept threads when it
// finds none left. So a ring that ends (one per archive, and a packer makes
// hundreds) has no idle workers to wake and send away, and one that starts
// wakes only as many as its jobs need.
template <class Held, class Worker, int kMaxAhead, int kMaxWorkers>
class AheadRing {
public:
    using Work = std::function<void(Held&, Worker&)>;

    // The workers for a setting: -1 as the processors allow (one fewer than
    // the process may run on, as the calling thread works too; none on
    // one), 0 none, more as asked; at most kMaxWorkers.
    static int WorkersFor(int setting) {
        if (setting < 0) {
            const unsigned cpus = dos::ProcessorsAvailable();
            setting = cpus < 2 ? 0 : static_cast<int>(cpus - 1);
        }
        return std::min(setting, kMaxWorkers);
    }

    AheadRing() = default;
    ~AheadRing() { Stop(); }
    AheadRing(const AheadRing&) = delete;
    AheadRing& operator=(const AheadRing&) = delete;

    // Readies up to `want` workers that do `work` on the queued entries;
    // `ready` makes a worker's tool (false: no more workers). Answers how
    // many there are. They start with the first jobs (Wake).
    template <class Ready>
    int Start(int want, Ready ready, Work work) {
        work_ = std::move(work);
        for (int i = 0; i < want && i < kMaxWorkers; ++i) {
            if (!ready(pool_[static_cast<size_t>(i)])) break;
            ++workers_;
        }
        return workers_;
    }
    int Workers() const { return workers_; }
    // Each worker's place, its tool in it (for the owner, once stopped).
    template <class F>
    void EachWorker(F f) {
        for (Worker& w : pool_) f(w);
    }

    // The workers end, whatever they were doing (their work sees
    // Stopping()). The owner stops them before what their work uses goes.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_.store(true);
        }
        for (Worker& w : pool_) w.thread.Join();
    }
    const std::atomic<bool>& Stopping() const { return stop_; }

    // The entries from the current turn on: At(0) is the current one,
    // At(Count()) the place for the next.
    Held& At(int i) { return ring_[static_cast<size_t>((head_ + i) % kMaxAhead)]; }
    int Count() const { return count_; }

    // Takes At(Count()), filled in, into the ring; a job is queued for the
    // workers (set to work by Wake, for `jobs` new ones).
    void Push(bool job) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job) At(count_).State = AheadJob::kQueued;
        ++count_;
    }
    // Sets up to `jobs` more workers to work (those at work take new jobs
    // as they finish theirs). The writer calls it at every turn, most often
    // with none.
    void Wake(int jobs = 1) {
        if (jobs <= 0) return;
        std::unique_lock<std::mutex> lock(mutex_);
        StartIdle(jobs, lock);
    }

    // The front entry leaves the ring once no worker has it (a job still
    // queued is not wanted after all); the caller resets it.
    Held& PopFront() {
        Held& held = At(0);
        std::unique_lock<std::mutex> lock(mutex_);
        if (held.State == AheadJob::kQueued) held.State = AheadJob::kNone;
        done_.wait(lock, [&] { return held.State != AheadJob::kTaken; });
        head_ = (head_ + 1) % kMaxAhead;
        --count_;
        return held;
    }

    // Waits until the entry's work is done. Rather than wait for a worker,
    // the calling thread does it with `own` (a callable taking the entry)
    // when none has begun it, else the next entry that none has begun; and
    // when the workers are behind, one more is set to work.
    template <class Own>
    void Finish(Held& held, Own own) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held.State != AheadJob::kDone && Queued() > 1) StartIdle(1, lock);
        while (held.State != AheadJob::kDone) {
            Held* job = held.State == AheadJob::kQueued ? &held : NextJob();
            if (job == nullptr) {
                done_.wait(lock);
                continue;
            }
            job->State = AheadJob::kTaken;
            lock.unlock();
            own(*job);
            lock.lock();
            job->State = AheadJob::kDone;
        }
    }

private:
    // Under the lock.
    Held* NextJob() {
        for (int i = 0; i < count_; ++i)
            if (At(i).State == AheadJob::kQueued) return &At(i);
        return nullptr;
    }
    int Queued() {
        int n = 0;
        for (int i = 0; i < count_; ++i) n += At(i).State == AheadJob::kQueued;
        return n;
    }

    // Starts up to n workers that are not at work, with the lock held on
    // entry and on return. A kept thread is handed its work outside the
    // lock; one that cannot be had leaves its jobs to the calling thread.
    void StartIdle(int n, std::unique_lock<std::mutex>& lock) {
        int picked[kMaxWorkers];
        int count = 0;
        for (int i = 0; i < workers_ && count < n; ++i) {
            if (running_[static_cast<size_t>(i)]) continue;
            running_[static_cast<size_t>(i)] = true;
            picked[count++] = i;
        }
        if (count == 0) return;
        lock.unlock();
        for (int k = 0; k < count; ++k) {
            Worker& w = pool_[static_cast<size_t>(picked[k])];
            const size_t at = static_cast<size_t>(picked[k]);
            // (Start first joins the worker's last run, which has ended or
            // is about to: it took no lock after saying so.)
            if (!w.thread.Start([this, &w, at] { Run(w, at); })) {
                std::lock_guard<std::mutex> again(mutex_);
                running_[at] = false;
            }
        }
        lock.lock();
    }

    // A worker's run: the queued jobs, one after another, until none is
    // left or the ring stops.
    void Run(Worker& w, size_t at) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Held* held = stop_.load() ? nullptr : NextJob();
            if (held == nullptr) {
                running_[at] = false;
                return;
            }
            held->State = AheadJob::kTaken;
            lock.unlock();
            work_(*held, w);
            lock.lock();
            held->State = AheadJob::kDone;
            done_.notify_all();
        }
    }

    std::array<Held, kMaxAhead> ring_;
    int head_ = 0, count_ = 0;
    Work work_;
    std::mutex mutex_;
    std::condition_variable done_;  // the calling thread waits for one worked on
    std::atomic<bool> stop_{false};
    std::array<Worker, kMaxWorkers> pool_;
    std::array<bool, kMaxWorkers> running_{};  // under the lock: started and not yet through
    int workers_ = 0;
};

}  // namespace zav
