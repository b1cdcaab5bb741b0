// Steps that the node list editor and the route editor share: their window,
// the line editors with the end of input honoured, keys that choose, the
// node list's lines and pauses in the dialog's window, and the check of a
// directory that may not exist yet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "zav/text.h"

namespace zav::setup {

// A pop-up window for the life of a dialog: opened at once, closed when the
// dialog leaves, however it leaves.
class DialogWindow {
public:
    DialogWindow(int x1, int y1, int x2, int y2, const std::string& title, uint8_t titleAttr,
                 uint8_t frameAttr);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

private:
    int depth_;
};

// While it lives, the node list's listing and messages are lines of the
// dialog, and its pauses wait as the console does. The pause of a message
// (not found, not opened) is preceded by an empty line.
class NodeListInDialog {
public:
    NodeListInDialog();
    ~NodeListInDialog();
    NodeListInDialog(const NodeListInDialog&) = delete;
    NodeListInDialog& operator=(const NodeListInDialog&) = delete;
    // Pauses of the listing (false) or of a message (true).
    void MessagePauses(bool on);
};

// The line editors of the console helpers (InputText, InputTextColor),
// started only while keys can still come: once the input has ended they
// throw InputEnded instead of answering an endless Enter.
std::string EditLine(uint8_t maxLen, const CharSet& allowed);
std::string EditLineColour(uint8_t maxLen, bool forceUpper, uint8_t background, uint8_t fillChar,
                           const std::string& initial, const CharSet& allowed);

// Reads keys without echo, upper-cased, until one of the letters comes
// (13 for Enter); each key read is written on a line of its own when asked.
uint8_t ChoiceKey(std::string_view letters, bool echoEachKey);

// The answer as a number of the entry-number questions: 0 for anything
// that is not a number.
int32_t NumberAnswer(const std::string& answer);

// How the directory check talks in Add and in Edit.
enum class DirectoryDialog { Add, Edit };

// Normalises the path with CheckPath; a missing directory is offered to be
// used anyway, entered again or created. True when the path is kept (it
// exists, is used anyway or was created), false when it is to be asked
// again.
bool AcceptDirectory(std::string& path, DirectoryDialog form);

}  // namespace zav::setup
