#include "dos/hints.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "dos/runtime.h"
#include "dos/settings.h"
#include "dos/stdout.h"

namespace dos {

namespace {

struct Hints {
    std::vector<std::string> pending;
    std::vector<std::string> written;
    bool handler = false;
};

Hints& H() {
    static Hints h;
    return h;
}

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
    if (std::find(h.pending.begin(), h.pending.end(), text) != h.pending.end() ||
        std::find(h.written.begin(), h.written.end(), text) != h.written.end())
        return;
    h.pending.push_back(text);
    if (!h.handler) {
        h.handler = true;
        AddExitHandler([] { WriteHints(); });
    }
}

std::vector<std::string> PendingHints() { return H().pending; }

void WriteHints() {
    Hints& h = H();
    if (h.pending.empty()) return;
    StdFlush();
    std::string text;
    for (const std::string& hint : h.pending) text += std::string(program_invocation_short_name) + ": " + hint + "\n";
    WriteAll(2, text);
    h.written.insert(h.written.end(), h.pending.begin(), h.pending.end());
    h.pending.clear();
}

std::string DriveTableOrigin() {
    const std::optional<SettingValue> v = LookupSetting("ZAV_DRIVES");
    if (!v) return "ZAV_DRIVES (not set: only C: = /)";
    return "ZAV_DRIVES (" + v->source + ": \"" + v->value + "\")";
}

}  // namespace dos
