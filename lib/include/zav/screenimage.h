// Saving and restoring the 80 x 25 text screen with the cursor position. The
// unit keeps one image taken when the program starts, so that a program can
// leave the screen as it found it.
#pragma once
#include <cstdint>

#include "dos/screen.h"

namespace zav {

struct ScreenImage {
    uint8_t cells[dos::kScreenBytes] = {};  // character, attribute, in screen memory order
    uint8_t col = 1;                        // cursor column, 1-based
    uint8_t row = 1;                        // cursor row, 1-based
};

// The unit's state, reached through ScreenUnit(); ResetScreenUnit() puts
// it back to these start values.
struct ScreenUnitState {
    // Chosen by the start-up: B000h when the BIOS video mode is 7, else B800h.
    uint16_t ScreenSegment = 0xB800;
    bool IsMonochrome = false;
    // The image the start-up takes.
    ScreenImage StartupScreen;
};
ScreenUnitState& ScreenUnit();
void ResetScreenUnit();

// The start-up of the unit: chooses ScreenSegment and IsMonochrome, then
// saves the screen into StartupScreen.
void ScreenStartup();
void SaveScreen(ScreenImage& image);
void RestoreScreen(const ScreenImage& image);

}  // namespace zav
