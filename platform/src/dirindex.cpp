// Case-folded indexes of recently read directories.
//
// A DOS name that matches no host entry by its exact, lower- or upper-case
// spelling may still match one spelt in mixed case, which only reading the
// directory can tell. Every new file asks that question, so extracting ten
// thousand files into one directory would read it tens of thousands of times.
// Instead the listing of a directory is kept, keyed by the upper-case names:
//
// - An index is trusted while the directory's identity and status are those
//   recorded (device, inode, modification and change times to the
//   nanosecond, size).
//   Another program that adds, removes or renames an entry changes the
//   modification time, so the index is read again at its next use.
// - A change made within the same time-stamp tick as the recorded time may
//   leave that time as it was (file systems with coarse clocks, FAT's two
//   seconds). As in git's racy-timestamp rule, an index is therefore only
//   fully trusted when its directory's time lay safely (kRacyWindow) before
//   the moment the listing was read. One that is not, is read again at its
//   first use once that window has passed, so such a change is missed for
//   a couple of seconds at most.
// - The layer's own creations, renames and deletions update the index: the
//   directory's status is taken before and after the change, and when it
//   was the recorded one before, the index takes the change and the new
//   status. Otherwise the directory changed under us and the index goes. A
//   change by another program in the same tick as one of ours is again
//   covered by the window: an index updated by us is re-read at most every
//   kRacyWindow while it is being used.
// - A name the index answers is always confirmed on the host with a stat;
//   one that has gone makes the index be read again.
// - Only a few directories are kept (least recently used first out), and a
//   directory of more than kMaxEntries entries is never indexed.
// - Several threads may work with files at once: the indexes are guarded by
//   one lock, held through each use (not through the change itself). The
//   layer's own changes to one directory may overlap: the first of them
//   compares the directory's status with the recorded one, those that
//   begin while it is under way join it, and the last one to end records
//   the new status. While any is under way the status is not compared (it
//   is in flux), only the directory's identity; a change by another
//   program in that time is found by the racy-window rule, since an index
//   updated by us is re-read at most every kRacyWindow while in use. A
//   change of ours that fails leaves the recorded status as it was, so the
//   index is read again at its next use.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "dos/processors.h"
#include "hostpath.h"

namespace dos::detail {
namespace {

constexpr size_t kMaxDirectories = 8;
constexpr size_t kMaxEntries = 200000;
constexpr int64_t kRacyWindow = 2'000'000'000;  // ns: covers FAT's two-second time stamps

int64_t Ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t NowNs() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return Ns(t);
}

struct Key {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime = 0;
    int64_t ctime = 0;
    off_t size = 0;
    bool operator==(const Key&) const = default;
};

Key KeyOf(const struct stat& st) { return {st.st_dev, st.st_ino, Ns(st.st_mtim), Ns(st.st_ctim), st.st_size}; }

// A descriptor held on an indexed directory, for its status around the
// layer's own changes: a look at the descriptor walks no path. The path is
// still looked at whenever the index is used, so a directory replaced
// under the same name is never taken for the one held.
class HeldDirectory {
public:
    // Holds the directory at the path when it is still the one whose
    // status was read (else none is held, and the path is looked at).
    HeldDirectory(const std::string& dir, const struct stat& read) : fd_(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        struct stat st;
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || st.st_dev != read.st_dev || st.st_ino != read.st_ino)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~HeldDirectory() {
        if (fd_ >= 0) close(fd_);
    }
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    // The status of the directory held, or else of the path.
    int Status(const std::string& dir, struct stat& st) const {
        return fd_ >= 0 ? fstat(fd_, &st) : stat(dir.c_str(), &st);
    }

private:
    int fd_ = -1;
};

struct Index {
    Index(const std::string& d, const struct stat& read) : dir(d), held(d, read) {}
    std::string dir;
    HeldDirectory held;
    Key key;
    std::unordered_multimap<std::string, DirEntry> entries;  // by upper-case name
    bool racy = false;
    int64_t recheckAt = 0;  // when racy: the first use from then on reads the directory again
    // Raised by one for each entry the layer adds; a new listing starts at
    // a new multiple of 2^32, out of reach of any count of additions.
    uint64_t mark = 0;
    uint64_t listing = 0;  // the listing's own mark: a change begun on another listing is not ours
    int changing = 0;      // the layer's own changes under way (see DirChange)
};

uint64_t NewListingMark() {
    static uint64_t listings = 0;
    return ++listings << 32;
}

using Cache = std::list<Index>;  // most recently used first

// Never destroyed: a thread may still be at work with files while the
// program exits.
Cache& C() {
    static auto* c = new Cache;
    return *c;
}

// Held through every use of the cache from outside this file. Recursive:
// a VisitIndexed visitor may itself look a name up.
std::recursive_mutex& CacheLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Holds the cache's lock. A thread that finds it taken tries again for a
// moment before it sleeps: the lock is held briefly, and waking a thread
// that slept costs more than the hold (threads naming files in one
// directory take it three times a file).
class CacheGuard {
public:
    explicit CacheGuard(std::recursive_mutex& lock) : lock_(lock) {
        for (int i = 0; i < 100; ++i) {
            if (lock_.try_lock()) return;
            dos::SpinPause();
        }
        lock_.lock();
    }
    ~CacheGuard() { lock_.unlock(); }
    CacheGuard(const CacheGuard&) = delete;
    CacheGuard& operator=(const CacheGuard&) = delete;

private:
    std::recursive_mutex& lock_;
};

Cache::iterator Find(const std::string& dir) {
    Cache& c = C();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (it->dir == dir) return it;
    return c.end();
}

void Drop(const std::string& dir) {
    auto it = Find(dir);
    if (it != C().end()) C().erase(it);
}

// Reads the directory. The status is taken first, so that whatever changes
// while it is read makes the recorded status out of date.
int ReadDir(const std::string& dir, struct stat& ds, std::vector<DirEntry>& out, int64_t& readAt) {
    readAt = NowNs();
    if (stat(dir.c_str(), &ds) != 0) return errno;
    DIR* d = opendir(dir.c_str());
    if (!d) return errno;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        out.push_back({e->d_name, e->d_type});
    }
    closedir(d);
    return 0;
}

