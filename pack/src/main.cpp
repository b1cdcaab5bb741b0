// ZAVPACK: packs the game's outbound traffic (/P) and unpacks the packets
// that arrived (/U).
#include <string>
#include <vector>

#include "dos/stdout.h"
#include "packer_driver.h"
#include "zav/cli.h"
#include "zav/startup.h"

namespace {

const char* const kUsage =
    "Usage: zavpack /P     pack the game's outbound file attaches, one packet per BBS\n"
    "       zavpack /U     unpack the packets that arrived in the inbound directory\n"
    "\n"
    "Run it in the game directory (the one holding ZAV.CFG, NODES.CTL and CONFIG.ZAV).\n"
    "Exit codes: 0 done (also nothing to pack); 1 command line, start-up files, ZAV.CFG,\n"
    "or no packets to unpack; 2 NODES.CTL, a message, or no outbound game messages;\n"
    "3 ZAVPACK.CFG, ROUTE.CFG or a packet failed.\n";

}  // namespace

int main(int argc, char** argv) {
    zav::AnswerHelpOptions(argc, argv, "zavpack", kUsage);
    zav::StartProgram(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = zavpack::RunPacker(args);
    dos::StdFlush();
    return code;
}
