// zavupgrd: converts CONFIG.ZAV in the current directory to the form of the
// newer game releases.
#include "upgrade.h"
#include "zav/cli.h"
#include "zav/startup.h"

namespace {

const char* const kUsage =
    "Usage: zavupgrd\n"
    "\n"
    "Run it in the game directory. Converts CONFIG.ZAV from the 8-byte form of game\n"
    "releases 0.04 and older to the 1,024-byte form; a file in the new form is refused.\n"
    "Exit codes: 0 converted; 1 any error (CONFIG.ZAV is then as it was).\n";

}  // namespace

int main(int argc, char** argv) {
    zav::AnswerHelpOptions(argc, argv, "zavupgrd", kUsage);
    zav::StartProgram(false);
    return zav::upgrade::UpgradeConfigFile();
}
