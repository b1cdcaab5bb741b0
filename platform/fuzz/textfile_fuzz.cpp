// Text files from outside (configuration files edited by hand, lists written
// by other programs): any bytes read line by line must give the lines that
// the DOS rules give, and nothing else.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/textfile.h"
#include "fuzzsupport.h"

namespace {

// The lines of a text by the rules in textfile.h, without buffers: a Ctrl-Z
// ends the text, CR LF, LF and CR end lines, each line is cut at kMaxLine.
// (Searched with memchr, so that the model costs little next to the reader.)
std::vector<std::string> Expected(const char* data, size_t size) {
    std::vector<std::string> lines;
    const void* z = std::memchr(data, 26, size);
    const char* end = z ? static_cast<const char*>(z) : data + size;
    auto next = [end](const char* from, char c) {
        const void* p = std::memchr(from, c, static_cast<size_t>(end - from));
        return p ? static_cast<const char*>(p) : end;
    };
    const char* p = data;
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p < end) {
        if (cr < p) cr = next(p, '\r');
        if (lf < p) lf = next(p, '\n');
        const char* e = std::min(cr, lf);
        lines.emplace_back(p, std::min<size_t>(static_cast<size_t>(e - p), dos::TextFile::kMaxLine));
        p = e;
        if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    }
    return lines;
}

// An input starting with the byte FE gets 65,280 + its second byte bytes of
// short lines before the rest, so that the reader's 64 KiB buffer ends
// within the first 256 bytes of the rest.
std::string Text(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xFE) return std::string(reinterpret_cast<const char*>(data), size);
    static const std::string lines = [] {
        std::string s;
        while (s.size() < 65536) s += std::string(198, 'a') + "\r\n";
        return s;
    }();
    std::string text(lines, 0, 65280 + data[1]);
    text.append(reinterpret_cast<const char*>(data) + 2, size - 2);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Scratch::Get().MapAsDriveC();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    const std::string text = Text(input, inputSize);
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    fuzzsupport::Scratch::Get().Put("input.txt", data, size);

    dos::TextFile t;
    if (t.Reset("C:\\INPUT.TXT") != 0) std::abort();
    std::vector<std::string> got;
    while (!t.Eof()) {
        std::string line;
        if (t.ReadLine(line) != 0) std::abort();
        got.push_back(line);
        if (got.size() > size) std::abort();  // every line takes at least one byte
    }
    std::string after = "x";
    if (t.ReadLine(after) != 0 || !after.empty()) std::abort();
    if (t.Close() != 0) std::abort();
    if (got != Expected(text.data(), text.size())) std::abort();
    return 0;
}
