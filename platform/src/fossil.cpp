// The FOSSIL stand-in: the published driver functions on top of a host
// connection (standard input and output, a TCP socket, or a serial or
// pseudo-terminal device). See dos/fossil.h for the settings.
//
// Each port has a small input and output buffer of its own, like a real
// driver. Output is handed to the host with non-blocking writes; input is
// taken from the host whenever the program looks at the port. Nothing here
// changes the blocking mode of a descriptor the stand-in did not open (the
// standard streams are shared with the parent process), so writes to them
// are guarded by poll() and kept small.
#include "dos/fossil.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "dos/screen.h"
#include "keywait.h"
#include "dos/settings.h"


namespace dos {

namespace {

enum class Kind { Stdio, TcpConnect, TcpListen, Device, TestSocket };

struct Setting {
    Kind kind = Kind::Stdio;
    std::string host;     // tcp: host name or address ("" = any, for listening)
    std::string service;  // tcp: port number
    std::string path;     // dev: device path
    bool ignoreCarrierDetect = false;  // dev: ",local"
    int testFd = -1;      // a test's socket, not yet taken by a line
};

struct Line {
    bool open = false;    // initialised (function 04h succeeded)
    Setting setting;
    int inFd = -1, outFd = -1;
    bool isSocket = false;
    bool ownsFd = false;       // the stand-in opened it and closes it
    bool nonBlocking = false;  // our own descriptor, opened O_NONBLOCK
    bool alive = false;        // connection up, no hang-up seen
    bool eof = false;          // the other side closed its sending half
    bool modemControl = false; // a serial device whose carrier-detect line counts
    bool dtrControl = false;   // a serial device whose DTR line can be switched
    bool ttySaved = false;
    int ttyFd = -1;
    termios savedTty{};
    uint8_t lineCode = 0;
    std::string in;            // received, not yet read by the program
    size_t inPos = 0;
    std::string out;           // accepted, not yet taken by the host
    size_t outPos = 0;

