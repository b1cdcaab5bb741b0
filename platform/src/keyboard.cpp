// The keyboard: bytes from the local terminal (or a pipe of keys) decoded to
// BIOS key pairs, with the BIOS's peek-and-read interface on top.
#include "dos/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>

#include "cp437.h"
#include "dos/mouse.h"
#include "dos/screen.h"
#include "keydecode.h"
#include "keywait.h"
#include "terminal.h"

namespace dos {

namespace keys {

namespace {

// Scan codes of the US keyboard for the characters 32..126.
constexpr uint8_t kAsciiScan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0123456789:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // pqrstuvwxyz{|}~
};

// The keys that come as escape sequences, and their scan codes alone and
// with Shift, Ctrl and Alt (the extended codes of the enhanced keyboard).
enum Special { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
               kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kSpecials };

struct ScanSet {
    uint8_t plain, shift, ctrl, alt;
};

constexpr ScanSet kSpecialScan[kSpecials] = {
    {72, 72, 141, 152},  {80, 80, 145, 160},  {75, 75, 115, 155},  {77, 77, 116, 157},
    {71, 71, 119, 151},  {79, 79, 117, 159},  {73, 73, 132, 153},  {81, 81, 118, 161},
    {82, 82, 146, 162},  {83, 83, 147, 163},
    {59, 84, 94, 104},   {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},   {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112},  {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
};

Decoded Key(uint8_t ch, uint8_t scan, size_t used) {
    Decoded d;
    d.kind = Decoded::kKey;
    d.key = BiosKey{ch, scan};
    d.used = used;
    return d;
}

Decoded Skip(size_t used) {
    Decoded d;
    d.kind = Decoded::kSkip;
    d.used = used;
    return d;
}

Decoded NeedMore() { return Decoded{}; }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Decoded SpecialKey(Special k, int modifier, size_t used) {
    int m = modifier > 1 ? modifier - 1 : 0;
    const ScanSet& s = kSpecialScan[k];
    uint8_t scan = (m & 4) ? s.ctrl : (m & 2) ? s.alt : (m & 1) ? s.shift : s.plain;
    return Key(0, scan, used);
}

// Alt+letter, Alt+digit, Alt+'-' and Alt+'=' as the BIOS reports them.
int AltScan(unsigned char c) {
    if (c >= 'a' && c <= 'z') return kAsciiScan[c - 32];
    if (c >= 'A' && c <= 'Z') return kAsciiScan[c - 32];
    if (c >= '1' && c <= '9') return 120 + (c - '1');
    if (c == '0') return 129;
    if (c == '-') return 130;
    if (c == '=') return 131;
    return 0;
}

// ESC [ parameters final. Examples: ESC [ A (Up), ESC [ 5 ~ (PgUp),
// ESC [ 1 ; 5 C (Ctrl+Right), ESC [ 2 1 ~ (F10), ESC [ [ A (F1 on the Linux
// console), ESC [ Z (Shift+Tab).
// ESC [ < button ; column ; row M (press or move) or m (release): xterm's
// SGR mouse report. Presses and wheel steps become the mouse key; releases
// and moves stand for no key but tell where the pointer is; reports with
// too few numbers stand for nothing.
Decoded SgrMouse(std::string_view b, size_t used, char fin) {
    int params[3] = {0, 0, 0};
    int n = 0;
    for (size_t k = 3; k + 1 < used; ++k) {
        if (b[k] == ';') {
            if (++n > 2) return Skip(used);
        } else if (b[k] >= '0' && b[k] <= '9') {
            params[n] = params[n] * 10 + (b[k] - '0');
            if (params[n] > 9999) return Skip(used);
        } else {
            return Skip(used);
        }
    }
    if (n != 2 || params[1] < 1 || params[2] < 1) return Skip(used);
    Decoded where = Skip(used);
    where.pointer = true;
    where.mouse.col = params[1];
    where.mouse.row = params[2];
    int cb = params[0];
    if (fin != 'M' || (cb & 32)) return where;  // a release, a move
    MouseEvent e;
    e.modifiers = static_cast<uint8_t>((cb >> 2) & 7);
    if (cb & 64) {
        if ((cb & 3) > 1) return where;  // horizontal wheel
        e.action = (cb & 1) ? MouseAction::WheelDown : MouseAction::WheelUp;
    } else {
        if ((cb & 3) == 3) return where;
        e.action = MouseAction::Press;
        e.button = static_cast<uint8_t>(cb & 3);
    }
    e.col = params[1];
    e.row = params[2];
    Decoded d = Key(0, kMouseScan, used);
    d.mouse = e;
    d.pointer = true;
    return d;
}

Decoded Csi(std::string_view b, bool final, const DecodeOptions& o) {
    if (b.size() == 2) return final ? Key(27, 1, 1) : NeedMore();  // Esc, then '[' by itself
    if (b[2] == '[') {
        if (b.size() == 3) return final ? Skip(3) : NeedMore();
        char c = b[3];
        if (c >= 'A' && c <= 'E') return SpecialKey(static_cast<Special>(kF1 + (c - 'A')), 1, 4);
        return Skip(4);
    }
    size_t i = 2;
    bool privateMarker = false;
    while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) {
        if (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?') privateMarker = true;
        ++i;
    }
    size_t paramEnd = i;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i == b.size()) {
        if (final || b.size() > 32) return Skip(b.size());
        return NeedMore();
    }
    unsigned char fin = static_cast<unsigned char>(b[i]);
    if (fin < 0x40 || fin > 0x7E) return Skip(i);  // broken off by another byte
    size_t used = i + 1;
    if (o.mouse && b[2] == '<' && paramEnd == i) return SgrMouse(b, used, static_cast<char>(fin));
    if (privateMarker || paramEnd != i) return Skip(used);
    int params[4] = {0, 0, 0, 0};
    int n = 0;
    for (size_t k = 2; k < paramEnd && n < 4; ++k) {
        if (b[k] == ';') {
            ++n;
        } else if (b[k] >= '0' && b[k] <= '9') {
            params[n] = params[n] * 10 + (b[k] - '0');
            if (params[n] > 9999) return Skip(used);
        } else {
            return Skip(used);
        }
    }
    int modifier = params[1] ? params[1] : 1;
    switch (fin) {
        case 'A': return SpecialKey(kUp, modifier, used);
        case 'B': return SpecialKey(kDown, modifier, used);
        case 'C': return SpecialKey(kRight, modifier, used);
        case 'D': return SpecialKey(kLeft, modifier, used);
        case 'H': return SpecialKey(kHome, modifier, used);
        case 'F': return SpecialKey(kEnd, modifier, used);
        case 'P': return SpecialKey(kF1, modifier, used);
        case 'Q': return SpecialKey(kF2, modifier, used);
        case 'R': return SpecialKey(kF3, modifier, used);
        case 'S': return SpecialKey(kF4, modifier, used);
        case 'Z': return Key(0, 15, used);  // Shift+Tab
        case '~': {
            static constexpr int kTilde[25] = {
                -1,   kHome, kIns, kDel, kEnd, kPgUp, kPgDn, kHome, kEnd, -1, -1, kF1, kF2,
                kF3, kF4,   kF5,  -1,   kF6,  kF7,   kF8,   kF9,   kF10, -1, kF11, kF12};
            int p = params[0];
            if (p < 0 || p > 24 || kTilde[p] < 0) return Skip(used);
            return SpecialKey(static_cast<Special>(kTilde[p]), modifier, used);
        }
        default: return Skip(used);
    }
}

// ESC O final: cursor keys in application mode, F1..F4, keypad Enter.
Decoded Ss3(std::string_view b, bool final) {
    if (b.size() == 2) return final ? Key(0, 24, 2) : NeedMore();  // Alt+O
    switch (b[2]) {
        case 'A': return SpecialKey(kUp, 1, 3);
        case 'B': return SpecialKey(kDown, 1, 3);
        case 'C': return SpecialKey(kRight, 1, 3);
        case 'D': return SpecialKey(kLeft, 1, 3);
        case 'H': return SpecialKey(kHome, 1, 3);
        case 'F': return SpecialKey(kEnd, 1, 3);
        case 'P': return SpecialKey(kF1, 1, 3);
        case 'Q': return SpecialKey(kF2, 1, 3);
        case 'R': return SpecialKey(kF3, 1, 3);
        case 'S': return SpecialKey(kF4, 1, 3);
        case 'M': return Key(13, 28, 3);
        default: return Skip(3);
    }
}

}  // namespace

BiosKey AsciiKey(unsigned char ch, bool lfIsEnter) {
    switch (ch) {
        case 0: return {0, 3};  // Ctrl+@ (Ctrl+Space on most terminals)
        case 8:
        case 127: return {8, 14};  // both backspace conventions
        case 9: return {9, 15};
        case 10: return lfIsEnter ? BiosKey{13, 28} : BiosKey{10, 28};  // Ctrl+Enter
        case 13: return {13, 28};
        case 27: return {27, 1};
        case 28: return {28, 43};
        case 29: return {29, 27};
        case 30: return {30, 7};
        case 31: return {31, 12};
        default: break;
    }
    if (ch < 27) return {ch, kAsciiScan['a' + ch - 1 - 32]};  // Ctrl+letter
    if (ch >= 32 && ch < 127) return {ch, kAsciiScan[ch - 32]};
    return {ch, 0};
}

Decoded DecodeKey(std::string_view b, bool final, const DecodeOptions& o) {
    auto b0 = static_cast<unsigned char>(b[0]);
    if (b0 == 27) {
        if (b.size() == 1) return final ? Key(27, 1, 1) : NeedMore();
        auto b1 = static_cast<unsigned char>(b[1]);
        if (b1 == '[') return Csi(b, final, o);
        if (b1 == 'O') return Ss3(b, final);
        if (int scan = AltScan(b1)) return Key(0, static_cast<uint8_t>(scan), 2);
        return Key(27, 1, 1);  // Esc; what follows is a key of its own
    }
    if (b0 >= 0x80) {
        if (!o.utf8) return Key(b0, 0, 1);
        char32_t cp;
        size_t n = cp437::DecodeUtf8(b, cp);
        if (n == 0) return final ? Key('?', 0, b.size()) : NeedMore();
        return Key(cp == 0xFFFD ? '?' : cp437::FromCodePoint(cp), 0, n);
    }
    BiosKey k = AsciiKey(b0, o.lfIsEnter);
    return Key(k.ch, k.scan, 1);
}

}  // namespace keys

