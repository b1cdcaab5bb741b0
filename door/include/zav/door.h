// The door session kit's lowest layer: the FOSSIL port, and the output
// operations that write the same text to the local screen and, in a
// remote session, to the caller. Colour changes and cursor moves go to the
// caller as ANSI X3.64 sequences or AVATAR level 0 codes.
//
// There is one caller per program run, so the kit's state is one record,
// reached through Door().
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zav {

// A time of day, as the session's end time is kept.
struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

// Start values of the session's supervision and input fields (defined with
// the supervision and the input).
std::array<std::array<std::string, 2>, 4> DefaultStatusBars();       // bar 4: the sysop keys
std::map<uint8_t, std::function<void()>> DefaultSysopKeyHooks();     // by scan code
std::bitset<256> DefaultAllowedKeys();  // BS, CR, Ctrl-X, Ctrl-Y, Esc and 32..126
void TwoMinuteWarning();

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

    // Session supervision (door_supervision.h).
    bool TimeLimitOn = false;      // a session end time is set
    TimeOfDay SessionEnd;          // when the caller's time runs out
    uint16_t WarnMinutes = 2;      // warn when this many minutes or fewer are left
    bool TimeWarned = false;
    uint16_t InactivitySeconds = 180;  // longest wait for a key
    uint16_t LastActivity = 0;     // second of the day (mod 65536) the key wait began
    bool InactivityWarned = false;
    bool CarrierWatch = true;      // end the session when the carrier drops
    bool SysopKeysOn = true;       // local function keys are acted on at all
    bool StatusBarOn = false;
    uint8_t StatusBarFg = 15, StatusBarBg = 1;
    uint8_t StatusBarNumber = 1;   // which of the four bars is shown
    std::array<std::array<std::string, 2>, 4> StatusBars = DefaultStatusBars();
    uint16_t PollCount = 0;        // polls since the status area was drawn
    uint8_t PollDivider = 0;       // counts polls for the every-tenth-poll checks
    bool PollSysopKeys = true;     // the poll acts on extended local keys (not during a key wait)
    bool HotKeyWatch = false;      // look for hot keys during output
    std::bitset<256> HotKeySet;    // keys that stop output
    uint8_t HotKey = ' ';          // the hot key that stopped output
    bool InChat = false;
    // What each local Alt key and arrow does, by scan code.
    std::map<uint8_t, std::function<void()>> SysopKeyHooks = DefaultSysopKeyHooks();
    std::function<void()> TimeWarningHook = TwoMinuteWarning;
    int HangupExitCode = 2;
    int InactivityExitCode = 3;
    int CarrierExitCode = 4;
    int TimeExitCode = 5;

    // Door input (door_input.h): the keys GetKey returns.
    std::bitset<256> AllowedKeys = DefaultAllowedKeys();

    // The caller, from the drop file (dropfile.h).
    std::string BbsName, SysopFirstName, SysopLastName;
    std::string ComPortText = "Com0";
    std::string BaudText;
    uint8_t NetworkType = 0;
    std::string UserFirstName, UserLastName, City;
    uint8_t GraphicsMode = 0;      // 0 plain, 1 ANSI, 2 AVATAR, 3 ANSI and AVATAR
    uint16_t SecurityLevel = 0;
    uint16_t DropMinutes = 0;      // minutes the caller has left
    uint16_t Baud = 0;
    char Parity = 'N';
    uint16_t DataBits = 8, StopBits = 1;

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
