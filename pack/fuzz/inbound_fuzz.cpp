// ZAVPACK /U on a packet that another BBS sent: any bytes arrive as
// PKT00001.ZAV in the inbound directory. Whatever they hold, the run ends
// normally, writes nothing outside the inbound directory, makes no
// directories there, and leaves no half-extracted file behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/drives.h"
#include "fuzzsupport.h"
#include "inbound.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = fuzzsupport::Scratch::Get();
    scratch.Clear();
    fs::create_directory(scratch.Path("inbound"));
    scratch.Put("inbound/pkt00001.zav", data, size);

    zav::pack::UnpackInbound("C:\\INBOUND\\");

    for (const auto& e : fs::directory_iterator(scratch.Dir())) {
        if (e.path().filename() != "inbound") {
            std::fprintf(stderr, "written outside the inbound directory: %s\n", e.path().c_str());
            std::abort();
        }
    }
    for (const auto& e : fs::directory_iterator(scratch.Path("inbound"))) {
        const std::string name = e.path().filename().string();
        if (e.is_directory() || (name.size() == 12 && name.compare(0, 3, "LZH") == 0 && name.compare(8, 4, ".$$$") == 0) ||
            (name.size() == 12 && (name.compare(0, 3, "lzh") == 0) && name.compare(8, 4, ".$$$") == 0)) {
            std::fprintf(stderr, "left in the inbound directory: %s\n", name.c_str());
            std::abort();
        }
    }
    return 0;
}
