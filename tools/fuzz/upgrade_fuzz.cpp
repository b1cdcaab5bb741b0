// The upgrade of CONFIG.ZAV on whatever file is there: a file of the new
// length or shorter than the old record is left alone, any other becomes
// the 1,024-byte record that starts with the old eight bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/drives.h"
#include "fuzzsupport.h"
#include "upgrade/configrecord.h"
#include "upgrade/upgrade.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zav::upgrade;
    auto& scratch = fuzzsupport::Scratch::Get();
    scratch.Clear();
    const std::string before(reinterpret_cast<const char*>(data), size);
    scratch.Put("config.zav", before);
    const int rc = UpgradeConfigFile();
    const std::string after = scratch.Get("config.zav");
    if (size < kOldRecordSize || size == kNewRecordSize) {
        if (rc != 1 || after != before) std::abort();
    } else {
        OldRecord old;
        std::memcpy(old.data(), data, old.size());
        const NewRecord want = UpgradeRecord(old);
        if (rc != 0 || after != std::string(reinterpret_cast<const char*>(want.data()), want.size())) std::abort();
    }
    return 0;
}
