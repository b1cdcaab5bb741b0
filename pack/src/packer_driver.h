// The frame of ZAVPACK: command line, banner, sharing mode, start-up checks,
// the run order of packing and unpacking, and the pack list ZAVPACK.CFG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zav::pack {

// Exit codes, read by the calling batch file.
enum ExitCode : int {
    kExitOk = 0,
    kExitSetup = 1,    // command line, start-up files, ZAV.CFG, nothing to unpack
    kExitNetmail = 2,  // NODES.CTL, stored messages, no game messages, memory
    kExitPacking = 3,  // ZAVPACK.CFG, ROUTE.CFG, packet creation or packing
    kExitBusy = 4,     // another run holds the game directory's lock
};

enum class Mode { Invalid, Pack, Unpack };

// The first parameter decides: "/" or "-", then P or U in either case;
// anything after the second character is ignored.
Mode ParseMode(const std::vector<std::string>& args);

void WriteBanner();
void WriteUsage();

// Files opened from now on share with other programs when the file-sharing
// support is resident.
void ChooseSharingMode();

// ZAV.CFG, NODES.CTL and CONFIG.ZAV must exist in the current directory, in
// this order. Answers the message text of the first that is missing, or "".
std::string MissingStartupFile();
// The same, ending the program with the message and exit code 1.
void RunStartupChecks();

// Whether ZAVPACK.CFG lists the destination: true when the file does not
// exist, otherwise whether "zone:net/node" occurs anywhere in one of its
// lines. The file is read afresh on every call. A file that cannot be opened
// or read ends the program with its message and exit code 3.
bool IsPackedDestination(uint16_t zone, uint16_t net, uint16_t node);

enum class PackList { Listed, NotListed, OpenFailed, ReadFailed };
PackList FindPackedDestination(uint16_t zone, uint16_t net, uint16_t node);

// The whole run; answers the exit code (error exits end the program at once).
int RunPacker(const std::vector<std::string>& args);

}  // namespace zav::pack
