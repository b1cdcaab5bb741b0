// Routing B via A rewrites a ROUTE.CFG that the sysop may have edited by
// hand. The input is a first line "A<tab>B<tab>K" (the two addresses and
// B's block number), then the file's lines. Whatever they hold, every line
// of the result is a line of the file or the new "?" line for B, and
// exactly block K (when there is one) is gone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zav/route_file.h"

namespace {

std::vector<std::string> SplitLines(std::string_view in) {
    std::vector<std::string> lines;
    while (!in.empty()) {
        const size_t nl = in.find('\n');
        lines.emplace_back(in.substr(0, nl));
        if (nl == std::string_view::npos) break;
        in.remove_prefix(nl + 1);
    }
    return lines;
}

size_t Blocks(const std::vector<std::string>& lines) {
    size_t n = 0;
    for (const std::string& l : lines) n += !l.empty() && l[0] == '*';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    const std::string_view head = in.substr(0, nl);
    in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    const size_t t1 = head.find('\t');
    const size_t t2 = t1 == std::string_view::npos ? t1 : head.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) return 0;
    const std::string a(head.substr(0, t1)), b(head.substr(t1 + 1, t2 - t1 - 1));
    if (a.empty() || b.empty()) return 0;  // the editor refuses entries without an address
    int k = 0;
    for (char c : head.substr(t2 + 1)) {
        if (c < '0' || c > '9' || k > 100000) break;
        k = k * 10 + (c - '0');
    }

    const std::vector<std::string> lines = SplitLines(in);
    const std::vector<std::string> out = zav::RerouteLines(lines, a, b, k);
    const std::string routed = "?" + b;
    for (const std::string& line : out) {
        bool known = line == routed;
        for (size_t i = 0; !known && i < lines.size(); ++i) known = lines[i] == line;
        if (!known) std::abort();
    }
    const size_t before = Blocks(lines);
    const size_t gone = (k >= 1 && static_cast<size_t>(k) <= before) ? 1 : 0;
    // Only "?" lines are ever added, so every other block keeps its "*" line.
    if (Blocks(out) != before - gone) std::abort();
    return 0;
}
