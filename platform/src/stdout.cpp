// The DOS standard output device. Redirected (a file, a pipe) it stays a
// pure byte stream: CP437 as it is, or UTF-8 when the locale says so, and
// LF alone for a line end. On a terminal it is the console device: the text
// goes onto the in-memory screen at the cursor and the renderer shows it.
//
// Nothing is held back in a buffer, so no way out of the program (Halt, a
// run-time error, a signal) can lose a line already written.
#include "dos/stdout.h"

#include <unistd.h>

#include "dos/runtime.h"
#include "dos/screen.h"
#include "terminal.h"

namespace dos {

namespace {

bool heldCr = false;  // a CR at the end of the last write: the line end may follow

// (The screen's descriptor, decided once, is asked first: redirected output
// then costs no look at the descriptor for every line.)
bool ToScreen() { return term::ScreenFd() == 1 && isatty(1); }

void FlushHeldCr() {
    if (heldCr) {
        heldCr = false;
        term::WriteAll(1, "\r", 1);
    }
}

void WriteRedirected(const std::string& cp437) {
    static bool atexitSet = false;
    if (!atexitSet) {
        atexitSet = true;
        AddExitHandler(FlushHeldCr);
    }
    term::FlushPlainCopy();  // console text written before this comes first
    std::string text;
    text.reserve(cp437.size());
    size_t i = 0;
    if (heldCr) {
        heldCr = false;
        if (cp437.empty() || cp437[0] != '\n') text += '\r';
    }
    for (; i < cp437.size(); ++i) {
        char c = cp437[i];
        if (c == '\r') {
            if (i + 1 == cp437.size()) {
                heldCr = true;
                break;
            }
            if (cp437[i + 1] == '\n') continue;  // CR LF: the host's line end is LF
        }
        text += c;
    }
    if (LocaleIsUtf8()) text = Cp437ToUtf8(text);
    term::WriteAll(1, text.data(), text.size());
}

}  // namespace

void StdWrite(const std::string& cp437) {
    if (cp437.empty()) return;
    if (ToScreen()) {
        WriteDosConsole(cp437);
    } else {
        WriteRedirected(cp437);
    }
}

void StdWriteLine(const std::string& cp437) { StdWrite(cp437 + "\r\n"); }

void StdFlush() {
    if (ToScreen()) {
        term::Refresh();
    } else {
        term::FlushPlainCopy();
        FlushHeldCr();
    }
}

}  // namespace dos
