/*
 * Tests two layers: the codec that turns a 616-byte record image into an EmpireRecord and back,
 * and the file access that finds and rewrites such records by their letter. Codec tests work on
 * images in memory, while file tests put images in a temporary directory, run the code on them and
 * compare the raw bytes afterwards. The usual path is LocateEmpire to fill a record, an edit, then
 * StoreEmpire, which finds the place again from the record's own letter. Errors that end the
 * process run in a child through EXPECT_EXIT, so the parent can still inspect the file.
 */
#include "zav/empire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using zav::EmpireBytes;
using zav::EmpireFile;
using zav::EmpireRecord;
namespace off = zav::empire_offset;

// Offsets of the bytes that belong to the game (the utilities carry them).
bool GameOwned(size_t i) {
    // The gaps between these ranges are the editable fields: two 36-byte names, two longs and the
    // letter fill 0 to 80, fifteen longs fill 83 to 142, two longs 158 to 165, one byte 185 and
    // one long 190 to 193. A field that becomes editable must leave these ranges, or the test that
    // edits every field fails on it.
    return (i >= 81 && i <= 82) || (i >= 143 && i <= 157) || (i >= 166 && i <= 184) ||
           (i >= 186 && i <= 189) || i >= 194;
}

// A record image in which neighbouring bytes always differ and every
// game-owned byte differs from the bytes at the same place in the next and
// previous 255 positions.
EmpireBytes Pattern() {
    // The step 7 shares no factor with 256, so the formula runs through all 256 values before one
    // repeats, and a byte written to the wrong place shows up. At the two length bytes it would
    // give 3 and 255; they are set to 20 and 9 so that both names start with a length within the
    // limit of 35.
    EmpireBytes b;
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i * 7 + 3) % 256);
    b[off::kRealName] = 20;
    b[off::kAlias] = 9;
    return b;
}

