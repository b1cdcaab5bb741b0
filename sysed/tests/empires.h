// ZAV.DAT images for the editor's tests: records whose every byte is known,
// the game-owned ones in a pattern of their own, so that a changed byte
// anywhere shows.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zav/empire.h"

namespace sysedtest {

inline zav::EmpireRecord MakeEmpire(uint32_t index) {
    zav::EmpireBytes b;
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 13 + index * 7 + 5) % 251);
    zav::EmpireRecord rec = zav::EmpireRecord::FromBytes(b);
    rec.RealName = "Player " + std::to_string(index + 1);
    rec.Alias = "Empire " + std::to_string(index + 1);
    rec.Letter = static_cast<uint8_t>('A' + index % 26);
    rec.Deleted = 0;
    rec.Population = static_cast<int32_t>(1000 + index);
    rec.Spys = 10;
    rec.KnifeTroops = 20;
    rec.GunTroops = 30;
    rec.LaserTroops = 40;
    rec.Fighters = 50;
    rec.Bombers = 60;
    rec.AntiAirGuns = 70;
    rec.AntiAirLasers = 80;
    rec.Ammunition = 90;
    rec.UrbanPlanets = 1;
    rec.FoodPlanets = 2;
    rec.FoodInStorage = 3;
    rec.IndustrialPlanets = 4;
    rec.ArmyCampPlanets = 5;
    rec.TouristPlanets = 6;
    rec.MiningPlanets = 7;
    rec.MoneyOnHand = 8;
    rec.MoneyInBank = 9;
    // Through the bytes, so that Raw is what the file holds.
    zav::EmpireBytes out = rec.ToBytes();
    return zav::EmpireRecord::FromBytes(out);
}

inline std::string Bytes(const zav::EmpireRecord& rec) {
    zav::EmpireBytes b = rec.ToBytes();
    return std::string(b.begin(), b.end());
}

inline std::string Image(const std::vector<zav::EmpireRecord>& recs) {
    std::string s;
    for (const auto& r : recs) s += Bytes(r);
    return s;
}

inline std::vector<zav::EmpireRecord> Empires(uint32_t count) {
    std::vector<zav::EmpireRecord> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(MakeEmpire(i));
    return v;
}

}  // namespace sysedtest

namespace sysedtest {

// Empty when both images are the same; else where they first differ, as
// record, offset in the record and the two bytes (file images are too long
// to be shown whole).
inline std::string Difference(const std::string& got, const std::string& want) {
    if (got == want) return {};
    size_t n = std::min(got.size(), want.size());
    size_t i = 0;
    while (i < n && got[i] == want[i]) ++i;
    std::string s = "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    if (i < n) {
        s += "; first difference in record " + std::to_string(i / zav::kEmpireRecordSize) + " at offset " +
             std::to_string(i % zav::kEmpireRecordSize) + ": " +
             std::to_string(static_cast<uint8_t>(got[i])) + " instead of " +
             std::to_string(static_cast<uint8_t>(want[i]));
    }
    return s;
}

}  // namespace sysedtest
