// DOS file and directory services on the host: directory searches with DOS
// wildcards and attribute masks, make/remove directory, rename, delete,
// attributes and file times.
#include "dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "dos/error.h"
#include "dos/kept_thread.h"
#include "hostpath.h"

namespace dos {

using detail::HostEntry;
using detail::Resolve;
using detail::UpperAscii;

namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// An entry passes the attribute mask when every one of its hidden, system
// and directory bits is asked for; read-only and archive never exclude.
bool AttrAccepted(uint8_t attr, uint8_t mask) {
    if (mask == kVolumeId) return false;  // a label-only search: there are none
    uint8_t special = attr & (kHidden | kSystem | kDirectory);
    return (special & ~mask) == 0;
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One part (name or extension) of an 8.3 match, letters compared without
// regard to case: '?' stands for any character or for the end of the part,
// '*' for the rest of the part.
bool PartMatch(std::string_view pat, std::string_view name) {
    size_t i = 0;
    for (; i < pat.size(); ++i) {
        char p = pat[i];
        if (p == '*') return true;
        if (i >= name.size()) {
            if (p != '?') return false;
            continue;
        }
        if (p != '?' && UpperChar(p) != UpperChar(name[i])) return false;
    }
    return i >= name.size();
}

// A name cut at its last dot into name and extension ("." and ".." are
// names). Views into s: a match is made for every entry of a directory,
// so it copies nothing.
void SplitName(std::string_view s, std::string_view& name, std::string_view& ext) {
    const size_t dot = s == "." || s == ".." ? std::string_view::npos : s.rfind('.');
    name = s.substr(0, dot);
    ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

uint32_t Clamp32(off_t v) { return v < 0 ? 0 : v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

void Fill(SearchRec& rec, const std::string& hostName, const struct stat& st, uint8_t attr) {
    rec.Name = UpperAscii(hostName);
    rec.Spelling = hostName;
    rec.Attr = attr;
    rec.Time = PackHostTime(st.st_mtime);
    rec.Size = S_ISDIR(st.st_mode) ? 0 : Clamp32(st.st_size);
}

}  // namespace

struct SearchRec::State {
    std::string dir;                 // host directory searched
    std::vector<std::string> names;  // candidate host names, in report order
    size_t next = 0;
    uint8_t mask = 0;
};

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    std::string_view pn, pe, nn, ne;
    SplitName(pattern, pn, pe);
    SplitName(name, nn, ne);
    return PartMatch(pn, nn) && PartMatch(pe, ne);
}

int FindNext(SearchRec& rec) {
    if (!rec.state) return kNoMoreFiles;
    SearchRec::State& s = *rec.state;
    while (s.next < s.names.size()) {
        const std::string& n = s.names[s.next++];
        std::string path = n == "." ? s.dir : s.dir + (s.dir == "/" ? "" : "/") + n;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;  // gone since, or a dangling link
        uint8_t attr = detail::AttrOf(n, st);
        if (!AttrAccepted(attr, s.mask)) continue;
        Fill(rec, n, st, attr);
        return kOk;
    }
    rec.state.reset();
    return kNoMoreFiles;
}

namespace {

// The entries of a wildcard search: the mask's directory read and the names
// that match (and whose kind the attribute mask could accept), in report
// order. Answers 0 or the DOS error.
int Candidates(const std::string& dirPart, const std::string& pattern, uint8_t attrMask, std::string& hostDir,
               std::vector<detail::DirEntry>& names) {
    HostEntry d = Resolve(dirPart, false);
    if (d.error) return d.error == kFileNotFound ? kPathNotFound : d.error;
    if (!S_ISDIR(d.st.st_mode)) return kPathNotFound;
    hostDir = d.host;
    std::vector<detail::DirEntry> all;
    if (int err = detail::ListDirectory(d.host, all))
        return err == ENOENT || err == ENOTDIR ? kPathNotFound : FromErrno(err);
    std::vector<std::pair<std::string, detail::DirEntry>> found;  // (upper name, entry)
    for (auto& e : all) {
        const std::string& n = e.name;
        if (n[0] == '.' && !(attrMask & kHidden)) continue;
        if (e.type == DT_DIR && !(attrMask & kDirectory)) continue;
        std::string up = UpperAscii(n);
        if (!WildcardMatch(pattern, up)) continue;
        found.emplace_back(std::move(up), std::move(e));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : a.second.name < b.second.name; });
    names.clear();
    // A subdirectory lists "." and ".." first, as DOS does.
    if (!d.comps.empty() && (attrMask & kDirectory)) {
        if (WildcardMatch(pattern, ".")) names.push_back({".", DT_DIR});
        if (WildcardMatch(pattern, "..")) names.push_back({"..", DT_DIR});
    }
    for (auto& f : found) names.push_back(std::move(f.second));
    return kOk;
}

void SplitMask(const std::string& mask, std::string& dirPart, std::string& pattern) {
    size_t cut = mask.find_last_of("\\/:");
    dirPart = cut == std::string::npos ? "" : mask.substr(0, cut + 1);
    pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
}

bool IsPlainName(const std::string& pattern) { return !HasWildcard(pattern) && pattern != "." && pattern != ".."; }

}  // namespace

int FindFirst(const std::string& mask, uint8_t attrMask, SearchRec& rec) {
    rec.state.reset();
    std::string dirPart, pattern;
    SplitMask(mask, dirPart, pattern);
    if (pattern.empty()) return kFileNotFound;
    if (attrMask == kVolumeId) return kFileNotFound;

    if (IsPlainName(pattern)) {
        // A plain name: no need to read the directory.
        HostEntry e = Resolve(mask, false);
        if (e.error) return e.error;
        std::string hostName = e.comps.empty() ? "" : e.comps.back();
        uint8_t attr = detail::AttrOf(hostName, e.st);
        if (e.comps.empty() || !AttrAccepted(attr, attrMask)) return kFileNotFound;
        Fill(rec, hostName, e.st, attr);
        return kOk;
    }

    auto state = std::make_shared<SearchRec::State>();
    state->mask = attrMask;
    std::vector<detail::DirEntry> names;
    if (int rc = Candidates(dirPart, pattern, attrMask, state->dir, names)) return rc;
    state->names.reserve(names.size());
    for (auto& n : names) state->names.push_back(std::move(n.name));
    rec.state = state;
    int r = FindNext(rec);
    return r == kNoMoreFiles ? kFileNotFound : r;
}

int ListNames(const std::string& mask, uint8_t attrMask, std::vector<FoundName>& names) {
    names.clear();
    std::string dirPart, pattern;
    SplitMask(mask, dirPart, pattern);
    if (pattern.empty() || attrMask == kVolumeId) return kFileNotFound;
    if (IsPlainName(pattern)) {
        SearchRec rec;
        if (int rc = FindFirst(mask, attrMask, rec)) return rc;
        names.push_back({std::move(rec.Name), std::move(rec.Spelling)});
        return kOk;
    }
    std::string dir;
    std::vector<detail::DirEntry> found;
    if (int rc = Candidates(dirPart, pattern, attrMask, dir, found)) return rc;
    for (auto& e : found) {
        uint8_t attr;
        if (e.name == "." || e.name == "..") {
            attr = kDirectory;
        } else if (e.type == DT_REG || e.type == DT_DIR || (e.type != DT_LNK && e.type != DT_UNKNOWN)) {
            // The kind is known from the directory itself.
            attr = e.type == DT_REG ? kArchive : e.type == DT_DIR ? kDirectory : kSystem;
            if (e.name[0] == '.') attr |= kHidden;
        } else {
            // A link (followed, as a search does) or a file system that
            // does not tell: the entry's own status decides.
            struct stat st;
            if (stat((dir + (dir == "/" ? "" : "/") + e.name).c_str(), &st) != 0) continue;
            attr = detail::AttrOf(e.name, st);
        }
        if (AttrAccepted(attr, attrMask)) names.push_back({UpperAscii(e.name), std::move(e.name)});
    }
    return names.empty() ? kFileNotFound : kOk;
}

int ListNames(const std::string& mask, uint8_t attrMask, std::vector<std::string>& names) {
    std::vector<FoundName> found;
    const int rc = ListNames(mask, attrMask, found);
    names.clear();
    names.reserve(found.size());
    for (FoundName& f : found) names.push_back(std::move(f.Name));
    return rc;
}

int VisitNames(const std::string& dosDir, const std::function<void(const std::string& name)>& visit) {
    HostEntry d = Resolve(dosDir.empty() ? "." : dosDir, false);
    if (d.error) return d.error == kFileNotFound ? kPathNotFound : d.error;
    if (!S_ISDIR(d.st.st_mode)) return kPathNotFound;
    const int err =
        detail::VisitIndexed(d.host, [&visit](const std::string& upper, const detail::DirEntry&) { visit(upper); });
    if (err) return err == ENOENT || err == ENOTDIR ? kPathNotFound : FromErrno(err);
    return kOk;
}

uint64_t NamesMark(const std::string& dosDir) {
    HostEntry d = Resolve(dosDir.empty() ? "." : dosDir, false);
    if (d.error || !S_ISDIR(d.st.st_mode)) return 0;
    return detail::IndexMark(d.host);
}

int MakeDirectory(const std::string& path) {
    HostEntry e = Resolve(path, true);
    if (e.error) return e.error == kFileNotFound ? kPathNotFound : e.error;
    if (e.exists) return kAccessDenied;
    std::string dir, name;
    detail::SplitHostPath(e.host, dir, name);
    detail::DirChange change(dir);
    if (mkdir(e.host.c_str(), 0777) != 0) return errno == ENOENT ? kPathNotFound : FromErrno(errno);
    change.Added(name, DT_DIR);
    detail::ForgetDirectories();
    return kOk;
}

int RemoveDirectory(const std::string& path) {
    HostEntry e = Resolve(path, false);
    if (e.error) return e.error == kFileNotFound ? kPathNotFound : e.error;
    if (!S_ISDIR(e.st.st_mode)) return kPathNotFound;
    if (e.comps.empty()) return kAccessDenied;  // a drive's root
    if (detail::IsSomeDriveCwd(e.drive, e.comps)) return kCannotRemoveCurrentDir;
    std::string dir, name;
    detail::SplitHostPath(e.host, dir, name);
    detail::DirChange change(dir);
    if (rmdir(e.host.c_str()) != 0) return FromErrno(errno);
    change.Removed(name);
    detail::ForgetDirectories();
    return kOk;
}

int RenameFile(const std::string& from, const std::string& to) { return RenameFileAs(from, to, ""); }

std::string HostSpelling(const std::string& path) {
    HostEntry e = Resolve(path, false);
    if (e.error || e.comps.empty()) return "";
    return e.comps.back();
}

std::string SpeltPath(const std::string& dosPath, const std::string& spelling) {
    std::string dir, name;
    SplitMask(dosPath, dir, name);
    if (spelling.empty() || spelling.find_first_of("\\/:") != std::string::npos ||
        detail::UpperAscii(spelling) != detail::UpperAscii(name))
        return dosPath;
    return dir + spelling;
}

int RenameFileAs(const std::string& from, const std::string& to, const std::string& spelling) {
    HostEntry src = Resolve(from, false);
    if (src.error) return src.error;
    HostEntry dst = Resolve(to, true);
    if (dst.error) return dst.error == kFileNotFound ? kPathNotFound : dst.error;
    if (dst.drive != src.drive) return kNotSameDevice;
    if (dst.exists) {
        // The same entry under another spelling: nothing to do.
        if (dst.st.st_dev == src.st.st_dev && dst.st.st_ino == src.st.st_ino) return kOk;
        return kAccessDenied;
    }
    std::string srcDir, srcName, dstDir, dstName;
    detail::SplitHostPath(src.host, srcDir, srcName);
    detail::SplitHostPath(dst.host, dstDir, dstName);
    // A spelling of the same name (letter case alone differs) takes the
    // place of the lower case that new entries get.
    if (!spelling.empty() && spelling.find('/') == std::string::npos &&
        detail::UpperAscii(spelling) == detail::UpperAscii(dstName)) {
        dst.host.replace(dst.host.size() - dstName.size(), dstName.size(), spelling);
        dstName = spelling;
    }
    const unsigned char type = detail::TypeOf(src.st);
    std::optional<detail::DirChange> srcChange, dstChange;
    srcChange.emplace(srcDir);
    if (dstDir != srcDir) dstChange.emplace(dstDir);
    auto done = [&] {
        if (type == DT_DIR) detail::ForgetDirectories();
        if (dstChange) {
            srcChange->Removed(srcName);
            dstChange->Added(dstName, type);
        } else {
            srcChange->Renamed(srcName, dstName, type);
        }
        return kOk;
    };
    // Never replaces an entry that appeared meanwhile, as DOS never does.
    if (renameat2(AT_FDCWD, src.host.c_str(), AT_FDCWD, dst.host.c_str(), RENAME_NOREPLACE) == 0) return done();
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag.
        struct stat st;
        if (lstat(dst.host.c_str(), &st) == 0) return kAccessDenied;
        if (rename(src.host.c_str(), dst.host.c_str()) == 0) return done();
    }
    return errno == ENOENT ? kPathNotFound : FromErrno(errno);
}