// Puts four bytes together with the low byte first, so 04 03 02 01 gives 0x01020304. It does not
// use the codec, so a wrong byte order in ToBytes cannot be hidden by the same mistake in
// FromBytes. The casts to uint32_t keep the shift by 24 from reaching the sign bit of an int.
uint32_t LongAt(const EmpireBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The fields alone do not cover the game-owned bytes or the characters behind the names, so this
// holds only if the record carries its source image along.
TEST(EmpireRecordCodec, UneditedRecordRoundTripsByteForByte) {
    EmpireBytes b = Pattern();
    EXPECT_EQ(EmpireRecord::FromBytes(b).ToBytes(), b);

    // A damaged length byte (above 35) reads as 35 characters and still
    // comes back unchanged when the text was not edited.
    b[off::kAlias] = 200;
    EmpireRecord rec = EmpireRecord::FromBytes(b);
    EXPECT_EQ(rec.Alias.size(), 35u);
    EXPECT_EQ(rec.ToBytes(), b);
}

TEST(EmpireRecordCodec, FieldsDecodeFromTheirOffsets) {
    EmpireBytes b{};
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
    };
    b[off::kRealName] = 3;
    b[1] = 'B'; b[2] = 'o'; b[3] = 'b'; b[4] = 'X';  // 'X' lies behind the text
    b[off::kAlias] = 4;
    b[37] = 'Z'; b[38] = 'e'; b[39] = 'r'; b[40] = 'o';
    // Four different bytes, stored as 04 03 02 01, so a wrong byte order cannot give the expected
    // number.
    put(off::kPopulation, 0x01020304);
    // All bits set must read as -1: the longs are signed. The 0x80000000 put into the score below
    // is the other edge and reads as INT32_MIN.
    put(off::kSpys, 0xFFFFFFFF);
    b[off::kLetter] = 'Q';
    // From here on each long gets a value of its own, so two fields read from each other's place
    // fail the comparisons.
    put(off::kKnifeTroops, 83);
    put(off::kGunTroops, 87);
    put(off::kLaserTroops, 91);
    put(off::kFighters, 95);
    put(off::kBombers, 99);
    put(off::kAntiAirGuns, 103);
    put(off::kAntiAirLasers, 107);
    put(off::kAmmunition, 111);
    put(off::kUrbanPlanets, 115);
    put(off::kFoodPlanets, 119);
    put(off::kFoodInStorage, 123);
    put(off::kIndustrialPlanets, 127);
    put(off::kArmyCampPlanets, 131);
    put(off::kTouristPlanets, 135);
    put(off::kMiningPlanets, 139);
    put(off::kMoneyOnHand, 158);
    put(off::kScore, 0x80000000);
    b[off::kDeleted] = 1;
    put(off::kMoneyInBank, 190);

    EmpireRecord r = EmpireRecord::FromBytes(b);
    EXPECT_EQ(r.RealName, "Bob");
    EXPECT_EQ(r.Alias, "Zero");
    EXPECT_EQ(r.Population, 0x01020304);
    EXPECT_EQ(r.Spys, -1);
    EXPECT_EQ(r.Letter, 'Q');
    EXPECT_EQ(r.KnifeTroops, 83);
    EXPECT_EQ(r.GunTroops, 87);
    EXPECT_EQ(r.LaserTroops, 91);
    EXPECT_EQ(r.Fighters, 95);
    EXPECT_EQ(r.Bombers, 99);
    EXPECT_EQ(r.AntiAirGuns, 103);
    EXPECT_EQ(r.AntiAirLasers, 107);
    EXPECT_EQ(r.Ammunition, 111);
    EXPECT_EQ(r.UrbanPlanets, 115);
    EXPECT_EQ(r.FoodPlanets, 119);
    EXPECT_EQ(r.FoodInStorage, 123);
    EXPECT_EQ(r.IndustrialPlanets, 127);
    EXPECT_EQ(r.ArmyCampPlanets, 131);
    EXPECT_EQ(r.TouristPlanets, 135);
    EXPECT_EQ(r.MiningPlanets, 139);
    EXPECT_EQ(r.MoneyOnHand, 158);
    EXPECT_EQ(r.Score, INT32_MIN);
    EXPECT_EQ(r.Deleted, 1);
    EXPECT_EQ(r.MoneyInBank, 190);
}

// Edits must be laid over the image the record came from; building a fresh image from the fields
// would lose every byte that no field covers.
TEST(EmpireRecordCodec, EditingEveryFieldKeepsEveryGameOwnedByte) {
    const EmpireBytes before = Pattern();
    EmpireRecord r = EmpireRecord::FromBytes(before);
    r.RealName = "Al";  // shorter than before: the old characters stay behind it
    r.Alias = std::string(40, 'W');  // cut to 35
    r.Population = -2;
    r.Spys = 0x7FFFFFFF;
    r.Letter = 'C';
    r.KnifeTroops = 1; r.GunTroops = 2; r.LaserTroops = 3; r.Fighters = 4;
    r.Bombers = 5; r.AntiAirGuns = 6; r.AntiAirLasers = 7; r.Ammunition = 8;
    r.UrbanPlanets = 9; r.FoodPlanets = 10; r.FoodInStorage = 11;
    r.IndustrialPlanets = 12; r.ArmyCampPlanets = 13; r.TouristPlanets = 14;
    r.MiningPlanets = 15; r.MoneyOnHand = 16; r.Score = 17; r.Deleted = 2;
    r.MoneyInBank = 0x12345678;
    const EmpireBytes after = r.ToBytes();

    for (size_t i = 0; i < after.size(); ++i) {
        if (GameOwned(i)) {
            EXPECT_EQ(after[i], before[i]) << "game-owned byte " << i;
        }
    }
    EXPECT_EQ(after[0], 2);
    EXPECT_EQ(after[1], 'A');
    EXPECT_EQ(after[2], 'l');
    // A shorter name replaces the length byte and its own two characters only, so bytes 3 to 35
    // still hold the pattern.
    for (size_t i = 3; i < 36; ++i) EXPECT_EQ(after[i], before[i]) << "behind the name, byte " << i;
    // The length is that of the cut text, 35 and not 40. Five more characters would run from byte
    // 72 on into the population.
    EXPECT_EQ(after[36], 35);
    for (size_t i = 37; i < 72; ++i) EXPECT_EQ(after[i], 'W');
    // -2 in two's complement is 0xFFFFFFFE.
    EXPECT_EQ(LongAt(after, off::kPopulation), 0xFFFFFFFEu);
    EXPECT_EQ(LongAt(after, off::kSpys), 0x7FFFFFFFu);
    EXPECT_EQ(after[off::kLetter], 'C');
    EXPECT_EQ(LongAt(after, off::kKnifeTroops), 1u);
    EXPECT_EQ(LongAt(after, off::kMiningPlanets), 15u);
    EXPECT_EQ(LongAt(after, off::kMoneyOnHand), 16u);
    EXPECT_EQ(LongAt(after, off::kScore), 17u);
    EXPECT_EQ(after[off::kDeleted], 2);
    EXPECT_EQ(LongAt(after, off::kMoneyInBank), 0x12345678u);

    // And the edited record reads back as edited.
    EmpireRecord again = EmpireRecord::FromBytes(after);
    EXPECT_EQ(again.RealName, "Al");
    EXPECT_EQ(again.Alias, std::string(35, 'W'));
    EXPECT_EQ(again.ToBytes(), after);
}

