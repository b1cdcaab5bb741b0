// A small game directory for tests that run the programs: ZAV.CFG naming
// its folders on a drive G: (the temporary tree), NODES.CTL with one linked
// BBS, an old-form CONFIG.ZAV, one empty-ish ZAV.DAT record, a stale
// transfer file in the node directory and one game attach waiting in the
// netmail folder.
#pragma once
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace gametest {

namespace fs = std::filesystem;

inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A game attach: from "ZAV", local, file attached, 1:100/1 to 1:100/2.
inline std::string GameAttach(const std::string& subject) {
    std::string h(190, '\0');
    h.replace(0, 3, "ZAV");
    h.replace(36, 7, "Zavorra");
    h.replace(72, subject.size(), subject);
    h.replace(144, 19, "03 Jan 93  09:05:07");
    h[166] = 2;    // destination node
    h[168] = 1;    // origin node
    h[172] = 100;  // origin net
    h[174] = 100;  // destination net
    h[176] = 1;    // destination zone
    h[178] = 1;    // origin zone
    const uint16_t attr = 0x0191;
    h[186] = static_cast<char>(attr & 0xFF);
    h[187] = static_cast<char>(attr >> 8);
    return h + "\x01INTL 1:100/2 1:100/1\r\n";
}

// The tree below root; paths in ZAV.CFG are on the given drive letter,
// which the caller maps to root.
inline void MakeGame(const fs::path& root, char drive = 'G') {
    for (const char* d : {"game", "net", "in", "route", "veg"}) fs::create_directories(root / d);
    const auto dos = [&](const std::string& d) { return std::string(1, drive) + ":\\" + d + "\\"; };
    testsupport::WriteFile(root / "game" / "ZAV.CFG",
                           CrLf({"", "1:100/1", dos("GAME"), dos("NET"), dos("IN"), "SOL", "No", "5", "10", "10",
                                 "3", "Yes", "0", "No", "Yes", "1", "10000", dos("ROUTE"), "Yes", "No", "Other",
                                 "Yes", "200", "5000000"}));
    testsupport::WriteFile(root / "game" / "NODES.CTL", CrLf({"1:100/2", "Vega Outpost", "VEG", dos("VEG"), "H"}));
    testsupport::WriteFile(root / "game" / "CONFIG.ZAV", std::string("\x05\0\0\0\x07\0\0\0", 8));
    testsupport::WriteFile(root / "game" / "ZAV.DAT", std::string(616, '\0'));
    testsupport::WriteFile(root / "veg" / "SOL00099.REP", "stale\r\n");
    testsupport::WriteFile(root / "route" / "SOL00101.REP", "turn\r\n");
    testsupport::WriteFile(root / "net" / "2.msg", GameAttach(std::string(1, drive) + ":\\ROUTE\\SOL00101.REP"));
}

// Options for running a program in the game directory with none of the
// caller's settings: no settings variables, a home of the tree's own.
inline testsupport::RunOptions InGame(const fs::path& root) {
    testsupport::RunOptions o;
    o.cwd = root / "game";
    o.unsetEnv = {"ZAV_DRIVES", "ZAV_ATTACH_PATHS", "ZAV_SETTINGS", "ZAV_FOSSIL", "ZAVPACK_CRASH_AFTER",
                  "XDG_CONFIG_HOME"};
    o.env = {{"ZAV_CLOCK", "2024-03-04 22:00:00"}, {"HOME", (root / "home").string()}};
    o.noStdin = true;
    return o;
}

}  // namespace gametest
