// The codec pieces without files: CRC-16, headers, the adaptive tree and the
// -lh1- encoder and decoder on memory, checked against archives of LHarc
// and other tools.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "codec_helpers.h"
#include "dos/processors.h"
#include "testsupport/testsupport.h"
#include "zav/lzh_codec.h"

namespace zav {
namespace {

using namespace zav::testing;

// Checks the codec from its smallest parts upwards: first the CRC, the position tables and the
// tree, then headers, then whole streams. The tree is compared node by node with a plain scanning
// one. Streams are judged in three ways: decoded data must match the CRC in real archives, encoded
// text must equal the bytes of an existing archive, and generated data must survive a round trip.
// The encoder is also run with and without threads, where the bytes may not differ, and after
// failures, when the same object must still work like a fresh one.
TEST(Crc16, KnownValues) {
    EXPECT_EQ(Crc16(0, "123456789", 9), 0xBB3D);
    EXPECT_EQ(Crc16(0, "", 0), 0);
    EXPECT_EQ(Crc16(0, "\0", 1), 0);
    // Running over pieces gives the same as over the whole.
    uint16_t c = Crc16(0, "12345", 5);
    EXPECT_EQ(Crc16(c, "6789", 4), 0xBB3D);
    EXPECT_EQ(kCrc16Table[1], 0xC0C1);
    EXPECT_EQ(kCrc16Table[255], 0x4040);
}

TEST(Lh1Tables, PositionCodesAreTheMethodsTable) {
    // Bit count and left-aligned code, in order of the upper 6 bits.
    const struct {
        int from, to, bits, first, step;
    } groups[] = {{0, 0, 3, 0x00, 0},   {1, 3, 4, 0x20, 0x10}, {4, 11, 5, 0x50, 0x08},
                  {12, 23, 6, 0x90, 4}, {24, 47, 7, 0xC0, 2},  {48, 63, 8, 0xF0, 1}};
    for (auto& g : groups) {
        for (int u = g.from; u <= g.to; ++u) {
            EXPECT_EQ(lh1::kPositionLength[u], g.bits) << u;
            // Within a group the codes count up by one in their lowest used bit: u = 13 has 6 bits
            // and gives 0x90 + (13 - 12) * 4 = 0x94.
            EXPECT_EQ(lh1::kPositionCode[u], g.first + (u - g.from) * g.step) << u;
        }
    }
}

// The tree update as the method's published reference does it, scanning for
// the node to exchange with; the run-based update must give the same tree.
struct ScanningTree {
    static constexpr int T = lh1::kNodes, R = lh1::kRoot, NC = lh1::kSymbols;
    // Nodes lie in order of rising frequency. A son below T is the first of two neighbouring
    // children, while a son of T or more is a leaf for symbol son - T; prnt therefore has entries
    // for the nodes and, from T on, for the symbols.
    unsigned freq[T + 1], son[T], prnt[T + NC];
    void Start() {
        for (int i = 0; i < NC; ++i) {
            freq[i] = 1;
            son[i] = i + T;
            prnt[i + T] = i;
        }
        for (int i = 0, j = NC; j <= R; i += 2, ++j) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = i;
            prnt[i] = prnt[i + 1] = j;
        }
        // A count no node can reach; it stops the scan in Update when it runs past the root.
        freq[T] = 0xFFFF;
        // Node 0 is a leaf and never a parent, so 0 can mark the end of the climb.
        prnt[R] = 0;
    }
    // Halves the counts and rebuilds in three passes: gather the leaves at the front, add the
    // inner nodes in sorted order, then set the parents anew.
    void Reconst() {
        int j = 0;
        for (int i = 0; i < T; ++i)
            if (son[i] >= static_cast<unsigned>(T)) {
                // Rounding up keeps a count of 1 at 1, so no symbol drops to zero. Since j never
                // passes i, the leaves can be gathered in place.
                freq[j] = (freq[i] + 1) / 2;
                son[j] = son[i];
                ++j;
            }
        for (int i = 0, j2 = NC; j2 < T; i += 2, ++j2) {
            unsigned f = freq[j2] = freq[i] + freq[i + 1];
            int k;
            // Looks for the place of the new sum among the sorted nodes. The sum is at least as
            // large as freq[i + 1], so the scan stops there at the latest and the two children are
            // never moved.
            for (k = j2 - 1; f < freq[k]; --k) {
            }
            ++k;
            for (int m = j2; m > k; --m) freq[m] = freq[m - 1], son[m] = son[m - 1];
            freq[k] = f;
            son[k] = i;
        }
        // Parents are set last because the insertions above shifted nodes that had been numbered
        // already.
        for (int i = 0; i < T; ++i) {
            unsigned k = son[i];
            if (k >= static_cast<unsigned>(T))
                prnt[k] = i;
            else
                prnt[k] = prnt[k + 1] = i;
        }
    }
    // Adds one to the leaf of c and to each node above it, and keeps the frequencies sorted by
    // exchanging a node that has outgrown its neighbours before climbing on from its new place.
    void Update(int c) {
        // Done before counting, so no count exceeds 0x8000.
        if (freq[R] == 0x8000) Reconst();
        c = prnt[c + T];
        do {
            unsigned k = ++freq[c];
            int l = c + 1;
            if (k > freq[l]) {
                // Finds the last node with a smaller count than k. With counts 3, 3, 3, 4 and c at
                // the first, k is 4, the scan stops at the fourth node and --l goes back to the
                // third, which changes places with c.
                while (k > freq[++l]) {
                }
                --l;
                freq[c] = freq[l];
                freq[l] = k;
                unsigned i = son[c];
                prnt[i] = l;
                if (i < static_cast<unsigned>(T)) prnt[i + 1] = l;
                unsigned j = son[l];
                son[l] = i;
                prnt[j] = c;
                if (j < static_cast<unsigned>(T)) prnt[j + 1] = c;
                son[c] = j;
                c = l;
            }
        } while ((c = prnt[c]) != 0);
    }
};

// Feeds both trees the same symbols and compares all three arrays, so even a different order among
// nodes of equal count is a failure.
TEST(Lh1Tree, RunBasedUpdateMatchesTheScanningOne) {
    auto fast = std::make_unique<lh1::Tree>();
    auto slow = std::make_unique<ScanningTree>();
    for (uint32_t seed : {1u, 2u, 3u}) {
        fast->Start();
        slow->Start();
        std::mt19937 rng(seed);
        std::geometric_distribution<int> skew(seed == 1 ? 0.02 : seed == 2 ? 0.3 : 0.9);
        int rebuilds = 0;
        for (int n = 0; n < 150000; ++n) {
            int sym = std::min(skew(rng), lh1::kSymbols - 1);
            // About one symbol in seven is drawn evenly, so that rare leaves move too even when
            // the skew is strong.
            if (rng() % 7 == 0) sym = static_cast<int>(rng() % lh1::kSymbols);
            if (slow->freq[lh1::kRoot] == 0x8000) ++rebuilds;
            fast->Update(sym);
            slow->Update(sym);
            // Full comparison is slow, so it runs at every 997th step and at each of the last 999.
            if (n % 997 == 0 || n > 149000) {
                for (int i = 0; i <= lh1::kNodes; ++i) ASSERT_EQ(fast->freq[i], slow->freq[i]) << n << " " << i;
                for (int i = 0; i < lh1::kNodes; ++i) ASSERT_EQ(fast->son[i], slow->son[i]) << n << " " << i;
                for (int i = 0; i < lh1::kNodes + lh1::kSymbols; ++i)
                    ASSERT_EQ(fast->prnt[i], slow->prnt[i]) << n << " " << i;
            }
        }
        // The first rebuild comes within 32,768 updates. It leaves the root at 0x4000 or more, so
        // further ones follow within 16,384 updates each, and 150,000 updates hold several.
        EXPECT_GE(rebuilds, 3) << "the tree must be rebuilt a few times";
    }
}

TEST(LzhHeader, SerializeAndParse) {
    LzhHeader h;
    h.SetMethod('1');
    h.PackedSize = 0x01020304;
    h.OrigSize = 0x0A0B0C0D;
    h.Time = 0x1234;
    h.Date = 0x5678;
    h.Attr = 0x20;
    h.Name = "SUB\\FILE.REP";
    h.Crc = 0xBEEF;
    uint8_t raw[kLzhMaxHeaderBytes];
    size_t n = SerializeLzhHeader(h, raw);
    ASSERT_EQ(n, 24u + 12);
    // The size byte counts neither itself nor the sum after it: 36 - 2 = 34.
    EXPECT_EQ(raw[0], 22 + 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 2), 5), "-lh1-");
    // Numbers are stored with the low byte first, so 0x01020304 begins with 0x04 at offset 7 and
    // ends with 0x01 at offset 10.
    EXPECT_EQ(raw[7], 0x04);
    EXPECT_EQ(raw[10], 0x01);
    EXPECT_EQ(raw[15], 0x34);
    EXPECT_EQ(raw[17], 0x78);
    EXPECT_EQ(raw[19], 0x20);
    EXPECT_EQ(raw[20], 0);
    EXPECT_EQ(raw[21], 12);
    EXPECT_EQ(raw[34], 0xEF);
    EXPECT_EQ(raw[35], 0xBE);
    unsigned sum = 0;
    for (size_t i = 2; i < n; ++i) sum += raw[i];
    // The sum covers the bytes from offset 2 to the end of the header and keeps the low 8 bits.
    EXPECT_EQ(raw[1], sum % 256);

    LzhHeader back;
    ASSERT_EQ(ParseLzhHeader(raw, back), HeaderStatus::kOk);
    EXPECT_EQ(back.Name.View(), "SUB\\FILE.REP");
    EXPECT_EQ(back.PackedSize, h.PackedSize);
    EXPECT_EQ(back.OrigSize, h.OrigSize);
    EXPECT_EQ(back.PackedTime(), 0x56781234u);
    EXPECT_EQ(back.Crc, 0xBEEF);
    EXPECT_EQ(back.MethodDigit(), '1');
}

