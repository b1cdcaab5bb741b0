// Program end: exit handlers, Halt, and the run-time error report.
#pragma once
#include <functional>

namespace dos {

// Exit handlers run in reverse order of registration on every way out
// through Halt or RunError (and at a normal return from main through
// std::exit). Each runs once.
void AddExitHandler(std::function<void()> handler);

// Ends the program with the exit code after running the exit handlers.
[[noreturn]] void Halt(int code);

// Runs the exit handlers as Halt does, then writes "Runtime error N" to
// standard output and ends the program with the exit code N.
[[noreturn]] void RunError(int code);

// Checks an I/O result the way a program compiled with I/O checking does:
// a non-zero code ends the program with the run-time error report.
inline void CheckIo(int code) {
    if (code != 0) RunError(code);
}

}  // namespace dos
