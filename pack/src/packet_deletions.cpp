#include "packet_deletions.h"

#include <utility>

#include "crash_points.h"
#include "dos/error.h"
#include "dos/files.h"
#include "zav/filespec.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

// Whether a deletion's answer leaves the file gone.
bool Gone(int rc) { return rc == 0 || rc == dos::kFileNotFound; }

// Deletes a file that has gone into a packet the hard way (read-only or
// not, as the game's own files may be); true when it is gone.
bool ErasePacked(const std::string& path) {
    zav::EraseFile(path);
    CrashPoint();
    return !zav::FileExists(path);
}

}  // namespace

void PacketDeletions::Start(std::vector<PackedAttach> attaches, std::string netmailFolder, bool flushFirst) {
    work_.Wait();
    attaches_ = std::move(attaches);
    folder_ = std::move(netmailFolder);
    flushFirst_ = flushFirst;
    done_ = {};
    names_.clear();
    for (const PackedAttach& a : attaches_) {
        names_.insert(zav::UpperText(zav::FileNamePart(a.Message)));
        names_.insert(zav::UpperText(zav::FileNamePart(a.File)));
    }
    work_.Start([this] { Run(); });
}

DeletionsDone PacketDeletions::Finish() {
    work_.Wait();
    names_.clear();
    attaches_.clear();
    return std::exchange(done_, {});
}

void PacketDeletions::Run() {
    const std::string folder = folder_.empty() ? "." : folder_;
    if (flushFirst_) {
        // The message that sends these files must be on disk before any of
        // them goes; if it cannot be made so, they all stay.
        done_.FolderError = dos::SyncDirectory(folder);
        if (done_.FolderError != 0) return;
    }
    // Each message before its file: an attach never names a missing file.
    // A message that stays keeps its file too (a copy is safe in the
    // packet). The attaches go side by side: a deletion of a file that
    // holds data waits for the disk (about 0.15 ms on a disk with online
    // discard), and several at once go nearly as fast as one.
    std::vector<std::string> paths;
    paths.reserve(2 * attaches_.size());
    for (const PackedAttach& a : attaches_) {
        paths.push_back(a.Message);
        paths.push_back(a.File);
    }
    std::vector<int> results;
    dos::DeleteFiles(paths, 2, results, [](size_t) { CrashPoint(); });
    for (size_t i = 0; i < attaches_.size(); ++i) {
        const PackedAttach& a = attaches_[i];
        if (!Gone(results[2 * i]) && !ErasePacked(a.Message)) {
            done_.Kept.push_back(a);
            continue;
        }
        if (!Gone(results[2 * i + 1]) && !Gone(dos::DeleteFile(a.File))) ErasePacked(a.File);
        done_.Directories.insert(zav::DirectoryPart(a.File));
    }
    dos::SyncDirectory(folder);
    CrashPoint();
}

}  // namespace zav::pack
