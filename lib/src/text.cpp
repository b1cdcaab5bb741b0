/*
 * Converts and formats text held as CP437 bytes, and checks or erases files and paths by name. The
 * text functions hold no state: they take a view and return a new string, mostly cut to the
 * default limit of Bounded. Case changes go through the two character functions, so the accent
 * rules lie in one place. The date and time functions without a parameter read the clock and pass
 * it to the overload that formats. CheckPath moves the current drive and directory for its test
 * and puts them back before it returns.
 */
#include "zav/text.h"

#include <algorithm>

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/files.h"

namespace zav {

// Entry 0 is blank so that numbers counted from 1 index the tables directly: WeekdayNumber gives 1
// for dayOfWeek 0, which is Sunday.
const char* const kWeekdayNames[8] = {"",         "Sunday",   "Monday", "Tuesday",
                                      "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[13] = {"",     "January", "February",  "March",   "April",
                                     "May",  "June",    "July",      "August",  "September",
                                     "October", "November", "December"};

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Upper-case forms of CP437 128..255; 0 means "unchanged".
constexpr uint8_t UpperAccent(uint8_t c) {
    // The first five pairs can be reversed by LoCaseChar. The groups after them lose the accent:
    // 130 becomes 'E', which LoCaseChar turns into a plain 'e'.
    switch (c) {
        case 129: return 154;  // u umlaut
        case 132: return 142;  // a umlaut
        case 134: return 143;  // a ring
        case 135: return 128;  // c cedilla
        case 148: return 153;  // o umlaut
        case 130: case 136: case 137: case 138: return 'E';
        case 131: case 133: case 160: return 'A';
        case 139: case 140: case 141: case 161: return 'I';
        case 147: case 149: case 162: return 'O';
        case 150: case 151: case 163: return 'U';
        case 152: return 'Y';
        default: return 0;
    }
}

// Keeps the last two digits, so 5 gives "05" and 123 gives "23". The value must not be negative,
// or the remainders fall below '0'.
std::string TwoDigits(int value) {
    std::string s;
    s += static_cast<char>('0' + (value / 10) % 10);
    s += static_cast<char>('0' + value % 10);
    return s;
}

}  // namespace

std::string Bounded(std::string_view text, size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

CharSet FullSet() {
    CharSet s;
    s.set();
    return s;
}

CharSet PrintableSet() {
    CharSet s;
    for (int c = 32; c <= 126; ++c) s.set(static_cast<size_t>(c));
    return s;
}

CharSet DefaultSeparators() { return SetOf(" !$%*,."); }

// The cast keeps CP437 bytes above 127 in range; as a signed char they would turn into huge
// indexes, and set() would throw.
CharSet SetOf(std::string_view chars) {
    CharSet s;
    for (char c : chars) s.set(static_cast<uint8_t>(c));
    return s;
}

uint8_t UpCaseChar(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (uint8_t u = UpperAccent(c)) return u;
    return c;
}

uint8_t LoCaseChar(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
    switch (c) {
        case 128: return 135;
        case 142: return 132;
        case 143: return 134;
        case 153: return 148;
        case 154: return 129;
        default: return c;
    }
}

std::string UpperText(std::string_view text) {
    std::string s = Bounded(text);
    for (char& c : s) c = static_cast<char>(UpCaseChar(static_cast<uint8_t>(c)));
    return s;
}

std::string LowerText(std::string_view text) {
    std::string s = Bounded(text);
    for (char& c : s) c = static_cast<char>(LoCaseChar(static_cast<uint8_t>(c)));
    return s;
}

std::string ProperText(std::string_view text, const CharSet& separators) {
    // The full set stands for "no choice made": the usual word separators.
    const CharSet seps = separators.all() ? DefaultSeparators() : separators;
    // Lowering everything first means capitals inside a word do not survive: "JOHN SMITH" becomes
    // "John Smith".
    std::string s = LowerText(text);
    for (size_t i = 0; i < s.size(); ++i) {
        if (i == 0 || seps.test(static_cast<uint8_t>(s[i - 1])))
            s[i] = static_cast<char>(UpCaseChar(static_cast<uint8_t>(s[i])));
    }
    return s;
}

// A space is held back until another character follows, so trailing spaces are never written, and
// leading ones are dropped because the result is still empty: "  a   b " gives "a b".
std::string SqueezeText(std::string_view text) {
    std::string s;
    bool pendingSpace = false;
    for (char c : Bounded(text)) {
        if (c == ' ') {
            pendingSpace = !s.empty();
            continue;
        }
        if (pendingSpace) s += ' ';
        pendingSpace = false;
        s += c;
    }
    return s;
}

// Pads on the left for right alignment. Text already wider than the width comes back without being
// cut to it.
std::string PadLeft(std::string_view text, uint8_t width) {
    std::string s = Bounded(text);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string PadRight(std::string_view text, uint8_t width) {
    std::string s = Bounded(text);
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// The mark and its space count towards the limit of Bounded, so a very long text loses its end,
// not the mark.
std::string NoticeText(std::string_view text) {
    return Bounded("\xFE " + std::string(text));
}

// Makes control characters visible by flipping bit 6: 0x01 becomes "^A" and 0x7F becomes "^?".
// Bytes from 128 up pass unchanged. The result can be twice as long as the input and is not
// bounded.
std::string ShownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            shown += '^';
            shown += static_cast<char>(c ^ 0x40);
        } else {
            shown += ch;
        }
    }
    return shown;
}

