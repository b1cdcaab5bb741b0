// The -lh1- encoder: match finders over LHarc's trees, the greedy parse,
// the adaptive Huffman coder, and the pipeline that runs them side by side.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "dos/processors.h"
#include "lh1_pipeline.h"
#include "zav/lh1_encoder.h"
#include "zav/lzh.h"
#include "zav/owned.h"

namespace zav {
namespace lh1 {

namespace {

constexpr int N = kWindow, F = kLookAhead;
constexpr uint16_t kNil = kWindow;
constexpr uint32_t kNoSlot = 0xFFFFFFFF;            // parent slot of a node outside the trees
constexpr uint64_t kUnknownSize = std::numeric_limits<uint64_t>::max();

// Index of the first differing byte of two words loaded from memory.
inline int FirstDifference(uint64_t x) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_ctzll(x) >> 3;
    else
        return __builtin_clzll(x) >> 3;
}

// The tree of a string: its first byte and the exclusive or of the next
// two. (This is how LHarc 1.13c splits its trees; with it the encoder gives
// LHarc's very bytes on the reference text.)
inline int RootOf(const uint8_t* key) { return key[0] | (key[1] ^ key[2]) << 8; }

inline uint64_t ToBigEndian(uint64_t w) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(w);
    else
        return w;
}

}  // namespace

// --- the match finder ----------------------------------------------------------------

void MatchFinder::Start(int part, int parts, TreeLinks& links) {
    shift_ = 16 - std::countr_zero(static_cast<unsigned>(parts));
    part_ = static_cast<uint32_t>(part);
    treeMask_ = (1u << shift_) - 1;
    link_ = links.slot + part * TreeLinks::kStride;
    rootSlot_ = static_cast<uint32_t>(TreeLinks::kFinders * TreeLinks::kStride - part * TreeLinks::kStride) +
                (static_cast<uint32_t>(part) << shift_);
    positions_ = 0;
    pace_.store(0, std::memory_order_relaxed);
}

void MatchFinder::Forget() {
    static_assert(kNoSlot == 0xFFFFFFFFu, "filled byte by byte");
    std::memset(dad_, 0xFF, sizeof dad_);
    positions_ = 0;
}

// A member's first block puts the F + 1 places from N - 2F into the trees,
// each later position one more place; every node in a tree is among those,
// and every root that is not empty holds one of them. (A root slot lies
// behind all child slots in the finder's view of the links.)
void MatchFinder::Empty() {
    const uint64_t reached = static_cast<uint64_t>(F) + positions_;
    const int places = reached < static_cast<uint64_t>(N) ? static_cast<int>(reached) : N;
    for (int k = 0; k < places; ++k) {
        const int p = (N - 2 * F + k) & (N - 1);
        const uint32_t slot = dad_[p];
        if (slot == kNoSlot) continue;
        if (slot >= static_cast<uint32_t>(TreeLinks::kNodeSlots)) link_[slot] = kNil;
        dad_[p] = kNoSlot;
    }
    positions_ = 0;
}

// The trees are dealt out to the finders by a hash of their number (an odd
// multiple mod 65,536, which only permutes them), so that busy trees
// spread: the top bits of the hash name the finder, the others the tree
// among its own.
inline uint32_t TreeHash(const uint8_t* key) { return (static_cast<uint32_t>(RootOf(key)) * 40503u) & 0xFFFF; }

