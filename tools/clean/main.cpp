// zavclean: removes the game's transfer files that are no longer needed
// from the node directories and the routed-files directory.
#include "cleanup.h"
#include "zav/cli.h"
#include "zav/startup.h"

namespace {

const char* const kUsage =
    "Usage: zavclean\n"
    "\n"
    "Run it in the game directory. Deletes the transfer files of the node directories\n"
    "(NODES.CTL) and of the routed-files directory (ZAV.CFG line 18) that no pending\n"
    "game netmail attaches. It asks for no confirmation.\n"
    "Exit codes: 0 done; 1 ZAV.CFG or NODES.CTL missing, or a bad netmail path;\n"
    "2 a netmail message, NODES.CTL or a node directory failed.\n";

}  // namespace

int main(int argc, char** argv) {
    zav::AnswerHelpOptions(argc, argv, "zavclean", kUsage);
    zav::StartProgram(false);
    return zav::clean::RunCleanup();
}
