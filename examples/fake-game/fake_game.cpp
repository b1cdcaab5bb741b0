// A stand-in for the game's inter-BBS turn, for the examples: run in a game
// directory, it writes transfer files for every BBS of NODES.CTL into that
// BBS's directory and, for each file, the netmail message that attaches it,
// as the game does (from-name with "ZAV", local, file attached).
//
//   fakegame TURN [COUNT]
//
// TURN (1..999) goes into the file names, COUNT (1..26, default 3) is the
// number of files per BBS. Names: this BBS's code, the turn in three
// digits, the file's number in two digits, and one of the game's
// extensions (REP, RET, SPY, ATK in turn), e.g. AAA00101.REP.
#include <cstdio>
#include <string>
#include <vector>

#include "dos/file.h"
#include "dos/stdout.h"
#include "dos/textfile.h"
#include "zav/gameconfig.h"
#include "zav/netmail.h"
#include "zav/nodelist.h"
#include "zav/text.h"

namespace {

bool ParseAddress(const std::string& text, zav::NetAddress& a) {
    unsigned zone = 0, net = 0, node = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u:%u/%u%c", &zone, &net, &node, &tail) != 3) return false;
    if (zone > 0xFFFF || net > 0xFFFF || node > 0xFFFF) return false;
    a.Zone = static_cast<uint16_t>(zone);
    a.Net = static_cast<uint16_t>(net);
    a.Node = static_cast<uint16_t>(node);
    return true;
}

std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

int Fail(const std::string& text) {
    dos::StdWriteLine(zav::NoticeText(text));
    return 1;
}

// Some lines of turn data; repetitive, as the game's reports are.
std::string TurnData(const std::string& kind, const std::string& from, const std::string& to, int turn) {
    std::string s = "Zavorra " + kind + " file, turn " + std::to_string(turn) + ", from " + from + " to " + to + "\r\n";
    for (int i = 1; i <= 40; ++i) {
        s += "Empire " + Digits(i, 2) + ": planets " + std::to_string(100 + i * 7 % 50) + ", fleet " +
             std::to_string(i * 13 % 97) + ", score " + std::to_string(1000 * i + turn) + "\r\n";
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t turn = 0, count = 3;
    if (argc < 2 || !zav::ParseNumber(argv[1], turn) || turn < 1 || turn > 999 ||
        (argc > 2 && (!zav::ParseNumber(argv[2], count) || count < 1 || count > 26))) {
        dos::StdWriteLine("Usage: fakegame TURN [COUNT]");
        return 1;
    }
    zav::GameConfig config;
    if (!zav::LoadGameConfig(config)) return Fail("ZAV.CFG not found.");
    zav::NetAddress own;
    if (!ParseAddress(config.OwnAddress, own)) return Fail("No own address in ZAV.CFG.");
    std::string netmail = config.NetmailDir;
    if (!zav::CheckPath(netmail)) return Fail("No netmail directory " + config.NetmailDir);
    zav::Netmail().NetmailPath = netmail;
    zav::Netmail().AlwaysIntl = zav::IsYes(config.UseIntl);
    const std::string code = zav::UpperText(config.BbsCode.substr(0, 3));

    dos::TextFile nodes;
    if (nodes.Reset(zav::kNodeListFile) != 0) return Fail("NODES.CTL not found.");
    std::vector<zav::NodeEntry> entries;
    while (!nodes.Eof()) {
        zav::NodeEntry e = zav::ReadNodeEntry(nodes);
        if (!e.Address.empty()) entries.push_back(e);
    }
    nodes.Close();

    static const char* const kKinds[] = {"REP", "RET", "SPY", "ATK"};
    for (const zav::NodeEntry& e : entries) {
        zav::NetAddress dest;
        if (!ParseAddress(e.Address, dest)) continue;
        std::string dir = e.Directory;
        if (!zav::CheckPath(dir)) return Fail("No directory " + e.Directory + " for " + e.Address);
        for (int i = 1; i <= count; ++i) {
            const std::string kind = kKinds[(i - 1) % 4];
            const std::string path = dir + code + Digits(turn, 3) + Digits(i, 2) + "." + kind;
            const std::string data = TurnData(kind, config.OwnAddress, e.Address, turn);
            dos::File f;
            if (f.Create(path) != 0 || f.Write(data.data(), data.size()) != 0 || f.Close() != 0)
                return Fail("Could not write " + path);
            const zav::NetmailWritten m = zav::WriteNetmail(
                "Zavorra", "ZAV Inter-BBS", path, dest, own, zav::MsgPriority::Normal, zav::MsgKind::FileAttach,
                zav::MsgFileFlag::KillSent, false, false);
            if (m.Failed) return Fail("Could not write netmail for " + path);
            dos::StdWriteLine(zav::NoticeText(path + " for " + e.Address + " attached by " + m.Path));
        }
    }
    dos::StdFlush();
    return 0;
}
