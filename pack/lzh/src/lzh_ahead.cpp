#include "lzh_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "dos/file.h"
#include "dos/processors.h"

namespace zav {

namespace {

constexpr size_t kBlock = lh1::kBlock;
// Not an error: the packed form came out longer than the file, which is
// then stored (the encoder is stopped as soon as that is certain).
constexpr int kPackedLonger = 1 << 20;

// A member's bytes in memory; a worker told to stop gets an error instead.
class HeldSource final : public ByteSource {
public:
    HeldSource(const uint8_t* data, size_t n, const std::atomic<bool>& stop) : data_(data), left_(n), stop_(stop) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        got = 0;
        if (stop_.load(std::memory_order_relaxed)) return kLzhStopped;
        got = std::min(n, left_);
        std::memcpy(buf, data_, got);
        data_ += got;
        left_ -= got;
        return 0;
    }

private:
    const uint8_t* data_;
    size_t left_;
    const std::atomic<bool>& stop_;
};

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
    Holding = 0;
}

void LzhWriter::HeldFile::Reset() {
    Release();
    Spec = nullptr;
    What = Kind::kStream;
    Size = Stamp = Read = Packed = 0;
    Attr = 0;
    ReportCount = 0;
    State = Job::kNone;
    Stored = false;
    Crc = 0;
    Rc = 0;
}

std::unique_ptr<LzhWriter::Ahead> LzhWriter::Ahead::Make(LzhWriter& writer, const FileSpecList& list) {
    int want = writer.memberWorkers_;
    if (want == 0) return nullptr;
    int files = 0;
    for (const FileSpec* f = list.Head; f != nullptr && files < 3; f = f->Next) ++files;
    if (files < 3) return nullptr;  // nothing to overlap
    if (want < 0) {
        // The calling thread reads, writes and packs too.
        const unsigned cpus = dos::ProcessorsAvailable();
        if (cpus < 2) return nullptr;
        want = static_cast<int>(cpus - 1);
    }
    want = std::min(want, kMaxWorkers);

    std::unique_ptr<Ahead> a = TryMake<Ahead>();
    if (!a) return nullptr;
    a->writer_ = &writer;
    a->staging_ = TryBlock(kStagingSize);
    if (!a->staging_) return nullptr;
    for (int i = 0; i < want; ++i) {
        Worker& w = a->pool_[static_cast<size_t>(i)];
        w.encoder = TryMake<lh1::Encoder>();
        w.staging = TryBlock(kStagingSize);
        if (!w.encoder || !w.staging) break;
        w.encoder->UseThreads(false);  // the members share the processors out
        try {
            w.thread = std::thread(&Ahead::RunWorker, a.get(), std::ref(w));
        } catch (const std::system_error&) {
            break;
        }
        ++a->workers_;
    }
    if (a->workers_ == 0) return nullptr;
    a->depth_ = std::min(kMaxAhead, 2 * (a->workers_ + 1) + 2);
    a->next_ = list.Head;
    return a;
}

LzhWriter::Ahead::~Ahead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    work_.notify_all();
    for (Worker& w : pool_)
        if (w.thread.joinable()) w.thread.join();
}

LzhWriter::HeldFile* LzhWriter::Ahead::Turn(const FileSpec& file) {
    // The ring holds list entries one after another from an earlier turn
    // on: those before this file go; when none is left, reading goes on
    // from this file.
    while (count_ > 0 && At(0).Spec != &file) DropFront();
    if (count_ == 0) next_ = &file;
    TopUp();
    if (count_ == 0 || At(0).Spec != &file) return nullptr;
    HeldFile& held = At(0);
    return held.What == HeldFile::Kind::kHeld ? &held : nullptr;
}

bool LzhWriter::Ahead::Pack(HeldFile& held) {
    if (held.Read == 0) return true;  // nothing to pack
    // Rather than wait for a worker, the calling thread packs this member
    // when none has begun it, else the next one that none has begun.
    std::unique_lock<std::mutex> lock(mutex_);
    while (held.State != HeldFile::Job::kDone) {
        HeldFile* job = held.State == HeldFile::Job::kQueued ? &held : NextJob();
        if (job == nullptr) {
            done_.wait(lock);
            continue;
        }
        job->State = HeldFile::Job::kTaken;
        lock.unlock();
        lh1::Encoder& encoder = *writer_->encoder_;
        encoder.UseThreads(false);
        const int rc = PackMember(*job, encoder, staging_.get());
        encoder.UseThreads(true);
        lock.lock();
        job->Rc = rc;
        job->State = HeldFile::Job::kDone;
    }
    return held.Rc == 0;
}

void LzhWriter::Ahead::DropFront() {
    HeldFile& held = At(0);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held.State == HeldFile::Job::kQueued) held.State = HeldFile::Job::kNone;  // not wanted after all
        done_.wait(lock, [&] { return held.State != HeldFile::Job::kTaken; });
        head_ = (head_ + 1) % kMaxAhead;
        --count_;
    }
    if (held.What == HeldFile::Kind::kFailed) blocked_ = false;
    heldBytes_ -= held.Holding;
    held.Reset();
}

// Reads the files behind the current one, as far as the depth and the
// memory allow, but never past one that failed: what its turn brings (an
// error that ends the update, a file skipped) is known only then.
void LzhWriter::Ahead::TopUp() {
    constexpr size_t kLargest = 2 * (HeldFile::kRoom + HeldFile::kSmall + 1);
    while (next_ != nullptr && !blocked_ && count_ < depth_ &&
           (count_ == 0 || heldBytes_ + kLargest <= kMaxHeldBytes)) {
        HeldFile& held = At(count_);
        held.Spec = next_;
        next_ = next_->Next;
        ReadAhead(held);
        heldBytes_ += held.Holding;
        if (held.What == HeldFile::Kind::kFailed) blocked_ = true;
        const bool job = held.What == HeldFile::Kind::kHeld && held.Read > 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job) held.State = HeldFile::Job::kQueued;
            ++count_;
        }
        if (job) work_.notify_one();
    }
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
    held.Holding = 2 * HeldFile::kRoom + cap + held.Size;
    uint8_t* const data = held.In.get() + HeldFile::kRoom;
    size_t have = 0;
    uint64_t nextReport = kBlock;
    for (;;) {
        size_t got = 0;
        if (f.Read(data + have, std::min(kBlock, cap - have), got) != 0) {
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
    }
    held.Read = static_cast<uint32_t>(have);
    held.Stored = have == 0;
    held.What = HeldFile::Kind::kHeld;
}

LzhWriter::HeldFile* LzhWriter::Ahead::NextJob() {
    for (int i = 0; i < count_; ++i)
        if (At(i).State == HeldFile::Job::kQueued) return &At(i);
    return nullptr;
}

void LzhWriter::Ahead::RunWorker(Worker& w) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        HeldFile* held = nullptr;
        work_.wait(lock, [&] { return stop_.load() || (held = NextJob()) != nullptr; });
        if (stop_.load()) return;
        held->State = HeldFile::Job::kTaken;
        lock.unlock();
        const int rc = PackMember(*held, *w.encoder, w.staging.get());
        lock.lock();
        held->Rc = rc;
        held->State = HeldFile::Job::kDone;
        done_.notify_all();
    }
}

// The member's CRC and packed form; stored when that is not shorter.
int LzhWriter::Ahead::PackMember(HeldFile& held, lh1::Encoder& encoder, uint8_t* staging) const {
    const uint8_t* const data = held.In.get() + HeldFile::kRoom;
    held.Crc = Crc16(0, data, held.Read);
    HeldSource in(data, held.Read, stop_);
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