    size_t InCount() const { return in.size() - inPos; }
    size_t OutCount() const { return out.size() - outPos; }
};

struct Driver {
    bool loaded = false;
    bool present = true;
    std::map<int, Setting> settings;      // by port number
    std::map<int, std::string> invalid;   // settings that could not be read
    std::map<int, Line> lines;
    bool watchdog = false;
};

// Never destroyed: exit handlers close the ports after static objects may
// already be gone.
Driver& D() {
    static Driver* d = new Driver;
    return *d;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void Complain(int port, const std::string& what) {
    std::fprintf(stderr, "FOSSIL stand-in: COM%d: %s\n", port + 1, what.c_str());
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// "HOST:PORT" (the host may be a bracketed IPv6 address) or "PORT".
bool SplitHostPort(const std::string& text, bool hostRequired, std::string& host,
                   std::string& service) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        if (hostRequired) return false;
        host.clear();
        service = text;
    } else {
        host = text.substr(0, colon);
        service = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (hostRequired && host.empty()) return false;
    }
    if (service.empty()) return false;
    for (char c : service)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<Setting> ParseSetting(const std::string& text) {
    Setting s;
    std::string low = Lower(text);
    if (low == "stdio") {
        s.kind = Kind::Stdio;
        return s;
    }
    if (StartsWith(low, "tcp:")) {
        s.kind = Kind::TcpConnect;
        if (!SplitHostPort(text.substr(4), true, s.host, s.service)) return std::nullopt;
        return s;
    }
    if (StartsWith(low, "tcp-listen:")) {
        s.kind = Kind::TcpListen;
        if (!SplitHostPort(text.substr(11), false, s.host, s.service)) return std::nullopt;
        return s;
    }
    if (StartsWith(low, "dev:")) {
        s.kind = Kind::Device;
        s.path = text.substr(4);
        size_t comma = s.path.rfind(',');
        if (comma != std::string::npos && Lower(s.path.substr(comma + 1)) == "local") {
            s.ignoreCarrierDetect = true;
            s.path.erase(comma);
        }
        if (s.path.empty()) return std::nullopt;
        return s;
    }
    return std::nullopt;
}

void Load() {
    Driver& d = D();
    if (d.loaded) return;
    d.loaded = true;
    const std::optional<SettingValue> presence = LookupSetting("ZAV_FOSSIL");
    std::string p = presence ? Lower(presence->value) : "";
    d.present = !(p == "none" || p == "off" || p == "absent" || p == "no");
    const std::string prefix = "ZAV_FOSSIL_PORT";
    // The ports' settings from the environment and the settings file.
    for (const SettingValue& setting : SettingsInForce()) {
        const std::string entry = setting.name + "=" + setting.value;
        if (!StartsWith(entry, prefix)) continue;
        size_t eq = setting.name.size();
        std::string num = entry.substr(prefix.size(), eq - prefix.size());
        if (num.empty() || num.size() > 3) continue;
        bool digits = true;
        for (char c : num) digits = digits && c >= '0' && c <= '9';
        if (!digits) continue;
        int n = std::atoi(num.c_str());
        if (n < 1 || n > 255) continue;
        std::string value = entry.substr(eq + 1);
        if (auto s = ParseSetting(value))
            d.settings[n - 1] = *s;
        else
            d.invalid[n - 1] = value;
    }
    // Standard input and output belong to the caller from the start.
    for (const auto& [port, s] : d.settings)
        if (s.kind == Kind::Stdio) SetCallerLine(0, 1);
}

Line* OpenLine(uint8_t port) {
    Driver& d = D();
    auto it = d.lines.find(port);
    if (it == d.lines.end() || !it->second.open) return nullptr;
    return &it->second;
}

bool IsSocket(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void IgnoreSigpipe() {
    struct sigaction old;
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGPIPE, &ign, nullptr);
    }
}

void RestoreTty(Line& l) {
    if (!l.ttySaved) return;
    termios t = l.savedTty;
    // Leave DTR up when the device is closed: the caller stays connected
    // for whatever runs after the door, as on DOS.
    if (l.setting.kind == Kind::Device) t.c_cflag &= ~tcflag_t(HUPCL);
    tcsetattr(l.ttyFd, TCSADRAIN, &t);
    l.ttySaved = false;
}

void RestoreAllTtys() {
    for (auto& [port, l] : D().lines) RestoreTty(l);
}

// Raw mode: no echo, no line editing, no translation of line ends, no
// signals from the caller's keys, reads that never wait.
bool MakeRaw(Line& l, int fd, bool device) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return false;
    l.savedTty = t;
    l.ttyFd = fd;
    l.ttySaved = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RestoreAllTtys);
    }
    cfmakeraw(&t);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (device) {
        // Carrier is watched through the modem lines, not by the kernel, and
        // closing must not drop DTR.
        t.c_cflag |= CREAD | CLOCAL;
        t.c_cflag &= ~tcflag_t(HUPCL);
    }
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool ConnectTcp(int port, const Setting& s, int& fdOut) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(s.host.c_str(), s.service.c_str(), &hints, &res);
    if (rc != 0) {
        Complain(port, "cannot resolve " + s.host + ": " + gai_strerror(rc));
        return false;
    }
    std::string why = "no address";
    for (addrinfo* a = res; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int c = connect(fd, a->ai_addr, a->ai_addrlen);
        if (c != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int n = poll(&p, 1, 15000);
            int err = 0;
            socklen_t len = sizeof err;
            if (n == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                c = 0;
            else
                errno = n == 0 ? ETIMEDOUT : (err ? err : errno);
        }
        if (c == 0) {
            freeaddrinfo(res);
            fdOut = fd;
            return true;
        }
        why = std::strerror(errno);
        close(fd);
    }
    freeaddrinfo(res);
    Complain(port, "cannot connect to " + s.host + ":" + s.service + ": " + why);
    return false;
}

bool AcceptTcp(int port, const Setting& s, int& fdOut) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(s.host.empty() ? nullptr : s.host.c_str(), s.service.c_str(), &hints, &res);
    if (rc != 0) {
        Complain(port, "cannot resolve " + s.host + ": " + gai_strerror(rc));
        return false;
    }
    int lfd = -1;
    std::string why = "no address";
    for (addrinfo* a = res; a && lfd < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) {
            lfd = fd;
        } else {
            why = std::strerror(errno);
            close(fd);
        }
    }
    freeaddrinfo(res);
    if (lfd < 0) {
        Complain(port, "cannot listen on port " + s.service + ": " + why);
        return false;
    }
    // Waits (asleep) for the caller to connect.
    int fd = -1;
    while (fd < 0) {
        pollfd p{lfd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) break;
    }
    if (fd < 0) why = std::strerror(errno);
    close(lfd);
    if (fd < 0) {
        Complain(port, "accepting a caller failed: " + why);
        return false;
    }
    fdOut = fd;
    return true;
}

