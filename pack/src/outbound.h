// ZAVPACK /P: the game's outbound file attaches become one packet and one
// netmail message per listed destination.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "zav/address.h"
#include "zav/gameconfig.h"
#include "zav/owned.h"

namespace zav::pack {

// One game message waiting to go out, in the order the directory search
// found the messages.
struct OutboundAttach {
    std::string Path;  // the attached file, from the subject (at most 79)
    zav::Address Dest, Orig;
    uint16_t MsgNumber = 0;   // the decimal number of the message's file name
    std::string MsgFile;      // the message's file name as found (e.g. 12.MSG)
    bool Listed = false;      // put into the packet being made
    bool Packed = false;      // found in the committed packet, so it may go
    OutboundAttach* Next = nullptr;
};

// One destination that gets a packet, in creation order.
struct PacketJob {
    std::string Path;  // the packet file
    zav::Address Dest, Orig;
    bool Existing = false;  // already attached by a message in the folder
    PacketJob* Next = nullptr;
};

// The two lists of a packing run, reached through Outbound(). They are
// released on every way out of the program (normal end, error exits,
// run-time errors); ResetOutboundLists() releases them as well.
struct OutboundLists {
    zav::OwnedList<OutboundAttach> Attaches;
    zav::OwnedList<PacketJob> Jobs;
};
OutboundLists& Outbound();
void ReleaseLists();
void ResetOutboundLists();

// Builds the list of the game's outbound attaches from the netmail folder
// (zav::Netmail().NetmailPath). A message that cannot be read ends the program with
// exit code 2.
void ScanOutbound();

// Builds the list of packets: one for every earlier packet still attached,
// and a new one for every other destination that ZAVPACK.CFG lists. No
// attach at all ends the program with exit code 2.
void GroupPackets(const zav::PackerConfig& config);

// Packs every job and sends new packets. Errors end the program with exit
// code 2 or 3; jobs done before stay complete.
void PackAndSend(const zav::PackerConfig& config);

// The whole of /P after the start-up checks.
void RunPack(const zav::PackerConfig& config);

}  // namespace zav::pack
