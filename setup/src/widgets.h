// What every Setup dialog is built from: the Yes/No toggle, the pre-filled
// one-line field, and the few console steps the dialogs share. All of it
// reads io::Keys(), writes io::Sink() and draws into the current window of
// the window stack.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "zav/io/keys.h"

namespace zav::setup {

// Thrown by every key read of Setup once the key source can give no more
// keys (a pipe at its end, /dev/null): the dialog in progress is left as
// it stands, without writing anything, and the program ends as Esc at the
// main menu would. Dialogs let it pass; the main menu catches it.
struct InputEnded {};

// The next key, without echo; throws InputEnded when no key can come.
io::Key NextKey();
// Waits until a key is waiting (polling, never spinning) and answers true,
// or throws InputEnded. Does not remove the key.
bool AwaitKey();
// Throws away keys typed ahead at the local keyboard of a terminal. Keys
// queued by a test or piped in by a script are not type-ahead and stay.
void FlushTypeAhead();
// Waits for one key and drops it.
void WaitAnyKey();

// Space toggles, Y/N choose and end, Enter ends with the current choice;
// starts on No when the default letter is N or n. Answers 'Y' or 'N'.
char AskYesNo(char defaultLetter);

// The label, then the initial text in the field colours, the rest of the
// field shown in the fill character; typing and Backspace work at the end
// only, Enter ends. Answers the text as edited.
std::string EditField(const std::string& label, uint8_t labelFg, uint8_t labelBg, uint8_t fieldFg,
                      uint8_t fieldBg, const std::string& initial, uint8_t maxLen, uint8_t fillChar);

// Console steps in the current window.
void SetColours(uint8_t fg, uint8_t bg);
void ClearWindow();       // spaces in the current colours, cursor home
void ClearToEndOfLine();  // from the cursor, in the current colours
void Say(std::string_view cp437);               // text at the cursor
void SayLine(std::string_view cp437 = {});      // text, then a line end
int CursorColumn();  // 1-based, within the window
int CursorRow();
void MoveTo(int col, int row);

}  // namespace zav::setup