bool Connect(int port, Line& l) {
    const Setting& s = l.setting;
    switch (s.kind) {
        case Kind::Stdio:
            l.inFd = 0;
            l.outFd = 1;
            l.isSocket = IsSocket(1);
            if (isatty(0)) MakeRaw(l, 0, false);
            return true;
        case Kind::TcpConnect:
        case Kind::TcpListen: {
            int fd = -1;
            if (!(s.kind == Kind::TcpConnect ? ConnectTcp(port, s, fd) : AcceptTcp(port, s, fd)))
                return false;
            l.inFd = l.outFd = fd;
            l.isSocket = true;
            l.ownsFd = true;
            l.nonBlocking = true;
            return true;
        }
        case Kind::Device: {
            int fd = open(s.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                Complain(port, "cannot open " + s.path + ": " + std::strerror(errno));
                return false;
            }
            l.inFd = l.outFd = fd;
            l.ownsFd = true;
            l.nonBlocking = true;
            l.isSocket = IsSocket(fd);
            if (isatty(fd)) {
                MakeRaw(l, fd, true);
                int bits = 0;
                l.dtrControl = ioctl(fd, TIOCMGET, &bits) == 0;
                l.modemControl = l.dtrControl && !s.ignoreCarrierDetect;
            }
            return true;
        }
        case Kind::TestSocket: {
            if (l.setting.testFd < 0) {
                Complain(port, "the test's socket is already used");
                return false;
            }
            int fd = l.setting.testFd;
            // The line owns it from now on.
            D().settings[port].testFd = -1;
            int flags = fcntl(fd, F_GETFL);
            if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            l.inFd = l.outFd = fd;
            l.isSocket = true;
            l.ownsFd = true;
            l.nonBlocking = true;
            return true;
        }
    }
    return false;
}

// The line is gone: nothing more goes out, what was buffered is dropped.
void MarkDead(Line& l) {
    l.alive = false;
    l.out.clear();
    l.outPos = 0;
}

// Hands buffered output to the host. 'waitMs' is how long to sleep for the
// line to take more when it is full right now.
void FlushOutput(Line& l, int waitMs) {
    while (l.alive && l.OutCount() > 0) {
        pollfd p{l.outFd, POLLOUT, 0};
        int n = poll(&p, 1, waitMs);
        waitMs = 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            MarkDead(l);
            return;
        }
        if (n == 0) return;
        if ((p.revents & (POLLERR | POLLNVAL)) || ((p.revents & POLLHUP) && !(p.revents & POLLOUT))) {
            MarkDead(l);
            return;
        }
        size_t len = l.OutCount();
        if (!l.nonBlocking && !l.isSocket && len > 256) len = 256;
        ssize_t w;
        if (l.isSocket)
            w = send(l.outFd, l.out.data() + l.outPos, len, MSG_DONTWAIT | MSG_NOSIGNAL);
        else
            w = write(l.outFd, l.out.data() + l.outPos, len);
        if (w < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            MarkDead(l);
            return;
        }
        l.outPos += static_cast<size_t>(w);
        if (l.outPos == l.out.size()) {
            l.out.clear();
            l.outPos = 0;
        }
    }
}

// Takes what the host has received, as far as the input buffer has room.
void FillInput(Line& l) {
    if (l.eof || l.inFd < 0) return;
    if (l.inPos > 0 && l.inPos == l.in.size()) {
        l.in.clear();
        l.inPos = 0;
    }
    size_t room = kFossilBufferSize - l.InCount();
    if (room == 0) return;
    pollfd p{l.inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buf[kFossilBufferSize];
    ssize_t n = read(l.inFd, buf, room);
    if (n > 0) {
        if (l.inPos > 0) {
            l.in.erase(0, l.inPos);
            l.inPos = 0;
        }
        l.in.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // End of the stream, or a pseudo-terminal whose other side closed (EIO).
        l.eof = true;
    }
}

bool CarrierOf(Line& l) {
    // Everything the caller sent has been read and the caller is gone.
    if (l.eof && l.InCount() == 0 && l.alive) MarkDead(l);
    if (!l.alive) return false;
    if (l.modemControl) {
        int bits = 0;
        if (ioctl(l.inFd, TIOCMGET, &bits) == 0) return (bits & TIOCM_CD) != 0;
    }
    return true;
}

uint16_t StatusOf(Line& l) {
    FlushOutput(l, l.OutCount() > 0 ? 10 : 0);
    FillInput(l);
    uint16_t st = kFossilAlwaysSet;
    if (CarrierOf(l)) st |= kFossilCarrier;
    if (l.InCount() > 0) st |= kFossilInputReady;
    if (l.OutCount() < kFossilBufferSize) st |= kFossilOutputRoom;
    if (l.OutCount() == 0) st |= kFossilOutputEmpty;
    return st;
}

void CloseFds(Line& l) {
    if (l.ownsFd && l.inFd >= 0) close(l.inFd);
    l.inFd = l.outFd = -1;
}

// Lowering DTR on a line without a DTR wire: the connection is ended.
void HangUpLine(Line& l) {
    MarkDead(l);
    l.eof = true;
    RestoreTty(l);
    if (l.isSocket && l.outFd >= 0) shutdown(l.outFd, SHUT_RDWR);
    if (l.ownsFd) {
        CloseFds(l);
        SetCallerLine(-1, -1);
    } else if (l.inFd >= 0) {
        // The standard streams: let go of them without freeing the numbers.
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, l.inFd);
            dup2(null, l.outFd);
            close(null);
        }
    }
}

