// The pieces of the LZH codec that need no files: CRC-16, the level-0
// member header, and the -lh1- method (LZSS over a 4,096-byte window with an
// adaptive Huffman code) as streaming encoder and decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "zav/filespec.h"

namespace zav {

// --- CRC-16 (reflected polynomial A001, initial 0, no final inversion) ------

extern const uint16_t kCrc16Table[256];
uint16_t Crc16(uint16_t crc, const void* data, size_t n);

// --- level-0 member header ---------------------------------------------------

constexpr size_t kLzhFixedHeader = 22;     // offsets 0 .. 21
constexpr size_t kLzhMaxHeaderBytes = 257;  // header size byte + checksum + up to 255

struct LzhHeader {
    uint8_t HeadSize = 0;  // bytes from offset 2 to the end of the header
    uint8_t HeadSum = 0;   // sum of those bytes, modulo 256
    char Method[5] = {'-', 'l', 'h', '0', '-'};
    uint32_t PackedSize = 0;
    uint32_t OrigSize = 0;
    uint16_t Time = 0;  // DOS packed time
    uint16_t Date = 0;  // DOS packed date
    uint8_t Attr = 0;
    uint8_t Level = 0;
    uint8_t NameLen = 0;
    ShortString<255> Name;
    uint16_t Crc = 0;

    // Byte 5 of the header: '0' stored, '1' -lh1-.
    char MethodDigit() const { return Method[3]; }
    void SetMethod(char digit) {
        Method[0] = '-', Method[1] = 'l', Method[2] = 'h', Method[3] = digit, Method[4] = '-';
    }
    // Bytes of the whole header on disk; the data begins right after it.
    size_t TotalSize() const { return size_t{HeadSize} + 2; }
    uint32_t PackedTime() const { return (uint32_t{Date} << 16) | Time; }
};

// Result of decoding header bytes.
enum class HeaderStatus {
    kOk,
    kEndMarker,  // header size byte 0
    kDamaged,    // hyphen missing, checksum wrong, sizes inconsistent, level not 0
};

// Decodes the fixed part (at least 22 bytes); tells how many bytes the
// whole header has (HeadSize + 2) or why it cannot be one.
HeaderStatus ParseLzhFixedHeader(const uint8_t* raw, LzhHeader& h);
// Decodes the rest and checks the checksum; raw holds h.TotalSize() bytes.
// Bytes between the name's CRC and the end of the header (written by some
// programs) are allowed and skipped.
HeaderStatus ParseLzhHeader(const uint8_t* raw, LzhHeader& h);
uint8_t LzhHeaderSum(const uint8_t* raw, size_t headSize);
// Encodes a fresh header (HeadSize = 22 + name length, checksum computed)
// into out (at least 24 + name length bytes); returns the byte count.
size_t SerializeLzhHeader(LzhHeader& h, uint8_t* out);

// --- streams -----------------------------------------------------------------

// Where the codec's input comes from: Read fills up to n bytes and tells how
// many came (0 = no more); the result is an error code (0 = fine).
class ByteSource {
public:
    virtual int Read(uint8_t* buf, size_t n, size_t& got) = 0;

protected:
    ~ByteSource() = default;
};

// Where decoded blocks go: the result is an error code (0 = fine).
class BlockSink {
public:
    virtual int Put(const uint8_t* data, size_t n) = 0;

protected:
    ~BlockSink() = default;
};

// An output buffer that the encoder fills; Flush writes Data[0, Used) out
// and empties it (result: error code).
class OutputBuffer {
public:
    uint8_t* Data = nullptr;
    size_t Used = 0;
    virtual int Flush() = 0;

protected:
    ~OutputBuffer() = default;
};

// --- -lh1- -------------------------------------------------------------------

namespace lh1 {

constexpr int kWindow = 4096;       // N
constexpr int kLookAhead = 60;      // F
constexpr int kThreshold = 2;       // matches of 3 or more are coded
constexpr int kSymbols = 314;       // 256 literals + 58 lengths
constexpr int kNodes = 2 * kSymbols - 1;  // T = 627
constexpr int kRoot = kNodes - 1;         // R = 626
constexpr uint16_t kMaxFreq = 0x8000;
constexpr int kBlock = 4096;        // input and output blocks

// Upper 6 bits of a match position: code length and code (left-aligned in a byte).
extern const uint8_t kPositionLength[64];
extern const uint8_t kPositionCode[64];

// The adaptive Huffman tree of the method: frequencies in ascending order by
// node index (with a sentinel after the root), children, parents. Nodes of
// equal frequency form runs; each run's last index is kept so that an update
// finds the node to exchange with at once instead of scanning.
struct Tree {
    uint16_t freq[kNodes + 1];
    uint16_t son[kNodes];
    uint16_t prnt[kNodes + kSymbols];
    uint16_t run[kNodes];      // run id of each node index
    uint16_t runLast[kNodes];  // last node index of each run
    uint16_t freeRuns[kNodes];
    int freeCount;

