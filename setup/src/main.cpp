// ZAVSETUP: the sysop's menu-driven installer for the game.
#include "shell.h"
#include "zav/cli.h"
#include "zav/door.h"
#include "zav/startup.h"

namespace {

// The exit codes listed here are a promise to batch files; keep them in step with what the program
// really returns.
const char* const kUsage =
    "Usage: zavsetup               install and configure the game in the current directory\n"
    "       zavsetup INFORMATION   show the door kit's information screen\n"
    "\n"
    "Run it in the game directory. Its menu writes ZAV.CFG, NODES.CTL, ROUTE.CFG,\n"
    "MNODE.CTL and BBSNAME.DAT, resets the game and sends the first netmail to a\n"
    "newly linked BBS.\n"
    "Exit codes: 0 done (also when the keys run out); 1 a reset met a bad NODES.CTL;\n"
    "255 INFORMATION; N \"Runtime error N\" (a file that could not be read or written).\n";

}  // namespace

int main(int argc, char** argv) {
    // Help options are looked at before start-up and before the kit is handed the same command
    // line.
    zav::AnswerHelpOptions(argc, argv, "zavsetup", kUsage);
    zav::StartProgram(true);
    zav::KitStartup(argc, argv);
    zav::setup::RunSetup();
    // Reached only when the menu returns normally; the other codes come from calls that end the
    // program themselves.
    return 0;
}
