// The editor in process: the pick list's lines, the entry screen's items,
// fields, limits and tab order over a record, and whole runs over a
// ZAV.DAT in a temporary game directory, read back byte for byte.
#include "editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "zav/desqview.h"
#include "empires.h"
#include "testsupport/harness.h"
#include "testsupport/testsupport.h"
#include "zav/tk/input.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::UiHarness;
using testsupport::WriteFile;
using zav::EmpireRecord;
using zav::io::Key;
using zav::tk::EntryScreen;
namespace k = zav::io::keys;
namespace tkk = zav::tk::keys;
namespace sy = zav::sysed;

TEST(SysedPickLine, FlagLetterNameAndAlias) {
    EmpireRecord rec = sysedtest::MakeEmpire(0);
    rec.RealName = "Zello";
    rec.Alias = "The Empire";
    EXPECT_EQ(sy::PickLine(rec, 1), " A - Zello" + std::string(26, ' ') + "The Empire");
    rec.Deleted = 1;
    EXPECT_EQ(sy::PickLine(rec, 2).substr(0, 5), "*B - ");
    rec.Deleted = 7;  // neither active nor deleted: not 0, so marked
    EXPECT_EQ(sy::PickLine(rec, 2).substr(0, 1), "*");
    rec.Deleted = 0;
    // The letter comes from the position and goes on past Z.
    EXPECT_EQ(sy::PickLine(rec, 26).substr(0, 2), " Z");
    EXPECT_EQ(sy::PickLine(rec, 27).substr(0, 2), " [");
    EXPECT_EQ(sy::PickLine(rec, 28).substr(0, 2), " \\");
    EXPECT_EQ(sy::PickLine(rec, 29).substr(0, 2), " ]");
    // A name of 31 or more is not cut; the alias follows it.
    rec.RealName = std::string(35, 'n');
    rec.Alias = "x";
    EXPECT_EQ(sy::PickLine(rec, 1), " A - " + std::string(35, 'n') + "x");
    rec.RealName = "";
    EXPECT_EQ(sy::PickLine(rec, 1), " A - " + std::string(31, ' ') + "x");
}

TEST(SysedMouseSwitch, OnlyTheSecondCharacterOfTheFirstArgumentCounts) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, false},         {{"/N"}, true},  {{"-n"}, true},         {{"/NOMOUSE"}, true},
        {{"/X"}, false},     {{"N"}, false},  {{"/"}, false},         {{""}, false},
        {{"x", "/N"}, false}, {{"NN"}, true},
    };
    for (const auto& [args, off] : cases) {
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(sy::MouseSwitchedOff(args), off) << shown;
    }
}

// The entry screen over one record, inspected once its keys are used up.
struct SysedEntryLayout : ::testing::Test {
    UiHarness ui;
    EmpireRecord rec = sysedtest::MakeEmpire(2);
    std::string At(int row, int col, int len) {
        return ui.Text(sy::kEntryArea.left + col - 1, sy::kEntryArea.top + row - 1, len);
    }
    uint8_t AttrAt(int row, int col) {
        return ui.Attr(sy::kEntryArea.left + col - 1, sy::kEntryArea.top + row - 1);
    }
};

struct FieldPlace {
    const char* prompt;
    int promptRow, promptCol, row, col;
};