TEST(LzhHeader, DamageIsRecognised) {
    LzhHeader h;
    h.Name = "A.B";
    uint8_t good[64];
    size_t n = SerializeLzhHeader(h, good);
    auto parse = [&](auto change) {
        // Zeroed and larger than any header a size byte can describe (255 + 2), so changed lengths
        // still point into the buffer.
        uint8_t raw[300] = {};
        std::memcpy(raw, good, n);
        change(raw);
        LzhHeader out;
        return ParseLzhHeader(raw, out);
    };
    EXPECT_EQ(parse([](uint8_t*) {}), HeaderStatus::kOk);
    EXPECT_EQ(parse([](uint8_t* r) { r[0] = 0; }), HeaderStatus::kEndMarker);
    EXPECT_EQ(parse([](uint8_t* r) { r[2] = 'x'; }), HeaderStatus::kDamaged);
    EXPECT_EQ(parse([](uint8_t* r) { r[6] = 'x'; }), HeaderStatus::kDamaged);
    EXPECT_EQ(parse([](uint8_t* r) { r[1] ^= 1; }), HeaderStatus::kDamaged);
    EXPECT_EQ(parse([](uint8_t* r) { r[12] ^= 1; }), HeaderStatus::kDamaged);      // size, under the sum
    // Raising the sum by the same amount keeps it valid, so the level byte alone must cause the
    // refusal.
    EXPECT_EQ(parse([](uint8_t* r) { r[20] = 1, r[1] += 1; }), HeaderStatus::kDamaged);  // level 1
    // The name length goes from 3 to 255, which adds 252 to the sum.
    EXPECT_EQ(parse([](uint8_t* r) { r[21] = 255, r[1] += 252; }), HeaderStatus::kDamaged);  // name past the header
    // Extra bytes after the name's CRC, counted by the size byte, are fine.
    EXPECT_EQ(parse([&](uint8_t* r) {
                  // The size byte lies outside the sum, so only the three added bytes are counted
                  // in r[1].
                  r[0] += 3;
                  r[n] = 'U', r[n + 1] = 7, r[n + 2] = 9;
                  r[1] = static_cast<uint8_t>(r[1] + 'U' + 7 + 9);
              }),
              HeaderStatus::kOk);
}

