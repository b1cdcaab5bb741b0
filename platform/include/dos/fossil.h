// The stand-in for a FOSSIL serial-port driver (interrupt 14h). Each call
// keeps the meaning of the published FOSSIL function it is named after; the
// answers the door kit relies on are kept exactly: initialise answers 1954h,
// the status word carries carrier detect (bit 7 of AL) and "output buffer
// empty" (bit 6 of AH), transmit-without-wait answers 1 for an accepted
// character, peek answers FFFFh when nothing is waiting.
//
// Where the caller's line really is, is the stand-in's own setting, one
// environment variable per port (port 0 is COM1):
//
//   ZAV_FOSSIL_PORT1=stdio                  the process's standard input and
//                                           output (how Linux BBS packages
//                                           run native doors)
//   ZAV_FOSSIL_PORT1=tcp:HOST:PORT          connect to a TCP listener
//   ZAV_FOSSIL_PORT1=tcp-listen:PORT        wait for one caller on a TCP port
//   ZAV_FOSSIL_PORT1=tcp-listen:HOST:PORT     (all addresses when no host)
//   ZAV_FOSSIL_PORT1=dev:/dev/ttyS0         a serial device or the slave of a
//                                           pseudo-terminal, in raw mode;
//   ZAV_FOSSIL_PORT1=dev:/dev/ttyS0,local   the same, ignoring the modem's
//                                           carrier-detect line
//
// ZAV_FOSSIL_PORT2 is COM2 (port 1), and so on. A port without a setting does
// not initialise. ZAV_FOSSIL=none makes the driver absent altogether (no call
// answers 1954h), as on a machine without a FOSSIL loaded.
//
// The screen is told which descriptors are the caller's (SetCallerLine), so
// the local screen, its plain text copy and the keyboard stay off them. With
// a "stdio" port that holds from the driver's first call on (the start-up
// probe), since standard input and output are the caller's from the start.
//
// Carrier is "the connection is alive": it drops when the other side closes
// (after everything it sent has been read), on a write error, and for a
// serial device with modem control when carrier detect goes low. Lowering
// DTR hangs up: the connection is closed (a serial device drops its DTR
// line instead). No call spins: where a real driver would busy-wait, the
// stand-in sleeps on the line for a few milliseconds before it answers.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

constexpr uint16_t kFossilSignature = 0x1954;
constexpr uint8_t kFossilDummyPort = 0xFF;  // probes the driver, opens nothing

// Status word of function 03h: AH = line status, AL = modem status.
constexpr uint16_t kFossilInputReady = 0x0100;   // AH bit 0: characters waiting
constexpr uint16_t kFossilOverrun = 0x0200;      // AH bit 1: input was lost
constexpr uint16_t kFossilOutputRoom = 0x2000;   // AH bit 5: room in the output buffer
constexpr uint16_t kFossilOutputEmpty = 0x4000;  // AH bit 6: output buffer empty
constexpr uint16_t kFossilTimeout = 0x8000;      // AH bit 7: receive gave up
constexpr uint16_t kFossilAlwaysSet = 0x0008;    // AL bit 3: always set
constexpr uint16_t kFossilCarrier = 0x0080;      // AL bit 7: carrier detect

constexpr size_t kFossilBufferSize = 4096;  // each of the input and output buffers

// Function 1Bh, the driver information block.
struct FossilInfo {
    uint8_t specVersion = 5;   // FOSSIL revision level the driver follows
    uint8_t revision = 0;      // the driver's own revision
    std::string ident;         // identification string
    uint16_t inSize = 0, inFree = 0;
    uint16_t outSize = 0, outFree = 0;
    uint8_t screenWidth = 80, screenHeight = 25;
    uint8_t baudMask = 0;      // line code of the current speed (bits 7-5)
};

// 00h: set speed, parity, stop bits and word length (the FOSSIL line code:
// bits 7-5 speed, 4-3 parity, 2 stop bits, 1-0 word length). Applied to a
// serial device; accepted and ignored by the other back ends. Answers the
// status word.
uint16_t FossilSetLine(uint8_t port, uint8_t lineCode);
// 02h: receive a character, waiting for one. Answers it in AL (AH = 0), or
// kFossilTimeout when the line is gone and nothing is left to read.
uint16_t FossilReceive(uint8_t port);
// 03h: status word (see the bits above).
uint16_t FossilStatus(uint8_t port);
// 04h: initialise the port; kFossilSignature when it is ready. The dummy
// port FFh answers the signature whenever the driver is present.
uint16_t FossilInitialise(uint8_t port);
// 05h: de-initialise: sends what is still buffered (a few seconds at most),
// then lets go of the line. A serial device keeps its DTR raised, so the
// caller stays connected for the program that runs next.
void FossilDeinitialise(uint8_t port);
// 06h: raise or lower DTR; lowering hangs up. Answers the status word.
uint16_t FossilSetDtr(uint8_t port, bool raise);
// 09h / 0Ah: purge the output / input buffer.
void FossilPurgeOutput(uint8_t port);
void FossilPurgeInput(uint8_t port);
// 0Bh: transmit without waiting: 1 when the character was accepted, 0 when
// the output buffer is full (after waiting a moment for the line to take
// some). Without carrier characters are accepted and dropped, as a UART
// sends into a dead line.
uint16_t FossilTransmitNoWait(uint8_t port, uint8_t ch);
// 0Ch: peek: the next character in AL (AH = 0) without taking it, or FFFFh.
uint16_t FossilPeek(uint8_t port);
// 11h: move the local screen's cursor (0-based row and column).
void FossilSetCursor(uint8_t row, uint8_t col);
// 14h: watchdog on carrier loss; recorded only (the program's own carrier
// watch ends the session).
void FossilWatchdog(uint8_t port, bool on);
// 1Bh: driver information for the port; false when the driver is absent.
bool FossilDriverInfo(uint8_t port, FossilInfo& info);

// Not a FOSSIL function: sleeps at most 'ms' milliseconds (-1: without
// end) on the local keyboard and the port's line at once, until a local key
// is waiting, a character from the caller is waiting, or the carrier is
// gone. True when one of them holds (the caller then looks at each); false
// when the time ran out. For a port that is not open, waits on the keyboard
// alone.
bool FossilWaitForKeyOrInput(uint8_t port, int ms);

// The settings are read from the environment on first use; tests that
// change the environment call this to read them again. Closes open ports.
void FossilReloadSettings();

// For tests: the port leads to the connected socket 'fd' (one end of a
// socket pair; the test holds the other), which the stand-in takes over and
// closes. Replaces the port's setting until the settings are reloaded.
void SetFossilPortForTest(uint8_t port, int fd);

}  // namespace dos
