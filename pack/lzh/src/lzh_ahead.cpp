#include "lzh_ahead.h"

#include <algorithm>
#include <cstring>

#include "dos/file.h"
#include "encoder_pool.h"

namespace zav {

namespace {

constexpr size_t kBlock = lh1::kBlock;
// Not an error: the packed form came out longer than the file, which is
// then stored (the encoder is stopped as soon as that is certain).
constexpr int kPackedLonger = 1 << 20;

// The packed bytes into a block of `room` bytes (the file's size): more
// than that and the member is stored.
class HeldOutput final : public OutputBuffer {
public:
    HeldOutput(uint8_t* staging, uint8_t* dest, size_t room) : dest_(dest), room_(room) { Data = staging; }
    int Flush() override {
        if (Used > room_ - total) return kPackedLonger;
        std::memcpy(dest_ + total, Data, Used);
        total += Used;
        Used = 0;
        return 0;
    }
    size_t total = 0;

private:
    uint8_t* dest_;
    size_t room_;
};

}  // namespace

void LzhWriter::HeldFile::Release() {
    In.reset();
    Out.reset();
}

void LzhWriter::HeldFile::Reset() {
    Release();
    Spec = nullptr;
    What = Kind::kStream;
    Size = Stamp = Read = Packed = 0;
    Attr = 0;
    ReportCount = 0;
    State = AheadJob::kNone;
    Stored = false;
    Crc = 0;
    Rc = 0;
}

std::unique_ptr<LzhWriter::Ahead> LzhWriter::Ahead::Make(LzhWriter& writer, const FileSpecList& list) {
    static_assert(kMaxWorkers + 1 <= kEncodersKept, "every update's encoders are kept");
    int want = writer.memberWorkers_;
    if (want == 0) return nullptr;
    int files = 0;
    for (const FileSpec* f = list.Head; f != nullptr && files < 3; f = f->Next) ++files;
    if (files < 3) return nullptr;  // nothing to overlap
    // The calling thread reads, writes and packs too.
    want = decltype(ring_)::WorkersFor(want);
    if (want == 0) return nullptr;

    std::unique_ptr<Ahead> a = TryMake<Ahead>();
    if (!a) return nullptr;
    a->writer_ = &writer;
    a->staging_ = TryBlock(kStagingSize);
    if (!a->staging_) return nullptr;
    Ahead& ahead = *a;
    const int workers = a->ring_.Start(
        want,
        [](Worker& w) {
            w.encoder = TakeEncoder();
            w.staging = TryBlock(kStagingSize);
            if (!w.encoder || !w.staging) return false;
            w.encoder->UseThreads(false);  // the members share the processors out
            return true;
        },
        [&ahead](HeldFile& held, Worker& w) { ahead.ReadAndPack(held, *w.encoder, w.staging.get()); });
    if (workers == 0) return nullptr;
    a->depth_ = std::min(kMaxAhead, 2 * (workers + 1) + 2);
    a->next_ = list.Head;
    return a;
}

LzhWriter::Ahead::~Ahead() {
    ring_.Stop();
    ring_.EachWorker([](Worker& w) { KeepEncoder(std::move(w.encoder)); });
}

LzhWriter::HeldFile* LzhWriter::Ahead::Turn(const FileSpec& file) {
    // The ring holds list entries one after another from an earlier turn
    // on: those before this file go; when none is left, reading goes on
    // from this file.
    while (ring_.Count() > 0 && At(0).Spec != &file) DropFront();
    if (ring_.Count() == 0) next_ = &file;
    TopUp();
    if (ring_.Count() == 0 || At(0).Spec != &file) return nullptr;
    HeldFile& held = At(0);
    ring_.Finish(held, [this](HeldFile& job) {
        lh1::Encoder& encoder = *writer_->encoder_;
        encoder.UseThreads(false);
        ReadAndPack(job, encoder, staging_.get());
        encoder.UseThreads(true);
    });
    return held.What == HeldFile::Kind::kHeld && held.Rc == 0 ? &held : nullptr;
}

// An entry that failed ends the read-ahead at its turn: the files behind it
// were read before that turn, where a hook may still change them, so they
// are read again from theirs.
void LzhWriter::Ahead::DropFront() {
    HeldFile& held = ring_.PopFront();
    const bool failed = held.What == HeldFile::Kind::kFailed;
    const FileSpec* const after = held.Spec->Next;
    held.Reset();
    if (!failed) return;
    while (ring_.Count() > 0) ring_.PopFront().Reset();
    next_ = after;
}

// Hands the files behind the current one to the workers, as far as the
// depth allows.
void LzhWriter::Ahead::TopUp() {
    int jobs = 0;
    for (; next_ != nullptr && ring_.Count() < depth_; ++jobs) {
        At(ring_.Count()).Spec = next_;
        next_ = next_->Next;
        ring_.Push(true);
    }
    ring_.Wake(jobs);
}

void LzhWriter::Ahead::ReadAndPack(HeldFile& held, lh1::Encoder& encoder, uint8_t* staging) const {
    ReadAhead(held);
    held.Rc = held.What == HeldFile::Kind::kHeld && held.Read > 0 ? PackMember(held, encoder, staging) : 0;
}

// Opens, stamps and reads a file as CompressFile would at its turn, noting
// the progress reports that reading it gives.
void LzhWriter::Ahead::ReadAhead(HeldFile& held) {
    held.What = HeldFile::Kind::kFailed;
    dos::File f;
    if (f.OpenRead(held.Spec->FullName()) != 0) return;
    if (f.Stamp(held.Size, held.Stamp, held.Attr) != 0) return;
    held.What = HeldFile::Kind::kStream;
    if (held.Size > HeldFile::kSmall) return;
    if (held.Size == 0) {  // stored as it is, unread
        held.What = HeldFile::Kind::kHeld;
        return;
    }
    const size_t cap = size_t{held.Size} + 1;  // the byte more tells a file that grew since
    held.In = TryBlock(HeldFile::kRoom + cap);
    held.Out = TryBlock(HeldFile::kRoom + held.Size);
    if (!held.In || !held.Out) {  // its turn goes today's way
        held.Release();
        return;
    }
    uint8_t* const data = held.In.get() + HeldFile::kRoom;
    size_t have = 0;
    uint64_t nextReport = kBlock;
    for (;;) {
        size_t got = 0;
        const size_t want = std::min(kBlock, cap - have);
        if (f.Read(data + have, want, got) != 0) {
            held.Release();
            held.What = HeldFile::Kind::kFailed;
            return;
        }
        if (got == 0) break;
        have += got;
        if (have >= nextReport) {
            while (nextReport <= have) nextReport += kBlock;
            held.Reports[held.ReportCount++] = static_cast<uint32_t>(have);
        }
        if (have == cap) {
            held.Release();
            return;
        }
        if (got < want) break;  // the end (a read gives less only there)
    }
    held.Read = static_cast<uint32_t>(have);
    held.Stored = have == 0;
    held.What = HeldFile::Kind::kHeld;
}

// The member's CRC and packed form; stored when that is not shorter.
int LzhWriter::Ahead::PackMember(HeldFile& held, lh1::Encoder& encoder, uint8_t* staging) const {
    const uint8_t* const data = held.In.get() + HeldFile::kRoom;
    held.Crc = Crc16(0, data, held.Read);
    HeldSource in(data, held.Read, ring_.Stopping());
    HeldOutput out(staging, held.Out.get() + HeldFile::kRoom, held.Read);
    int rc = encoder.Encode(in, out);
    if (rc == 0) rc = out.Flush();
    if (rc == kPackedLonger) {
        held.Stored = true;
        held.Packed = held.Read;
        return 0;
    }
    held.Stored = false;
    held.Packed = static_cast<uint32_t>(out.total);
    return rc;
}

}  // namespace zav
