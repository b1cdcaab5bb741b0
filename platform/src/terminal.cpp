// The local terminal: finding it, raw mode for the keyboard, showing the
// in-memory screen on it, and the plain text copy of console writes when
// there is none. See terminal.h for the two ways the screen is shown.
#include "terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp437.h"
#include "dos/mouse.h"
#include "dos/runtime.h"
#include "dos/screen.h"

namespace dos {

namespace {

using Clock = std::chrono::steady_clock;

// Refreshes asked for at line ends come at most this often in full-screen
// mode; a teletype is always flushed at once.
constexpr auto kRefreshGap = std::chrono::milliseconds(40);

// --- Identity of a device, to tell the caller's line from the local console --

struct Ident {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    dev_t rdev = 0;
    bool chr = false;
    bool controllingTty = false;  // a terminal that is this process's controlling terminal
};

Ident IdentOf(int fd) {
    Ident id;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return id;
    id.valid = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.rdev = st.st_rdev;
    id.chr = S_ISCHR(st.st_mode);
    id.controllingTty = isatty(fd) && tcgetsid(fd) == getsid(0);
    return id;
}

bool SameDevice(const Ident& a, const Ident& b) {
    if (!a.valid || !b.valid) return false;
    if (a.dev == b.dev && a.ino == b.ino) return true;
    return a.chr && b.chr && a.rdev == b.rdev;
}

struct Devices {
    bool decided = false;
    bool forTest = false;
    int screen = -1;
    bool screenOwned = false;  // opened here (/dev/tty)
    int key = -1;
    bool keyTty = false;
    int plain = -1;
    bool plainOffStdout = false;  // standard output carries the program's data
    bool remote = false;
    Ident callerIn, callerOut;
};

Devices& D() {
    static auto* d = new Devices;  // lives through the exit handlers
    return *d;
}

bool FdOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

void Decide() {
    Devices& d = D();
    if (d.decided) return;
    d.decided = true;
    d.screen = d.key = d.plain = -1;
    d.keyTty = false;
    auto isCaller = [&d](int fd, bool viaDevTty) {
        if (!d.remote) return false;
        Ident id = IdentOf(fd);
        if (SameDevice(id, d.callerIn) || SameDevice(id, d.callerOut)) return true;
        // /dev/tty is the controlling terminal, whatever its own inode says.
        return viaDevTty && (d.callerIn.controllingTty || d.callerOut.controllingTty);
    };
    if (isatty(1) && !isCaller(1, false)) {
        d.screen = 1;
    } else {
        int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            if (!isCaller(fd, true)) {
                d.screen = fd;
                d.screenOwned = true;
            } else {
                close(fd);
            }
        }
    }
    if (isatty(0)) {
        if (!isCaller(0, false)) {
            d.key = 0;
            d.keyTty = true;
        } else if (d.screen >= 0 && isatty(d.screen)) {
            d.key = d.screen;
            d.keyTty = true;
        }
    } else if (FdOpen(0) && !isCaller(0, false)) {
        d.key = 0;  // a pipe or a file of keys
    }
    if (d.screen < 0 && FdOpen(1) && !isCaller(1, false)) d.plain = 1;
    if (d.plain == 1 && d.plainOffStdout) d.plain = FdOpen(2) && !isCaller(2, false) ? 2 : -1;
}

// --- Signals: the terminal is put back whatever way the program ends --------

struct termios gSaved;
volatile sig_atomic_t gRawFd = -1;         // terminal in raw mode, or -1
struct termios gRaw;                        // the raw settings, to re-apply after a stop
volatile sig_atomic_t gSigFd = -1;          // where the restore bytes go
char gRestore[64];
volatile sig_atomic_t gRestoreLen = 0;
volatile sig_atomic_t gRedraw = 0;          // size changed or resumed: draw everything
bool gSignalsInstalled = false;

// Mouse reporting: what the program asked for, and whether the terminal has
// been told to report (so that it is told to stop on the way out). Moves
// are reported too (1003), for the pointer the renderer draws.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
bool gMouseWanted = false;
bool gMouseOn = false;
// The pointer: where the terminal last reported the mouse (0-based cell),
// and whether it moved since the last frame.
int gPointerCol = -1, gPointerRow = -1;
bool gPointerMoved = false;
constexpr uint8_t kPointerGlyph = 4;  // the DOS text-mode mouse cursor

void RestoreFromSignal() {
    int saved = errno;
    if (gSigFd >= 0 && gRestoreLen > 0) {
        [[maybe_unused]] const ssize_t r = write(gSigFd, gRestore, static_cast<size_t>(gRestoreLen));
    }
    if (gRawFd >= 0) tcsetattr(gRawFd, TCSANOW, &gSaved);
    errno = saved;
}

// Re-raises a signal with its default action, at once: the signal is
// blocked while its handler runs.
void RaiseDefault(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void OnFatalSignal(int sig) {
    RestoreFromSignal();
    RaiseDefault(sig);
}

void OnStop(int sig) {
    RestoreFromSignal();
    RaiseDefault(sig);  // stops here until continued
    int saved = errno;
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    if (gRawFd >= 0) tcsetattr(gRawFd, TCSANOW, &gRaw);
    gRedraw = 1;
    errno = saved;
}

void OnWinchOrCont(int) { gRedraw = 1; }

void InstallSignals() {
    if (gSignalsInstalled) return;
    gSignalsInstalled = true;
    auto install = [](int sig, void (*handler)(int)) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) return;
        // A signal that the parent chose to ignore (nohup) stays ignored; one
        // the program handles itself is left to it.
        if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        install(sig, OnFatalSignal);
    install(SIGTSTP, OnStop);
    install(SIGWINCH, OnWinchOrCont);
    install(SIGCONT, OnWinchOrCont);
}

// --- The renderer ----------------------------------------------------------

struct Renderer {
    bool active = false;     // the terminal has been written to since start / shutdown
    bool fresh = false;      // just activated: the terminal's modes are to be set
    bool full = false;       // full-screen; otherwise a teletype
    bool haveFrame = false;  // 'last' is what the terminal shows
    uint8_t last[kScreenBytes];
    uint8_t shadow[kScreenBytes];  // teletype: the screen as the streamed writes left it
    std::string stream;            // teletype bytes not sent yet
    int sgr = -1;                  // attribute the terminal draws in; -1 unknown
    int tcol = -1, trow = -1;      // terminal cursor (full-screen); -1 unknown
    int ttyCol = 0;                // teletype: column of the cursor
    int cursorHidden = -1;         // -1 unknown
    bool blockShape = false;
    int bells = 0;
    int termCols = kScreenCols, termRows = kScreenRows;
    bool linuxConsole = false;
    Clock::time_point lastRefresh{};

