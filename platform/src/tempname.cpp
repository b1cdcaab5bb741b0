/*
 * Builds a temporary file name from directory, up to three prefix characters, five digits and
 * extension; the counter separates calls, the process id helps separate processes.
 */
#include "dos/tempname.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace dos {

std::string TemporaryName(std::string_view dir, std::string_view prefix, std::string_view ext) {
    static std::atomic<unsigned> counter = 0;
    const unsigned base = static_cast<unsigned>(getpid()) * 7919u;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05u", (base + counter++) % 100000u);
    std::string name(dir);
    name.append(prefix.substr(0, 3)).append(digits).append(ext);
    return name;
}

}  // namespace dos