void MarkRacy(Index& ix, int64_t from) {
    if (ix.racy) return;  // the earlier deadline stands
    ix.racy = true;
    ix.recheckAt = from + kRacyWindow;
}

// Stores a fresh listing as the directory's index (unless it is too big).
Index* Store(const std::string& dir, const struct stat& ds, std::vector<DirEntry>&& list, int64_t readAt) {
    Drop(dir);
    if (list.size() > kMaxEntries) return nullptr;
    Cache& c = C();
    c.emplace_front(dir, ds);
    Index& ix = c.front();
    ix.key = KeyOf(ds);
    ix.mark = ix.listing = NewListingMark();
    ix.entries.reserve(list.size());
    for (auto& e : list) {
        std::string up = UpperAscii(e.name);
        ix.entries.emplace(std::move(up), std::move(e));
    }
    if (ix.key.mtime + kRacyWindow > readAt) MarkRacy(ix, ix.key.mtime);
    while (c.size() > kMaxDirectories) c.pop_back();
    return &ix;
}

// A directory's status as looked at, or the host errno of the look.
struct Looked {
    struct stat st;
    int err = 0;
};

Looked LookAt(const std::string& dir) {
    Looked l;
    if (stat(dir.c_str(), &l.st) != 0) l.err = errno;
    return l;
}

// The directory's index, read again when it cannot be trusted; `looked`,
// when given, is the directory's status taken just before. A directory too
// big to be indexed leaves its listing in 'unindexed' instead.
Index* Current(const std::string& dir, int& err, std::vector<DirEntry>& unindexed, const Looked* looked = nullptr) {
    err = 0;
    struct stat ds;
    auto it = Find(dir);
    if (it != C().end()) {
        // While changes of our own are under way only the identity tells.
        auto agrees = [&it](const struct stat& st) {
            return it->changing > 0 ? st.st_dev == it->key.dev && st.st_ino == it->key.ino : KeyOf(st) == it->key;
        };
        // A status taken before the lock may predate a change of ours made
        // meanwhile: then it is taken again.
        Looked now = looked != nullptr ? *looked : LookAt(dir);
        if (looked != nullptr && (now.err != 0 || !agrees(now.st))) now = LookAt(dir);
        ds = now.st;
        if (now.err != 0) {
            err = now.err;
            C().erase(it);
            return nullptr;
        }
        if (agrees(ds) && !(it->racy && NowNs() >= it->recheckAt)) {
            C().splice(C().begin(), C(), it);
            return &C().front();
        }
    }
    std::vector<DirEntry> list;
    int64_t readAt = 0;
    err = ReadDir(dir, ds, list, readAt);
    if (err) {
        Drop(dir);
        return nullptr;
    }
    if (list.size() > kMaxEntries) {
        Drop(dir);
        unindexed = std::move(list);
        return nullptr;
    }
    return Store(dir, ds, std::move(list), readAt);
}

}  // namespace

std::string FindByCase(const std::string& dir, const std::string& upper, struct stat& st, int& err) {
    // Looked at before the lock: threads naming files side by side do not
    // wait for each other's looks.
    const Looked looked = LookAt(dir);
    CacheGuard guard(CacheLock());
    std::string base = dir == "/" ? "/" : dir + "/";
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<DirEntry> unindexed;
        Index* ix = Current(dir, err, unindexed, pass == 0 ? &looked : nullptr);
        if (err) return "";
        if (!ix) {
            for (const DirEntry& e : unindexed)
                if (e.name.size() == upper.size() && UpperAscii(e.name) == upper &&
                    stat((base + e.name).c_str(), &st) == 0)
                    return e.name;
            return "";
        }
        auto [from, to] = ix->entries.equal_range(upper);
        if (from == to) return "";
        bool gone = false;
        for (auto it = from; it != to; ++it) {
            if (stat((base + it->second.name).c_str(), &st) == 0) return it->second.name;
            if (errno == ENOENT) gone = true;
        }
        // Names the index knows that are not there (dangling links stay
        // unmatched, as they are when the directory is read).
        if (!gone || pass == 1) return "";
        Drop(dir);
    }
    return "";
}

