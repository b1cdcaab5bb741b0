// The clean-up run in the game directory: checks, the netmail scan, then
// the node directories and the routed-files directory. Answers the exit
// code of a complete run (0); errors end the program with their own code
// (1 for the configuration, 2 for netmail or the node list).
#pragma once
#include <string>

#include "pending.h"

namespace zav::clean {

int RunCleanup();

// Cleans the directory of every BBS in NODES.CTL of the files whose names
// begin with the own code, sparing the pending attachments.
void CleanNodeDirectories(const std::string& ownCode, const PendingAttachments& pending);

// Cleans the routed-files directory (used as written: it ends in "\") of
// the game's transfer files, sparing the pending attachments and the kept
// names.
void CleanRoutedDirectory(const std::string& routeDir, const std::string& ownCode,
                          const PendingAttachments& pending);

}  // namespace zav::clean
