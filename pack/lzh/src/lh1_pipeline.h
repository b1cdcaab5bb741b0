// The -lh1- encoder's insides, private to the codec: the match trees and
// their finders, the Huffman coder, the batches and rings between them, and
// the pipeline of threads with its atomics and signals.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "dos/processors.h"
#include "zav/lzh_codec.h"

namespace zav {
namespace lh1 {

// (Each part of the encoder that one thread writes starts a cache line of
// its own, so that threads never share a line they write.)

// A batch of codes on their way from the parse to the Huffman coder: each
// token is a symbol (a literal or a match length) with the match position
// above it. The coder's bytes come back in the same batch.
struct alignas(64) CodeBatch {
    static constexpr int kTokens = 1024;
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
class alignas(64) HuffmanCoder {
public:
    void Start();
    void Code(CodeBatch& batch);

private:
    Tree tree_;
    uint64_t acc_ = 0;
    int accBits_ = 0;
};

// The input as the encoder keeps it: a ring of blocks of kBlock bytes, by
// absolute offset.
struct alignas(64) InputRing {
    static constexpr int kBlocks = 8;
    uint8_t block[kBlocks][kBlock];
    uint8_t At(uint64_t x) const { return block[(x / kBlock) % kBlocks][x % kBlock]; }
};

// The links of the match trees of all finders, in one array so that a
// node's parent entry may name a child slot or a root alike: each finder's
// children (slots 2p and 2p + 1 of its node p; each finder's part starts a
// cache line), then the roots of the 65,536 trees, each finder's share
// together.
struct alignas(64) TreeLinks {
    static constexpr int kFinders = 4;
    static constexpr int kNodeSlots = 2 * (kWindow + 1);
    static constexpr int kStride = (kNodeSlots + 31) / 32 * 32;
    static constexpr int kRoots = 256 * 256;
    uint16_t slot[kFinders * kStride + kRoots];
};

// The binary search trees over the window (those of the published LZSS
// coder, split by LHarc's rule) and, for every position of the input, the
// longest match they give: its length (0 to 60) and its position
// (distance - 1). Block after block of positions.
// A finder may keep only a share of the trees (part of parts): the
// positions of the other trees then give 0. A tree's history does not
// depend on the others, so several finders together give the results of one.
class alignas(64) MatchFinder {
public:
    static constexpr int kResultBlocks = 4;

    // Finder `part` of `parts` (1, 2 or 4), with its links in `links`.
    // Its share of the trees must be empty and its nodes outside them
    // (Forget, then Empty after each member).
    void Start(int part, int parts, TreeLinks& links);
    // Every node outside the trees: for a finder whose state is unknown.
    void Forget();
    // Takes the nodes of the last member out of the trees again: only the
    // places of the window that it reached, not all 65,536 roots, which
    // for a member of a kilobyte cost more than finding its matches.
    void Empty();
    // Positions [b * kBlock, (b + 1) * kBlock) of an input of `size` bytes
    // (known once the input ended, else the end is beyond this block and
    // the next one, which `in` must hold).
    void FindBlock(const InputRing& in, uint64_t b, uint64_t size);
    // The positions of the member this finder is through, noted every 64
    // while a block is under way: a finder at work moves it, one whose
    // thread has lost its processor does not.
    uint64_t Pace() const { return pace_.load(std::memory_order_relaxed); }
    const uint8_t* Lengths(uint64_t b) const { return length_[b % kResultBlocks]; }
    const uint16_t* Positions(uint64_t b) const { return position_[b % kResultBlocks]; }

private:
    uint32_t InsertNode(int r, uint32_t tree);
    void DeleteNode(int p);

