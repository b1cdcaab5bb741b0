// Counting the process's calls of poll(), so that a test can tell a wait
// that sleeps from one that spins without measuring time: a sleeping wait
// makes a handful of calls whatever the machine's load, a spinning one
// thousands.
//
// Linked into a program (the library zavpollcount), its own poll() stands
// in front of the C library's for all of the program's code, the platform
// layer's included, and passes every call on unchanged.
#pragma once
#include <cstdint>

namespace testsupport {

struct PollCount {
    uint64_t calls = 0;  // every call
    uint64_t slept = 0;  // calls with a timeout other than 0 that ran out
};

// The counts since the program started.
PollCount PollsSoFar();

}  // namespace testsupport
