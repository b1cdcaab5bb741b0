// The first netmail to a newly linked BBS: this BBS's .REP file attached,
// and a text that tells the other sysop what to configure.
#pragma once
#include <optional>
#include <string>

#include "zav/gameconfig.h"
#include "zav/netmail.h"

namespace zav::setup {

constexpr const char* kConnectionFrom = "ZAV Setup v0.33";
constexpr const char* kConnectionTo = "A Remote Solar System";
constexpr const char* kConnectionPid = "ZAV v0.33";

// zone:net/node: the zone up to the first ":", the net up to the next "/"
// (both looked for within the first 20 characters), the node the rest;
// each a whole number from 0 to 65535. None for anything else (a point
// part included).
std::optional<NetAddress> ParseNodeAddress(const std::string& text);

// The message text, one paragraph without line breaks or terminator.
std::string ConnectionText(const std::string& ownAddress, const std::string& code);

// Priority and the immediate word for a mail flag letter: N normal, C
// crash, H hold, I crash and immediate (every one direct).
struct ConnectionFlags {
    MsgPriority Priority = MsgPriority::Normal;
    bool Immediate = false;
};
ConnectionFlags ConnectionFlagsFor(char mailFlag);

enum class ConnectionSent {
    Written,          // the message is in the netmail folder, whole
    BadAddress,       // either address does not parse; nothing written
    NoNetmailFolder,  // ZAV.CFG line 4 empty or missing; nothing written
    SubjectTooLong,   // the attachment's path does not fit a subject
};
struct ConnectionResult {
    ConnectionSent Status = ConnectionSent::Written;
    std::string Path;  // the new message file
};

// Writes the message to the netmail folder of the configuration, from its
// own address (line 2) to the address given, attaching the file named.
ConnectionResult WriteConnectionNetmail(const GameConfig& config, const std::string& attachPath,
                                        const std::string& address, char mailFlag);

}  // namespace zav::setup
