// ZAVPACK: packs the game's outbound traffic (/P) and unpacks the packets
// that arrived (/U).
#include <string>
#include <vector>

#include "dos/stdout.h"
#include "packer_driver.h"
#include "zav/startup.h"

int main(int argc, char** argv) {
    zav::StartProgram(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = zavpack::RunPacker(args);
    dos::StdFlush();
    return code;
}
