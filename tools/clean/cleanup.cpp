#include "cleanup.h"

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/files.h"
#include "dos/hints.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "dos/textfile.h"
#include "netscan.h"
#include "routed.h"
#include "settings.h"
#include "sweep.h"
#include "zav/console.h"
#include "zav/gameconfig.h"
#include "zav/gamelock.h"
#include "zav/nodelist.h"
#include "zav/text.h"

namespace zav::clean {

namespace {

constexpr int kExitConfig = 1;
constexpr int kExitNodeList = 2;
constexpr int kExitBusy = 3;
constexpr uint8_t kReadWriteDenyNone = 0x42;

// A line of the report: the small square, then the text (which brings its
// own leading space).
void Report(const std::string& text) { dos::StdWriteLine("\xFE" + text); }

[[noreturn]] void Stop(const std::string& text, int code) {
    Report(text);
    dos::Halt(code);
}

// Blank lines at the end of NODES.CTL read as an entry of empty lines; that
// is no BBS, and taking its empty directory for the current one would clean
// the game directory itself.
bool IsBlank(const NodeEntry& node) {
    return node.Address.empty() && node.BbsName.empty() && node.Code.empty() && node.Directory.empty() &&
           (node.MailFlag == ' ' || node.MailFlag == '\0');
}

// The lock file of a game directory is never swept away under its holder.
bool IsGameLock(const std::string& name) { return UpperText(name) == kGameLockFile; }

}  // namespace

void CleanNodeDirectories(const std::string& ownCode, const PendingAttachments& pending) {
    dos::TextFile list;
    dos::CheckIo(list.Reset(kNodeListFile));
    while (!list.Eof()) {
        NodeEntry node = ReadNodeEntry(list);
        if (IsBlank(node)) continue;
        std::string dir = node.Directory;
        if (!CheckPath(dir)) Stop(" ERROR: Path in NODES.CTL does not exist: " + ShownText(dir), kExitNodeList);
        // The game directory (an empty directory line means it too) and every
        // directory above it hold the game's own files, whose names may begin
        // with the own code (ZAV.CFG, ZAV.DAT for "ZAV"; NODES.CTL for
        // "NOD"): such an entry is named and passed over.
        if (dos::DirectoryIsOrHolds(dir, "")) {
            Report(" Not cleaned: " +
                   ShownText(dir.empty() ? node.BbsName + " names no directory, which is the game directory."
                                         : UpperText(dir) + " (" + node.BbsName + ") is or holds the game directory."));
            continue;
        }
        Report(" Cleaning up: " + ShownText(UpperText(dir) + " (" + node.BbsName + ")"));
        SweepDirectory(dir, ownCode + "*.*", 0,
                       [&](const std::string& name) { return pending.Contains(name) || IsGameLock(name); });
    }
    // The end of the list also shows when the next read failed; the failure
    // comes out on the read of what would have been the next address line.
    std::string next;
    if (list.ReadLine(next) != 0) ReportNodeListError(kNodeAddress);
    list.Close();
}

void CleanRoutedDirectory(const std::string& routeDir, const std::string& ownCode,
                          const PendingAttachments& pending) {
    for (const RoutedPattern& pattern : kRoutedPatterns) {
        Report(" Cleaning up: " + ShownText(UpperText(routeDir)) + pattern.label);
        SweepDirectory(routeDir, pattern.mask, dos::kAnyFile, [&](const std::string& name) {
            return pending.Contains(name) || IsKeptRoutedName(name, ownCode) || IsGameLock(name);
        });
    }
}

int RunCleanup() {
    dos::StdWriteLine("ZAV Clean - Version 1.11");
    dos::StdWriteLine();
    if (ShareInstalled()) dos::SetFileMode(kReadWriteDenyNone);
    SetNodeListUser(NodeListUser::Tool);

    if (!FileExists(kGameConfigFile)) {
        dos::HintMissingGameFile("ZAV.CFG");
        Stop(" ERROR: ZAV.CFG not found!", kExitConfig);
    }
    if (!FileExists(kNodeListFile)) {
        dos::HintMissingGameFile("NODES.CTL");
        Stop(" ERROR: NODES.CTL not found!", kExitConfig);
    }
    if (const int rc = LockGameDirectory(); rc == dos::kLockViolation) {
        Stop(std::string(" ") + kGameLockBusy, kExitBusy);
    } else if (rc != 0) {
        Stop(" ERROR: Could not lock the game directory (ZAV.LCK), error " + LongText(rc), kExitBusy);
    }
    const std::string netmailDir = CheckNetmailConfig().at(3);
    // An empty netmail line (a blank or cut ZAV.CFG reads so too) would be
    // the game directory: no message found there, every attached file
    // would go.
    if (netmailDir.empty()) Stop(" ERROR: No netmail path specified in ZAV.CFG; nothing was cleaned.", kExitConfig);

    // Everything that pending netmail still attaches is known before the
    // first file goes.
    Report(" Scanning netmail for files that have not been sent yet.");
    const PendingAttachments pending = ScanNetmail(netmailDir);

    const CleanSettings settings = ReadCleanSettings();
    // Without the own code every file of every node directory would match.
    if (settings.ownCode.find_first_not_of(' ') == std::string::npos)
        Stop(" ERROR: No BBS code specified in ZAV.CFG; nothing was cleaned.", kExitConfig);
    CleanNodeDirectories(settings.ownCode, pending);
    if (!settings.routeDir.empty()) CleanRoutedDirectory(settings.routeDir, settings.ownCode, pending);
    return 0;
}

}  // namespace zav::clean
