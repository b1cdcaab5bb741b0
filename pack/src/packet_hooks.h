// The progress lines that the packer and the unpacker show through the two
// hooks of the archive objects.
#pragma once
#include <string>

#include "zav/lzh.h"

namespace zav::pack {

// On opening an archive: an empty line, then "Updating <name>" while files
// are compressed into it, otherwise "Searching <name>".
void ShowArchive(zav::LzhReader& archive);

// Before each file: "     Compressing : <name>" while compressing;
// otherwise, for members stored with method -lh0- or -lh1-,
// "   Extracting: <name>  ".
void ShowArchiveFile(const zav::LzhMember* member, const std::string& name, zav::LzhReader& archive);

// Fills both hooks of an archive.
void SetProgressHooks(zav::LzhReader& archive);

}  // namespace zav::pack