namespace {

using Clock = std::chrono::steady_clock;

// How long an ESC waits for the rest of an escape sequence before it counts
// as the Esc key.
constexpr auto kEscWait = std::chrono::milliseconds(50);

// A program that keeps reading after the input ended gets Enter at once a
// good many times; after that each answer waits a moment, so that a loop
// waiting for some other key sleeps instead of spinning.
constexpr int kFreeEndAnswers = 100;
constexpr int kEndAnswerPauseMs = 10;

struct Keyboard {
    std::string pushed;       // keys fed by a test
    std::string buf;          // bytes read, not decoded yet
    std::deque<BiosKey> ready;
    bool eof = false;
    bool lastWasCr = false;
    bool pending = false;     // buf starts with an unfinished sequence
    Clock::time_point pendingSince{};
    int endAnswers = 0;
    bool crtScanWaiting = false;
    uint8_t crtScan = 0;
    std::deque<MouseEvent> mouse;  // the events of the mouse keys in 'ready', in order
    MouseEvent lastMouse;
};

Keyboard& K() {
    static auto* k = new Keyboard;  // lives through the exit handlers
    return *k;
}

bool AtEnd() { return term::KeyFd() < 0 || K().eof; }

// Sleeps until a descriptor is ready, 'ms' have passed (-1: no limit) or a
// signal comes, as poll does. The signals that ask for a redraw are held
// back until the sleep has begun (ppoll lets them in at that moment), and
// none begins while a redraw is pending: one that came just after the last
// refresh ends the sleep instead of waiting there for the next key.
int SleepUnlessRedraw(pollfd* fds, nfds_t n, int ms) {
    sigset_t redraw, old;
    sigemptyset(&redraw);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&redraw, sig);
    sigprocmask(SIG_BLOCK, &redraw, &old);
    int r = 0;
    if (!term::RedrawPending()) {
        const timespec limit{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
        r = ppoll(fds, n, ms < 0 ? nullptr : &limit, &old);
    }
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return r;
}

// Reads what the device has, waiting at most 'ms' (0: not at all, -1: until
// something comes). False when nothing came.
bool Fill(int ms) {
    Keyboard& k = K();
    int fd = term::KeyFd();
    if (fd < 0 || k.eof) {
        if (ms > 0) SleepUnlessRedraw(nullptr, 0, ms);
        return false;
    }
    term::EnterRawMode();
    pollfd p{fd, POLLIN, 0};
    int r = ms == 0 ? poll(&p, 1, 0) : SleepUnlessRedraw(&p, 1, ms);
    if (r <= 0) return false;  // timeout, or a signal: the caller looks again
    char tmp[4096];
    ssize_t n = read(fd, tmp, sizeof tmp);
    if (n > 0) {
        k.buf.append(tmp, static_cast<size_t>(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) k.eof = true;
    return false;
}

bool IsMouseKey(const BiosKey& key) { return key.ch == 0 && key.scan == kMouseScan; }

void Ready(const keys::Decoded& d) {
    Keyboard& k = K();
    k.ready.push_back(d.key);
    if (IsMouseKey(d.key)) k.mouse.push_back(d.mouse);
}

BiosKey TakeReady() {
    Keyboard& k = K();
    BiosKey key = k.ready.front();
    k.ready.pop_front();
    if (IsMouseKey(key) && !k.mouse.empty()) {
        k.lastMouse = k.mouse.front();
        k.mouse.pop_front();
    }
    return key;
}

void Decode() {
    Keyboard& k = K();
    keys::DecodeOptions o;
    o.utf8 = LocaleIsUtf8();
    o.mouse = MouseReporting();
    while (!k.pushed.empty()) {
        keys::Decoded d = keys::DecodeKey(k.pushed, true, o);
        if (d.pointer) term::MovePointer(d.mouse.col, d.mouse.row);
        if (d.kind == keys::Decoded::kKey) Ready(d);
        k.pushed.erase(0, d.used);
    }
    o.lfIsEnter = !term::KeyFdIsTty();
    while (!k.buf.empty()) {
        bool waited = k.pending && Clock::now() - k.pendingSince >= kEscWait;
        keys::Decoded d = keys::DecodeKey(k.buf, k.eof || waited, o);
        if (d.kind == keys::Decoded::kNeedMore) {
            if (!k.pending) {
                k.pending = true;
                k.pendingSince = Clock::now();
            }
            return;
        }
        k.pending = false;
        if (d.pointer) term::MovePointer(d.mouse.col, d.mouse.row);
        bool cr = d.used == 1 && k.buf[0] == '\r';
        bool lf = d.used == 1 && k.buf[0] == '\n';
        // From a file of keys, CR LF is one Enter.
        if (d.kind == keys::Decoded::kKey && !(o.lfIsEnter && lf && k.lastWasCr)) Ready(d);
        k.lastWasCr = cr;
        k.buf.erase(0, d.used);
    }
}

// Milliseconds until an unfinished sequence counts as what it is so far.
int PendingMs() {
    Keyboard& k = K();
    if (!k.pending) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kEscWait - (Clock::now() - k.pendingSince));
    return left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
}

BiosKey EndAnswer() {
    Keyboard& k = K();
    if (++k.endAnswers > kFreeEndAnswers) poll(nullptr, 0, kEndAnswerPauseMs);
    return BiosKey{13, 28};
}

// A key is waiting: decoded, or (input over, no caller) the endless Enter.
std::optional<BiosKey> Waiting() {
    Fill(0);
    Decode();
    Keyboard& k = K();
    if (!k.ready.empty()) return k.ready.front();
    if (AtEnd() && k.buf.empty() && !term::RemoteSession()) return BiosKey{13, 28};
    return std::nullopt;
}

}  // namespace

std::optional<BiosKey> PeekBiosKey() {
    // Polling loops get their screen shown now and then.
    term::RefreshIfDue();
    return Waiting();
}

BiosKey ReadBiosKey() {
    Keyboard& k = K();
    for (;;) {
        Decode();
        if (!k.ready.empty()) {
            BiosKey key = TakeReady();
            k.endAnswers = 0;
            return key;
        }
        if (AtEnd() && k.buf.empty()) return EndAnswer();
        if (Fill(0)) continue;
        term::Refresh();
        int wait = PendingMs();
        Fill(wait);
    }
}

bool WaitForKey(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    bool refreshed = false;
    for (;;) {
        if (Waiting()) return true;
        if (!refreshed || term::RedrawPending()) {
            term::Refresh();
            refreshed = true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        int wait = static_cast<int>(left);
        int pend = PendingMs();
        if (pend >= 0 && pend < wait) wait = pend;
        Fill(wait);
    }
}

bool KeyPressed() { return K().crtScanWaiting || Waiting().has_value(); }

uint8_t ReadKey() {
    Keyboard& k = K();
    if (k.crtScanWaiting) {
        k.crtScanWaiting = false;
        return k.crtScan;
    }
    BiosKey key = ReadBiosKey();
    if (key.ch == 0) {
        k.crtScanWaiting = true;
        k.crtScan = key.scan;
    }
    return key.ch;
}

MouseEvent LastMouseEvent() { return K().lastMouse; }

bool MouseDriverInstalled() {
    return term::ScreenFd() >= 0 && term::KeyFdIsTty() && !term::RemoteSession();
}

void PushKeysForTest(const char* bytes, int count) {
    if (bytes && count > 0) K().pushed.append(bytes, static_cast<size_t>(count));
}

void ResetKeyboardForTest() { K() = Keyboard{}; }

bool LocalKeysEnded() {
    Decode();
    Keyboard& k = K();
    return k.ready.empty() && !k.crtScanWaiting && k.pushed.empty() && k.buf.empty() && AtEnd();
}

uint8_t ScanCodeOf(uint8_t ch) {
    if (ch == 127) return 14;
    if (ch >= 128) return 0;
    return keys::AsciiKey(ch, false).scan;
}

namespace detail {

bool WaitForKeyOrInput(int otherFd, int ms, bool& otherReady) {
    otherReady = false;
    auto deadline = ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    bool refreshed = false;
    Keyboard& k = K();
    for (;;) {
        if (Waiting()) return true;
        if (!refreshed || term::RedrawPending()) {
            term::Refresh();
            refreshed = true;
        }
        int wait = -1;
        if (ms >= 0) {
            // Rounded up: a wait never ends early and never comes round
            // without sleeping.
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        int pend = PendingMs();
        if (pend >= 0 && (wait < 0 || pend < wait)) wait = pend;
        // Both sides in one sleep: the keyboard (while it can still give
        // keys) and the other descriptor.
        pollfd p[2];
        int n = 0;
        int keyFd = term::KeyFd();
        bool keyboard = keyFd >= 0 && !k.eof;
        if (keyboard) {
            term::EnterRawMode();
            p[n++] = pollfd{keyFd, POLLIN, 0};
        }
        int other = -1;
        if (otherFd >= 0) {
            other = n;
            p[n++] = pollfd{otherFd, POLLIN, 0};
        }
        if (n == 0 && wait < 0) return false;  // nothing can ever wake this wait
        int r = SleepUnlessRedraw(n ? p : nullptr, static_cast<nfds_t>(n), wait);
        if (r <= 0) continue;  // timeout (looked at again above) or a signal
        if (other >= 0 && p[other].revents) {
            otherReady = true;
            return false;
        }
        if (keyboard && p[0].revents) Fill(0);
    }
}

}  // namespace detail

}  // namespace dos
