// Names for temporary files in a directory.
#pragma once
#include <string>
#include <string_view>

namespace dos {

// A name for a temporary file in the DOS directory `dir` (empty, or ending
// in '\' or ':'): `dir`, the prefix (up to three letters), five digits and
// the extension ("LZH04711.$$$"). Each call gives the next candidate of a
// sequence that differs between processes, so that two programs working
// in one directory rarely try the same name; the caller creates the file
// without overwriting (CreateNew) and asks again when it exists.
std::string TemporaryName(std::string_view dir, std::string_view prefix, std::string_view ext);

}  // namespace dos