// Binary search trees over the window (those of the published LZSS coder):
// one tree per first byte and exclusive or of the next two, as LHarc splits
// them. All links are slots of one array: slot 2p is the left child of node
// p, slot 2p + 1 the right one, and slot rootSlot_ + t the root of tree t
// (t the finder's own number of the tree).
// A node's parent entry is the slot that holds it, so that unlinking a node
// is one store whether it is a root or a child.
// Strings that share their first three bytes share a tree, so every match
// of 3 or more is found.
__attribute__((always_inline)) inline uint32_t MatchFinder::InsertNode(int r, uint32_t tree) {
    const uint8_t* key = &text_[r];
    const uint32_t rootSlot = rootSlot_ + tree;
    uint16_t* const link = link_;
    link[2 * r] = link[2 * r + 1] = kNil;
    int p = link[rootSlot];
    if (p == kNil) {
        link[rootSlot] = static_cast<uint16_t>(r);
        dad_[r] = rootSlot;
        return 0;
    }
    // The longest match met so far and its position (distance - 1); among
    // equal lengths the nearest wins. Lengths below 3 are never coded, so
    // they need no special care here.
    // Both are kept as one score, length above (4095 - position), so that
    // a single comparison picks the better one without a branch.
    unsigned best = 0;
    // Common prefix lengths of the key with the nearest nodes below and
    // above it met so far: every node of the subtree searched lies between
    // those two, so it shares at least the shorter prefix with the key and
    // the comparison may start there (every string of a tree begins with
    // key[0]). The step picks between them and between the children with
    // masks, not with a branch on the order of the strings.
    int lowLen = 1, highLen = 1;
    uint32_t result;
    for (;;) {
        // Both children are read before the string is compared, so that
        // the next step does not wait for them.
        const int left = link[2 * p], right = link[2 * p + 1];
        // Length of the common prefix of the two strings (at most F), and
        // the order of the first differing byte.
        const uint8_t* other = &text_[p];
        int i = lowLen < highLen ? lowLen : highLen;
        uint64_t a, b, x;
        for (;;) {
            std::memcpy(&a, key + i, 8);
            std::memcpy(&b, other + i, 8);
            if ((x = a ^ b) != 0) break;
            i += 8;
            if (i >= kLookAhead) break;
        }
        if (x == 0 || (i += FirstDifference(x)) >= kLookAhead) {
            // A full-length match: the new position takes the old one's place.
            result = static_cast<uint32_t>(kLookAhead) | static_cast<uint32_t>(((r - p) & (N - 1)) - 1) << 16;
            break;
        }
        // (p - r) mod 4096 is 4095 - position, p never being r.
        unsigned score = static_cast<unsigned>(i) << 12 | static_cast<unsigned>((p - r) & (N - 1));
        best = score > best ? score : best;
        // The words compared as big-endian numbers order the strings.
        const int dir = ToBigEndian(a) > ToBigEndian(b);
        const int up = -dir;  // all ones when the key is the greater
        lowLen = (i & up) | (lowLen & ~up);
        highLen = (highLen & up) | (i & ~up);
        const int next = (right & up) | (left & ~up);
        if (next == kNil) {
            link[2 * p + dir] = static_cast<uint16_t>(r);
            dad_[r] = static_cast<uint32_t>(2 * p + dir);
            return (best >> 12) | static_cast<uint32_t>(N - 1 - static_cast<int>(best & (N - 1))) << 16;
        }
        p = next;
    }
    // (The parent entry of nil may be written; it is never read.)
    const int left = link[2 * p], right = link[2 * p + 1];
    link[2 * r] = static_cast<uint16_t>(left);
    link[2 * r + 1] = static_cast<uint16_t>(right);
    dad_[left] = static_cast<uint32_t>(2 * r);
    dad_[right] = static_cast<uint32_t>(2 * r + 1);
    dad_[r] = dad_[p];
    link[dad_[p]] = static_cast<uint16_t>(r);
    dad_[p] = kNoSlot;
    return result;
}

__attribute__((always_inline)) inline void MatchFinder::DeleteNode(int p) {
    const uint32_t slot = dad_[p];
    if (slot == kNoSlot) return;
    uint16_t* const link = link_;
    const int left = link[2 * p], right = link[2 * p + 1];
    int q;
    if (left == kNil || right == kNil) {
        // At most one child: it (or nil) takes p's place.
        q = right == kNil ? left : right;
    } else {
        // Two children: the greatest node of the left subtree takes p's place.
        q = left;
        if (link[2 * q + 1] != kNil) {
            do {
                q = link[2 * q + 1];
            } while (link[2 * q + 1] != kNil);
            const int qLeft = link[2 * q];
            link[dad_[q]] = static_cast<uint16_t>(qLeft);
            dad_[qLeft] = dad_[q];
            link[2 * q] = static_cast<uint16_t>(left);
            dad_[left] = static_cast<uint32_t>(2 * q);
        }
        link[2 * q + 1] = static_cast<uint16_t>(right);
        dad_[right] = static_cast<uint32_t>(2 * q + 1);
    }
    dad_[q] = slot;
    link[slot] = static_cast<uint16_t>(q);
    dad_[p] = kNoSlot;
}

