#include "dos/faults.h"

#include <unistd.h>

#include <cstdlib>

#include "dos/stdout.h"

namespace dos {

std::string FaultSeam(const char* variable) {
    const char* v = std::getenv(variable);
    return v != nullptr ? std::string(v) : std::string();
}

void EndAbruptly(int code) {
    StdFlush();
    _exit(code);
}

}  // namespace dos
