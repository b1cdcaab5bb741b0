// ZAV.DAT as the game (or a damaged disk) left it: any bytes. Every whole
// record reads, comes back byte for byte when written unchanged, keeps an
// edited field and nothing else; locating an empire by its letter and
// storing it back changes no other record and never the file's length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/drives.h"
#include "fuzzsupport.h"
#include "zav/empire.h"
#include "zav/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = fuzzsupport::Scratch::Get();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    scratch.Put("zav.dat", bytes);
    const size_t n = size / zav::kEmpireRecordSize;

    zav::EmpireFile file;
    file.Open();
    if (file.RecordCount() != n) std::abort();
    zav::EmpireRecord rec;
    size_t count = 0;
    while (file.ReadNext(rec)) {
        const uint8_t* at = data + count * zav::kEmpireRecordSize;
        if (std::memcmp(rec.Raw.data(), at, zav::kEmpireRecordSize) != 0) std::abort();
        if (rec.ToBytes() != rec.Raw) std::abort();
        if (rec.RealName.size() > zav::kEmpireNameMax || rec.Alias.size() > zav::kEmpireNameMax) std::abort();
        zav::PlanetTotal(rec);

        // An edited field is stored; the others stay as they were.
        zav::EmpireRecord edited = rec;
        edited.Alias = rec.Alias == "Edited" ? "Other" : "Edited";
        edited.Score = ~rec.Score;
        const zav::EmpireRecord back = zav::EmpireRecord::FromBytes(edited.ToBytes());
        if (back.Alias != edited.Alias || back.Score != edited.Score || back.RealName != rec.RealName ||
            back.Population != rec.Population || back.MoneyInBank != rec.MoneyInBank ||
            back.Letter != rec.Letter || back.Deleted != rec.Deleted)
            std::abort();
        ++count;
    }
    if (count != n) std::abort();
    file.Close();

    // Locate by a letter, store the record back: the first record whose
    // letter matches without regard to case takes it, nothing else changes.
    const uint8_t key = size > 0 ? data[0] : 'A';
    zav::EmpireRecord working;
    zav::io::DiscardSink quiet;
    if (zav::LocateEmpire(file, key, working, quiet)) {
        const uint8_t wanted = zav::UpCaseChar(working.Letter);
        size_t first = 0;
        while (zav::UpCaseChar(data[first * zav::kEmpireRecordSize + zav::empire_offset::kLetter]) != wanted) ++first;
        zav::StoreEmpire(file, working, quiet);
        std::string expected = bytes;
        std::memcpy(&expected[first * zav::kEmpireRecordSize], working.Raw.data(), zav::kEmpireRecordSize);
        if (scratch.Get("zav.dat") != expected) std::abort();
    } else {
        file.Close();
    }
    return 0;
}
