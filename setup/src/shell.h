// The frame of the program: the desktop, the welcome window, the main menu
// and the support window.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zav::setup {

// The processor class the status line names: 1 8088/8086, 2 80286,
// 3 80386DX, -3 80386SX, 4 80486.
int16_t DetectCpu();
std::string CpuText(int16_t cpuClass);  // " on a 80486" and the others

// Title line, patterned background, status line; forgets every window.
void DrawDesktop();
void ShowWelcome();
void ShowSupport();

// The nine rows as the menu shows them now (rows 5 and 6 follow the files).
std::array<std::string, 9> MenuRows();
// Shows the menu until a key means quit, then the closing lines.
void MainMenu();
// The selected row (1..9), kept from one showing of the menu to the next.
int MenuSelection();
void SetMenuSelection(int row);

// The whole run after the start-up: desktop, welcome, menu, closing lines.
// With the keys exhausted it ends as Esc at the menu would.
void RunSetup();

}  // namespace zav::setup