// --- real archives -------------------------------------------------------------

struct Member {
    LzhHeader h;
    std::string packed;
};

// Splits an archive into members. It looks for the method mark within the first 2,048 bytes, so a
// program in front of the first header is passed over; if no mark is found it starts at 0.
std::vector<Member> ParseArchive(const std::string& bytes) {
    std::vector<Member> v;
    size_t pos = 0;
    for (size_t i = 2; i + 5 < bytes.size() && i < 2048; ++i)
        if (bytes[i] == '-' && bytes[i + 1] == 'l' && bytes[i + 4] == '-') {
            pos = i - 2;
            break;
        }
    while (pos + kLzhFixedHeader <= bytes.size()) {
        Member m;
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
        // Ends at the end marker as well as at damage, so a test must check the number of members.
        if (ParseLzhHeader(raw, m.h) != HeaderStatus::kOk) break;
        pos += m.h.TotalSize();
        m.packed = bytes.substr(pos, m.h.PackedSize);
        pos += m.h.PackedSize;
        v.push_back(m);
    }
    return v;
}

std::optional<std::string> Archive(const char* name) {
    auto dir = testsupport::SharedTestData("lzh");
    if (!dir || !std::filesystem::exists(*dir / name)) return std::nullopt;
    return testsupport::ReadFile(*dir / name);
}

