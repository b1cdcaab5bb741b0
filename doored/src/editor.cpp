/*
 * Lets a sysop list, edit, delete and revive the records of the empire file over a door session.
 * RunEditor saves the screen, starts the session and hands over to EditingLoop, which lists the
 * players, takes a letter and loads that record into EditorState. EditEmpire then repeats for the
 * record until EmpireDone is set: it shows the account or the undelete question and acts on the
 * choice. Changes are made to the working copy and written at once after a Yes, so there is no
 * separate save step. When input runs out, an exception unwinds all of this to RunEditor, which
 * still puts the screen back.
 */
#include "editor.h"

#include "dos/runtime.h"
#include "dos/screen.h"
#include "session.h"
#include "zav/desqview.h"
#include "zav/door.h"
#include "zav/door_input.h"
#include "zav/door_sink.h"
#include "zav/screenimage.h"
#include "zav/text.h"

namespace zav::doored {

namespace {

using zav::EmpireFile;
using zav::EmpireRecord;
using zav::SetColour;
using zav::WriteLine;
using zav::WriteText;

// The same byte as the \xFE in the "not changed" texts: a small square in the DOS character set.
const std::string kMark(1, static_cast<char>(254));
const char* const kFileName = "Zav.Dat";
const uint8_t kFieldFill = 178;

// ---- small operations ----

void SetFg(uint8_t colour) { SetColour(colour, 0, false); }

void BlankLines(int n) {
    for (int i = 0; i < n; ++i) WriteLine();
}

// The key is thrown away, so any key continues, not only Enter. GetKey can throw InputExhausted,
// which passes through to the caller.
void PressEnterDoor() {
    SetColour(15, 0, false);
    WriteLine();
    WriteLine(" [ENTER] to continue");
    zav::GetKey();
}

// Remembers the row before the prompt, then blanks the prompt and returns to column 1, so that the
// list goes on in the same row. The 34 spaces more than cover the 20 characters of the prompt. The
// caller's line count starts again at 0, and the colour is left at 15.
void PagePause(int& counter) {
    const int row = dos::WhereY();
    SetColour(15, 0, false);
    WriteText(" [ENTER] to continue");
    zav::GetKey();
    zav::DoorGotoXY(1, static_cast<uint8_t>(row));
    WriteText(std::string(34, ' '));
    zav::DoorGotoXY(1, static_cast<uint8_t>(row));
    counter = 0;
}

bool WholeNumber(const std::string& text, int32_t& value) { return zav::ParseNumber(text, value); }

// ---- the editor's state ----

struct EditorState {
    // One state serves the whole session; the file stays with it while the working record is
    // replaced for each empire chosen.
    EmpireFile file{kFileName};
    EmpireRecord working;
    bool QuitEditor = false;
    // Ends the rounds on the current empire. EditEmpire clears it at the start of each round.
    bool EmpireDone = false;
    // Tells EditEmpire that the last screen was the undelete question. That screen reads no menu
    // choice, so MenuChoice would still hold an older one.
    bool UndeleteShown = false;
    int32_t MenuChoice = 0;
};

// Writes the whole working record, so a caller must change the working copy first.
void Store(EditorState& st) {
    zav::DoorSink report;
    zav::StoreEmpire(st.file, st.working, report);
}

// ---- the field editors ----

enum class FieldKind { Number, Money, MoneyAskLine, Alias };

struct FieldEditor {
    int32_t EmpireRecord::*member;  // null for the alias
    // Money puts a "$" before the new value. MoneyAskLine does so too, and also prints its blank
    // line before each attempt instead of once.
    FieldKind kind;
    const char* current;
    const char* ask;
    const char* fresh;
    const char* kept;
};

const char* const kVariableKept = " \xFE Variable Not Changed ";
const char* const kBalanceKept = " \xFE Balance Not Changed ";

// Menu choice n uses row n - 1, so the order must match kItems: choice 17 takes index 16, the
// money in the bank. A row moved in one table only would edit a different field from the one
// shown.
const FieldEditor kFields[20] = {
    {&EmpireRecord::Population, FieldKind::Number, " -+- Current Population : ",
     " Please Enter The New Population : ", " * New Population : ", kVariableKept},
    {&EmpireRecord::Spys, FieldKind::Number, " -+- Current Number Of Spys : ",
     " Please Enter The New Number Of Spys : ", " * New Number Of Spys : ", kVariableKept},
    {&EmpireRecord::KnifeTroops, FieldKind::Number, " -+- Current Number Of Knife Troops : ",
     " Please Enter The New Number Of Knife Troops : ", " * New Number Of Knife Troops : ",
     kVariableKept},
    {&EmpireRecord::GunTroops, FieldKind::Number, " -+- Current Number Of Gun Troops : ",
     " Please Enter The New Number Of Gun Troops : ", " * New Number Of Gun Troops : ",
     kVariableKept},
    {&EmpireRecord::LaserTroops, FieldKind::Number, " -+- Current Number Of Laser Troops : ",
     " Please Enter The New Number Of Laser Troops : ", " * New Number Of Laser Troops : ",
     kVariableKept},
    {&EmpireRecord::Fighters, FieldKind::Number, " -+- Current Number Of Fighters : ",
     " Please Enter The New Number Of Fighters : ", " * New Number Of Fighters : ", kVariableKept},
    {&EmpireRecord::Bombers, FieldKind::Number, " -+- Current Number Of Bombers : ",
     " Please Enter The New Number Of Bombers : ", " * New Number Of Bombers : ", kVariableKept},
    {&EmpireRecord::AntiAirGuns, FieldKind::Number, " -+- Current Number Of Anti-Air Guns : ",
     " Please Enter The New Number Of Anti-Air Guns : ", " * New Number Of Anti-Air Guns : ",
     kVariableKept},
    {&EmpireRecord::AntiAirLasers, FieldKind::Number, " -+- Current Number Of Anti-Air Lasers : ",
     " Please Enter The New Number Of Anti-Air Lasers : ", " * New Number Of Anti-Air Lasers : ",
     kVariableKept},
    {&EmpireRecord::Ammunition, FieldKind::Number, " -+- Current Ammunition : ",
     " Please Enter The Amount Of Ammunition : ", " * New Ammuntion : ", kVariableKept},
    {&EmpireRecord::UrbanPlanets, FieldKind::Number, " -+- Current Number Of Urban Planets : ",
     " Please Enter The New Number Of Urban Planets : ", " * New Number Of Urban Planets : ",
     kVariableKept},
    {&EmpireRecord::FoodPlanets, FieldKind::Number, " -+- Current Number Of Food Planets : ",
     " Please Enter The New Number Of Food Planets : ", " * New Number Of Food Planets : ",
     kVariableKept},
    {&EmpireRecord::IndustrialPlanets, FieldKind::Number,
     " -+- Current Number Of Industrial Planets : ",
     " Please Enter The New Number Of Industrial Planets : ",
     " * New Number Of Industrial Planets : ", kVariableKept},
    {&EmpireRecord::ArmyCampPlanets, FieldKind::Number, " -+- Current Number Of Army Planets : ",
     " Please Enter The New Number Of Army Planets : ", " * New Number Of Army Planets : ",
     kVariableKept},
    {&EmpireRecord::TouristPlanets, FieldKind::Number, " -+- Current Number Of Tourist Planets : ",
     " Please Enter The New Number Of Tourist Planets : ", " * New Number Of Tourist Planets : ",
     kVariableKept},
    {&EmpireRecord::MiningPlanets, FieldKind::Number, " -+- Current Number Of Mining Planets : ",
     " Please Enter The New Number Of Mining Planets : ", " * New Number Of Mining Planets : ",
     kVariableKept},
    {&EmpireRecord::MoneyInBank, FieldKind::Money, " -+- Current Money In Bank : ",
     " Please Enter The New Amount Of Money In Bank: ", " * New Money In Bank : ", kBalanceKept},
    {&EmpireRecord::MoneyOnHand, FieldKind::MoneyAskLine, " -+- Current Money OnHand : ",
     " Please Enter The New Amount Of Money : ", " * New Money OnHand : ", kBalanceKept},
    {&EmpireRecord::FoodInStorage, FieldKind::Number, " -+- Current Food In Storage : ",
     " Please Enter The New Amount Of Food In Storage: ", " * New Amount Of Food In Storage : ",
     kVariableKept},
    {nullptr, FieldKind::Alias, " -+- Current Alias : ", " Please Enter The New Alias : ",
     " * New Alias : ", " \xFE Alias Not Changed "},
};

// Shows the current value, reads a new one, repeats it and asks for confirmation. The record stays
// untouched until the answer is Yes; any other outcome only prints the row's "not changed" text.
void EditField(EditorState& st, const FieldEditor& f) {
    dos::ClrScr();
    SetFg(2);
    BlankLines(2);
    WriteText(f.current);
    SetFg(4);
    // The alias has to be dealt with and left here, because its member pointer is null and the
    // code further down dereferences it.
    if (f.kind == FieldKind::Alias) {
        WriteLine(st.working.Alias);
        WriteLine();
        SetFg(15);
        WriteText(f.ask);
        SetFg(4);
        const std::string alias = zav::ReadLineText();
        SetFg(2);
        WriteLine();
        WriteText(f.fresh);
        SetFg(4);
        WriteText(alias);
        SetFg(14);
        WriteText("  -- Is This Ok? (Y/N) :");
        if (zav::DoorYesNo(0)) {
            // The question shows the text as typed; the limit kEmpireNameMax is applied only here,
            // on the way into the record.
            st.working.Alias = zav::Bounded(alias, zav::kEmpireNameMax);
            Store(st);
        } else {
            WriteLine(f.kept);
        }
        return;
    }

    zav::WriteNumberLine(st.working.*f.member);
    if (f.kind != FieldKind::MoneyAskLine) WriteLine();
    int32_t value = 0;
    // Asks again until the text is a number. The result stays in a local variable, so a failed
    // attempt cannot reach the record.
    for (;;) {
        if (f.kind == FieldKind::MoneyAskLine) WriteLine();
        SetFg(15);
        WriteText(f.ask);
        SetFg(4);
        if (WholeNumber(zav::ReadLineText(), value)) break;
    }
    SetFg(2);
    WriteLine();
    WriteText(f.fresh);
    SetFg(4);
    if (f.kind != FieldKind::Number) WriteText("$");
    zav::WriteNumber(value);
    SetFg(14);
    WriteText("  -- Is This Ok? (Y/N) :");
    if (zav::DoorYesNo(0)) {
        st.working.*f.member = value;
        Store(st);
    } else {
        WriteLine(f.kept);
    }
}

// ---- delete and undelete ----

void DeleteEmpire(EditorState& st) {
    // AnsiColour builds no foreground part for a value above 15, so its code for 140 holds the
    // background alone.
    SetColour(140, 0, false);  // light red, blinking on the local screen
    WriteText("ARE YOU SURE YOU WISH TO DELETE THE USER : ");
    SetFg(2);
    WriteText(st.working.RealName);
    SetFg(12);
    WriteText(" (Y/N) : ");
    if (zav::DoorYesNo(0)) {
        // Only marks the record. It stays in the file, moves to the deleted list and can be
        // revived from there.
        st.working.Deleted = 1;
        Store(st);
        // Leaves the empire after the delete. After a No the flag stays false and the account
        // screen comes up again.
        st.EmpireDone = true;
        WriteLine();
        SetFg(12);
        WriteLine(kMark + " User DELETED! ");
    } else {
        BlankLines(2);
        SetFg(10);
        WriteLine("You hear a low voice whisper \"You Are Most Merciful, Oh Great SysGod!\"");
    }
}

// Asks twice. A No to the first question leaves the empire. A No to the second stores nothing and
// sets no flag, so the same question returns in the next round. A Yes to both also leaves
// EmpireDone false, and the next round then shows the revived empire's account screen.
void UndeleteEmpire(EditorState& st) {
    st.UndeleteShown = true;
    SetFg(15);
    dos::ClrScr();
    WriteText(" Do You Wish To Undelete The User: ");
    SetFg(8);
    WriteText(st.working.Alias);
    SetFg(15);
    WriteText(" (Y/N) : ");
    if (!zav::DoorYesNo(0)) {
        WriteLine();
        WriteLine(kMark + " Empire Not Revived!");
        st.EmpireDone = true;
        return;
    }
    WriteLine();
    const std::string name = zav::DoorEditField(" Enter The User Name : ", 14, 0, 15, 1,
                                                st.working.Alias, 35, kFieldFill);
    BlankLines(2);
    // Sets the local background directly, because SetColour does nothing when the colour asked for
    // is the one it already holds as current.
    dos::TextBackground(0);
    SetFg(2);
    WriteText("Change ");
    SetFg(4);
    WriteText(name);
    SetFg(2);
    WriteText(" To New Name? (Y/N) : ");
    if (zav::DoorYesNo(0)) {
        st.working.Deleted = 0;
        st.working.RealName = zav::Bounded(name, zav::kEmpireNameMax);
        Store(st);
    }
}

// ---- the account screen ----

struct AccountItem {
    const char* number;
    const char* label;
    int32_t EmpireRecord::*member;  // null: no value
    bool money;
};

// The numbers are fixed text, not worked out from the index. A new item needs a row here and in
// kFields, and the loop limit in ShowAccountScreen and the range check in EditEmpire must follow.
const AccountItem kItems[20] = {
    {" [1]  ", " Population : ", &EmpireRecord::Population, false},
    {" [2]  ", " Spys : ", &EmpireRecord::Spys, false},
    {" [3]  ", " Knife Troops : ", &EmpireRecord::KnifeTroops, false},
    {" [4]  ", " Gun Troops : ", &EmpireRecord::GunTroops, false},
    {" [5]  ", " Laser Troops : ", &EmpireRecord::LaserTroops, false},
    {" [6]  ", " Fighters : ", &EmpireRecord::Fighters, false},
    {" [7]  ", " Bombers : ", &EmpireRecord::Bombers, false},
    {" [8]  ", " Anti-Air Guns : ", &EmpireRecord::AntiAirGuns, false},
    {" [9]  ", " Anti-Air Lasers : ", &EmpireRecord::AntiAirLasers, false},
    {" [10] ", " Ammunition : ", &EmpireRecord::Ammunition, false},
    {" [11] ", " Urban Planets : ", &EmpireRecord::UrbanPlanets, false},
    {" [12] ", " Food Planets : ", &EmpireRecord::FoodPlanets, false},
    {" [13] ", " Industrial Planets : ", &EmpireRecord::IndustrialPlanets, false},
    {" [14] ", " Army Camp Planets : ", &EmpireRecord::ArmyCampPlanets, false},
    {" [15] ", " Tourist Planets : ", &EmpireRecord::TouristPlanets, false},
    {" [16] ", " Mining Planets : ", &EmpireRecord::MiningPlanets, false},
    {" [17] ", " Money In Bank : ", &EmpireRecord::MoneyInBank, true},
    {" [18] ", " Money Onhand : ", &EmpireRecord::MoneyOnHand, true},
    {" [19] ", " Food In Storage : ", &EmpireRecord::FoodInStorage, false},
    {" [20] ", " Change User Alias", nullptr, false},
};

// Expects a cleared screen, as the heading is written from the cursor while the items go to fixed
// rows. Returns once MenuChoice holds a number.
void ShowAccountScreen(EditorState& st) {
    const EmpireRecord& r = st.working;
    SetFg(2);
    BlankLines(2);
    WriteText(" Account for: ");
    SetFg(4);
    WriteText(r.RealName);
    SetFg(2);
    WriteText("      Acc#: ");
    SetFg(4);
    WriteLine(std::string(1, static_cast<char>(r.Letter)));
    WriteLine(std::string(14, ' ') + r.Alias);
    BlankLines(2);

    // From the top row the heading leaves the cursor in row 7; this takes it back up to row 6, the
    // row that the placing of the right-hand items counts from.
    zav::DoorGotoXY(1, 6);
    for (int i = 0; i < 20; ++i) {
        const AccountItem& item = kItems[i];
        // Each item ends its line, so after a left one the cursor is a row too low and must go
        // back up. Item [6] has i = 5 and goes to row 6 + 2 = 8, beside [5]. Its own line end then
        // puts the next left item at the start of row 9.
        if (i % 2 == 1) zav::DoorGotoXY(38, static_cast<uint8_t>(6 + i / 2));  // the left item's row
        SetFg(15);
        WriteText(item.number);
        SetFg(2);
        if (!item.member) {
            WriteLine(item.label);
            continue;
        }
        WriteText(item.label);
        if (item.money) WriteText("$");
        SetFg(4);
        zav::WriteNumberLine(r.*item.member);
    }
    SetFg(15);
    WriteText(" [99] ");
    WriteLine(" Delete This User");
    BlankLines(2);
    SetFg(14);

    // Only text that is not a number is asked for again. Whether the number is on the menu is left
    // to EditEmpire.
    for (;;) {
        zav::DvPause();
        const std::string entry = zav::DoorEditField(" Enter Item To Edit ('0' When Done) ", 14, 0,
                                                     15, 9, "0", 3, kFieldFill);
        dos::TextBackground(0);
        SetFg(14);
        if (WholeNumber(entry, st.MenuChoice)) break;
    }
}

// Chooses the screen by the delete mark, and each branch sets UndeleteShown so that no value from
// an earlier round remains.
void ShowAccount(EditorState& st) {
    dos::ClrScr();
    if (st.working.Deleted == 0) {
        st.UndeleteShown = false;
        ShowAccountScreen(st);
    } else if (st.working.Deleted == 1) {
        UndeleteEmpire(st);
    } else {
        // Neither active nor deleted: nothing to offer but the way back.
        st.UndeleteShown = false;
        // Choice 0 makes EditEmpire set EmpireDone; without it such a record could act on an old
        // choice or be shown for ever.
        st.MenuChoice = 0;
    }
    WriteLine();
}

// One round: show the record, carry out one choice, wait for a key. EmpireDone is set by choice 0,
// a confirmed delete or a refused revival; otherwise EditingLoop calls again.
void EditEmpire(EditorState& st) {
    st.EmpireDone = false;
    ShowAccount(st);
    SetFg(15);
    if (!st.UndeleteShown) {
        // A number outside the menu, such as 50, matches no branch, so the account is simply shown
        // again after the pause.
        if (st.MenuChoice == 0)
            st.EmpireDone = true;
        else if (st.MenuChoice >= 1 && st.MenuChoice <= 20)
            EditField(st, kFields[st.MenuChoice - 1]);
        else if (st.MenuChoice == 99)
            DeleteEmpire(st);
    }
    PressEnterDoor();
}

bool IsLetter(uint8_t key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }

}  // namespace

void ShowBanner() {
    dos::ClrScr();
    dos::TextBackground(0);
    SetFg(9);
    BlankLines(5);
    WriteLine(kMark + kBannerTitle);
    WriteLine();
    WriteLine(" Lists, edits, deletes and revives the empires of ZAV.DAT.");
    WriteLine();
    SetFg(15);
    PressEnterDoor();
    dos::ClrScr();
}

// Reads the file twice, opening it again for the second pass so that reading starts over at the
// first record. A record whose mark is neither 0 nor 1 appears in neither list.
void ShowPlayers(EmpireFile& file) {
    dos::ClrScr();
    int counter = 3;
    SetFg(15);
    WriteLine();
    WriteLine("Current Players:");
    SetFg(4);
    WriteLine();

    EmpireRecord rec;
    file.Open();
    while (file.ReadNext(rec)) {
        if (rec.Deleted != 0) continue;
        // The count starts at 3 for the heading, so the first pause comes before the 21st active
        // player, when it reaches 24.
        if (++counter > 23) PagePause(counter);
        SetFg(15);
        WriteText(std::string(1, static_cast<char>(rec.Letter)));
        SetFg(4);
        WriteText("  " + rec.RealName);
        // Pads the name to 27 columns so that the aliases line up: a name of 10 characters gets 17
        // spaces. The check also keeps the unsigned subtraction from wrapping on names longer than
        // 27.
        if (rec.RealName.size() <= 26) WriteText(std::string(27 - rec.RealName.size(), ' '));
        WriteLine(rec.Alias);
    }

    file.Open();
    SetFg(7);
    WriteLine();
    WriteLine("Deleted Users:");
    WriteLine();
    SetFg(8);
    // Adds the three heading lines to the count carried over from the first list, as both share
    // the screen. After 10 players it stands at 16, and the pause follows the sixth deleted
    // record, at 22.
    counter += 3;
    int deleted = 0;
    while (file.ReadNext(rec)) {
        if (rec.Deleted != 1) continue;
        SetFg(15);
        WriteText(std::string(1, static_cast<char>(rec.Letter)));
        SetFg(8);
        WriteLine("  " + rec.Alias);
        ++deleted;
        if (++counter > 21) PagePause(counter);
    }
    if (deleted == 0)
        WriteLine(std::string("  ") + static_cast<char>(237) + " No Deleted User Records Found " +
                  static_cast<char>(237));
    SetFg(5);
    WriteLine();
}

// Without the empire file it reports and halts with its own exit code. Otherwise it runs until Esc
// at the letter prompt.
void EditingLoop() {
    if (!zav::FileExists(kFileName)) {
        WriteLine();
        SetColour(12, 0, true);
        WriteLine(zav::kDoorEditorNoEmpireFile);
        // Input running out must not skip the Halt below. Passed on, the exception would reach
        // RunEditor, which returns 0 instead of the error code.
        try {
            PressEnterDoor();
        } catch (const zav::InputExhausted&) {
        }
        dos::Halt(zav::kDoorEditorNoEmpireFileExit);
    }
    EditorState st;
    ShowPlayers(st.file);
    st.QuitEditor = false;
    while (!st.QuitEditor) {
        uint8_t key = 0;
        do {
            WriteLine();
            SetFg(2);
            WriteText(" Please Enter The Letter Of Empire To Edit (ESC To Quit)");
            SetFg(4);
            key = zav::GetKey();
            WriteLine();
        } while (key != 27 && !IsLetter(key));
        if (key == 27) {
            st.QuitEditor = true;
            continue;
        }
        WriteLine();
        zav::DoorSink report;
        // With no empire for the letter, the loop goes straight back to the prompt without listing
        // the players again.
        if (!zav::LocateEmpire(st.file, key, st.working, report)) continue;
        do {
            EditEmpire(st);
        } while (!st.EmpireDone);
        // Lists again because a round may have changed an alias or moved the empire from one list
        // to the other.
        ShowPlayers(st.file);
    }
    st.file.Close();
}

int RunEditor(const std::vector<std::string>& params) {
    zav::ScreenImage saved;
    // Taken before the session starts, so that the screen put back at the end is the one from
    // before the editor.
    zav::SaveScreen(saved);
    StartSession(params);
    try {
        ShowBanner();
        EditingLoop();
    } catch (const zav::InputExhausted&) {
        // No key can come any more: the session ends as Esc at the letter
        // prompt ends it.
    }
    // Reached after Esc and after input has run out alike, so both restore the screen and return
    // 0.
    dos::TextColor(7);
    dos::ClrScr();
    zav::RestoreScreen(saved);
    return 0;
}

}  // namespace zav::doored
