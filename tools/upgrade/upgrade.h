// Bringing CONFIG.ZAV in the current directory from the old 8-byte form to
// the 1,024-byte form, reporting on the console. Answers the exit code:
// 0 after a conversion, 1 after any error.
#pragma once

namespace zav::upgrade {

int UpgradeConfigFile();

}  // namespace zav::upgrade
