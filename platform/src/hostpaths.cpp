/*
 * Translates paths from DOS to host spelling and back while a switch is on; while it is off, both
 * directions return their input unchanged. The switch is read from ZAV_ATTACH_PATHS on first use
 * and then kept, unless SetHostAttachPaths sets it.
 */
#include "dos/hostpaths.h"

#include <cstdlib>
#include <optional>

#include "dos/drives.h"
#include "dos/settings.h"

namespace dos {

namespace {

std::optional<bool>& Setting() {
    static std::optional<bool> on;
    return on;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// 'from' must not exceed a.size(), or the unsigned subtraction wraps.
bool SameText(const std::string& a, size_t from, const std::string& b) {
    if (a.size() - from < b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (Lower(a[from + i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool HostAttachPaths() {
    if (!Setting()) {
        const std::optional<SettingValue> v = LookupSetting("ZAV_ATTACH_PATHS");
        std::string value = v ? v->value : "";
        for (char& c : value) c = Lower(c);
        Setting() = value == "host";
    }
    return *Setting();
}

void SetHostAttachPaths(bool on) { Setting() = on; }

std::string AttachSubjectPath(const std::string& dosPath) {
    if (!HostAttachPaths()) return dosPath;
    Resolved r = ResolveExisting(dosPath);
    // A file that does not exist yet can still get a host path this way.
    if (r.error != 0) r = ResolveForCreate(dosPath);
    if (r.error != 0 || r.host.empty()) return dosPath;
    return r.host;
}

std::string AttachedFilePath(const std::string& subject) {
    if (!HostAttachPaths() || subject.empty() || subject[0] != '/') return subject;
    int best = 0;
    size_t bestLen = 0;
    for (int drive = 1; drive <= 26; ++drive) {
        std::optional<std::string> root = DriveRoot(drive);
        if (!root || root->empty()) continue;
        std::string r = *root;
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        // The root / counts as length 0: it matches every absolute path but gives way to any
        // longer root.
        size_t len = r == "/" ? 0 : r.size();
        // The root must end where a component of the subject ends.
        if (len > 0 && (!SameText(subject, 0, r) || (subject.size() > len && subject[len] != '/')))
            continue;
        // The longest root wins, and among equal ones the lowest letter. With C: at / and D: at
        // /srv/c, /srv/c/A.TXT becomes D:\A.TXT.
        if (best == 0 || len > bestLen) {
            best = drive;
            bestLen = len;
        }
    }
    if (best == 0) return subject;
    std::string rest = subject.substr(bestLen);
    for (char& c : rest) {
        if (c == '/') c = '\\';
    }
    if (rest.empty() || rest[0] != '\\') rest.insert(rest.begin(), '\\');
    return std::string(1, static_cast<char>('A' + best - 1)) + ":" + rest;
}

}  // namespace dos
