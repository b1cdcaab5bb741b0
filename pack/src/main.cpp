// ZAVPACK: packs the game's outbound traffic (/P) and unpacks the packets
// that arrived (/U).
#include <string>
#include <vector>

#include "dos/stdout.h"
#include "packer_driver.h"
#include "zav/startup.h"

int main(int argc, char** argv) {
    // The packer's command line answers -h, --help, /? and --version
    // itself: its banner (name and version) and usage text, exit code 1,
    // nothing touched, which batch files may already test for.
    zav::StartProgram(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = zav::pack::RunPacker(args);
    dos::StdFlush();
    return code;
}
