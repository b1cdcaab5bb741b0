// ZAVPACK /U: the packets that arrived in the inbound directory are
// extracted there and deleted.
#pragma once
#include "zav/gameconfig.h"

namespace zavpack {

void RunUnpack(const zav::PackerConfig& config);

}  // namespace zavpack
