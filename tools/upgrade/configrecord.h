// The game-state record CONFIG.ZAV: the old 8-byte form and the 1,024-byte
// form of later game releases, and the conversion between them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zav::upgrade {

inline constexpr size_t kOldRecordSize = 8;
inline constexpr size_t kNewRecordSize = 1024;

using OldRecord = std::array<uint8_t, kOldRecordSize>;
using NewRecord = std::array<uint8_t, kNewRecordSize>;

// The old record's two 32-bit values stay at offsets 0 and 4, followed by
// the 16-bit value 1 at offset 8 and the byte 1 at offset 10. The rest
// belongs to the game, which fills it in; it starts out as zeros.
NewRecord UpgradeRecord(const OldRecord& old);

}  // namespace zav::upgrade
