// The two settings of ZAV.CFG that decide what is cleaned: this BBS's own
// code (line 6) and the routed-files directory (line 18).
#pragma once
#include <string>

namespace zav::clean {

struct CleanSettings {
    std::string ownCode;   // at most 3 characters, as written
    std::string routeDir;  // as written; empty when the file has fewer lines
};

// Reads ZAV.CFG from the current directory: the first three characters of
// lines 1 to 6, then the remaining lines. An input/output failure ends the
// program with the run-time error report.
CleanSettings ReadCleanSettings();

}  // namespace zav::clean
