// The packer's mail flag comes from files the sysop writes: ZAVPACK.CFG,
// ROUTE.CFG and NODES.CTL. The input is a first line "Z N O [R] [P]" (the
// destination zone, net and node; R: ROUTE.CFG exists, P: ZAVPACK.CFG
// exists), then the three files' texts in that order, each ended by a line
// "~~" (the last may run to the end). Whatever they hold, the answer is one
// of C, H, I and N.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/drives.h"
#include "fuzzsupport.h"
#include "zav/route.h"

namespace {

// The next part of the input up to a line "~~" (taken off), or the rest.
std::string_view NextPart(std::string_view& in) {
    static constexpr std::string_view kEnd = "\n~~\n";
    size_t at = in.find(kEnd);
    std::string_view part = in.substr(0, at);
    if (at == std::string_view::npos) {
        in = {};
        return part;
    }
    part = in.substr(0, at + 1);  // keeps the line end of its last line
    in.remove_prefix(at + kEnd.size());
    return part;
}

uint16_t Number(std::string_view& s) {
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    uint32_t v = 0;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
        v = (v * 10 + static_cast<uint32_t>(s[0] - '0')) & 0xFFFF;
        s.remove_prefix(1);
    }
    return static_cast<uint16_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = fuzzsupport::Scratch::Get();
    scratch.Clear();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    std::string_view head = in.substr(0, nl);
    in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    const uint16_t zone = Number(head), net = Number(head), node = Number(head);
    const bool route = head.find('R') != std::string_view::npos;
    const bool packList = head.find('P') != std::string_view::npos;

    const std::string_view routeText = NextPart(in), packText = NextPart(in), nodesText = NextPart(in);
    if (route) scratch.Put("route.cfg", std::string(routeText));
    if (packList) scratch.Put("zavpack.cfg", std::string(packText));
    scratch.Put("nodes.ctl", std::string(nodesText));  // always there: its absence ends the program

    const char flag = zav::MailFlagFor(zone, net, node);
    if (flag != 'C' && flag != 'H' && flag != 'I' && flag != 'N') std::abort();
    return 0;
}