// Each planet kind fills its own decimal digit, so 654321 comes out only if all six are added
// once; the 99999 of stored food would spoil the digits. The second sum, INT32_MAX + 1, has to
// wrap to INT32_MIN instead of stopping or widening.
TEST(EmpireRecordCodec, PlanetTotalSumsTheSixPlanetKindsOnly) {
    EmpireRecord r;
    r.UrbanPlanets = 1; r.FoodPlanets = 20; r.IndustrialPlanets = 300;
    r.ArmyCampPlanets = 4000; r.TouristPlanets = 50000; r.MiningPlanets = 600000;
    r.FoodInStorage = 99999;
    EXPECT_EQ(zav::PlanetTotal(r), 654321);
    r = EmpireRecord{};
    r.UrbanPlanets = INT32_MAX; r.FoodPlanets = 1;  // 32-bit sum wraps
    EXPECT_EQ(zav::PlanetTotal(r), INT32_MIN);
}

// ---- the file ----

EmpireBytes Rec(char letter, const std::string& alias, uint8_t fill) {
    // The fill stands in every byte not set below, so the numbers and the game-owned bytes of each
    // record can be told from those of its neighbours. The length byte of the real name is filled
    // too: 0x11 gives 17 characters, while 0x33 gives 51 and is read as 35. The alias must have at
    // most 35 characters, since nothing here cuts it.
    EmpireBytes b;
    b.fill(fill);
    b[off::kAlias] = uint8_t(alias.size());
    for (size_t i = 0; i < alias.size(); ++i) b[off::kAlias + 1 + i] = uint8_t(alias[i]);
    b[off::kLetter] = uint8_t(letter);
    b[off::kDeleted] = 0;
    return b;
}

// Joins the images without separators, as they lie on disk: record n starts at n * 616. The tail
// stands for bytes behind the last whole record.
std::string Bytes(const std::vector<EmpireBytes>& recs, const std::string& tail = "") {
    std::string s;
    for (const auto& r : recs) s.append(reinterpret_cast<const char*>(r.data()), r.size());
    return s + tail;
}

