#include "zav/door_input.h"

#include <optional>

#include "dos/screen.h"
#include "zav/desqview.h"
#include "zav/door.h"
#include "zav/door_supervision.h"
#include "zav/text.h"

namespace zav {

namespace {

// The longest a key wait sleeps between two passes of the supervision, so
// the time limit and inactivity fire on time while nothing arrives.
constexpr int kPassMs = 200;

constexpr uint8_t kBackspace = 8, kEnter = 13, kCtrlX = 24, kCtrlY = 25, kEsc = 27;

// A key wait that finds the source exhausted. A caller's line that has gone
// ends the session through the carrier watch (as the next poll would);
// otherwise no key will ever come and the wait gives up.
[[noreturn]] void SourceExhausted() {
    DoorSession& d = Door();
    if (!d.LocalMode && d.CarrierWatch) {
        d.PollDivider = 0;
        KitPoll();
    }
    throw InputExhausted();
}

// Waits up to 'ms' for the next key of the session; false when none came.
bool NextKey(io::Key& key, int ms) {
    io::KeySource& source = io::Keys();
    if (source.Exhausted()) SourceExhausted();
    if (!source.Wait(ms)) return false;
    if (source.Exhausted()) SourceExhausted();
    key = source.Read();
    return true;
}

}  // namespace

KeySet DoorPrintableSet() {
    KeySet s;
    for (int c = 32; c <= 126; ++c) s.set(static_cast<size_t>(c));
    return s;
}

KeySet DoorAnySet() { return KeySet().set(); }

std::bitset<256> DefaultAllowedKeys() {
    KeySet s = DoorPrintableSet();
    for (uint8_t c : {kBackspace, kEnter, kCtrlX, kCtrlY, kEsc}) s.set(c);
    return s;
}

bool PeekSessionKey(io::Key& key) {
    io::KeySource& source = io::Keys();
    if (source.Exhausted()) return false;
    std::optional<io::Key> next = source.Peek();
    if (!next) return false;
    key = *next;
    return true;
}

namespace {
bool g_taking = false;  // the poll is taking a key it looked at
}  // namespace

io::Key TakeSessionKey() {
    g_taking = true;
    io::Key key = io::Keys().Read();
    g_taking = false;
    return key;
}

void SuperviseKeyWait() {
    // A read that the poll makes for a key it has seen must not poll again.
    if (!g_taking) KitPoll();
}

uint8_t GetKey(uint8_t& source) {
    DoorSession& d = Door();
    StampActivity();
    for (;;) {
        d.OutputAborted = false;
        d.PollSysopKeys = false;
        d.HotKeyWatch = false;
        KitPoll();
        CheckInactivity();
        DvPause();

        io::Key key;
        if (!NextKey(key, kPassMs)) continue;
        const bool local = key.origin == io::KeyOrigin::Local;
        if (!local && d.LocalMode) continue;  // never the caller's keys in a local session
        if (key.Extended()) {
            // A local extended key is the sysop's; the caller's 0 and the
            // byte after it (one key) are dropped.
            if (local) HandleSysopKey(key.scan);
            continue;
        }
        if (!d.AllowedKeys.test(key.ch)) continue;
        d.PollSysopKeys = true;
        source = local ? 1 : 0;
        return key.ch;
    }
}

uint8_t GetKey() {
    uint8_t source = 0;
    return GetKey(source);
}

// ---- the line editor ----

std::string DoorInputText(uint8_t maxLen, bool properCapitals, bool allLower, bool allUpper,
                          bool masked, uint8_t maskChar, const std::string& tmpl,
                          const KeySet& allowedIn) {
    const KeySet allowed = allowedIn.all() ? DoorPrintableSet() : allowedIn;
    // The template's non-space characters are literals the editor writes
    // by itself; with the typed characters they fill at most maxLen.
    auto isLiteralAt = [&tmpl](size_t index) {  // 0-based position in the text
        return index < tmpl.size() && tmpl[index] != ' ';
    };
    std::string text;
    std::string fromTemplate;  // per character of text: 1 when it was a literal
    bool capNext = properCapitals;

    auto eraseLast = [&] {
        text.pop_back();
        fromTemplate.pop_back();
        DoorEraseBack(' ');
    };
    auto backspace = [&] {
        if (text.empty()) return;
        const bool wasLiteral = fromTemplate.back() == 1;
        eraseLast();
        if (wasLiteral && !text.empty()) eraseLast();
        if (properCapitals && !text.empty() && text.back() == ' ') capNext = true;
        if (properCapitals && text.empty()) capNext = true;
    };

    for (;;) {
        while (text.size() < maxLen && isLiteralAt(text.size())) {
            const char lit = tmpl[text.size()];
            WriteText(std::string(1, lit));
            text += lit;
            fromTemplate += static_cast<char>(1);
        }
        uint8_t key = GetKey();
        if (allLower) key = LoCaseChar(key);
        if (allUpper || capNext) key = UpCaseChar(key);
        capNext = false;

        if (key == kBackspace) {
            backspace();
            continue;
        }
        if (key == kCtrlX || key == kCtrlY || key == kEsc) {
            while (!text.empty()) backspace();
            continue;
        }
        if (key == ' ' || key == '4') {
            if (properCapitals) capNext = true;
        }
        if (key == kEnter) break;
        if (text.size() < maxLen && allowed.test(key)) {
            text += static_cast<char>(key);
            fromTemplate += static_cast<char>(0);
            WriteText(std::string(1, static_cast<char>(masked ? maskChar : key)));
        }
    }
    return text;
}

std::string ReadLineText() {
    std::string text = DoorInputText(255, false, false, false, false, ' ', "", DoorAnySet());
    WriteLine();
    return text;
}

// ---- the input field ----

std::string DoorEditField(const std::string& prompt, uint8_t promptFg, uint8_t promptBg,
                          uint8_t fieldFg, uint8_t fieldBg, const std::string& defaultText,
                          uint8_t width, uint8_t fill) {
    DoorSession& d = Door();
    const KeySet savedKeys = d.AllowedKeys;
    d.AllowedKeys.set(kCtrlY);

    SetColour(promptFg, promptBg, false);
    WriteText(prompt);
    SetColour(fieldFg, fieldBg, false);
    const int startCol = dos::WhereX(), startRow = dos::WhereY();
    WriteText(defaultText);
    const int endCol = dos::WhereX(), endRow = dos::WhereY();
    const int leftEdge = endCol - static_cast<int>(defaultText.size());
    if (d.AnsiOn || d.AvatarOn) {
        if (width > defaultText.size())
            WriteText(std::string(width - defaultText.size(), static_cast<char>(fill)));
        DoorGotoXY(static_cast<uint8_t>(endCol), static_cast<uint8_t>(endRow));
    }

    std::string text = defaultText;
    for (;;) {
        uint8_t key = GetKey();
        while (text.size() >= width && key != kBackspace && key != kEnter && key != kCtrlY)
            key = GetKey();
        if (key == kBackspace) {
            if (dos::WhereX() > leftEdge) DoorEraseBack(fill);
            if (!text.empty()) text.pop_back();
        } else if (key == kCtrlY) {
            for (int col = dos::WhereX(); col > startCol; --col) DoorEraseBack(fill);
            dos::GotoXY(startCol, startRow);
            text.clear();
        } else if (key == kEnter) {
            break;
        } else {
            WriteText(std::string(1, static_cast<char>(key)));
            text += static_cast<char>(key);
        }
    }
    d.AllowedKeys = savedKeys;
    SetColour(15, 0, false);
    WriteLine();
    return text;
}

// ---- Yes/No ----

bool DoorYesNo(uint8_t defaultLetter) {
    const uint8_t def = UpCaseChar(defaultLetter);
    const bool hasDefault = def == 'Y' || def == 'N';
    for (;;) {
        uint8_t key = UpCaseChar(GetKey());
        if (key == kEnter && hasDefault) key = def;
        if (key == 'Y') {
            WriteLine("Yes");
            return true;
        }
        if (key == 'N') {
            WriteLine("No");
            return false;
        }
    }
}

}  // namespace zav
