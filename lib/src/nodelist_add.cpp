// An addition to NODES.CTL written whole through NODES.$$$.
#include "zav/nodelist_add.h"

#include <cstring>

#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/replace.h"
#include "zav/text.h"

namespace zav {

namespace {

constexpr char kCtrlZ = 26;

// The bytes of the list as it stands; empty when there is none.
int ReadList(std::string& bytes) {
    bytes.clear();
    if (!FileExists(kNodeListFile)) return 0;
    dos::File f;
    uint32_t size = 0;
    int rc = f.OpenRead(kNodeListFile);
    if (rc == 0) rc = f.Size(size);
    if (rc == 0 && size > 0) {
        bytes.resize(size);
        rc = f.ReadExact(bytes.data(), size);
    }
    if (const int closed = f.Close(); rc == 0) rc = closed;
    return rc;
}

}  // namespace

int AddNodeEntry(const NodeEntry& entry) {
    // A read-only list (or a directory of that name) is refused, as
    // appending to it would be.
    uint8_t attr = 0;
    if (dos::GetFileAttr(kNodeListFile, attr) == 0 && (attr & (dos::kReadOnly | dos::kDirectory)) != 0)
        return dos::kAccessDenied;

    std::string bytes;
    if (const int rc = ReadList(bytes); rc != 0) return rc;
    // An end mark in the last 128 bytes ends the text there, as an append
    // finds it; a last line without its line end is ended, so that the new
    // address starts a line of its own.
    const size_t from = bytes.size() > 128 ? bytes.size() - 128 : 0;
    if (const size_t z = bytes.find(kCtrlZ, from); z != std::string::npos) bytes.resize(z);
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
    for (const std::string* line : {&entry.Address, &entry.BbsName, &entry.Code, &entry.Directory})
        bytes += *line + "\r\n";
    bytes += std::string(1, entry.MailFlag) + "\r\n";

    dos::File out;
    int rc = out.Create(kNodeListTemp);
    if (rc != 0) return rc;
    rc = out.Write(bytes.data(), bytes.size());
    if (rc == 0) rc = out.Flush();
    if (const int closed = out.Close(); rc == 0) rc = closed;
    if (rc == 0) rc = dos::ReplaceFile(kNodeListTemp, kNodeListFile);
    if (rc != 0) EraseFile(kNodeListTemp);
    return rc;
}

}  // namespace zav
