#include "zav/gamelock.h"

#include "dos/lock.h"

namespace zav {

int LockGameDirectory() {
    // Held until the process ends; the host lets it go then.
    static dos::FileLock lock;
    if (lock.Held()) return 0;
    return lock.Acquire(kGameLockFile, kGameLockWaitMilliseconds);
}

}  // namespace zav
