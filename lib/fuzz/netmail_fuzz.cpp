// Stored netmail comes from the game and from mailers. The input's first
// line names one more file for the netmail folder (the folder scan reads
// names too); the rest is a message file, whose 190-byte header is read,
// taken apart field by field and tested as the game's outbound attach.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "dos/drives.h"
#include "fuzzsupport.h"
#include "zav/netmail.h"
#include "zav/text.h"

namespace {

void CheckField(const uint8_t* bytes, size_t width) {
    const std::string text = zav::FieldText(bytes, width);
    if (text.size() >= width || text.find('\0') != std::string::npos) std::abort();
}

// A host name for the first line: no separators, no NUL, not "." or "..".
std::string HostName(std::string_view line) {
    std::string name(line.substr(0, 100));
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name == "." || name == "..") name.clear();
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto& s = fuzzsupport::Scratch::Get();
    s.MapAsDriveC();
    std::filesystem::create_directories(s.Path("netmail"));
    zav::Netmail().NetmailPath = "C:\\NETMAIL\\";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = fuzzsupport::Scratch::Get();
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    const std::string name = HostName(in.substr(0, nl));
    const std::string_view msg = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

    scratch.Put("netmail/1.msg", std::string(msg));
    zav::MsgHeader h;
    const zav::HeaderRead r = zav::ReadMsgHeader("C:\\NETMAIL\\1.MSG", h);
    if (msg.size() < zav::kMsgHeaderSize) {
        if (r != zav::HeaderRead::ReadFailed) std::abort();
    } else {
        if (r != zav::HeaderRead::Ok) std::abort();
        const zav::MsgHeaderBytes b = zav::SerializeMsgHeader(h);
        if (std::string_view(reinterpret_cast<const char*>(b.data()), b.size()) != msg.substr(0, b.size()))
            std::abort();
        CheckField(h.FromUser.data(), h.FromUser.size());
        CheckField(h.ToUser.data(), h.ToUser.size());
        CheckField(h.Subject.data(), h.Subject.size());
        CheckField(h.DateTime.data(), h.DateTime.size());
        zav::IsOutboundGameAttach(h);
    }

    const bool extra = !name.empty() && name != "1.msg";
    if (extra) scratch.Put("netmail/" + name, "");
    const uint16_t highest = zav::HighestMsgNumber();
    if (highest > 32767 || highest < 1) std::abort();  // 1.MSG is there
    if (extra) std::remove(scratch.Path("netmail/" + name).c_str());
    return 0;
}
