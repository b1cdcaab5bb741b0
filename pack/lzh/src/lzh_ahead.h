// Small members packed ahead: while AddFiles works through its sorted list,
// a few worker threads read the next few small files into memory and pack
// them with encoders of their own; each member is then written at its
// turn, header and data in one write. Private to the codec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ahead_ring.h"
#include "zav/lh1_encoder.h"
#include "zav/lzh.h"

namespace zav {

// One list entry as the read-ahead found it.
struct LzhWriter::HeldFile {
    static constexpr size_t kSmall = 64 * 1024;  // larger files are streamed at their turn
    static constexpr size_t kRoom = kLzhMaxHeaderBytes;  // for the header in front of the data
    // Progress reports that reading the file gave (one per block of 4,096
    // bytes read), given again at the member's turn.
    static constexpr int kMaxReports = static_cast<int>(kSmall / lh1::kBlock) + 1;

    enum class Kind {
        kHeld,    // its bytes are in memory, the member goes from there
        kStream,  // too large, or no memory: read and packed at its turn
        kFailed,  // it did not open or read: its turn tells what happens
    };

    const FileSpec* Spec = nullptr;
    Kind What = Kind::kStream;
    uint32_t Size = 0;  // the size the file had when it was opened
    uint32_t Stamp = 0;
    uint8_t Attr = 0;
    Block In;          // kRoom bytes, then the file's bytes
    uint32_t Read = 0;  // bytes read
    uint32_t Reports[kMaxReports] = {};
    int ReportCount = 0;
    // Read and packed by a worker (or the calling thread), which leaves
    // the fields above and below.
    AheadJob State = AheadJob::kNone;
    Block Out;  // kRoom bytes, then the packed bytes
    uint32_t Packed = 0;
    bool Stored = false;  // -lh1- would not be smaller
    uint16_t Crc = 0;
    int Rc = 0;

    void Release();  // the blocks go
    void Reset();
};

class LzhWriter::Ahead {
public:
    // The read-ahead for the writer's list, with workers after the
    // processors; none (today's member-by-member path) on one processor,
    // for a list of two files or fewer, or when memory is short.
    static std::unique_ptr<Ahead> Make(LzhWriter& writer, const FileSpecList& list);
    Ahead() = default;  // (for TryMake; use Make)
    ~Ahead();  // the workers end, whatever they were doing
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    // The list's file whose turn it is, in order (files passed over are
    // dropped): the files behind it go to the workers, and its own entry
    // is answered once read and packed (on the calling thread when no
    // worker has begun it), or none when it was not read or packed ahead
    // (it then goes today's way from its file).
    HeldFile* Turn(const FileSpec& file);

    int Workers() const { return ring_.Workers(); }

private:
    static constexpr int kMaxWorkers = 6;
    // Entries ahead at most: the memory they hold stays under kMaxAhead
    // times two blocks of the largest file read ahead (about 2 MB).
    static constexpr int kMaxAhead = 16;
    static constexpr size_t kStagingSize = lh1::kBlock + 64;

    struct Worker {
        std::unique_ptr<lh1::Encoder> encoder;
        Block staging;
        dos::KeptThread thread;
    };

    HeldFile& At(int i) { return ring_.At(i); }
    void DropFront();
    void TopUp();
    void ReadAndPack(HeldFile& held, lh1::Encoder& encoder, uint8_t* staging) const;
    static void ReadAhead(HeldFile& held);
    int PackMember(HeldFile& held, lh1::Encoder& encoder, uint8_t* staging) const;

    LzhWriter* writer_ = nullptr;
    int depth_ = 0;             // entries read ahead at most
    const FileSpec* next_ = nullptr;  // the list entry to read next
    Block staging_;  // the calling thread's, for a member that it packs itself
    AheadRing<HeldFile, Worker, kMaxAhead, kMaxWorkers> ring_;
};

}  // namespace zav
