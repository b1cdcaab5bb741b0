/*
 * Moves one file over another with a single rename, so the target name never goes missing, then
 * flushes the target's directory. Directory changes are set up before the rename and filled in
 * only once it has succeeded.
 */
#include "dos/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "dos/drives.h"
#include "dos/error.h"
#include "hostpath.h"

namespace dos {

namespace {

// Best effort: failures go unreported, and ReplaceFile still returns kOk.
void SyncHostDirectory(const std::string& hostDir) {
    // A bare file name has an empty parent path, meaning the current directory.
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
    std::string srcDir, srcName, dstDir, dstName;
    detail::SplitHostPath(src.host, srcDir, srcName);
    detail::SplitHostPath(dst.host, dstDir, dstName);
    struct stat moved;
    // Taken before the rename, while the source path still names the file.
    const unsigned char type = ::stat(src.host.c_str(), &moved) == 0 ? detail::TypeOf(moved) : static_cast<unsigned char>(DT_UNKNOWN);
    std::optional<detail::DirChange> fromDir, toDir;
    fromDir.emplace(srcDir);
    // Within one directory a single change records the rename; otherwise each side gets its own.
    if (dstDir != srcDir) toDir.emplace(dstDir);
    // Source and target on different file systems fail here with EXDEV.
    if (::rename(src.host.c_str(), dst.host.c_str()) != 0) return FromErrno(errno);
    if (toDir) {
        fromDir->Removed(srcName);
        toDir->Added(dstName, type);
    } else {
        fromDir->Renamed(srcName, dstName, type);
    }
    SyncHostDirectory(std::filesystem::path(dst.host).parent_path().string());
    return kOk;
}

}  // namespace dos
