// The pieces of the LZH codec that need no files: CRC-16, the level-0
// member header, and the -lh1- method (LZSS over a 4,096-byte window with an
// adaptive Huffman code): its tables, tree and streaming decoder. The
// encoder is in zav/lh1_encoder.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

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

class Encoder;  // zav/lh1_encoder.h

}  // namespace lh1
}  // namespace zav