bool SameEntry(const std::string& a, const std::string& b) {
    HostEntry ea = Resolve(a, false);
    HostEntry eb = Resolve(b, false);
    return ea.error == 0 && eb.error == 0 && ea.st.st_dev == eb.st.st_dev && ea.st.st_ino == eb.st.st_ino;
}

int DeleteFile(const std::string& path) {
    HostEntry e = Resolve(path, false);
    if (e.error) return e.error;
    if (S_ISDIR(e.st.st_mode)) return kAccessDenied;
    if (detail::IsReadOnly(e.st)) return kAccessDenied;  // DOS refuses to delete read-only files
    std::string dir, name;
    detail::SplitHostPath(e.host, dir, name);
    detail::DirChange change(dir);
    if (unlink(e.host.c_str()) != 0) return FromErrno(errno);
    change.Removed(name);
    return kOk;
}

void DeleteFiles(const std::vector<std::string>& paths, size_t group, std::vector<int>& results,
                 const std::function<void(size_t)>& after) {
    const size_t n = paths.size();
    results.assign(n, kOk);
    std::vector<HostEntry> entries(n);
    ShareOut(n, 16, 3, [&](size_t i) {
        entries[i] = Resolve(paths[i], false);
        const HostEntry& e = entries[i];
        if (e.error)
            results[i] = e.error;
        else if (S_ISDIR(e.st.st_mode) || detail::IsReadOnly(e.st))
            results[i] = kAccessDenied;  // DOS refuses to delete read-only files
    });
    // One change per directory, begun before any of its deletions: the
    // deletions of other threads are then not taken for another program's.
    std::vector<std::string> dirs, names(n);
    std::vector<size_t> dirOf(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (results[i] != kOk) continue;
        std::string dir;
        detail::SplitHostPath(entries[i].host, dir, names[i]);
        const auto at = std::find(dirs.begin(), dirs.end(), dir);
        dirOf[i] = static_cast<size_t>(at - dirs.begin());
        if (at == dirs.end()) dirs.push_back(std::move(dir));
    }
    std::vector<std::optional<detail::DirChange>> changes(dirs.size());
    for (size_t d = 0; d < dirs.size(); ++d) changes[d].emplace(dirs[d]);
    if (group == 0) group = 1;
    ShareOut((n + group - 1) / group, 16 / group + 1, 3, [&](size_t g) {
        const size_t end = std::min(n, (g + 1) * group);
        for (size_t i = g * group; i < end; ++i) {
            if (results[i] == kOk && unlink(entries[i].host.c_str()) != 0) results[i] = FromErrno(errno);
            if (after) after(i);
            if (results[i] != kOk && results[i] != kFileNotFound) {
                for (size_t k = i + 1; k < end; ++k) results[k] = kDeletionLeft;
                return;
            }
        }
    });
    std::vector<std::vector<std::string>> removed(dirs.size());
    for (size_t i = 0; i < n; ++i)
        if (results[i] == kOk) removed[dirOf[i]].push_back(std::move(names[i]));
    for (size_t d = 0; d < dirs.size(); ++d) changes[d]->Removed(removed[d]);
}

