/*
 * Turns a DORINFOx.DEF file into the caller, sysop and line fields of Door(). ReadDropFile has
 * CheckDropFile settle the path, passes each line with its number to ApplyDropFileLine, and calls
 * DeriveDropFileValues once all lines are in, since that step reads the stored port and speed
 * texts. Errors are not returned: a missing file or a malformed number halts the program.
 */
#include "zav/dropfile.h"

#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/textfile.h"
#include "zav/door.h"
#include "zav/text.h"

namespace zav {

namespace {

const char kFrame = static_cast<char>(237);

// Line processing: words in capitals, runs of blanks squeezed.
std::string Proper(const std::string& line) { return ProperText(line, FullSet()); }
std::string Name(const std::string& line, size_t max) {
    return Bounded(SqueezeText(Proper(line)), max);
}

// The character at a 1-based position, as a text (empty past the end).
std::string CharAt(const std::string& s, size_t pos) {
    if (pos == 0 || pos > s.size()) return "";
    return s.substr(pos - 1, 1);
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    // A text of blanks alone ends here; otherwise a last non-blank is sure to exist below.
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

uint16_t DropNumber(const std::string& text) {
    int32_t value = 0;
    if (!ParseNumber(SqueezeText(text), value)) dos::Halt(0);
    // The value is parsed in 32 bits and only its low 16 are kept.
    return static_cast<uint16_t>(value);
}

std::string CheckDropFile(const std::string& directory, const std::string& fileName) {
    std::string dir = directory;
    // CheckPath normalises dir in place, so it must run before the file name is appended.
    const bool exists = CheckPath(dir);
    if (!exists) {
        dos::ConWriteLine(std::string(1, kFrame) + " Error: Directory " + dir + " does not exist " +
                          kFrame);
        dos::Halt(kDropFileMissingExit);
    }
    // "DORINFO1.DEF" is exactly 12 characters long.
    const std::string path = dir + Bounded(fileName, 12);
    if (!FileExists(path)) {
        dos::ConWriteLine(std::string(1, kFrame) + " Error: " + path + " not found " + kFrame);
        dos::Halt(kDropFileMissingExit);
    }
    return path;
}

void ApplyDropFileLine(int lineNumber, const std::string& rawLine) {
    DoorSession& d = Door();
    const std::string line = Bounded(rawLine, 80);
    switch (lineNumber) {
        case 1: d.BbsName = Name(line, 35); break;
        case 2: d.SysopFirstName = Name(line, 35); break;
        case 3: d.SysopLastName = Name(line, 35); break;
        // This text and the next are not squeezed as the names are, because DeriveDropFileValues
        // picks characters out of them by position.
        case 4: d.ComPortText = Bounded(Proper(line), 4); break;
        case 5: d.BaudText = Bounded(Proper(line), 20); break;
        case 6: d.NetworkType = static_cast<uint8_t>(DropNumber(line)); break;
        case 7: d.UserFirstName = Name(line, 35); break;
        case 8: d.UserLastName = Name(line, 35); break;
        case 9: d.City = Name(line, 25); break;
        case 10: d.GraphicsMode = static_cast<uint8_t>(DropNumber(line)); break;
        case 11: d.SecurityLevel = DropNumber(line); break;
        case 12: d.DropMinutes = DropNumber(line); break;
        default: break;  // later lines are read and ignored
    }
}

void DeriveDropFileValues() {
    DoorSession& d = Door();
    // "2400 Baud,N,8,1": the speed before the first space; after it the
    // parity letter is the 6th character, data bits the 8th, stop bits the
    // 10th.
    const size_t space = d.BaudText.find(' ');
    // In "2400 Baud,N,8,1" the space is character 5, so the speed is characters 1 to 4, parity the
    // 11th, data bits the 13th and stop bits the 15th.
    const size_t sp = space == std::string::npos ? 0 : space + 1;  // 1-based, 0 for none
    d.Baud = DropNumber(sp == 0 ? std::string() : d.BaudText.substr(0, sp - 1));
    const std::string parity = CharAt(d.BaudText, sp + 6);
    d.Parity = parity.empty() ? ' ' : static_cast<char>(UpCaseChar(static_cast<uint8_t>(parity[0])));
    d.DataBits = DropNumber(CharAt(d.BaudText, sp + 8));
    d.StopBits = DropNumber(CharAt(d.BaudText, sp + 10));
    // The 4th character is the COM number: "Com1" gives port 0, and "Com0" gives 0 - 1, which
    // wraps to 255, the start value of Port.
    d.Port = static_cast<uint8_t>(DropNumber(CharAt(d.ComPortText, 4)) - 1);

    // Name has put the words in capitals-and-small form, so "BBS" is searched for in an upper-case
    // copy and restored in the stored name. Only the first occurrence is changed.
    const size_t bbs = UpperText(d.BbsName).find("BBS");
    if (bbs != std::string::npos) {
        for (size_t i = bbs; i < bbs + 4 && i < d.BbsName.size(); ++i)
            d.BbsName[i] = static_cast<char>(UpCaseChar(static_cast<uint8_t>(d.BbsName[i])));
    }
}

void ReadDropFile(const std::string& directory, int n) {
    const std::string path = CheckDropFile(directory, "DORINFO" + std::to_string(n) + ".DEF");
    dos::TextFile file;
    dos::CheckIo(file.Reset(path));
    // Lines count from 1, matching the cases of ApplyDropFileLine.
    int lineNumber = 0;
    while (!file.Eof()) {
        std::string line;
        dos::CheckIo(file.ReadLine(line));
        ApplyDropFileLine(++lineNumber, line);
    }
    dos::CheckIo(file.Close());
    DeriveDropFileValues();
}

bool CallerIsSysop() {
    const DoorSession& d = Door();
    auto same = [](const std::string& a, const std::string& b) {
        return UpperText(Trimmed(a)) == UpperText(Trimmed(b));
    };
    // Without this check, a file with all four names blank would compare as equal and make the
    // caller the sysop.
    const std::string sysop = Trimmed(d.SysopFirstName) + Trimmed(d.SysopLastName);
    if (sysop.empty()) return false;  // a drop file that names no sysop names nobody
    return same(d.UserFirstName, d.SysopFirstName) && same(d.UserLastName, d.SysopLastName);
}

}  // namespace zav
