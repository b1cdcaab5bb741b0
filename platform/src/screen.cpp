// The in-memory text screen and the CRT console on top of it.
//
// Video memory is 80 x 25 cells of character and attribute. The console keeps
// the cursor (the BIOS cursor: one for the whole screen), a window and the
// text attribute the way Turbo Pascal's CRT unit does: coordinates relative
// to the window, writes that wrap at the window's right edge and scroll the
// window at its bottom. Every change that a terminal could follow as a
// teletype is echoed to the terminal layer, which either streams it, keeps it
// for a full-screen refresh, or makes a plain text copy of it.
#include "dos/screen.h"

#include <algorithm>
#include <cstring>

#include "cp437.h"
#include "terminal.h"

namespace dos {

namespace {

struct Screen {
    uint8_t mem[kScreenBytes];
    int mode = 3;
    int col = 0, row = 0;  // hardware cursor, 0-based absolute
    uint8_t shapeStart = 6, shapeEnd = 7;
    int x1 = 0, y1 = 0, x2 = kScreenCols - 1, y2 = kScreenRows - 1;  // window, inclusive
    uint8_t attr = 7;

    Screen() { Blank(); }
    void Blank() {
        for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
            mem[2 * i] = ' ';
            mem[2 * i + 1] = 7;
        }
    }
    uint8_t* Cell(int c, int r) { return mem + 2 * (r * kScreenCols + c); }
    bool FullWindow() const {
        return x1 == 0 && y1 == 0 && x2 == kScreenCols - 1 && y2 == kScreenRows - 1;
    }
};

Screen& S() {
    static auto* s = new Screen;  // lives through the exit handlers
    return *s;
}

// Scrolls the rows top..bottom of the columns left..right up by one; the new
// bottom row is blank in 'fill'.
void ScrollUp(int left, int top, int right, int bottom, uint8_t fill) {
    Screen& s = S();
    size_t bytes = static_cast<size_t>(right - left + 1) * 2;
    for (int r = top; r < bottom; ++r) std::memmove(s.Cell(left, r), s.Cell(left, r + 1), bytes);
    for (int c = left; c <= right; ++c) {
        s.Cell(c, bottom)[0] = ' ';
        s.Cell(c, bottom)[1] = fill;
    }
}

// How a run of characters is written: through the CRT window in the text
// attribute, or as the DOS console device does it (whole screen, the cells
// keep their attribute, tabs expand to the next multiple of eight).
enum class Device { kCrt, kDosConsole };

void LineFeed(Device dev) {
    Screen& s = S();
    int bottom = dev == Device::kCrt ? s.y2 : kScreenRows - 1;
    int top = dev == Device::kCrt ? s.y1 : 0;
    if (s.row < bottom) {
        ++s.row;
    } else if (dev == Device::kCrt) {
        ScrollUp(s.x1, top, s.x2, bottom, s.attr);
    } else {
        ScrollUp(0, top, kScreenCols - 1, bottom, 7);
    }
}

void PutChar(Device dev, uint8_t ch) {
    Screen& s = S();
    bool crt = dev == Device::kCrt;
    int left = crt ? s.x1 : 0, right = crt ? s.x2 : kScreenCols - 1;
    int top = crt ? s.y1 : 0, bottom = crt ? s.y2 : kScreenRows - 1;
    // A cursor put outside the window by a direct BIOS call comes back in.
    s.col = std::clamp(s.col, left, right);
    s.row = std::clamp(s.row, top, bottom);
    switch (ch) {
        case 7:
            term::EchoBell();
            return;
        case 8:
            if (s.col > left) {
                --s.col;
                term::EchoBackspace();
            }
            return;
        case 10:
            LineFeed(dev);
            term::EchoLineFeed(s.col);
            return;
        case 13:
            s.col = left;
            term::EchoColumn(s.col);
            return;
        case 9:
            if (!crt) {
                do PutChar(dev, ' ');
                while (s.col % 8 != 0);
                return;
            }
            break;
        default: break;
    }
    uint8_t* cell = s.Cell(s.col, s.row);
    cell[0] = ch;
    if (crt) cell[1] = s.attr;
    term::EchoChar(ch, cell[1]);
    if (s.col < right) {
        ++s.col;
    } else {
        s.col = left;
        LineFeed(dev);
        term::EchoWrap(s.col);
    }
}

void WriteRun(Device dev, const std::string& text) {
    term::BeginWrite();
    bool lineEnd = false;
    for (unsigned char ch : text) {
        PutChar(dev, ch);
        lineEnd |= ch == 10;
    }
    term::EndWrite();
    if (lineEnd) term::LineEnded();
}

void MoveCursor(int col, int row) {
    Screen& s = S();
    bool sameRow = row == s.row;
    s.col = col;
    s.row = row;
    if (sameRow) {
        term::EchoColumn(col);
    } else {
        term::EchoRowChange(col);
    }
}

}  // namespace

// Used by the DOS standard output device (stdout.cpp) when it is a terminal.
void WriteDosConsole(const std::string& cp437) { WriteRun(Device::kDosConsole, cp437); }

uint8_t* VideoMemory() { return S().mem; }

int BiosVideoMode() { return S().mode; }
void SetBiosVideoMode(int mode) { S().mode = mode; }

void SetHardwareCursor(int col, int row) {
    MoveCursor(std::clamp(col, 0, kScreenCols - 1), std::clamp(row, 0, kScreenRows - 1));
}

void GetHardwareCursor(int& col, int& row) {
    col = S().col;
    row = S().row;
}

void SetCursorShape(uint8_t start, uint8_t end) {
    S().shapeStart = start;
    S().shapeEnd = end;
}