// Gives each test its own directory, data file path and report list. The order of the members
// matters: path is built from dir, and collect is bound to reports.
struct EmpireFileTest : ::testing::Test {
    TempDir dir;
    std::string path = (dir / "zav.dat").string();
    // Each report line as it comes.
    struct Collect final : zav::io::OutputSink {
        explicit Collect(std::vector<std::string>& lines) : lines(lines) {}
        // Write and WriteLine both add one entry, so an empty line appears in the list as an empty
        // string.
        void Write(std::string_view text) override { lines.emplace_back(text); }
        void WriteLine(std::string_view text) override { lines.emplace_back(text); }
        void SetColour(uint8_t, uint8_t, bool) override {}
        void GotoXY(int, int) override {}
        // A reference to the fixture's list, which must outlive the sink.
        std::vector<std::string>& lines;
    };
    std::vector<std::string> reports;
    Collect collect{reports};
};

// The file has 2 * 616 + 100 = 1332 bytes, and counting and scanning both stop after two records.
// Storing must neither cut off nor move the last 100 bytes.
TEST_F(EmpireFileTest, ScanIgnoresATrailingPartRecordAndStoreKeepsIt) {
    const std::string tail(100, '\x5A');
    WriteFile(path, Bytes({Rec('A', "One", 0x11), Rec('B', "Two", 0x22)}, tail));

    EmpireFile f(path);
    f.Open();
    EXPECT_EQ(f.RecordCount(), 2u);
    EmpireRecord r;
    std::string letters;
    while (f.ReadNext(r)) letters += char(r.Letter);
    EXPECT_EQ(letters, "AB");
    f.Close();

    // The file was closed just before, so locating has to open it itself. The key 'b' is
    // upper-cased and finds 'B'.
    ASSERT_TRUE(zav::LocateEmpire(f, 'b', r, collect));
    r.Alias = "Changed";
    zav::StoreEmpire(f, r, collect);
    EXPECT_FALSE(f.IsOpen());
    const std::string now = ReadFile(path);
    ASSERT_EQ(now.size(), 2 * 616 + 100u);
    EXPECT_EQ(now.substr(2 * 616), tail);
    EXPECT_EQ(now.substr(0, 616), Bytes({Rec('A', "One", 0x11)}));
    // "Changed" is longer than "Two" and overwrites four of the fill bytes behind it; the rest of
    // the alias area keeps its 0x22.
    EXPECT_EQ(now.substr(616, 616), Bytes({Rec('B', "Changed", 0x22)}));
    EXPECT_TRUE(reports.empty());
}

// Through the file: a record whose bytes all differ from their neighbours
// is located, edited in one field and stored; on disk only that field's
// four bytes changed, in this record and nowhere else.
TEST_F(EmpireFileTest, StoringAnEditedRecordChangesOnlyItsFieldOnDisk) {
    std::vector<EmpireBytes> recs;
    for (int n = 0; n < 3; ++n) {
        EmpireBytes b = Pattern();
        // The shift also changes the letter and both length bytes, so these are set again below.
        // The deleted byte is left at a nonzero value, and the record is still located.
        for (auto& byte : b) byte = uint8_t(byte + 85 * n);  // each record its own bytes
        b[off::kLetter] = uint8_t('A' + n);
        b[off::kRealName] = 20;
        b[off::kAlias] = 9;
        recs.push_back(b);
    }
    WriteFile(path, Bytes(recs));
    EmpireFile f(path);
    EmpireRecord r;
    ASSERT_TRUE(zav::LocateEmpire(f, 'b', r, collect));
    r.Score = 0x0A0B0C0D;
    zav::StoreEmpire(f, r, collect);

    // The score 0x0A0B0C0D lies on disk with its low byte first. The whole file is compared, so a
    // change to any other byte fails as well.
    recs[1][off::kScore] = 0x0D;
    recs[1][off::kScore + 1] = 0x0C;
    recs[1][off::kScore + 2] = 0x0B;
    recs[1][off::kScore + 3] = 0x0A;
    EXPECT_EQ(ReadFile(path), Bytes(recs));
}