    Renderer() {
        for (int i = 0; i < kScreenBytes; i += 2) {
            shadow[i] = ' ';
            shadow[i + 1] = 7;
        }
        const char* t = std::getenv("TERM");
        linuxConsole = t && std::strncmp(t, "linux", 5) == 0;
    }
};

Renderer& R() {
    static auto* r = new Renderer;  // lives through the exit handlers
    return *r;
}

struct PlainCopy {
    std::string line;   // columns origin.. of the current line, not written yet
    int origin = 0;
    int col = 0;
    bool midLine = false;  // part of the current line has been written
    bool atexitSet = false;
};

PlainCopy& P() {
    static auto* p = new PlainCopy;  // lives through the exit handlers
    return *p;
}

// The terminal is given back by an exit handler of the run-time, so that it
// happens on every way out (Halt, a run-time error, the end of main) and
// before the run-time error report is written.
void EnsureAtExit() {
    static bool set = false;
    if (!set) {
        set = true;
        AddExitHandler([] { term::Shutdown(); });
    }
}

void UpdateRestoreBytes() {
    Renderer& r = R();
    std::string s = "\x1b[0m\x1b[?25h";
    if (gMouseOn) s += kMouseOff;
    if (r.full) s += "\x1b[?7h\r\n";
    if (r.blockShape) s += "\x1b[0 q";
    size_t n = std::min(s.size(), sizeof gRestore);
    gRestoreLen = 0;
    std::memcpy(gRestore, s.data(), n);
    gSigFd = D().screen;
    gRestoreLen = static_cast<sig_atomic_t>(n);
}

void QuerySize() {
    Renderer& r = R();
    struct winsize ws {};
    if (ioctl(D().screen, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        r.termCols = ws.ws_col;
        r.termRows = ws.ws_row;
    } else {
        r.termCols = kScreenCols;
        r.termRows = kScreenRows;
    }
}

void Activate() {
    Renderer& r = R();
    if (r.active) return;
    r.active = true;
    InstallSignals();
    EnsureAtExit();
    QuerySize();
    r.fresh = true;
    r.tcol = r.trow = -1;
    r.cursorHidden = -1;
    UpdateRestoreBytes();
}

// PC colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendSgr(std::string& out, uint8_t a, bool teletype) {
    Renderer& r = R();
    if (r.sgr == a) return;
    r.sgr = a;
    if (teletype && a == 7) {  // the normal attribute: the terminal's own colours
        out += "\x1b[0m";
        return;
    }
    out += "\x1b[0";
    if (a & 0x80) out += ";5";
    if (BiosVideoMode() == 7) {
        // Monochrome adapter: intensity, underline, reverse; no colours.
        if (a & 0x08) out += ";1";
        int low = a & 0x77;
        if (low == 0x70) {
            out += ";7";
        } else if (low == 0x01) {
            out += ";4";
        } else if (low == 0x00) {
            out += ";30;40";
        }
        out += 'm';
        return;
    }
    int fg = a & 0x0F, bg = (a >> 4) & 7;
    if (fg < 8) {
        out += ";3" + std::to_string(kAnsiColour[fg]);
    } else if (r.linuxConsole) {
        out += ";1;3" + std::to_string(kAnsiColour[fg - 8]);
    } else {
        out += ";9" + std::to_string(kAnsiColour[fg - 8]);
    }
    out += ";4" + std::to_string(kAnsiColour[bg]);
    out += 'm';
}

// The C locale gets the bytes as they are, except that control bytes would
// act on the terminal: they are drawn as look-alike ASCII.
constexpr char kAsciiPicture[33] = " OO****.oooMFdd*><|!PS_|^v><L-^v";

void AppendGlyph(std::string& out, uint8_t ch) {
    if (LocaleIsUtf8()) {
        cp437::AppendUtf8(out, cp437::kGlyph[ch]);
    } else if (ch < 0x20) {
        out += kAsciiPicture[ch];
    } else if (ch == 0x7F) {
        out += '^';
    } else {
        out += static_cast<char>(ch);
    }
}

void MoveTo(std::string& out, int col, int row) {
    Renderer& r = R();
    if (r.tcol == col && r.trow == row) return;
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
    r.tcol = col;
    r.trow = row;
}

void GoFull() {
    Renderer& r = R();
    if (r.full) return;
    r.full = true;
    r.haveFrame = false;
    r.stream.clear();
    UpdateRestoreBytes();
}

bool Teletype() {
    Decide();
    return D().screen >= 0 && !R().full;
}

void DrawFrame(std::string& out) {
    Renderer& r = R();
    const uint8_t* mem = VideoMemory();
    // The frame is the screen with the mouse pointer over it.
    static uint8_t withPointer[kScreenBytes];
    gPointerMoved = false;
    if (gMouseWanted && gPointerRow >= 0 && gPointerRow < kScreenRows && gPointerCol < kScreenCols) {
        std::memcpy(withPointer, mem, kScreenBytes);
        withPointer[2 * (gPointerRow * kScreenCols + gPointerCol)] = kPointerGlyph;
        mem = withPointer;
    }
    if (gRedraw) {
        gRedraw = 0;
        QuerySize();
        r.haveFrame = false;
    }
    bool all = !r.haveFrame;
    size_t mark = out.size();
    if (all) {
        out += "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
        r.sgr = -1;
        r.tcol = r.trow = 0;
    } else if (r.fresh) {
        out += "\x1b[?7l";  // taken back after a shutdown: the frame is still there
    }
    r.fresh = false;
    int rows = std::min(kScreenRows, r.termRows), cols = std::min(kScreenCols, r.termCols);
    auto differs = [&](int c, int row) {
        int i = 2 * (row * kScreenCols + c);
        return all || mem[i] != r.last[i] || mem[i + 1] != r.last[i + 1];
    };
    for (int row = 0; row < rows; ++row) {
        int c = 0;
        while (c < cols) {
            if (!differs(c, row)) {
                ++c;
                continue;
            }
            // A run of changed cells; short unchanged gaps are sent along
            // rather than paying for another cursor move.
            int end = c;
            for (int k = c + 1; k < cols && k <= end + 5; ++k)
                if (differs(k, row)) end = k;
            MoveTo(out, c, row);
            for (int k = c; k <= end; ++k) {
                int i = 2 * (row * kScreenCols + k);
                AppendSgr(out, mem[i + 1], false);
                AppendGlyph(out, mem[i]);
            }
            r.tcol = end + 1 < r.termCols ? end + 1 : -1;  // no autowrap: stuck at the edge
            c = end + 1;
        }
    }
    bool drew = out.size() != mark;
    std::memcpy(r.last, mem, kScreenBytes);
    r.haveFrame = true;
    if (drew && r.cursorHidden != 1) {
        // Hide the cursor while cells are drawn so that it does not flicker
        // across the screen; it is shown again below.
        out.insert(mark, "\x1b[?25l");
        r.cursorHidden = 1;
    }
}

void DrawCursor(std::string& out) {
    Renderer& r = R();
    int col, row;
    GetHardwareCursor(col, row);
    uint8_t start, end;
    GetCursorShape(start, end);
    bool hidden = (start & 0x20) != 0;
    if (r.full) {
        if (col < r.termCols && row < r.termRows) {
            MoveTo(out, col, row);
        } else {
            hidden = true;
        }
    }
    bool block = !hidden && end >= start && end - start >= 3;
    if (block != r.blockShape && !hidden) {
        out += block ? "\x1b[2 q" : "\x1b[0 q";
        r.blockShape = block;
        UpdateRestoreBytes();
    }
    if (r.cursorHidden != (hidden ? 1 : 0)) {
        out += hidden ? "\x1b[?25l" : "\x1b[?25h";
        r.cursorHidden = hidden ? 1 : 0;
    }
}

// --- Plain text copy ---------------------------------------------------------

bool Plain() {
    Decide();
    return D().screen < 0 && D().plain >= 0;
}

void PlainWrite(const std::string& cells, bool newline) {
    std::string out;
    bool utf8 = LocaleIsUtf8();
    for (unsigned char ch : cells) {
        if (utf8) {
            cp437::AppendUtf8(out, cp437::kGlyph[ch]);
        } else {
            out += static_cast<char>(ch == 0 ? ' ' : ch);
        }
    }
    if (newline) out += '\n';
    term::WriteAll(D().plain, out.data(), out.size());
}

// Ends the current line of the copy. A line feed always makes a line (empty
// ones included); a go-to into another row only when something is pending.
void PlainEndLine(int nextCol, bool always) {
    PlainCopy& p = P();
    if (always || !p.line.empty() || p.midLine) PlainWrite(p.line, true);
    p.line.clear();
    p.origin = 0;
    p.midLine = false;
    p.col = nextCol;
}

}  // namespace