// Position p of the input is at place (p + N - F) mod N of the window; the
// N - F places before the first byte hold spaces. Each step drops the
// oldest string from its tree, takes the byte F - 1 ahead into the window
// (while there is one) and puts the new position's string into its tree.
void MatchFinder::FindBlock(const InputRing& in, uint64_t b, uint64_t size) {
    const uint64_t begin = b * static_cast<uint64_t>(kBlock);
    const uint64_t end = begin + kBlock < size ? begin + kBlock : size;
    uint8_t* const len = length_[b % kResultBlocks];
    uint16_t* const pos = position_[b % kResultBlocks];
    // A match found as length | position << 16, or 0 for another's tree.
    auto put = [&](uint64_t i, uint32_t m) {
        len[i] = static_cast<uint8_t>(m);
        pos[i] = static_cast<uint16_t>(m >> 16);
    };
    const uint32_t part = part_, mask = treeMask_;
    const int shift = shift_;
    uint64_t p = begin;
    if (p == 0) {
        s_ = 0;
        r_ = N - F;
        std::memset(text_, ' ', static_cast<size_t>(r_));
        std::memset(text_ + r_, 0, sizeof text_ - static_cast<size_t>(r_));
        for (uint64_t k = 0; k < static_cast<uint64_t>(F) && k < size; ++k)
            text_[r_ + static_cast<int>(k)] = in.At(k);
        for (int i = 1; i <= F; ++i) {
            const uint32_t h = TreeHash(&text_[r_ - i]);
            if ((h >> shift) == part) InsertNode(r_ - i, h & mask);
        }
        const uint32_t h = TreeHash(&text_[r_]);
        put(0, (h >> shift) == part ? InsertNode(r_, h & mask) : 0);
        p = 1;
    }
    int s = s_, r = r_;
    for (; p < end; ++p) {
        if ((p & 63) == 0) pace_.store(p, std::memory_order_relaxed);
        const uint64_t x = p + F - 1;
        const bool more = x < size;
        const uint8_t c = more ? in.At(x) : 0;
        // The next string's tree root is fetched while the oldest node goes.
        __builtin_prefetch(&link_[rootSlot_ + (TreeHash(&text_[(r + 1) & (N - 1)]) & mask)]);
        DeleteNode(s);
        if (more) {
            text_[s] = c;
            if (s < F - 1) text_[s + N] = c;
        }
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        const uint32_t h = TreeHash(&text_[r]);
        put(p - begin, (h >> shift) == part ? InsertNode(r, h & mask) : 0);
    }
    s_ = s;
    r_ = r;
    positions_ = end;
    pace_.store(end, std::memory_order_relaxed);
}

// --- the Huffman coder ---------------------------------------------------------------

void HuffmanCoder::Start() {
    tree_.Start();
    acc_ = 0;
    accBits_ = 0;
}

