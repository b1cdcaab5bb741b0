#include "directories.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/files.h"
#include "zav/text.h"

namespace zav::setup {

int MakeDirectoryOnCurrentDrive(const std::string& normalisedPath, std::string& made) {
    std::string name = normalisedPath;
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    made = UpperText(name);
    if (name.empty()) return dos::kAccessDenied;
    return dos::MakeDirectory(name);
}

namespace {

std::optional<std::filesystem::path> HostDirectory(const std::string& dosPath) {
    std::string path = dosPath.empty() ? std::string(".") : dosPath;
    const bool driveRoot = path.size() == 3 && path[1] == ':';
    if (path.size() > 1 && !driveRoot && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const dos::Resolved r = dos::ResolveExisting(path);
    if (!r.exists || r.host.empty()) return std::nullopt;
    std::error_code ec;
    auto canonical = std::filesystem::canonical(r.host, ec);
    if (ec) return std::nullopt;
    return canonical;
}

}  // namespace

bool DirectoryIsOrHolds(const std::string& outer, const std::string& inner) {
    const auto o = HostDirectory(outer);
    const auto i = HostDirectory(inner);
    if (!o || !i) return false;
    auto oi = o->begin();
    auto ii = i->begin();
    for (; oi != o->end(); ++oi, ++ii) {
        if (ii == i->end() || *oi != *ii) return false;
    }
    return true;
}

}  // namespace zav::setup
