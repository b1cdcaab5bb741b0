// Watching the session on the side: the caller's time limit and its
// warning, inactivity, the carrier, the status area at the bottom of the
// local screen, and the sysop's function keys (hang up, forced exit, chat,
// DOS shell, more or less time, the choice of status bar).
//
// Everything runs from one background poll, KitPoll, that the kit's output
// runs before every character and its key waits on every pass; there are
// no timers of the kit's own. Each way of ending the session has its exit
// code (DoorSession: HangupExitCode 2, InactivityExitCode 3,
// CarrierExitCode 4, TimeExitCode 5), so the BBS's batch file can tell
// them apart.
#pragma once
#include <cstdint>
#include <string>

#include "dos/clock.h"
#include "zav/door.h"

namespace zav {

// Scan codes of the keys the supervision knows by name.
namespace scan {
constexpr uint8_t AltH = 0x23, AltX = 0x2D, AltC = 0x2E, AltJ = 0x24;
constexpr uint8_t Up = 0x48, Down = 0x50;
constexpr uint8_t F1 = 0x3B, F4 = 0x3E, F10 = 0x44;
}  // namespace scan

// Makes KitPoll the background poll of the kit's output.
void InstallSupervision();

// The background poll.
void KitPoll();

// SessionEnd := now + minutes (past midnight it wraps); TimeLimitOn.
void SetTimeLimit(uint16_t minutes);
// -1 without a time limit; otherwise the minutes until SessionEnd.
int16_t MinutesLeft();
int16_t MinutesLeft(const TimeOfDay& end, const dos::DateTime& now);
// The warning once MinutesLeft <= WarnMinutes; the end at 0.
void CheckTime();

// The current second of the day as the inactivity clock counts it (an hour
// of 0 counts as 24 just after midnight), modulo 65536.
uint16_t ActivitySecond(const dos::DateTime& now);
// The key wait begins: LastActivity := now, InactivityWarned := false.
void StampActivity();
// Run on every pass of a key wait: the warning after two thirds of
// InactivitySeconds, the end after all of it.
void CheckInactivity();

// The status area, rows 24 and 25 of the local screen (never the caller's).
void DrawStatusBar();
// A bar line with its tokens replaced: "*TIME" by the 12-hour clock,
// "*MN" and the character after it by the minutes left in four columns.
std::string StatusBarLine(const std::string& line, const dos::DateTime& now, int16_t minutesLeft);

// The second byte of an extended local key.
void HandleSysopKey(uint8_t scanCode);

// The default actions.
void AddMinute();
void RemoveMinute();
[[noreturn]] void HangUpAndExit();
[[noreturn]] void ForcedExit();
void DosShell();
void Chat();

}  // namespace zav
