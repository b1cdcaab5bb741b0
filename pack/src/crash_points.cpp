#include "crash_points.h"

#include <unistd.h>

#include <cstdlib>

#include "dos/stdout.h"
#include "zav/text.h"

namespace zavpack {

namespace {

long CrashAfter() {
    static const long after = [] {
        const char* v = std::getenv("ZAVPACK_CRASH_AFTER");
        int32_t n = 0;
        return v != nullptr && zav::ParseNumber(v, n) && n > 0 ? static_cast<long>(n) : 0L;
    }();
    return after;
}

}  // namespace

void CrashPoint() {
    static long passed = 0;
    if (CrashAfter() == 0) return;
    if (++passed < CrashAfter()) return;
    dos::StdFlush();
    _exit(86);
}

}  // namespace zavpack
