// Small members decoded ahead: while Extract works through its member
// list, the calling thread sets the next few small -lh1- members aside and
// a few worker threads read their packed bytes from the archive and decode
// them into memory with decoders of their own, noting what the streaming
// path would have done (each block handed on, the running CRC, the
// decoder's result).
// Where the host makes unnamed files, the worker also makes the member's
// file and writes it, unseen: at each member's turn the calling thread then
// only names it (else it makes the file, writes the bytes and names it).
// Where the reader lets it, the worker names the file too, when it checks
// and its name is new; the turn then only reports it.
// Private to the codec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "ahead_ring.h"
#include "zav/lzh.h"

namespace zav {

// Blocks a small member's decoder hands on: 4,096 bytes each, the last one
// shorter, for members of up to 64 KB.
constexpr uint32_t kLzhSmallMember = 64 * 1024;
constexpr int kLzhSmallMemberPuts = static_cast<int>(kLzhSmallMember / lh1::kBlock) + 1;

// One member of the list as the read-ahead holds it.
struct LzhReader::HeldMember {
    static constexpr uint32_t kSmall = kLzhSmallMember;  // larger members are streamed at their turn
    static constexpr int kMaxPuts = kLzhSmallMemberPuts;

    enum class Kind {
        kHeld,    // its packed bytes are in memory, it is decoded from there
        kStream,  // too large, stored, or no memory or a read error: streamed at its turn
    };

    const LzhMember* Member = nullptr;
    Kind What = Kind::kStream;
    size_t Holding = 0;  // bytes of the two blocks
    Block Packed;        // the packed bytes read from the archive
    uint32_t PackedRead = 0;  // fewer than the header says where the archive ends early
    // The decoded member, as a worker (or the calling thread) leaves it.
    AheadJob State = AheadJob::kNone;
    Block Data;  // the decoded bytes, the blocks one after another
    uint32_t PutSize[kMaxPuts] = {};
    uint16_t PutCrc[kMaxPuts] = {};  // the running CRC after each block
    int PutCount = 0;
    int Rc = 0;              // the decoder's result: the blocks above, then this
    bool Complete = false;   // the record above is whole (not stopped part-way)
    // Its file, made unnamed and written ahead, when the host could.
    dos::File Out;
    std::string OutName;  // the name it was made for
    int Written = 0;     // the blocks written to it
    int WriteRc = 0;     // the error of the write after those, if one failed
    bool TimeSet = false;  // its date and time are on it
    // It was named ahead and closed: it is there, whole and checked. Its
    // turn takes it over; else it is deleted when the entry goes.
    bool Named = false;

    void Release();  // the blocks go
    void Reset();
};

class LzhReader::ReadAhead {
public:
    // The read-ahead for the reader's member list, with workers after the
    // processors; none (each member decoded at its turn) on one processor,
    // for a list of two members or fewer, for one without a small -lh1-
    // member, or when memory is short.
    static std::unique_ptr<ReadAhead> Make(LzhReader& reader, const LzhMemberList& list);
    ReadAhead() = default;  // (for TryMake; use Make)
    ~ReadAhead();  // the workers end, whatever they were doing
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The list's member whose turn it is, in order (members passed over are
    // dropped): the members behind it are read ahead, and its own entry is
    // answered when it is held, else none.
    HeldMember* Turn(const LzhMember& member);
    // Waits for the member's decoded form, decoding it on the calling
    // thread when no worker has begun it: false when there is none (the
    // member then goes the streaming way).
    bool Decode(HeldMember& held);

    int Workers() const { return ring_.Workers(); }

private:
    static constexpr int kMaxWorkers = 3;
    static constexpr int kMaxAhead = 16;
    static constexpr int kRefillAt = kMaxAhead / 2;  // entries left when the ring is topped up
    static constexpr size_t kMaxHeldBytes = 1024 * 1024;

    struct Worker {
        std::unique_ptr<lh1::Decoder> decoder;
        dos::KeptThread thread;
    };

    static bool IsSmall(const LzhMember& member);
    HeldMember& At(int i) { return ring_.At(i); }
    void DropFront();
    void TopUp();
    void MakeRoom(HeldMember& held);
    void DecodeMember(HeldMember& held, lh1::Decoder& decoder) const;
    void WriteAhead(HeldMember& held) const;
    void NameAhead(HeldMember& held) const;
    // The key under which two names of the list stand for one file.
    static std::string SameFileKey(const std::string& outName);

    LzhReader* reader_ = nullptr;
    const LzhMember* next_ = nullptr;  // the list entry to read next
    size_t heldBytes_ = 0;
    bool writeAhead_ = false;    // the files are made ahead (unnamed ones)
    bool restorePaths_ = false;  // the reader's option, as the names are made
    bool nameAhead_ = false;     // files named ahead (see LzhReader::SetNameAhead)
    // The names (SameFileKey) that more than one member of the list has:
    // their files are named at their turns, in order.
    std::unordered_set<std::string> shared_;
    std::unique_ptr<lh1::Decoder> decoder_;  // the calling thread's, for a member it decodes itself
    AheadRing<HeldMember, Worker, kMaxAhead, kMaxWorkers> ring_;
};

}  // namespace zav
