#include "zav/lzh_codec.h"

#include <array>
#include <bit>
#include <cstring>

namespace zav {

// --- CRC-16 ------------------------------------------------------------------

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
        t[i] = static_cast<uint16_t>(r);
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// Tables for eight bytes at a step: entry [k][b] is the CRC of byte b
// followed by k zero bytes, so that the eight lookups of a step are
// independent of each other.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeCrcSlices() {
    std::array<std::array<uint16_t, 256>, 8> t{};
    t[0] = MakeCrcTable();
    for (int k = 1; k < 8; ++k)
        for (unsigned b = 0; b < 256; ++b)
            t[k][b] = static_cast<uint16_t>((t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF]);
    return t;
}
constexpr std::array<std::array<uint16_t, 256>, 8> kCrcSlices = MakeCrcSlices();

}  // namespace

const uint16_t kCrc16Table[256] = {
#define ROW(i) kCrcTable[i], kCrcTable[i + 1], kCrcTable[i + 2], kCrcTable[i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

uint16_t Crc16(uint16_t crc, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    unsigned c = crc;
    const auto& t = kCrcSlices;
    for (; n >= 8; n -= 8, p += 8) {
        c ^= p[0] | unsigned{p[1]} << 8;
        c = t[7][c & 0xFF] ^ t[6][c >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
            t[1][p[6]] ^ t[0][p[7]];
    }
    for (size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}

// --- header ------------------------------------------------------------------

namespace {

uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16), p[3] = static_cast<uint8_t>(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }

}  // namespace

uint8_t LzhHeaderSum(const uint8_t* raw, size_t headSize) {
    unsigned sum = 0;
    for (size_t i = 0; i < headSize; ++i) sum += raw[2 + i];
    return static_cast<uint8_t>(sum);
}

HeaderStatus ParseLzhFixedHeader(const uint8_t* raw, LzhHeader& h) {
    h.HeadSize = raw[0];
    if (h.HeadSize == 0) return HeaderStatus::kEndMarker;
    h.HeadSum = raw[1];
    std::memcpy(h.Method, raw + 2, 5);
    h.PackedSize = Get32(raw + 7);
    h.OrigSize = Get32(raw + 11);
    h.Time = Get16(raw + 15);
    h.Date = Get16(raw + 17);
    h.Attr = raw[19];
    h.Level = raw[20];
    h.NameLen = raw[21];
    if (h.Method[0] != '-' || h.Method[4] != '-') return HeaderStatus::kDamaged;
    // Only level 0 is this layout; the name and its CRC must lie inside the
    // header that the size byte describes.
    if (h.Level != 0) return HeaderStatus::kDamaged;
    if (size_t{h.HeadSize} < kLzhFixedHeader + h.NameLen) return HeaderStatus::kDamaged;
    return HeaderStatus::kOk;
}

HeaderStatus ParseLzhHeader(const uint8_t* raw, LzhHeader& h) {
    HeaderStatus st = ParseLzhFixedHeader(raw, h);
    if (st != HeaderStatus::kOk) return st;
    h.Name.Assign(std::string_view(reinterpret_cast<const char*>(raw + kLzhFixedHeader), h.NameLen));
    h.Crc = Get16(raw + kLzhFixedHeader + h.NameLen);
    if (LzhHeaderSum(raw, h.HeadSize) != h.HeadSum) return HeaderStatus::kDamaged;
    return HeaderStatus::kOk;
}

size_t SerializeLzhHeader(LzhHeader& h, uint8_t* out) {
    h.NameLen = static_cast<uint8_t>(h.Name.size() > 233 ? 233 : h.Name.size());
    h.HeadSize = static_cast<uint8_t>(kLzhFixedHeader + h.NameLen);
    std::memcpy(out + 2, h.Method, 5);
    Put32(out + 7, h.PackedSize);
    Put32(out + 11, h.OrigSize);
    Put16(out + 15, h.Time);
    Put16(out + 17, h.Date);
    out[19] = h.Attr;
    out[20] = h.Level;
    out[21] = h.NameLen;
    std::memcpy(out + kLzhFixedHeader, h.Name.View().data(), h.NameLen);
    Put16(out + kLzhFixedHeader + h.NameLen, h.Crc);
    out[0] = h.HeadSize;
    h.HeadSum = LzhHeaderSum(out, h.HeadSize);
    out[1] = h.HeadSum;
    return h.TotalSize();
}

// --- -lh1- ---------------------------------------------------------------------

namespace lh1 {

namespace {

struct PositionTables {
    uint8_t length[64];
    uint8_t code[64];
    uint8_t upperOf[256];   // decoding: upper 6 bits from the next 8 bits
    uint8_t lengthOf[256];  // and the code length
};

// Code lengths 3 to 8 for 1, 3, 8, 12, 24 and 16 upper values; the codes are
// assigned in ascending order.
constexpr PositionTables MakePositionTables() {
    PositionTables t{};
    const int counts[6] = {1, 3, 8, 12, 24, 16};
    int upper = 0;
    unsigned code = 0;
    for (int k = 0; k < 6; ++k) {
        int len = 3 + k;
        for (int i = 0; i < counts[k]; ++i, ++upper) {
            t.length[upper] = static_cast<uint8_t>(len);
            t.code[upper] = static_cast<uint8_t>(code);
            for (unsigned b = 0; b < (1u << (8 - len)); ++b) {
                t.upperOf[code + b] = static_cast<uint8_t>(upper);
                t.lengthOf[code + b] = static_cast<uint8_t>(len);
            }
            code += 1u << (8 - len);
        }
    }
    return t;
}
constexpr PositionTables kPos = MakePositionTables();

struct StartState {
    uint16_t freq[kNodes + 1];
    uint16_t son[kNodes];
    uint16_t prnt[kNodes + kSymbols];
};

constexpr StartState MakeStartState() {
    StartState s{};
    for (int i = 0; i < kSymbols; ++i) {
        s.freq[i] = 1;
        s.son[i] = static_cast<uint16_t>(i + kNodes);
        s.prnt[i + kNodes] = static_cast<uint16_t>(i);
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
        s.freq[j] = static_cast<uint16_t>(s.freq[i] + s.freq[i + 1]);
        s.son[j] = static_cast<uint16_t>(i);
        s.prnt[i] = s.prnt[i + 1] = static_cast<uint16_t>(j);
    }
    s.freq[kNodes] = 0xFFFF;
    s.prnt[kRoot] = 0;
    return s;
}
constexpr StartState kStart = MakeStartState();

}  // namespace

const uint8_t kPositionLength[64] = {
#define R8(i) kPos.length[i], kPos.length[i + 1], kPos.length[i + 2], kPos.length[i + 3], \
              kPos.length[i + 4], kPos.length[i + 5], kPos.length[i + 6], kPos.length[i + 7]
    R8(0), R8(8), R8(16), R8(24), R8(32), R8(40), R8(48), R8(56),
#undef R8
};
const uint8_t kPositionCode[64] = {
#define R8(i) kPos.code[i], kPos.code[i + 1], kPos.code[i + 2], kPos.code[i + 3], \
              kPos.code[i + 4], kPos.code[i + 5], kPos.code[i + 6], kPos.code[i + 7]
    R8(0), R8(8), R8(16), R8(24), R8(32), R8(40), R8(48), R8(56),
#undef R8
};

// --- the tree --------------------------------------------------------------------

void Tree::Start() {
    // The whole starting state, runs included, is made once: a member of a
    // kilobyte would otherwise spend a good part of its time on them.
    static const Tree start = [] {
        Tree t{};
        std::memcpy(t.freq, kStart.freq, sizeof t.freq);
        std::memcpy(t.son, kStart.son, sizeof t.son);
        std::memcpy(t.prnt, kStart.prnt, sizeof t.prnt);
        t.MakeRuns();
        return t;
    }();
    *this = start;
}

void Tree::MakeRuns() {
    freeCount = 0;
    uint16_t id = 0;
    for (int i = 0; i < kNodes; ++i) {
        if (i > 0 && freq[i] == freq[i - 1]) {
            run[i] = run[i - 1];
        } else {
            run[i] = id++;
        }
        runLast[run[i]] = static_cast<uint16_t>(i);
    }
    for (int g = kNodes - 1; g >= id; --g) freeRuns[freeCount++] = static_cast<uint16_t>(g);
}

void Tree::Rebuild() {
    int j = 0;
    for (int i = 0; i < kNodes; ++i) {
        if (son[i] >= kNodes) {
            freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
            son[j] = son[i];
            ++j;
        }
    }
    for (int i = 0, k, jj = kSymbols; jj < kNodes; i += 2, ++jj) {
        unsigned f = freq[i] + freq[i + 1];
        freq[jj] = static_cast<uint16_t>(f);
        for (k = jj - 1; f < freq[k]; --k) {
        }
        ++k;
        size_t n = static_cast<size_t>(jj - k);
        std::memmove(&freq[k + 1], &freq[k], n * sizeof freq[0]);
        freq[k] = static_cast<uint16_t>(f);
        std::memmove(&son[k + 1], &son[k], n * sizeof son[0]);
        son[k] = static_cast<uint16_t>(i);
    }
    for (int i = 0; i < kNodes; ++i) {
        int k = son[i];
        if (k >= kNodes)
            prnt[k] = static_cast<uint16_t>(i);
        else
            prnt[k] = prnt[k + 1] = static_cast<uint16_t>(i);
    }
    MakeRuns();
}

void Tree::Update(int symbol) {
    if (freq[kRoot] == kMaxFreq) Rebuild();
    int c = prnt[symbol + kNodes];
    do {
        // Node c goes from frequency f to f + 1. The last node of its run
        // (all of frequency f) takes its place so that the order stays.
        // (Done even when l is c, where it changes nothing: cheaper than a
        // branch that cannot be predicted.)
        int g = run[c];
        int l = runLast[g];
        // The next node up is read before the swap's stores, which never
        // touch it (they write the parent entries of children, all of
        // lower frequency than l), so that its load need not wait for them.
        const int up = prnt[l];
        int i = son[c];
        int j = son[l];
        son[c] = static_cast<uint16_t>(j);
        son[l] = static_cast<uint16_t>(i);
        prnt[j] = static_cast<uint16_t>(c);
        if (j < kNodes) prnt[j + 1] = static_cast<uint16_t>(c);
        prnt[i] = static_cast<uint16_t>(l);
        if (i < kNodes) prnt[i + 1] = static_cast<uint16_t>(l);
        uint16_t f = ++freq[l];
        // Index l leaves its run and joins the next one when that has f + 1.
        // Most often it was alone in its run and the next one differs: then
        // it keeps its run (now of f + 1), and nothing changes.
        const bool shared = l > 0 && run[l - 1] == g;
        const bool joins = freq[l + 1] == f;
        if (shared) {
            runLast[g] = static_cast<uint16_t>(l - 1);
            if (joins) {
                run[l] = run[l + 1];
            } else {
                uint16_t ng = freeRuns[--freeCount];
                run[l] = ng;
                runLast[ng] = static_cast<uint16_t>(l);
            }
        } else if (joins) {
            run[l] = run[l + 1];
            freeRuns[freeCount++] = static_cast<uint16_t>(g);
        }
        c = up;
    } while (c != 0);
}

// --- decoder -----------------------------------------------------------------------

void Decoder::Refill() {
    while (bitCount_ <= 56) {
        if (inPos_ + 8 <= inEnd_ && bitCount_ <= 56) {
            uint64_t w;
            std::memcpy(&w, inPos_, 8);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
            bits_ |= w >> bitCount_;
            int take = (64 - bitCount_) >> 3;
            inPos_ += take;
            bitCount_ += take * 8;
            continue;
        }
        if (inPos_ < inEnd_) {
            bits_ |= uint64_t{*inPos_++} << (56 - bitCount_);
            bitCount_ += 8;
            continue;
        }
        if (!inEnded_) {
            size_t got = 0;
            int rc = in_->Read(inBuf_, kBlock, got);
            if (rc != 0) {
                inError_ = rc;
                inEnded_ = true;
            } else if (got == 0) {
                inEnded_ = true;
            } else {
                inPos_ = inBuf_;
                inEnd_ = inBuf_ + got;
                continue;
            }
        }
        // Past the end of the data: zero bits, counted so that using them
        // is noticed.
        bitCount_ += 8;
        ++padBytes_;
    }
}

int Decoder::Decode(ByteSource& in, BlockSink& out, uint32_t size) {
    tree_.Start();
    in_ = &in;
    inError_ = 0;
    inEnded_ = false;
    bits_ = 0;
    bitCount_ = 0;
    padBytes_ = 0;
    inPos_ = inEnd_ = inBuf_;

    // History before the first byte, oldest first: the 60 places that the
    // first bytes will take (never read by a sound stream), then 4,036 spaces.
    std::memset(window_, 0, kLookAhead);
    std::memset(window_ + kLookAhead, ' ', kWindow - kLookAhead);
    uint8_t* const block = window_ + kWindow;
    uint8_t* const blockEnd = block + kBlock;
    uint8_t* o = block;
    uint32_t remaining = size;

    const uint16_t* son = tree_.son;
    while (remaining > 0) {
        if (bitCount_ <= 56) {
            Refill();
            if (Overrun()) return inError_ ? inError_ : 100;
        }
        unsigned c = son[kRoot];
        do {
            if (bitCount_ == 0) Refill();
            c = son[c + static_cast<unsigned>(bits_ >> 63)];
            bits_ <<= 1;
            --bitCount_;
        } while (c < static_cast<unsigned>(kNodes));
        c -= kNodes;
        tree_.Update(static_cast<int>(c));

        if (c < 256) {
            *o++ = static_cast<uint8_t>(c);
            --remaining;
        } else {
            if (bitCount_ < 14) Refill();
            unsigned peek = static_cast<unsigned>(bits_ >> 56);
            unsigned upper = kPos.upperOf[peek];
            int len = kPos.lengthOf[peek];
            bits_ <<= len;
            bitCount_ -= len;
            unsigned low = static_cast<unsigned>(bits_ >> 58);
            bits_ <<= 6;
            bitCount_ -= 6;
            size_t dist = ((upper << 6) | low) + 1;
            uint32_t n = c - 253;
            if (n > remaining) n = remaining;
            const uint8_t* src = o - dist;
            if (dist >= 8) {
                for (uint32_t k = 0; k < n; k += 8) std::memcpy(o + k, src + k, 8);
            } else {
                for (uint32_t k = 0; k < n; ++k) o[k] = src[k];
            }
            o += n;
            remaining -= n;
        }
        if (o >= blockEnd) {
            if (int rc = out.Put(block, kBlock)) return rc;
            size_t keep = static_cast<size_t>(o - block);
            std::memmove(window_, block, keep);
            o -= kBlock;
        }
    }
    if (Overrun()) return inError_ ? inError_ : 100;
    if (o > block) {
        if (int rc = out.Put(block, static_cast<size_t>(o - block))) return rc;
    }
    return 0;
}

}  // namespace lh1
}  // namespace zav
