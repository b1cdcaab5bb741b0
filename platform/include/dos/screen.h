// The in-memory 80 x 25 text screen that stands for video memory, with the
// Turbo Pascal CRT-style console on top of it (window, cursor, text
// attribute, scrolling), and its renderer to the user's terminal.
//
// Programs change only this memory; the renderer shows it on the terminal
// (when there is one) at sensible moments: before waiting for a key and at
// exit, or when RefreshScreen is called. Without a terminal, text written
// through the console (ConWrite) goes to standard output as plain lines, so
// what the program would have shown stays readable.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenCols * kScreenRows * 2;  // 4,000

// Character and attribute bytes in screen memory order (B800:0000).
uint8_t* VideoMemory();

// The BIOS video mode byte (0040:0049): 3 (colour text) unless set; 7 means
// monochrome. Settable so that tests can play a monochrome adapter.
int BiosVideoMode();
void SetBiosVideoMode(int mode);

// Hardware cursor (0-based screen cell) and its shape (BIOS set cursor type).
void SetHardwareCursor(int col, int row);
void GetHardwareCursor(int& col, int& row);
void SetCursorShape(uint8_t start, uint8_t end);  // start bit 5 hides it
void GetCursorShape(uint8_t& start, uint8_t& end);

// CRT console: coordinates are 1-based and relative to the current window.
void SetWindow(int x1, int y1, int x2, int y2);   // absolute, 1-based, inclusive
void GetWindow(int& x1, int& y1, int& x2, int& y2);
void GotoXY(int x, int y);
int WhereX();
int WhereY();
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
void TextColor(int colour);        // 0..15 (+128 blink)
void TextBackground(int colour);   // 0..7
void ClrScr();                     // window filled with spaces in TextAttr
void ClrEol();
// Writes at the cursor in TextAttr: CR, LF, BS and BEL act as on the DOS
// console; the window scrolls up at its bottom.
void ConWrite(const std::string& cp437);
void ConWriteLine(const std::string& cp437 = "");

// True when a local terminal shows the screen (standard output or the
// controlling terminal is a tty and it is not the caller's line).
bool HasLocalTerminal();
// Sends what changed since the last refresh to the terminal; no-op without one.
void RefreshScreen();
// Leaves the terminal as it found it (called at exit). Also usable before
// handing the terminal to a child (a DOS shell): the next refresh or key read
// takes it back; call RedrawScreen when the child has drawn on it.
void ShutdownScreen();
// Clears the terminal and draws the whole screen again (after a child
// program used the terminal); no-op without one.
void RedrawScreen();

// The caller's line of a remote session (the descriptors the line stand-in
// reads and writes; -1 for none). From then on neither the renderer nor the
// keyboard uses a device that is the caller's line, the plain text copy of
// console writes stays off the caller's standard output, and the end of
// local input means "no local key" rather than an endless Enter.
void SetCallerLine(int inFd, int outFd);

// For a run whose standard output carries the program's data (a board
// sent to standard output): the plain text copy of the screen, made when
// there is no terminal, goes to standard error instead, so that standard
// output holds exactly that data. Call before the first console output.
void KeepScreenCopyOffStandardOutput();

// For tests: the keyboard reads 'keyFd', the renderer draws on 'screenFd' and
// the plain text copy goes to 'plainCopyFd' (-1 for none of each), instead of
// the devices found by looking at standard input, output and /dev/tty.
void SetLocalTerminalForTest(int keyFd, int screenFd, int plainCopyFd);
// For tests: blank screen in attribute 7, whole-screen window, cursor at the
// top left, normal cursor shape, colour video mode.
void ResetScreenForTest();

// CP437 <-> UTF-8 for what is shown to a person.
std::string Cp437ToUtf8(const std::string& cp437);
std::string Utf8ToCp437(const std::string& utf8);   // unknown code points become '?'
bool LocaleIsUtf8();

}  // namespace dos
