/*
 * Carries the door's output to the caller's line and the local screen and looks after the FOSSIL
 * port. KitStartup probes the driver and sets FossilPresent; OpenPort then stores the port number
 * that the later port calls take from Door(). Text goes out through WriteText or SendText, which
 * hand single bytes to SendChar and run the background poll between them, so supervision stays
 * alive during long output. The poll may set OutputAborted, and from then on the text operations
 * do nothing until it is cleared. Colour and cursor changes are turned into ANSI or AVATAR
 * sequences and sent to the caller alone.
 */
#include "zav/door.h"

#include <chrono>
#include <thread>

#include "dos/fossil.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "zav/io/session.h"
#include "zav/screenimage.h"
#include "zav/text.h"

namespace zav {

DoorSession& Door() { return io::SessionRecord<DoorSession>(&ResetDoorSession); }

// A fresh record also has an empty PollHook, so no supervision runs after a reset until a poll is
// installed again.
void ResetDoorSession() { Door() = DoorSession{}; }

namespace {

const char kFossilMark = static_cast<char>(237);

// The ANSI parameters per foreground colour (PC colour order); the reset
// parameter 0 leads each, so a colour never inherits bold from the last.
const char* const kAnsiForeground[16] = {
    "0;30;", "0;34;", "0;32;", "0;36;", "0;31;", "0;35;", "0;33;", "0;37;",
    "0;1;30;", "0;1;34;", "0;1;32;", "0;1;36;", "0;1;31;", "0;1;35;", "0;1;33;", "0;1;37;",
};
// PC colour order swaps red and blue against ANSI: PC 1 (blue) is 44 and PC 4 (red) is 41. Each
// entry carries the "m" that ends the sequence.
const char* const kAnsiBackground[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

// Refusals of one character before the background poll is let run between
// further offers (the driver waits about 50 ms before each refusal).
constexpr int kRefusalsBeforePoll = 20;

void LocalWrite(const std::string& text) { dos::ConWrite(text); }
void LocalLine(const std::string& text = "") { dos::ConWriteLine(text); }

bool Remote() { return Door().FossilPresent && !Door().LocalMode; }

}  // namespace

void BackgroundPoll() {
    // Calling an empty std::function throws, hence the test.
    if (Door().PollHook) Door().PollHook();
}

// ---- start-up and shut-down ----

void KitStartup(const std::vector<std::string>& params) {
    dos::AddExitHandler(KitShutdown);
    // Filled before the parameter check, because ShowInformation prints these lines and does not
    // return.
    Door().InfoLines = {
        "ZAV door kit - the door session layer of the Zavorra sysop utilities.",
        "Free for every BBS that runs the Zavorra door game.",
        "Questions and bug reports: netmail to the Zavorra support BBS,",
        "or post them in the Zavorra sysop echo.",
    };
    if (!params.empty() && UpperText(params[0]) == "INFORMATION") ShowInformation();

    dos::FossilInitialise(dos::kFossilDummyPort);
    Door().FossilPresent = dos::FossilInitialise(dos::kFossilDummyPort) == dos::kFossilSignature;
    LocalLine(std::string(1, kFossilMark) +
              (Door().FossilPresent ? " Fossil Driver Detected " : " No Fossil Driver Detected ") +
              kFossilMark);
    if (Door().FossilPresent)
        ReadDriverInfo(dos::kFossilDummyPort);
    else
        Door().FossilIdent = "No FOSSIL installed.";
}

void KitStartup(int argc, char** argv) {
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
    KitStartup(params);
}

void ShowInformation() {
    dos::ClrScr();
    for (const std::string& line : Door().InfoLines) LocalLine(line);
    dos::Halt(kInformationExitCode);
}

void KitShutdown() {
    if (Door().PortOpen && !Door().LeaveFossilHot) {
        ClosePort();
        LocalLine(std::string(1, kFossilMark) + " Un-Initializing the Fossil " + kFossilMark);
    } else if (Door().PortOpen) {
        LocalLine(std::string(1, kFossilMark) + " Leaving Fossil HOT (Initialized)" + kFossilMark);
    }
}

// ---- port control ----

bool OpenPort(uint8_t port) {
    bool ok = dos::FossilInitialise(port) == dos::kFossilSignature;
    Door().Port = port;
    // Set even when the driver's answer was wrong, so KitShutdown still de-initialises the port.
    Door().PortOpen = true;
    dos::FossilWatchdog(port, false);
    ReadDriverInfo(port);
    return ok;
}

void ReadDriverInfo(uint8_t port) {
    dos::FossilInfo info;
    // When the driver gives no information, the fields keep their earlier values.
    if (!dos::FossilDriverInfo(port, info)) return;
    Door().FossilVersion = info.specVersion;
    Door().FossilRevision = info.revision;
    Door().FossilIdent = Bounded(info.ident);
    Door().FossilInBuffer = info.inSize;
    Door().FossilOutBuffer = info.outSize;
}

// Packs the line settings into one byte: speed in the top three bits, then parity, stop bits and
// data bits. 9600,N,8,1 gives E0h + 03h = E3h; 2400,E,7,1 gives A0h + 18h + 02h = BAh. A speed
// outside the list gets the code of 19200.
uint8_t LineCode(uint16_t baud, char parity, uint16_t dataBits, uint16_t stopBits) {
    uint8_t code = 0;
    switch (baud) {
        case 300: code = 0x40; break;
        case 600: code = 0x60; break;
        case 1200: code = 0x80; break;
        case 2400: code = 0xA0; break;
        case 4800: code = 0xC0; break;
        case 9600: code = 0xE0; break;
        case 19200: code = 0x00; break;
        case 38400: code = 0x20; break;
        default: code = 0x00; break;
    }
    if (parity == 'O') code |= 0x08;
    if (parity == 'E') code |= 0x18;
    if (stopBits == 2) code |= 0x04;
    switch (dataBits) {
        case 8: code |= 0x03; break;
        case 7: code |= 0x02; break;
        case 6: code |= 0x01; break;
        default: break;
    }
    return code;
}

void SetLine(uint16_t baud, char parity, uint16_t dataBits, uint16_t stopBits) {
    if (!Door().FossilPresent) return;
    dos::FossilSetLine(Door().Port, LineCode(baud, parity, dataBits, stopBits));
}

void ClosePort() { dos::FossilDeinitialise(Door().Port); }

// Carrier is bit 7 of the status's low byte; that bit alone makes 128, so the comparison holds
// whenever it is set.
bool CarrierPresent() { return (dos::FossilStatus(Door().Port) & 0xFF) >= 127; }

bool OutputEmpty() { return (dos::FossilStatus(Door().Port) & dos::kFossilOutputEmpty) != 0; }

void RaiseDtr() { dos::FossilSetDtr(Door().Port, true); }
void LowerDtr() { dos::FossilSetDtr(Door().Port, false); }

// Holds DTR low for half a second, the usual sign for a modem to drop the call. The thread sleeps
// meanwhile and no poll runs.
void HangUp() {
    LowerDtr();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RaiseDtr();
}

void PurgeOutput() { dos::FossilPurgeOutput(Door().Port); }
void PurgeInput() { dos::FossilPurgeInput(Door().Port); }

bool RemoteCharWaiting() { return (dos::FossilPeek(Door().Port) >> 8) == 0; }

// Answers 0 both for an empty line and for a received 0 byte, so a caller that must tell them
// apart asks RemoteCharWaiting first, as DoorKeys does.
uint8_t ReadRemoteChar() {
    if (!RemoteCharWaiting()) return 0;
    return static_cast<uint8_t>(dos::FossilReceive(Door().Port));
}

bool SendChar(uint8_t ch) {
    // A refused character is offered again at once; only a line that keeps
    // refusing (flow control, a caller who stopped reading) lets the
    // background poll run between offers, so carrier loss and the time
    // limit can still end the session.
    int refusals = 0;
    while (dos::FossilTransmitNoWait(Door().Port, ch) != 1) {
        // At about 50 ms a refusal, 20 refusals let the poll run roughly once a second.
        if (++refusals % kRefusalsBeforePoll == 0) BackgroundPoll();
    }
    while (Door().WaitForTransmit && !OutputEmpty()) BackgroundPoll();
    return OutputEmpty();
}

// ---- output ----

void SendText(const std::string& text) {
    // OutputAborted is looked at only here, not inside the loop, so a hot key pressed halfway
    // cannot cut an escape sequence in two.
    if (Door().LocalMode || Door().OutputAborted || !Door().FossilPresent || text.empty()) return;
    for (char c : text) {
        BackgroundPoll();
        SendChar(static_cast<uint8_t>(c));
    }
}

void WriteText(const std::string& text) {
    if (Door().OutputAborted) return;
    if (!Remote()) {
        LocalWrite(text);
        BackgroundPoll();
        return;
    }
    // Remote text goes one character at a time, to the caller first and then to the screen, so
    // both sides stop at the same place. The abort test follows the poll because the poll is what
    // can set it; the character in hand is then dropped on both sides.
    for (char c : text) {
        BackgroundPoll();
        if (Door().OutputAborted) return;
        SendChar(static_cast<uint8_t>(c));
        LocalWrite(std::string(1, c));
    }
}

void WriteLine(const std::string& text) {
    if (Door().OutputAborted) return;
    if (!Remote()) {
        LocalLine(text);
        BackgroundPoll();
        return;
    }
    WriteText(text);
    // If the text was stopped midway, neither side gets the line end.
    if (Door().OutputAborted) return;
    SendChar(13);
    SendChar(10);
    LocalLine();
}

void WriteNumber(int32_t n) { WriteText(std::to_string(n)); }
void WriteNumberLine(int32_t n) { WriteLine(std::to_string(n)); }

// Backspace, fill, backspace: the cursor ends on the cell just overwritten. An input field passes
// its own fill character to restore its look.
void DoorEraseBack(uint8_t fill) {
    WriteText(std::string{static_cast<char>(8), static_cast<char>(fill), static_cast<char>(8)});
}

// Yellow on blue (14, 1) gives ESC[0;1;33;44m, and with blink ESC[0;1;33;5;44m. The blink
// parameter must come after the foreground's leading 0, which would otherwise reset it.
// Backgrounds 8 to 15 fold onto 0 to 7.
std::string AnsiColour(uint8_t fg, uint8_t bg, bool blink) {
    std::string s = "\x1b[";
    if (fg <= 15) s += kAnsiForeground[fg];
    if (blink) s += "5;";
    if (bg <= 15) s += kAnsiBackground[bg & 7];
    return s;
}

// Ctrl-V, Ctrl-A and a PC attribute byte: blinking yellow on blue is 14 + 16 + 128 = 158.
std::string AvatarColour(uint8_t fg, uint8_t bg, bool blink) {
    uint8_t attr = static_cast<uint8_t>((fg & 15) + 16 * (bg & 7) + (blink ? 128 : 0));
    return std::string{static_cast<char>(22), static_cast<char>(1), static_cast<char>(attr)};
}

void SetColour(uint8_t fg, uint8_t bg, bool blink) {
    const uint8_t b = blink ? 1 : 0;
    if (fg == Door().CurFg && bg == Door().CurBg && b == Door().CurBlink) return;
    // With both modes on, the caller gets the AVATAR form only.
    if (!Door().LocalMode && Door().AnsiOn && !Door().AvatarOn) SendText(AnsiColour(fg, bg, blink));
    if (!Door().LocalMode && Door().AvatarOn) SendText(AvatarColour(fg, bg, blink));
    if (!ScreenUnit().IsMonochrome) {
        // As Turbo Pascal's TextColor takes a byte: bit 7 blinks, the low
        // four bits are the colour.
        dos::TextColor(static_cast<uint8_t>(fg + (blink ? 128 : 0)));
        dos::TextBackground(bg);
    }
    Door().CurFg = fg;
    Door().CurBg = bg;
    Door().CurBlink = b;
}

// Without ANSI and AVATAR the local cursor stays put too, so both screens keep the same layout.
// The driver counts from 0 and takes the row first: column 10, row 5 becomes (4, 9), while the
// caller gets ESC[5;10H or, when AVATAR is on, the bytes 22, 8, 5, 10.
void DoorGotoXY(uint8_t column, uint8_t row) {
    if (!Door().AnsiOn && !Door().AvatarOn) return;
    if (!Door().FossilPresent) {
        dos::GotoXY(column, row);
        return;
    }
    dos::FossilSetCursor(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
    std::string seq;
    if (Door().AnsiOn) seq = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    if (Door().AvatarOn)
        seq = std::string{static_cast<char>(22), static_cast<char>(8), static_cast<char>(row),
                          static_cast<char>(column)};
    if (!Door().LocalMode) SendText(seq);
}

}  // namespace zav
