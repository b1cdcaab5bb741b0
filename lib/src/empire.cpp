/*
 * Reads and replaces fixed-size records in a file, each found by its letter. A record is decoded
 * into fields but keeps its raw bytes, and encoding lays the fields over those bytes, so the parts
 * without a field survive an edit. EmpireFile counts positions in records and passes file errors
 * to dos::CheckIo. LocateEmpire opens the file and scans from the start; after an edit,
 * StoreEmpire opens it again, finds the letter anew and overwrites that record.
 */
#include "zav/empire.h"

#include <utility>

#include "dos/error.h"
#include "dos/files.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "zav/console.h"
#include "zav/text.h"

namespace zav {

namespace {

namespace off = empire_offset;

// Reads four bytes, lowest first: 10 27 00 00 (hex) is 10000 and FF FF FF FF is -1. Each byte is
// widened to unsigned before the shift, since a high byte of 80 hex or more would not fit a signed
// int.
int32_t GetLong(const EmpireBytes& b, size_t at) {
    uint32_t v = static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                 static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    return static_cast<int32_t>(v);
}

void PutLong(EmpireBytes& b, size_t at, int32_t value) {
    // Shifting the unsigned copy gives the same bytes for negative values on any compiler: -2 is
    // stored as FE FF FF FF.
    uint32_t v = static_cast<uint32_t>(value);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v >> 16);
    b[at + 3] = static_cast<uint8_t>(v >> 24);
}

// A length-prefixed text of at most 35 characters. A length byte above 35
// (a damaged record) reads as the full 35 characters.
std::string GetName(const EmpireBytes& b, size_t at) {
    size_t len = b[at];
    if (len > kEmpireNameMax) len = kEmpireNameMax;
    return std::string(reinterpret_cast<const char*>(&b[at + 1]), len);
}

// Stores the length and the characters; the bytes behind the text keep
// what they held. A text equal to the stored one changes nothing at all,
// so an unedited record (even one with a damaged length byte) round trips.
void PutName(EmpireBytes& b, size_t at, const std::string& text) {
    // With a length byte of 200 the text reads as 35 characters; storing those same 35 returns
    // here and the 200 stays.
    if (text == GetName(b, at)) return;
    size_t len = text.size() < kEmpireNameMax ? text.size() : kEmpireNameMax;
    b[at] = static_cast<uint8_t>(len);
    for (size_t i = 0; i < len; ++i) b[at + 1 + i] = static_cast<uint8_t>(text[i]);
}

// The 32-bit fields in record order, for the codec.
struct LongField {
    size_t offset;
    int32_t EmpireRecord::*member;
};

// Decoding and encoding both walk this table, so the two cannot disagree about an offset. A 32-bit
// field without a row here is neither loaded nor stored.
constexpr LongField kLongFields[] = {
    {off::kPopulation, &EmpireRecord::Population},
    {off::kSpys, &EmpireRecord::Spys},
    {off::kKnifeTroops, &EmpireRecord::KnifeTroops},
    {off::kGunTroops, &EmpireRecord::GunTroops},
    {off::kLaserTroops, &EmpireRecord::LaserTroops},
    {off::kFighters, &EmpireRecord::Fighters},
    {off::kBombers, &EmpireRecord::Bombers},
    {off::kAntiAirGuns, &EmpireRecord::AntiAirGuns},
    {off::kAntiAirLasers, &EmpireRecord::AntiAirLasers},
    {off::kAmmunition, &EmpireRecord::Ammunition},
    {off::kUrbanPlanets, &EmpireRecord::UrbanPlanets},
    {off::kFoodPlanets, &EmpireRecord::FoodPlanets},
    {off::kFoodInStorage, &EmpireRecord::FoodInStorage},
    {off::kIndustrialPlanets, &EmpireRecord::IndustrialPlanets},
    {off::kArmyCampPlanets, &EmpireRecord::ArmyCampPlanets},
    {off::kTouristPlanets, &EmpireRecord::TouristPlanets},
    {off::kMiningPlanets, &EmpireRecord::MiningPlanets},
    {off::kMoneyOnHand, &EmpireRecord::MoneyOnHand},
    {off::kScore, &EmpireRecord::Score},
    {off::kMoneyInBank, &EmpireRecord::MoneyInBank},
};

void Report(io::OutputSink& report, const std::string& line) { report.WriteLine(line); }

}  // namespace

EmpireRecord EmpireRecord::FromBytes(const EmpireBytes& bytes) {
    EmpireRecord rec;
    // Kept whole because ToBytes starts from it; a record built without it would write other
    // values into the bytes no field covers.
    rec.Raw = bytes;
    rec.RealName = GetName(bytes, off::kRealName);
    rec.Alias = GetName(bytes, off::kAlias);
    rec.Letter = bytes[off::kLetter];
    rec.Deleted = bytes[off::kDeleted];
    for (const LongField& f : kLongFields) rec.*f.member = GetLong(bytes, f.offset);
    return rec;
}

EmpireBytes EmpireRecord::ToBytes() const {
    EmpireBytes b = Raw;
    PutName(b, off::kRealName, RealName);
    PutName(b, off::kAlias, Alias);
    b[off::kLetter] = Letter;
    b[off::kDeleted] = Deleted;
    for (const LongField& f : kLongFields) PutLong(b, f.offset, this->*f.member);
    return b;
}

