// ZAVPACK /P: the game's outbound file attaches become one packet and one
// netmail message per listed destination.
#pragma once
#include "zav/gameconfig.h"

namespace zavpack {

void RunPack(const zav::PackerConfig& config);

}  // namespace zavpack
