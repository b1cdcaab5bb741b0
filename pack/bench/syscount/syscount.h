// The counters that the preloaded syscount library keeps in a shared file.
#pragma once
#include <cstdint>

struct SysCounts {
    uint64_t stats = 0;    // stat, lstat, fstat, fstatat, statx
    uint64_t flushes = 0;  // fsync, fdatasync, syncfs
};
