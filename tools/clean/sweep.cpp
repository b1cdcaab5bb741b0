/*
 * Lists the matching entries of one directory, then announces and erases those that the caller's
 * keep function does not hold back. Search returns a finished list with a directory flag, and
 * SweepDirectory works through it in the order found.
 */
#include "sweep.h"

#include <vector>

#include "dos/files.h"
#include "dos/stdout.h"
#include "zav/text.h"

namespace zav::clean {

namespace {

struct Found {
    std::string name;
    bool directory;
};

std::vector<Found> Search(const std::string& pattern, uint8_t attrMask) {
    std::vector<Found> found;
    dos::SearchRec rec;
    for (int rc = dos::FindFirst(pattern, attrMask, rec); rc == 0; rc = dos::FindNext(rec)) {
        if (rec.Name == "." || rec.Name == "..") continue;
        found.push_back({rec.Name, (rec.Attr & dos::kDirectory) != 0});
    }
    return found;
}

}  // namespace

void SweepDirectory(const std::string& dir, const std::string& mask, uint8_t attrMask,
                    const std::function<bool(const std::string& name)>& keep) {
    for (const Found& entry : Search(dir + mask, attrMask)) {
        // keep gets the bare name without dir, and a kept entry is not announced.
        if (keep(entry.name)) continue;
        dos::StdWriteLine("   \xFE Deleting: " + ShownText(dir + entry.name));
        if (!entry.directory) EraseFile(dir + entry.name);
    }
}

}  // namespace zav::clean
