// The drive table and the resolution of DOS paths to host paths.
//
// Every drive letter of the table stands for a host directory. Each drive has
// its own current directory, kept as host components below its root; the
// current drive's current directory is the process's working directory, so
// that relative host operations and relative DOS paths agree.
//
// A DOS name matches a host entry without regard to case. Resolving tries the
// exact spelling, then lower case, then upper case, each with one stat; only
// when all three miss is the directory read. A folder of ten thousand
// lower-case messages therefore costs two stats for an upper-case DOS name.
// A name that none of them finds (every new file) is looked up in the
// directory's case-folded index (dirindex.cpp), which is read once and then
// kept up to date rather than read again for every name.
#include "dos/drives.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>

#include "dos/error.h"
#include "dos/files.h"
#include "dos/hints.h"
#include "dos/settings.h"
#include "hostpath.h"

namespace dos {
namespace {

struct Drive {
    bool present = false;
    std::string root;               // host directory, no trailing '/' (except "/")
    std::vector<std::string> cwd;   // host components below root
};

struct Table {
    std::array<Drive, 27> drives;   // index 1..26
    int current = 3;
    bool loaded = false;
    bool fromSettings = false;      // loaded from the setting, not from a test's text
};

// Never destroyed, as the layer's other tables: a thread may still be at
// work with files while the program exits.
Table& T() {
    static auto* t = new Table;
    return *t;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& root, const std::vector<std::string>& comps, size_t n) {
    std::string p = root;
    for (size_t i = 0; i < n; ++i) {
        if (p.empty() || p.back() != '/') p += '/';
        p += comps[i];
    }
    return p;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& comps) {
    return JoinHost(root, comps, comps.size());
}

// One more component onto a host path.
void AppendHost(std::string& path, const std::string& comp) {
    if (path.empty() || path.back() != '/') path += '/';
    path += comp;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Host directory made absolute and canonical where it exists.
std::string CanonicalRoot(std::string dir) {
    if (dir.empty()) return "";
    if (dir[0] != '/') {
        char buf[PATH_MAX];
        if (!getcwd(buf, sizeof buf)) return "";
        dir = std::string(buf) + "/" + dir;
    }
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real)) dir = real;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::vector<std::string> SplitHost(const std::string& rel) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        if (j > i) out.push_back(rel.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string TableSetting() {
    const std::optional<SettingValue> v = LookupSetting("ZAV_DRIVES");
    return v ? v->value : "";
}

void LoadFrom(const std::string& text, bool fromSettings) {
    Table& t = T();
    t.fromSettings = fromSettings;
    for (auto& d : t.drives) d = Drive{};
    bool any = false;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find(';', i);
        if (j == std::string::npos) j = text.size();
        std::string entry = Trim(text.substr(i, j - i));
        i = j + 1;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string letter = Trim(entry.substr(0, eq));
        if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) continue;
        std::string root = CanonicalRoot(Trim(entry.substr(eq + 1)));
        if (root.empty()) continue;
        int n = std::toupper(static_cast<unsigned char>(letter[0])) - 'A' + 1;
        t.drives[n].present = true;
        t.drives[n].root = root;
        any = true;
    }
    if (!any) {
        t.drives[3].present = true;
        t.drives[3].root = "/";
    }
    t.loaded = true;

