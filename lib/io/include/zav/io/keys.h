// Where interactive code gets its keys from. One wait answers a PC key (the
// BIOS pair of character and scan code) together with the side it came
// from, so that a prompt written once serves the sysop at the console and
// a caller on the line alike.
//
// Forms: LocalKeys (the local keyboard of the platform layer), QueuedKeys
// (keys pushed by a test), and the door kit's form, which merges the local
// keyboard with the caller's line and runs the session's supervision while
// it waits (door/include/zav/door_keys.h).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace zav::io {

// Numbered as the door kit reports a key's source: 1 local, 0 caller.
enum class KeyOrigin : uint8_t { Caller = 0, Local = 1 };

struct Key {
    uint8_t ch = 0;    // the character; 0 for an extended key
    uint8_t scan = 0;  // the scan code (of every key, not only extended ones)
    KeyOrigin origin = KeyOrigin::Local;

    bool Extended() const { return ch == 0; }
    bool operator==(const Key&) const = default;
};

// A few keys by name, for code that tests them (BIOS pairs).
namespace keys {
constexpr Key Enter{13, 28};
constexpr Key Esc{27, 1};
constexpr Key Backspace{8, 14};
constexpr Key Tab{9, 15};
constexpr Key ShiftTab{0, 15};
constexpr Key Up{0, 72};
constexpr Key Down{0, 80};
constexpr Key Left{0, 75};
constexpr Key Right{0, 77};
constexpr Key Home{0, 71};
constexpr Key End{0, 79};
constexpr Key PgUp{0, 73};
constexpr Key PgDn{0, 81};
constexpr Key Ins{0, 82};
constexpr Key Del{0, 83};
constexpr Key F(int n) { return Key{0, static_cast<uint8_t>(n <= 10 ? 58 + n : 122 + n)}; }  // F1..F12
constexpr Key Alt(char upperLetter);  // Alt+A..Z (defined below)
}  // namespace keys

class KeySource {
public:
    virtual ~KeySource() = default;
    // Removes and returns the next key, sleeping until one comes (never
    // spinning). Once the input is exhausted every read answers Enter at once.
    virtual Key Read() = 0;
    // Waits at most 'ms' milliseconds (0: only looks; below 0: without end)
    // for a key; true when a read would answer at once (a key is waiting,
    // or the input is exhausted). Does not remove it.
    virtual bool Wait(int ms) = 0;
    // True once no key can ever come again (piped input at its end,
    // /dev/null, an empty test queue). A menu or prompt that would go round
    // again on the endless Enter ends as Esc would instead.
    virtual bool Exhausted() const = 0;
    // The key a read would answer now, without removing it; nothing when
    // none is waiting (as the BIOS's peek). Sources that can look at their
    // next key override it (all of these do); the default only tells that
    // one is waiting, as an extended key without a code.
    virtual std::optional<Key> Peek();
};

// The key that types a character: the character with its key's scan code.
Key KeyOf(uint8_t ch, KeyOrigin origin = KeyOrigin::Local);

// The local keyboard of the platform layer (dos::ReadBiosKey and friends).
class LocalKeys final : public KeySource {
public:
    Key Read() override;
    bool Wait(int ms) override;
    bool Exhausted() const override;
    std::optional<Key> Peek() override;
};

// Keys pushed ahead by a test. When the queue is empty it is exhausted:
// reads answer Enter, so code under test can never hang on it.
class QueuedKeys final : public KeySource {
public:
    void Push(Key key);
    // Each byte of the CP437 text as the key that types it (CR is Enter,
    // 27 is Esc, 8 Backspace, 9 Tab), from the given side.
    void PushText(std::string_view cp437, KeyOrigin origin = KeyOrigin::Local);
    size_t Pending() const { return queue_.size(); }
    void Clear() { queue_.clear(); }

    Key Read() override;
    bool Wait(int ms) override;
    bool Exhausted() const override { return queue_.empty(); }
    std::optional<Key> Peek() override;  // Enter once the queue is exhausted

private:
    std::deque<Key> queue_;
};

// The key source the program's interactive code reads: the local keyboard
// unless a door session or a test has installed another. SetKeys(nullptr)
// goes back to the local keyboard. The source is not owned.
KeySource& Keys();
void SetKeys(KeySource* source);

namespace keys {
constexpr Key Alt(char upperLetter) {
    // Scan codes of the letter keys, QWERTY rows.
    constexpr uint8_t kScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                   49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return Key{0, kScan[upperLetter - 'A']};
}
}  // namespace keys

}  // namespace zav::io
