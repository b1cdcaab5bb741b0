// Text, number, file and date utilities shared by every program. Texts are
// CP437 byte strings of at most 255 characters.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/clock.h"

namespace zav {

constexpr size_t kMaxText = 255;
using CharSet = std::bitset<256>;

// Cuts a text to a maximum length (255 unless a field says less).
std::string Bounded(std::string_view text, size_t max = kMaxText);

CharSet FullSet();
CharSet PrintableSet();          // 32..126
CharSet DefaultSeparators();     // space ! $ % * , .
CharSet SetOf(std::string_view chars);

uint8_t UpCaseChar(uint8_t c);
uint8_t LoCaseChar(uint8_t c);
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);
std::string ProperText(std::string_view text, const CharSet& separators);
std::string SqueezeText(std::string_view text);
std::string PadLeft(std::string_view text, uint8_t width);
std::string PadRight(std::string_view text, uint8_t width);

// A message line of the command-line tools: character 254, a space, the text.
std::string NoticeText(std::string_view text);

// Text from outside (a file name, a subject, a member name) made safe to
// print: every control byte (0..31 and 127) is shown in caret form ("^[" for
// ESC, "^G" for BEL, "^J" for a line feed), so nothing in it can move the
// cursor, ring, or reach the terminal as a command.
std::string ShownText(std::string_view text);

std::string LongText(int32_t value);
std::string HexText(uint32_t value);
std::array<bool, 8> FlagsFromByte(uint8_t value);
uint8_t ByteFromFlags(const std::array<bool, 8>& flags);

// The one number rule of the system: leading spaces skipped, optional sign,
// decimal digits or "$" and hex digits, nothing after, magnitude below 2^31.
bool ParseNumber(std::string_view text, int32_t& value);

bool FileExists(const std::string& name);
// Deletes the file, read-only or not; nothing when there is none. True when
// no file of the name is left (it went, or was never there).
bool EraseFile(const std::string& name);
bool CheckPath(std::string& path);

// Date and time texts of the clock now, and of a given moment (for tests).
std::string TimeText();
std::string ShortTimeText();
std::string ClockText();
std::string DateText();
uint8_t WeekdayNumber();
std::string LongDateText();
std::string TimeText(const dos::DateTime& t);
std::string ShortTimeText(const dos::DateTime& t);
std::string ClockText(const dos::DateTime& t);
std::string DateText(const dos::DateTime& t);
uint8_t WeekdayNumber(const dos::DateTime& t);
std::string LongDateText(const dos::DateTime& t);
bool IsLeapYear(uint16_t year);
uint16_t DayOfYear(uint16_t day, uint16_t month, uint16_t year);

extern const char* const kWeekdayNames[8];  // 1..7, Sunday first
extern const char* const kMonthNames[13];   // 1..12

// Drive letter 'A'..'Z' to 1..26 (0 for anything else) and back to "A:".
int DriveNumber(char letter);
std::string DriveText(int drive);

}  // namespace zav