TEST(Lh1Decoder, DecodesTheArchivesOfOtherTools) {
    const struct {
        const char* file;
        const char* name;
        uint32_t size;
        uint16_t crc;
    } cases[] = {
        {"lharc113_lh1.lzh", "GPL-2", 18092, 0xA33A},
        {"lharc113_sfx.com", "GPL-2", 18092, 0xA33A},
        {"lha_amiga_122_lh1.lzh", "gpl-2", 18092, 0xA33A},
        {"lengths_lh1-64k.lzh", "65536.BIN", 65536, 0},
    };
    for (auto& c : cases) {
        auto bytes = Archive(c.file);
        if (!bytes) GTEST_SKIP() << "shared test archives not found (../shared/testdata/lzh)";
        auto members = ParseArchive(*bytes);
        ASSERT_EQ(members.size(), 1u) << c.file;
        const Member& m = members[0];
        EXPECT_EQ(m.h.Name.View(), c.name);
        EXPECT_EQ(m.h.MethodDigit(), '1');
        EXPECT_EQ(m.h.OrigSize, c.size);
        std::string out;
        ASSERT_EQ(Lh1Decode(m.packed, m.h.OrigSize, out), 0) << c.file;
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(Crc16(0, out.data(), out.size()), m.h.Crc) << c.file;
        // A crc of 0 in the table means no fixed value is checked.
        if (c.crc) {
            EXPECT_EQ(m.h.Crc, c.crc);
        }
        if (c.size == 65536) {
            // Zero bytes give CRC 0 at any length, so the CRC says nothing about this content and
            // it is compared directly.
            EXPECT_EQ(out, std::string(65536, '\0'));
        }
    }
}

