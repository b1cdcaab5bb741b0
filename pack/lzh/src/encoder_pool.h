// Encoders kept from one archive update for the next. A packer makes an
// update per destination, each with an encoder of its own and one per
// worker; made and freed for every packet, their working state (about
// 570 KB each) came from the heap between small blocks that outlive the
// packet, and the heap grew by a few hundred kilobytes with each one. Kept,
// they are made once per run. Private to the codec.
#pragma once
#include <memory>

#include "zav/lh1_encoder.h"

namespace zav {

// Encoders kept at most: as many as one update uses, the writer's own and
// one for each of its member workers.
inline constexpr int kEncodersKept = 7;

// An encoder, kept or new (threads allowed, as a new one); none when
// memory is short.
std::unique_ptr<lh1::Encoder> TakeEncoder();
// Keeps the encoder for a later TakeEncoder; a few are kept, the others go.
void KeepEncoder(std::unique_ptr<lh1::Encoder> encoder);

}  // namespace zav
