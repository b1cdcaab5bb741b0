// Runs a program on a pseudo-terminal and types into it as a person does,
// one key at a time with a pause after each; collects what the program sent
// to the terminal.
#pragma once
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testsupport/fdread.h"

namespace ptyrun {

struct Key {
    std::string bytes;
    int pauseMs = 30;  // after the key
};

struct Result {
    int exitCode = -1;  // exit status, or 128 + signal
    std::string output;
    double cpuSeconds = 0;  // user + system time of the program
};

struct Options {
    std::map<std::string, std::string> env;  // added to the environment
    int cols = 80, rows = 25;
    int timeoutMs = 15000;
    bool waitForOutput = true;  // type only once the program has drawn something
    // Called after the typing, with the child and the terminal's master side.
    std::function<void(pid_t, int)> afterTyping;
};

inline Options WithEnv(std::map<std::string, std::string> env) {
    Options o;
    o.env = std::move(env);
    return o;
}

inline Result Run(const std::string& program, const std::vector<std::string>& args, const std::vector<Key>& keys,
                  const Options& o = {}) {
    Result r;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(o.cols);
    ws.ws_row = static_cast<unsigned short>(o.rows);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        for (auto& [k, v] : o.env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<std::string> a{program};
        a.insert(a.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (o.waitForOutput) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.timeoutMs);
        while (r.output.empty() && std::chrono::steady_clock::now() < end) testsupport::DrainFor(master, r.output, 50);
        testsupport::DrainFor(master, r.output, 50);
    }
    for (const Key& k : keys) {
        ssize_t w = write(master, k.bytes.data(), k.bytes.size());
        (void)w;
        testsupport::DrainFor(master, r.output, k.pauseMs);
    }
    if (o.afterTyping) o.afterTyping(pid, master);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.timeoutMs);
    int status = 0;
    rusage ru{};
    for (;;) {
        testsupport::DrainFor(master, r.output, 20);
        pid_t w = wait4(pid, &status, WNOHANG, &ru);
        if (w == pid || w < 0) break;  // ended (or reaped by the test itself)
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
            break;
        }
    }
    testsupport::DrainFor(master, r.output, 20);
    close(master);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

}  // namespace ptyrun
