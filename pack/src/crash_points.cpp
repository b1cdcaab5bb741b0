/*
 * Counts crash points over all threads and ends the process with code 86 when the count reaches
 * the configured number.
 */
#include "crash_points.h"

#include <atomic>
#include <string>

#include "dos/faults.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

long CrashAfter() {
    // Read once, at first use; an unset, unparsable or non-positive value gives 0, meaning off.
    static const long after = [] {
        const std::string v = dos::FaultSeam("ZAVPACK_CRASH_AFTER");
        int32_t n = 0;
        return !v.empty() && zav::ParseNumber(v, n) && n > 0 ? static_cast<long>(n) : 0L;
    }();
    return after;
}

}  // namespace

void CrashPoint() {
    static std::atomic<long> passed = 0;  // counted on every thread
    if (CrashAfter() == 0) return;
    if (++passed < CrashAfter()) return;
    dos::EndAbruptly(86);
}

}  // namespace zav::pack
