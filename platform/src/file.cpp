// Untyped and record files: host file descriptors behind DOS answers.
// Writes go straight to the host (no buffer of our own), so a file's size,
// date and contents are what other programs see as soon as a call returns.
#include "dos/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "dos/error.h"
#include "dos/files.h"
#include "hostpath.h"

namespace dos {

namespace {

// Reads into p until n bytes came, the end, or an error: `call(to, want,
// done)` reads at most `want` bytes once `done` came (a read or a pread).
template <class Call>
int ReadUntil(char* p, size_t n, size_t& got, bool regular, Call call) {
    while (got < n) {
        const ssize_t r = call(p + got, n - got, got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return kDiskReadError;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
        // A file on the disk gives less only at its end: no second call
        // just to be told so.
        if (regular && got < n) break;
    }
    return kOk;
}

// Opens the host path; answers the descriptor or -1 with a DOS error.
int OpenHost(const std::string& host, int flags, int& error) {
    int fd;
    do {
        fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
            case EEXIST: error = kFileExists; break;
            case ENOENT: error = kFileNotFound; break;
            default: error = FromErrno(errno);
        }
    }
    return fd;
}

// Gives the unnamed file open on fd the host name; 0, or -1 with errno. By
// the descriptor itself where the kernel lets the file's opener do that
// (Linux 6.10 on, or with the privilege), else through its /proc entry,
// which walks one path more.
int LinkUnnamed(int fd, const std::string& host) {
    static std::atomic<bool> byDescriptor = true;
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, host.c_str(), AT_EMPTY_PATH) == 0) return 0;
        // Refused (ENOENT or EPERM from an older kernel), or a real failure
        // that the /proc way gives again.
        if (errno != ENOENT && errno != EPERM) return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
    byDescriptor.store(false, std::memory_order_relaxed);  // the kernel refused it: not asked again
    return 0;
}

}  // namespace

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      host_(std::move(other.host_)),
      readOnly_(other.readOnly_),
      regular_(other.regular_),
      unnamed_(std::exchange(other.unnamed_, false)),
      unnamedDrive_(other.unnamedDrive_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        host_ = std::move(other.host_);
        readOnly_ = other.readOnly_;
        regular_ = other.regular_;
        unnamed_ = std::exchange(other.unnamed_, false);
        unnamedDrive_ = other.unnamedDrive_;
    }
    return *this;
}

// Opens the name as it is spelt, with no look at it first, and takes the
// open file when it is one that Open would give; false leaves it to Open's
// look-up (another spelling, a directory, a read-only file to be written,
// an error to be told).
bool File::OpenAsSpelt(const std::string& dosPath, bool write) {
    const detail::HostEntry e = detail::ResolveAsSpelt(dosPath);
    if (e.error || e.host.empty() || e.exists) return false;
    int err = 0;
    const int fd = OpenHost(e.host, write ? O_RDWR : O_RDONLY, err);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (write && detail::IsReadOnly(st))) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    host_ = e.host;
    readOnly_ = !write;
    regular_ = S_ISREG(st.st_mode);
    return true;
}

int File::Open(const std::string& dosPath, bool write) {
    if (fd_ >= 0) Close();
    if (dosPath.empty()) return kFileNotFound;
    if (OpenAsSpelt(dosPath, write)) return kOk;
    detail::HostEntry e = detail::Resolve(dosPath, false);
    if (e.error) return e.error;
    if (S_ISDIR(e.st.st_mode)) return kAccessDenied;
    if (write && detail::IsReadOnly(e.st)) return kAccessDenied;
    int err = 0;
    int fd = OpenHost(e.host, write ? O_RDWR : O_RDONLY, err);
    if (fd < 0) return err;
    fd_ = fd;
    host_ = e.host;
    readOnly_ = !write;
    regular_ = S_ISREG(e.st.st_mode);
    return kOk;
}

int File::Create(const std::string& dosPath) {
    if (fd_ >= 0) Close();
    if (dosPath.empty()) return kFileNotFound;
    detail::Replaceable target;
    if (int err = detail::ResolveReplaceable(dosPath, target)) return err;
    int err = 0;
    int fd = OpenHost(target.entry.host, O_RDWR | O_CREAT | O_TRUNC, err);
    if (fd < 0) return err == kFileNotFound ? kPathNotFound : err;
    target.Created();
    fd_ = fd;
    host_ = target.entry.host;
    readOnly_ = false;
    regular_ = !target.entry.exists || S_ISREG(target.entry.st.st_mode);
    return kOk;
}

int File::CreateNew(const std::string& dosPath) {
    if (fd_ >= 0) Close();
    if (dosPath.empty()) return kFileNotFound;
    detail::HostEntry e = detail::Resolve(dosPath, true);
    if (e.error) return e.error == kFileNotFound ? kPathNotFound : e.error;
    if (e.exists) return kFileExists;
    std::string dir, name;
    detail::SplitHostPath(e.host, dir, name);
    detail::DirChange change(dir);
    int err = 0;
    int fd = OpenHost(e.host, O_RDWR | O_CREAT | O_EXCL, err);
    if (fd < 0) return err == kFileNotFound ? kPathNotFound : err;
    change.Added(name, DT_REG);
    fd_ = fd;
    host_ = e.host;
    readOnly_ = false;
    regular_ = true;
    return kOk;
}