// The pending bits (fewer than 8 before, at most 31 after the code is
// added) are stored left-aligned as one 8-byte word and the whole bytes
// among them counted as used: no loop over the bytes. The bytes stored past
// the used ones are rewritten by the next code.
void HuffmanCoder::Code(CodeBatch& batch) {
    uint8_t* const out = batch.bytes;
    size_t used = 0;
    uint64_t acc = acc_;
    int bits = accBits_;
    auto put = [&](uint32_t code, int len) {
        acc = (acc << len) | code;
        bits += len;
        uint64_t w = ToBigEndian(acc << (64 - bits));
        std::memcpy(out + used, &w, 8);
        used += static_cast<size_t>(bits >> 3);
        bits &= 7;
    };
    const uint16_t* const prnt = tree_.prnt;
    for (int t = 0; t < batch.count; ++t) {
        const uint32_t token = batch.token[t];
        const int c = static_cast<int>(token & 0xFFFF);
        uint32_t code = 0;
        int len = 0;
        int k = prnt[c + kNodes];
        do {
            code |= static_cast<uint32_t>(k & 1) << len;
            ++len;
            k = prnt[k];
        } while (k != kRoot);
        if (len > 24) {  // keep the accumulator in range for the deepest codes
            put(code >> 24, len - 24);
            put(code & 0xFFFFFF, 24);
        } else {
            put(code, len);
        }
        tree_.Update(c);
        if (c >= 256) {
            const unsigned pos = token >> 16;
            const unsigned upper = pos >> 6;
            const int plen = kPositionLength[upper];
            put((static_cast<uint32_t>(kPositionCode[upper]) >> (8 - plen)) << 6 | (pos & 0x3F), plen + 6);
        }
    }
    if (batch.last && bits > 0) {
        out[used++] = static_cast<uint8_t>(acc << (8 - bits));
        bits = 0;
    }
    batch.used = used;
    acc_ = acc;
    accBits_ = bits;
}

// --- the encoder ---------------------------------------------------------------------------

// The work of a member falls into lanes: each finder's blocks, one after
// the other, and the coder's batches. A lane's next piece is run by
// whichever thread claims it first: its own thread, or the calling thread
// when that has waited for it a while (its thread may have no processor
// on a busy machine) or when there are no threads at all. When the lanes'
// threads keep the parse waiting (a machine so busy that they lose their
// processors in the middle of a piece), the calling thread sends them away
// and does all the work itself. It then goes on at about two thirds of
// one thread's speed: each finder still makes its own pass over the
// window, and four passes cost more than one.

int Pipeline::Encode(ByteSource& in, OutputBuffer& out) {
    in_ = &in;
    out_ = &out;
    inputSize_.n = 0;
    blocksRead_.n = 0;
    ended_ = false;
    parsed_.n = 0;
    for (auto& f : found_) f.n = 0;
    filled_.n = 0;
    coded_.n = 0;
    flushed_ = 0;
    stop_ = false;
    alone_ = false;
    stalls_ = 0;
    std::fill(std::begin(paceSeen_), std::end(paceSeen_), 0);
    parsePos_ = 0;
    batches_[0].count = 0;
    batches_[0].last = false;
    coder_.Start();

    // The first two blocks (the finders need both to begin) tell whether the
    // member is worth the threads: up to four finders and the coder, each on
    // a processor of its own, and this thread, which mostly waits. A member
    // that ends within them, or one whose start has nothing for the finders,
    // is done by this thread alone.
    threadsStarted_ = 0;
    if (int rc = ReadBlock()) return rc;
    if (inputSize_.n == 0) return 0;
    if (!ended_)
        if (int rc = ReadBlock()) return rc;
    // The processors are asked once per encoder, and only for a member that
    // might use them.
    if (useThreads_ && !ended_ && processors_ == 0) processors_ = dos::ProcessorsAvailable();
    const unsigned cpus = processors_;
    threaded_ = useThreads_ && !ended_ && cpus > 1 &&
                (alwaysThreaded_ || WorthThreads(input_.block[0], static_cast<size_t>(kBlock)));
    finders_ = !threaded_ ? 1 : cpus >= 6 ? 4 : cpus >= 4 ? 2 : 1;
    if (!treesEmpty_) ClearTrees();
    for (int j = 0; j < finders_; ++j) finder_[j].Start(j, finders_, links_);
    if (threaded_) StartThreads();
    // The threads end with this call, whichever way it returns, and the
    // trees are emptied for the next member.
    const std::unique_ptr<Pipeline, CallOnRelease<Pipeline, &Pipeline::EndMember>> end(this);

    for (;;) {
        const InputState input = Input();
        const uint64_t b = parsed_.n.load(std::memory_order_relaxed);
        if (input.ended && b * kBlock >= input.size) return 0;
        if (Found(b)) {
            if (int rc = ParseBlock(b, input)) return rc;
            parsed_.n.store(b + 1, std::memory_order_release);
            findersWait_.Notify();
            if (threaded_ && b + 1 >= aloneAfter_) GoAlone();
        } else if (!input.ended && input.blocks < b + InputRing::kBlocks) {
            if (int rc = ReadBlock()) return rc;
            findersWait_.Notify();
        } else if (!HelpFinders(b)) {
            mainWaits_.Await([&] { return Found(b); }, kSpins, kPatience);
        }
    }
}