// --- Public face (dos/screen.h) ------------------------------------------------

bool LocaleIsUtf8() {
    static const bool utf8 = [] {
        locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (loc != static_cast<locale_t>(0)) {
            std::string cs = nl_langinfo_l(CODESET, loc);
            freelocale(loc);
            return cs == "UTF-8";
        }
        // A locale named but not installed: believe its name.
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (const char* n : names) {
            const char* v = std::getenv(n);
            if (v && *v) {
                std::string s(v);
                for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
            }
        }
        return false;
    }();
    return utf8;
}

bool HasLocalTerminal() { return term::ScreenFd() >= 0; }

void SetMouseReporting(bool on) {
    gMouseWanted = on;
    if (on) {
        term::Refresh();  // tells the terminal, with the frame
    } else if (gMouseOn) {
        if (term::ScreenFd() >= 0) term::WriteAll(term::ScreenFd(), kMouseOff, sizeof kMouseOff - 1);
        gMouseOn = false;
        UpdateRestoreBytes();
    }
    if (!on) gPointerCol = gPointerRow = -1;  // no longer told: shown again at the next report
}

bool MouseReporting() { return gMouseWanted; }
void RefreshScreen() { term::Refresh(); }
void ShutdownScreen() { term::Shutdown(); }

void RedrawScreen() {
    R().haveFrame = false;
    term::Refresh();
}