int File::CreateUnnamed(const std::string& dosDir) {
    if (fd_ >= 0) Close();
    // The name is given by linking the descriptor's /proc entry: without
    // /proc an unnamed file could never be named.
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (!canName) return kInvalidFunction;
    // The directory is one that the files before this one went to, as a
    // rule: a remembered one is not looked at again, the open tells.
    const std::string dir = dosDir.empty() ? "." : dosDir;
    bool remembered = false;
    detail::HostEntry d = detail::ResolveDirectory(dir, remembered);
    int fd = -1;
    for (int pass = 0; pass < 2; ++pass) {
        if (d.error) return d.error == kFileNotFound ? kPathNotFound : d.error;
        if (d.exists && !S_ISDIR(d.st.st_mode)) return kPathNotFound;
        do {
            fd = ::open(d.host.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || !remembered || (errno != ENOENT && errno != ENOTDIR)) break;
        // It went, or was replaced, since it was remembered.
        detail::ForgetDirectories();
        d = detail::Resolve(dir, false);
        remembered = false;
    }
    if (fd < 0) {
        switch (errno) {
            case EOPNOTSUPP:
            case EISDIR:  // a kernel that predates unnamed files
            case EINVAL: return kInvalidFunction;
            case ENOENT:
            case ENOTDIR: return kPathNotFound;
            default: return FromErrno(errno);
        }
    }
    fd_ = fd;
    host_.clear();
    readOnly_ = false;
    regular_ = true;
    unnamed_ = true;
    unnamedDrive_ = d.drive;
    return kOk;
}

int File::Publish(const std::string& dosPath) {
    if (fd_ < 0 || !unnamed_) return kInvalidHandle;
    // The link itself tells whether the lower-case name, the one a new
    // entry gets, is taken.
    detail::HostEntry e = detail::ResolveForExclusiveCreate(dosPath);
    if (e.error) return e.error == kFileNotFound ? kPathNotFound : e.error;
    if (e.drive != unnamedDrive_) return kNotSameDevice;  // as a rename answers
    if (e.exists) return kAccessDenied;
    std::string dir, name;
    detail::SplitHostPath(e.host, dir, name);
    detail::DirChange change(dir);
    // A link never replaces an entry, one that appeared meanwhile included.
    if (LinkUnnamed(fd_, e.host) != 0)
        return errno == ENOENT ? kPathNotFound : errno == EEXIST ? kAccessDenied : FromErrno(errno);
    change.Added(name, DT_REG);
    host_ = e.host;
    unnamed_ = false;
    return kOk;
}

int File::Close() {
    if (fd_ < 0) return kFileNotOpen;
    int r = ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    // A failed close of a written file means lost data (NFS, quotas).
    if (r != 0 && errno != EINTR) return readOnly_ ? kDiskReadError : kDiskWriteError;
    return kOk;
}

int File::Read(void* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) return kFileNotOpen;
    return ReadUntil(static_cast<char*>(buf), n, got, regular_,
                     [this](char* to, size_t want, size_t) { return ::read(fd_, to, want); });
}

int File::ReadAt(uint32_t pos, void* buf, size_t n, size_t& got) const {
    got = 0;
    if (fd_ < 0) return kFileNotOpen;
    return ReadUntil(static_cast<char*>(buf), n, got, regular_, [this, pos](char* to, size_t want, size_t done) {
        return ::pread(fd_, to, want, static_cast<off_t>(pos) + static_cast<off_t>(done));
    });
}

int File::ReadExact(void* buf, size_t n) {
    size_t got = 0;
    int r = Read(buf, n, got);
    if (r) return r;
    return got == n ? kOk : kDiskReadError;
}

int File::Write(const void* buf, size_t n) {
    if (fd_ < 0) return kFileNotOpen;
    if (readOnly_) return kAccessDenied;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return kDiskWriteError;  // disk full, file-size limit, I/O error
        }
        if (r == 0) return kDiskWriteError;
        done += static_cast<size_t>(r);
    }
    return kOk;
}

int File::Seek(uint32_t pos) {
    if (fd_ < 0) return kFileNotOpen;
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return kDiskReadError;
    return kOk;
}

int File::Position(uint32_t& pos) const {
    pos = 0;
    if (fd_ < 0) return kFileNotOpen;
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) return kDiskReadError;
    pos = p > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
    return kOk;
}

int File::Size(uint32_t& size) const {
    size = 0;
    if (fd_ < 0) return kFileNotOpen;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return kDiskReadError;
    size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    return kOk;
}

int File::SetTime(uint32_t packed) {
    if (fd_ < 0) return kFileNotOpen;
    const detail::DosModificationTime when(packed);
    if (::futimens(fd_, when.ts) != 0) return FromErrno(errno);
    return kOk;
}

int File::Stamp(uint32_t& size, uint32_t& time, uint8_t& attr) const {
    size = 0;
    time = 0;
    attr = 0;
    if (fd_ < 0) return kFileNotOpen;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return kDiskReadError;
    size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    time = PackHostTime(st.st_mtime);
    const size_t cut = host_.rfind('/');
    attr = detail::AttrOf(cut == std::string::npos ? host_ : host_.substr(cut + 1), st);
    return kOk;
}

int File::Truncate() {
    if (fd_ < 0) return kFileNotOpen;
    if (readOnly_) return kAccessDenied;
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0 || ::ftruncate(fd_, p) != 0) return kDiskWriteError;
    return kOk;
}

int File::Flush() {
    if (fd_ < 0) return kFileNotOpen;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return kDiskWriteError;
    return kOk;
}

}  // namespace dos
