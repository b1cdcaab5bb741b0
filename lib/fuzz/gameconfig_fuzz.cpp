// ZAV.CFG as a sysop may leave it: any bytes. Every way the programs read it
// (the whole file, the packer's check, the clean-up tool's check) must give
// an answer or a message, and what is read must survive a save unchanged.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "fuzzsupport.h"
#include "zav/gameconfig.h"
#include "zav/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& s = fuzzsupport::Scratch::Get();
    s.MapAsDriveC();
    // Directories for the paths of the seeds: C:\GAME\, C:\NETMAIL\, ...
    for (const char* d : {"game", "netmail", "inbound", "route"}) ::mkdir(s.Path(d).c_str(), 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = fuzzsupport::Scratch::Get();
    if (dos::ChangeDirectory("C:\\") != 0) std::abort();
    scratch.Put("zav.cfg", data, size);

    zav::GameConfig config;
    if (!zav::LoadGameConfig(config)) std::abort();
    for (int n = 1; n <= zav::kGameConfigLines; ++n) {
        const std::string& line = config.Line(n);
        if (line.size() > zav::kMaxText) std::abort();
        int32_t value = 0;
        zav::ParseNumber(line, value);
        zav::IsYes(line);
    }
    // What was read is written back and read again unchanged.
    if (zav::SaveGameConfig(config) != 0) std::abort();
    zav::GameConfig again;
    if (!zav::LoadGameConfig(again)) std::abort();
    for (int n = 1; n <= zav::kGameConfigLines; ++n)
        if (again.Line(n) != config.Line(n)) std::abort();

    scratch.Put("zav.cfg", data, size);
    zav::PackerConfig packer;
    std::string error;
    if (!zav::ReadPackerConfig(packer, error) && error.empty()) std::abort();

    std::vector<std::string> lines;
    int ioError = 0;
    if (!zav::ReadNetmailConfig(lines, error, ioError) && error.empty() && ioError == 0) std::abort();
    if (ioError != 0) std::abort();  // the file is there and readable
    return 0;
}