speed_t SpeedOf(uint8_t code) {
    switch (code >> 5) {
        case 2: return B300;
        case 3: return B600;
        case 4: return B1200;
        case 5: return B2400;
        case 6: return B4800;
        case 7: return B9600;
        case 0: return B19200;
        default: return B38400;
    }
}

}  // namespace

uint16_t FossilInitialise(uint8_t port) {
    Load();
    Driver& d = D();
    if (!d.present) return 0;
    if (port == kFossilDummyPort) return kFossilSignature;
    if (OpenLine(port)) return kFossilSignature;
    auto it = d.settings.find(port);
    if (it == d.settings.end()) {
        auto bad = d.invalid.find(port);
        if (bad != d.invalid.end())
            Complain(port, "cannot read the setting ZAV_FOSSIL_PORT" + std::to_string(port + 1) +
                               "=" + bad->second);
        else
            Complain(port, "no line set (ZAV_FOSSIL_PORT" + std::to_string(port + 1) + ")");
        return 0;
    }
    Line l;
    l.setting = it->second;
    IgnoreSigpipe();
    if (!Connect(port, l)) return 0;
    l.open = true;
    l.alive = true;
    SetCallerLine(l.inFd, l.outFd);
    d.lines[port] = std::move(l);
    return kFossilSignature;
}

void FossilDeinitialise(uint8_t port) {
    Line* l = OpenLine(port);
    if (!l) return;
    // What was accepted still goes out, unless the line is gone.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (l->alive && l->OutCount() > 0 && std::chrono::steady_clock::now() < until)
        FlushOutput(*l, 50);
    RestoreTty(*l);
    if (l->ownsFd) SetCallerLine(-1, -1);
    CloseFds(*l);
    D().lines.erase(port);
}

uint16_t FossilStatus(uint8_t port) {
    Load();
    if (!D().present) return 0;
    Line* l = OpenLine(port);
    if (!l) return kFossilAlwaysSet | kFossilOutputEmpty | kFossilOutputRoom;
    return StatusOf(*l);
}

uint16_t FossilSetLine(uint8_t port, uint8_t lineCode) {
    Line* l = OpenLine(port);
    if (!l) return FossilStatus(port);
    l->lineCode = lineCode;
    if (l->setting.kind == Kind::Device && l->inFd >= 0) {
        termios t;
        if (tcgetattr(l->inFd, &t) == 0) {
            speed_t sp = SpeedOf(lineCode);
            cfsetispeed(&t, sp);
            cfsetospeed(&t, sp);
            t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
            static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
            t.c_cflag |= sizes[lineCode & 3];
            if (lineCode & 0x04) t.c_cflag |= CSTOPB;
            switch ((lineCode >> 3) & 3) {
                case 1: t.c_cflag |= PARENB | PARODD; break;
                case 3: t.c_cflag |= PARENB; break;
                default: break;
            }
            tcsetattr(l->inFd, TCSADRAIN, &t);
        }
    }
    return StatusOf(*l);
}

uint16_t FossilReceive(uint8_t port) {
    Line* l = OpenLine(port);
    if (!l) return kFossilTimeout;
    for (;;) {
        FillInput(*l);
        if (l->InCount() > 0) return static_cast<uint8_t>(l->in[l->inPos++]);
        if (!CarrierOf(*l) || l->eof) return kFossilTimeout;
        pollfd p{l->inFd, POLLIN, 0};
        poll(&p, 1, 200);
    }
}

