// Console operations of the local screen: cursor shapes, the line editors,
// direct video writes, keyboard peek and box frames. The line editors, the
// Enter prompt and the peek read the program's key source and echo to its
// sink (zav/io): the local keyboard and console unless another is set.
#pragma once
#include <cstdint>
#include <string>

#include "zav/text.h"

namespace zav {

namespace io {
class KeySource;
class OutputSink;
}  // namespace io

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

// The one-line editor behind InputText and InputTextColor, for any key
// source and sink (the door's line editor is the same editor with the
// door's keys and output).
struct LineEditOptions {
    uint8_t maxLen = 255;
    bool capitaliseWords = false;  // the first letter and each after a space
    bool capitaliseAfterFour = false;  // ... and after the digit 4 (the door editor's rule)
    bool forceLower = false;
    bool forceUpper = false;
    bool mask = false;
    uint8_t maskChar = ' ';
    std::string tmpl;      // non-space characters are literals the editor inserts
    CharSet allowed = FullSet();  // the full set means the printable characters
    uint8_t fill = ' ';    // what erasing leaves
};
// Edits from 'start' (already shown) until Enter; extended keys are
// ignored. Nothing is written after the last key.
std::string EditLine(io::KeySource& keys, io::OutputSink& out, const LineEditOptions& options,
                     std::string start = {});

std::string InputText(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper,
                      bool mask, uint8_t maskChar, const std::string& tmpl, const CharSet& allowed);
std::string InputTextColor(uint8_t maxLen, bool capitaliseWords, bool forceLower, bool forceUpper,
                           bool mask, uint8_t background, uint8_t fillChar, uint8_t maskChar,
                           const std::string& initial, const std::string& tmpl,
                           const CharSet& allowed);

}  // namespace zav
