// The counters that the preloaded syscount library keeps in a shared file.
#pragma once
#include <cstdint>

struct SysCounts {
    uint64_t stats = 0;      // stat, lstat, fstat, fstatat, statx
    uint64_t pathStats = 0;  // those of them that look up a path (all but fstat and empty-path calls)
    uint64_t flushes = 0;  // fsync, fdatasync, syncfs
    // The program's peak resident memory in KB (VmHWM) as it ends normally:
    // its own, whereas the rusage of a child forked from the benchmark
    // counts the benchmark's memory too.
    uint64_t peakKb = 0;
};
