// NODES.CTL as the sysop or Setup left it: any bytes. Reading it entry by
// entry, searching it, Setup's listing, and Setup's removal of an entry
// (which rewrites the list and keeps the old one as NODES.BAK) must work on
// whatever is there and lose nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/textfile.h"
#include "fuzzsupport.h"
#include "zav/io/sink.h"
#include "zav/nodelist.h"
#include "zav/text.h"

namespace {

std::vector<zav::NodeEntry> ReadAll() {
    std::vector<zav::NodeEntry> all;
    dos::TextFile f;
    if (f.Reset(zav::kNodeListFile) != 0) std::abort();
    while (!f.Eof()) {
        zav::NodeEntry e = zav::ReadNodeEntry(f);
        if (e.Code.size() > 3 || e.Address.size() > zav::kMaxText || e.BbsName.size() > zav::kMaxText ||
            e.Directory.size() > zav::kMaxText)
            std::abort();
        all.push_back(e);
    }
    f.Close();
    return all;
}

bool Same(const zav::NodeEntry& a, const zav::NodeEntry& b) {
    return a.Address == b.Address && a.BbsName == b.BbsName && a.Code == b.Code &&
           a.Directory == b.Directory && a.MailFlag == b.MailFlag;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    static zav::io::DiscardSink quiet;
    zav::SetNodeListLineWriter(quiet);
    zav::SetNodeListPause(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = fuzzsupport::Scratch::Get();
    scratch.Clear();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    scratch.Put("nodes.ctl", bytes);

    const std::vector<zav::NodeEntry> all = ReadAll();
    {
        dos::TextFile f;
        if (f.Reset(zav::kNodeListFile) != 0) std::abort();
        zav::NodeEntry found;
        if (zav::FindNodeEntry(f, "1:2/3", found) && found.Address.find("1:2/3") == std::string::npos)
            std::abort();
    }
    zav::ListNodes();

    // Setup removes entry 2: the rest is kept in order, the old file is the backup.
    const zav::NodeRewriteResult r = zav::DeleteNodeEntry(2);
    if (all.size() < 2) {
        if (r.Status != zav::NodeRewrite::NotFound) std::abort();
        return 0;
    }
    if (r.Status != zav::NodeRewrite::Done) std::abort();
    if (scratch.Get("nodes.bak") != bytes) std::abort();
    const std::vector<zav::NodeEntry> after = ReadAll();
    if (after.size() != all.size() - 1) std::abort();
    for (size_t i = 0; i < after.size(); ++i)
        if (!Same(after[i], all[i < 1 ? i : i + 1])) std::abort();
    return 0;
}
