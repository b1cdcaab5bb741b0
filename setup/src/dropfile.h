// BBSNAME.DAT: the BBS's name, one line, kept for the DOOR.SYS drop file
// (which does not carry it). The file's presence is the drop-file choice.
#pragma once
#include <string>

namespace zav::setup {

constexpr const char* kBbsNameFile = "BBSNAME.DAT";
constexpr size_t kBbsNameMax = 35;

// The first line of BBSNAME.DAT cut to 35 characters; empty without the
// file. A read error ends the program with the run-time error report.
std::string ReadBbsName();
// BBSNAME.DAT replaced whole by one line holding the name; a write error
// ends the program with the run-time error report, leaving the old file.
void WriteBbsName(const std::string& name);

}  // namespace zav::setup
