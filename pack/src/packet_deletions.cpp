#include "packet_deletions.h"

#include <utility>

#include "crash_points.h"
#include "dos/error.h"
#include "dos/files.h"
#include "zav/filespec.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

// Deletes a file that has gone into a packet (read-only or not, as the
// game's own files may be); true when it is gone.
bool DeletePacked(const std::string& path) {
    const uint16_t rc = static_cast<uint16_t>(dos::DeleteFile(path));
    if (rc == 0 || rc == dos::kFileNotFound) return true;
    zav::EraseFile(path);
    return !zav::FileExists(path);
}

}  // namespace

void PacketDeletions::Start(std::vector<PackedAttach> attaches, std::string netmailFolder) {
    work_.Wait();
    attaches_ = std::move(attaches);
    folder_ = std::move(netmailFolder);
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
    for (const PackedAttach& a : attaches_) {
        // The message before its file: an attach never names a missing
        // file. A message that stays keeps its file too (a copy is safe in
        // the packet).
        const bool gone = DeletePacked(a.Message);
        CrashPoint();
        if (!gone) {
            done_.Kept.push_back(a);
            continue;
        }
        DeletePacked(a.File);
        CrashPoint();
        done_.Directories.insert(zav::DirectoryPart(a.File));
    }
    dos::SyncDirectory(folder_.empty() ? "." : folder_);
    CrashPoint();
}

}  // namespace zav::pack
