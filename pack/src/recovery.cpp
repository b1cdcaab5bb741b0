#include "recovery.h"

#include <set>

#include "dos/files.h"
#include "dos/stdout.h"
#include "zav/filespec.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

void SyncDirectoryOf(const std::string& path) {
    const std::string dir = zav::DirectoryPart(path);
    dos::SyncDirectory(dir.empty() ? "." : dir);
}

// The archive's name as the host spelt it, from its old temporary (which
// the writer names after it): the same name part, the extension in the
// same case as that name part (upper case only beside an upper-case one).
std::string SpellingOfArchive(const std::string& oldTemp, const std::string& archivePath) {
    const std::string temp = dos::HostSpelling(oldTemp);
    const size_t dot = temp.rfind('.');
    if (temp.empty() || dot == std::string::npos) return "";
    const std::string stem = temp.substr(0, dot);
    const std::string ext = std::string(zav::SplitPath(archivePath).Ext);
    const bool upper = stem.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos &&
                       stem.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
    return stem + "." + (upper ? zav::UpperText(ext) : zav::LowerText(ext));
}

}  // namespace

Recovery RecoverArchive(const std::string& archivePath) {
    const zav::PathParts parts = zav::SplitPath(archivePath);
    const std::string base = std::string(parts.Dir) + std::string(parts.Name);
    const std::string oldTemp = base + ".)1(";
    const std::string newTemp = base + ".)2(";
    const bool hasOld = zav::FileExists(oldTemp);
    const bool hasNew = zav::FileExists(newTemp);
    if (!hasOld && !hasNew) return Recovery::Nothing;
    const bool hasArchive = zav::FileExists(archivePath);

    Recovery result = Recovery::Nothing;
    if (hasOld && !hasArchive) {
        // Not committed: the old archive is the packet as it was.
        if (hasNew) zav::EraseFile(newTemp);
        if (dos::RenameFileAs(oldTemp, archivePath, SpellingOfArchive(oldTemp, archivePath)) != 0)
            return Recovery::Nothing;
        result = Recovery::RolledBack;
    } else if (hasArchive) {
        // Committed (or never begun): the archive in place is the valid one.
        if (hasOld) zav::EraseFile(oldTemp);
        if (hasNew) zav::EraseFile(newTemp);
        result = Recovery::Completed;
    } else {
        // Only a new-archive temporary: nothing the writer leaves this way;
        // it is not known to be complete, so it is left alone.
        return Recovery::Nothing;
    }
    SyncDirectoryOf(archivePath);
    return result;
}

void RecoverPacketDirectory(const std::string& dir) {
    std::set<std::string> bases;
    for (const char* pattern : {"PKT*.)1(", "PKT*.)2("}) {
        dos::SearchRec rec;
        for (int rc = dos::FindFirst(dir + pattern, dos::kArchive, rec); rc == 0; rc = dos::FindNext(rec)) {
            bases.insert(std::string(zav::SplitPath(rec.Name).Name));
        }
    }
    for (const std::string& base : bases) {
        const std::string packet = dir + base + ".ZAV";
        if (RecoverArchive(packet) == Recovery::RolledBack) {
            dos::StdWriteLine(zav::NoticeText("Restored " + zav::ShownText(packet) + " after an interrupted update."));
        }
    }
}

}  // namespace zav::pack