    // The current drive is the one whose directory holds the working
    // directory (the longest root wins).
    char buf[PATH_MAX];
    std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
    int best = 0;
    size_t bestLen = 0;
    for (int d = 1; d <= 26; ++d) {
        const Drive& dr = t.drives[d];
        if (!dr.present) continue;
        const std::string& r = dr.root;
        bool inside = r == "/" || cwd == r || (cwd.size() > r.size() && cwd.compare(0, r.size(), r) == 0 &&
                                                cwd[r.size()] == '/');
        if (inside && (best == 0 || r.size() > bestLen)) {
            best = d;
            bestLen = r.size();
        }
    }
    if (best != 0) {
        t.current = best;
        t.drives[best].cwd = SplitHost(t.drives[best].root == "/" ? cwd : cwd.substr(bestLen));
        return;
    }
    // The working directory lies outside every drive: start at the root of
    // C: (or of the first drive) so that the current drive's directory is
    // still the working directory.
    t.current = t.drives[3].present ? 3 : 0;
    for (int d = 1; d <= 26 && t.current == 0; ++d)
        if (t.drives[d].present) t.current = d;
    if (fromSettings)
        AddHint("the working directory " + cwd + " lies on no drive, so the programs work at " +
                std::string(1, static_cast<char>('A' + t.current - 1)) + ":\\ (" + t.drives[t.current].root +
                "); add a drive that holds it to " + DriveTableOrigin());
    if (chdir(t.drives[t.current].root.c_str()) != 0) {
        // Nothing better to do: relative paths will fail as the root does.
    }
}

void EnsureLoaded() {
    if (!T().loaded) LoadFrom(TableSetting(), true);
}

// A DOS path split into drive, absolute-or-not and its components.
struct DosParts {
    int drive = 0;
    bool absolute = false;
    std::vector<std::string> comps;
};

DosParts Split(const std::string& path) {
    DosParts p;
    size_t i = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        p.drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1;
        i = 2;
    }
    if (i < path.size() && IsSep(path[i])) p.absolute = true;
    while (i < path.size()) {
        while (i < path.size() && IsSep(path[i])) ++i;
        size_t j = i;
        while (j < path.size() && !IsSep(path[j])) ++j;
        if (j > i) p.comps.emplace_back(path, i, j - i);
        i = j;
    }
    return p;
}

// A component of a path being resolved: either already a host spelling
// (from a drive's current directory) or a DOS name still to be matched.
struct Comp {
    std::string name;
    bool host;
};

// Finds the host entry in 'dir' that the DOS name stands for. Answers the
// host name, or "" when there is none; 'err' receives a host errno when the
// directory could not be looked at.
// skipLower: the lower-case spelling is not looked at (the caller's
// exclusive create of that name tells).
std::string FindEntry(const std::string& dir, const std::string& name, struct stat& st, int& err, bool& dirSeen,
                      bool skipLower = false) {
    err = 0;
    dirSeen = false;
    std::string path = dir == "/" ? "/" : dir + "/";
    const size_t at = path.size();
    // The spelling as given, then lower and upper case, each looked at once;
    // most names are found at the first.
    const std::string* tried[2] = {&name, nullptr};
    std::string lower, upper;
    bool lowerMade = false;
    auto lowerName = [&]() -> const std::string& {
        if (!lowerMade) lower = detail::LowerAscii(name);
        lowerMade = true;
        return lower;
    };
    for (int k = 0; k < 3; ++k) {
        const std::string* spelling = &name;
        if (k == 1) spelling = &lowerName();
        if (k == 2) spelling = &(upper = detail::UpperAscii(name));
        if (k > 0 && (*spelling == *tried[0] || (tried[1] != nullptr && *spelling == *tried[1]))) continue;
        if (k == 1) tried[1] = spelling;
        if (skipLower && *spelling == lowerName()) continue;
        path.resize(at);
        path += *spelling;
        if (stat(path.c_str(), &st) == 0) return *spelling;
        if (errno != ENOENT) {
            err = errno;
            return "";
        }
    }
    std::string found = detail::FindByCase(dir, upper, st, err);  // upper: made at the last spelling
    // The index answered only after it found the directory there.
    dirSeen = err == 0;
    return found;
}

}  // namespace