Pipeline::InputState Pipeline::Input() const {
    InputState s;
    s.ended = ended_.load(std::memory_order_acquire);
    s.blocks = blocksRead_.n.load(std::memory_order_acquire);
    s.size = inputSize_.n.load(std::memory_order_relaxed);
    return s;
}

// A finder may take block b once its results have a free place and the
// input holds the block and the next one (the last F - 1 positions look
// ahead into it), or all of the input is in.
bool Pipeline::Findable(uint64_t b, const InputState& in) const {
    if (b >= parsed_.n.load(std::memory_order_acquire) + MatchFinder::kResultBlocks) return false;
    return in.ended ? b * kBlock < in.size : in.blocks >= b + 2;
}

bool Pipeline::Found(uint64_t b) const {
    for (int j = 0; j < finders_; ++j)
        if (found_[j].n.load(std::memory_order_acquire) <= b) return false;
    return true;
}

// Counts the positions whose next three bytes came before in the block
// (the last earlier position with the same hash is compared): about the
// share of the data that matches will cover. Text and programs give well
// over half, compressed data next to nothing.
bool Pipeline::WorthThreads(const uint8_t* data, size_t n) {
    constexpr int kHashBits = 12;
    uint16_t last[1 << kHashBits] = {};  // position + 1, 0 for none
    size_t repeats = 0;
    for (size_t i = 0; i + 3 <= n; ++i) {
        const uint32_t key = static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                             static_cast<uint32_t>(data[i + 2]) << 16;
        const uint32_t h = (key * 2654435761u) >> (32 - kHashBits);
        const size_t before = last[h];
        if (before != 0 && std::memcmp(data + before - 1, data + i, 3) == 0) ++repeats;
        last[h] = static_cast<uint16_t>(i + 1);
    }
    return repeats * 4 >= n;
}

// Fills the next place of the ring as far as the input goes (the source
// may give less than asked); a short block is the last one. The sizes are
// published before the count of blocks, and both before the end.
int Pipeline::ReadBlock() {
    const uint64_t blocks = blocksRead_.n.load(std::memory_order_relaxed);
    uint8_t* const block = input_.block[blocks % InputRing::kBlocks];
    size_t have = 0;
    bool end = false;
    while (have < static_cast<size_t>(kBlock)) {
        size_t got = 0;
        if (int rc = in_->Read(block + have, static_cast<size_t>(kBlock) - have, got)) return rc;
        if (got == 0) {
            end = true;
            break;
        }
        have += got;
    }
    inputSize_.n.store(inputSize_.n.load(std::memory_order_relaxed) + have, std::memory_order_relaxed);
    if (have > 0) blocksRead_.n.store(blocks + 1, std::memory_order_release);
    if (end) ended_.store(true, std::memory_order_release);
    return 0;
}

// Runs finder j's next block if it is ready and no other thread has it.
bool Pipeline::TryFind(int j) {
    if (finderBusy_[j].v.exchange(true, std::memory_order_acquire)) return false;
    const uint64_t b = found_[j].n.load(std::memory_order_relaxed);
    const InputState input = Input();
    const bool ready = !stop_.load(std::memory_order_relaxed) && Findable(b, input);
    if (ready) {
        finder_[j].FindBlock(input_, b, input.ended ? input.size : kUnknownSize);
        found_[j].n.store(b + 1, std::memory_order_release);
    }
    finderBusy_[j].v.store(false, std::memory_order_release);
    if (ready) {
        mainWaits_.Notify();
        findersWait_.Notify();
    }
    return ready;
}