int VisitIndexed(const std::string& dir,
                 const std::function<void(const std::string& upper, const DirEntry&)>& visit) {
    CacheGuard guard(CacheLock());
    std::vector<DirEntry> unindexed;
    int err = 0;
    Index* ix = Current(dir, err, unindexed);
    if (err) return err;
    if (!ix) {
        for (const DirEntry& e : unindexed) visit(UpperAscii(e.name), e);
        return 0;
    }
    for (const auto& [upper, e] : ix->entries) visit(upper, e);
    return 0;
}

uint64_t IndexMark(const std::string& dir) {
    CacheGuard guard(CacheLock());
    std::vector<DirEntry> unindexed;
    int err = 0;
    const Index* ix = Current(dir, err, unindexed);
    return ix != nullptr ? ix->mark : 0;
}

int ListDirectory(const std::string& dir, std::vector<DirEntry>& out) {
    CacheGuard guard(CacheLock());
    struct stat ds;
    int64_t readAt = 0;
    out.clear();
    int err = ReadDir(dir, ds, out, readAt);
    if (err) {
        Drop(dir);
        return err;
    }
    // A listing read anyway refreshes the index for free (when one is kept).
    if (Find(dir) != C().end()) {
        std::vector<DirEntry> copy = out;
        Store(dir, ds, std::move(copy), readAt);
    }
    return 0;
}

DirChange::DirChange(std::string dir) : dir_(std::move(dir)) {
    CacheGuard guard(CacheLock());
    const auto it = Find(dir_);
    if (it == C().end()) return;
    if (it->changing == 0) {
        // The first change under way: the index must still agree with the
        // directory, else it goes and is read again when needed.
        struct stat ds;
        if (it->held.Status(dir_, ds) != 0 || KeyOf(ds) != it->key) {
            C().erase(it);
            return;
        }
    }
    ++it->changing;
    listing_ = it->listing;
}

DirChange::~DirChange() {
    if (listing_ == 0) return;
    // A change that did not happen: the recorded status stays, and if the
    // directory changed after all, its index is read again.
    CacheGuard guard(CacheLock());
    const auto it = Find(dir_);
    if (it != C().end() && it->listing == listing_) --it->changing;
}

void DirChange::Done(const std::string* added, unsigned char type, std::span<const std::string> removed) {
    CacheGuard guard(CacheLock());
    const uint64_t listing = std::exchange(listing_, 0);
    auto it = Find(dir_);
    if (listing == 0 || it == C().end() || it->listing != listing) return;  // read again meanwhile
    Index& ix = *it;
    for (const std::string& name : removed) {
        auto [from, to] = ix.entries.equal_range(UpperAscii(name));
        for (auto e = from; e != to; ++e) {
            if (e->second.name == name) {
                ix.entries.erase(e);
                break;
            }
        }
    }
    if (added) {
        std::string up = UpperAscii(*added);
        bool present = false;
        auto [from, to] = ix.entries.equal_range(up);
        for (auto e = from; e != to && !present; ++e) present = e->second.name == *added;
        if (!present) ix.entries.emplace(std::move(up), DirEntry{*added, type});
        ++ix.mark;
    }
    // The last change under way records the status that all of them left.
    if (--ix.changing > 0) return;
    struct stat ds;
    if (ix.held.Status(dir_, ds) != 0) {
        C().erase(it);
        return;
    }
    ix.key = KeyOf(ds);
    MarkRacy(ix, NowNs());
    if (ix.entries.size() > kMaxEntries) C().erase(it);
}

void SplitHostPath(const std::string& host, std::string& dir, std::string& name) {
    const size_t cut = host.rfind('/');
    if (cut == std::string::npos) {
        dir.assign(1, '.');
        name = host;
        return;
    }
    dir.assign(host, 0, cut == 0 ? 1 : cut);
    name.assign(host, cut + 1, std::string::npos);
}

unsigned char TypeOf(const struct stat& st) {
    switch (st.st_mode & S_IFMT) {
        case S_IFREG: return DT_REG;
        case S_IFDIR: return DT_DIR;
        case S_IFLNK: return DT_LNK;
        case S_IFIFO: return DT_FIFO;
        case S_IFSOCK: return DT_SOCK;
        case S_IFCHR: return DT_CHR;
        case S_IFBLK: return DT_BLK;
        default: return DT_UNKNOWN;
    }
}

}  // namespace dos::detail
