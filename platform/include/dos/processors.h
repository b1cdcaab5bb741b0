// The processors this program may run on, for work that can share itself
// out between threads.
#pragma once

namespace dos {

// The host's processors that this process's affinity allows (at least 1).
unsigned ProcessorsAvailable();

// A hint to the processor that the thread waits in a loop for another one
// (a short spin before it sleeps).
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace dos
