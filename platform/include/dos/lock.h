// An exclusive lock on a lock file, for programs that must not work on the
// same files at the same time. It is the host's own file lock (flock), not
// the file's existence: the host drops it when the holder ends in any way,
// a killed process included, so a lock is never left behind.
#pragma once
#include <string>

namespace dos {

class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file (made when missing; an existing one is not
    // changed), trying again for up to waitMilliseconds while another
    // holder has it. Answers 0, 33 (lock violation: still held by another
    // after the wait), or the DOS error of opening the file.
    int Acquire(const std::string& dosPath, int waitMilliseconds);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace dos
