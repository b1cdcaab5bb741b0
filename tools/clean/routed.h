// What the routed-files directory is cleaned of: the game's transfer-file
// patterns in the order they are worked through, and the names that stay
// there whatever happens.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace zav::clean {

struct RoutedPattern {
    const char* mask;   // appended to the directory
    const char* label;  // appended to the "Cleaning up" line
};

inline constexpr std::array<RoutedPattern, 7> kRoutedPatterns{{
    {"*.MSG", " (*.MSG files)"},
    {"*.RET", " (*.RET files)"},
    {"*.REP", " (*.REP files)"},
    {"*.SPY", " (*.SPY files)"},
    {"*.ATK", " (*.ATK files)"},
    {"*.(I)", " (*.(I) files)"},
    {"*.ZAV", " (*.ZAV files)"},
}};

// The own report file (own code + ".REP"), LOCAL.ATK, COMMENTS.SPY,
// CONFIG.ZAV and USERON.ZAV belong to the running game and are never
// removed from the routed-files directory. The name is compared upper-cased.
bool IsKeptRoutedName(std::string_view fileName, std::string_view ownCode);

}  // namespace zav::clean
