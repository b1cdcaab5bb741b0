#include "dos/processors.h"

#include <sched.h>

#include <thread>

namespace dos {

unsigned ProcessorsAvailable() {
    // A process confined to some processors (taskset, a container's cpuset)
    // must not plan for all of the host's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace dos
