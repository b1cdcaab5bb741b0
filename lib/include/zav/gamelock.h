// One program at a time in the game directory. The packer, the clean-up
// tool and the setup program's writes hold the lock file ZAV.LCK there for
// their whole run, so that two runs never take each other's work in
// progress for leftovers.
#pragma once

namespace zav {

constexpr const char* kGameLockFile = "ZAV.LCK";
// How long a run waits for another to end before it gives up.
constexpr int kGameLockWaitMilliseconds = 3000;
constexpr const char* kGameLockBusy =
    "ERROR: Another program is working in this game directory (ZAV.LCK is locked); nothing was changed.";

// Takes the lock of the current directory for the rest of the run (it is
// let go when the process ends, in whatever way). Answers 0, or the DOS
// error: 33 while another run still holds it after the wait.
int LockGameDirectory();

}  // namespace zav