void GetCursorShape(uint8_t& start, uint8_t& end) {
    start = S().shapeStart;
    end = S().shapeEnd;
}

void SetWindow(int x1, int y1, int x2, int y2) {
    // As CRT's Window: a rectangle off the screen or upside down is ignored.
    if (x1 < 1 || y1 < 1 || x2 > kScreenCols || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
    Screen& s = S();
    s.x1 = x1 - 1;
    s.y1 = y1 - 1;
    s.x2 = x2 - 1;
    s.y2 = y2 - 1;
    if (!s.FullWindow()) term::EchoLayout();
    MoveCursor(s.x1, s.y1);
}

void GetWindow(int& x1, int& y1, int& x2, int& y2) {
    Screen& s = S();
    x1 = s.x1 + 1;
    y1 = s.y1 + 1;
    x2 = s.x2 + 1;
    y2 = s.y2 + 1;
}

void GotoXY(int x, int y) {
    Screen& s = S();
    int col = s.x1 + x - 1, row = s.y1 + y - 1;
    if (x < 1 || y < 1 || col > s.x2 || row > s.y2) return;  // outside the window: ignored
    MoveCursor(col, row);
}

int WhereX() { return S().col - S().x1 + 1; }
int WhereY() { return S().row - S().y1 + 1; }

uint8_t TextAttr() { return S().attr; }
void SetTextAttr(uint8_t attr) { S().attr = attr; }

void TextColor(int colour) {
    // Colours above 15 ask for blinking, as CRT's Blink constant (128) does.
    uint8_t a = S().attr;
    a = static_cast<uint8_t>((a & 0x70) | (colour & 0x0F) | ((colour & 0xF0) ? 0x80 : 0));
    S().attr = a;
}

void TextBackground(int colour) {
    S().attr = static_cast<uint8_t>((S().attr & 0x8F) | ((colour & 7) << 4));
}

void ClrScr() {
    Screen& s = S();
    for (int r = s.y1; r <= s.y2; ++r) {
        for (int c = s.x1; c <= s.x2; ++c) {
            s.Cell(c, r)[0] = ' ';
            s.Cell(c, r)[1] = s.attr;
        }
    }
    s.col = s.x1;
    s.row = s.y1;
    term::EchoClearScreen();
}

void ClrEol() {
    Screen& s = S();
    for (int c = s.col; c <= s.x2; ++c) {
        s.Cell(c, s.row)[0] = ' ';
        s.Cell(c, s.row)[1] = s.attr;
    }
    term::EchoClearEol(s.attr);
}

void ConWrite(const std::string& cp437) { WriteRun(Device::kCrt, cp437); }
void ConWriteLine(const std::string& cp437) { WriteRun(Device::kCrt, cp437 + "\r\n"); }

void ResetScreenForTest() {
    Screen& s = S();
    s.Blank();
    s.mode = 3;
    s.col = s.row = 0;
    s.shapeStart = 6;
    s.shapeEnd = 7;
    s.x1 = s.y1 = 0;
    s.x2 = kScreenCols - 1;
    s.y2 = kScreenRows - 1;
    s.attr = 7;
}

// --- CP437 and UTF-8 -----------------------------------------------------------

namespace cp437 {

uint8_t FromCodePoint(char32_t cp) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    struct Reverse {
        char32_t cps[256];
        uint8_t bytes[256];
        int n = 0;
        Reverse() {
            // Every picture and letter of the table, sorted for a binary search.
            std::pair<char32_t, uint8_t> all[256 + 16];
            int k = 0;
            for (int b = 1; b < 256; ++b) {
                if (b >= 0x20 && b < 0x7F) continue;  // ASCII maps to itself
                all[k++] = {kGlyph[b], static_cast<uint8_t>(b)};
            }
            std::sort(all, all + k);
            for (int i = 0; i < k; ++i) {
                cps[n] = all[i].first;
                bytes[n++] = all[i].second;
            }
        }
    };
    static const Reverse rev;
    auto it = std::lower_bound(rev.cps, rev.cps + rev.n, cp);
    if (it != rev.cps + rev.n && *it == cp) return rev.bytes[it - rev.cps];
    switch (cp) {
        case U'\u03B2': return 0xE1;  // Greek beta, drawn like the sharp s
        case U'\u03BC': return 0xE6;  // Greek mu for the micro sign
        case U'\u2126': return 0xEA;  // ohm sign for omega
        case U'\u2208': return 0xEE;  // element-of for epsilon
        case U'\u00F8': return 0xED;  // o with stroke for phi
        case U'\u2205': return 0xED;  // empty set for phi
        case U'\u2211': return 0xE4;  // n-ary sum for sigma
        case U'\u220F': return 0xE3;  // n-ary product for pi
        default: return '?';
    }
}

size_t DecodeUtf8(std::string_view in, char32_t& cp) {
    auto b0 = static_cast<uint8_t>(in[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        cp = 0xFFFD;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        if (i >= in.size()) return 0;  // more may come
        auto b = static_cast<uint8_t>(in[i]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        return 1;
    }
    return len;
}

}  // namespace cp437

std::string Cp437ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (unsigned char b : text) cp437::AppendUtf8(out, cp437::TextCodePoint(b));
    return out;
}

std::string Utf8ToCp437(const std::string& utf8) {
    std::string out;
    std::string_view in(utf8);
    while (!in.empty()) {
        char32_t cp;
        size_t n = cp437::DecodeUtf8(in, cp);
        if (n == 0) {  // cut-off sequence at the end
            out += '?';
            break;
        }
        out += static_cast<char>(cp == 0xFFFD ? '?' : cp437::FromCodePoint(cp));
        in.remove_prefix(n);
    }
    return out;
}

}  // namespace dos
