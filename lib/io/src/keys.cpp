// The local keyboard and the test queue as key sources, and the program's
// current source.
#include "zav/io/keys.h"

#include "dos/keyboard.h"

namespace zav::io {

Key KeyOf(uint8_t ch, KeyOrigin origin) { return Key{ch, dos::ScanCodeOf(ch), origin}; }

std::optional<Key> KeySource::Peek() {
    if (!Wait(0)) return std::nullopt;
    return Key{};
}

// ---- the local keyboard ----

std::optional<Key> LocalKeys::Peek() {
    auto k = dos::PeekBiosKey();
    if (!k) return std::nullopt;
    return Key{k->ch, k->scan, KeyOrigin::Local};
}

Key LocalKeys::Read() {
    dos::BiosKey k = dos::ReadBiosKey();
    return Key{k.ch, k.scan, KeyOrigin::Local};
}

bool LocalKeys::Wait(int ms) {
    if (ms == 0) return dos::PeekBiosKey().has_value();
    if (ms > 0) return dos::WaitForKey(ms);
    while (!dos::WaitForKey(60000)) {
    }
    return true;
}

bool LocalKeys::Exhausted() const { return dos::LocalKeysEnded(); }

// ---- keys pushed by a test ----

void QueuedKeys::Push(Key key) { queue_.push_back(key); }

void QueuedKeys::PushText(std::string_view cp437, KeyOrigin origin) {
    for (char c : cp437) queue_.push_back(KeyOf(static_cast<uint8_t>(c), origin));
}

std::optional<Key> QueuedKeys::Peek() { return queue_.empty() ? keys::Enter : queue_.front(); }

Key QueuedKeys::Read() {
    if (queue_.empty()) return keys::Enter;
    Key k = queue_.front();
    queue_.pop_front();
    return k;
}

// Nothing is ever waited for: a key is there, or the queue is exhausted and
// a read answers Enter at once.
bool QueuedKeys::Wait(int) { return true; }

// ---- the current source ----

namespace {

KeySource* gCurrent = nullptr;

}  // namespace

KeySource& Keys() {
    static LocalKeys* local = new LocalKeys;
    return gCurrent ? *gCurrent : *local;
}

void SetKeys(KeySource* source) { gCurrent = source; }

}  // namespace zav::io
