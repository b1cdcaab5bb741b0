// Seams for the tests that interrupt a program: the text of the variable
// that arms the seam, and an end as abrupt as a power failure. Without the
// variable a program never ends this way.
#pragma once
#include <string>

namespace dos {

// The text of the environment variable `variable` that arms a test seam;
// empty when it is unset. Only the environment is asked, never the
// settings file: a seam is armed by the test that runs the program.
std::string FaultSeam(const char* variable);

// Ends the program at once with the exit code: standard output is flushed
// (when called on the main thread, which alone writes it), no exit handler
// runs, nothing is closed or cleaned up, so that the disk stays as the
// interruption left it.
[[noreturn]] void EndAbruptly(int code);

}  // namespace dos
