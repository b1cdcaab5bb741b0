// ZAVPACK /U: the packets that arrived in the inbound directory are
// extracted there and deleted.
#pragma once
#include <string>

#include "zav/gameconfig.h"

namespace zav::pack {

// Extracts every PKT*.ZAV of the inbound directory (ending in "\") into it,
// under the members' file names alone, and deletes each packet. A packet
// that cannot be opened or extracted is kept under a name outside the
// packet pattern (see BadPacketName) and the run goes on. No packet, or an
// inbound directory that cannot be entered, ends the program with exit
// code 1. The current drive and directory are as before on return.
// A packet is set aside before anything of it is extracted when a member
// would replace one of the game's own files (IsGameOwnFile), has a name
// that DOS could not make, or is a *.MSG while the inbound directory is the
// game directory or the netmail folder (netmailDir, "" for the game
// directory). A packet that ends without its end mark is cut short: it is
// set aside as bad once its whole members are out.
void UnpackInbound(const std::string& inboundDir, const std::string& netmailDir = "");

// The game's configuration and state files, which no packet may replace
// (the name without a directory, any case).
bool IsGameOwnFile(const std::string& name);

// The name a bad packet is kept under, in the same directory: the packet's
// name with the extension BAD, or B01 .. B99 when that is taken. Empty when
// all are taken.
std::string BadPacketName(const std::string& dir, const std::string& packetName);

// The whole of /U after the start-up checks.
void RunUnpack(const zav::PackerConfig& config);

}  // namespace zav::pack
