/*
 * Answers a help or version option on the command line and ends the process, so it belongs at the
 * very start of a program. AnswerHelpOptions classifies the arguments through HelpOptionOf, builds
 * the whole text and exits; without such an option it returns and the program carries on.
 */
#include "zav/cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ZAV_VERSION
// Must be a string literal, as VersionLine joins it to its neighbour at compile time.
#define ZAV_VERSION "0.0.0"
#endif

namespace zav {

HelpOption HelpOptionOf(int argc, const char* const* argv) {
    // Only the first argument counts: a help option after a file name is not seen.
    if (argc < 2 || argv[1] == nullptr) return HelpOption::None;
    const char* a = argv[1];
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0 || std::strcmp(a, "/?") == 0)
        return HelpOption::Help;
    if (std::strcmp(a, "--version") == 0) return HelpOption::Version;
    return HelpOption::None;
}

std::string VersionLine(const std::string& program) {
    return program + " (Zavorra sysop utilities) " ZAV_VERSION;
}

void AnswerHelpOptions(int argc, const char* const* argv, const char* program, const char* usage) {
    const HelpOption option = HelpOptionOf(argc, argv);
    if (option == HelpOption::None) return;
    // Plain C output: nothing of the platform layer (screen, drive table,
    // settings) has started yet, and nothing of it is needed.
    std::string text = VersionLine(program) + "\n";
    if (option == HelpOption::Help) {
        text += "\n";
        text += usage;
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += "\nSee man ";
        text += program;
        text += "(1) for files, settings and exit codes.\n";
    }
    // Buffered output may fail only when flushed, so a full disk gives exit code 1 through the
    // second test.
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    std::exit(ok ? 0 : 1);
}

}  // namespace zav
