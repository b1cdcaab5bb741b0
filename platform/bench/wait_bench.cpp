// The processor time of waits that must sleep: a program waiting for a key
// on a terminal (also after it was stopped and continued), and a caller's
// loop offering characters to a FOSSIL line that nobody reads. The tests count the waits' calls of poll(); the time
// they cost is measured here, where a loaded machine only blurs a figure.
//
//     build/bench/wait_bench [--seconds=2]
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/fossil.h"
#include "testsupport/ptyrun.h"

namespace {

double ThreadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void KeyWait(int seconds) {
    const std::string ms = std::to_string(seconds * 1000);
    auto r = ptyrun::Run(SCREENPROBE, {"w:ready", "t:" + ms}, {});
    std::printf("key wait on a terminal, %d s:      %.3f s of processor time (exit %d)\n", seconds, r.cpuSeconds,
                r.exitCode);
}

// The same wait after a stop and a continue (the terminal handed back and
// taken again): it must sleep as before.
void KeyWaitAfterAStop(int seconds) {
    ptyrun::Options o;
    o.afterTyping = [&](pid_t pid, int master) {
        kill(pid, SIGTSTP);
        std::string seen;
        testsupport::DrainFor(master, seen, 200);
        kill(pid, SIGCONT);
        testsupport::DrainFor(master, seen, seconds * 1000);
        if (write(master, "q", 1) != 1) std::printf("(the key could not be typed)\n");
    };
    auto r = ptyrun::Run(SCREENPROBE, {"c", "w:waiting", "k:1"}, {}, o);
    std::printf("key wait after a stop, %d s:       %.3f s of processor time (exit %d)\n", seconds, r.cpuSeconds,
                r.exitCode);
}

void FullLine(int seconds) {
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::printf("full FOSSIL line: no pseudo-terminal\n");
        return;
    }
    const std::string setting = std::string("dev:") + name;
    setenv("ZAV_FOSSIL_PORT1", setting.c_str(), 1);
    dos::FossilReloadSettings();
    if (dos::FossilInitialise(0) != dos::kFossilSignature) {
        std::printf("full FOSSIL line: the port did not open\n");
        return;
    }
    int accepted = 0;
    while (dos::FossilTransmitNoWait(0, 'x') == 1 && accepted < 1 << 22) ++accepted;
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    long offers = 0, refusals = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(seconds)) {
        ++offers;
        if (dos::FossilTransmitNoWait(0, 'y') == 0) ++refusals;
        dos::FossilStatus(0);
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    std::printf("offering to a full FOSSIL line, %d s: %.3f s of processor time, %ld offers, %ld refused\n",
                seconds, cpu, offers, refusals);
    dos::FossilPurgeOutput(0);
    dos::FossilDeinitialise(0);
    close(slave);
    close(master);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 2;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1, std::atoi(argv[i] + 10));
    KeyWait(seconds);
    KeyWaitAfterAStop(seconds);
    FullLine(seconds);
    return 0;
}
