#include "dos/runtime.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace {

struct Outcome {
    int code = -1;
    std::string out;
};

// Runs 'body' in a child with standard output going into a pipe.
Outcome InChild(const std::function<void()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::cout.flush();
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        body();
        std::exit(0);
    }
    close(fds[1]);
    Outcome o;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) o.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

void Say(const char* s) { (void)!write(1, s, strlen(s)); }

// Two handlers, the second of which registers a third while it runs.
void Handlers() {
    std::cout << "before ";  // left in the stream's buffer
    dos::AddExitHandler([] { Say("A"); });
    dos::AddExitHandler([] {
        Say("B");
        dos::AddExitHandler([] { Say("C"); });
    });
}

TEST(Runtime, ExitHandlersRunOnceInReverseOrder) {
    struct Case {
        const char* what;
        std::function<void()> end;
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
        Outcome o = InChild([&] {
            Handlers();
            c.end();
        });
        EXPECT_EQ(o.code, c.code) << c.what;
        EXPECT_EQ(o.out, c.out) << c.what;
    }
}

}  // namespace
