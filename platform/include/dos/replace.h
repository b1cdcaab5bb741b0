// Putting a finished file in the place of an existing one in a single step.
// DOS's rename refuses an existing target (RenameFile answers 5); programs
// that rewrite a file through a temporary copy use this instead, so that at
// every moment either the old or the complete new file is there.
#pragma once
#include <string>

namespace dos {

// Renames 'from' to 'to', replacing 'to' when it exists. The result keeps
// the existing target entry's name (whatever its case) and its permission
// bits; a new target is named in lower case as every new entry is. The
// directory is synced to disk afterwards. Answers a DOS error number
// (0 = success; 5 when 'to' is a directory).
int ReplaceFile(const std::string& from, const std::string& to);

}  // namespace dos
