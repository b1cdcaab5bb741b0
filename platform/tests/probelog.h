// The key log of the screen probe with its poll counts ("P<n>;", step P)
// taken out: the counts in order, and the rest of the log as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace probelog {

inline std::vector<uint64_t> TakePollCounts(std::string& log) {
    std::vector<uint64_t> counts;
    std::string rest;
    for (size_t i = 0; i < log.size();) {
        size_t end = i + 1;
        while (log[i] == 'P' && end < log.size() && log[end] >= '0' && log[end] <= '9') ++end;
        if (end > i + 1 && end < log.size() && log[end] == ';') {
            counts.push_back(std::stoull(log.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else {
            rest += log[i++];
        }
    }
    log = rest;
    return counts;
}

}  // namespace probelog
