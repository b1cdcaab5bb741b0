// Removing stale transfer files from one directory: every entry that a
// directory search finds is announced and deleted unless the caller keeps
// it. A deletion that fails is passed over without a word.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zav::clean {

// Searches dir + mask with the attribute mask and deletes what is found,
// except names for which keep answers true. Each deletion is announced on
// standard output as "   ■ Deleting: " + dir + name, with dir as given.
// The names are collected before the first deletion, so removing entries
// cannot disturb the search. Subdirectories that a search returns are
// announced like files but never removed (DOS cannot delete a directory as
// a file), and "." and ".." are left alone.
void SweepDirectory(const std::string& dir, const std::string& mask, uint8_t attrMask,
                    const std::function<bool(const std::string& name)>& keep);

}  // namespace zav::clean
