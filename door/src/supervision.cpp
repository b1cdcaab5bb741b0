/*
 * Keeps a running door session within its limits and lets the sysop step in. KitPoll is the
 * centre: installed as the session's poll hook, and also called by the key wait, it tests the time
 * limit and the carrier, takes sysop keys and hot keys, and redraws the status area.
 * HandleSysopKey turns a scan code into a status bar change, a chat or a hook from the session's
 * table. Everything shares the one DoorSession record from Door(), and because output polls too,
 * routines that write must expect to be re-entered and guard themselves with flags in that record.
 */
#include "zav/door_supervision.h"

#include <chrono>
#include <thread>

#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/shell.h"
#include "zav/console.h"
#include "zav/door_input.h"
#include "zav/screenimage.h"
#include "zav/text.h"

namespace zav {

namespace {

// Tests of the carrier after the first one found it missing: a carrier
// that comes back within them was a glitch on the line.
constexpr int kCarrierRetests = 40;
// The status area's clock and minutes stay current without a redraw on
// every character.
constexpr uint16_t kPollsPerStatusDraw = 5000;

void Nothing() {}

// Columns stay at full width; only the rows change. The callers use three settings: 1 to 23 for
// the session, 24 to 25 while the status area is drawn, and the whole screen for the DOS shell.
void SetWindowRows(int top, int bottom) { dos::SetWindow(1, top, dos::kScreenCols, bottom); }

// Where in 'line' the token starts, compared without regard to case.
size_t FindToken(const std::string& line, const std::string& token) {
    // Only the line is raised to upper case, so the token must be passed in capitals or it cannot
    // match. The answer is npos when it is absent.
    return UpperText(line).find(token);
}

int SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

TimeOfDay FromSeconds(int s) {
    // The remainder of a negative number is negative in C++, so a day is added to bring it back
    // into range. Taking a minute from 00:00:30 gives -30, which becomes 86370, or 23:59:30.
    s %= 86400;
    if (s < 0) s += 86400;
    return TimeOfDay{s / 3600, s / 60 % 60, s % 60};
}

}  // namespace

// Builds four bars of two lines each. Only the last, which F4 selects, gets text here; the other
// three stay empty strings.
std::array<std::array<std::string, 2>, 4> DefaultStatusBars() {
    std::array<std::array<std::string, 2>, 4> bars;
    bars[3][0] =
        "Sysop Keys: Alt-H: Hang Up Alt-X: Forced Exit [F10],Alt-C: Chat Alt-J: Dos Shell";
    bars[3][1] = std::string(13, ' ') + static_cast<char>(24) + " - Inc Time  " + static_cast<char>(25) +
                 " - Dec Time  [F1]..[F4] Toggle Status Bars";
    return bars;
}

std::map<uint8_t, std::function<void()>> DefaultSysopKeyHooks() {
    std::map<uint8_t, std::function<void()>> hooks;
    // Alt-A .. Alt-Z and Alt-1 .. Alt-0 do nothing unless a program says so.
    const uint8_t altLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (uint8_t code : altLetters) hooks[code] = Nothing;
    for (uint8_t code = 0x78; code <= 0x81; ++code) hooks[code] = Nothing;
    // These must follow the loops above, which would otherwise put Nothing back over the Alt keys
    // that have an action.
    hooks[scan::AltH] = [] { HangUpAndExit(); };
    hooks[scan::AltX] = [] { ForcedExit(); };
    hooks[scan::AltC] = Chat;
    hooks[scan::AltJ] = DosShell;
    hooks[scan::Up] = AddMinute;
    hooks[scan::Down] = RemoveMinute;
    return hooks;
}

void InstallSupervision() { Door().PollHook = KitPoll; }

// ---- the poll ----

void KitPoll() {
    DoorSession& d = Door();
    // The carrier is tested on one poll in ten. Setting PollDivider to 0 beforehand forces the
    // test on the next poll, which is how an exhausted key wait gets a lost line noticed at once.
    if (d.PollDivider % 10 == 0) {
        d.PollDivider = 0;
        if (d.TimeLimitOn) CheckTime();
        if (d.CarrierWatch && !d.LocalMode && !CarrierPresent()) {
            bool back = false;
            for (int i = 0; i < kCarrierRetests && !back; ++i) back = CarrierPresent();
            if (!back) dos::Halt(d.CarrierExitCode);
        }
    }
    ++d.PollCount;
    ++d.PollDivider;

    io::Key key;
    // GetKey clears PollSysopKeys while it waits, since it handles local extended keys itself, and
    // sets it again when it returns a key. An ordinary key is only looked at here and stays queued
    // for the next reader.
    if (d.PollSysopKeys && PeekSessionKey(key) && key.origin == io::KeyOrigin::Local &&
        key.Extended()) {
        // The key is removed before its action runs: the action may write or wait for keys, and so
        // poll, and would find the same key again.
        TakeSessionKey();
        HandleSysopKey(key.scan);
    }
    // While hot keys are watched, a waiting key is consumed even if it is not in HotKeySet; such a
    // key is simply lost.
    if (d.HotKeyWatch && PeekSessionKey(key)) {
        TakeSessionKey();
        uint8_t ch = key.ch;
        // The caller's 0-prefixed pair (taken as one key) counts as 255.
        if (key.origin == io::KeyOrigin::Caller && key.Extended()) ch = 255;
        ch = UpCaseChar(ch);
        if (d.HotKeySet.test(ch)) {
            d.OutputAborted = true;
            d.HotKey = ch;
        }
    }
    if (d.StatusBarOn && d.PollCount % kPollsPerStatusDraw == 0) DrawStatusBar();
    if (d.TimeLimitOn) CheckTime();
}

// ---- time limit ----

void SetTimeLimit(uint16_t minutes) {
    dos::DateTime now = dos::Now();
    DoorSession& d = Door();
    // The end is kept as a time of day, so it may lie past midnight: 30 minutes from 23:50:00
    // gives 87600 seconds, which wraps to 00:20:00.
    d.SessionEnd = FromSeconds(now.hour * 3600 + now.minute * 60 + now.second + minutes * 60);
    d.TimeLimitOn = true;
}

int16_t MinutesLeft(const TimeOfDay& end, const dos::DateTime& now) {
    int endHour = end.hour;
    if (now.hour > endHour) endHour += 24;  // the end lies after midnight
    int minutes = (endHour * 60 + end.minute) - (now.hour * 60 + now.minute);
    // Part of a minute counts as a whole one, so 0 is not reached early: from 10:03:10 to 10:05:30
    // the difference is 2, raised to 3.
    if (end.second > now.second) ++minutes;
    return static_cast<int16_t>(minutes);
}

int16_t MinutesLeft() {
    if (!Door().TimeLimitOn) return -1;
    return MinutesLeft(Door().SessionEnd, dos::Now());
}

// Call this only while TimeLimitOn is set. With the limit off MinutesLeft answers -1, which would
// be taken here for time that has run out.
void CheckTime() {
    DoorSession& d = Door();
    int16_t left = MinutesLeft();
    if (left <= static_cast<int16_t>(d.WarnMinutes) && !d.TimeWarned) {
        d.TimeWarned = true;
        // The warning's own output polls; the limit is off meanwhile so
        // that it cannot come round again inside itself.
        d.TimeLimitOn = false;
        if (d.TimeWarningHook) d.TimeWarningHook();
        d.TimeLimitOn = true;
        // Read again because the hook may have taken time or moved the end of the session.
        left = MinutesLeft();
    }
    if (left <= 0) dos::Halt(d.TimeExitCode);
}

void TwoMinuteWarning() {
    DoorSession& d = Door();
    const uint8_t fg = d.CurFg, bg = d.CurBg;
    const bool blink = d.CurBlink != 0;
    SetColour(4, 0, true);
    if (d.LocalMode) {
        WriteLine(std::string(1, static_cast<char>(7)) + "*WARNING* Two minutes remaining.");
    } else {
        // SendText goes to the caller's side alone, so in a remote session the bell does not sound
        // at the sysop's console.
        SendText(std::string(1, static_cast<char>(7)));
        WriteLine("*WARNING* Two minutes remaining.");
    }
    SetColour(fg, bg, blink);
}

void AddMinute() {
    DoorSession& d = Door();
    if (!d.TimeLimitOn) return;
    d.SessionEnd = FromSeconds(SecondsOfDay(d.SessionEnd) + 60);
    // Arms the warning again once there is more than two minutes left, so that it is repeated when
    // the added time runs down.
    if (d.TimeWarned && MinutesLeft() > 2) d.TimeWarned = false;
    DrawStatusBar();
}

void RemoveMinute() {
    DoorSession& d = Door();
    if (!d.TimeLimitOn) return;
    d.SessionEnd = FromSeconds(SecondsOfDay(d.SessionEnd) - 60);
    if (d.TimeWarned && MinutesLeft() > 2) d.TimeWarned = false;
    // Checked at once, so a minute taken away can bring the warning or the end of the session
    // before the next poll.
    CheckTime();
    DrawStatusBar();
}

// ---- inactivity ----

uint16_t ActivitySecond(const dos::DateTime& now) {
    int hour = now.hour;
    // Just after midnight the hour counts as 24, so that a wait that
    // began before midnight keeps counting up.
    if (hour == 0 && now.minute < Door().InactivitySeconds / 60) hour = 24;
    // Late in the day the seconds exceed 16 bits and are stored modulo 65536. The value is
    // therefore good only for differences, not as a clock time.
    return static_cast<uint16_t>(hour * 3600 + now.minute * 60 + now.second);
}

void StampActivity() {
    Door().LastActivity = ActivitySecond(dos::Now());
    Door().InactivityWarned = false;
}

void CheckInactivity() {
    DoorSession& d = Door();
    // The cast undoes the wrap of the two stamps: 18:12:00 is 65520 and 18:12:30 is 65550, stored
    // as 14; 14 - 65520 cast to 16 bits is 30.
    const uint16_t elapsed = static_cast<uint16_t>(ActivitySecond(dos::Now()) - d.LastActivity);
    // The warning comes after two thirds of the limit, at 200 seconds for a limit of 300, and once
    // per wait, as StampActivity clears the flag.
    if (!d.InactivityWarned && elapsed >= d.InactivitySeconds - d.InactivitySeconds / 3) {
        const uint8_t fg = d.CurFg, bg = d.CurBg;
        const bool blink = d.CurBlink != 0;
        WriteLine(std::string(1, static_cast<char>(7)));
        SetColour(4, 0, false);
        WriteLine("*WARNING* You will be disconnected for inactivity very soon.");
        WriteLine();
        SetColour(fg, bg, blink);
        d.InactivityWarned = true;
    }
    if (elapsed >= d.InactivitySeconds) dos::Halt(d.InactivityExitCode);
}

// ---- status area ----

std::string StatusBarLine(const std::string& line, const dos::DateTime& now, int16_t minutesLeft) {
    std::string s = line;
    size_t at = FindToken(s, "*TIME");
    if (at != std::string::npos) s.replace(at, 5, ClockText(now));
    at = FindToken(s, "*MN");
    // Four characters go, the token and the one after it, so a bar needs a filler character there.
    // The number is padded to the same width to keep the text behind it in its column.
    if (at != std::string::npos) s.replace(at, 4, PadRight(std::to_string(minutesLeft), 4));
    return Bounded(s, 80);
}

void DrawStatusBar() {
    DoorSession& d = Door();
    if (!d.StatusBarOn) return;
    const uint8_t attr = dos::TextAttr();
    const int col = dos::WhereX(), row = dos::WhereY();
    d.PollCount = 0;

    // The window confines ClrScr to the two status rows, leaving the session's screen untouched.
    SetWindowRows(24, 25);
    uint8_t fg = d.StatusBarFg, bg = d.StatusBarBg;
    if (ScreenUnit().IsMonochrome) fg = 0, bg = 7;
    const uint8_t barAttr = static_cast<uint8_t>((fg & 15) | (bg & 7) << 4);
    dos::SetTextAttr(barAttr);
    dos::ClrScr();
    const dos::DateTime now = dos::Now();
    const int16_t left = MinutesLeft();
    // The mask keeps the index within the four bars whatever the number: 1 to 4 give 0 to 3, and 0
    // gives 3.
    const auto& bar = d.StatusBars[(d.StatusBarNumber - 1) & 3];
    CursorOff();
    // Rows 24 and 25, column 1 (direct writes count from 0).
    FastWriteText(0, 23, barAttr, StatusBarLine(bar[0], now, left));
    FastWriteText(0, 24, barAttr, StatusBarLine(bar[1], now, left));
    CursorOn();

    SetWindowRows(1, 23);
    dos::SetTextAttr(attr);
    // A cursor that stood in the status rows is brought up to row 23, the last one in the
    // session's window.
    dos::GotoXY(col, row > 23 ? 23 : row);
}

// ---- sysop keys ----

void HandleSysopKey(uint8_t scanCode) {
    DoorSession& d = Door();
    if (!d.SysopKeysOn) return;
    // F1 to F4 and F10 are settled before the table is consulted, so a hook stored under their
    // codes is never called.
    if (scanCode >= scan::F1 && scanCode <= scan::F4) {
        d.StatusBarNumber = static_cast<uint8_t>(scanCode - scan::F1 + 1);
        DrawStatusBar();
        return;
    }
    if (scanCode == scan::F10) {
        Chat();
        return;
    }
    auto hook = d.SysopKeyHooks.find(scanCode);
    if (hook != d.SysopKeyHooks.end() && hook->second) hook->second();
}

void HangUpAndExit() {
    if (!Door().LocalMode) HangUp();
    dos::Halt(Door().HangupExitCode);
}

// Unlike HangUpAndExit, this leaves the caller's line connected; the exit code is the same.
void ForcedExit() { dos::Halt(Door().HangupExitCode); }

// ---- DOS shell ----

void DosShell() {
    DoorSession& d = Door();
    SendText("Sysop has exited to DOS, please wait . . .\r\n");
    ScreenImage saved;
    SaveScreen(saved);
    // The shell gets the status rows as well. After the screen is restored the window must shrink
    // again before the session writes, or its text would run into the status area.
    if (d.StatusBarOn) SetWindowRows(1, dos::kScreenRows);
    dos::ClrScr();
    dos::ConWriteLine("Type EXIT to return from DOS.");

    const int error = dos::RunCommandInterpreter();
    if (error != 0) {
        dos::ConWriteLine(error == 8 ? "Not Enough Memory" : "DOS Error.");
        dos::RefreshScreen();
        // Leaves the error readable for a moment, since RestoreScreen soon covers it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const std::string back = "Sysop has returned from DOS, Thank you for waiting.";
    SendText(back + "\r\n");
    dos::ConWriteLine(back);

    RestoreScreen(saved);
    if (d.StatusBarOn) SetWindowRows(1, 23);
    DrawStatusBar();
}

// ---- chat ----

void Chat() {
    DoorSession& d = Door();
    // Chat's own key wait still obeys sysop keys, so F10 pressed during a chat comes back here and
    // must not start a second one.
    if (d.InChat) return;
    d.InChat = true;
    const uint8_t fg = d.CurFg, bg = d.CurBg;
    const bool blink = d.CurBlink != 0;
    d.HotKeyWatch = false;
    d.OutputAborted = false;

    SetColour(12, 0, false);
    WriteLine();
    WriteLine("Hi, chat mode has been entered.");
    dos::ConWriteLine("Press ESC to exit chat mode.");
    SetColour(3, 0, false);

    const bool colours = d.AnsiOn || d.AvatarOn;
    int column = 1;
    std::string word;
    uint8_t lastSource = 2;  // neither side yet
    try {
        for (;;) {
            // 'word' holds what was typed since the last space. If "hel" reaches the limit, its
            // three letters are erased, written on the next line, and column becomes 3.
            if (column >= 77) {
                // Word wrap: the word goes to the next line with its cursor.
                for (size_t i = 0; i < word.size(); ++i) DoorEraseBack(' ');
                WriteLine();
                WriteText(word);
                column = static_cast<int>(word.size());
                word.clear();
            }
            uint8_t source = 0;
            const uint8_t key = GetKey(source);
            // Only the sysop's Esc ends the chat. The caller's passes on and, not being printable,
            // writes nothing.
            if (key == 27 && source == 1) break;
            if (colours && source != lastSource) SetColour(source == 1 ? 14 : 3, 0, false);
            lastSource = source;
            if (key == ' ') {
                word.clear();
            } else if (key == 13) {
                WriteLine();
                column = 1;
                continue;
            } else if (key == 8) {
                DoorEraseBack(' ');
                if (column > 1) --column;
                if (!word.empty()) word.pop_back();
                continue;
            }
            if (key >= 32 && key <= 126) {
                if (key != ' ') word += static_cast<char>(key);
                WriteText(std::string(1, static_cast<char>(key)));
                ++column;
            }
        }
    } catch (const InputExhausted&) {
        // The keyboard will never send Esc: chat ends as if it had.
    }

    WriteLine();
    SetColour(12, 0, false);
    WriteLine("Chat Mode Over.");
    if (!d.LocalMode) {
        PurgeInput();
        PurgeOutput();
    }
    SetColour(fg, bg, blink);
    // Chat may have interrupted another key wait, whose inactivity count starts afresh from here.
    StampActivity();
    d.InChat = false;
}

}  // namespace zav
