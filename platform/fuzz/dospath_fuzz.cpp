// DOS paths and file masks come from outside (configuration lines, netmail
// attach lists, command lines), the drive table from the environment. The
// input's first line is a drive table; every further line is one request:
//   F path    full DOS path          E path   resolve an existing entry
//   C path    resolve for creating   D path   change directory
//   S mask    directory search       W pattern|name   wildcard match
// The requests run against a fixed small tree mapped as C: and D:.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "dos/drives.h"
#include "dos/files.h"
#include "fuzzsupport.h"

namespace {

std::string fixedTable;

// A full DOS path is "X:\" and components that are neither "." nor "..",
// separated by single backslashes, with no forward slash and no lower case.
bool WellFormed(const std::string& p) {
    if (p.size() < 3 || p[0] < 'A' || p[0] > 'Z' || p[1] != ':' || p[2] != '\\') return false;
    if (p.size() > 3 && p.back() == '\\') return false;
    size_t i = 3;
    while (i < p.size()) {
        size_t j = p.find('\\', i);
        if (j == std::string::npos) j = p.size();
        std::string_view c(p.data() + i, j - i);
        if (c.empty() || c == "." || c == "..") return false;
        i = j + 1;
    }
    for (char ch : p)
        if (ch == '/' || (ch >= 'a' && ch <= 'z')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& s = fuzzsupport::Scratch::Get();
    namespace fs = std::filesystem;
    for (const char* d : {"Game/Sub", "d/Inbound", "MixedCase"}) fs::create_directories(s.Path(d));
    s.Put("Game/Config.zav", "config");
    s.Put("Game/zav.dat", "data");
    s.Put("Game/.hidden", "h");
    s.Put("d/Inbound/PKT00001.ZAV", "pkt");
    s.Put("MixedCase/Long File Name.Text", "x");
    fixedTable = "C=" + s.Dir() + ";D=" + s.Path("d");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    const std::string table(in.substr(0, nl));

    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    dos::LoadDriveTable(table);
    if (dos::DriveExists(0) || dos::DriveExists(27) || dos::DriveRoot(-1)) std::abort();
    for (int d = 1; d <= 26; ++d) {
        const bool present = dos::DriveExists(d);
        if (present != dos::DriveRoot(d).has_value()) std::abort();
        if (present != dos::CurrentDirectory(d).has_value()) std::abort();
    }
    dos::LoadDriveTable(fixedTable);

    size_t pos = nl == std::string_view::npos ? in.size() : nl + 1;
    int requests = 0;
    while (pos < in.size() && requests++ < 16) {
        size_t e = in.find('\n', pos);
        if (e == std::string_view::npos) e = in.size();
        const std::string_view line = in.substr(pos, e - pos);
        pos = e + 1;
        if (line.empty()) continue;
        const std::string arg(line.substr(1));
        switch (line[0]) {
            case 'F': {
                auto full = dos::FullDosPath(arg);
                if (full) {
                    if (!WellFormed(*full)) std::abort();
                    if (dos::FullDosPath(*full) != full) std::abort();
                }
                break;
            }
            case 'E': {
                dos::Resolved r = dos::ResolveExisting(arg);
                if ((r.error == 0) != !r.host.empty()) std::abort();
                break;
            }
            case 'C': dos::ResolveForCreate(arg); break;
            case 'D':
                if (dos::ChangeDirectory(arg) == 0 && !dos::CurrentDirectory(0)) std::abort();
                break;
            case 'S': {
                dos::SearchRec rec;
                int found = 0;
                for (int r = dos::FindFirst(arg, dos::kAnyFile, rec); r == 0 && found < 64; r = dos::FindNext(rec))
                    ++found;
                break;
            }
            case 'W': {
                const size_t bar = arg.find('|');
                if (bar != std::string::npos) dos::WildcardMatch(arg.substr(0, bar), arg.substr(bar + 1));
                break;
            }
            default: break;
        }
    }
    if (!ec) std::filesystem::current_path(cwd, ec);
    return 0;
}
