// Program end: exit handlers, Halt and the run-time error report.
#include "dos/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace dos {

namespace {

std::vector<std::function<void()>>& Handlers() {
    static auto* h = new std::vector<std::function<void()>>;  // lives through exit
    return *h;
}

// A handler may be added from any thread; none is held while one runs.
std::mutex& HandlersLock() {
    static auto* m = new std::mutex;
    return *m;
}

// The handler added last, taken off the list; an empty one when none is left.
std::function<void()> TakeLast() {
    std::lock_guard<std::mutex> guard(HandlersLock());
    auto& h = Handlers();
    if (h.empty()) return {};
    std::function<void()> f = std::move(h.back());
    h.pop_back();
    return f;
}

bool g_hooked = false;   // AtExitHook registered with std::atexit
bool g_exiting = false;  // std::exit is running its handlers

// Runs every handler once, the last registered first. A handler that adds
// another gets it run too.
void RunHandlers() {
    while (std::function<void()> f = TakeLast()) f();
}

void FlushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

extern "C" void AtExitHook() {
    g_exiting = true;
    FlushAll();
    RunHandlers();
}

void WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t r = ::write(fd, s.data() + done, s.size() - done);
        if (r <= 0) return;
        done += static_cast<size_t>(r);
    }
}

[[noreturn]] void Finish(int code, const std::string& message) {
    FlushAll();  // what was written before comes before what the handlers write
    RunHandlers();
    FlushAll();
    if (!message.empty()) WriteAll(1, message);
    // From inside std::exit (a handler ending the program), exit may not be
    // called again.
    if (g_exiting) ::_exit(code & 0xFF);
    std::exit(code & 0xFF);
}

}  // namespace

void AddExitHandler(std::function<void()> handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> guard(HandlersLock());
    if (!g_hooked) {
        g_hooked = true;
        std::atexit(AtExitHook);
    }
    Handlers().push_back(std::move(handler));
}

void Halt(int code) { Finish(code, ""); }

// As the Turbo Pascal run-time does it: the exit handlers run first (they
// restore the screen), then the report is written to standard output.
void RunError(int code) { Finish(code, "Runtime error " + std::to_string(code) + "\n"); }

}  // namespace dos
