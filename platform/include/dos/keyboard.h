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

// True once no local key can come again and none is waiting (no keyboard,
// or its input at its end); in a remote session too, where such a keyboard
// gives no keys rather than the endless Enter.
bool LocalKeysEnded();
// The scan code of the key that types a character on the US keyboard (0
// for characters without a key of their own). Control characters are the
// Ctrl+letter keys; 8 is Backspace, 9 Tab, 13 Enter, 27 Esc, 127 Ctrl+Backspace.
uint8_t ScanCodeOf(uint8_t ch);

// For tests: keys fed ahead of the terminal's own input.
void PushKeysForTest(const char* bytes, int count);
// For tests: forgets every key fed, read or half decoded, and the end of input.
void ResetKeyboardForTest();

}  // namespace dos