int32_t PlanetTotal(const EmpireRecord& rec) {
    // Added as unsigned so that damaged or huge counts wrap round instead of overflowing a signed
    // int, which is undefined: 2147483647 + 1 comes out as -2147483648.
    uint32_t sum = static_cast<uint32_t>(rec.UrbanPlanets) + static_cast<uint32_t>(rec.FoodPlanets) +
                   static_cast<uint32_t>(rec.IndustrialPlanets) + static_cast<uint32_t>(rec.ArmyCampPlanets) +
                   static_cast<uint32_t>(rec.TouristPlanets) + static_cast<uint32_t>(rec.MiningPlanets);
    return static_cast<int32_t>(sum);
}

bool EmpireFileExists(const std::string& dosName) { return FileExists(dosName); }

EmpireFile::EmpireFile(std::string dosName, EmpireOpenMode mode)
    : name_(std::move(dosName)), mode_(mode) {}

void EmpireFile::Open() {
    // Opening an open file closes it first and so goes back to record 0. LocateEmpire and
    // StoreEmpire count on this to scan from the start.
    if (file_.IsOpen()) dos::CheckIo(file_.Close());
    // FileMode 2: read/write, compatibility; 0x42: read/write, deny none.
    // FileMode 0x40: read only, deny none. A reader that never writes
    // needs no write access to the file.
    const bool readOnly = mode_ == EmpireOpenMode::ReadOnlyShared;
    uint8_t fileMode = readOnly ? 0 : 2;
    // A sharing mode is asked for only when SHARE is there; otherwise, and in compatibility mode,
    // the plain 0 or 2 stands.
    if (mode_ != EmpireOpenMode::Compatibility && ShareInstalled()) fileMode = readOnly ? 0x40 : 0x42;
    uint8_t saved = dos::FileMode();
    dos::SetFileMode(fileMode);
    int rc = file_.Open(name_, !readOnly);
    // The file mode is shared by later opens, so it is put back before the result is checked; a
    // failed open then leaves it unchanged too.
    dos::SetFileMode(saved);
    dos::CheckIo(rc);
}

void EmpireFile::Close() {
    if (file_.IsOpen()) dos::CheckIo(file_.Close());
}

uint32_t EmpireFile::RecordCount() {
    uint32_t size = 0;
    dos::CheckIo(file_.IsOpen() ? file_.Size(size) : dos::kFileNotOpen);
    // The division rounds down, so an incomplete record at the end of the file is not counted, and
    // AtEnd is already true in front of it.
    return size / kEmpireRecordSize;
}

uint32_t EmpireFile::Position() {
    uint32_t pos = 0;
    dos::CheckIo(file_.IsOpen() ? file_.Position(pos) : dos::kFileNotOpen);
    return pos / kEmpireRecordSize;
}

bool EmpireFile::AtEnd() { return Position() >= RecordCount(); }

void EmpireFile::Seek(uint32_t record) {
    // The position just behind the last record is allowed: with 3 records, 3 passes and 4 is an
    // error. The check also keeps the product below within the file size, so it cannot overflow 32
    // bits.
    if (record > RecordCount()) dos::RunError(dos::kDiskReadError);
    dos::CheckIo(file_.Seek(record * static_cast<uint32_t>(kEmpireRecordSize)));
}

void EmpireFile::Read(EmpireRecord& rec) {
    if (AtEnd()) dos::RunError(dos::kDiskReadError);
    EmpireBytes bytes;
    dos::CheckIo(file_.ReadExact(bytes.data(), bytes.size()));
    rec = EmpireRecord::FromBytes(bytes);
}

void EmpireFile::Write(const EmpireRecord& rec) {
    // Only an existing record is ever replaced: the file keeps its length.
    if (AtEnd()) dos::RunError(dos::kDiskWriteError);
    EmpireBytes bytes = rec.ToBytes();
    dos::CheckIo(file_.Write(bytes.data(), bytes.size()));
}

// Lets a scan loop stop at the end of the file, where Read alone would raise a run error.
bool EmpireFile::ReadNext(EmpireRecord& rec) {
    if (AtEnd()) return false;
    Read(rec);
    return true;
}

void EmpireFile::ReadAt(uint32_t record, EmpireRecord& rec) {
    Seek(record);
    Read(rec);
}

void EmpireFile::WriteAt(uint32_t record, const EmpireRecord& rec) {
    Seek(record);
    Write(rec);
}

// On success the file stays open, positioned behind the record found. On failure the working
// record holds the last one read, or is unchanged if the file has none, so its content counts only
// when the result is true.
bool LocateEmpire(EmpireFile& file, uint8_t key, EmpireRecord& working, io::OutputSink& report) {
    file.Open();
    const uint8_t wanted = UpCaseChar(key);
    while (file.ReadNext(working)) {
        if (working.Letter == wanted) return true;
    }
    Report(report, "");
    Report(report, kLetterNotFound);
    return false;
}

// The record is looked up by letter, not by a remembered number, and the first match is replaced.
// If there is none, nothing is written and the program ends with kStoreNotFoundExit.
void StoreEmpire(EmpireFile& file, const EmpireRecord& edited, io::OutputSink& report) {
    file.Open();
    const uint8_t wanted = UpCaseChar(edited.Letter);
    EmpireRecord scratch;
    bool found = false;
    while (file.ReadNext(scratch)) {
        if (UpCaseChar(scratch.Letter) == wanted) {
            found = true;
            break;
        }
    }
    if (!found) {
        file.Close();
        Report(report, kStoreNotFound);
        dos::Halt(kStoreNotFoundExit);
    }
    // Reading the match moved the position past it, so the write has to go one record back: a
    // match at record 4 leaves the position at 5. At least one record was read, so this cannot
    // drop below zero.
    file.Seek(file.Position() - 1);
    file.Write(edited);
    file.Close();
}

}  // namespace zav