// Gets the text by decoding it from an archive, so the encoder test needs no separate copy. A
// failed decode also gives nullopt; DecodesTheArchivesOfOtherTools covers the same archive and
// reports that case.
std::optional<std::string> GplText() {
    auto bytes = Archive("lharc113_lh1.lzh");
    if (!bytes) return std::nullopt;
    auto m = ParseArchive(*bytes);
    std::string out;
    if (m.size() != 1 || Lh1Decode(m[0].packed, m[0].h.OrigSize, out) != 0) return std::nullopt;
    return out;
}

TEST(Lh1Encoder, PacksTheReferenceTextAsLHarcDoes) {
    auto text = GplText();
    if (!text) GTEST_SKIP() << "shared test archives not found (../shared/testdata/lzh)";
    std::string packed = Lh1Encode(*text);
    EXPECT_LE(packed.size(), 7518u);
    // The same trees as LHarc's give its very bytes.
    auto lharc = ParseArchive(*Archive("lharc113_lh1.lzh"));
    EXPECT_TRUE(packed == lharc[0].packed);
    std::string back;
    ASSERT_EQ(Lh1Decode(packed, static_cast<uint32_t>(text->size()), back), 0);
    EXPECT_EQ(back, *text);
}

TEST(Lh1Encoder, ZeroRunsOfTheSuiteArchive) {
    // 65,536 zero bytes: full-length matches from the start.
    auto bytes = Archive("lengths_lh1-64k.lzh");
    std::string zeros(65536, '\0');
    std::string packed = Lh1Encode(zeros);
    std::string back;
    ASSERT_EQ(Lh1Decode(packed, 65536, back), 0);
    EXPECT_EQ(back, zeros);
    if (bytes) {
        auto m = ParseArchive(*bytes);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_LE(packed.size(), m[0].packed.size());
    }
}

// --- round trips ------------------------------------------------------------------

TEST(Lh1RoundTrip, ManySizesAndKinds) {
    // The sizes crowd around the limits of the method: the longest match of 60 bytes, the window
    // of 4,096, the window less one match (4,036) and two windows.
    const size_t sizes[] = {1, 2, 3, 4, 59, 60, 61, 62, 100, 4035, 4036, 4037, 4095, 4096, 4097,
                            8191, 8192, 8193, 20000, 70001, 300000};
    uint32_t seed = 1;
    for (size_t size : sizes) {
        for (int kind = 0; kind < 7; ++kind, ++seed) {
            std::string data = MakeData(kind, size, seed);
            std::string packed = Lh1Encode(data);
            std::string back;
            ASSERT_EQ(Lh1Decode(packed, static_cast<uint32_t>(size), back), 0) << size << " kind " << kind;
            ASSERT_EQ(back.size(), data.size());
            ASSERT_TRUE(back == data) << "size " << size << " kind " << kind << " seed " << seed;
        }
    }
}

TEST(Lh1RoundTrip, SeededRandomSizes) {
    std::mt19937 rng(20240601);
    for (int n = 0; n < 150; ++n) {
        // A hundred small inputs come first, then fifty of up to 199,999 bytes; size 0 can occur.
        size_t size = rng() % (n < 100 ? 5000 : 200000);
        int kind = static_cast<int>(rng() % 7);
        uint32_t seed = static_cast<uint32_t>(rng());
        std::string data = MakeData(kind, size, seed);
        std::string back;
        ASSERT_EQ(Lh1Decode(Lh1Encode(data), static_cast<uint32_t>(size), back), 0);
        ASSERT_TRUE(back == data) << "size " << size << " kind " << kind << " seed " << seed;
    }
}

TEST(Lh1RoundTrip, LongTextPastTheFirstRebuild) {
    // Several megabytes: the tree is rebuilt many times.
    std::string data = MakeText(3 << 20, 77);
    std::string packed = Lh1Encode(data);
    // A tree that went wrong alike in both halves would still round-trip, but would pack worse.
    EXPECT_LT(packed.size(), data.size() / 2);
    std::string back;
    ASSERT_EQ(Lh1Decode(packed, static_cast<uint32_t>(data.size()), back), 0);
    EXPECT_TRUE(back == data);
}

