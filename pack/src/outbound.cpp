#include "outbound.h"

namespace zavpack {

void RunPack(const zav::PackerConfig&) {}

}  // namespace zavpack
