// Directory steps that several dialogs share.
#pragma once
#include <string>

#include "dos/drives.h"

namespace zav::setup {

// Makes the directory that a path normalised by CheckPath names, on the
// current drive: without its trailing backslash and without a leading
// drive. On success 'made' is the name that was made, upper case; answers
// the DOS error (0 on success).
int MakeDirectoryOnCurrentDrive(const std::string& normalisedPath, std::string& made);

// Whether the directory 'outer' is the directory 'inner' or holds it.
using dos::DirectoryIsOrHolds;

}  // namespace zav::setup
