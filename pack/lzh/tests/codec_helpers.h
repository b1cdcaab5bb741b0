// In-memory streams and data generators for the codec tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zav/lh1_encoder.h"
#include "zav/lzh_codec.h"

namespace zav::testing {

// Supplies the codec with input and output that live in strings, and with test data that a seed
// reproduces. The two wrapper functions join these pieces: the input string goes through a source
// into the encoder or decoder, and a sink or buffer collects what comes out. The sources, sinks
// and buffers keep counts as they run, such as bytes consumed, block sizes and flushes, so that a
// test can check how the codec did its work as well as what it produced.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string data, size_t chunk = 4096) : data_(std::move(data)), chunk_(chunk) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        // A read hands over at most chunk_ bytes even if more is asked, so a small chunk forces
        // many short reads; at the end got is 0 while the return code still says success.
        got = std::min({n, chunk_, data_.size() - pos_});
        std::memcpy(buf, data_.data() + pos_, got);
        pos_ += got;
        return 0;
    }
    size_t consumed() const { return pos_; }

private:
    std::string data_;
    size_t chunk_;
    size_t pos_ = 0;
};

class StringSink : public BlockSink {
public:
    int Put(const uint8_t* data, size_t n) override {
        blocks.push_back(n);
        out.append(reinterpret_cast<const char*>(data), n);
        // The block is recorded before the code is chosen, so the failing block is in out and
        // blocks too. With failAfter = 1 the first Put sees 1 and succeeds and the second sees 0
        // and returns 101; the default -1 only moves further from 0.
        return failAfter-- == 0 ? 101 : 0;
    }
    std::string out;
    std::vector<size_t> blocks;
    int failAfter = -1;
};

class StringOutput : public OutputBuffer {
public:
    StringOutput() : buf_(4096 + 64) { Data = buf_.data(); }
    int Flush() override {
        out.append(reinterpret_cast<const char*>(Data), Used);
        ++flushes;
        Used = 0;
        return 0;
    }
    std::string out;
    int flushes = 0;

private:
    std::vector<uint8_t> buf_;
};

inline std::string Lh1Encode(const std::string& data) {
    auto enc = std::make_unique<lh1::Encoder>();
    MemorySource src(data);
    StringOutput out;
    int rc = enc->Encode(src, out);
    if (rc != 0) return "<error " + std::to_string(rc) + ">";
    // Takes over the bytes still counted in Used; without it they would be absent from the result.
    out.Flush();
    return out.out;
}

inline int Lh1Decode(const std::string& packed, uint32_t size, std::string& result) {
    auto dec = std::make_unique<lh1::Decoder>();
    MemorySource src(packed);
    StringSink sink;
    int rc = dec->Decode(src, sink, size);
    // Set on failure as well, so a test can see how far decoding came.
    result = sink.out;
    return rc;
}

// Text with an English-like word distribution, reproducible from the seed.
inline std::string MakeText(size_t size, uint32_t seed) {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "a", "in", "that", "is", "program", "software", "license",
        "copy", "you", "or", "any", "this", "for", "be", "with", "not", "by", "under", "may",
        "it", "distribute", "modify", "free", "terms", "conditions", "work", "General",
        "Public", "source", "code", "empire", "planet", "fleet", "ZAVORRA", "node", "netmail",
        "packet", "transfer", "\r\n", "\r\n\r\n", ",", ".", "sysop", "BBS", "1994", "game",
    };
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kWords)) - 1);
    std::geometric_distribution<int> skew(0.15);
    std::string s;
    s.reserve(size + 16);
    while (s.size() < size) {
        // The smaller of the two draws favours the front of the list, and pick keeps the index
        // inside the table.
        int w = std::min(skew(rng), pick(rng));
        s += kWords[w];
        s += (rng() % 11 == 0) ? "  " : " ";
    }
    s.resize(size);
    return s;
}

inline std::string MakeRandom(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Data of many kinds: runs, few symbols, text, noise, repeating blocks.
inline std::string MakeData(int kind, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size);
    switch (kind % 7) {
        case 0:
            return MakeText(size, seed);
        case 1:
            return MakeRandom(size, seed);
        case 2:
            s.assign(size, static_cast<char>(rng()));
            return s;
        case 3:  // runs of random lengths
            while (s.size() < size) s.append(1 + rng() % 300, static_cast<char>(rng() % 4));
            break;
        case 4:  // two symbols, biased
            for (size_t i = 0; i < size; ++i) s.push_back((rng() % 16) ? 'a' : 'b');
            return s;
        case 5: {  // a block repeated at distances near the window size
            // Lengths run from 4,000 to 4,199, so repeats fall on both sides of 4,096.
            std::string block = MakeRandom(4000 + rng() % 200, seed);
            while (s.size() < size) s += block;
            break;
        }
        default:  // mixture
            while (s.size() < size) {
                switch (rng() % 3) {
                    case 0: s += MakeText(1 + rng() % 2000, static_cast<uint32_t>(rng())); break;
                    case 1: s += MakeRandom(1 + rng() % 500, static_cast<uint32_t>(rng())); break;
                    default: s.append(1 + rng() % 1000, ' '); break;
                }
            }
    }
    // Kinds 3, 5 and 6 may overshoot and are cut here.
    s.resize(size);
    return s;
}

}  // namespace zav::testing
