// ZAVPACK /P's scan of the netmail folder: the input is one stored message
// (a whole header, so that it can be read) and, in the byte after the
// header, whether attach subjects are host paths (bit 0). The message is
// taken as an outbound attach exactly when it is the game's, waiting and
// not sent, and the attached file's path is bounded.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/drives.h"
#include "dos/hostpaths.h"
#include "fuzzsupport.h"
#include "outbound.h"
#include "zav/netmail.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& s = fuzzsupport::Scratch::Get();
    s.MapAsDriveC();
    std::filesystem::create_directories(s.Path("netmail"));
    zav::Netmail().NetmailPath = "C:\\NETMAIL\\";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < zav::kMsgHeaderSize) return 0;  // an unreadable message ends the program
    dos::SetHostAttachPaths(size > zav::kMsgHeaderSize && (data[zav::kMsgHeaderSize] & 1));
    fuzzsupport::Scratch::Get().Put("netmail/12.msg", data, size);

    zav::MsgHeaderBytes bytes;
    std::copy(data, data + bytes.size(), bytes.begin());
    const zav::MsgHeader h = zav::ParseMsgHeader(bytes);
    const bool waiting = zav::IsOutboundGameAttach(h) && (h.Attribute & 0x0008) == 0;

    zav::pack::ScanOutbound();
    if (zav::pack::Outbound().Attaches.Count() != (waiting ? 1u : 0u)) std::abort();
    if (const zav::pack::OutboundAttach* a = zav::pack::Outbound().Attaches.Head) {
        if (a->MsgNumber != 12 || a->Dest != zav::Address{h.DestZone, h.DestNet, h.DestNode})
            std::abort();
        if (a->Path.size() > 255) std::abort();
    }
    zav::pack::ReleaseLists();
    zav::Netmail().MarkSubject = false;
    return 0;
}