    void Start();        // the state at the start of every member
    void Rebuild();      // halve the leaf frequencies and build the tree anew
    void Update(int symbol);

private:
    void MakeRuns();
};

// Streaming decoder; the object is about 22 KB.
class Decoder {
public:
    // Decodes until `size` bytes are produced; output goes to the sink in
    // blocks of 4,096 bytes (the last one shorter). Input beyond `in`'s end
    // is an error (100), as is any error of the source or sink.
    int Decode(ByteSource& in, BlockSink& out, uint32_t size);

private:
    void Refill();
    bool Overrun() const { return padBytes_ * 8 > static_cast<size_t>(bitCount_); }

    Tree tree_;
    ByteSource* in_ = nullptr;
    int inError_ = 0;
    bool inEnded_ = false;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    size_t padBytes_ = 0;
    const uint8_t* inPos_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    uint8_t inBuf_[kBlock];
    // 4,096 bytes of history, a block being filled, room for the last match.
    uint8_t window_[2 * kWindow + 128];
};

// A batch of codes on their way from the matcher to the Huffman coder:
// each token is a symbol (a literal or a match length) with the match
// position above it. The coder's bytes come back in the same batch.
struct CodeBatch {
    static constexpr int kTokens = 2048;
    uint32_t token[kTokens];
    int count = 0;
    bool last = false;  // the member's final batch: the coder pads its last byte
    // A symbol's code has at most 32 bits and a position's 14, so 8 bytes a
    // token, and 8 more for the word-wise store of the last one.
    uint8_t bytes[kTokens * 8 + 8];
    size_t used = 0;
};

// The adaptive Huffman half of -lh1-: symbol codes, then the tree's update,
// and the position codes; batch after batch, the bits carried across.
class HuffmanCoder {
public:
    void Start();
    void Code(CodeBatch& batch);

private:
    Tree tree_;
    uint64_t acc_ = 0;
    int accBits_ = 0;
};

// Runs a HuffmanCoder on a thread of its own over a ring of batches, in the
// order they are handed over, so that matching and coding overlap.
class CoderThread {
public:
    CoderThread(HuffmanCoder& coder, CodeBatch* ring, int size) : coder_(coder), ring_(ring), size_(size) {}
    ~CoderThread() { Stop(); }
    CoderThread(const CoderThread&) = delete;
    CoderThread& operator=(const CoderThread&) = delete;

    bool Start();  // false: no thread to be had (the caller codes itself)
    void Submit(uint64_t count);     // batches [0, count) of the ring are filled
    void WaitCoded(uint64_t count);  // until batches [0, count) are coded
    void Stop();   // after the batch being coded; joins the thread

private:
    void Run();

    HuffmanCoder& coder_;
    CodeBatch* const ring_;
    const int size_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    uint64_t submitted_ = 0, coded_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// Streaming encoder: greedy LZSS with binary search trees over the window
// (longest match, the nearest among equal lengths met in the tree), then
// adaptive Huffman. Members of more than one batch are coded on a second
// thread while the matcher goes on; the bytes are the same either way.
// The object is about 280 KB.
class Encoder {
public:
    // Encodes everything that `in` gives; returns an error code. `out` is
    // flushed whenever 4,096 bytes are in it; its Data must hold at least
    // 4,096 + 64 bytes. The caller flushes the rest at the end.
    int Encode(ByteSource& in, OutputBuffer& out);
    uint64_t BytesIn() const { return bytesIn_; }
    // Whether a second thread may code (when the machine has more than one
    // processor); on by default.
    void UseCoderThread(bool on) { useThread_ = on; }

private:
    static constexpr int kRing = 4;

    void InitMatcher();
    void InsertNode(int r);
    void DeleteNode(int p);
    // -1 at the end or on error.
    int NextByte() { return inPos_ != inEnd_ ? *inPos_++ : NextBlock(); }
    int NextBlock();  // NextByte once the block is used up
    int Emit(uint32_t token) {
        CodeBatch& b = ring_[filled_ % kRing];
        b.token[b.count++] = token;
        return b.count == CodeBatch::kTokens ? PassBatch(false) : 0;
    }
    int PassBatch(bool last);  // hands the batch being filled to the coder
    int FlushOldest();         // the oldest coded batch's bytes go out

    ByteSource* in_ = nullptr;
    OutputBuffer* out_ = nullptr;
    int error_ = 0;
    uint64_t bytesIn_ = 0;
    const uint8_t* inPos_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    bool inEnded_ = false;
    int matchLength_ = 0;
    int matchPosition_ = 0;
    uint8_t inBuf_[kBlock];
    // The window, its first F - 1 bytes mirrored behind it, and slack for
    // word-wise comparison.
    uint8_t text_[kWindow + kLookAhead + 16];
    static constexpr int kRoots = 256 * 256;
    // Children of each node (slots 2p, 2p + 1) and then the roots of the trees.
    uint16_t link_[2 * (kWindow + 1) + kRoots];
    uint32_t dad_[kWindow + 1];  // the slot that holds each node, or none

    HuffmanCoder coder_;
    CodeBatch ring_[kRing];
    uint64_t filled_ = 0;   // batches handed to the coder
    uint64_t flushed_ = 0;  // batches whose bytes went out
    bool useThread_ = true;
    bool threaded_ = false;
    CoderThread thread_{coder_, ring_, kRing};
};

}  // namespace lh1
}  // namespace zav
