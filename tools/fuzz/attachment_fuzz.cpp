// The clean-up tool's netmail scan: which file a stored message attaches
// (from its subject) and whether a found file is one of them. The input is
// one message file; the folder scan reads it when it holds a whole header.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clean/netscan.h"
#include "clean/pending.h"
#include "dos/drives.h"
#include "fuzzsupport.h"
#include "zav/netmail.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& s = fuzzsupport::Scratch::Get();
    s.MapAsDriveC();
    std::filesystem::create_directories(s.Path("netmail"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zav::clean;
    // Any text as a subject.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = AttachmentName(text);
    if (name.size() > 12 || ShortName(name) != name) std::abort();
    PendingAttachments list;
    list.Add(name);
    if (!name.empty() && !list.Contains(name)) std::abort();

    if (size < zav::kMsgHeaderSize) return 0;
    zav::MsgHeaderBytes bytes;
    std::copy(data, data + bytes.size(), bytes.begin());
    const zav::MsgHeader h = zav::ParseMsgHeader(bytes);
    PendingAttachments one;
    AddPendingAttachment(h, one);
    const bool listed = zav::IsOutboundGameAttach(h) && !AttachmentName(zav::FieldText(h.Subject)).empty();
    if (one.size() != (listed ? 1u : 0u)) std::abort();

    auto& scratch = fuzzsupport::Scratch::Get();
    scratch.Put("netmail/1.msg", data, size);
    const PendingAttachments scanned = ScanNetmail("C:\\NETMAIL\\");
    if (scanned.names() != one.names()) std::abort();
    return 0;
}
