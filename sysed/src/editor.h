// ZAVSYSED: the sysop's full-screen editor of ZAV.DAT. A pick list of every
// record; choosing one opens the entry screen over the working copy of the
// record, and leaving it, by whichever ending command, writes the whole
// record back in place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zav/empire.h"
#include "zav/tk/entry.h"
#include "zav/tk/picklist.h"

namespace zav::sysed {

// Texts of the standard output, before the windows appear.
inline constexpr const char* kPickListFailed = "Failed to Init PickList,  Status = ";
inline constexpr const char* kMouseInstalled = " Mouse driver Installed. ";
inline constexpr const char* kMouseDesqview = " DesqView Detected - Mouse not Installed.";
inline constexpr const char* kMouseNotInstalled = " Mouse not Installed.";

// Both windows by their insides; one title.
inline constexpr tk::Rect kPickArea{7, 4, 72, 20};
inline constexpr tk::Rect kEntryArea{5, 3, 73, 22};
inline constexpr const char* kTitle = " ZAV Edit ";
inline constexpr int kPickLineWidth = 65;
inline constexpr int kNamePad = 31;

// Line 'line' (1-based) of the pick list for the record at that position:
// "*" for a deleted record or a blank, the letter from the position (64 +
// line, on past Z), " - ", the real name padded to 31, the alias.
std::string PickLine(const EmpireRecord& rec, uint32_t line);

// The twenty-two fields in tab order, the fixed items and the message line,
// bound to the record.
void BuildEntryScreen(tk::EntryScreen& screen, EmpireRecord& rec, bool monochrome);

// The first argument upper-cased; its second character N switches the
// mouse off (/N, -N).
bool MouseSwitchedOff(const std::vector<std::string>& args);

// The colours of both windows, for a colour and a monochrome screen.
tk::PickColours PickColoursFor(bool monochrome);
tk::EntryColours EntryColoursFor(bool monochrome);

// The program after its start-up: the exit code.
int RunEditor(const std::vector<std::string>& args);

}  // namespace zav::sysed
