// Test seam for the interruption tests: with the environment variable
// ZAVPACK_CRASH_AFTER=N the program ends abruptly (as if the power failed:
// no clean-up, no exit handlers) at the Nth crash point it passes. Crash
// points sit after every step that changes the disk and inside archive
// updates. Without the variable a crash point does nothing.
#pragma once

namespace zav::pack {

void CrashPoint();

}  // namespace zav::pack
