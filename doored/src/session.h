// The door editor's session start: local or remote, from the command line
// and the drop file; the caller's time limit and graphics; the FOSSIL port;
// the status bars.
#pragma once
#include <string>
#include <vector>

namespace zav::doored {

// Exit codes of the session start.
constexpr int kWrongPathExit = 13;     // a parameter without DORINFO1.DEF there
constexpr int kNoFossilExit = 11;      // remote, but no FOSSIL or the port does not open
constexpr int kNotSysopExit = 12;      // remote caller who is not the drop file's sysop

struct StartFlags {
    bool DropFileGiven = false;
    std::string DropFileDir;  // the parameter, upper-cased
};

// Runs the start; ends the program with the codes above (and those of the
// drop-file reader: 0 for a bad number, 1 for a missing file). 'params'
// are the command-line parameters without the program name.
StartFlags StartSession(const std::vector<std::string>& params);

// The four status bars of the door editor (the fourth keeps the kit's).
void FillStatusBars(const StartFlags& flags);

}  // namespace zav::doored