// The twenty-two fields in tab order.
const FieldPlace kFields[] = {
    {"Real Name :", 2, 4, 2, 16},           {"Alias     :", 3, 4, 3, 16},
    {"Population        :", 5, 4, 5, 24},   {"Spys               :", 5, 37, 5, 58},
    {"Knife Troops      :", 6, 4, 6, 24},   {"Bombers            :", 6, 37, 6, 58},
    {"Gun Troops        :", 7, 4, 7, 24},   {"Anti-Air Guns      :", 7, 37, 7, 58},
    {"Laser Troops      :", 8, 4, 8, 24},   {"Anti-Air Lasers    :", 8, 37, 8, 58},
    {"Ammunition        :", 9, 4, 9, 24},   {"Fighters           :", 9, 37, 9, 58},
    {"Urban Planets     :", 11, 4, 11, 24}, {"Money In the Bank  :$", 11, 37, 11, 58},
    {"Food Planets      :", 12, 4, 12, 24}, {"Money on Hand      :$", 12, 37, 12, 58},
    {"Industrial Planets:", 13, 4, 13, 24}, {"Food in Storage    :", 13, 37, 13, 58},
    {"Boot Camp Planets :", 14, 4, 14, 24}, {"Tourist Planets   :", 15, 4, 15, 24},
    {"Deleted            :", 15, 37, 15, 58}, {"Mining Planets    :", 16, 4, 16, 24},
};

TEST_F(SysedEntryLayout, ItemsPromptsAndValuesWhereTheyBelong) {
    rec.Letter = 'Q';  // differs from the position: the screen shows the stored one
    EntryScreen screen(sy::kEntryArea, sy::kTitle, sy::EntryColoursFor(false));
    sy::BuildEntryScreen(screen, rec, false);
    EXPECT_EQ(screen.FieldCount(), 22);
    ui.Press(k::Esc);
    screen.Run();
    EXPECT_EQ(ui.Char(4, 2), 201);  // frame around the inside 5..73 x 3..22
    EXPECT_EQ(ui.Char(74, 23), 188);
    EXPECT_EQ(ui.Text(34, 2, 10), " ZAV Edit ");  // (71 - 10) div 2 + 1 = column 31 of the frame
    EXPECT_EQ(At(2, 55, 14), "User Letter: Q");
    EXPECT_EQ(AttrAt(2, 55), 0x39);
    EXPECT_EQ(AttrAt(2, 68), 0x39);
    EXPECT_EQ(At(18, 4, 63), std::string(63, char(196)));
    EXPECT_EQ(At(18, 67, 1), " ");
    EXPECT_EQ(At(19, 19, 30), "Press [Esc] to finish editing.");
    EXPECT_EQ(At(20, 4, 63), std::string(63, char(196)));
    for (const FieldPlace& f : kFields)
        EXPECT_EQ(At(f.promptRow, f.promptCol, static_cast<int>(std::string(f.prompt).size())), f.prompt);
    EXPECT_EQ(At(2, 16, 9), "Player 3 ");
    EXPECT_EQ(At(3, 16, 9), "Empire 3 ");
    EXPECT_EQ(At(5, 24, 5), "1002 ");
    EXPECT_EQ(At(8, 58, 3), "80 ");
    EXPECT_EQ(At(15, 58, 1), "N");
    EXPECT_EQ(At(16, 24, 2), "7 ");
}

TEST_F(SysedEntryLayout, MonochromeUserLetter) {
    EntryScreen screen(sy::kEntryArea, sy::kTitle, sy::EntryColoursFor(true));
    sy::BuildEntryScreen(screen, rec, true);
    ui.Press(k::Esc);
    screen.Run();
    EXPECT_EQ(AttrAt(2, 55), 0x0F);
}

