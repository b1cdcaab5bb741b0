// The packer's mail flag for a destination, from ZAVPACK.CFG, ROUTE.CFG or
// NODES.CTL.
#include "zav/route.h"

#include "dos/runtime.h"
#include "dos/stdout.h"
#include "dos/textfile.h"
#include "zav/nodelist.h"
#include "zav/text.h"

namespace zav {

namespace {

// A read failure makes the text file look ended; a further read tells the
// two apart (at the true end it gives an empty line and no error).
bool EndedByFailure(dos::TextFile& file) {
    std::string rest;
    return file.ReadLine(rest) != 0;
}

void Say(const std::string& text) { dos::StdWriteLine("\xFE " + text); }

// How a lookup meets what would stop the program: it stops it, or (a
// quiet lookup) it answers no flag and says nothing.
enum class Manner { Loud, Quiet };

std::optional<char> Stop(Manner manner, const std::string& text) {
    if (manner == Manner::Quiet) return std::nullopt;
    Say(text);
    dos::Halt(3);
}

std::optional<char> FromRouteFile(const std::string& address, Manner manner) {
    dos::TextFile file;
    if (file.Reset(kRouteFile) != 0) return Stop(manner, "ERROR: Could not open ROUTE.CFG file.");
    RouteFlagScan scan(address);
    while (!file.Eof()) {
        std::string line;
        if (file.ReadLine(line) != 0) return Stop(manner, "ERROR: Could not read ROUTE.CFG file.");
        scan.Line(line);
    }
    if (EndedByFailure(file)) return Stop(manner, "ERROR: Could not read ROUTE.CFG file.");
    file.Close();
    return scan.Flag();
}

std::optional<char> FromNodeList(const std::string& address) {
    dos::TextFile file;
    if (file.Reset(kNodeListFile) != 0) Stop(Manner::Loud, "ERROR: Cannot open NODES.CTL file.");
    NodeEntry entry;
    const bool found = FindNodeEntry(file, address, entry);
    file.Close();
    if (!found) return std::nullopt;
    return entry.MailFlag;
}

std::optional<char> FromPackList(const std::string& address, Manner manner) {
    dos::TextFile file;
    if (file.Reset(kPackListFile) != 0) return Stop(manner, "ERROR: Cannot open ZAVPACK.CFG file.");
    std::optional<char> flag;
    while (!flag && !file.Eof()) {
        std::string line;
        if (file.ReadLine(line) != 0) return Stop(manner, "ERROR: Could not read ZAVPACK.CFG correctly.");
        flag = PackListLineFlag(line, address);
    }
    if (!flag && EndedByFailure(file)) return Stop(manner, "ERROR: Could not read ZAVPACK.CFG correctly.");
    file.Close();
    if (!flag) {
        if (manner == Manner::Loud) Say("Mail flag not listed for " + address + " defaulting to HOLD.");
        flag = 'H';
    }
    return flag;
}

// The flag letter of a flag found (C, H, I or N), or none.
std::optional<char> Letter(std::optional<char> flag) {
    const char letter = flag ? static_cast<char>(UpCaseChar(static_cast<uint8_t>(*flag))) : '\0';
    if (letter != 'C' && letter != 'H' && letter != 'I' && letter != 'N') return std::nullopt;
    return letter;
}

}  // namespace

void RouteFlagScan::Line(const std::string& line) {
    if (line.empty()) return;
    if (line[0] == '%') {
        selected_ = line.find(address_) != std::string::npos;
    } else if (line[0] == '#' && selected_ && line.size() >= 2) {
        flag_ = line[1];
    }
}

std::optional<char> PackListLineFlag(const std::string& line, const std::string& addressText) {
    if (line.size() < 2 || line.find(addressText) == std::string::npos) return std::nullopt;
    if (line.find(',') != line.size() - 2) return std::nullopt;
    return line.back();
}

char MailFlagFor(uint16_t zone, uint16_t net, uint16_t node) {
    const std::string address = AddressText(zone, net, node);
    const bool packList = FileExists(kPackListFile);
    std::optional<char> flag;
    if (!packList) {
        if (FileExists(kRouteFile)) flag = FromRouteFile(address, Manner::Loud);
        if (!flag) flag = FromNodeList(address);
    } else {
        flag = FromPackList(address, Manner::Loud);
    }
    const std::optional<char> letter = Letter(flag);
    if (!letter) {
        Say("Could not figure mail flag for " + address + " defaulting to HOLD.");
        return 'H';
    }
    return *letter;
}

std::optional<char> PeekMailFlag(uint16_t zone, uint16_t net, uint16_t node) {
    const std::string address = AddressText(zone, net, node);
    std::optional<char> flag;
    if (FileExists(kPackListFile)) {
        flag = FromPackList(address, Manner::Quiet);
        if (!flag) return std::nullopt;
    } else {
        if (FileExists(kRouteFile)) flag = FromRouteFile(address, Manner::Quiet);
        if (!flag) {
            dos::TextFile file;
            if (file.Reset(kNodeListFile) != 0) return std::nullopt;
            const std::optional<NodeEntry> entry = FindNodeEntryQuietly(file, address);
            if (!entry) return std::nullopt;
            flag = entry->MailFlag;
        }
    }
    return Letter(flag).value_or('H');
}

}  // namespace zav