// The calling thread takes on the blocks that the parse of block b waits
// for, at once without threads, else those no thread has claimed after a
// while. A wait that ran out counts as a stall only when a finder that holds
// its block has not moved since the last one: a slow block (data whose
// strings crowd into a few trees takes a finder several times as long) is
// no sign of a busy machine.
bool Pipeline::HelpFinders(uint64_t b) {
    if (threaded_ && mainWaits_.Await([&] { return Found(b); }, kSpins, kPatience)) return true;
    bool ran = false, held = false;
    for (int j = 0; j < finders_; ++j) {
        if (found_[j].n.load(std::memory_order_acquire) > b) continue;
        if (TryFind(j)) {
            ran = true;
        } else if (finderBusy_[j].v.load(std::memory_order_relaxed)) {
            const uint64_t pace = finder_[j].Pace();
            held |= pace == paceSeen_[j];
            paceSeen_[j] = pace;
        }
    }
    if (threaded_ && !ran && held && ++stalls_ > kMaxStalls + b / 256) GoAlone();
    return ran;
}

// From now on the calling thread runs every lane; the lanes' threads end
// after the piece they are at.
void Pipeline::GoAlone() {
    threaded_ = false;
    alone_.store(true);
    findersWait_.Notify();
    coderWaits_.Notify();
}

// Runs the coder on its next batch if there is one and no other thread has it.
bool Pipeline::TryCode() {
    if (coderBusy_.v.exchange(true, std::memory_order_acquire)) return false;
    const uint64_t n = coded_.n.load(std::memory_order_relaxed);
    const bool ready = !stop_.load(std::memory_order_relaxed) && filled_.n.load(std::memory_order_acquire) > n;
    if (ready) {
        coder_.Code(batches_[n % kBatches]);
        coded_.n.store(n + 1, std::memory_order_release);
    }
    coderBusy_.v.store(false, std::memory_order_release);
    if (ready) {
        mainWaits_.Notify();
        coderWaits_.Notify();
    }
    return ready;
}

// The greedy parse: at each position the longest match if it has 3 bytes
// or more (cut to what is left of the input), else the byte itself.
int Pipeline::ParseBlock(uint64_t b, const InputState& input) {
    const uint64_t begin = b * static_cast<uint64_t>(kBlock);
    const uint64_t size = input.ended ? input.size : kUnknownSize;
    const uint64_t end = begin + kBlock < size ? begin + kBlock : size;
    const uint8_t* lens[kMaxFinders];
    const uint16_t* poss[kMaxFinders];
    for (int j = 0; j < kMaxFinders; ++j) {
        lens[j] = finder_[j < finders_ ? j : 0].Lengths(b);
        poss[j] = finder_[j < finders_ ? j : 0].Positions(b);
    }
    uint64_t p = parsePos_;
    while (p < end) {
        // A finder gives 0 for the positions of trees it does not keep.
        const uint64_t i = p - begin;
        uint64_t len = lens[0][i] | lens[1][i] | lens[2][i] | lens[3][i];
        const uint32_t pos = poss[0][i] | poss[1][i] | poss[2][i] | poss[3][i];
        if (len > size - p) len = size - p;
        int rc;
        if (len <= static_cast<uint64_t>(kThreshold)) {
            rc = Emit(input_.At(p));
            ++p;
        } else {
            rc = Emit(static_cast<uint32_t>(255 - kThreshold + len) | pos << 16);
            p += len;
        }
        if (rc) return rc;
    }
    parsePos_ = p;
    return end == size ? PassBatch(true) : 0;
}

int Pipeline::PassBatch(bool last) {
    const uint64_t filled = filled_.n.load(std::memory_order_relaxed);
    batches_[filled % kBatches].last = last;
    filled_.n.store(filled + 1, std::memory_order_release);
    coderWaits_.Notify();
    // The place of the next batch must be free; at the end, all goes out.
    while (flushed_ <= filled && (last || filled + 1 - flushed_ == kBatches || !threaded_)) {
        if (int rc = FlushOldest()) return rc;
    }
    CodeBatch& next = batches_[(filled + 1) % kBatches];
    next.count = 0;
    next.last = false;
    return 0;
}