int GetFileAttr(const std::string& path, uint8_t& attr) {
    HostEntry e = Resolve(path, false);
    if (e.error) return e.error;
    attr = detail::AttrOf(e.comps.empty() ? "" : e.comps.back(), e.st);
    return kOk;
}

int SetFileAttr(const std::string& path, uint8_t attr) {
    HostEntry e = Resolve(path, false);
    if (e.error) return e.error;
    // Only read-only has a host counterpart (the owner's write bit); hidden
    // would need a rename and system and archive have none.
    mode_t mode = e.st.st_mode & 07777;
    mode_t want = (attr & kReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (want != mode && chmod(e.host.c_str(), want) != 0) return FromErrno(errno);
    return kOk;
}

int GetFileTime(const std::string& path, uint32_t& packed) {
    HostEntry e = Resolve(path, false);
    if (e.error) return e.error;
    packed = PackHostTime(e.st.st_mtime);
    return kOk;
}

int SetFileTime(const std::string& path, uint32_t packed) {
    HostEntry e = Resolve(path, false);
    if (e.error) return e.error;
    const detail::DosModificationTime when(packed);
    if (utimensat(AT_FDCWD, e.host.c_str(), when.ts, 0) != 0) return FromErrno(errno);
    return kOk;
}

namespace {

// Opens a DOS directory for flushing: a descriptor, or -1 with the DOS error.
int OpenDirectoryForSync(const std::string& dosDir, int& error) {
    HostEntry e = Resolve(dosDir, false);
    error = e.error == kFileNotFound ? kPathNotFound : e.error;
    if (error) return -1;
    if (!S_ISDIR(e.st.st_mode)) {
        error = kPathNotFound;
        return -1;
    }
    int fd = open(e.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) error = FromErrno(errno);
    return fd;
}

}  // namespace

int SyncDirectory(const std::string& dosDir) {
    int error = kOk;
    int fd = OpenDirectoryForSync(dosDir, error);
    if (fd < 0) return error;
    int r = kOk;
    if (fsync(fd) != 0 && errno != EINVAL) r = kDiskWriteError;
    close(fd);
    return r;
}

int SyncFileSystem(const std::string& dosDir) {
    int error = kOk;
    int fd = OpenDirectoryForSync(dosDir, error);
    if (fd < 0) return error;
    int r = kOk;
    if (syncfs(fd) != 0) r = kDiskWriteError;
    // The entries too, where the file system keeps them apart (no harm
    // where syncfs has written them already).
    if (r == kOk && fsync(fd) != 0 && errno != EINVAL) r = kDiskWriteError;
    close(fd);
    return r;
}

uint32_t PackDosTime(int year, int month, int day, int hour, int min, int sec) {
    if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
    if (year > 2107) year = 2107;
    return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month & 15) << 21) |
           (static_cast<uint32_t>(day & 31) << 16) | (static_cast<uint32_t>(hour & 31) << 11) |
           (static_cast<uint32_t>(min & 63) << 5) | static_cast<uint32_t>((sec / 2) & 31);
}

