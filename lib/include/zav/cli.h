// The options every program answers before it does anything else: -h,
// --help and /? show the usage text, --version the version line, both on
// standard output, and the program ends with exit code 0 having touched no
// file. Called first thing in main, before StartProgram:
//
//     int main(int argc, char** argv) {
//         zav::AnswerHelpOptions(argc, argv, "zavpack", kUsage);
//         ...
//
// Only the first parameter is looked at, as the programs' own parameters
// are; every other command line returns untouched and is the program's.
#pragma once
#include <string>

namespace zav {

enum class HelpOption { None, Help, Version };

// Which of the options the first parameter is (exact spelling; "/?" and
// "-h" but not "/H", which some programs take as their own).
HelpOption HelpOptionOf(int argc, const char* const* argv);

// The version line: "<program> (Zavorra sysop utilities) <version>".
std::string VersionLine(const std::string& program);

// Answers the options as described above, or returns.
void AnswerHelpOptions(int argc, const char* const* argv, const char* program, const char* usage);

}  // namespace zav
