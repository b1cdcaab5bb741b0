/*
 * Reads ZAV.CFG from start to end and picks out two lines by their number, passing the result of
 * each file operation to CheckIo.
 */
#include "settings.h"

#include "dos/runtime.h"
#include "dos/textfile.h"

namespace zav::clean {

namespace {

constexpr int kOwnCodeLine = 6;
constexpr int kRouteDirLine = 18;

}  // namespace

CleanSettings ReadCleanSettings() {
    CleanSettings settings;
    dos::TextFile cfg;
    dos::CheckIo(cfg.Reset("ZAV.CFG"));
    std::string line;
    for (int n = 1; n <= kOwnCodeLine; ++n) {
        dos::CheckIo(cfg.ReadLine(line));
        if (n == kOwnCodeLine) settings.ownCode = line.substr(0, 3);
    }
    // Counting resumes at 7, so n stays the line number in the file.
    for (int n = kOwnCodeLine + 1; !cfg.Eof(); ++n) {
        dos::CheckIo(cfg.ReadLine(line));
        if (n == kRouteDirLine) settings.routeDir = line;
    }
    dos::CheckIo(cfg.Close());
    return settings;
}

}  // namespace zav::clean
