// Turning the bytes a terminal sends into BIOS key pairs. A pure function over
// a byte buffer, so that its table of sequences can be tested row by row.
#pragma once
#include <cstddef>
#include <string_view>

#include "dos/keyboard.h"
#include "dos/mouse.h"

namespace dos::keys {

struct DecodeOptions {
    bool utf8 = false;       // bytes from 128 up are UTF-8 (else CP437 as they are)
    bool lfIsEnter = false;  // a file or pipe of keys: LF is Enter, not Ctrl-Enter
    bool mouse = false;      // mouse reporting is on: SGR mouse reports are mouse keys
};

struct Decoded {
    enum Kind {
        kKey,       // 'key' taken from the first 'used' bytes
        kNeedMore,  // the bytes start a sequence that more bytes may finish
        kSkip,      // 'used' bytes that stand for no key (an unknown sequence)
    } kind = kNeedMore;
    BiosKey key;
    size_t used = 0;
    MouseEvent mouse;  // when 'key' is the mouse key (0, kMouseScan)
    // A mouse report of any kind (a press, a release, a move): where the
    // pointer is now, in mouse.col and mouse.row.
    bool pointer = false;
};

// Decodes the key at the start of 'bytes' (not empty). With 'final' set no
// more bytes are coming soon (the Esc wait is over, or the input ended): a
// sequence cut short is then decided with what there is, so a lone ESC is the
// Esc key and ESC followed by a letter is Alt+letter.
Decoded DecodeKey(std::string_view bytes, bool final, const DecodeOptions& options);

// BIOS pair for an ASCII character typed as itself (US keyboard scan codes).
BiosKey AsciiKey(unsigned char ch, bool lfIsEnter);

}  // namespace dos::keys