TEST(Lh1RoundTrip, SmallInputChunksGiveTheSameStream) {
    std::string data = MakeData(6, 50000, 5);
    std::string whole = Lh1Encode(data);
    auto enc = std::make_unique<lh1::Encoder>();
    MemorySource src(data, 7);
    StringOutput out;
    ASSERT_EQ(enc->Encode(src, out), 0);
    out.Flush();
    EXPECT_EQ(out.out, whole);
    EXPECT_EQ(enc->BytesIn(), data.size());

    auto dec = std::make_unique<lh1::Decoder>();
    MemorySource psrc(whole, 3);
    StringSink sink;
    ASSERT_EQ(dec->Decode(psrc, sink, 50000), 0);
    EXPECT_TRUE(sink.out == data);
    // Blocks of 4,096 bytes, the last one shorter.
    ASSERT_EQ(sink.blocks.size(), 13u);
    for (size_t i = 0; i + 1 < sink.blocks.size(); ++i) EXPECT_EQ(sink.blocks[i], 4096u);
    // 50,000 bytes make 12 blocks of 4,096 (49,152) and one of 848.
    EXPECT_EQ(sink.blocks.back(), 50000u - 12 * 4096);
}

TEST(Lh1RoundTrip, EmptyInputGivesNoBytes) {
    EXPECT_EQ(Lh1Encode(""), "");
    std::string back;
    EXPECT_EQ(Lh1Decode("", 0, back), 0);
    EXPECT_EQ(back, "");
}

// --- the coder's thread ------------------------------------------------------------

std::string Lh1EncodeWith(lh1::Encoder& enc, const std::string& data, bool thread,
                          uint64_t aloneAfter = ~uint64_t{0}) {
    // All three settings are given on every call, because tests pass in one encoder again and
    // again and an earlier choice must not carry over.
    enc.UseThreads(thread);
    enc.AlwaysThreaded(thread);  // noise too, which would be done alone
    enc.GoAloneAfter(aloneAfter);
    MemorySource src(data, 1000);
    StringOutput out;
    int rc = enc.Encode(src, out);
    if (rc != 0) return "<error " + std::to_string(rc) + ">";
    out.Flush();
    return out.out;
}

TEST(Lh1Encoder, ThreadsGiveTheSameBytes) {
    // Noise makes a token a byte: sizes about a block (4,096 positions) and
    // a batch (1,024 tokens), the rings of four and eight and past them;
    // then text of many blocks and runs of few.
    struct Case {
        int kind;
        size_t size;
    } cases[] = {{1, 1023}, {1, 1025}, {1, 2049}, {1, 4095}, {1, 4096}, {1, 4097}, {1, 8191}, {1, 8192},
                 {1, 8193}, {1, 10241}, {1, 16385}, {1, 40000}, {0, 4096 * 8 + 59}, {0, 1 << 20},
                 {2, 300000}, {3, 200000}, {6, 500000}};
    auto enc = std::make_unique<lh1::Encoder>();
    uint32_t seed = 11;
    for (const Case& c : cases) {
        std::string data = MakeData(c.kind, c.size, seed++);
        // The run without threads is the reference. The decode below is still needed, because both
        // runs could agree on a wrong stream.
        std::string alone = Lh1EncodeWith(*enc, data, false);
        std::string paired = Lh1EncodeWith(*enc, data, true);
        ASSERT_TRUE(alone == paired) << "kind " << c.kind << " size " << c.size;
        std::string back;
        ASSERT_EQ(Lh1Decode(paired, static_cast<uint32_t>(c.size), back), 0);
        ASSERT_TRUE(back == data) << "kind " << c.kind << " size " << c.size;
    }
}

