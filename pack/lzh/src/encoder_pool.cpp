/*
 * A mutex-guarded stack of idle encoders: taking pops the newest or makes one, returning pushes up
 * to the cap.
 */
#include "encoder_pool.h"

#include <mutex>
#include <utility>
#include <vector>

#include "zav/owned.h"

namespace zav {

namespace {

struct Kept {
    std::mutex lock;
    std::vector<std::unique_ptr<lh1::Encoder>> encoders;
};

// Never destroyed: an update may still end while the program exits.
Kept& K() {
    static auto* kept = new Kept;
    return *kept;
}

}  // namespace

std::unique_ptr<lh1::Encoder> TakeEncoder() {
    {
        std::lock_guard<std::mutex> guard(K().lock);
        if (!K().encoders.empty()) {
            std::unique_ptr<lh1::Encoder> e = std::move(K().encoders.back());
            K().encoders.pop_back();
            return e;
        }
    }
    // Made after the lock is released, so a slow allocation holds up no other thread.
    return TryMake<lh1::Encoder>();
}

void KeepEncoder(std::unique_ptr<lh1::Encoder> encoder) {
    if (!encoder) return;
    // Undoes a past user's setting before the next one takes it.
    encoder->UseThreads(true);
    std::lock_guard<std::mutex> guard(K().lock);
    // With seven kept, the eighth stays in the parameter and is freed on return.
    if (K().encoders.size() < static_cast<size_t>(kEncodersKept)) K().encoders.push_back(std::move(encoder));
}

}  // namespace zav
