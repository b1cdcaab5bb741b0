// The -lh1- encoder: greedy LZSS over LHarc's match trees, then the
// adaptive Huffman code, run as a pipeline on machines with several
// processors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zav/lzh_codec.h"

namespace zav {
namespace lh1 {

class Pipeline;  // the working state, private to the codec

// Streaming encoder: greedy LZSS (longest match, the nearest among equal
// lengths met in the tree), then adaptive Huffman.
// On a machine with more than one processor, a member of more than two
// blocks is encoded by a pipeline: match finders on threads of their own
// (one, or two or four sharing the trees out where there are processors
// for them), the greedy parse on the calling thread, the Huffman coder on a
// thread of its own. All reading and writing stays on the calling thread,
// which also takes the others' work over when they fall behind. Shorter
// members, and data that the finders cannot speed up (already compressed:
// no matches, a code for every byte), are done by the calling thread alone;
// idle threads sleep. The bytes are the same either way. The working state
// (about 570 KB) is taken when the encoder is made; without it every Encode
// fails with error 8.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Encodes everything that `in` gives; returns an error code. `out` is
    // flushed whenever 4,096 bytes are in it; its Data must hold at least
    // 4,096 + 64 bytes. The caller flushes the rest at the end.
    int Encode(ByteSource& in, OutputBuffer& out);
    // Bytes read by the last Encode.
    uint64_t BytesIn() const;
    // Whether the pipeline's threads may be used; on by default.
    void UseThreads(bool on);
    // Test seam: the calling thread takes every lane over once this many
    // blocks are parsed, as it does on a machine too busy for the threads.
    void GoAloneAfter(uint64_t blocks);
    // Test seam: threads for every member of more than two blocks, even one
    // whose data they cannot speed up (which is otherwise done alone).
    void AlwaysThreaded(bool on);
    // How many threads the last Encode started beside the calling thread.
    int ThreadsOfLastMember() const;

    // The bytes of the working state.
    static size_t WorkingMemory();

private:
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace lh1
}  // namespace zav
