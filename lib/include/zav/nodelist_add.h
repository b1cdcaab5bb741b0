// Adding an entry to NODES.CTL so that the list is never left with part of
// an entry: the list with the new entry is written to NODES.$$$, forced to
// the disk, and takes the old list's place in one step. An addition keeps
// no NODES.BAK.
#pragma once
#include "zav/nodelist.h"

namespace zav {

// The entry's five lines after the existing list, as AppendNodeEntry would
// append them (a Ctrl-Z end mark dropped, a last line without its line end
// ended first); NODES.CTL is created when missing. On failure NODES.CTL is
// as it was and no NODES.$$$ is left. Answers a DOS error number (0 on
// success; 5 for a read-only list).
int AddNodeEntry(const NodeEntry& entry);

}  // namespace zav
