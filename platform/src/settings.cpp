// The settings file and the environment (see settings.h for the order).
#include "dos/settings.h"

#include "dos/hints.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

// SettingsInForce walks this array, because getenv can only answer for a name already known, and
// port settings can have many names.
extern char** environ;

namespace dos {

namespace {

const char* const kFileName = "zavorra.conf";
const char* const kFixedNames[] = {"ZAV_DRIVES", "ZAV_ATTACH_PATHS", "ZAV_FOSSIL"};
const std::string kPortPrefix = "ZAV_FOSSIL_PORT";

// What one pass of Load produces. All the query functions below read this single object, and a
// reload overwrites it in place.
struct Loaded {
    bool done = false;
    // Slot 0 is always the ZAV_SETTINGS entry; the searched places follow, in order of preference.
    std::vector<SettingsPlace> order;
    std::string file;                          // the file in use, or ""
    // Holds only names that IsKnownSetting accepts, since ReadFile drops the others.
    std::map<std::string, SettingValue> fromFile;
    std::vector<std::string> problems;
};

// Never destroyed, so that exit handlers may still look settings up.
Loaded& L() {
    static Loaded* l = new Loaded;
    return *l;
}

// Stripping the carriage return lets files with CR LF line ends parse like those with LF alone.
// Text that is all blanks gives "".
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// stat follows symbolic links, so a link to a regular file counts, while a directory or an empty
// path does not.
bool IsFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An unset variable and an empty one both come back as "", so callers treat them alike.
// LookupSetting calls getenv itself because it must tell them apart.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::string WorkingDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? buf : ".";
}

// Adds the file's settings to fromFile. A bad line is reported with its path and line number and
// skipped, so the rest of the file still counts.
void ReadFile(Loaded& l, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        l.problems.push_back("cannot read the settings file " + path);
        return;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        // Only the first '=' splits the line, because values may hold more of them:
        // "ZAV_DRIVES=C=/games" gives the name ZAV_DRIVES and the value "C=/games".
        const size_t eq = text.find('=');
        if (eq == std::string::npos) {
            l.problems.push_back(where + ": no NAME=value, line ignored");
            continue;
        }
        const std::string name = Trim(text.substr(0, eq));
        std::string value = Trim(text.substr(eq + 1));
        // One pair of quotes is removed after trimming, which is how a value keeps outer blanks.
        // The size test leaves a lone quote character as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!IsKnownSetting(name)) {
            l.problems.push_back(where + ": unknown setting " + name + ", line ignored");
            continue;
        }
        l.fromFile[name] = SettingValue{name, value, where};  // a later line wins
    }
}

// Does its work once and returns the kept result until ReloadSettings clears done. Starting from a
// fresh Loaded stops values and problems of an earlier pass from surviving.
Loaded& Load() {
    Loaded& l = L();
    if (l.done) return l;
    l = Loaded{};
    l.done = true;

    const std::string named = Env("ZAV_SETTINGS");
    l.order.push_back({"ZAV_SETTINGS", named, IsFile(named)});
    l.order.push_back({"game directory", WorkingDirectory() + "/" + kFileName, false});
    std::string config = Env("XDG_CONFIG_HOME");
    // The XDG rules ask for an absolute path here, so a relative one is passed over in favour of
    // .config under HOME.
    if (config.empty() || config[0] != '/') {
        const std::string home = Env("HOME");
        config = home.empty() ? "" : home + "/.config";
    }
    // With neither variable usable the entry stays in the list with an empty path, which IsFile
    // reports as absent.
    l.order.push_back({"user configuration", config.empty() ? "" : config + "/zavorra/" + kFileName, false});
    l.order.push_back({"system configuration", std::string("/etc/zavorra/") + kFileName, false});
    for (size_t i = 1; i < l.order.size(); ++i) l.order[i].exists = IsFile(l.order[i].path);

    if (!named.empty()) {
        // An explicit choice is kept even when it is wrong.
        if (l.order[0].exists)
            l.file = named;
        else
            l.problems.push_back("ZAV_SETTINGS names " + named + ", which is no file: no settings file read");
    } else {
        // The first file found is used alone; settings from later places are not merged in.
        for (size_t i = 1; i < l.order.size(); ++i) {
            if (l.order[i].exists) {
                l.file = l.order[i].path;
                break;
            }
        }
    }
    // A file that another user could have written (owned by someone else
    // than this user or root, or writable by everyone) is not trusted: it
    // would decide which host directories the DOS paths stand for.
    struct stat st;
    if (!l.file.empty() && stat(l.file.c_str(), &st) == 0 &&
        ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & S_IWOTH) != 0)) {
        l.problems.push_back("the settings file " + l.file +
                             " is not read: it is writable by others or owned by another user");
        // No other place is tried after a refusal, so settings then come from the environment
        // only.
        l.file.clear();
    }
    if (!l.file.empty()) ReadFile(l, l.file);
    // Comes last so that problems found by ReadFile are passed on too. A reload passes its
    // problems on again.
    for (const std::string& p : l.problems) AddHint(p);
    return l;
}

}  // namespace

// Accepts the fixed names and the port prefix followed by a number from 1 to 255: ZAV_FOSSIL_PORT7
// passes, while ZAV_FOSSIL_PORT, ZAV_FOSSIL_PORT0 and ZAV_FOSSIL_PORT256 do not.
bool IsKnownSetting(const std::string& name) {
    for (const char* n : kFixedNames)
        if (name == n) return true;
    if (name.size() <= kPortPrefix.size() || name.compare(0, kPortPrefix.size(), kPortPrefix) != 0) return false;
    const std::string num = name.substr(kPortPrefix.size());
    // At most three digits are let through, so atoi cannot overflow.
    if (num.size() > 3) return false;
    for (char c : num)
        if (c < '0' || c > '9') return false;
    const int n = std::atoi(num.c_str());
    return n >= 1 && n <= 255;
}

