// Setup's ROUTE.CFG: creating it from the node list and routing one system
// via another, always through ROUTE.$$$ with ROUTE.BAK kept.
#include "zav/route_file.h"

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/replace.h"
#include "dos/runtime.h"
#include "dos/textfile.h"
#include "zav/gameconfig.h"
#include "zav/text.h"

namespace zav {

namespace {

bool Marked(const std::string& line, char marker) { return !line.empty() && line[0] == marker; }

bool Holds(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
}

// Every entry of NODES.CTL in order. A line that cannot be read ends the
// program with the node list error report, as for every reader of the list.
std::vector<NodeEntry> ReadAllNodes() {
    std::vector<NodeEntry> entries;
    dos::TextFile file;
    dos::CheckIo(file.Reset(kNodeListFile));
    while (!file.Eof()) entries.push_back(ReadNodeEntry(file));
    // A read failure looks like the end; a further read tells them apart.
    std::string rest;
    if (file.ReadLine(rest) != 0) ReportNodeListError(kNodeAddress);
    file.Close();
    return entries;
}

std::vector<std::string> ReadLines(const std::string& name) {
    std::vector<std::string> lines;
    dos::TextFile file;
    dos::CheckIo(file.Reset(name));
    while (!file.Eof()) {
        std::string line;
        dos::CheckIo(file.ReadLine(line));
        lines.push_back(std::move(line));
    }
    std::string rest;
    dos::CheckIo(file.ReadLine(rest));
    file.Close();
    return lines;
}

// Writes the lines (each with CR LF) to a new file and forces it to the
// disk; on failure the partial file is removed. Answers a DOS error number.
int WriteWhole(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    dos::File file;
    int rc = file.Create(name);
    if (rc != 0) return rc;
    rc = file.Write(bytes.data(), bytes.size());
    if (rc == 0) rc = file.Flush();
    if (const int closed = file.Close(); rc == 0) rc = closed;
    if (rc != 0) EraseFile(name);
    return rc;
}

// Blocks for every entry whose squeezed address equals the address given,
// with the sysop's answers; none when the sysop left.
std::optional<std::vector<std::string>> AskBlocks(const std::vector<NodeEntry>& entries,
                                                  const std::string& address,
                                                  std::string& akaDefault,
                                                  const RouteQuestion& ask) {
    std::vector<std::string> lines;
    const std::string wanted = SqueezeText(address);
    for (const NodeEntry& entry : entries) {
        if (SqueezeText(entry.Address) != wanted) continue;
        const std::optional<RouteAnswers> answers = ask(entry, akaDefault);
        if (!answers) return std::nullopt;
        akaDefault = answers->Aka;
        for (std::string& l : RouteBlockLines(entry.BbsName, answers->Aka, entry.Address,
                                              static_cast<char>(UpCaseChar(answers->MailFlag))))
            lines.push_back(std::move(l));
    }
    return lines;
}

RouteResult Failed(int error) {
    return {RouteChange::Failed, error == 0 ? static_cast<int>(dos::kDiskWriteError) : error, 0};
}

// The number names an entry that has an address to work with.
bool UsableEntry(const std::vector<NodeEntry>& entries, int number) {
    return number >= 1 && number <= static_cast<int>(entries.size()) &&
           !SqueezeText(entries[number - 1].Address).empty();
}

}  // namespace

std::vector<std::string> RouteFileHeader(const std::string& dateText) {
    return {"; Route.CFG file created by ZAV Setup - " + dateText,
            "; Please note that comments will not be updated by ZAVSetup",
            "; If a comment is incorect then it is up to you to change it.",
            "; Comments won't affect the game in any way.",
            ";"};
}

std::vector<std::string> RouteBlockLines(const std::string& bbsName, const std::string& aka,
                                         const std::string& address, char mailFlag) {
    return {"; " + bbsName, "*" + aka, "%" + address, std::string("#") + mailFlag, "?" + address, ";"};
}

int RouteBlockNumber(const std::vector<std::string>& lines, const std::string& address) {
    int block = 0;
    for (const std::string& line : lines) {
        if (Marked(line, '*')) ++block;
        if (Marked(line, '%') && Holds(line, address)) return block;
    }
    return 0;
}

bool HasRouteSystem(const std::vector<std::string>& lines, const std::string& address) {
    for (const std::string& line : lines) {
        if (Marked(line, '%') && Holds(line, address)) return true;
    }
    return false;
}

std::vector<std::string> RerouteLines(const std::vector<std::string>& lines, const std::string& a,
                                      const std::string& b, int k) {
    std::vector<std::string> out;
    const size_t n = lines.size();
    size_t i = 0;
    int block = 0;
    while (i < n) {
        // A "?" line naming B goes; the line after it takes its place.
        // Lines naming B one after another all go, so that B is left routed
        // through no other system.
        while (i < n && Marked(lines[i], '?') && Holds(lines[i], b)) ++i;
        if (i >= n) break;
        const std::string& line = lines[i++];

        if (Marked(line, '*')) {
            ++block;
            if (k != 0 && block == k) {
                // B's own block goes, up to the next "*" line or the end.
                while (i < n && !Marked(lines[i], '*')) ++i;
                continue;
            }
        }
        if (Marked(line, '%') && Holds(line, a)) {
            out.push_back(line);
            // Copied up to the block's first "?" line, then B follows it.
            // The copy stops at the next block's "*" line, which is counted
            // as every block is, so that the right block is dropped later.
            while (i < n && !Marked(lines[i], '*')) {
                const std::string& next = lines[i++];
                out.push_back(next);
                if (Marked(next, '?')) {
                    out.push_back("?" + b);
                    break;
                }
            }
            continue;
        }
        out.push_back(line);
    }
    return out;
}

RouteResult CreateRouteFile(const RouteQuestion& ask, const RouteMayWrite& mayWrite) {
    if (!FileExists(kNodeListFile)) return {RouteChange::NoNodeList, 0, 0};
    if (!FileExists(kGameConfigFile)) return {RouteChange::NoGameConfig, 0, 0};
    GameConfig config;
    LoadGameConfig(config);
    std::string akaDefault = config.OwnAddress;

    std::vector<std::string> lines = RouteFileHeader(DateText());
    for (const NodeEntry& entry : ReadAllNodes()) {
        const std::optional<RouteAnswers> answers = ask(entry, akaDefault);
        if (!answers) return {RouteChange::Abandoned, 0, 0};
        akaDefault = answers->Aka;
        for (std::string& l : RouteBlockLines(entry.BbsName, answers->Aka, entry.Address,
                                              static_cast<char>(UpCaseChar(answers->MailFlag))))
            lines.push_back(std::move(l));
    }
    lines.push_back(kRouteFileEnd);
    if (mayWrite && !mayWrite()) return {RouteChange::Abandoned, 0, 0};

    // The file appears complete or not at all.
    if (const int rc = WriteWhole(kRouteTemp, lines); rc != 0) return Failed(rc);
    if (const int rc = dos::RenameFile(kRouteTemp, kRouteFile); rc != 0) {
        EraseFile(kRouteTemp);
        return Failed(rc);
    }
    if (const auto cwd = dos::CurrentDirectory()) dos::SyncDirectory(*cwd);
    return {RouteChange::Done, 0, 0};
}

RouteResult RouteVia(int uplink, int routed, const RouteQuestion& ask, const RouteMayWrite& mayWrite) {
    if (!FileExists(kRouteFile) || !FileExists(kNodeListFile) || !FileExists(kGameConfigFile))
        return {RouteChange::NotChanged, 0, 0};
    const std::vector<NodeEntry> entries = ReadAllNodes();
    // An address that is missing would be found in every line.
    for (const int number : {uplink, routed}) {
        if (!UsableEntry(entries, number)) return {RouteChange::NoSuchEntry, 0, number};
    }
    GameConfig config;
    LoadGameConfig(config);
    std::string akaDefault = config.OwnAddress;
    const std::string& a = entries[uplink - 1].Address;
    const std::string& b = entries[routed - 1].Address;

    std::vector<std::string> lines = ReadLines(kRouteFile);
    const int k = RouteBlockNumber(lines, b);
    const bool uplinkListed = HasRouteSystem(lines, a);

    // Every question is answered before any file changes, so leaving one
    // changes nothing.
    std::vector<std::string> appended, fresh;
    if (uplink != routed && !uplinkListed) {
        auto blocks = AskBlocks(entries, a, akaDefault, ask);
        if (!blocks) return {RouteChange::Abandoned, 0, 0};
        appended = std::move(*blocks);
    }
    if (uplink == routed) {
        auto blocks = AskBlocks(entries, a, akaDefault, ask);
        if (!blocks) return {RouteChange::Abandoned, 0, 0};
        fresh = std::move(*blocks);
    }
    if (mayWrite && !mayWrite()) return {RouteChange::Abandoned, 0, 0};

    // The uplink's new blocks belong to ROUTE.CFG itself (and so to the
    // backup): the longer file takes the old one's place in one step.
    if (!appended.empty()) {
        lines.insert(lines.end(), appended.begin(), appended.end());
        if (const int rc = WriteWhole(kRouteTemp, lines); rc != 0) return Failed(rc);
        if (const int rc = dos::ReplaceFile(kRouteTemp, kRouteFile); rc != 0) {
            EraseFile(kRouteTemp);
            return Failed(rc);
        }
    }

    std::vector<std::string> changed = RerouteLines(lines, a, b, k);
    changed.insert(changed.end(), fresh.begin(), fresh.end());
    if (const int rc = WriteWhole(kRouteTemp, changed); rc != 0) return Failed(rc);

    EraseFile(kRouteBackup);
    if (const int rc = dos::RenameFile(kRouteFile, kRouteBackup); rc != 0) {
        EraseFile(kRouteTemp);
        return Failed(rc);
    }
    if (const int rc = dos::RenameFile(kRouteTemp, kRouteFile); rc != 0) {
        dos::RenameFile(kRouteBackup, kRouteFile);  // put the old file back
        EraseFile(kRouteTemp);
        return Failed(rc);
    }
    if (const auto cwd = dos::CurrentDirectory()) dos::SyncDirectory(*cwd);
    return {RouteChange::Done, 0, 0};
}

}  // namespace zav
