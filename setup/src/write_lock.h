// The game directory's lock, ZAV.LCK, for one write of a dialog. The packer
// and the clean-up tool hold it for their whole run; a dialog takes it only
// once the sysop has answered, for the write itself, and lets it go when the
// object goes out of scope, so that a dialog waiting for a key never holds
// up a mailer's zavpack.
#pragma once
#include "dos/lock.h"

namespace zav::setup {

// The line a dialog shows when another program holds the lock.
constexpr const char* kWriteLockBusy = " Another program holds ZAV.LCK; nothing was changed.";

class WriteLock {
public:
    // Takes the lock, waiting as the packer does for another run to end.
    // While another program still holds it after the wait: tells the sysop
    // in one line, waits for a key and answers false; the dialog then
    // changes nothing. A lock file that cannot be made at all does not stop
    // the write, which meets the same trouble and reports it.
    bool Take();

private:
    dos::FileLock lock_;
};

// How long Take waits for another program to let the lock go: the packer's
// wait unless set (tests that hold the lock themselves shorten it).
void SetWriteLockWait(int milliseconds);

}  // namespace zav::setup
