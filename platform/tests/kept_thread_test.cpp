// Kept threads: work runs beside the caller, an idle thread takes the next
// piece, and a forked child starts with threads of its own.
#include "dos/kept_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"

namespace {

TEST(KeptThread, RunsBesideTheCallerAndIsTakenAgainOnceIdle) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id first, second;
    {
        dos::KeptThread t;
        EXPECT_FALSE(t.Joinable());
        ASSERT_TRUE(t.Start([&] { first = std::this_thread::get_id(); }));
        EXPECT_TRUE(t.Joinable());
        t.Join();
        EXPECT_FALSE(t.Joinable());
        ASSERT_TRUE(t.Start([&] { second = std::this_thread::get_id(); }));
    }  // joined as it goes
    EXPECT_NE(first, caller);
    EXPECT_EQ(second, first);

    // Pieces under way at once each have a thread; what a piece holds is
    // gone when Join returns.
    constexpr int kAtOnce = 6;
    std::vector<dos::KeptThread> threads(kAtOnce);
    std::mutex lock;
    std::set<std::thread::id> ids;
    std::atomic<int> waiting = 0;
    auto held = std::make_shared<int>(0);
    for (dos::KeptThread& t : threads) {
        ASSERT_TRUE(t.Start([&, held] {
            ++waiting;
            while (waiting.load() < kAtOnce) std::this_thread::yield();  // all run at once, or none ends
            std::lock_guard<std::mutex> guard(lock);
            ids.insert(std::this_thread::get_id());
        }));
    }
    for (dos::KeptThread& t : threads) t.Join();
    EXPECT_EQ(ids.size(), static_cast<size_t>(kAtOnce));
    EXPECT_EQ(held.use_count(), 1);
}

TEST(KeptThread, ShareOutCallsEachItemOnce) {
    for (size_t n : {0, 1, 31, 32, 33, 1000, 5000}) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> calls(n);
        dos::ShareOut(n, 32, 3, [&](size_t i) { ++calls[i]; });
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
    }
}

// Work taken back before its thread began it never runs, and what it held
// is gone at once; work that has begun is not taken back and is waited for.
TEST(KeptThread, WorkNotBegunIsTakenBackAndNeverRuns) {
    for (int round = 0; round < 200; ++round) {
        dos::KeptThread t;
        std::atomic<bool> ran = false;
        auto held = std::make_shared<int>(0);
        ASSERT_TRUE(t.Start([&ran, held] { ran = true; }));
        const bool withdrawn = t.Withdraw();
        if (withdrawn) {
            EXPECT_FALSE(t.Joinable());
            EXPECT_EQ(held.use_count(), 1);
        }
        t.Join();
        ASSERT_EQ(ran.load(), !withdrawn) << round;
    }
    dos::KeptThread t;
    std::atomic<bool> begun = false, release = false;
    ASSERT_TRUE(t.Start([&] {
        begun = true;
        while (!release) std::this_thread::yield();
    }));
    while (!begun) std::this_thread::yield();
    EXPECT_FALSE(t.Withdraw());
    EXPECT_TRUE(t.Joinable());
    release = true;
    t.Join();
    EXPECT_FALSE(t.Joinable());
}

// The parent's idle threads do not exist in a child of fork: work given
// there must get a thread of the child's own, or it would never run.
TEST(KeptThread, AForkedChildStartsWithThreadsOfItsOwn) {
    {
        dos::KeptThread t;
        ASSERT_TRUE(t.Start([] {}));
    }  // idle in the parent now
    const testsupport::ChildResult child = testsupport::RunInChild([] {
        std::atomic<bool> ran = false;
        dos::KeptThread t;
        if (!t.Start([&] { ran = true; })) _exit(2);
        t.Join();
        _exit(ran ? 0 : 1);
    });
    EXPECT_EQ(child.exitCode, 0);
}

}  // namespace