void KeepScreenCopyOffStandardOutput() {
    Devices& d = D();
    d.plainOffStdout = true;
    if (d.decided && !d.forTest && d.plain == 1) {
        term::FlushPlainCopy();
        d.plain = FdOpen(2) ? 2 : -1;
    }
}

void SetCallerLine(int inFd, int outFd) {
    term::Shutdown();
    Devices& d = D();
    if (d.screenOwned && d.screen >= 0) close(d.screen);
    d.screenOwned = false;
    d.remote = true;
    d.callerIn = IdentOf(inFd);
    d.callerOut = IdentOf(outFd);
    d.decided = d.forTest;  // a test's own devices stay
}

void SetLocalTerminalForTest(int keyFd, int screenFd, int plainCopyFd) {
    term::Shutdown();
    Devices& d = D();
    if (d.screenOwned && d.screen >= 0) close(d.screen);
    d.screenOwned = false;
    d.decided = true;
    d.forTest = true;
    d.remote = false;
    d.key = keyFd;
    d.keyTty = keyFd >= 0 && isatty(keyFd);
    d.screen = screenFd;
    d.plain = plainCopyFd;
    Renderer& r = R();
    r.full = false;
    r.haveFrame = false;
    r.stream.clear();
    std::memcpy(r.shadow, VideoMemory(), kScreenBytes);
    r.ttyCol = 0;
    PlainCopy& p = P();
    p = PlainCopy{};
}