// The environment beats the file, even with an empty value, and a hit there returns without
// loading the file.
std::optional<SettingValue> LookupSetting(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) return SettingValue{name, v, "environment"};
    const Loaded& l = Load();
    const auto it = l.fromFile.find(name);
    if (it == l.fromFile.end()) return std::nullopt;
    return it->second;
}

// Starts from a copy of the file's settings and lays the known environment variables over it. The
// map leaves one entry for each name, sorted by name.
std::vector<SettingValue> SettingsInForce() {
    std::map<std::string, SettingValue> all = Load().fromFile;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        if (IsKnownSetting(name)) all[name] = SettingValue{name, entry.substr(eq + 1), "environment"};
    }
    std::vector<SettingValue> out;
    for (auto& [name, v] : all) out.push_back(v);
    return out;
}

std::vector<SettingsPlace> SettingsSearchOrder() { return Load().order; }

std::string SettingsFileInUse() { return Load().file; }

std::vector<std::string> SettingsProblems() { return Load().problems; }

void ReloadSettings() {
    L().done = false;
    Load();
}

namespace {

// The words of a command line, double quotes grouping.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) words.push_back(cur);
    return words;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Replays the mount commands of the [autoexec] section and returns the drives left at the end as
// "C=/games;D=/cd". Mounts that cannot be carried over are explained in notes, which is appended
// to and not cleared.
std::string DrivesFromDosboxConfig(const std::string& configText, std::vector<std::string>& notes) {
    std::map<char, std::string> drives;
    std::istringstream in(configText);
    std::string raw;
    bool autoexec = false;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '[') {
            // Any other section header switches this off again, so only autoexec lines reach the
            // command parsing.
            autoexec = Lower(line).rfind("[autoexec]", 0) == 0;
            continue;
        }
        if (!autoexec || line.empty()) continue;
        std::vector<std::string> w = Words(line[0] == '@' ? line.substr(1) : line);
        if (w.empty()) continue;
        std::string command = Lower(w[0]);
        // Reduces a command given with a path to its name: "Z:\MOUNT.COM" becomes "mount.com",
        // then "mount".
        const size_t slash = command.find_last_of("\\/:");
        if (slash != std::string::npos) command = command.substr(slash + 1);
        if (command == "mount.com") command = "mount";
        const std::string where = "line " + std::to_string(number) + ": ";
        if (command == "imgmount") {
            notes.push_back(where + "a disk image (imgmount) is no host directory, left out");
            continue;
        }
        if (command != "mount") continue;
        std::vector<std::string> positional;
        bool unmount = false;
        std::string type;
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string opt = Lower(w[i]);
            if (opt == "-u") {
                unmount = true;
            } else if (opt == "-t" || opt == "-label" || opt == "-size" || opt == "-freesize" || opt == "-usecd") {
                // These options take a value, which must be skipped or it would pass for the
                // letter or path: in "mount -t cdrom d /cd" the positional words are d and /cd.
                if (i + 1 < w.size()) {
                    if (opt == "-t") type = Lower(w[i + 1]);
                    ++i;
                }
            } else if (!opt.empty() && opt[0] == '-') {
                // -ioctl, -noioctl, -aspi, -nocachedir, ...: no bearing on the path.
            } else {
                positional.push_back(w[i]);
            }
        }
        if (positional.empty()) continue;
        std::string letter = positional[0];
        if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
            notes.push_back(where + "\"" + positional[0] + "\" is no drive letter, left out");
            continue;
        }
        const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        // Handled before the path check, since "mount -u c" has no path. Erasing the letter lets a
        // later mount take it.
        if (unmount) {
            drives.erase(d);
            continue;
        }
        if (positional.size() < 2) continue;  // "mount c" only shows the mount
        if (type == "overlay") {
            notes.push_back(where + "an overlay on " + std::string(1, d) + ": is no drive of its own, left out");
            continue;
        }
        std::string path = positional[1];
        if (path == "~" || path.rfind("~/", 0) == 0) {
            const std::string home = Env("HOME");
            if (home.empty()) {
                notes.push_back(where + "\"~\" without HOME, left out");
                continue;
            }
            // Dropping only the tilde keeps the slash: with HOME=/h, "~/dos" becomes "/h/dos".
            path = home + path.substr(1);
        }
        if (path.empty() || path[0] != '/') {
            notes.push_back(where + "\"" + path + "\" is relative to DOSBox's own working directory; " +
                            std::string(1, d) + ": left out (write the absolute path)");
            continue;
        }
        // The table separates its entries with ';', so such a path would be cut in two.
        if (path.find(';') != std::string::npos) {
            notes.push_back(where + "\"" + path + "\" holds ';', which the drive table cannot hold; left out");
            continue;
        }
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (drives.count(d) != 0) {
            notes.push_back(where + std::string(1, d) + ": is mounted already (DOSBox keeps the first), left out");
            continue;
        }
        drives[d] = path;
    }
    std::string table;
    // The map is ordered, so drives come out by letter whatever the order of the mounts.
    for (const auto& [d, path] : drives) {
        if (!table.empty()) table += ';';
        table += std::string(1, d) + "=" + path;
    }
    return table;
}

}  // namespace dos
