// Threads kept for the program's run. Work that a program hands out in
// many short pieces (a packet's members, its deletions) would otherwise
// start and end a thread for each piece: a thread left idle by one piece
// takes the next instead.
#pragma once
#include <cstddef>
#include <functional>

namespace dos {

class KeptThread {
public:
    KeptThread() = default;
    ~KeptThread() { Join(); }
    KeptThread(const KeptThread&) = delete;
    KeptThread& operator=(const KeptThread&) = delete;

    // Runs `work` on an idle kept thread, or on a new one: false when no
    // thread could be had (the work is not started). Joins the work
    // started before.
    bool Start(std::function<void()> work);
    // Waits until the work has returned; its thread is then idle again.
    void Join();
    // Takes the work back if its thread has not begun it (true: it never
    // runs, and the thread is idle again); false when it has begun, and
    // Join waits for it.
    bool Withdraw();
    bool Joinable() const { return slot_ != nullptr; }

    struct Slot;

private:
    static void Retire(Slot* s);
    Slot* slot_ = nullptr;
};

// Calls work(i) for every i below n, in no fixed order, on the calling
// thread and on kept threads beside it: one for each `perThread` items, at
// most `helpers` and one fewer than the processors. Returns when all are
// done. Work that many threads can do at once: the look-ups and reads of
// many small files.
void ShareOut(size_t n, size_t perThread, size_t helpers, const std::function<void(size_t)>& work);

}  // namespace dos