// For every field: reached by Tab from the first, a value typed, and only
// that member of the record changes.
TEST_F(SysedEntryLayout, TabOrderAndWhatEachFieldHolds) {
    struct Member {
        int32_t EmpireRecord::*number;
        int32_t limit;
    };
    const Member members[] = {
        {nullptr, 0},
        {nullptr, 0},
        {&EmpireRecord::Population, 2000000000},
        {&EmpireRecord::Spys, 2000000000},
        {&EmpireRecord::KnifeTroops, 200000000},
        {&EmpireRecord::Bombers, 2000000000},
        {&EmpireRecord::GunTroops, 2000000000},
        {&EmpireRecord::AntiAirGuns, 2000000000},
        {&EmpireRecord::LaserTroops, 2000000000},
        {&EmpireRecord::AntiAirLasers, 2000000000},
        {&EmpireRecord::Ammunition, 2000000000},
        {&EmpireRecord::Fighters, 200000000},
        {&EmpireRecord::UrbanPlanets, 200000000},
        {&EmpireRecord::MoneyInBank, 200000000},
        {&EmpireRecord::FoodPlanets, 200000000},
        {&EmpireRecord::MoneyOnHand, 200000000},
        {&EmpireRecord::IndustrialPlanets, 200000000},
        {&EmpireRecord::FoodInStorage, 200000000},
        {&EmpireRecord::ArmyCampPlanets, 200000000},
        {&EmpireRecord::TouristPlanets, 200000000},
        {nullptr, 0},
        {&EmpireRecord::MiningPlanets, 200000000},
    };
    const EmpireRecord original = rec;
    for (int n = 0; n < 22; ++n) {
        rec = original;
        EmpireRecord want = original;
        EntryScreen screen(sy::kEntryArea, sy::kTitle, sy::EntryColoursFor(false));
        sy::BuildEntryScreen(screen, rec, false);
        for (int t = 0; t < n; ++t) ui.Press(k::Tab);
        const Member& m = members[n];
        if (n == 0) {
            ui.Type("Zed");
            want.RealName = "Zed";
        } else if (n == 1) {
            ui.Type("Zorg");
            want.Alias = "Zorg";
        } else if (n == 20) {
            ui.Type("Y");
            want.Deleted = 1;
        } else {
            // The limit itself is taken; one more is refused.
            ui.Type(std::to_string(int64_t(m.limit) + 1));
            ui.Press(k::Tab);
            ui.Press(Key{25, 21});
            ui.Type(std::to_string(m.limit));
            want.*m.number = m.limit;
        }
        ui.Press(k::Esc);
        EXPECT_EQ(screen.Run(), EntryScreen::Ending::Quit) << n;
        EXPECT_EQ(screen.Current(), n) << kFields[n].prompt;
        EXPECT_EQ(sysedtest::Difference(sysedtest::Bytes(rec), sysedtest::Bytes(want)), "") << kFields[n].prompt;
    }
}

TEST_F(SysedEntryLayout, NamesTakeThirtyFiveCharacters) {
    EntryScreen screen(sy::kEntryArea, sy::kTitle, sy::EntryColoursFor(false));
    sy::BuildEntryScreen(screen, rec, false);
    ui.Type(std::string(40, 'w'));
    ui.Press(k::Esc);
    screen.Run();
    EXPECT_EQ(rec.RealName, std::string(35, 'w'));
}

// Whole runs over ZAV.DAT in a temporary game directory.
struct SysedRun : ::testing::Test {
    TempDir dir;
    dos::DriveState saved = dos::SaveDriveState();
    std::vector<EmpireRecord> recs = sysedtest::Empires(3);

    void SetUp() override {
        ASSERT_EQ(dos::ChangeDirectory(testsupport::DosPath(dir.path(), true)), 0);
    }
    void TearDown() override { dos::RestoreDriveState(saved); }
    void Save() { WriteFile(dir / "ZAV.DAT", sysedtest::Image(recs)); }
    std::string File() { return ReadFile(dir / "ZAV.DAT"); }
    int Run(UiHarness&, std::vector<std::string> args = {}) { return sy::RunEditor(args); }
};

TEST_F(SysedRun, EscKeepsTheEditAndOnlyThoseBytesChange) {
    Save();
    UiHarness ui;
    ui.Press(k::Down);
    ui.Press(k::Enter);
    ui.Type("Bob\t\t555");
    ui.Press(k::Esc);
    ui.Press(k::Esc);
    EXPECT_EQ(Run(ui), 0);
    recs[1].RealName = "Bob";
    recs[1].Population = 555;
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
}