std::string LongText(int32_t value) { return std::to_string(value); }

std::string HexText(uint32_t value) {
    // Callers pass values below 0x100000 (five digits); larger values still
    // come out as their full hexadecimal form instead of a wrong digit.
    std::string s;
    // The test comes last so that 0 still gives "0". Digits arrive lowest first and go in at the
    // front: 0x1A3 yields "3", "A3", "1A3".
    do {
        s.insert(s.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return s;
}

// Bit 0 lands in flags[0], so 5 sets entries 0 and 2. ByteFromFlags uses the same order and
// reverses it.
std::array<bool, 8> FlagsFromByte(uint8_t value) {
    std::array<bool, 8> flags{};
    for (int i = 0; i < 8; ++i) flags[static_cast<size_t>(i)] = (value >> i) & 1;
    return flags;
}

uint8_t ByteFromFlags(const std::array<bool, 8>& flags) {
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i)
        if (flags[static_cast<size_t>(i)]) value = static_cast<uint8_t>(value | (1u << i));
    return value;
}

// Accepts leading spaces, one sign, then decimal digits or '$' and hexadecimal digits: "-$1F"
// gives -31. Trailing spaces are refused, and value is left untouched on failure.
bool ParseNumber(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Empty text, a lone sign and a lone '$' all end here, since no digit is left to read.
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else return false;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the 64-bit sum far from overflow however long the text
        // is. The limit applies before the sign, so -2147483648 is refused too.
        if (magnitude >= (int64_t{1} << 31)) return false;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// A search that fails for some other reason also counts as "not there".
bool FileExists(const std::string& name) {
    dos::SearchRec rec;
    return dos::FindFirst(name, dos::kAnyFile, rec) == 0;
}

// The answer tells whether the name is gone, not whether this call deleted it: a file that never
// existed gives true.
bool EraseFile(const std::string& name) {
    // Deleted at the first try where DOS lets it; only a file it refuses
    // (read-only) has its attributes cleared and is tried again. The end is
    // that of clearing them before every deletion, with one look at the
    // name where that took three.
    int rc = dos::DeleteFile(name);
    if (rc == dos::kAccessDenied) {
        dos::SetFileAttr(name, 0);
        rc = dos::DeleteFile(name);
    }
    if (rc == dos::kOk || rc == dos::kFileNotFound || rc == dos::kPathNotFound || rc == dos::kInvalidDrive)
        return true;
    // After any other error code the directory itself decides.
    return !FileExists(name);
}

// The path is rewritten in place even when the answer is false, so the caller gets the normal form
// either way.
bool CheckPath(std::string& path) {
    // DOS takes "/" as a separator too; stored paths use "\" throughout so
    // that they end in "\" and compare equal however they were typed.
    std::replace(path.begin(), path.end(), '/', '\\');
    // A single character is left alone, so that "." still matches the test below and "\" is not
    // doubled.
    if (path.size() > 1 && path.back() != '\\') path += '\\';
    path = UpperText(path);
    if (path == ".") {
        path = dos::CurrentDirectory(0).value_or("");
        if (path.empty() || path.back() != '\\') path += '\\';
    }

    // The directory is tried without its closing backslash: "C:\ZAV\" is tested as "C:\ZAV". A
    // lone "\" leaves nothing to test and counts as existing.
    std::string test = Bounded(path, 79);
    if (!test.empty()) test.pop_back();

    // The drive and directories are remembered as the host spells them:
    // going back by the upper-case DOS path could enter another directory
    // whose name differs in case alone.
    const dos::DriveState before = dos::SaveDriveState();

    bool exists = true;
    bool tested = !test.empty();
    if (tested && test.size() > 2 && test[1] == ':') {
        const int drive = DriveNumber(test[0]);
        // The drive must be current before the directory is tried; if it cannot be selected, the
        // directory test is skipped.
        if (drive == 0 || !dos::DriveExists(drive) || dos::SetCurrentDrive(drive) != 0) {
            exists = false;
            tested = false;
        }
    }
    if (tested) exists = dos::ChangeDirectory(test) == 0;

    dos::RestoreDriveState(before);

    // A path from the root gets the current drive in front: on drive C, "\ZAV\" becomes "C:\ZAV\".
    if (!path.empty() && path[0] == '\\') path = Bounded(DriveText(dos::CurrentDrive()) + path);
    return exists;
}

std::string TimeText(const dos::DateTime& t) {
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string ShortTimeText(const dos::DateTime& t) { return TwoDigits(t.hour) + ":" + TwoDigits(t.minute); }

// Hours 0 and 12 both show as 12, with "am" and "pm". The width of 7 lines up short hours: 13:07
// gives " 1:07pm".
std::string ClockText(const dos::DateTime& t) {
    int hour = t.hour;
    const char* suffix = hour >= 12 ? "pm" : "am";
    if (hour == 0) hour = 12;
    else if (hour > 12) hour -= 12;
    return PadLeft(std::to_string(hour) + ":" + TwoDigits(t.minute) + suffix, 7);
}

std::string DateText(const dos::DateTime& t) {
    return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year % 100);
}

uint8_t WeekdayNumber(const dos::DateTime& t) { return static_cast<uint8_t>(t.dayOfWeek + 1); }

std::string LongDateText(const dos::DateTime& t) {
    // The clamps keep the table indexes valid for a date that was never filled in; a month of 0
    // reads as January.
    const int weekday = std::clamp(t.dayOfWeek + 1, 1, 7);
    const int month = std::clamp(t.month, 1, 12);
    // The century comes from the last two digits alone: 80 to 99 take "19", 00 to 79 take "20".
    const int yy = t.year % 100;
    return std::string(kWeekdayNames[weekday]) + ", " + kMonthNames[month] + " " + TwoDigits(t.day) + ", " +
           (yy >= 80 ? "19" : "20") + TwoDigits(yy);
}

// Each of these reads the clock anew. For a date and time that agree, take one dos::Now() and pass
// it to both.
std::string TimeText() { return TimeText(dos::Now()); }
std::string ShortTimeText() { return ShortTimeText(dos::Now()); }
std::string ClockText() { return ClockText(dos::Now()); }
std::string DateText() { return DateText(dos::Now()); }
uint8_t WeekdayNumber() { return WeekdayNumber(dos::Now()); }
std::string LongDateText() { return LongDateText(dos::Now()); }

bool IsLeapYear(uint16_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

uint16_t DayOfYear(uint16_t day, uint16_t month, uint16_t year) {
    // Counting from March moves February's odd length to the end of the
    // year, so the days before a month follow one straight line.
    const int m = month <= 2 ? month + 10 : month - 2;
    // March is m = 1 and gives d = 0, so 1 March is day 60, or 61 in a leap year. January gives
    // 306 and February 337, which the next line turns into 0 and 31 days before the month.
    const int d = (306 * m - 2) / 10 - 30;
    if (d >= 306) return static_cast<uint16_t>(d - 306 + day);
    return static_cast<uint16_t>(d + 59 + (IsLeapYear(year) ? 1 : 0) + day);
}

// Gives 0 for anything but a letter, which CheckPath takes as a missing drive.
int DriveNumber(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
}

std::string DriveText(int drive) {
    if (drive < 1 || drive > 26) return "";
    return std::string(1, static_cast<char>('A' + drive - 1)) + ":";
}

}  // namespace zav
