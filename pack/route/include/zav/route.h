// ROUTE.CFG, the routes, and the packer's choice of a packet's mail flag
// from its three sources: ZAVPACK.CFG when it exists, else ROUTE.CFG and
// then NODES.CTL.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zav {

constexpr const char* kRouteFile = "ROUTE.CFG";
constexpr const char* kPackListFile = "ZAVPACK.CFG";

// One routing rule of ROUTE.CFG: the own address used towards the entry's
// system ("*"), that system ("%"), its mail flag ("#") and the systems
// reached through it ("?", the first naming the system itself).
struct RouteEntry {
    std::string Aka;
    std::string System;
    char MailFlag = 'H';
    std::vector<std::string> Routed;
};

// The decision on the lines of ROUTE.CFG: a "%" line selects its entry when
// it contains the address text and deselects it otherwise; the second
// character of a "#" line of a selected entry becomes the flag (a later
// one replaces an earlier one).
class RouteFlagScan {
public:
    explicit RouteFlagScan(std::string addressText) : address_(std::move(addressText)) {}
    void Line(const std::string& line);
    const std::optional<char>& Flag() const { return flag_; }

private:
    std::string address_;
    bool selected_ = false;
    std::optional<char> flag_;
};

// A line of ZAVPACK.CFG gives a flag when it contains the address text and
// its first comma is its second-to-last character ("2:345/67,C"); the flag
// is its last character.
std::optional<char> PackListLineFlag(const std::string& line, const std::string& addressText);

// The mail flag letter (C, H, I or N) for the packet to zone:net/node. Its
// warnings go to standard output; a file that cannot be opened or read
// ends the program with exit code 3 (a node list error with exit code 2).
char MailFlagFor(uint16_t zone, uint16_t net, uint16_t node);

// The flag MailFlagFor would give now, looked up without a word and without
// ending anything: none where it would stop the program or where the node
// list has no entry for the address. For work begun ahead of the real
// lookup, which stays where it was.
std::optional<char> PeekMailFlag(uint16_t zone, uint16_t net, uint16_t node);

}  // namespace zav
