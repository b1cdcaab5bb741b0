// The input half of the door kit: one key from whichever side types first
// (the sysop's keyboard or the caller's line), and the prompts built on it.
// Every key wait runs the session supervision, so the time limit,
// inactivity, the carrier and the sysop keys stay live while a program
// waits. Keys come from io::Keys() (the door form merges the keyboard and
// the line; tests push their own); echo goes to both sides through the
// kit's output.
#pragma once
#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "zav/io/keys.h"

namespace zav {

using KeySet = std::bitset<256>;

// The characters 32..126, and every character (which a line editor takes
// as the printable ones).
KeySet DoorPrintableSet();
KeySet DoorAnySet();

// Thrown by a key wait once no key can ever come again (a local session on
// piped input at its end). A program catches it where Esc would end it and
// ends as Esc does, so that an endless Enter never repeats a prompt.
struct InputExhausted : std::runtime_error {
    InputExhausted() : std::runtime_error("input exhausted") {}
};

// Keys of the session's source with a look-ahead: the poll looks at the
// next key (for sysop keys and hot keys during output) without losing it.
bool PeekSessionKey(io::Key& key);
io::Key TakeSessionKey();
// What the door form of the key source runs on every pass of a wait
// (DoorKeys::Supervise): the background poll.
void SuperviseKeyWait();

// One key that AllowedKeys lets through; 'source' is 1 for the local
// keyboard, 0 for the caller. Extended local keys go to the sysop keys on
// the way; the caller's 0-prefixed pairs are dropped.
uint8_t GetKey(uint8_t& source);
uint8_t GetKey();

// The line editor; nothing is written after the last key.
std::string DoorInputText(uint8_t maxLen, bool properCapitals, bool allLower, bool allUpper,
                          bool masked, uint8_t maskChar, const std::string& tmpl,
                          const KeySet& allowed);
// DoorInputText(255, ..., AnySet), then a line end.
std::string ReadLineText();
// An input field with a default drawn over the fill character.
std::string DoorEditField(const std::string& prompt, uint8_t promptFg, uint8_t promptBg,
                          uint8_t fieldFg, uint8_t fieldBg, const std::string& defaultText,
                          uint8_t width, uint8_t fill);
// Y or N (either case); CR stands for the default when it is Y or N.
bool DoorYesNo(uint8_t defaultLetter);

}  // namespace zav
