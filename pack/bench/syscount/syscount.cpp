// Counts a program's file-status and flush calls for the packer's benchmark,
// preloaded into it (LD_PRELOAD). The counters live in a file that the
// benchmark creates and names in SYSCOUNT_FILE, mapped shared, so that they
// survive however the program ends (_exit included). Every call goes on to
// the C library unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "syscount.h"

namespace {

SysCounts* Counts() {
    static SysCounts* counts = [] () -> SysCounts* {
        const char* file = std::getenv("SYSCOUNT_FILE");
        if (file == nullptr) return nullptr;
        const int fd = ::open(file, O_RDWR);
        if (fd < 0) return nullptr;
        void* p = mmap(nullptr, sizeof(SysCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<SysCounts*>(p);
    }();
    return counts;
}

void CountStat() {
    if (SysCounts* c = Counts()) __atomic_add_fetch(&c->stats, 1, __ATOMIC_RELAXED);
}
void CountPathStat() {
    CountStat();
    if (SysCounts* c = Counts()) __atomic_add_fetch(&c->pathStats, 1, __ATOMIC_RELAXED);
}
// An fstatat or statx looks at the descriptor alone when its path is empty.
void CountAtStat(const char* path, int flags) {
    if ((flags & AT_EMPTY_PATH) != 0 && path != nullptr && *path == '\0') {
        CountStat();
    } else {
        CountPathStat();
    }
}
void CountFlush() {
    if (SysCounts* c = Counts()) __atomic_add_fetch(&c->flushes, 1, __ATOMIC_RELAXED);
}

// At a normal end (exit, or main returning): the peak of this program's
// own memory.
__attribute__((destructor)) void RecordPeak() {
    SysCounts* c = Counts();
    if (c == nullptr) return;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            c->peakKb = std::strtoull(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define SYSCOUNT_FORWARD(kind, ret, name, params, args)         \
    extern "C" ret name params {                                \
        static auto real = Next<ret(*) params>(#name);          \
        Count##kind();                                          \
        return real args;                                       \
    }

#define SYSCOUNT_AT_FORWARD(ret, name, params, args, path, flags) \
    extern "C" ret name params {                                \
        static auto real = Next<ret(*) params>(#name);          \
        CountAtStat(path, flags);                               \
        return real args;                                       \
    }

SYSCOUNT_FORWARD(PathStat, int, stat, (const char* p, struct stat* s), (p, s))
SYSCOUNT_FORWARD(PathStat, int, lstat, (const char* p, struct stat* s), (p, s))
SYSCOUNT_FORWARD(Stat, int, fstat, (int fd, struct stat* s), (fd, s))
SYSCOUNT_AT_FORWARD(int, fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f), p, f)
SYSCOUNT_FORWARD(PathStat, int, stat64, (const char* p, struct stat64* s), (p, s))
SYSCOUNT_FORWARD(PathStat, int, lstat64, (const char* p, struct stat64* s), (p, s))
SYSCOUNT_FORWARD(Stat, int, fstat64, (int fd, struct stat64* s), (fd, s))
SYSCOUNT_AT_FORWARD(int, fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), p, f)
SYSCOUNT_AT_FORWARD(int, statx, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), p, f)
SYSCOUNT_FORWARD(Flush, int, fsync, (int fd), (fd))
SYSCOUNT_FORWARD(Flush, int, fdatasync, (int fd), (fd))
SYSCOUNT_FORWARD(Flush, int, syncfs, (int fd), (fd))
