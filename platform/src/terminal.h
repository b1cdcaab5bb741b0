// The host side of the local screen and keyboard: which devices they are,
// the terminal's raw mode, the renderer that shows the in-memory screen, and
// the plain text copy of console writes when no terminal exists.
//
// The renderer works in one of two ways. It starts as a teletype: console
// writes that only move forward along the lines (text, CR, LF, BS, a line
// wrap, a move within the row) are streamed to the terminal as they are, so a
// command-line tool's lines stay in the terminal's scroll-back as they would
// on a DOS screen. The first thing a teletype cannot show (clearing the
// screen, a window, a go-to into another row, a direct change of video
// memory) turns it into a full-screen renderer for the rest of the run: the
// terminal is cleared once and from then on each refresh sends only the cells
// that differ from the frame last sent.
#pragma once
#include <cstdint>
#include <string>

namespace dos::term {

// --- Devices -------------------------------------------------------------
// The terminal that shows the screen (-1: none).
int ScreenFd();
// Where keys come from (-1: no local keyboard) and whether it is a terminal
// (otherwise its bytes are read as they come, e.g. from a pipe).
int KeyFd();
bool KeyFdIsTty();
// True once a caller's line is registered: then the end of local input means
// "no key" instead of an endless Enter.
bool RemoteSession();
// Puts the keyboard terminal into raw mode (no echo, no line editing, Ctrl-S,
// Ctrl-Z and Ctrl-\ arrive as keys; Ctrl-C still interrupts). Idempotent.
void EnterRawMode();

// --- Echo of console writes, in the order they change the screen ----------
// Every run of echo calls is bracketed, so that direct changes of video memory
// between runs are noticed.
void BeginWrite();
void EndWrite();
void EchoChar(uint8_t ch, uint8_t attr);  // stored at the cursor; cursor one right
void EchoColumn(int col);                 // cursor moved within its row (CR, go-to)
void EchoLineFeed(int col);               // cursor one row down (scrolling if needed)
void EchoBackspace();                     // cursor one left
void EchoWrap(int col);                   // cursor to column 'col' of the next row
void EchoBell();
void EchoClearEol(uint8_t attr);
void EchoRowChange(int col);              // go-to into another row
void EchoClearScreen();
void EchoLayout();                        // a window other than the whole screen
void LineEnded();                         // a line end was written: worth showing soon

// --- The mouse pointer ------------------------------------------------------
// Where the terminal last reported the mouse (1-based cell). While the
// program has mouse reporting on, the full-screen renderer draws the
// pointer there as DOS mouse drivers draw their text cursor: character 4
// in the cell's own colours, over what the screen holds (video memory keeps
// its own character). A move makes a redraw pending.
void MovePointer(int col, int row);

// --- Refresh points ----------------------------------------------------------
void Refresh();          // now
// A resize, a continue or a move of the mouse pointer came that the next
// Refresh draws (a sleep that waits for keys must not begin while one is
// pending).
bool RedrawPending();
void RefreshIfDue();     // unless the last refresh was a moment ago
void Shutdown();         // last frame, terminal as it was found (re-armed by the next refresh)
void FlushPlainCopy();   // the pending plain-text line, as far as it goes

// Writes all bytes to a descriptor, retrying after interruptions.
void WriteAll(int fd, const char* data, size_t size);

}  // namespace dos::term

namespace dos {
// The DOS console device on the in-memory screen (screen.cpp): the whole
// screen, cells keep their attribute, tabs to the next multiple of eight.
void WriteDosConsole(const std::string& cp437);
}  // namespace dos