namespace term {

int ScreenFd() {
    Decide();
    return D().screen;
}

int KeyFd() {
    Decide();
    return D().key;
}

bool KeyFdIsTty() {
    Decide();
    return D().keyTty;
}

bool RemoteSession() { return D().remote; }

void EnterRawMode() {
    int fd = KeyFd();
    if (fd < 0 || !KeyFdIsTty() || gRawFd >= 0) return;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return;
    gSaved = t;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    gRaw = t;
    InstallSignals();
    EnsureAtExit();
    if (tcsetattr(fd, TCSANOW, &t) == 0) gRawFd = fd;
}

void BeginWrite() {
    if (!Teletype()) return;
    Renderer& r = R();
    // Something wrote to video memory directly since the last console write:
    // only a full-screen renderer can show that.
    if (std::memcmp(r.shadow, VideoMemory(), kScreenBytes) != 0) GoFull();
}

void EndWrite() {
    if (Teletype()) std::memcpy(R().shadow, VideoMemory(), kScreenBytes);
}

void EchoChar(uint8_t ch, uint8_t attr) {
    if (Teletype()) {
        Renderer& r = R();
        AppendSgr(r.stream, attr, true);
        AppendGlyph(r.stream, ch);
        ++r.ttyCol;
    } else if (Plain()) {
        PlainCopy& p = P();
        if (p.col >= p.origin) {
            size_t i = static_cast<size_t>(p.col - p.origin);
            if (p.line.size() <= i) p.line.resize(i + 1, ' ');
            p.line[i] = static_cast<char>(ch);
        }
        ++p.col;
        if (!p.atexitSet) {
            p.atexitSet = true;
            EnsureAtExit();
        }
    }
}

void EchoColumn(int col) {
    if (Teletype()) {
        Renderer& r = R();
        if (col == r.ttyCol) return;
        if (col < r.ttyCol && r.ttyCol - col <= 4) {
            r.stream.append(static_cast<size_t>(r.ttyCol - col), '\b');
        } else {
            r.stream += '\r';
            if (col > 0) r.stream += "\x1b[" + std::to_string(col) + "C";
        }
        r.ttyCol = col;
    } else if (Plain()) {
        P().col = col;
    }
}

void EchoLineFeed(int col) {
    if (Teletype()) {
        Renderer& r = R();
        // A line feed keeps the column on the DOS screen; "\n" on a terminal
        // may also return the carriage, so it is only used at column 0.
        r.stream += r.ttyCol == 0 ? "\n" : "\x1b" "D";
    } else if (Plain()) {
        PlainEndLine(col, true);
    }
}

void EchoBackspace() {
    if (Teletype()) {
        R().stream += '\b';
        R().ttyCol = std::max(0, R().ttyCol - 1);
    } else if (Plain()) {
        P().col = std::max(0, P().col - 1);
    }
}

void EchoWrap(int col) {
    if (Teletype()) {
        R().stream += "\r\n";
        R().ttyCol = 0;
        if (col > 0) EchoColumn(col);
    } else if (Plain()) {
        PlainEndLine(col, true);
    }
}

void EchoBell() {
    if (Teletype()) {
        R().stream += '\a';
    } else if (D().screen >= 0) {
        ++R().bells;
    }
}

void EchoClearEol(uint8_t attr) {
    if (Teletype()) {
        AppendSgr(R().stream, attr, true);
        R().stream += "\x1b[K";
    } else if (Plain()) {
        PlainCopy& p = P();
        if (p.col - p.origin < static_cast<int>(p.line.size()))
            p.line.resize(static_cast<size_t>(std::max(0, p.col - p.origin)));
    }
}

void EchoRowChange(int col) {
    if (Teletype()) {
        GoFull();
    } else if (Plain()) {
        PlainEndLine(col, false);
    }
}

void EchoClearScreen() {
    int col, row;
    GetHardwareCursor(col, row);
    EchoRowChange(col);
    if (Teletype()) GoFull();
}

void EchoLayout() {
    if (Teletype()) GoFull();
}

void LineEnded() {
    if (ScreenFd() < 0) return;
    if (R().full) {
        RefreshIfDue();
    } else {
        Refresh();
    }
}

void Refresh() {
    int fd = ScreenFd();
    if (fd < 0) return;
    Renderer& r = R();
    std::string out;
    if (!r.full && std::memcmp(r.shadow, VideoMemory(), kScreenBytes) != 0) GoFull();
    if (!r.active) {
        // Nothing to show: a program that never wrote to the screen leaves
        // the terminal alone, and so does one that changed nothing since
        // the terminal was handed back (exit handlers running twice).
        bool pending = r.full ? !r.haveFrame || std::memcmp(r.last, VideoMemory(), kScreenBytes) != 0
                              : !r.stream.empty();
        if (!pending) return;
        Activate();
    }
    if (r.full) {
        DrawFrame(out);
    } else {
        out.swap(r.stream);
    }
    for (; r.bells > 0; --r.bells) out += '\a';
    DrawCursor(out);
    if (gMouseWanted && !gMouseOn && D().keyTty) {
        out += kMouseOn;
        gMouseOn = true;
        InstallSignals();
        EnsureAtExit();
        UpdateRestoreBytes();
    }
    if (!out.empty()) WriteAll(fd, out.data(), out.size());
    r.lastRefresh = Clock::now();
}

bool RedrawPending() {
    const Renderer& r = R();
    return (gRedraw != 0 || (gPointerMoved && gMouseWanted)) && ScreenFd() >= 0 && r.full && r.active;
}

void MovePointer(int col, int row) {
    if (col - 1 == gPointerCol && row - 1 == gPointerRow) return;
    gPointerCol = col - 1;
    gPointerRow = row - 1;
    gPointerMoved = true;
}

void RefreshIfDue() {
    if (Clock::now() - R().lastRefresh >= kRefreshGap) Refresh();
}

void FlushPlainCopy() {
    if (!Plain()) return;
    PlainCopy& p = P();
    if (p.line.empty()) return;
    PlainWrite(p.line, false);
    p.origin += static_cast<int>(p.line.size());
    p.line.clear();
    p.midLine = true;
}

void Shutdown() {
    Devices& d = D();
    if (!d.decided) return;  // the screen and keyboard were never used
    if (d.screen < 0 && d.plain >= 0) {
        PlainCopy& p = P();
        PlainEndLine(p.col, false);
    }
    Renderer& r = R();
    if (d.screen >= 0) {
        bool wanted = gMouseWanted;
        gMouseWanted = false;  // the last frame must not switch the mouse on again
        Refresh();             // the last frame (re-arms a terminal handed back)
        gMouseWanted = wanted;
    }
    if (gMouseOn) {
        if (d.screen >= 0) WriteAll(d.screen, kMouseOff, sizeof kMouseOff - 1);
        gMouseOn = false;
        UpdateRestoreBytes();
    }
    if (r.active && d.screen >= 0) {
        std::string out = "\x1b[0m";
        if (r.full) {
            out += "\x1b[?7h";
            int col, row;
            GetHardwareCursor(col, row);
            // The shell goes on below what the program left: on the cursor's
            // row when that is empty to its left, else on the next.
            int target = col == 0 ? row : row + 1;
            if (target < r.termRows) {
                out += "\x1b[" + std::to_string(target + 1) + ";1H";
            } else {
                out += "\x1b[" + std::to_string(r.termRows) + ";1H\r\n";
            }
        }
        if (r.blockShape) out += "\x1b[0 q";
        if (r.cursorHidden != 0) out += "\x1b[?25h";
        WriteAll(d.screen, out.data(), out.size());
        r.active = false;  // the next refresh that has something to show draws everything
        r.sgr = r.full ? -1 : 7;  // after ESC [ 0 m a teletype is in its normal colours
        r.blockShape = false;
        gRestoreLen = 0;
    }
    if (gRawFd >= 0) {
        tcsetattr(gRawFd, TCSANOW, &gSaved);
        gRawFd = -1;
    }
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else {
            return;  // the device is gone; nothing more can be shown there
        }
    }
}

}  // namespace term

}  // namespace dos
