/*
 * Builds the longer record in memory, touching no files.
 */
#include "configrecord.h"

#include <algorithm>

namespace zav::upgrade {

NewRecord UpgradeRecord(const OldRecord& old) {
    // Without the braces, bytes from offset 11 on would be indeterminate.
    NewRecord rec{};
    std::copy(old.begin(), old.end(), rec.begin());
    rec[8] = 1;  // 16-bit 1, little-endian
    rec[9] = 0;
    rec[10] = 1;
    return rec;
}

}  // namespace zav::upgrade
