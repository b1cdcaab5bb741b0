// Console operations of the local screen: cursor shapes, the line editors,
// direct video writes, keyboard peek and box frames.
#pragma once
#include <cstdint>
#include <string>

#include "zav/text.h"

namespace zav {

void CursorOff();
void CursorOn();
void EraseBack(uint8_t fill = ' ');
void PressEnter();
bool PeekKey(uint8_t& ch);
void FastWriteText(uint8_t col, uint8_t row, uint8_t attr, const std::string& text);
// The text segment that direct writes use: B000h when the BIOS video mode is
// 7 (monochrome), else B800h; and the memory behind a text segment.
uint16_t VideoSegment();
uint8_t* TextSegmentMemory(uint16_t segment);
bool ShareInstalled();
void DrawDoubleBox(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);

std::string InputText(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper,
                      bool mask, uint8_t maskChar, const std::string& tmpl, const CharSet& allowed);
std::string InputTextColor(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper,
                           bool mask, uint8_t background, uint8_t fillChar, uint8_t maskChar,
                           const std::string& initial, const std::string& tmpl,
                           const CharSet& allowed);

}  // namespace zav
