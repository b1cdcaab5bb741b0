/*
 * Both hooks print their console line first and then call CrashPoint. Each asks the archive
 * whether it is compressing, so the same pair serves packing and unpacking.
 */
#include "packet_hooks.h"

#include "crash_points.h"
#include "dos/stdout.h"
#include "zav/text.h"

namespace zav::pack {

void ShowArchive(zav::LzhReader& archive) {
    dos::StdWriteLine();
    const char* what = archive.HasOption(zav::lzhCompressing) ? "Updating " : "Searching ";
    dos::StdWriteLine(zav::NoticeText(what + zav::ShownText(archive.ArchiveName.Str())));
    CrashPoint();
}

void ShowArchiveFile(const zav::LzhMember* member, const std::string& name, zav::LzhReader& archive) {
    if (archive.HasOption(zav::lzhCompressing)) {
        dos::StdWriteLine("     Compressing : " + zav::ShownText(name));
    } else if (member != nullptr) {
        // A null member prints nothing, and neither does a method digit such as '5'; CrashPoint
        // still runs in both cases.
        const char digit = member->Header.MethodDigit();
        if (digit == '0' || digit == '1') dos::StdWriteLine("   Extracting: " + zav::ShownText(name) + "  ");
    }
    CrashPoint();
}

void SetProgressHooks(zav::LzhReader& archive) {
    archive.SetOnArchive(ShowArchive);
    archive.SetOnFile(ShowArchiveFile);
}

}  // namespace zav::pack
