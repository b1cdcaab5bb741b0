// Hints: a second line on standard error after a program's own message,
// naming the host path and the setting behind a failure (a drive that the
// table does not map, a working directory outside every drive, a game file
// that is not where the program looks). The programs' own texts and exit
// codes stay as they are; the hints are written when the program ends,
// after its standard output, each once, as "<program>: <text>".
#pragma once
#include <string>
#include <vector>

namespace dos {

void AddHint(const std::string& text);

// The hints collected and not yet written (for tests).
std::vector<std::string> PendingHints();

// Writes the pending hints now (standard output flushed first).
void WriteHints();

// The hint for a game file (ZAV.CFG, NODES.CTL, ...) that is not in the
// current directory: the host directory looked in, and what to change.
void HintMissingGameFile(const std::string& name);

// What a DOS directory path that does not exist stands for on the host: a
// drive the table lacks, or the host directory (letter case aside), with
// the setting that maps it.
std::string DescribeMissingDosPath(const std::string& dosPath);

// "ZAV_DRIVES (environment)", "ZAV_DRIVES (/etc/zavorra/zavorra.conf:3)" or
// "ZAV_DRIVES (not set: only C: = /)": where the drive table came from.
std::string DriveTableOrigin();

}  // namespace dos
