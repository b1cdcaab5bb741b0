// Running the command interpreter for the sysop (the door kit's DOS shell).
#pragma once

namespace dos {

// Runs the command interpreter named by COMSPEC, else the user's shell
// (SHELL), else /bin/sh, with no arguments, on the local terminal: the
// terminal is given back to it (normal mode, screen left alone) and taken
// again when it ends, with the screen drawn anew. The caller's line is
// never handed to it. Answers 0, or a DOS error number when it could not
// run: 2 when the program is missing or cannot be started, 8 when no process
// could be made, 21 when there is no local terminal to run it on.
int RunCommandInterpreter();

}  // namespace dos
