// Bytes from the local terminal (typed, pasted, or a file of keys): every
// buffer decodes into keys and skipped sequences, each taking at least one
// byte and never more than there are. The first byte chooses the options
// (bit 0: UTF-8 input, bit 1: LF is Enter, bit 2: more bytes may follow,
// bit 3: mouse reporting on, so SGR mouse reports are decoded).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    dos::keys::DecodeOptions o;
    o.utf8 = data[0] & 1;
    o.lfIsEnter = data[0] & 2;
    o.mouse = data[0] & 8;
    const bool final = !(data[0] & 4);
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    while (!rest.empty()) {
        const dos::keys::Decoded d = dos::keys::DecodeKey(rest, final, o);
        if (d.kind == dos::keys::Decoded::kNeedMore) {
            if (final) std::abort();  // with nothing more to come, every sequence is decided
            break;
        }
        if (d.used == 0 || d.used > rest.size()) std::abort();
        rest.remove_prefix(d.used);
    }
    for (int c = 0; c < 256; c += 37) dos::keys::AsciiKey(static_cast<unsigned char>(c), o.lfIsEnter);
    return 0;
}
