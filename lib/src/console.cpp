// Console operations of the local screen: cursor shapes, erasing, the Enter
// prompt, keyboard peek, direct video writes, box frames and the two one-line
// editors. The editors and the Enter prompt read the program's key source
// and echo to its sink (io::Keys, io::Sink): the local keyboard and console
// unless a door session or a test has put others in their place; the other
// operations work on the local console only.
#include "zav/console.h"

#include <algorithm>

#include "dos/files.h"
#include "dos/screen.h"
#include "zav/io/keys.h"
#include "zav/io/sink.h"

namespace zav {

namespace {

void PutChar(uint8_t c) { dos::ConWrite(std::string(1, static_cast<char>(c))); }

}  // namespace

std::string EditLine(io::KeySource& keys, io::OutputSink& out, const LineEditOptions& o, std::string text) {
    CharSet allowed = o.allowed == FullSet() ? PrintableSet() : o.allowed;
    const std::string& tmpl = o.tmpl;
    const uint8_t maxLen = o.maxLen;
    auto put = [&out](uint8_t c) { out.Write(std::string(1, static_cast<char>(c))); };

    // Template positions count from 1; every non-space character is a literal.
    auto literalFrom = [&tmpl](size_t from) -> size_t {
        for (size_t i = std::max<size_t>(from, 1); i <= tmpl.size(); ++i)
            if (tmpl[i - 1] != ' ') return i;
        return 0;
    };
    size_t pos = text.size();
    // With an initial value the next literal is the first one after it; from
    // an empty start that is the template's first literal.
    size_t nextLiteral = literalFrom(pos + 1);
    bool capNext = false;

    auto literalAt = [&](size_t p) {
        return p >= 1 && p <= tmpl.size() && p <= text.size() && tmpl[p - 1] != ' ' &&
               text[p - 1] == tmpl[p - 1];
    };
    auto backspace = [&] {
        if (pos == 0) return;
        // A literal at the end goes with the typed character before it. Where
        // literals stand side by side all of them go, and the first of them
        // is the next one to insert again.
        while (pos > 0 && literalAt(pos)) {
            out.EraseBack(o.fill);
            text.pop_back();
            nextLiteral = pos;
            --pos;
        }
        if (pos > 0) {
            text.pop_back();
            out.EraseBack(o.fill);
            --pos;
        }
        if (o.capitaliseWords && !text.empty() && text.back() == ' ') capNext = true;
    };

    for (;;) {
        if (o.capitaliseWords && pos == 0) capNext = true;
        // A literal whose position comes next is written by the editor
        // itself. Two or more literals side by side are all inserted here at
        // once: inserting only one per key would let the typed key take the
        // second literal's place, and every later literal would be lost.
        while (!tmpl.empty() && nextLiteral != 0 && pos + 1 == nextLiteral && pos < maxLen) {
            uint8_t lit = static_cast<uint8_t>(tmpl[nextLiteral - 1]);
            put(lit);
            text += static_cast<char>(lit);
            ++pos;
            nextLiteral = literalFrom(nextLiteral + 1);
        }

        io::Key k = keys.Read();
        if (k.Extended()) continue;  // its scan code is taken with it and ignored
        uint8_t key = k.ch;
        if (o.forceLower) key = LoCaseChar(key);
        if (o.forceUpper || capNext) key = UpCaseChar(key);
        capNext = false;

        if (key == 8) {
            backspace();
        } else if (key == 13) {
            break;
        } else if (key == 24 || key == 25 || key == 27) {
            for (size_t n = pos; n > 0; --n) backspace();
        } else {
            if (key == ' ' || (key == '4' && o.capitaliseAfterFour)) capNext = o.capitaliseWords;
            if (allowed.test(key) && pos < maxLen) {
                text += static_cast<char>(key);
                ++pos;
                put(o.mask ? o.maskChar : key);
            }
        }
    }
    return text;
}

uint16_t VideoSegment() { return dos::BiosVideoMode() == 7 ? 0xB000 : 0xB800; }

// The monochrome and the colour adapter's text memory are both the one
// in-memory screen of the host.
uint8_t* TextSegmentMemory([[maybe_unused]] uint16_t segment) {
    return dos::VideoMemory();
}

void CursorOff() { dos::SetCursorShape(0x28, 7); }

void CursorOn() {
    if (dos::BiosVideoMode() == 7) {
        dos::SetCursorShape(9, 10);
    } else {
        dos::SetCursorShape(6, 7);
    }
}

void EraseBack(uint8_t fill) {
    std::string s = "\b";
    s += static_cast<char>(fill);
    s += '\b';
    dos::ConWrite(s);
}

void PressEnter() { io::PressEnterPrompt(io::Sink(), io::Keys()); }

bool PeekKey(uint8_t& ch) {
    auto key = io::Keys().Peek();
    ch = key ? key->ch : 0;
    return key.has_value();
}

void FastWriteText(uint8_t col, uint8_t row, uint8_t attr, const std::string& text) {
    // Nothing on the host shows snow, so there is no retrace to wait for.
    uint8_t* mem = TextSegmentMemory(VideoSegment());
    size_t cell = static_cast<size_t>(row) * dos::kScreenCols + col;
    size_t n = std::min<size_t>(text.size(), 80);
    // Cells past the end of the screen would lie outside video memory.
    for (size_t i = 0; i < n && cell < static_cast<size_t>(dos::kScreenCols * dos::kScreenRows); ++i, ++cell) {
        mem[2 * cell] = static_cast<uint8_t>(text[i]);
        mem[2 * cell + 1] = attr;
    }
}

bool ShareInstalled() { return dos::ShareResident(); }

void DrawDoubleBox(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    auto line = [&](uint16_t row, uint8_t first, uint8_t last) {
        dos::GotoXY(left, row);
        std::string s(1, static_cast<char>(first));
        for (int x = left + 1; x <= right - 1; ++x) s += static_cast<char>(205);
        s += static_cast<char>(last);
        dos::ConWrite(s);
    };
    line(top, 201, 187);
    for (int y = top + 1; y <= bottom - 1; ++y) {
        dos::GotoXY(left, y);
        PutChar(186);
        dos::GotoXY(right, y);
        PutChar(186);
    }
    line(bottom, 200, 188);
}

namespace {

LineEditOptions Options(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper, bool mask,
                        uint8_t maskChar, const std::string& tmpl, const CharSet& allowed, uint8_t fill) {
    LineEditOptions o;
    o.maxLen = maxLen;
    o.capitaliseWords = capitaliseWords;
    o.forceLower = forceLower;
    o.forceUpper = forceUpper;
    o.mask = mask;
    o.maskChar = maskChar;
    o.tmpl = tmpl;
    o.allowed = allowed;
    o.fill = fill;
    return o;
}

}  // namespace

std::string InputText(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper, bool mask,
                      uint8_t maskChar, const std::string& tmpl, const CharSet& allowed) {
    return EditLine(io::Keys(), io::Sink(),
                    Options(maxLen, capitaliseWords, forceLower, forceUpper, mask, maskChar, tmpl, allowed, ' '));
}

std::string InputTextColor(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper, bool mask,
                           uint8_t background, uint8_t fillChar, uint8_t maskChar, const std::string& initial,
                           const std::string& tmpl, const CharSet& allowed) {
    io::OutputSink& out = io::Sink();
    // The field takes the background; the foreground and blink stay. The
    // local screen is the one whose cursor and colour are looked at.
    const uint8_t saved = dos::TextAttr();
    out.SetColour(saved & 0x0F, background & 7, (saved & 0x80) != 0);
    int x = dos::WhereX(), y = dos::WhereY();
    out.Write(std::string(maxLen, static_cast<char>(fillChar)));
    out.GotoXY(x, y);
    // The field holds at most the maximum length, the initial value too.
    std::string start = initial.substr(0, maxLen);
    out.Write(start);
    std::string text =
        EditLine(io::Keys(), out,
                 Options(maxLen, capitaliseWords, forceLower, forceUpper, mask, maskChar, tmpl, allowed, fillChar),
                 start);
    out.SetColour(saved & 0x0F, (saved >> 4) & 7, (saved & 0x80) != 0);
    return text;
}

}  // namespace zav
