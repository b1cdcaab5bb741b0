#include "inbound.h"

namespace zavpack {

void RunUnpack(const zav::PackerConfig&) {}

}  // namespace zavpack
