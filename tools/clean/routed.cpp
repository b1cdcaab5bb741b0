/*
 * Decides by comparing whole names whether a file must stay in the routed-files directory.
 */
#include "routed.h"

#include "zav/text.h"

namespace zav::clean {

bool IsKeptRoutedName(std::string_view fileName, std::string_view ownCode) {
    static constexpr std::array<std::string_view, 4> kFixed{"LOCAL.ATK", "COMMENTS.SPY", "CONFIG.ZAV",
                                                            "USERON.ZAV"};
    std::string name = UpperText(fileName);
    // Own code "XYZ" keeps XYZ.REP, but not XYZ0001.REP.
    if (name == UpperText(ownCode) + ".REP") return true;
    for (auto kept : kFixed)
        if (name == kept) return true;
    return false;
}

}  // namespace zav::clean
