// The processors this program may run on, for work that can share itself
// out between threads.
#pragma once

namespace dos {

// The host's processors that this process's affinity allows (at least 1).
unsigned ProcessorsAvailable();

}  // namespace dos
