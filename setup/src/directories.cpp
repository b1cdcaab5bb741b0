/*
 * Turns a checked path into a directory on the current drive.
 */
#include "directories.h"

#include "dos/error.h"
#include "dos/files.h"
#include "zav/text.h"

namespace zav::setup {

int MakeDirectoryOnCurrentDrive(const std::string& normalisedPath, std::string& made) {
    std::string name = normalisedPath;
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    made = UpperText(name);
    // "C:\" loses its backslash, then its drive, so no name is left to make.
    if (name.empty()) return dos::kAccessDenied;
    return dos::MakeDirectory(name);
}

}  // namespace zav::setup