namespace {

// The C library reads the zone (tzset) inside each conversion under a lock
// of its own that the thread sanitizer cannot see; the conversions of all
// threads take this one as well, so that none is reported.
std::mutex& LocalTimeLock() {
    static auto* lock = new std::mutex;  // lives through the program's exit
    return *lock;
}

bool LocalFields(long long unixSeconds, struct tm& tm) {
    const time_t t = static_cast<time_t>(unixSeconds);
    std::lock_guard<std::mutex> guard(LocalTimeLock());
    return localtime_r(&t, &tm) != nullptr;
}

// How far the local fields are ahead of the universal time `at`.
long long ShiftOf(const struct tm& tm, long long at) {
    namespace chr = std::chrono;
    const chr::sys_days day{chr::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
    return day.time_since_epoch().count() * 86400LL + tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec - at;
}

uint32_t PackFields(long long year, int month, int day, int hour, int min, int sec) {
    if (year > 2107) return PackDosTime(2107, 12, 31, 23, 59, 58);
    return PackDosTime(year < 1980 ? 1979 : static_cast<int>(year), month, day, hour, min, sec);
}

}  // namespace

uint32_t PackHostTime(long long unixSeconds) {
    // The files of a listing or a packet mostly share their hour, and every
    // thread converts them: each thread keeps its last hour's shift from
    // universal to local time, where the zone gives one shift from the
    // hour's first second to its last (its offset changes at most once in
    // an hour), and converts within it without the C library and its lock.
    struct Hour {
        long long start = LLONG_MIN;
        long long shift = 0;
        bool even = false;
    };
    thread_local Hour hour;
    constexpr long long kRange = 1LL << 37;  // far beyond the DOS years, within the calendar's
    if (unixSeconds > -kRange && unixSeconds < kRange) {
        const long long start = unixSeconds - ((unixSeconds % 3600) + 3600) % 3600;
        if (start != hour.start) {
            hour = Hour{start, 0, false};
            struct tm first, last;
            if (LocalFields(start, first) && LocalFields(start + 3599, last) && first.tm_sec < 60 &&
                last.tm_sec < 60 && ShiftOf(first, start) == ShiftOf(last, start + 3599)) {
                hour.shift = ShiftOf(first, start);
                hour.even = true;
            }
        }
        if (hour.even) {
            namespace chr = std::chrono;
            const long long local = unixSeconds + hour.shift;
            const long long secs = ((local % 86400) + 86400) % 86400;
            const chr::year_month_day date{chr::sys_days{chr::days{(local - secs) / 86400}}};
            return PackFields(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                              static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(secs / 3600),
                              static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
        }
    }
    struct tm tm;
    if (!LocalFields(unixSeconds, tm)) return PackDosTime(1980, 1, 1, 0, 0, 0);
    return PackFields(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

namespace detail {

DosModificationTime::DosModificationTime(uint32_t packed) {
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(UnpackDosTime(packed));
    ts[1].tv_nsec = 0;
}

}  // namespace detail

long long UnpackDosTime(uint32_t packed) {
    // Local time is converted by the hour: the C library looks at the zone
    // file again on every conversion, and the files of one packet or one
    // directory mostly share their hour. Zones change their offsets on the
    // hour, so the minutes and seconds add on. Each thread keeps its own.
    thread_local uint32_t lastHour = 0xFFFFFFFFu;
    thread_local long long lastBase = 0;
    const uint32_t hour = packed >> 11;
    if (hour != lastHour) {
        struct tm tm {};
        tm.tm_year = static_cast<int>((packed >> 25) & 127) + 80;
        tm.tm_mon = static_cast<int>((packed >> 21) & 15) - 1;
        tm.tm_mday = static_cast<int>((packed >> 16) & 31);
        tm.tm_hour = static_cast<int>((packed >> 11) & 31);
        tm.tm_isdst = -1;
        std::lock_guard<std::mutex> guard(LocalTimeLock());
        lastBase = static_cast<long long>(mktime(&tm));
        lastHour = hour;
    }
    return lastBase + static_cast<long long>((packed >> 5) & 63) * 60 + static_cast<long long>(packed & 31) * 2;
}

bool ShareResident() { return true; }

namespace {
uint8_t g_fileMode = 2;
}

void SetFileMode(uint8_t mode) { g_fileMode = mode; }
uint8_t FileMode() { return g_fileMode; }

}  // namespace dos
