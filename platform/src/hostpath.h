// Private to the platform layer: DOS paths resolved against the drive table
// into host paths, with what the file services need to know about the entry.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dos/error.h"

namespace dos::detail {

// One-time set-up of the layer (signal dispositions, the drive table).
void EnsureInit();

std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);

// A DOS path resolved to the host.
struct HostEntry {
    int error = 0;                   // DOS error number, 0 when resolved
    int drive = 0;                   // 1..26
    std::string host;                // host path of the entry (or of the one to create)
    std::vector<std::string> comps;  // host components below the drive root
    bool exists = false;             // the entry exists (st is valid)
    struct stat st {};
};

// Resolves a DOS path. Every directory on the way must exist (else 3); the
// last component is matched without regard to case. forCreate: a missing
// last component is not an error; host then names it in lower case.
HostEntry Resolve(const std::string& dosPath, bool forCreate);

// The host path of an entry spelt as the DOS path spells its last name,
// with no look at the entry itself (the directories on the way as Resolve
// finds them): for opening it at once, the usual spelling. 'exists' stays
// false; Resolve decides where that open fails.
HostEntry ResolveAsSpelt(const std::string& dosPath);

// Resolve(dosPath, true) for a caller that makes the entry with a call that
// fails where the name exists (a link, an exclusive create): the lower-case
// spelling, the host name a new entry gets, is left to that call rather
// than looked at beforehand; every other spelling is looked for as ever.
HostEntry ResolveForExclusiveCreate(const std::string& dosPath);

// A directory as Resolve finds the directories on a path's way: one that is
// remembered is not looked at again ('remembered' then; 'exists' stays
// false, and the caller's use of it tells whether it is still there: where
// it is not, ForgetDirectories and Resolve decide).
HostEntry ResolveDirectory(const std::string& dosDir, bool& remembered);

// Forgets the host directories that Resolve remembers for the directories on
// a path's way (after the layer removed or renamed a directory).
void ForgetDirectories();

// The access and modification times for utimensat/futimens that set the
// modification time to a packed DOS date and time and leave the access time.
struct DosModificationTime {
    struct timespec ts[2];
    explicit DosModificationTime(uint32_t packed);
};

// DOS attribute byte of a host entry called 'name' with the status 'st'.
uint8_t AttrOf(const std::string& name, const struct stat& st);

// True when a host entry with this status is read-only for DOS.
inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// One entry of a host directory as read from it (d_type: DT_REG, DT_DIR,
// DT_LNK, ... or DT_UNKNOWN where the file system does not tell).
struct DirEntry {
    std::string name;
    unsigned char type = 0;
};

// The host entry of directory 'dir' whose upper-case spelling is 'upper', by
// the directory's case-folded index (see dirindex.cpp); "" when there is
// none. st receives its status; err a host errno when the directory could
// not be read.
std::string FindByCase(const std::string& dir, const std::string& upper, struct stat& st, int& err);

// Calls 'visit' for every entry of a directory ("." and ".." left out), with
// its name in upper case, from its index: the directory is read only when
// the index cannot be trusted (see dirindex.cpp). Answers 0 or a host errno.
int VisitIndexed(const std::string& dir,
                 const std::function<void(const std::string& upper, const DirEntry&)>& visit);

// The mark of the directory's index (see dos::NamesMark): 0 when none is kept.
uint64_t IndexMark(const std::string& dir);

// Reads the entries of a directory ("." and ".." left out), refreshing its
// index when one is kept. Answers 0 or a host errno.
int ListDirectory(const std::string& dir, std::vector<DirEntry>& out);

// A change the layer makes to a directory's entries, reported to its index:
// made before the change, told after the change succeeded. Changes from
// several threads may overlap (see dirindex.cpp).
class DirChange {
public:
    explicit DirChange(std::string dir);
    ~DirChange();
    DirChange(const DirChange&) = delete;
    DirChange& operator=(const DirChange&) = delete;
    void Added(const std::string& name, unsigned char type) { Done(&name, type, {}); }
    void Removed(const std::string& name) { Done(nullptr, 0, {&name, 1}); }
    // Many entries removed, with nothing else changed by this program in
    // between.
    void Removed(std::span<const std::string> names) { Done(nullptr, 0, names); }
    void Renamed(const std::string& from, const std::string& to, unsigned char type) { Done(&to, type, {&from, 1}); }

private:
    void Done(const std::string* added, unsigned char type, std::span<const std::string> removed);
    std::string dir_;
    uint64_t listing_ = 0;  // the index's listing this change counts in (0: none, or told)
};

// A host path cut into its directory and last component ("/" for the root).
void SplitHostPath(const std::string& host, std::string& dir, std::string& name);

// A file that is to be created or replaced. A new one is reported to its
// directory's index by Created once the host has made it.
struct Replaceable {
    HostEntry entry;
    std::string name;
    std::optional<DirChange> change;  // only for a file that does not exist yet
    void Created() {
        if (change) change->Added(name, DT_REG);
    }
};

// Resolves a Replaceable: 0, 3 when a directory on the way is missing, 5
// when a directory or a read-only file is in the way.
inline int ResolveReplaceable(const std::string& dosPath, Replaceable& r) {
    HostEntry& e = r.entry;
    e = Resolve(dosPath, true);
    if (e.error) return e.error == kFileNotFound ? kPathNotFound : e.error;
    if (e.exists && (S_ISDIR(e.st.st_mode) || IsReadOnly(e.st))) return kAccessDenied;
    std::string dir;
    SplitHostPath(e.host, dir, r.name);
    if (!e.exists) r.change.emplace(dir);
    return kOk;
}

// DT_REG, DT_DIR, ... for a status.
unsigned char TypeOf(const struct stat& st);

// Whether the directory (host components below the drive's root) is the
// current directory of some drive.
bool IsSomeDriveCwd(int drive, const std::vector<std::string>& comps);

}  // namespace dos::detail