namespace detail {

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A write beyond the file-size limit (RLIMIT_FSIZE) would otherwise kill the
// process with SIGXFSZ. Ignored, the write fails with EFBIG instead, and the
// program sees the DOS write error 101 as it would on a full disk. Set at
// start-up (so that redirected standard output is covered too) and again at
// the first path resolution.
void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

// The first resolution is made before any second thread works with files.
void EnsureInit() {
    static std::atomic<bool> done = false;
    if (done.exchange(true)) return;
    IgnoreFileSizeSignal();
    EnsureLoaded();
}

}  // namespace detail

bool IsValidDosName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '*': case '?': case '"': case '+': case ',': case ';': case '<': case '=':
            case '>': case '[': case ']': case '|': case '/': case '\\': case ':':
                return false;
            default: break;
        }
    }
    return true;
}

namespace detail {

namespace {

// The host directories that DOS directory names stood for when last
// resolved, by parent host directory and DOS name: a run that resolves
// G:\SEND\OUT\... for every one of thousands of files looks SEND and OUT up
// once. Only directories on the way are kept, never the last component. An
// answer from here is never trusted blindly: a resolution that fails below
// a remembered directory is made again from the host alone, so a directory
// that went, was renamed or replaced since is seen as before.
//
// Resolutions run on several threads at once, most of them look-ups: those
// share the lock, so that threads resolving paths side by side do not wait
// for each other.
class DirectoryNames {
public:
    // The host name of the directory into 'host'; false when none is kept.
    bool Find(const std::string& parent, const std::string& name, std::string& host) {
        const std::string& key = Key(parent, name);
        std::shared_lock<std::shared_mutex> guard(lock_);
        auto it = names_.find(key);
        if (it == names_.end()) return false;
        host = it->second;
        return true;
    }
    void Keep(const std::string& parent, const std::string& name, const std::string& host) {
        const std::string& key = Key(parent, name);
        std::lock_guard<std::shared_mutex> guard(lock_);
        if (names_.size() >= kMax) names_.clear();
        names_[key] = host;
    }
    void Clear() {
        std::lock_guard<std::shared_mutex> guard(lock_);
        names_.clear();
    }

private:
    static constexpr size_t kMax = 512;
    // Built in a buffer that each thread keeps: a look-up allocates nothing.
    static const std::string& Key(const std::string& parent, const std::string& name) {
        thread_local std::string key;
        key.assign(parent);
        key.push_back('\0');
        key += name;
        return key;
    }
    std::shared_mutex lock_;
    std::unordered_map<std::string, std::string> names_;
};

DirectoryNames& KnownDirectories() {
    static auto* names = new DirectoryNames;  // lives through the program's exit
    return *names;
}

// How the last name of a path is taken: looked up, spelt as it stands
// without a look, or as a directory on the way (from the remembered ones).
// kExclusive: looked up, but for the lower-case spelling (see
// ResolveForExclusiveCreate).
enum class LastName { kLooked, kAsSpelt, kOnTheWay, kExclusive };

HostEntry ResolveWith(const std::string& dosPath, bool forCreate, bool remembered, bool& usedRemembered,
                      LastName lastName = LastName::kLooked);

}  // namespace

void ForgetDirectories() { KnownDirectories().Clear(); }

namespace {

HostEntry ResolveLooked(const std::string& dosPath, bool forCreate, LastName lastName) {
    bool used = false;
    HostEntry r = ResolveWith(dosPath, forCreate, true, used, lastName);
    if (used && r.error != 0 && r.error != kFileNotFound) {
        // A remembered directory on the way is missing: it may have gone or
        // been renamed, so the host alone decides. (A last name that is not
        // there, or one to create, was looked for in a directory that was
        // just confirmed to be there.)
        KnownDirectories().Clear();
        r = ResolveWith(dosPath, forCreate, false, used, lastName);
    }
    return r;
}

}  // namespace

HostEntry Resolve(const std::string& dosPath, bool forCreate) { return ResolveLooked(dosPath, forCreate, LastName::kLooked); }

HostEntry ResolveForExclusiveCreate(const std::string& dosPath) {
    return ResolveLooked(dosPath, true, LastName::kExclusive);
}

HostEntry ResolveAsSpelt(const std::string& dosPath) {
    bool used = false;
    return ResolveWith(dosPath, false, true, used, LastName::kAsSpelt);
}

HostEntry ResolveDirectory(const std::string& dosDir, bool& remembered) {
    HostEntry r = ResolveWith(dosDir, false, true, remembered, LastName::kOnTheWay);
    if (remembered && r.error != 0) {
        KnownDirectories().Clear();
        r = ResolveWith(dosDir, false, false, remembered, LastName::kOnTheWay);
    }
    return r;
}

namespace {

HostEntry ResolveWith(const std::string& dosPath, bool forCreate, bool remembered, bool& usedRemembered,
                      LastName lastName) {
    EnsureInit();
    usedRemembered = false;
    HostEntry r;
    Table& t = T();
    if (dosPath.find('\0') != std::string::npos) {
        r.error = kPathNotFound;
        return r;
    }
    DosParts parts = Split(dosPath);
    r.drive = parts.drive ? parts.drive : t.current;
    if (r.drive < 1 || r.drive > 26 || !t.drives[r.drive].present) {
        r.error = kInvalidDrive;
        if (t.fromSettings && r.drive >= 1 && r.drive <= 26)
            AddHint(std::string("the DOS path ") + dosPath + " is on drive " +
                    static_cast<char>('A' + r.drive - 1) + ":, which no host directory stands for; add " +
                    static_cast<char>('A' + r.drive - 1) + "=<host directory> to " + DriveTableOrigin());
        return r;
    }
    const Drive& dr = t.drives[r.drive];

    std::vector<Comp> comps;
    comps.reserve((parts.absolute ? 0 : dr.cwd.size()) + parts.comps.size());
    if (!parts.absolute)
        for (const auto& c : dr.cwd) comps.push_back({c, true});
    for (auto& c : parts.comps) {
        if (c == ".") continue;
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
            continue;
        }
        // DOS ignores dots at the end of a name ("FILE." is FILE). A name of
        // dots only ("...") stays as it is: cut, it would become "." and
        // stand for the directory itself.
        std::string n = c;
        while (n.size() > 1 && n.back() == '.') n.pop_back();
        if (n == ".") n = c;
        comps.push_back({n, false});
    }

