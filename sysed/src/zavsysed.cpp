// ZAVSYSED [/N]: the local empire editor.
#include <string>
#include <vector>

#include "editor.h"
#include "zav/cli.h"
#include "zav/startup.h"

namespace {

const char* const kUsage =
    "Usage: zavsysed [/N]   edit the empires of ZAV.DAT in full-screen windows\n"
    "\n"
    "Run it in the game directory (the one holding ZAV.DAT). /N (or -N): without the\n"
    "mouse.\n"
    "Exit codes: 0 done (also when ZAV.DAT is missing or holds no empire);\n"
    "N \"Runtime error N\" (an input/output error on ZAV.DAT).\n";

}  // namespace

// Help options are dealt with before StartProgram, and the editor's result becomes the exit code.
int main(int argc, char** argv) {
    zav::AnswerHelpOptions(argc, argv, "zavsysed", kUsage);
    zav::StartProgram(true);
    // Skips the program name, so that the first element is the first argument typed, the one
    // MouseSwitchedOff looks at.
    std::vector<std::string> args(argv + 1, argv + argc);
    return zav::sysed::RunEditor(args);
}