    uint16_t* link_ = nullptr;  // this finder's slots in the links
    uint32_t rootSlot_ = 0;     // the slot of its first tree's root
    uint32_t part_ = 0;
    int shift_ = 16;              // the hash of a tree above this bit names its finder
    uint32_t treeMask_ = 0xFFFF;  // and below it the tree among the finder's own
    int s_ = 0, r_ = 0;           // the oldest and the current place in the window
    uint64_t positions_ = 0;      // positions of the member found so far
    std::atomic<uint64_t> pace_{0};
    uint8_t length_[kResultBlocks][kBlock];
    uint16_t position_[kResultBlocks][kBlock];
    // The window, its first F - 1 bytes mirrored behind it, and slack for
    // word-wise comparison.
    uint8_t text_[kWindow + kLookAhead + 16];
    uint32_t dad_[kWindow + 1];  // the slot that holds each node, or none
};

// Where one thread waits for another's progress: the waiter looks at its
// condition a few times (the other side may be a moment away), then sleeps
// until Notify. It never spins for long: an idle thread costs the machine
// nothing.
class alignas(64) Signal {
public:
    // Until ready() holds, or at most `patience`; the result is ready().
    template <class Ready>
    bool Await(Ready ready, int spins, std::chrono::microseconds patience = std::chrono::microseconds::max()) {
        for (int i = 0; i < spins; ++i) {
            if (ready()) return true;
            dos::SpinPause();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Either the condition below sees the other side's new state, or
        // the other side's Notify sees this sleeper (the fences order each
        // side's store before its load).
        sleepers_.fetch_add(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        bool ok;
        if (patience == std::chrono::microseconds::max()) {
            while (!(ok = ready())) wake_.wait(lock);
        } else {
            ok = wake_.wait_for(lock, patience, ready);
        }
        sleepers_.fetch_sub(1);
        return ok;
    }
    // After the state that a waiter's condition reads has changed.
    void Notify() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (sleepers_.load() == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
};

// A count that one thread advances and others read.
struct alignas(64) Progress {
    std::atomic<uint64_t> n{0};
};

// Set by the thread that runs a lane's next piece of work.
struct alignas(64) Claim {
    std::atomic<bool> v{false};
};

// The encoder's working state: the match finders, the parse, the Huffman
// coder and the pipeline that runs them side by side (Encoder in
// zav/lh1_encoder.h is its public face, see there). About 570 KB.
class Pipeline {
public:
    Pipeline() = default;
    ~Pipeline() { StopThreads(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    int Encode(ByteSource& in, OutputBuffer& out);
    uint64_t BytesIn() const { return inputSize_.n.load(std::memory_order_relaxed); }
    void UseThreads(bool on) { useThreads_ = on; }
    void GoAloneAfter(uint64_t blocks) { aloneAfter_ = blocks; }
    void AlwaysThreaded(bool on) { alwaysThreaded_ = on; }
    int ThreadsOfLastMember() const { return threadsStarted_; }

    // Whether the start of a member (a block) looks worth the threads: the
    // finders save time only where there are matches to find; on data with
    // none (already compressed) the coder does nearly all of the work, a
    // token for every byte, and threads would only add their cost.
    static bool WorthThreads(const uint8_t* data, size_t n);

private:
    static constexpr int kMaxFinders = TreeLinks::kFinders;
    static constexpr int kBatches = 4;
    // A waiting thread looks this often (a microsecond or two) before it
    // sleeps; the calling thread takes on a lane's work after waiting this
    // long for it.
    static constexpr int kSpins = 50;
    static constexpr std::chrono::microseconds kPatience{500};
    // Waits of that length for lanes that their threads hold, before the
    // calling thread goes on alone (and one more for every 256 blocks, so
    // that a rare hiccup of a long member does not count).
    static constexpr uint64_t kMaxStalls = 3;

    // What the finders wait for, as one of them sees it.
    struct InputState {
        uint64_t blocks, size;  // size: known once ended
        bool ended;
    };
    InputState Input() const;
    bool Findable(uint64_t b, const InputState& in) const;
    bool Found(uint64_t b) const;  // all finders are through block b

    int ReadBlock();  // the next block of the input into the ring
    bool TryFind(int j);
    bool HelpFinders(uint64_t b);
    bool TryCode();
    void GoAlone();
    int ParseBlock(uint64_t b, const InputState& in);
    int Emit(uint32_t token) {
        CodeBatch& batch = batches_[filled_.n.load(std::memory_order_relaxed) % kBatches];
        batch.token[batch.count++] = token;
        return batch.count == CodeBatch::kTokens ? PassBatch(false) : 0;
    }
    int PassBatch(bool last);  // hands the batch being filled to the coder
    int FlushOldest();         // the oldest coded batch's bytes go out
    void StartThreads();
    void StopThreads();
    void ClearTrees();  // every root empty, every node outside the trees
    void EndMember();   // the threads stopped and the trees emptied
    void RunFinder(int j);
    void RunCoder();

    ByteSource* in_ = nullptr;
    OutputBuffer* out_ = nullptr;
    bool useThreads_ = true;
    bool alwaysThreaded_ = false;
    int threadsStarted_ = 0;
    unsigned processors_ = 0;  // taken at the first member that might use threads
    bool treesEmpty_ = false;  // the state that MatchFinder::Start needs
    bool threaded_ = false;
    int finders_ = 1;
    uint64_t parsePos_ = 0;  // the next position the parse codes
    uint64_t flushed_ = 0;   // batches whose bytes went out

    MatchFinder finder_[kMaxFinders];
    TreeLinks links_;
    HuffmanCoder coder_;
    CodeBatch batches_[kBatches];
    InputRing input_;

    // The pipeline's state: each count is advanced by the calling thread,
    // or by the one thread at a time that holds its lane's claim.
    Progress blocksRead_;
    Progress inputSize_;  // bytes read
    std::atomic<bool> ended_{false};
    Progress parsed_;              // blocks parsed
    Progress found_[kMaxFinders];  // blocks each finder is through
    Progress filled_;              // batches handed to the coder
    Progress coded_;               // batches the coder is through
    Claim finderBusy_[kMaxFinders], coderBusy_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> alone_{false};  // the calling thread runs every lane
    uint64_t stalls_ = 0;
    uint64_t paceSeen_[kMaxFinders] = {};  // each finder's pace at the last wait that ran out
    uint64_t aloneAfter_ = ~uint64_t{0};
    Signal mainWaits_, findersWait_, coderWaits_;
    std::thread threads_[kMaxFinders + 1];
};

}  // namespace lh1
}  // namespace zav
