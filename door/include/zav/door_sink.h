// The door session's output sink: the kit's output operations, so every
// write reaches the local screen and, in a remote session, the caller in
// the caller's graphics mode (plain, ANSI or AVATAR). Its pause is the
// Enter prompt of every sink, on keys from io::Keys(): a door program
// installs its DoorKeys there (io::SetKeys) for the caller to answer it.
#pragma once
#include "zav/io/sink.h"

namespace zav {

class DoorSink final : public io::OutputSink {
public:
    void Write(std::string_view cp437) override;           // WriteText
    void WriteLine(std::string_view cp437 = {}) override;  // WriteLine
    void SetColour(uint8_t fg, uint8_t bg, bool blink) override;
    void GotoXY(int col, int row) override;                // DoorGotoXY
    void EraseBack(uint8_t fill = ' ') override;           // DoorEraseBack
};

}  // namespace zav