    r.comps.reserve(comps.size());
    std::string cur = dr.root;
    bool known = false;  // r.st describes 'cur'
    for (size_t i = 0; i < comps.size(); ++i) {
        bool last = i + 1 == comps.size();
        if (comps[i].host) {
            r.comps.push_back(comps[i].name);
            AppendHost(cur, comps[i].name);
            known = false;
            continue;
        }
        if (last && lastName == LastName::kAsSpelt) {
            r.comps.push_back(comps[i].name);
            AppendHost(cur, comps[i].name);
            r.host = std::move(cur);
            return r;
        }
        const bool onTheWay = !last || lastName == LastName::kOnTheWay;
        if (onTheWay && remembered) {
            if (std::string host; KnownDirectories().Find(cur, comps[i].name, host)) {
                AppendHost(cur, host);
                r.comps.push_back(std::move(host));
                known = false;
                usedRemembered = true;
                if (last) {
                    // A remembered directory, not looked at: the caller's
                    // use of it tells whether it is still there.
                    r.host = std::move(cur);
                    return r;
                }
                continue;
            }
        }
        int err = 0;
        bool dirSeen = false;
        std::string found = FindEntry(cur, comps[i].name, r.st, err, dirSeen, last && lastName == LastName::kExclusive);
        if (found.empty()) {
            if (!known && !dirSeen && i > 0) {
                // The directory so far came from a current directory that
                // may have gone since.
                struct stat ds;
                if (stat(cur.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
                    r.error = kPathNotFound;
                    return r;
                }
            }
            if (err == ENOTDIR || err == ENOENT || err == ENAMETOOLONG || err == ELOOP) {
                r.error = last ? kFileNotFound : kPathNotFound;
            } else if (err != 0) {
                r.error = FromErrno(err);
            } else {
                r.error = last ? kFileNotFound : kPathNotFound;
            }
            if (last && forCreate && r.error == kFileNotFound) {
                if (!IsValidDosName(comps[i].name)) {
                    r.error = kPathNotFound;
                    return r;
                }
                r.error = 0;
                std::string n = LowerAscii(comps[i].name);
                r.comps.push_back(n);
                r.host = cur;
                AppendHost(r.host, n);
                r.exists = false;
            }
            return r;
        }
        if (onTheWay && S_ISDIR(r.st.st_mode)) KnownDirectories().Keep(cur, comps[i].name, found);
        r.comps.push_back(found);
        AppendHost(cur, found);
        known = true;
        if (!last && !S_ISDIR(r.st.st_mode)) {
            r.error = kPathNotFound;
            return r;
        }
    }
    if (!known && lastName == LastName::kOnTheWay) {
        // A current directory, as a directory on the way: its use tells.
        usedRemembered = true;
        r.host = std::move(cur);
        return r;
    }
    if (!known) {
        if (stat(cur.c_str(), &r.st) != 0) {
            // Only a current directory that vanished gets here.
            r.error = kPathNotFound;
            return r;
        }
    }
    r.host = cur;
    r.exists = true;
    return r;
}

}  // namespace

uint8_t AttrOf(const std::string& name, const struct stat& st) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) {
        a |= kDirectory;
    } else if (S_ISREG(st.st_mode)) {
        a |= kArchive;
    } else {
        a |= kSystem;  // devices, pipes, sockets: not ordinary files
    }
    if (IsReadOnly(st)) a |= kReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kHidden;
    return a;
}

