// The clean-up tool's reading of ZAV.CFG (its own code, line 6, and the
// routed-files directory, line 18) on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "clean/routed.h"
#include "clean/settings.h"
#include "dos/drives.h"
#include "fuzzsupport.h"
#include "zav/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::Scratch::Get().Put("zav.cfg", data, size);
    const zav::clean::CleanSettings s = zav::clean::ReadCleanSettings();
    if (s.ownCode.size() > 3 || s.routeDir.size() > zav::kMaxText) std::abort();
    if (!zav::clean::IsKeptRoutedName(s.ownCode + ".rep", s.ownCode)) std::abort();
    zav::clean::IsKeptRoutedName(s.routeDir, s.ownCode);
    return 0;
}