uint16_t FossilSetDtr(uint8_t port, bool raise) {
    Line* l = OpenLine(port);
    if (!l) return FossilStatus(port);
    int bit = TIOCM_DTR;
    if (l->dtrControl && l->inFd >= 0 && ioctl(l->inFd, raise ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return StatusOf(*l);
    // No DTR wire: lowering it ends the connection; raising it cannot bring
    // a caller back.
    if (!raise && (l->alive || l->inFd >= 0)) HangUpLine(*l);
    return StatusOf(*l);
}

void FossilPurgeOutput(uint8_t port) {
    Line* l = OpenLine(port);
    if (!l) return;
    l->out.clear();
    l->outPos = 0;
    if (l->ttySaved) tcflush(l->ttyFd, TCOFLUSH);
}

void FossilPurgeInput(uint8_t port) {
    Line* l = OpenLine(port);
    if (!l) return;
    l->in.clear();
    l->inPos = 0;
    if (l->ttySaved) {
        tcflush(l->ttyFd, TCIFLUSH);
        return;
    }
    // What the host holds already counts as received; a bounded drain.
    for (int i = 0; i < 16 && !l->eof; ++i) {
        FillInput(*l);
        if (l->InCount() == 0) break;
        l->in.clear();
        l->inPos = 0;
    }
}

uint16_t FossilTransmitNoWait(uint8_t port, uint8_t ch) {
    Load();
    if (!D().present) return 0;
    Line* l = OpenLine(port);
    if (!l || !CarrierOf(*l)) return 1;
    if (l->OutCount() >= kFossilBufferSize) {
        FlushOutput(*l, 0);
        if (l->OutCount() >= kFossilBufferSize) FlushOutput(*l, 50);
        if (!l->alive) return 1;
        if (l->OutCount() >= kFossilBufferSize) return 0;
    }
    if (l->outPos > 0 && l->outPos == l->out.size()) {
        l->out.clear();
        l->outPos = 0;
    }
    l->out.push_back(static_cast<char>(ch));
    FlushOutput(*l, 0);
    return 1;
}

uint16_t FossilPeek(uint8_t port) {
    Line* l = OpenLine(port);
    if (!l) return 0xFFFF;
    FillInput(*l);
    if (l->InCount() == 0) return 0xFFFF;
    return static_cast<uint8_t>(l->in[l->inPos]);
}

void FossilSetCursor(uint8_t row, uint8_t col) {
    // The BIOS cursor is absolute; the console's is relative to its window.
    int x1, y1, x2, y2;
    GetWindow(x1, y1, x2, y2);
    GotoXY(col + 1 - (x1 - 1), row + 1 - (y1 - 1));
}

void FossilWatchdog(uint8_t, bool on) { D().watchdog = on; }

bool FossilDriverInfo(uint8_t port, FossilInfo& info) {
    Load();
    if (!D().present) return false;
    info = FossilInfo{};
    info.specVersion = 5;
    info.revision = 1;
    info.ident = "ZAV FOSSIL stand-in for Linux, revision 1";
    info.inSize = info.outSize = static_cast<uint16_t>(kFossilBufferSize);
    info.inFree = info.outFree = static_cast<uint16_t>(kFossilBufferSize);
    if (Line* l = OpenLine(port)) {
        info.inFree = static_cast<uint16_t>(kFossilBufferSize - l->InCount());
        info.outFree = static_cast<uint16_t>(kFossilBufferSize - l->OutCount());
        info.baudMask = static_cast<uint8_t>(l->lineCode & 0xE0);
    }
    return true;
}

bool FossilWaitForKeyOrInput(uint8_t port, int ms) {
    using Clock = std::chrono::steady_clock;
    auto deadline = ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Line* l = OpenLine(port);
        int fd = -1;
        if (l) {
            FillInput(*l);
            if (l->InCount() > 0 || !CarrierOf(*l)) return true;
            if (!l->eof) fd = l->inFd;
        }
        int wait = -1;
        if (ms >= 0) {
            auto left = deadline - Clock::now();
            if (left < Clock::duration::zero()) left = Clock::duration::zero();
            wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        bool lineReady = false;
        if (detail::WaitForKeyOrInput(fd, wait, lineReady)) return true;
        // The line woke the wait: its bytes are looked at above. Otherwise
        // the time is up.
        if (!lineReady) return false;
    }
}

void FossilReloadSettings() {
    Driver& d = D();
    while (!d.lines.empty()) {
        int port = d.lines.begin()->first;
        FossilDeinitialise(static_cast<uint8_t>(port));
        d.lines.erase(port);
    }
    for (auto& [port, s] : d.settings)
        if (s.testFd >= 0) close(s.testFd);
    d = Driver{};
}

void SetFossilPortForTest(uint8_t port, int fd) {
    Load();
    Driver& d = D();
    auto old = d.settings.find(port);
    if (old != d.settings.end() && old->second.testFd >= 0) close(old->second.testFd);
    Setting s;
    s.kind = Kind::TestSocket;
    s.testFd = fd;
    d.settings[port] = s;
    d.invalid.erase(port);
}

}  // namespace dos
