// ZAV.DAT, the game's empire file: a plain sequence of 616-byte records,
// no header, no trailer. The game creates and maintains the records; the
// utilities only read them or rewrite single records in place, never add,
// remove, reorder or change the file's length.
//
// A record keeps the 616 bytes it was read from. Writing it back starts
// from those bytes and lays the named fields over them, so the bytes the
// game owns (and the bytes behind a text's length) survive every edit.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "dos/file.h"
#include "zav/io/sink.h"

namespace zav {

constexpr size_t kEmpireRecordSize = 616;
constexpr size_t kEmpireNameMax = 35;  // RealName and Alias

// Byte offsets of the named fields inside a record. Several 32-bit fields
// start at odd offsets: the record is packed.
namespace empire_offset {
constexpr size_t kRealName = 0;      // length byte + 35 characters
constexpr size_t kAlias = 36;        // length byte + 35 characters
constexpr size_t kPopulation = 72;
constexpr size_t kSpys = 76;
constexpr size_t kLetter = 80;
constexpr size_t kKnifeTroops = 83;
constexpr size_t kGunTroops = 87;
constexpr size_t kLaserTroops = 91;
constexpr size_t kFighters = 95;
constexpr size_t kBombers = 99;
constexpr size_t kAntiAirGuns = 103;
constexpr size_t kAntiAirLasers = 107;
constexpr size_t kAmmunition = 111;
constexpr size_t kUrbanPlanets = 115;
constexpr size_t kFoodPlanets = 119;
constexpr size_t kFoodInStorage = 123;
constexpr size_t kIndustrialPlanets = 127;
constexpr size_t kArmyCampPlanets = 131;
constexpr size_t kTouristPlanets = 135;
constexpr size_t kMiningPlanets = 139;
constexpr size_t kMoneyOnHand = 158;
constexpr size_t kScore = 162;
constexpr size_t kDeleted = 185;
constexpr size_t kMoneyInBank = 190;
}  // namespace empire_offset

using EmpireBytes = std::array<uint8_t, kEmpireRecordSize>;

struct EmpireRecord {
    std::string RealName;  // at most 35 characters; longer is cut when stored
    std::string Alias;     // at most 35 characters
    int32_t Population = 0;
    int32_t Spys = 0;
    uint8_t Letter = 0;    // 'A'..'Z'
    int32_t KnifeTroops = 0;
    int32_t GunTroops = 0;
    int32_t LaserTroops = 0;
    int32_t Fighters = 0;
    int32_t Bombers = 0;
    int32_t AntiAirGuns = 0;
    int32_t AntiAirLasers = 0;
    int32_t Ammunition = 0;
    int32_t UrbanPlanets = 0;
    int32_t FoodPlanets = 0;
    int32_t FoodInStorage = 0;
    int32_t IndustrialPlanets = 0;
    int32_t ArmyCampPlanets = 0;
    int32_t TouristPlanets = 0;
    int32_t MiningPlanets = 0;
    int32_t MoneyOnHand = 0;
    int32_t Score = 0;
    uint8_t Deleted = 0;   // 0 active, 1 deleted; other values are neither
    int32_t MoneyInBank = 0;

    // The bytes the record was read from (all zero for a new record).
    EmpireBytes Raw{};

    static EmpireRecord FromBytes(const EmpireBytes& bytes);
    // The record's 616 bytes: Raw with the named fields laid over it. A text
    // that still equals what Raw holds leaves its 36 bytes untouched, so a
    // record that was only read comes back byte for byte.
    EmpireBytes ToBytes() const;
};

// UrbanPlanets + FoodPlanets + IndustrialPlanets + ArmyCampPlanets +
// TouristPlanets + MiningPlanets, as a 32-bit sum (wrapping, as the game's
// 32-bit arithmetic does).
int32_t PlanetTotal(const EmpireRecord& rec);

// The file's name and the ways the programs open it.
inline constexpr const char* kEmpireFileName = "ZAV.DAT";

enum class EmpireOpenMode {
    Compatibility,       // the editors: read/write, DOS compatibility sharing
    DenyNoneWhenShared,  // the score board: read/write, deny-none when SHARE is resident
};

// What each program says when ZAV.DAT is missing, and the door editor's
// record reports.
inline constexpr const char* kDoorEditorNoEmpireFile =
    "ERROR!!!  - ZAV.DAT NOT FOUND! - Report to Author! ";
inline constexpr int kDoorEditorNoEmpireFileExit = 11;
inline constexpr const char* kLocalEditorNoEmpireFile =
    " ZAV.DAT not found, please run this program from within your ZAV directory.";
inline constexpr const char* kScoreBoardNoEmpireFile = " ZAV.DAT not found program terminating.. ";
inline constexpr const char* kLetterNotFound =
    "ERROR!! The Letter Specified was NOT found in the userlist!";
inline constexpr const char* kStoreNotFound = " MAJOR, __MAJOR ERROR__: REPORT TO ZELLO ";
inline constexpr int kStoreNotFoundExit = 15;

// The existence test every program makes before opening the file.
bool EmpireFileExists(const std::string& dosName = kEmpireFileName);

// ZAV.DAT as a file of 616-byte records. Every operation that fails ends
// the program with the run-time error report (as the programs were built
// with I/O checking on). A trailing part of a record (a length that is not
// a multiple of 616) is not a record: it is never read and never written.
class EmpireFile {
public:
    explicit EmpireFile(std::string dosName = kEmpireFileName,
                        EmpireOpenMode mode = EmpireOpenMode::Compatibility);

    // Opens (or reopens) the file at its first record.
    void Open();
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    uint32_t RecordCount();   // whole records: length div 616
    uint32_t Position();      // the record the next read or write uses
    bool AtEnd();             // no whole record left at the position
    void Seek(uint32_t record);  // up to RecordCount(); beyond is error 100

    // The record at the position, then the position moves on. Reading at the
    // end is error 100; writing where no record is (which would add one)
    // is error 101.
    void Read(EmpireRecord& rec);
    void Write(const EmpireRecord& rec);

    // Sequential scan: false at the end instead of an error.
    bool ReadNext(EmpireRecord& rec);

    // Positional access (the local editor's record n).
    void ReadAt(uint32_t record, EmpireRecord& rec);
    void WriteAt(uint32_t record, const EmpireRecord& rec);

    const std::string& Name() const { return name_; }

private:
    std::string name_;
    EmpireOpenMode mode_;
    dos::File file_;
};

// A record operation writes its reports through the WriteLine of the sink
// given (the door editor passes its session's sink); by default the
// program's current sink, the local screen unless another is set.

// Reopens the file and reads records into 'working' until one's Letter
// equals the upper-cased key. Only the key is upper-cased. Not found: an
// empty line and kLetterNotFound are reported and the result is false
// ('working' then holds the last record read, if any).
bool LocateEmpire(EmpireFile& file, uint8_t key, EmpireRecord& working,
                  io::OutputSink& report = io::Sink());

// Reopens the file, finds the first record whose upper-cased Letter equals
// the edited record's upper-cased Letter, writes the edited record's 616
// bytes over it and closes the file. No such record: kStoreNotFound is
// reported and the program ends with exit code 15, the file unchanged.
void StoreEmpire(EmpireFile& file, const EmpireRecord& edited, io::OutputSink& report = io::Sink());

}  // namespace zav