TEST_F(SysedRun, CtrlJAndCtrlKDEndTooAndEachEditIsWritten) {
    Save();
    UiHarness ui;
    ui.Press(k::Enter);
    ui.Type("Ann");
    ui.Press(tkk::CtrlJ);
    ui.Press(k::End);
    ui.Press(k::Enter);
    ui.Press(k::Tab);
    ui.Type("Third");
    ui.Press(tkk::CtrlK);
    ui.Type("d");
    ui.Press(k::Esc);
    EXPECT_EQ(Run(ui), 0);
    recs[0].RealName = "Ann";
    recs[2].Alias = "Third";
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
}

TEST_F(SysedRun, ADeletedEmpireIsRestored) {
    recs[0].Deleted = 1;
    Save();
    UiHarness ui;
    ui.Press(k::Enter);
    ui.Press(k::PgDn);
    ui.Press(k::Up);  // from Mining Planets back to Deleted
    ui.Type("N");
    ui.Press(k::Esc);
    ui.Press(k::Esc);
    Run(ui);
    recs[0].Deleted = 0;
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
    EXPECT_EQ(static_cast<uint8_t>(File()[185]), 0);
}

TEST_F(SysedRun, ARefusedNumberNeverReachesTheFile) {
    Save();
    UiHarness ui;
    ui.Press(k::Enter);
    ui.Press(k::Tab);
    ui.Press(k::Tab);
    ui.Type("2000000001");
    ui.Press(k::Esc);  // refused: the field is out of range; then the keys end
    EXPECT_EQ(Run(ui), 0);
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
}

TEST_F(SysedRun, AtTheEndOfTheKeysTheRecordGoesBackUnchanged) {
    Save();
    UiHarness ui;
    ui.Press(k::Enter);
    EXPECT_EQ(Run(ui), 0);
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
}

// Enter on the last field is the screen's own completion: it ends the
// screen and the record is written like after every other ending. The last
// field is reached backwards from the first, by Shift-Tab.
TEST_F(SysedRun, EnterOnTheLastFieldEndsAndWrites) {
    Save();
    UiHarness ui;
    ui.Press(k::Down);
    ui.Press(k::Down);
    ui.Press(k::Enter);
    ui.Press(k::ShiftTab);
    ui.Type("123");
    ui.Press(k::Enter);
    ui.Press(k::Esc);
    EXPECT_EQ(Run(ui), 0);
    recs[2].MiningPlanets = 123;
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
}

// What the game stored outside the editor's rules (a Deleted byte of 2, a
// negative number, one above its limit) goes back as it was when another
// field is edited.
TEST_F(SysedRun, StoredValuesOutsideTheRulesSurviveAnEditElsewhere) {
    recs[0].Deleted = 2;
    recs[0].Spys = -5;
    recs[0].Fighters = 2000000000;
    recs[0] = EmpireRecord::FromBytes(recs[0].ToBytes());
    Save();
    UiHarness ui;
    ui.Press(k::Enter);
    ui.Press(k::Tab);
    ui.Type("Renamed");
    for (int i = 0; i < 21; ++i) ui.Press(k::Tab);  // through every other field, round to the first
    ui.Press(k::Esc);
    ui.Press(k::Esc);
    EXPECT_EQ(Run(ui), 0);
    recs[0].Alias = "Renamed";
    EXPECT_EQ(sysedtest::Difference(File(), sysedtest::Image(recs)), "");
    EXPECT_EQ(static_cast<uint8_t>(File()[185]), 2);
}

TEST_F(SysedRun, UnderDesqviewTheMouseIsNotUsedAndTheListStillRuns) {
    Save();
    auto r = testsupport::RunInChild([] {
        UiHarness ui;  // (starts the session records afresh, DESQview's too)
        zav::SetDesqviewForTest([] { return std::optional<std::pair<uint8_t, uint8_t>>({2, 26}); }, [] {});
        zav::DetectDesqview();
        ui.Press(k::Esc);
        dos::Halt(sy::RunEditor({}));
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, " DesqView Detected - Mouse not Installed.\n");
}

}  // namespace
