// ZAVPACK: packs the game's outbound traffic (/P) and unpacks the packets
// that arrived (/U).
#include <string>
#include <vector>

#include "dos/stdout.h"
#include "packer_driver.h"

namespace {

// The run-time start-up every program of the system goes through before
// its own work.
void StartUp() {}

}  // namespace

int main(int argc, char** argv) {
    StartUp();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = zavpack::RunPacker(args);
    dos::StdFlush();
    return code;
}