TEST(Lh1Encoder, TakingTheLanesOverMidwayGivesTheSameBytes) {
    // The calling thread sends the threads away after some blocks, while
    // they may be in the middle of theirs.
    std::string data = MakeText(300000, 21);
    auto enc = std::make_unique<lh1::Encoder>();
    const std::string alone = Lh1EncodeWith(*enc, data, false);
    // 300,000 bytes make 74 blocks, so these points run from just after the first block to just
    // before the last.
    for (uint64_t after : {1, 2, 3, 7, 30, 73}) {
        EXPECT_TRUE(Lh1EncodeWith(*enc, data, true, after) == alone) << "after " << after;
    }
    // The takeovers must leave the encoder fit for a full threaded run.
    EXPECT_TRUE(Lh1EncodeWith(*enc, data, true) == alone);
}

TEST(Lh1Encoder, SeededInputsGiveTheSameBytesEitherWay) {
    // Random sizes, kinds, read sizes and takeover points.
    std::mt19937 rng(7001);
    auto enc = std::make_unique<lh1::Encoder>();
    for (int n = 0; n < 30; ++n) {
        const size_t size = rng() % 200000;
        const int kind = static_cast<int>(rng() % 7);
        const std::string data = MakeData(kind, size, static_cast<uint32_t>(rng()));
        // About a third of the runs are taken over after 0 to 39 blocks, the others never.
        const uint64_t after = rng() % 3 == 0 ? rng() % 40 : ~uint64_t{0};
        ASSERT_TRUE(Lh1EncodeWith(*enc, data, true, after) == Lh1EncodeWith(*enc, data, false))
            << "size " << size << " kind " << kind << " after " << after;
    }
}

TEST(Lh1Encoder, ThreadsOnlyForDataTheyCanSpeedUp) {
    // Text gets the threads (where there are processors for them); noise,
    // where every byte is a literal for the coder, and a member of at most
    // two blocks are done by the calling thread alone. The bytes are the same.
    const bool several = dos::ProcessorsAvailable() > 1;
    struct Case {
        const char* what;
        std::string data;
        bool threads;
    } cases[] = {
        {"text", MakeText(200000, 5), several},
        {"noise", MakeData(1, 200000, 6), false},
        {"noise after text", MakeText(5000, 7) + MakeData(1, 200000, 8), several},
        {"one block of text", MakeText(4096, 9), false},
        {"two blocks of text", MakeText(8000, 10), false},
    };
    auto enc = std::make_unique<lh1::Encoder>();
    for (const Case& c : cases) {
        enc->UseThreads(true);
        enc->AlwaysThreaded(false);
        MemorySource src(c.data);
        StringOutput out;
        ASSERT_EQ(enc->Encode(src, out), 0) << c.what;
        out.Flush();
        // Must come before the next line, which packs again and so changes what the last member
        // was.
        EXPECT_EQ(enc->ThreadsOfLastMember() > 0, c.threads) << c.what;
        EXPECT_TRUE(out.out == Lh1EncodeWith(*enc, c.data, false)) << c.what;
    }
    // The test seam gives noise the threads too.
    Lh1EncodeWith(*enc, MakeData(1, 200000, 6), true);
    EXPECT_EQ(enc->ThreadsOfLastMember() > 0, several);
}

// Output that fails at its n-th flush.
class FailingOutput : public StringOutput {
public:
    explicit FailingOutput(int n) : left_(n) {}
    // The failing flush leaves Data and Used as they were. left_ then goes below zero, so later
    // flushes work again.
    int Flush() override { return --left_ == 0 ? 101 : StringOutput::Flush(); }

private:
    int left_;
};

// Input that fails at its n-th read.
class FailingSource : public MemorySource {
public:
    FailingSource(std::string data, int n) : MemorySource(std::move(data)), left_(n) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        if (--left_ == 0) return 30;
        return MemorySource::Read(buf, n, got);
    }

private:
    int left_;
};

