#include "dos/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "dos/error.h"
#include "hostpath.h"

namespace dos {

namespace {

long long NowMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int FileLock::Acquire(const std::string& dosPath, int waitMilliseconds) {
    Release();
    if (dosPath.empty()) return kFileNotFound;
    detail::HostEntry e = detail::Resolve(dosPath, true);
    if (e.error) return e.error == kFileNotFound ? kPathNotFound : e.error;
    if (e.exists && S_ISDIR(e.st.st_mode)) return kAccessDenied;
    std::optional<detail::DirChange> change;
    std::string dir, name;
    detail::SplitHostPath(e.host, dir, name);
    if (!e.exists) change.emplace(dir);
    // Opened for reading: the lock needs no more, and a lock file that
    // another user made (or a read-only one) serves as well.
    const int fd = ::open(e.host.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENOENT ? kPathNotFound : FromErrno(errno);
    if (change) change->Added(name, DT_REG);
    const long long deadline = NowMilliseconds() + (waitMilliseconds > 0 ? waitMilliseconds : 0);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return kOk;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int err = FromErrno(errno);
            ::close(fd);
            return err;
        }
        if (NowMilliseconds() >= deadline) break;
        // A short pause between tries; the holder's run is what is waited for.
        timespec pause{0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    ::close(fd);
    return kLockViolation;
}

void FileLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace dos
