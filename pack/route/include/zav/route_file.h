// Setup's side of ROUTE.CFG: a new file made from the node list, and the one
// change that routes system B via system A. Every change is written to
// ROUTE.$$$ and swapped in, the previous file kept as ROUTE.BAK; a change
// that is refused or abandoned leaves every file as it was.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zav/nodelist.h"
#include "zav/route.h"

namespace zav {

constexpr const char* kRouteTemp = "ROUTE.$$$";
constexpr const char* kRouteBackup = "ROUTE.BAK";
constexpr const char* kRouteFileEnd = "; End of File";

// The five lines a new ROUTE.CFG begins with, the first ending in the date.
std::vector<std::string> RouteFileHeader(const std::string& dateText);

// An entry's six lines: "; " name, "*" AKA, "%" address, "#" flag, "?"
// address, ";".
std::vector<std::string> RouteBlockLines(const std::string& bbsName, const std::string& aka,
                                         const std::string& address, char mailFlag);

// Which block the first "%" line containing the address belongs to,
// counting blocks by their "*" lines from 1; 0 when no "%" line holds it.
int RouteBlockNumber(const std::vector<std::string>& lines, const std::string& address);

// Whether any "%" line contains the address.
bool HasRouteSystem(const std::vector<std::string>& lines, const std::string& address);

// The lines of ROUTE.CFG once B goes via A (block K being B's own block,
// 0 for none): every "?" line holding B is dropped, block K is dropped from
// its "*" line to the next "*" line (or the end), and "?" + B follows the
// first "?" line after each "%" line holding A. Every test is a substring
// test on the whole line.
std::vector<std::string> RerouteLines(const std::vector<std::string>& lines,
                                      const std::string& uplinkAddress,
                                      const std::string& routedAddress, int routedBlock);

// What the sysop answers for an entry's block.
struct RouteAnswers {
    std::string Aka;
    char MailFlag = 'N';  // N, C, I or H
};

// Asks the AKA (offering akaDefault) and the mail flag for an entry; none
// when the sysop left, which abandons the whole change. Each answer's AKA
// is offered for the next entry.
using RouteQuestion =
    std::function<std::optional<RouteAnswers>(const NodeEntry& entry, const std::string& akaDefault)>;

// Asked once every question is answered, before the first file changes;
// false refuses the change (Abandoned, nothing written). Setup takes the
// game directory's lock here.
using RouteMayWrite = std::function<bool()>;

enum class RouteChange {
    Done,          // the file is written (and ROUTE.BAK holds the previous one)
    NoNodeList,    // NODES.CTL is missing; nothing written
    NoGameConfig,  // ZAV.CFG is missing; nothing written
    NotChanged,    // ROUTE.CFG, NODES.CTL or ZAV.CFG missing: RouteVia does nothing
    NoSuchEntry,   // a node number that names no entry (or one without an address)
    Abandoned,     // the sysop left a question; nothing written
    Failed,        // writing or renaming failed; the files are as they were
};

struct RouteResult {
    RouteChange Status = RouteChange::Done;
    int Error = 0;  // DOS error number for Failed
    int Entry = 0;  // the refused node number for NoSuchEntry
};

// Makes ROUTE.CFG from NODES.CTL: the header (dated today), one block per
// entry in order with the answers asked for it, "; End of File". The AKA
// offered first is this BBS's address (ZAV.CFG line 2). An existing
// ROUTE.CFG is never replaced (Failed).
RouteResult CreateRouteFile(const RouteQuestion& ask, const RouteMayWrite& mayWrite = {});

// Routes node B via node A (numbers of NODES.CTL entries, from 1). A
// without a block of its own gets blocks appended to ROUTE.CFG first (one
// for every entry with A's address); A equal to B drops A's block and
// appends fresh ones at the end instead. Numbers that name no entry are
// refused before any file is touched.
RouteResult RouteVia(int uplink, int routed, const RouteQuestion& ask, const RouteMayWrite& mayWrite = {});

}  // namespace zav
