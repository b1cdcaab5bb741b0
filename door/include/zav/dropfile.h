// The drop file a BBS writes before it starts a door: DORINFOx.DEF, twelve
// text lines describing the BBS, its sysop and the caller. It is read into
// the door session; it is never written.
#pragma once
#include <cstdint>
#include <string>

namespace zav {

// The decimal value of a drop-file number, blanks squeezed first. A text
// that is not a whole number ends the program at once with exit code 0 and
// no message.
uint16_t DropNumber(const std::string& text);

// The directory normalised (CheckPath) plus the file name (cut to 12
// characters). A missing directory or file is reported on the local screen
// and ends the program with exit code 1.
std::string CheckDropFile(const std::string& directory, const std::string& fileName);

// Reads "DORINFO" + n + ".DEF" from the directory into Door(): the twelve
// lines, then the values derived from them (baud, parity, data and stop
// bits, the FOSSIL port) and the capitals of "BBS" in the BBS name.
void ReadDropFile(const std::string& directory, int n);

// The drop file's values from its lines, as ReadDropFile applies them (a
// file with fewer lines leaves the missing fields as they were).
void ApplyDropFileLine(int lineNumber, const std::string& line);
void DeriveDropFileValues();

// Whether the caller the drop file names is the sysop it names (first and
// last names compared without regard to letter case or surrounding blanks).
bool CallerIsSysop();

constexpr int kDropFileMissingExit = 1;

}  // namespace zav