bool IsSomeDriveCwd(int drive, const std::vector<std::string>& comps) {
    Table& t = T();
    if (drive < 1 || drive > 26 || !t.drives[drive].present) return false;
    std::string host = JoinHost(t.drives[drive].root, comps);
    for (int d = 1; d <= 26; ++d) {
        if (!t.drives[d].present) continue;
        if (JoinHost(t.drives[d].root, t.drives[d].cwd) == host) return true;
    }
    return false;
}

namespace {
const bool g_fileSizeSignalIgnored = (IgnoreFileSizeSignal(), true);
}

}  // namespace detail

void LoadDriveTable() {
    detail::EnsureInit();
    LoadFrom(TableSetting(), true);
}

void LoadDriveTable(const std::string& table) {
    detail::EnsureInit();
    LoadFrom(table, false);
}

bool DriveExists(int drive) {
    detail::EnsureInit();
    return drive >= 1 && drive <= 26 && T().drives[drive].present;
}

std::optional<std::string> DriveRoot(int drive) {
    if (!DriveExists(drive)) return std::nullopt;
    return T().drives[drive].root;
}

int CurrentDrive() {
    detail::EnsureInit();
    return T().current;
}

int SetCurrentDrive(int drive) {
    if (!DriveExists(drive)) return kInvalidDrive;
    Table& t = T();
    Drive& d = t.drives[drive];
    if (chdir(JoinHost(d.root, d.cwd).c_str()) != 0) {
        // Its current directory has gone: fall back to the drive's root.
        if (chdir(d.root.c_str()) != 0) return kInvalidDrive;
        d.cwd.clear();
    }
    t.current = drive;
    return kOk;
}

DriveState SaveDriveState() {
    detail::EnsureInit();
    const Table& t = T();
    DriveState s;
    s.current = t.current;
    for (int d = 1; d <= 26; ++d) s.cwd[d] = t.drives[d].cwd;
    return s;
}