TEST(Lh1Encoder, AnErrorStopsBothHalves) {
    // The error comes back, the coder's thread ends with the call, and the
    // same encoder then packs the next input as a fresh one would.
    std::string data = MakeText(600000, 3);
    auto enc = std::make_unique<lh1::Encoder>();
    for (int n : {1, 2, 20}) {
        MemorySource src(data);
        FailingOutput out(n);
        EXPECT_EQ(enc->Encode(src, out), 101) << "flush " << n;
        // A read gives at most 4,096 bytes, so 600,000 bytes take at least 147 reads and failures
        // at reads 11, 12 and 30 all come well before the end.
        FailingSource bad(data, n + 10);
        StringOutput fine;
        EXPECT_EQ(enc->Encode(bad, fine), 30) << "read " << n + 10;
    }
    std::string other = MakeText(100000, 4);
    EXPECT_TRUE(Lh1EncodeWith(*enc, other, true) == Lh1Encode(other));
}

TEST(Lh1Encoder, OneEncoderPacksEveryMemberAsAFreshOneWould) {
    // Each member takes its own nodes out of the trees again: small members
    // one after another, between members of many blocks and with the trees
    // shared out among four finders, and after members that failed half way.
    std::mt19937 rng(9001);
    auto enc = std::make_unique<lh1::Encoder>();
    for (int n = 0; n < 80; ++n) {
        const size_t size = n % 10 == 9 ? 20000 + rng() % 100000 : rng() % 5000;
        const std::string data = MakeData(static_cast<int>(rng() % 7), size, static_cast<uint32_t>(rng()));
        const bool threaded = n % 10 == 9;
        ASSERT_TRUE(Lh1EncodeWith(*enc, data, threaded) == Lh1Encode(data)) << n << ": size " << size;
        // Happens at n = 7, 22, 37, 52 and 67. The read that fails is the 14th, after at most
        // 53,248 of the 100,000 bytes, and the next round shows whether anything was left behind.
        if (n % 15 == 7) {
            FailingSource bad(MakeText(100000, static_cast<uint32_t>(n)), 12 + n % 5);
            StringOutput out;
            EXPECT_NE(enc->Encode(bad, out), 0) << n;
        }
    }
}

// --- damaged streams ---------------------------------------------------------------

TEST(Lh1Decoder, RunningOutOfDataIsAReadError) {
    std::string data = MakeText(30000, 9);
    std::string packed = Lh1Encode(data);
    for (size_t cut : {size_t{0}, size_t{1}, packed.size() / 2, packed.size() - 2}) {
        std::string back;
        EXPECT_EQ(Lh1Decode(packed.substr(0, cut), 30000, back), 100) << cut;
        EXPECT_LT(back.size(), data.size());
    }
    // A size far beyond what the data holds stops soon after the data ends.
    std::string back;
    EXPECT_EQ(Lh1Decode(packed, 0xFFFFFFF0u, back), 100);
    // The decoder may run at most two blocks past the real data before the error stops it.
    EXPECT_LT(back.size(), data.size() + 4096 * 2);
}

TEST(Lh1Decoder, GarbageNeverCrashes) {
    std::mt19937 rng(3);
    for (int n = 0; n < 300; ++n) {
        std::string junk = MakeRandom(rng() % 3000, static_cast<uint32_t>(rng()));
        std::string back;
        int rc = Lh1Decode(junk, rng() % 100000, back);
        // Random bits can form a valid stream, so success is allowed; the one error allowed is the
        // read error 100.
        EXPECT_TRUE(rc == 0 || rc == 100);
        EXPECT_LE(back.size(), 100000u);
    }
}

TEST(Lh1Decoder, SinkErrorStopsDecoding) {
    std::string data = MakeText(20000, 2);
    std::string packed = Lh1Encode(data);
    auto dec = std::make_unique<lh1::Decoder>();
    MemorySource src(packed);
    StringSink sink;
    sink.failAfter = 1;
    EXPECT_EQ(dec->Decode(src, sink, 20000), 101);
    // The sink notes the refused block too: one accepted, one refused, and none sent after the
    // error.
    EXPECT_EQ(sink.blocks.size(), 2u);
}

}  // namespace
}  // namespace zav
