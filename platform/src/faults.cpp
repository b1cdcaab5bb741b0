#include "dos/faults.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "dos/stdout.h"

namespace dos {

std::string FaultSeam(const char* variable) {
    const char* v = std::getenv(variable);
    return v != nullptr ? std::string(v) : std::string();
}

namespace {
// Static objects are made on the main thread.
const std::thread::id gMainThread = std::this_thread::get_id();
}  // namespace

void EndAbruptly(int code) {
    // Standard output is the main thread's: another thread ending the
    // program leaves it as that thread last wrote it.
    if (std::this_thread::get_id() == gMainThread) StdFlush();
    _exit(code);
}

}  // namespace dos