void RestoreDriveState(const DriveState& state) {
    detail::EnsureInit();
    Table& t = T();
    for (int d = 1; d <= 26; ++d)
        if (t.drives[d].present) t.drives[d].cwd = state.cwd[d];
    // Going to the drive enters its directory by its host spelling.
    if (SetCurrentDrive(state.current) != kOk) SetCurrentDrive(t.current);
}

std::optional<std::string> CurrentDirectory(int drive) {
    detail::EnsureInit();
    Table& t = T();
    if (drive == 0) drive = t.current;
    if (!DriveExists(drive)) return std::nullopt;
    std::string s(1, static_cast<char>('A' + drive - 1));
    s += ":\\";
    const auto& cwd = t.drives[drive].cwd;
    for (size_t i = 0; i < cwd.size(); ++i) {
        if (i) s += '\\';
        s += detail::UpperAscii(cwd[i]);
    }
    return s;
}

int ChangeDirectory(const std::string& dosPath) {
    if (dosPath.empty()) return kPathNotFound;
    detail::HostEntry e = detail::Resolve(dosPath, false);
    if (e.error == kFileNotFound) return kPathNotFound;
    if (e.error) return e.error;
    if (!S_ISDIR(e.st.st_mode)) return kPathNotFound;
    Table& t = T();
    if (e.drive == t.current) {
        if (chdir(e.host.c_str()) != 0) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : FromErrno(errno);
    }
    t.drives[e.drive].cwd = e.comps;
    return kOk;
}

std::optional<std::string> FullDosPath(const std::string& dosPath) {
    detail::EnsureInit();
    Table& t = T();
    DosParts parts = Split(dosPath);
    int drive = parts.drive ? parts.drive : t.current;
    if (!DriveExists(drive)) return std::nullopt;
    std::vector<std::string> comps;
    if (!parts.absolute) comps = t.drives[drive].cwd;
    for (auto& c : parts.comps) {
        if (c == ".") continue;
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
            continue;
        }
        comps.push_back(c);
    }
    std::string s(1, static_cast<char>('A' + drive - 1));
    s += ":\\";
    for (size_t i = 0; i < comps.size(); ++i) {
        if (i) s += '\\';
        s += detail::UpperAscii(comps[i]);
    }
    return s;
}

Resolved ResolveExisting(const std::string& dosPath) {
    detail::HostEntry e = detail::Resolve(dosPath, false);
    Resolved r;
    r.error = e.error;
    if (!e.error) {
        r.host = e.host;
        r.exists = true;
    }
    return r;
}

Resolved ResolveForCreate(const std::string& dosPath) {
    detail::HostEntry e = detail::Resolve(dosPath, true);
    Resolved r;
    r.error = e.error;
    if (!e.error) {
        r.host = e.host;
        r.exists = e.exists;
    }
    return r;
}

namespace {

// The host directory a DOS directory path names, links resolved.
std::optional<std::filesystem::path> CanonicalDirectory(const std::string& dosPath) {
    std::error_code ec;
    if (dosPath.empty()) {
        auto here = std::filesystem::canonical(std::filesystem::current_path(ec), ec);
        if (ec) return std::nullopt;
        return here;
    }
    std::string path = dosPath;
    const bool driveRoot = path.size() == 3 && path[1] == ':';
    if (path.size() > 1 && !driveRoot && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const Resolved r = ResolveExisting(path);
    if (!r.exists || r.host.empty()) return std::nullopt;
    auto canonical = std::filesystem::canonical(r.host, ec);
    if (ec || !std::filesystem::is_directory(canonical, ec)) return std::nullopt;
    return canonical;
}

}  // namespace

bool DirectoryIsOrHolds(const std::string& outer, const std::string& inner) {
    const auto o = CanonicalDirectory(outer);
    const auto i = CanonicalDirectory(inner);
    if (!o || !i) return false;
    auto ii = i->begin();
    for (auto oi = o->begin(); oi != o->end(); ++oi, ++ii) {
        if (ii == i->end() || *oi != *ii) return false;
    }
    return true;
}

}  // namespace dos
