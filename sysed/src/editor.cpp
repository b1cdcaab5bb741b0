// ZAVSYSED's pick list, entry screen and the order of events.
#include "editor.h"

#include "dos/error.h"
#include "dos/mouse.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/stdout.h"
#include "zav/console.h"
#include "zav/desqview.h"
#include "zav/text.h"

namespace zav::sysed {

namespace {

// The numeric fields' limits.
constexpr int32_t kBig = 2000000000;
constexpr int32_t kSmall = 200000000;

// The pointer to member lets one constant table serve whichever record BuildEntryScreen is given.
// The positions count from 1 inside the entry window, and limit is the highest value accepted; the
// lowest is 0 for every row.
struct NumberRow {
    const char* prompt;
    int promptRow, promptCol, row, col;
    int32_t limit;
    int32_t EmpireRecord::*member;
};

// Fields 3 to 20 and 22, by rows of the screen; the deleted flag (field 21)
// comes between the last two.
constexpr NumberRow kNumbers[] = {
    {"Population        :", 5, 4, 5, 24, kBig, &EmpireRecord::Population},
    {"Spys               :", 5, 37, 5, 58, kBig, &EmpireRecord::Spys},
    {"Knife Troops      :", 6, 4, 6, 24, kSmall, &EmpireRecord::KnifeTroops},
    {"Bombers            :", 6, 37, 6, 58, kBig, &EmpireRecord::Bombers},
    {"Gun Troops        :", 7, 4, 7, 24, kBig, &EmpireRecord::GunTroops},
    {"Anti-Air Guns      :", 7, 37, 7, 58, kBig, &EmpireRecord::AntiAirGuns},
    {"Laser Troops      :", 8, 4, 8, 24, kBig, &EmpireRecord::LaserTroops},
    {"Anti-Air Lasers    :", 8, 37, 8, 58, kBig, &EmpireRecord::AntiAirLasers},
    {"Ammunition        :", 9, 4, 9, 24, kBig, &EmpireRecord::Ammunition},
    {"Fighters           :", 9, 37, 9, 58, kSmall, &EmpireRecord::Fighters},
    {"Urban Planets     :", 11, 4, 11, 24, kSmall, &EmpireRecord::UrbanPlanets},
    {"Money In the Bank  :$", 11, 37, 11, 58, kSmall, &EmpireRecord::MoneyInBank},
    {"Food Planets      :", 12, 4, 12, 24, kSmall, &EmpireRecord::FoodPlanets},
    {"Money on Hand      :$", 12, 37, 12, 58, kSmall, &EmpireRecord::MoneyOnHand},
    {"Industrial Planets:", 13, 4, 13, 24, kSmall, &EmpireRecord::IndustrialPlanets},
    {"Food in Storage    :", 13, 37, 13, 58, kSmall, &EmpireRecord::FoodInStorage},
    {"Boot Camp Planets :", 14, 4, 14, 24, kSmall, &EmpireRecord::ArmyCampPlanets},
    {"Tourist Planets   :", 15, 4, 15, 24, kSmall, &EmpireRecord::TouristPlanets},
};
constexpr NumberRow kLastNumber = {"Mining Planets    :", 16, 4, 16, 24, kSmall, &EmpireRecord::MiningPlanets};

void Line(const std::string& text = "") { dos::StdWriteLine(text); }

}  // namespace

// The record's own Letter plays no part here; the entry screen shows that one, so the two can
// differ. Flag, letter and dash take 5 characters and the padded name 31, so the alias starts at
// the 37th. A longer name is not cut: one of 35 moves the alias to the 41st.
std::string PickLine(const EmpireRecord& rec, uint32_t line) {
    std::string s = rec.Deleted != 0 ? "*" : " ";
    s += static_cast<char>(static_cast<uint8_t>(64 + line));
    s += " - ";
    s += PadRight(rec.RealName, kNamePad);
    s += rec.Alias;
    return s;
}

// Each value is a text attribute, background in the high four bits and foreground in the low four.
// The monochrome set keeps to normal (07), bright (0F) and reverse (70), which such a screen can
// tell apart.
tk::PickColours PickColoursFor(bool monochrome) {
    tk::PickColours c;
    if (monochrome) {
        c.window = {0x0F, 0x0F, 0x07};
        c.line = 0x07;
        c.bar = 0x70;
        c.more = 0x0F;
    } else {
        c.window = {0x1B, 0x1E, 0x17};
        c.line = 0x1F;
        c.bar = 0x70;
        c.more = 0x1E;
    }
    return c;
}

tk::EntryColours EntryColoursFor(bool monochrome) {
    tk::EntryColours c;
    if (monochrome) {
        c.window = {0x0F, 0x0F, 0x07};
        c.prompt = 0x07;
        c.field = 0x0F;
        c.current = 0x70;
        c.message = 0x70;
    } else {
        c.window = {0x1B, 0x1E, 0x17};
        c.prompt = 0x1F;
        c.field = 0x1E;
        c.current = 0x70;
        // Differs from the current field's colour here, while in monochrome both are reverse.
        c.message = 0x4F;
    }
    return c;
}

void BuildEntryScreen(tk::EntryScreen& screen, EmpireRecord& rec, bool monochrome) {
    const tk::EntryColours colours = EntryColoursFor(monochrome);
    const uint8_t text = colours.window.inside;
    // An item rather than a field, so the stored letter can be seen but not changed.
    screen.AddItem(2, 55, std::string("User Letter: ") + static_cast<char>(rec.Letter),
                   monochrome ? 0x0F : 0x39);
    screen.AddLine(18, 4, 63, 196, text);
    screen.AddItem(19, 19, "Press [Esc] to finish editing.", text);
    screen.AddLine(20, 4, 63, 196, text);
    // Messages share row 19 with the Esc hint, between the two rules.
    screen.SetMessageLine(19, 4, 63);

    // The order of the Add calls is the tab order. The fields write through these pointers, so the
    // record must outlive the screen.
    screen.AddTextField("Real Name :", 2, 4, 2, 16, &rec.RealName, kEmpireNameMax);
    screen.AddTextField("Alias     :", 3, 4, 3, 16, &rec.Alias, kEmpireNameMax);
    for (const NumberRow& n : kNumbers)
        screen.AddNumberField(n.prompt, n.promptRow, n.promptCol, n.row, n.col, &(rec.*n.member), 0, n.limit);
    screen.AddYesNoField("Deleted            :", 15, 37, 15, 58, &rec.Deleted);
    const NumberRow& m = kLastNumber;
    screen.AddNumberField(m.prompt, m.promptRow, m.promptCol, m.row, m.col, &(rec.*m.member), 0, m.limit);
}

// The size test guards the second character: "/" and "N" leave the mouse on, while "/nomouse" and
// even "NN" switch it off.
bool MouseSwitchedOff(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    std::string first = UpperText(args[0]);
    return first.size() >= 2 && first[1] == 'N';
}

int RunEditor(const std::vector<std::string>& args) {
    if (!EmpireFileExists()) {
        Line();
        Line(kLocalEditorNoEmpireFile);
        Line();
        return 0;
    }
    EmpireFile file;
    file.Open();
    const uint32_t count = file.RecordCount();
    const bool mono = dos::BiosVideoMode() == 7;

    // Shared by the list's callback and the entry screen. The callback holds this and the file by
    // reference, so both are declared before the list and outlive it.
    EmpireRecord working;
    tk::PickList list(kPickArea, kTitle, count, kPickLineWidth,
                      [&](uint32_t line) {
                          file.ReadAt(line - 1, working);
                          return PickLine(working, line);
                      },
                      PickColoursFor(mono));
    if (list.Status() != tk::kPickOk) {
        Line(kPickListFailed + LongText(list.Status()));
        file.Close();
        return 0;
    }

    const bool desqview = Desqview().DvPresent;
    // DESQview rules the mouse out before the driver is even asked for. Without DESQview, a
    // missing driver and /N give the same message.
    const bool mouse = !desqview && dos::MouseDriverInstalled() && !MouseSwitchedOff(args);
    if (mouse) Line(kMouseInstalled);
    else if (desqview) Line(kMouseDesqview);
    else Line(kMouseNotInstalled);
    if (mouse) dos::SetMouseReporting(true);
    list.SetMouse(mouse);

    while (list.Run() == tk::PickList::Ending::Chosen) {
        const uint32_t record = list.Choice() - 1;
        // Read again, because drawing the list may have left another line's record in the working
        // copy.
        file.ReadAt(record, working);
        {
            // The inner block ends the entry screen before the record is written and the list runs
            // again.
            tk::EntryScreen screen(kEntryArea, kTitle, EntryColoursFor(mono));
            BuildEntryScreen(screen, working, mono);
            screen.SetMouse(mouse);
            screen.Run();
        }
        // Every ending keeps the edit: Esc finishes, it does not discard.
        // A file deleted while it was open would still take the write and
        // keep it where no one reads it: that is an I/O error, not a save.
        if (!EmpireFileExists()) dos::RunError(dos::kFileNotFound);
        // The whole record goes back, so stored values outside the limits survive when another
        // field is edited.
        file.WriteAt(record, working);
    }
    list.Close();
    file.Close();
    if (mouse) dos::SetMouseReporting(false);
    CursorOn();  // the lists and screens leave it hidden
    return 0;
}

}  // namespace zav::sysed
