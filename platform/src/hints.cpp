/*
 * Queues advice for the user while the program runs and prints it to descriptor 2, each text once.
 * The first text that AddHint queues also registers an exit handler that calls WriteHints, which
 * prints the queue and remembers its texts as written. One mutex guards the queue, the written
 * texts and the handler flag. The remaining functions word the messages, naming host paths and
 * where the drive table came from.
 */
#include "dos/hints.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>

#include "dos/drives.h"
#include "dos/runtime.h"
#include "dos/settings.h"
#include "dos/stdout.h"

namespace dos {

namespace {

struct Hints {
    std::mutex lock;  // a hint may come from any thread that resolves a path
    std::vector<std::string> pending;
    // Texts already put out, kept so that AddHint still refuses them once the queue is emptied.
    std::vector<std::string> written;
    bool handler = false;
};

// Never destroyed: the hints are written by an exit handler, after the
// destructors of function-local statics made later have run.
Hints& H() {
    static Hints* h = new Hints;
    return *h;
}

// A short write goes on from where it stopped and an interrupted one is tried again. On any other
// error the rest of the text is dropped, and the caller is not told.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void AddHint(const std::string& text) {
    Hints& h = H();
    std::lock_guard<std::mutex> guard(h.lock);
    if (std::find(h.pending.begin(), h.pending.end(), text) != h.pending.end() ||
        std::find(h.written.begin(), h.written.end(), text) != h.written.end())
        return;
    h.pending.push_back(text);
    // Tested and set under the lock, so threads that add the first hints together register one
    // handler.
    if (!h.handler) {
        h.handler = true;
        AddExitHandler([] { WriteHints(); });
    }
}

std::vector<std::string> PendingHints() {
    std::lock_guard<std::mutex> guard(H().lock);
    return H().pending;
}

void WriteHints() {
    Hints& h = H();
    std::lock_guard<std::mutex> guard(h.lock);
    if (h.pending.empty()) return;
    StdFlush();
    std::string text;
    for (const std::string& hint : h.pending) text += std::string(program_invocation_short_name) + ": " + hint + "\n";
    WriteAll(2, text);
    h.written.insert(h.written.end(), h.pending.begin(), h.pending.end());
    h.pending.clear();
}

void HintMissingGameFile(const std::string& name) {
    char buf[PATH_MAX];
    const std::string host = getcwd(buf, sizeof buf) != nullptr ? buf : "?";
    const std::optional<std::string> dos = CurrentDirectory();
    AddHint("no " + name + " in " + host + " (" + (dos ? *dos : std::string("?")) +
            "), the current directory: run the program in the game directory, on a drive of " +
            DriveTableOrigin());
}

std::string DescribeMissingDosPath(const std::string& dosPath) {
    if (dosPath.empty()) return "the path is empty";
    const std::optional<std::string> full = FullDosPath(dosPath);
    // Drives count from 1, so a full path on C: gives 3. Without a full path the low five bits of
    // the letter serve: 'c' (0x63) and 'C' (0x43) both give 3.
    const int drive = full ? (*full)[0] - 'A' + 1
                           : (dosPath.size() >= 2 && dosPath[1] == ':' ? (dosPath[0] & 0x1F) : CurrentDrive());
    const std::string letter(1, static_cast<char>('A' + drive - 1));
    const std::optional<std::string> root = full ? DriveRoot(drive) : std::nullopt;
    // A path with no full form has no root either and returns here, so 'full' can be dereferenced
    // below.
    if (!root) return dosPath + " is on drive " + letter + ":, which is not in the drive table; add " + letter +
                      "=<host directory> to " + DriveTableOrigin();
    std::string host = *root;
    for (char c : full->substr(3)) host += c == '\\' ? '/' : c;
    if (host.size() > 1 && host.back() == '/') host.pop_back();
    // With the root /srv/c, C:\GAMES is first joined as /srv/cGAMES; the slash then goes in at
    // offset 6. The root / already ends in one.
    if (host.size() > root->size() && host[root->size()] != '/' && *root != "/") host.insert(root->size(), "/");
    if (*root == "/" && host.size() > 1 && host[1] == '/') host.erase(0, 1);
    return dosPath + " is " + host + " on the host (any letter case), which is no directory; drive " + letter +
           ": = " + *root + " comes from " + DriveTableOrigin();
}

std::string DriveTableOrigin() {
    const std::optional<SettingValue> v = LookupSetting("ZAV_DRIVES");
    if (!v) return "ZAV_DRIVES (not set: only C: = /)";
    return "ZAV_DRIVES (" + v->source + ": \"" + v->value + "\")";
}

}  // namespace dos