int Pipeline::FlushOldest() {
    const uint64_t n = flushed_;
    auto coded = [&] { return coded_.n.load(std::memory_order_acquire) > n; };
    while (!coded()) {
        if (threaded_ && mainWaits_.Await(coded, kSpins, kPatience)) break;
        if (!TryCode()) mainWaits_.Await(coded, kSpins, kPatience);
    }
    const CodeBatch& batch = batches_[n % kBatches];
    ++flushed_;
    OutputBuffer& out = *out_;
    for (size_t done = 0; done < batch.used;) {
        const size_t room = static_cast<size_t>(kBlock) - out.Used;
        const size_t k = batch.used - done < room ? batch.used - done : room;
        std::memcpy(out.Data + out.Used, batch.bytes + done, k);
        out.Used += k;
        done += k;
        if (out.Used >= static_cast<size_t>(kBlock)) {
            if (int rc = out.Flush()) return rc;
        }
    }
    return 0;
}

// --- the public face ---------------------------------------------------------------------

Encoder::Encoder() : pipeline_(new (std::nothrow) Pipeline) {}
Encoder::~Encoder() = default;

int Encoder::Encode(ByteSource& in, OutputBuffer& out) {
    return pipeline_ ? pipeline_->Encode(in, out) : kLzhNoMemory;
}

uint64_t Encoder::BytesIn() const { return pipeline_ ? pipeline_->BytesIn() : 0; }

void Encoder::UseThreads(bool on) {
    if (pipeline_) pipeline_->UseThreads(on);
}

void Encoder::GoAloneAfter(uint64_t blocks) {
    if (pipeline_) pipeline_->GoAloneAfter(blocks);
}

void Encoder::AlwaysThreaded(bool on) {
    if (pipeline_) pipeline_->AlwaysThreaded(on);
}

int Encoder::ThreadsOfLastMember() const { return pipeline_ ? pipeline_->ThreadsOfLastMember() : 0; }

size_t Encoder::WorkingMemory() { return sizeof(Pipeline); }

// --- the threads -----------------------------------------------------------------------

// Without all of its threads the calling thread runs every lane; those
// that did start end at once.
void Pipeline::StartThreads() {
    try {
        for (int j = 0; j < finders_; ++j) {
            threads_[j] = std::thread(&Pipeline::RunFinder, this, j);
            ++threadsStarted_;
        }
        threads_[kMaxFinders] = std::thread(&Pipeline::RunCoder, this);
        ++threadsStarted_;
    } catch (const std::system_error&) {
        GoAlone();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
}

// The empty roots by doubling copies (wide stores), once per encoder: later
// members leave the trees empty behind them.
void Pipeline::ClearTrees() {
    uint16_t* const roots = links_.slot + TreeLinks::kFinders * TreeLinks::kStride;
    const size_t count = TreeLinks::kRoots;
    roots[0] = kNil;
    for (size_t done = 1; done < count; done *= 2)
        std::memcpy(roots + done, roots, std::min(done, count - done) * sizeof *roots);
    for (MatchFinder& f : finder_) f.Forget();
    treesEmpty_ = true;
}

void Pipeline::EndMember() {
    StopThreads();
    for (int j = 0; j < finders_; ++j) finder_[j].Empty();
}

void Pipeline::StopThreads() {
    stop_.store(true);
    findersWait_.Notify();
    coderWaits_.Notify();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void Pipeline::RunFinder(int j) {
    for (;;) {
        bool done = false;
        findersWait_.Await(
            [&] {
                if (stop_.load() || alone_.load()) return done = true;
                const InputState input = Input();
                const uint64_t b = found_[j].n.load(std::memory_order_acquire);
                if (input.ended && b * kBlock >= input.size) return done = true;
                return Findable(b, input) && !finderBusy_[j].v.load(std::memory_order_relaxed);
            },
            kSpins);
        if (done) return;
        TryFind(j);
    }
}

void Pipeline::RunCoder() {
    for (;;) {
        bool done = false;
        coderWaits_.Await(
            [&] {
                if (stop_.load() || alone_.load()) return done = true;
                return filled_.n.load(std::memory_order_acquire) > coded_.n.load(std::memory_order_acquire) &&
                       !coderBusy_.v.load(std::memory_order_relaxed);
            },
            kSpins);
        if (done) return;
        TryCode();
    }
}

}  // namespace lh1
}  // namespace zav
