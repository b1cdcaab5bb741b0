#include "widgets.h"

#include "dos/screen.h"
#include "zav/console.h"
#include "zav/io/sink.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

// How long one pass of a polling widget waits for a key before it draws
// its choice again.
constexpr int kPollMs = 250;

}  // namespace

io::Key NextKey() {
    // Waits first: input that ends while the read waits would answer Enter.
    io::Keys().Wait(-1);
    if (io::Keys().Exhausted()) throw InputEnded{};
    return io::Keys().Read();
}

bool AwaitKey() {
    for (;;) {
        if (io::Keys().Wait(kPollMs)) return true;
        if (io::Keys().Exhausted()) throw InputEnded{};
    }
}

void FlushTypeAhead() {
    // Only a person at a terminal types ahead; keys from a script or a
    // pipe are the answers themselves (and a pipe at its end would answer
    // Enter for ever).
    if (dynamic_cast<io::LocalKeys*>(&io::Keys()) == nullptr || !dos::HasLocalTerminal()) return;
    while (!io::Keys().Exhausted() && io::Keys().Wait(0)) io::Keys().Read();
}

void WaitAnyKey() { NextKey(); }

char AskYesNo(char defaultLetter) {
    Say(" ");
    const int x = CursorColumn();
    const int y = CursorRow();
    SetColours(15, 1);
    CursorOff();
    bool yes = UpCaseChar(static_cast<uint8_t>(defaultLetter)) != 'N';
    for (;;) {
        MoveTo(x, y);
        Say(yes ? "Yes" : "No ");
        MoveTo(x, y);
        AwaitKey();
        const io::Key key = NextKey();
        if (key.Extended()) continue;
        if (key.ch == ' ') {
            yes = !yes;
        } else if (key.ch == 'Y' || key.ch == 'y') {
            yes = true;
            break;
        } else if (key.ch == 'N' || key.ch == 'n') {
            yes = false;
            break;
        } else if (key.ch == 13) {
            break;
        }
    }
    // Shown as chosen before the line ends.
    MoveTo(x, y);
    Say(yes ? "Yes" : "No ");
    SetColours(7, 0);
    SayLine();
    return yes ? 'Y' : 'N';
}

std::string EditField(const std::string& label, uint8_t labelFg, uint8_t labelBg, uint8_t fieldFg,
                      uint8_t fieldBg, const std::string& initial, uint8_t maxLen, uint8_t fillChar) {
    SetColours(7, 0);
    SetColours(labelFg, labelBg);
    Say(label);
    SetColours(fieldFg, fieldBg);
    Say(initial);
    const int x = CursorColumn();
    const int y = CursorRow();
    const int leftEdge = x - static_cast<int>(initial.size());
    if (initial.size() < maxLen) {
        Say(std::string(maxLen - initial.size(), static_cast<char>(fillChar)));
        MoveTo(x, y);
    }
    std::string buffer = initial;
    for (;;) {
        const io::Key key = NextKey();
        if (key.Extended()) continue;
        if (key.ch == 13) break;
        if (key.ch == 8) {
            if (CursorColumn() > leftEdge) io::Sink().EraseBack(fillChar);
            if (!buffer.empty()) buffer.pop_back();
            continue;
        }
        // A full field takes nothing but Backspace and Enter.
        if (buffer.size() >= maxLen) continue;
        Say(std::string(1, static_cast<char>(key.ch)));
        buffer.push_back(static_cast<char>(key.ch));
    }
    SetColours(7, 0);
    SetColours(labelFg, labelBg);
    SayLine();
    return buffer;
}

void SetColours(uint8_t fg, uint8_t bg) { io::Sink().SetColour(fg, bg, false); }

void ClearWindow() { dos::ClrScr(); }

void ClearToEndOfLine() { dos::ClrEol(); }

void Say(std::string_view cp437) { io::Sink().Write(cp437); }

void SayLine(std::string_view cp437) { io::Sink().WriteLine(cp437); }

int CursorColumn() { return dos::WhereX(); }

int CursorRow() { return dos::WhereY(); }

void MoveTo(int col, int row) { io::Sink().GotoXY(col, row); }

}  // namespace zav::setup
