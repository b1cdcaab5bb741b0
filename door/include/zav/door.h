// The door session kit's lowest layer: the FOSSIL port, and the output
// operations that write the same text to the local screen and, in a
// remote session, to the caller. Colour changes and cursor moves go to the
// caller as ANSI X3.64 sequences or AVATAR level 0 codes.
//
// There is one caller per program run, so the kit's state is one record,
// reached through Door().
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zav {

struct DoorSession {
    // Port and output (this layer).
    bool LocalMode = true;         // no caller: nothing is sent to the port
    bool FossilPresent = false;    // set by the start-up probe
    bool PortOpen = false;         // the program initialised its port (even if that failed)
    bool LeaveFossilHot = false;   // at exit, leave the port initialised
    uint8_t Port = 255;            // FOSSIL port number, 0 = COM1
    bool AnsiOn = false;
    bool AvatarOn = false;
    uint8_t CurFg = 7, CurBg = 0, CurBlink = 0;  // colour last set through SetColour
    bool OutputAborted = false;    // a hot key stopped the current output
    bool WaitForTransmit = true;   // after each character, wait for an empty output buffer
    std::string FossilIdent;
    uint8_t FossilVersion = 0, FossilRevision = 0;
    uint16_t FossilInBuffer = 0, FossilOutBuffer = 0;
    std::array<std::string, 4> InfoLines;

    // The background poll that the output and input operations run before
    // every character (session supervision installs it; none by default).
    std::function<void()> PollHook;
};

// The session record; ResetDoorSession puts it back to its start values
// (the test harness does so around every test).
DoorSession& Door();
void ResetDoorSession();

// Runs the installed background poll, if any.
void BackgroundPoll();

// ---- start-up and shut-down ----

// Runs once before the program's own code, with the command-line
// parameters (without the program name). A first parameter "INFORMATION",
// in any letter case, shows the information screen and ends the program
// with exit code 255; otherwise probes the FOSSIL driver and writes the
// probe line on the local screen.
void KitStartup(const std::vector<std::string>& params);
void KitStartup(int argc, char** argv);
// Clears the local screen, writes the four InfoLines and ends with 255.
[[noreturn]] void ShowInformation();
// The exit handler KitStartup installs: de-initialises an opened port
// (unless LeaveFossilHot) and notes it on the local screen.
void KitShutdown();

constexpr int kInformationExitCode = 255;

// ---- port control ----

bool OpenPort(uint8_t port);
void ReadDriverInfo(uint8_t port);
void SetLine(uint16_t baud, char parity, uint16_t dataBits, uint16_t stopBits);
uint8_t LineCode(uint16_t baud, char parity, uint16_t dataBits, uint16_t stopBits);
void ClosePort();
bool CarrierPresent();
bool OutputEmpty();
void RaiseDtr();
void LowerDtr();
void HangUp();
void PurgeOutput();
void PurgeInput();
bool RemoteCharWaiting();
uint8_t ReadRemoteChar();
// Offers the character until the driver accepts it, then (while
// WaitForTransmit) waits for the output buffer to empty, running the
// background poll. Answers OutputEmpty.
bool SendChar(uint8_t ch);

// ---- output ----

void SendText(const std::string& text);   // to the caller only
void WriteText(const std::string& text);  // to both
void WriteLine(const std::string& text = "");
void WriteNumber(int32_t n);
void WriteNumberLine(int32_t n);
void DoorEraseBack(uint8_t fill = ' ');
void SetColour(uint8_t fg, uint8_t bg, bool blink);
std::string AnsiColour(uint8_t fg, uint8_t bg, bool blink);
std::string AvatarColour(uint8_t fg, uint8_t bg, bool blink);
void DoorGotoXY(uint8_t column, uint8_t row);

}  // namespace zav
