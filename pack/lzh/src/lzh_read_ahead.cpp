#include "lzh_read_ahead.h"

#include <algorithm>
#include <cstring>

#include "dos/files.h"

namespace zav {

namespace {

constexpr size_t kBlock = lh1::kBlock;
// Not an error of the member: its record does not fit (it is then streamed).
constexpr int kRecordFull = 1 << 20;

// Notes each block as the file sink at the member's turn would take it:
// its bytes, its size and the running CRC after it.
class RecordingSink final : public BlockSink {
public:
    static constexpr int kMaxPuts = kLzhSmallMemberPuts;
    RecordingSink(uint8_t* data, size_t room, uint32_t* sizes, uint16_t* crcs, int& count)
        : data_(data), room_(room), sizes_(sizes), crcs_(crcs), count_(count) {}
    int Put(const uint8_t* data, size_t n) override {
        if (count_ == kMaxPuts || n > room_ - used_) return kRecordFull;
        std::memcpy(data_ + used_, data, n);
        used_ += n;
        crc_ = Crc16(crc_, data, n);
        sizes_[count_] = static_cast<uint32_t>(n);
        crcs_[count_] = crc_;
        ++count_;
        return 0;
    }

private:
    uint8_t* data_;
    size_t room_;
    uint32_t* sizes_;
    uint16_t* crcs_;
    int& count_;
    size_t used_ = 0;
    uint16_t crc_ = 0;
};

}  // namespace

void LzhReader::HeldMember::Release() {
    Packed.reset();
    Data.reset();
    Holding = 0;
}

void LzhReader::HeldMember::Reset() {
    Release();
    if (Out.IsOpen()) Out.Close();  // an unnamed file left unused goes with it
    if (Named) dos::DeleteFile(OutName);  // named ahead, its turn never came
    Named = false;
    OutName.clear();
    Written = 0;
    WriteRc = 0;
    TimeSet = false;
    Member = nullptr;
    What = Kind::kStream;
    PackedRead = 0;
    State = AheadJob::kNone;
    PutCount = 0;
    Rc = 0;
    Complete = false;
}

bool LzhReader::ReadAhead::IsSmall(const LzhMember& member) {
    const LzhHeader& h = member.Header;
    return h.Method[1] == 'l' && h.Method[2] == 'h' && h.MethodDigit() == '1' && h.OrigSize > 0 &&
           h.OrigSize <= HeldMember::kSmall && h.PackedSize <= HeldMember::kSmall;
}

std::unique_ptr<LzhReader::ReadAhead> LzhReader::ReadAhead::Make(LzhReader& reader, const LzhMemberList& list) {
    int want = reader.extractWorkers_;
    if (want == 0) return nullptr;
    int members = 0;
    bool anySmall = false;
    for (const LzhMember* m = list.Head; m != nullptr && (members < 3 || !anySmall); m = m->Next) {
        ++members;
        anySmall = anySmall || IsSmall(*m);
    }
    if (members < 3 || !anySmall) return nullptr;  // nothing to overlap
    // The calling thread decodes too.
    want = decltype(ring_)::WorkersFor(want);
    if (want == 0) return nullptr;

    std::unique_ptr<ReadAhead> a = TryMake<ReadAhead>();
    if (!a) return nullptr;
    a->reader_ = &reader;
    a->writeAhead_ = reader.unnamedOutput_;
    a->restorePaths_ = reader.HasOption(lzhRestorePaths);
    a->nameAhead_ = a->writeAhead_ && reader.nameAhead_;
    if (a->nameAhead_) {
        std::unordered_set<std::string> seen;
        for (const LzhMember* m = list.Head; m != nullptr; m = m->Next) {
            std::string key = SameFileKey(OutputName(m->Header.Name.View(), a->restorePaths_));
            if (!key.empty() && !seen.insert(key).second) a->shared_.insert(std::move(key));
        }
    }
    a->decoder_ = TryMake<lh1::Decoder>();
    if (!a->decoder_) return nullptr;
    ReadAhead& ahead = *a;
    const int workers = a->ring_.Start(
        want,
        [](Worker& w) {
            w.decoder = TryMake<lh1::Decoder>();
            return w.decoder != nullptr;
        },
        [&ahead](HeldMember& held, Worker& w) { ahead.DecodeMember(held, *w.decoder); });
    if (workers == 0) return nullptr;
    a->next_ = list.Head;
    return a;
}

LzhReader::ReadAhead::~ReadAhead() {
    ring_.Stop();
    // Files named ahead for turns that did not come go again.
    while (ring_.Count() > 0) DropFront();
}

std::string LzhReader::ReadAhead::SameFileKey(const std::string& outName) {
    // As the DOS layer matches names: letter case aside, and dots at the
    // end of a part ignored. A name beyond ASCII never counts as unshared.
    std::string key;
    key.reserve(outName.size());
    auto endPart = [&key] {
        while (!key.empty() && key.back() == '.') key.pop_back();
    };
    for (const char c : outName) {
        if (static_cast<unsigned char>(c) >= 0x80) return "";
        if (c == '\\') endPart();
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    endPart();
    return key;
}

LzhReader::HeldMember* LzhReader::ReadAhead::Turn(const LzhMember& member) {
    // The ring holds list entries one after another from an earlier turn
    // on: those before this member (refused by the allow hook) go; when
    // none is left, reading goes on from this member.
    while (ring_.Count() > 0 && At(0).Member != &member) DropFront();
    if (ring_.Count() == 0) next_ = &member;
    // Topped up in batches once half the ring is used: a wake costs the
    // calling thread about what decoding a small member costs, so each
    // batch wakes one worker, not one for each member.
    if (ring_.Count() <= kRefillAt) TopUp();
    if (ring_.Count() == 0 || At(0).Member != &member) return nullptr;
    HeldMember& held = At(0);
    return held.What == HeldMember::Kind::kHeld ? &held : nullptr;
}

bool LzhReader::ReadAhead::Decode(HeldMember& held) {
    ring_.Finish(held, [this](HeldMember& job) { DecodeMember(job, *decoder_); });
    return held.Complete;
}

void LzhReader::ReadAhead::DropFront() {
    HeldMember& held = ring_.PopFront();
    heldBytes_ -= held.Holding;
    held.Reset();
}

// Reads the members from the current one on, as far as the depth and the
// memory allow (the current one always).
void LzhReader::ReadAhead::TopUp() {
    int queued = 0;
    while (next_ != nullptr && ring_.Count() < kMaxAhead) {
        const LzhHeader& h = next_->Header;
        const size_t need = IsSmall(*next_) ? size_t{h.PackedSize} + h.OrigSize : 0;
        if (ring_.Count() > 0 && heldBytes_ + need > kMaxHeldBytes) break;
        HeldMember& held = At(ring_.Count());
        held.Member = next_;
        next_ = next_->Next;
        MakeRoom(held);
        heldBytes_ += held.Holding;
        const bool job = held.What == HeldMember::Kind::kHeld;
        ring_.Push(job);
        queued += job;
    }
    // One worker decodes small members several times as fast as the
    // calling thread makes their files; more are woken when that is not
    // enough (see Decode).
    if (queued > 0) ring_.Wake();
}

// Room for the member's packed and decoded bytes; the packed ones are read
// by whoever decodes it.
void LzhReader::ReadAhead::MakeRoom(HeldMember& held) {
    held.What = HeldMember::Kind::kStream;
    if (!IsSmall(*held.Member)) return;
    const LzhHeader& h = held.Member->Header;
    held.Packed = TryBlock(std::max<size_t>(h.PackedSize, 1));
    held.Data = TryBlock(h.OrigSize);
    if (!held.Packed || !held.Data) {  // its turn goes the streaming way
        held.Release();
        return;
    }
    held.Holding = size_t{h.PackedSize} + h.OrigSize;
    held.What = HeldMember::Kind::kHeld;
}

// The member decoded into memory with the record of its blocks; a record
// that is not whole (stopped, or more blocks than a small member has)
// leaves it to the streaming path.
void LzhReader::ReadAhead::DecodeMember(HeldMember& held, lh1::Decoder& decoder) const {
    const LzhHeader& h = held.Member->Header;
    held.PutCount = 0;
    // The packed bytes as the streaming path reads them: an archive that
    // ends early gives fewer (the decoder then finds the fault as it
    // would), a read that fails leaves the member to be streamed at its
    // turn, where the error comes as it always has.
    size_t got = 0;
    if (reader_->ArchiveFile.ReadAt(held.Member->DataPos, held.Packed.get(), h.PackedSize, got) != 0) {
        held.Complete = false;
        return;
    }
    held.PackedRead = static_cast<uint32_t>(got);
    // As the archive gives them to the streaming path: a block at a time.
    HeldSource in(held.Packed.get(), held.PackedRead, ring_.Stopping(), kBlock);
    RecordingSink out(held.Data.get(), h.OrigSize, held.PutSize, held.PutCrc, held.PutCount);
    const int rc = decoder.Decode(in, out, h.OrigSize);
    held.Complete = rc != kRecordFull && !ring_.Stopping().load(std::memory_order_relaxed);
    held.Rc = rc;
    if (held.Complete && writeAhead_) WriteAhead(held);
}

// Makes the member's file, unnamed, and writes the decoded blocks to it as
// its turn would, up to a write that fails. Where no unnamed file can be
// made, none is: its turn then makes the file as it always has.
void LzhReader::ReadAhead::WriteAhead(HeldMember& held) const {
    const LzhHeader& h = held.Member->Header;
    held.OutName = OutputName(h.Name.View(), restorePaths_);
    if (held.OutName.empty()) return;
    if (held.Out.CreateUnnamed(OutputDirectory(held.OutName)) != 0) return;
    const uint8_t* data = held.Data.get();
    for (int i = 0; i < held.PutCount; ++i) {
        if (const int rc = held.Out.Write(data, held.PutSize[i])) {
            held.WriteRc = rc;
            return;
        }
        data += held.PutSize[i];
        ++held.Written;
    }
    if (held.Rc == 0) {
        held.Out.SetTime(h.PackedTime());
        held.TimeSet = true;
        NameAhead(held);
    }
}

// Names the member's file written ahead, when it is whole and checks, its
// name is the only one of the list for that file, and no file has it yet;
// else its turn names it, as it always has.
void LzhReader::ReadAhead::NameAhead(HeldMember& held) const {
    const LzhHeader& h = held.Member->Header;
    if (!nameAhead_ || held.PutCount == 0 || held.Written != held.PutCount || held.PutCrc[held.PutCount - 1] != h.Crc)
        return;
    const std::string key = SameFileKey(held.OutName);
    if (key.empty() || shared_.count(key) != 0) return;
    if (held.Out.Publish(held.OutName) != 0) return;
    if (held.Out.Close() == 0) {
        held.Named = true;
        return;
    }
    // Not whole on the disk: it goes, and its turn writes it again.
    dos::DeleteFile(held.OutName);
    held.Written = 0;
    held.TimeSet = false;
}

}  // namespace zav
