#include "dos/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "dos/drives.h"
#include "dos/error.h"

namespace dos {

namespace {

void SyncHostDirectory(const std::string& hostDir) {
    int fd = ::open(hostDir.empty() ? "." : hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int ReplaceFile(const std::string& from, const std::string& to) {
    Resolved src = ResolveExisting(from);
    if (src.error != 0) return src.error;
    Resolved dst = ResolveForCreate(to);
    if (dst.error != 0) return dst.error;
    // The new file takes over the old one's permissions, as rewriting the
    // old file in place would have kept them.
    struct stat old;
    if (dst.exists && ::stat(dst.host.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::chmod(src.host.c_str(), old.st_mode & 07777);
    if (::rename(src.host.c_str(), dst.host.c_str()) != 0) return FromErrno(errno);
    SyncHostDirectory(std::filesystem::path(dst.host).parent_path().string());
    return kOk;
}

}  // namespace dos
