// The keyboard as BIOS key pairs (character, scan code), read from the local
// terminal. Escape sequences of the terminal become the BIOS pairs of the
// keys they stand for (arrows, F1..F10, Home, End, PgUp, PgDn, Ins, Del);
// a lone Esc is told apart by a short wait. Alt+letter arrives as ESC
// followed by the letter. Ctrl-Enter, which terminals cannot send, is Ctrl-J
// (character 10). Waiting never spins: it sleeps on the input.
// At the end of input (no terminal, standard input closed) every read
// answers Enter (13, scan 28), so that "press Enter" prompts cannot hang.
#pragma once
#include <cstdint>
#include <optional>

namespace dos {

struct BiosKey {
    uint8_t ch = 0;    // ASCII code, 0 for an extended key
    uint8_t scan = 0;  // scan code
};

// Is a key waiting? Does not remove it (BIOS function 1).
std::optional<BiosKey> PeekBiosKey();
// Removes and returns the next key, sleeping until one comes (BIOS function 0).
BiosKey ReadBiosKey();
// Waits at most 'ms' milliseconds for a key; true when one is waiting.
bool WaitForKey(int ms);

// Turbo Pascal CRT style: KeyPressed, and ReadKey giving 0 then the scan code
// for an extended key.
bool KeyPressed();
uint8_t ReadKey();

// For tests: keys fed ahead of the terminal's own input.
void PushKeysForTest(const char* bytes, int count);

}  // namespace dos