// Record 1 would start at byte 616, where only 100 bytes follow. The write has to end with code
// 101 and must not extend the file to make room, so its size stays 616 + 100 = 716.
TEST_F(EmpireFileTest, WritingWhereNoWholeRecordIsEndsWithWriteError) {
    WriteFile(path, Bytes({Rec('A', "One", 0x11)}, std::string(100, 'x')));
    EXPECT_EXIT(
        {
            EmpireFile f(path);
            f.Open();
            EmpireRecord r;
            f.WriteAt(1, r);
        },
        ::testing::ExitedWithCode(101), "");
    EXPECT_EQ(ReadFile(path).size(), 716u);
}

TEST_F(EmpireFileTest, TwoRecordsWithOneLetterTheFirstIsFoundAndOverwritten) {
    WriteFile(path, Bytes({Rec('A', "First", 0x11), Rec('C', "Cee", 0x33), Rec('A', "Second", 0x44)}));
    EmpireFile f(path);
    EmpireRecord r;
    ASSERT_TRUE(zav::LocateEmpire(f, 'A', r, collect));
    EXPECT_EQ(r.Alias, "First");

    // This record was not read from the file. Storing it replaces all 616 bytes of the first 'A',
    // game-owned ones included, because a record brings its own image along.
    EmpireRecord edited = EmpireRecord::FromBytes(Rec('A', "Edited", 0x99));
    zav::StoreEmpire(f, edited, collect);
    const std::string now = ReadFile(path);
    EXPECT_EQ(now.substr(0, 616), Bytes({Rec('A', "Edited", 0x99)}));
    EXPECT_EQ(now.substr(616), Bytes({Rec('C', "Cee", 0x33), Rec('A', "Second", 0x44)}));
}

TEST_F(EmpireFileTest, LowerCaseKeyFindsTheUpperCaseLetterOnly) {
    WriteFile(path, Bytes({Rec('A', "Ay", 0x11), Rec('b', "lower", 0x22), Rec('C', "Cee", 0x33)}));
    EmpireFile f(path);
    EmpireRecord r;
    ASSERT_TRUE(zav::LocateEmpire(f, 'c', r, collect));
    EXPECT_EQ(r.Alias, "Cee");
    EXPECT_TRUE(reports.empty());

    // The stored letter is not upper-cased: 'b' on file is never located,
    // whichever case the key has.
    EXPECT_FALSE(zav::LocateEmpire(f, 'b', r, collect));
    EXPECT_FALSE(zav::LocateEmpire(f, 'B', r, collect));
    // Each miss reports an empty line and then the message, so two misses give four entries.
    EXPECT_EQ(reports, (std::vector<std::string>{"", zav::kLetterNotFound, "", zav::kLetterNotFound}));

    // Writing back compares both letters upper-cased, so the record edited
    // as 'B' lands on the stored 'b'.
    EmpireRecord edited = EmpireRecord::FromBytes(Rec('B', "Bee", 0x55));
    zav::StoreEmpire(f, edited, collect);
    EXPECT_EQ(ReadFile(path).substr(616, 616), Bytes({Rec('B', "Bee", 0x55)}));
}

// An empty file is a valid file with no records: the search misses in the normal way, and after
// opening the position is already at the end.
TEST_F(EmpireFileTest, EmptyFileFindsNothing) {
    WriteFile(path, "");
    EmpireFile f(path);
    EmpireRecord r;
    EXPECT_FALSE(zav::LocateEmpire(f, 'A', r, collect));
    EXPECT_EQ(reports, (std::vector<std::string>{"", zav::kLetterNotFound}));
    f.Open();
    EXPECT_EQ(f.RecordCount(), 0u);
    EXPECT_TRUE(f.AtEnd());
}

