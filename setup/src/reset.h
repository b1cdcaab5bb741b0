// The game reset: the game's state files deleted, every linked BBS's
// transfer directory emptied but for that BBS's own .REP file, and the
// day's news file with the reset notice.
#pragma once
#include <string>

#include "dos/clock.h"

namespace zav::setup {

// The files of the game's state, deleted in this order.
extern const char* const kResetFiles[6];

// The news file of a day: MM-DD-YY.PAP.
std::string NewsFileName(const dos::DateTime& t);
// Its middle line.
std::string ResetNotice(const dos::DateTime& t);

}  // namespace zav::setup
