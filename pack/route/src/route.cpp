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
// quiet lookup) it gives up, saying nothing.
enum class Manner { Loud, Quiet };
struct GaveUp {};

[[noreturn]] void Stop(Manner manner, const std::string& text) {
    if (manner == Manner::Quiet) throw GaveUp{};
    Say(text);
    dos::Halt(3);
}

std::optional<char> FromRouteFile(const std::string& address, Manner manner) {
    dos::TextFile file;
    if (file.Reset(kRouteFile) != 0) Stop(manner, "ERROR: Could not open ROUTE.CFG file.");
    RouteFlagScan scan(address);
    while (!file.Eof()) {
        std::string line;
        if (file.ReadLine(line) != 0) Stop(manner, "ERROR: Could not read ROUTE.CFG file.");
        scan.Line(line);
    }
    if (EndedByFailure(file)) Stop(manner, "ERROR: Could not read ROUTE.CFG file.");
    file.Close();
    return scan.Flag();
}

// A quiet search of the list answers nothing where a read fails.
std::optional<char> FromNodeList(const std::string& address, Manner manner) {
    dos::TextFile file;
    if (file.Reset(kNodeListFile) != 0) Stop(manner, "ERROR: Cannot open NODES.CTL file.");
    std::optional<NodeEntry> entry;
    if (manner == Manner::Quiet) {
        entry = FindNodeEntryQuietly(file, address);
    } else if (NodeEntry found; FindNodeEntry(file, address, found)) {
        entry = std::move(found);
    }
    file.Close();
    if (!entry) return std::nullopt;
    return entry->MailFlag;
}

std::optional<char> FromPackList(const std::string& address, Manner manner) {
    dos::TextFile file;
    if (file.Reset(kPackListFile) != 0) Stop(manner, "ERROR: Cannot open ZAVPACK.CFG file.");
    std::optional<char> flag;
    while (!flag && !file.Eof()) {
        std::string line;
        if (file.ReadLine(line) != 0) Stop(manner, "ERROR: Could not read ZAVPACK.CFG correctly.");
        flag = PackListLineFlag(line, address);
    }
    if (!flag && EndedByFailure(file)) Stop(manner, "ERROR: Could not read ZAVPACK.CFG correctly.");
    file.Close();
    if (!flag) {
        if (manner == Manner::Loud) Say("Mail flag not listed for " + address + " defaulting to HOLD.");
        flag = 'H';
    }
    return flag;
}

// The flag the sources give, in their order: ZAVPACK.CFG alone while it
// exists, else ROUTE.CFG and then NODES.CTL.
std::optional<char> Lookup(const std::string& address, Manner manner) {
    if (FileExists(kPackListFile)) return FromPackList(address, manner);
    std::optional<char> flag;
    if (FileExists(kRouteFile)) flag = FromRouteFile(address, manner);
    if (!flag) flag = FromNodeList(address, manner);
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
    const std::optional<char> letter = Letter(Lookup(address, Manner::Loud));
    if (!letter) {
        Say("Could not figure mail flag for " + address + " defaulting to HOLD.");
        return 'H';
    }
    return *letter;
}

std::optional<char> PeekMailFlag(uint16_t zone, uint16_t net, uint16_t node) {
    try {
        const std::optional<char> flag = Lookup(AddressText(zone, net, node), Manner::Quiet);
        if (!flag) return std::nullopt;  // the node list lacks it (or could not be read)
        return Letter(flag).value_or('H');
    } catch (const GaveUp&) {
        return std::nullopt;
    }
}

}  // namespace zav
