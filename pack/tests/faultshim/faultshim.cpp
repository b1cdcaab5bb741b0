// Faults for the packer's tests, preloaded into a program (LD_PRELOAD): the
// host calls for one named file fail as a failing disk, another program or
// a vanished file would make them fail. The file is named by its last path
// component, in any case, in the environment:
//   FAULTSHIM_OPEN=NAME:ERRNO    opening NAME for reading fails with ERRNO
//   FAULTSHIM_READ=NAME          reading from NAME, once opened, fails (EIO)
//   FAULTSHIM_UNLINK=NAME:ERRNO  deleting NAME fails with ERRNO
//   FAULTSHIM_VANISH=NAME        NAME is deleted as it is opened for reading,
//                                as if another program took it just before
//   FAULTSHIM_SYNCFS=ERRNO       flushing a whole file system (syncfs) fails
//   FAULTSHIM_FSYNC=NAME:ERRNO   flushing NAME (a file or a directory) fails
//   FAULTSHIM_TMPFILE=ERRNO      making a file with no name (O_TMPFILE) fails,
//                                as on a file system that cannot
//   FAULTSHIM_EMPTYLINK=ERRNO    naming such a file by its descriptor
//                                (linkat with AT_EMPTY_PATH) fails, as on a
//                                kernel that allows it only with a privilege
// Everything else goes to the C library unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    char name[256] = {};
    int error = 0;
    bool set = false;
};

Fault Parse(const char* variable) {
    Fault f;
    const char* v = std::getenv(variable);
    if (v == nullptr || *v == '\0') return f;
    const char* colon = std::strrchr(v, ':');
    const size_t n = colon != nullptr ? static_cast<size_t>(colon - v) : std::strlen(v);
    if (n == 0 || n >= sizeof f.name) return f;
    std::memcpy(f.name, v, n);
    f.error = colon != nullptr ? std::atoi(colon + 1) : EIO;
    f.set = true;
    return f;
}

const Fault& OpenFault() {
    static const Fault f = Parse("FAULTSHIM_OPEN");
    return f;
}
const Fault& ReadFault() {
    static const Fault f = Parse("FAULTSHIM_READ");
    return f;
}
const Fault& VanishFault() {
    static const Fault f = Parse("FAULTSHIM_VANISH");
    return f;
}
const Fault& UnlinkFault() {
    static const Fault f = Parse("FAULTSHIM_UNLINK");
    return f;
}
const Fault& FsyncFault() {
    static const Fault f = Parse("FAULTSHIM_FSYNC");
    return f;
}

int ErrorIn(const char* variable) {
    const char* v = std::getenv(variable);
    return v != nullptr && *v != '\0' ? std::atoi(v) : 0;
}

int SyncFsFault() {
    static const int error = ErrorIn("FAULTSHIM_SYNCFS");
    return error;
}

int TmpFileFault() {
    static const int error = ErrorIn("FAULTSHIM_TMPFILE");
    return error;
}

int EmptyLinkFault() {
    static const int error = ErrorIn("FAULTSHIM_EMPTYLINK");
    return error;
}

bool Names(const Fault& f, const char* path) {
    if (!f.set || path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    return strcasecmp(slash != nullptr ? slash + 1 : path, f.name) == 0;
}

// Descriptors open on the file whose reads fail, and on the one whose
// flushes fail.
constexpr int kMaxFd = 4096;
bool failingFd[kMaxFd];
bool unflushableFd[kMaxFd];

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool ForReading(int flags) { return (flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0; }

int Opened(int fd, const char* path) {
    if (fd >= 0 && fd < kMaxFd) {
        failingFd[fd] = Names(ReadFault(), path);
        unflushableFd[fd] = Names(FsyncFault(), path);
    }
    return fd;
}

int OpenAt(const char* symbol, int dirfd, const char* path, int flags, mode_t mode) {
    if (ForReading(flags) && Names(OpenFault(), path)) {
        errno = OpenFault().error;
        return -1;
    }
    // Straight to the kernel: the deletion is another program's, not one
    // that the unlink fault would catch.
    if (ForReading(flags) && Names(VanishFault(), path)) syscall(SYS_unlinkat, dirfd, path, 0);
    if ((flags & O_TMPFILE) == O_TMPFILE && TmpFileFault() != 0) {
        errno = TmpFileFault();
        return -1;
    }
    using Fn = int (*)(int, const char*, int, ...);
    static Fn next = Next<Fn>("openat");
    static Fn next64 = Next<Fn>("openat64");
    Fn fn = std::strcmp(symbol, "openat64") == 0 && next64 != nullptr ? next64 : next;
    return Opened(fn(dirfd, path, flags, mode), path);
}

}  // namespace

// The mode argument of an open call, there only when it creates a file,
// named or not (va_start has to be in the variadic function itself, hence
// a macro).
#define OPEN_MODE(flags, mode)                                  \
    mode_t mode = 0;                                            \
    if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) { \
        va_list ap;                                             \
        va_start(ap, flags);                                    \
        mode = static_cast<mode_t>(va_arg(ap, int));            \
        va_end(ap);                                             \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    OPEN_MODE(flags, mode);
    return OpenAt("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    OPEN_MODE(flags, mode);
    return OpenAt("openat64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    OPEN_MODE(flags, mode);
    return OpenAt("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    OPEN_MODE(flags, mode);
    return OpenAt("openat64", dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n) {
    if (fd >= 0 && fd < kMaxFd && failingFd[fd]) {
        errno = EIO;
        return -1;
    }
    using Fn = ssize_t (*)(int, void*, size_t);
    static Fn next = Next<Fn>("read");
    return next(fd, buf, n);
}

int fsync(int fd) {
    if (fd >= 0 && fd < kMaxFd && unflushableFd[fd]) {
        errno = FsyncFault().error;
        return -1;
    }
    using Fn = int (*)(int);
    static Fn next = Next<Fn>("fsync");
    return next(fd);
}

int close(int fd) {
    if (fd >= 0 && fd < kMaxFd) {
        failingFd[fd] = false;
        unflushableFd[fd] = false;
    }
    using Fn = int (*)(int);
    static Fn next = Next<Fn>("close");
    return next(fd);
}

int unlink(const char* path) {
    if (Names(UnlinkFault(), path)) {
        errno = UnlinkFault().error;
        return -1;
    }
    using Fn = int (*)(const char*);
    static Fn next = Next<Fn>("unlink");
    return next(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    if (Names(UnlinkFault(), path)) {
        errno = UnlinkFault().error;
        return -1;
    }
    using Fn = int (*)(int, const char*, int);
    static Fn next = Next<Fn>("unlinkat");
    return next(dirfd, path, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if ((flags & AT_EMPTY_PATH) != 0 && EmptyLinkFault() != 0) {
        errno = EmptyLinkFault();
        return -1;
    }
    using Fn = int (*)(int, const char*, int, const char*, int);
    static Fn next = Next<Fn>("linkat");
    return next(fromDir, from, toDir, to, flags);
}

int syncfs(int fd) {
    if (SyncFsFault() != 0) {
        errno = SyncFsFault();
        return -1;
    }
    using Fn = int (*)(int);
    static Fn next = Next<Fn>("syncfs");
    return next(fd);
}

}  // extern "C"
