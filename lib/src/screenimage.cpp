// The screen image unit: a copy of text memory and the cursor.
#include "zav/screenimage.h"

#include <cstring>

#include "zav/console.h"
#include "zav/io/session.h"

namespace zav {

ScreenUnitState& ScreenUnit() { return io::SessionRecord<ScreenUnitState>(&ResetScreenUnit); }

void ResetScreenUnit() { ScreenUnit() = ScreenUnitState{}; }

void ScreenStartup() {
    ScreenUnit().IsMonochrome = dos::BiosVideoMode() == 7;
    ScreenUnit().ScreenSegment = ScreenUnit().IsMonochrome ? 0xB000 : 0xB800;
    SaveScreen(ScreenUnit().StartupScreen);
}

// The cursor is kept in screen coordinates (what the console reports while
// its window is the whole screen), so an image restores to the same place
// whatever window is set when it is put back.
void SaveScreen(ScreenImage& image) {
    int col, row;
    dos::GetHardwareCursor(col, row);
    image.col = static_cast<uint8_t>(col + 1);
    image.row = static_cast<uint8_t>(row + 1);
    std::memcpy(image.cells, TextSegmentMemory(ScreenUnit().ScreenSegment), dos::kScreenBytes);
}

void RestoreScreen(const ScreenImage& image) {
    std::memcpy(TextSegmentMemory(ScreenUnit().ScreenSegment), image.cells, dos::kScreenBytes);
    dos::SetHardwareCursor(image.col - 1, image.row - 1);
}

}  // namespace zav
