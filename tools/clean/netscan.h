// The netmail scan: which transfer files the game's stored messages still
// attach and the mailer therefore has not sent yet.
#pragma once
#include <string>

#include "pending.h"
#include "zav/netmail.h"

namespace zav::clean {

// Adds the file that a message attaches when the message is waiting game
// traffic (see IsOutboundGameAttach); other messages protect nothing. The
// sent bit is not looked at: a message the mailer keeps after sending still
// protects its file.
void AddPendingAttachment(const MsgHeader& header, PendingAttachments& pending);

// Reads the header of every *.MSG (normal files) in the netmail directory,
// which ends in "\" or is empty for the current directory. A message that
// cannot be opened, read or closed ends the program with its error line
// and exit code 2.
PendingAttachments ScanNetmail(const std::string& netmailDir);

}  // namespace zav::clean
