/*
 * Only a lock violation counts as refusal: another result of Acquire, even a failure, lets the
 * write go ahead, and a lock this object already holds answers true at once.
 */
#include "write_lock.h"

#include "dos/error.h"
#include "widgets.h"
#include "zav/gamelock.h"

namespace zav::setup {

namespace {
int gWaitMilliseconds = kGameLockWaitMilliseconds;
}  // namespace

void SetWriteLockWait(int milliseconds) { gWaitMilliseconds = milliseconds; }

bool WriteLock::Take() {
    if (lock_.Held()) return true;
    if (lock_.Acquire(kGameLockFile, gWaitMilliseconds) != dos::kLockViolation) return true;
    SayLine();
    SayLine(kWriteLockBusy);
    Say("   [Press Any Key]");
    WaitAnyKey();
    SayLine();
    return false;
}

}  // namespace zav::setup
