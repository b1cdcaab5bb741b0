// Names of new packets: "PKT", five characters, ".ZAV".
#pragma once
#include <set>
#include <string>

namespace zav::pack {

// Five upper-case characters from the MSGID serial: its last five, with the
// second, third, fourth and fifth replaced by a random capital letter in the
// first, second, third and fourth packet of the run.
std::string PacketName();

// A new packet's path in the packet directory (ending in "\"), unique there:
// no file of that name exists, nor an update temporary of it (.)1( or .)2(),
// and the name (upper case, e.g. PKTABCDE.ZAV) is not among `taken`. The
// first choice comes from PacketName; when that is in use, other characters
// are drawn until a free name is found. Empty when none could be found.
std::string NewPacketPath(const std::string& dir, const std::set<std::string>& taken);

}  // namespace zav::pack
