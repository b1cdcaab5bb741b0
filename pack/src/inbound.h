// ZAVPACK /U: the packets that arrived in the inbound directory are
// extracted there and deleted.
#pragma once
#include <string>

#include "zav/gameconfig.h"

namespace zavpack {

// Extracts every PKT*.ZAV of the inbound directory (ending in "\") into it,
// under the members' file names alone, and deletes each packet. A packet
// that cannot be opened or extracted is kept under a name outside the
// packet pattern (see BadPacketName) and the run goes on. No packet, or an
// inbound directory that cannot be entered, ends the program with exit
// code 1. The current drive and directory are as before on return.
void UnpackInbound(const std::string& inboundDir);

// The name a bad packet is kept under, in the same directory: the packet's
// name with the extension BAD, or B01 .. B99 when that is taken. Empty when
// all are taken.
std::string BadPacketName(const std::string& dir, const std::string& packetName);

// The whole of /U after the start-up checks.
void RunUnpack(const zav::PackerConfig& config);

}  // namespace zavpack
