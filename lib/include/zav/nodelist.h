// The node list NODES.CTL: the other BBSes this BBS plays with, five text
// lines per entry (address, BBS name, code, directory, mail flag), no header.
// One reading procedure and one error report serve every reader; Setup
// appends, deletes and replaces entries by rewriting the file through
// NODES.$$$, keeping the previous list as NODES.BAK.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dos/textfile.h"
#include "zav/address.h"

namespace zav {

namespace io {
class OutputSink;
}  // namespace io

// Delivery status of netmail to a BBS, stored as its letter.
enum class MailFlag : char { Normal = 'N', Crash = 'C', Immediate = 'I', Hold = 'H' };

// The flag for a letter in either case; none for anything else.
std::optional<MailFlag> MailFlagFromLetter(char letter);

// A FidoNet address zone:net/node (with point) and a name, as the netmail
// writer takes it. Name is always empty in this system, so that every
// Address stands for one: WriteNetmail(..., Address{1, 100, 2}, ...).
struct NetAddress : Address {
    std::string Name;

    NetAddress() = default;
    NetAddress(const Address& address) : Address(address) {}  // implicit: every address is one
};

// One entry of NODES.CTL as the readers hold it. MailFlag is the first
// character of the entry's fifth line as it stands (any case), a space when
// that line is empty or missing.
struct NodeEntry {
    std::string Address;    // line 1, up to 255 characters
    std::string BbsName;    // line 2, up to 255
    std::string Code;       // line 3, at most the first 3 characters
    std::string Directory;  // line 4, up to 255
    char MailFlag = ' ';    // line 5, first character only
};

constexpr const char* kNodeListFile = "NODES.CTL";
constexpr const char* kNodeListTemp = "NODES.$$$";
constexpr const char* kNodeListBackup = "NODES.BAK";

// Which program reads the list: the error report differs (the packer and
// the clean-up tool end with exit code 2, Setup with exit code 1).
enum class NodeListUser { Tool, Setup };

// Module settings, set by the program before use.
//  - the user decides the form of ReportNodeListError (Tool by default);
//  - Setup's lines go through the WriteLine of the sink given (the local
//    console when none is set);
//  - Setup's pauses go through the Pause of the sink given (a sink's own
//    pause is the Enter prompt); without one the lines follow each other
//    without a wait.
// The sinks are not owned; ResetNodeListOutput goes back to neither.
void SetNodeListUser(NodeListUser user);
NodeListUser GetNodeListUser();
void SetNodeListLineWriter(io::OutputSink& sink);
void SetNodeListPause(io::OutputSink& sink);
void ResetNodeListOutput();

// What went wrong in an entry, numbered as the error report shows it.
enum NodeListErrorKind : int {
    kNodeAddress = 1,
    kNodeBbsName = 2,
    kNodeCode = 3,
    kNodeDirectory = 4,
};

// Writes the node list error report for the kind and ends the program:
// the current user's form, or the form given.
[[noreturn]] void ReportNodeListError(int kind);
[[noreturn]] void ReportNodeListError(int kind, NodeListUser user);

// Reads the next entry's five lines. Reaching the end of the file inside an
// entry is no error: the missing lines read as empty texts (and a blank
// flag). A failed read of lines 1 to 4 reports the error and ends the program.
NodeEntry ReadNodeEntry(dos::TextFile& file);

// Searches the open list from where it stands for the first entry whose
// address line contains the address text anywhere (a substring test: 1:2/3
// finds 1:2/34 when that comes first). False at the end of the file.
bool FindNodeEntry(dos::TextFile& file, const std::string& addressText, NodeEntry& found);
// The same search that reports nothing and ends nothing: none when no entry
// is found or a read fails.
std::optional<NodeEntry> FindNodeEntryQuietly(dos::TextFile& file, const std::string& addressText);

// Writes the entry's five lines to an open text file, in the order of the file.
int WriteNodeEntry(dos::TextFile& file, const NodeEntry& entry);

// Setup's listing: "k) name(address)" per entry, waiting before entries
// 10, 20, 30 ...; "ERROR: NODES.CTL not found." when there is no list.
void ListNodes();

// Appends one entry to NODES.CTL, creating it when missing. Answers the DOS
// error of the first failing step (0 on success).
int AppendNodeEntry(const NodeEntry& entry);

// Result of rewriting the list.
enum class NodeRewrite {
    Done,        // NODES.CTL holds the new list, NODES.BAK the previous one
    NotOpened,   // NODES.CTL could not be opened; nothing changed
    NotFound,    // fewer than n entries; nothing changed
    Abandoned,   // the edit was abandoned; nothing changed
    Failed,      // writing or renaming failed; NODES.CTL is as it was
};
struct NodeRewriteResult {
    NodeRewrite Status = NodeRewrite::Done;
    int Error = 0;  // DOS error number for Failed
};

// Removes entry n (counting from 1).
NodeRewriteResult DeleteNodeEntry(int n);
// Replaces entry n by the one the edit gives for it. The edit gets the old
// entry; answering none abandons the change.
NodeRewriteResult ReplaceNodeEntry(
    int n, const std::function<std::optional<NodeEntry>(const NodeEntry& old)>& edit);
NodeRewriteResult ReplaceNodeEntry(int n, const NodeEntry& entry);

}  // namespace zav