// Without a record to overwrite, StoreEmpire ends the process instead of appending one.
TEST_F(EmpireFileTest, StoreWithoutAMatchEndsWithCode15AndChangesNothing) {
    const std::string content = Bytes({Rec('A', "One", 0x11), Rec('B', "Two", 0x22)});
    WriteFile(path, content);
    EXPECT_EXIT(
        {
            EmpireFile f(path);
            EmpireRecord edited = EmpireRecord::FromBytes(Rec('Z', "Nobody", 0x77));
            struct ToStderr final : zav::io::OutputSink {
                // EXPECT_EXIT matches its pattern against the child's standard error, so the
                // reports must go there and not into the fixture's list. The explicit length is
                // needed because a string_view need not end in a null character.
                void Write(std::string_view s) override { std::fprintf(stderr, "%.*s", int(s.size()), s.data()); }
                void WriteLine(std::string_view s) override {
                    // The brackets mark a whole line, so the pattern matches only if the message
                    // came as one WriteLine call with nothing added.
                    std::fprintf(stderr, "[%.*s]\n", int(s.size()), s.data());
                }
                void SetColour(uint8_t, uint8_t, bool) override {}
                void GotoXY(int, int) override {}
            } toStderr;
            zav::StoreEmpire(f, edited, toStderr);
        },
        ::testing::ExitedWithCode(15), "\\[ MAJOR, __MAJOR ERROR__: REPORT TO ZELLO \\]");
    EXPECT_EQ(ReadFile(path), content);
}

// Record numbers count from 0, and each access leaves the position behind the record it touched:
// after record 2 of three the file is at its end, after record 0 the position is 1.
TEST_F(EmpireFileTest, PositionalAccessReadsAndWritesRecordN) {
    WriteFile(path, Bytes({Rec('A', "One", 0x11), Rec('B', "Two", 0x22), Rec('C', "Three", 0x33)}));
    EmpireFile f(path, zav::EmpireOpenMode::DenyNoneWhenShared);
    f.Open();
    EmpireRecord r;
    f.ReadAt(2, r);
    EXPECT_EQ(r.Alias, "Three");
    EXPECT_TRUE(f.AtEnd());
    f.ReadAt(0, r);
    EXPECT_EQ(f.Position(), 1u);
    r.Score = 1234;
    f.WriteAt(0, r);
    f.ReadAt(1, r);
    EXPECT_EQ(r.Alias, "Two");
    f.Close();
    EmpireBytes expect = Rec('A', "One", 0x11);
    // 1234 is 0x04D2, so the bytes are D2 04 00 00.
    expect[off::kScore] = 0xD2;
    expect[off::kScore + 1] = 0x04;
    expect[off::kScore + 2] = 0;
    expect[off::kScore + 3] = 0;
    EXPECT_EQ(ReadFile(path), Bytes({expect, Rec('B', "Two", 0x22), Rec('C', "Three", 0x33)}));
}

// The first Read takes the only record and the second ends the process with code 100. ReadNext, in
// contrast, returns false at the end, which is why the scan loops use it.
TEST_F(EmpireFileTest, ReadingPastTheLastRecordIsReadError) {
    WriteFile(path, Bytes({Rec('A', "One", 0x11)}));
    EXPECT_EXIT(
        {
            EmpireFile f(path);
            f.Open();
            EmpireRecord r;
            f.Read(r);
            f.Read(r);
        },
        ::testing::ExitedWithCode(100), "");
}

// The existence test only returns false for a missing file, while opening it ends the process with
// code 2; callers that want to go on must ask first. An empty file counts as existing.
TEST_F(EmpireFileTest, MissingFileIsReportedByTheTestAndIsError2WhenOpened) {
    const std::string missing = (dir / "nothere.dat").string();
    EXPECT_FALSE(zav::EmpireFileExists(missing));
    WriteFile(path, "");
    EXPECT_TRUE(zav::EmpireFileExists(path));
    EXPECT_EXIT(
        {
            EmpireFile f(missing);
            f.Open();
        },
        ::testing::ExitedWithCode(2), "");
}

}  // namespace
