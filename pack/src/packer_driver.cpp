/*
 * Carries a run from its first argument to an exit code. The mode is parsed, the start-up files
 * are looked for, the game directory is locked and the configuration is read, in that order,
 * before RunPack or RunUnpack starts. A bad command line returns its code to main, while a failed
 * check halts through Fail. The destination lookup stands apart from this path: GroupPackets calls
 * it while choosing new packets, and each call reads the list file afresh.
 */
#include "packer_driver.h"

#include "dos/error.h"
#include "dos/files.h"
#include "dos/hints.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "dos/textfile.h"
#include "inbound.h"
#include "outbound.h"
#include "zav/address.h"
#include "zav/console.h"
#include "zav/gamelock.h"
#include "zav/gameconfig.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

constexpr const char* kPackListFile = "ZAVPACK.CFG";

void Notice(const std::string& text) { dos::StdWriteLine(zav::NoticeText(text)); }

// Never returns, which lets the failure cases of IsPackedDestination stand without a break.
[[noreturn]] void Fail(const std::string& text, int code) {
    Notice(text);
    dos::Halt(code);
}

}  // namespace

// Only the first two characters of the first argument count: "/P", "-p" and "/pack" all give Pack.
// The size test comes first because a[1] is read below.
Mode ParseMode(const std::vector<std::string>& args) {
    if (args.empty() || args[0].size() < 2) return Mode::Invalid;
    const std::string& a = args[0];
    if (a[0] != '/' && a[0] != '-') return Mode::Invalid;
    switch (zav::UpCaseChar(static_cast<uint8_t>(a[1]))) {
        case 'P': return Mode::Pack;
        case 'U': return Mode::Unpack;
        default: return Mode::Invalid;
    }
}

void WriteBanner() {
    dos::StdWriteLine("ZAV Pack - Version 1.00");
    dos::StdWriteLine();
}

void WriteUsage() {
    dos::StdWriteLine("Command line: ZAVPACK <options>");
    dos::StdWriteLine();
    dos::StdWriteLine("Options: /P - Pack files");
    dos::StdWriteLine("         /U - Unpack files");
    dos::StdWriteLine();
}

void ChooseSharingMode() {
    if (zav::ShareInstalled()) dos::SetFileMode(0x42);
}

// Stops at the first name not found: with NODES.CTL and CONFIG.ZAV both absent, only NODES.CTL is
// reported.
std::string MissingStartupFile() {
    for (const char* name : {"ZAV.CFG", "NODES.CTL", "CONFIG.ZAV"}) {
        if (!zav::FileExists(name)) {
            dos::HintMissingGameFile(name);
            return std::string("ERROR: ") + name + " not found!";
        }
    }
    return "";
}

void RunStartupChecks() {
    const std::string missing = MissingStartupFile();
    if (!missing.empty()) Fail(missing, kExitSetup);
}

PackList FindPackedDestination(uint16_t zone, uint16_t net, uint16_t node) {
    // Without a list file every destination gets packets; the file only narrows the choice.
    if (!zav::FileExists(kPackListFile)) return PackList::Listed;
    const std::string address = zav::AddressText(zone, net, node);
    dos::TextFile file;
    if (file.Reset(kPackListFile) != 0) return PackList::OpenFailed;
    while (!file.Eof()) {
        std::string line;
        if (file.ReadLine(line) != 0) return PackList::ReadFailed;
        if (line.find(address) != std::string::npos) return PackList::Listed;
    }
    // A read failure makes the file look ended; a further read tells the
    // two apart (at the true end it gives an empty line and no error).
    std::string rest;
    if (file.ReadLine(rest) != 0) return PackList::ReadFailed;
    return PackList::NotListed;
}

// An unreadable list ends the run instead of counting as "not listed", which would silently leave
// that destination's files unpacked. GroupPackets asks before any new packet is made.
bool IsPackedDestination(uint16_t zone, uint16_t net, uint16_t node) {
    switch (FindPackedDestination(zone, net, node)) {
        case PackList::Listed: return true;
        case PackList::NotListed: return false;
        case PackList::OpenFailed: Fail("ERROR: Could not open ZAVPACK.CFG correctly.", kExitPacking);
        case PackList::ReadFailed: Fail("ERROR: Could not read ZAVPACK.CFG correctly.", kExitPacking);
    }
    return false;
}

int RunPacker(const std::vector<std::string>& args) {
    WriteBanner();
    ChooseSharingMode();
    const Mode mode = ParseMode(args);
    // Decided before the start-up checks, so the usage text appears in any directory.
    if (mode == Mode::Invalid) {
        WriteUsage();
        return kExitSetup;
    }
    RunStartupChecks();
    // Before anything is read or put right: another run's update in
    // progress would look like the leftovers of an interrupted one.
    if (const int rc = zav::LockGameDirectory(); rc == dos::kLockViolation) {
        Fail(zav::kGameLockBusy, kExitBusy);
    } else if (rc != 0) {
        Fail("ERROR: Could not lock the game directory (ZAV.LCK), error " + zav::LongText(rc), kExitBusy);
    }
    // Read only once the lock is held.
    const zav::PackerConfig config = zav::CheckGameConfig();
    if (mode == Mode::Pack) {
        RunPack(config);
        Notice("Done.");
    } else {
        RunUnpack(config);
    }
    return kExitOk;
}

}  // namespace zav::pack
