// The node list NODES.CTL: reading, the error report, listing, appending
// and the rewrite through NODES.$$$ with NODES.BAK.
#include "zav/nodelist.h"

#include <cstring>
#include <utility>

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/stdout.h"
#include "zav/io/sink.h"
#include "zav/text.h"

namespace zav {

namespace {

NodeListUser gUser = NodeListUser::Tool;
io::OutputSink* gWriter = nullptr;
io::OutputSink* gPause = nullptr;

void SetupLine(const std::string& text) {
    if (gWriter) {
        gWriter->WriteLine(text);
    } else {
        dos::ConWriteLine(text);
    }
}

void SetupPause() {
    if (gPause) gPause->Pause();
}

const char* KindText(int kind) {
    switch (kind) {
        case kNodeAddress: return "a node's address.";
        case kNodeBbsName: return "the name of a BBS.";
        case kNodeCode: return "a BBS's code.";
        case kNodeDirectory: return "a path to a BBS's directory.";
        default: return "";
    }
}

// A read failure makes a text file look ended; a further read tells the
// two apart (at the true end it gives an empty line and no error).
bool EndedByFailure(dos::TextFile& file) {
    std::string rest;
    return file.ReadLine(rest) != 0;
}

// How a read of the list meets a failed read: it reports it and ends the
// program, or (quietly) it answers that it failed.
enum class OnReadError { Report, Answer };

// Reads the next entry's five lines into `entry`; false on a failed read of
// lines 1 to 4 when answered.
bool ReadEntry(dos::TextFile& file, NodeEntry& entry, OnReadError onError) {
    const std::pair<std::string*, int> lines[] = {{&entry.Address, kNodeAddress},
                                                   {&entry.BbsName, kNodeBbsName},
                                                   {&entry.Code, kNodeCode},
                                                   {&entry.Directory, kNodeDirectory}};
    for (const auto& [line, kind] : lines) {
        if (file.ReadLine(*line) == 0) continue;
        if (onError == OnReadError::Answer) return false;
        ReportNodeListError(kind);
    }
    if (entry.Code.size() > 3) entry.Code.resize(3);
    // Only the first character of the flag line counts; a failed read of
    // it is not told apart from an empty line.
    std::string flag;
    if (file.ReadLine(flag) == 0 && !flag.empty()) entry.MailFlag = flag[0];
    return true;
}

// Copies count entries unchanged; answers the first write failure.
int CopyEntries(dos::TextFile& in, dos::TextFile& out, int count) {
    for (int i = 0; i < count; ++i) {
        if (const int rc = WriteNodeEntry(out, ReadNodeEntry(in)); rc != 0) return rc;
    }
    return 0;
}

int CopyRest(dos::TextFile& in, dos::TextFile& out) {
    while (!in.Eof()) {
        if (const int rc = WriteNodeEntry(out, ReadNodeEntry(in)); rc != 0) return rc;
    }
    // Rotating a list whose tail could not be read would lose that tail.
    return EndedByFailure(in) ? static_cast<int>(dos::kDiskReadError) : 0;
}

// Whether the text of a file stops inside a line. A Ctrl-Z that ends the
// text does not count: appending drops it when it lies in the last 128 bytes.
bool EndsInsideALine(const std::string& name) {
    dos::File f;
    uint32_t size = 0;
    if (f.OpenRead(name) != 0 || f.Size(size) != 0 || size == 0) return false;
    const uint32_t from = size > 129 ? size - 129 : 0;
    char tail[129];
    const size_t n = size - from;
    if (f.Seek(from) != 0 || f.ReadExact(tail, n) != 0) return false;
    size_t end = n;
    const size_t markFrom = n > 128 ? n - 128 : 0;
    if (const void* z = std::memchr(tail + markFrom, 26, n - markFrom))
        end = static_cast<size_t>(static_cast<const char*>(z) - tail);
    return end > 0 && tail[end - 1] != '\n' && tail[end - 1] != '\r';
}

NodeRewriteResult Fail(int error) {
    // What was written so far is of no use; the list itself is untouched.
    EraseFile(kNodeListTemp);
    return {NodeRewrite::Failed, error == 0 ? static_cast<int>(dos::kDiskWriteError) : error};
}

// The rewrite of Setup's delete and replace: entry n dropped (no edit) or
// replaced by what the edit gives.
NodeRewriteResult Rewrite(
    int n, const std::function<std::optional<NodeEntry>(const NodeEntry&)>* edit) {
    dos::TextFile in;
    if (in.Reset(kNodeListFile) != 0) {
        SetupLine(" ERROR: Could not open NODES.CTL");
        SetupPause();
        return {NodeRewrite::NotOpened, 0};
    }
    int count = 0;
    while (count < n && !in.Eof()) {
        ReadNodeEntry(in);
        ++count;
    }
    if (count < n && EndedByFailure(in)) ReportNodeListError(kNodeAddress);
    if (n < 1 || count < n) {
        in.Close();
        SetupLine("The BBS you chose to edit was not found.");
        SetupPause();
        return {NodeRewrite::NotFound, 0};
    }
    in.Close();
    if (const int rc = in.Reset(kNodeListFile); rc != 0) return {NodeRewrite::Failed, rc};

    dos::TextFile out;
    if (const int rc = out.Rewrite(kNodeListTemp); rc != 0) {
        in.Close();
        // A NODES.$$$ that could not be made is not ours to remove.
        return {NodeRewrite::Failed, rc};
    }
    if (const int rc = CopyEntries(in, out, n - 1); rc != 0) {
        in.Close();
        out.Close();
        return Fail(rc);
    }
    const NodeEntry old = ReadNodeEntry(in);
    if (edit != nullptr) {
        const std::optional<NodeEntry> replacement = (*edit)(old);
        if (!replacement) {
            in.Close();
            out.Close();
            EraseFile(kNodeListTemp);
            return {NodeRewrite::Abandoned, 0};
        }
        if (const int rc = WriteNodeEntry(out, *replacement); rc != 0) {
            in.Close();
            out.Close();
            return Fail(rc);
        }
    }
    if (const int rc = CopyRest(in, out); rc != 0) {
        in.Close();
        out.Close();
        return Fail(rc);
    }
    in.Close();
    if (const int rc = out.Close(); rc != 0) return Fail(rc);

    // The new list goes to the disk before the old one is moved aside, so
    // that a crash in between can never leave an empty list behind.
    {
        dos::File sync;
        int rc = sync.Open(kNodeListTemp, false);
        if (rc == 0) rc = sync.Flush();
        if (rc == 0) rc = sync.Close();
        if (rc != 0) return Fail(rc);
    }

    EraseFile(kNodeListBackup);
    // The new list keeps the name's spelling on the host (NODES.CTL as an
    // emulator's program made it stays so).
    const std::string spelling = dos::HostSpelling(kNodeListFile);
    if (const int rc = dos::RenameFile(kNodeListFile, kNodeListBackup); rc != 0) return Fail(rc);
    if (const int rc = dos::RenameFileAs(kNodeListTemp, kNodeListFile, spelling); rc != 0) {
        dos::RenameFileAs(kNodeListBackup, kNodeListFile, spelling);  // put the list back
        return Fail(rc);
    }
    // The renames themselves are made durable where the host allows; the
    // list is complete on disk either way.
    if (const auto cwd = dos::CurrentDirectory()) dos::SyncDirectory(*cwd);
    return {NodeRewrite::Done, 0};
}

}  // namespace

std::optional<MailFlag> MailFlagFromLetter(char letter) {
    switch (UpCaseChar(static_cast<uint8_t>(letter))) {
        case 'N': return MailFlag::Normal;
        case 'C': return MailFlag::Crash;
        case 'I': return MailFlag::Immediate;
        case 'H': return MailFlag::Hold;
        default: return std::nullopt;
    }
}

void SetNodeListUser(NodeListUser user) { gUser = user; }
NodeListUser GetNodeListUser() { return gUser; }
void SetNodeListLineWriter(io::OutputSink& sink) { gWriter = &sink; }
void SetNodeListPause(io::OutputSink& sink) { gPause = &sink; }
void ResetNodeListOutput() {
    gWriter = nullptr;
    gPause = nullptr;
}

void ReportNodeListError(int kind) { ReportNodeListError(kind, gUser); }

void ReportNodeListError(int kind, NodeListUser user) {
    const std::string where = std::string("The error occurs on ") + KindText(kind);
    if (user == NodeListUser::Tool) {
        dos::StdWriteLine();
        dos::StdWriteLine("\xFE ERROR: in NODES.CTL file.");
        dos::StdWriteLine(where);
        dos::Halt(2);
    }
    SetupLine("");
    SetupLine("Error in NODES.CTL file, please inform the SysOp.");
    SetupLine(where);
    dos::Halt(1);
}

NodeEntry ReadNodeEntry(dos::TextFile& file) {
    NodeEntry entry;
    ReadEntry(file, entry, OnReadError::Report);
    return entry;
}

namespace {

// The first entry from where the list stands whose address line contains
// the address text; none at the end of the file, or (answered) where a read
// fails.
std::optional<NodeEntry> FindEntry(dos::TextFile& file, const std::string& addressText, OnReadError onError) {
    while (!file.Eof()) {
        NodeEntry entry;
        if (!ReadEntry(file, entry, onError)) return std::nullopt;
        if (entry.Address.find(addressText) != std::string::npos) return entry;
    }
    if (onError == OnReadError::Report && EndedByFailure(file)) ReportNodeListError(kNodeAddress);
    return std::nullopt;
}

}  // namespace

bool FindNodeEntry(dos::TextFile& file, const std::string& addressText, NodeEntry& found) {
    std::optional<NodeEntry> entry = FindEntry(file, addressText, OnReadError::Report);
    if (!entry) return false;
    found = std::move(*entry);
    return true;
}

std::optional<NodeEntry> FindNodeEntryQuietly(dos::TextFile& file, const std::string& addressText) {
    return FindEntry(file, addressText, OnReadError::Answer);
}

int WriteNodeEntry(dos::TextFile& file, const NodeEntry& entry) {
    for (const std::string* line : {&entry.Address, &entry.BbsName, &entry.Code, &entry.Directory}) {
        if (const int rc = file.WriteLine(*line); rc != 0) return rc;
    }
    return file.WriteLine(std::string(1, entry.MailFlag));
}

void ListNodes() {
    dos::TextFile file;
    if (file.Reset(kNodeListFile) != 0) {
        SetupLine("ERROR: NODES.CTL not found.");
        return;
    }
    int k = 0;
    while (!file.Eof()) {
        const NodeEntry entry = ReadNodeEntry(file);
        ++k;
        if (k % 10 == 0) SetupPause();
        SetupLine(LongText(k) + ") " + PadRight(entry.BbsName, 40) + "(" + entry.Address + ")");
    }
    if (EndedByFailure(file)) ReportNodeListError(kNodeAddress);
    file.Close();
}

int AppendNodeEntry(const NodeEntry& entry) {
    dos::TextFile file;
    const bool exists = FileExists(kNodeListFile);
    // A list whose last line lacks its line end (edited by hand) would take
    // the new address into that line, and every later line would belong to
    // the wrong entry: the line is ended first.
    const bool endLine = exists && EndsInsideALine(kNodeListFile);
    int rc = exists ? file.Append(kNodeListFile) : file.Rewrite(kNodeListFile);
    if (rc != 0) return rc;
    if (endLine) rc = file.Write("\r\n");
    if (rc == 0) rc = WriteNodeEntry(file, entry);
    const int closed = file.Close();
    return rc != 0 ? rc : closed;
}

NodeRewriteResult DeleteNodeEntry(int n) { return Rewrite(n, nullptr); }

NodeRewriteResult ReplaceNodeEntry(
    int n, const std::function<std::optional<NodeEntry>(const NodeEntry& old)>& edit) {
    return Rewrite(n, &edit);
}

NodeRewriteResult ReplaceNodeEntry(int n, const NodeEntry& entry) {
    return ReplaceNodeEntry(n, [&entry](const NodeEntry&) { return std::optional<NodeEntry>(entry); });
}

}  // namespace zav
