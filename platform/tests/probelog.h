// The key log of the screen probe with its poll counts ("P<n>;", step P)
// taken out: the counts in order, and the rest of the log as it was.
#pragma once
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace probelog {

inline std::vector<uint64_t> TakePollCounts(std::string& log) {
    static const std::regex count("P([0-9]+);");
    std::vector<uint64_t> counts;
    for (std::sregex_iterator it(log.begin(), log.end(), count), end; it != end; ++it)
        counts.push_back(std::stoull((*it)[1].str()));
    log = std::regex_replace(log, count, "");
    return counts;
}

}  // namespace probelog
