/*
 * Ends a child process in each way a program can end, after the same exit handlers were
 * registered, and compares exit code and output. The expected text fixes one order: buffered
 * stream text, then the handlers from newest to oldest, then the error message if there is one.
 */
#include "dos/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "testsupport/testsupport.h"

namespace {

// Bypasses the stream buffer, so the letters would come out ahead of "before " if that text were
// not flushed before the handlers run.
void Say(const char* s) { (void)!write(1, s, strlen(s)); }

// Two handlers, the second of which registers a third while it runs.
void Handlers() {
    std::cout << "before ";  // left in the stream's buffer
    dos::AddExitHandler([] { Say("A"); });
    // Runs first and prints B; the handler it adds is then the newest, so C comes before the older
    // A.
    dos::AddExitHandler([] {
        Say("B");
        dos::AddExitHandler([] { Say("C"); });
    });
}

TEST(Runtime, ExitHandlersRunOnceInReverseOrder) {
    struct Case {
        const char* what;
        std::function<void()> end;
        // An exit status keeps only the low 8 bits: 9963 is 0x26EB, so 235 arrives.
        int code;
        std::string out;
    } cases[] = {
        {"RunError", [] { dos::RunError(5); }, 5, "before BCARuntime error 5\n"},
        {"RunError, large", [] { dos::RunError(9963); }, 9963 & 0xFF, "before BCARuntime error 9963\n"},
        {"CheckIo", [] { dos::CheckIo(0); dos::CheckIo(101); }, 101, "before BCARuntime error 101\n"},
        {"Halt", [] { dos::Halt(3); }, 3, "before BCA"},
        {"return from main", [] {}, 0, "before BCA"},
        {"Halt in a handler during exit", [] { dos::AddExitHandler([] { dos::Halt(7); }); std::exit(1); }, 7,
         "before BCA"},
    };
    for (const auto& c : cases) {
        // std::exit, as a return from main does: the exit handlers run.
        const testsupport::ChildResult o = testsupport::RunInChild([&] {
            Handlers();
            c.end();
            // Reached only by the case whose end() returns.
            std::exit(0);
        });
        EXPECT_EQ(o.exitCode, c.code) << c.what;
        EXPECT_EQ(o.out, c.out) << c.what;
    }
}

}  // namespace
