// The DOS standard output device. Stays redirectable: when standard output
// is not a terminal, the CP437 bytes go out as they are (translated to UTF-8
// only when the locale's character set is UTF-8), one LF per line end. When
// it is a terminal, the text is written at the cursor of the in-memory
// screen, as the DOS console device does, and shown by the renderer.
#pragma once
#include <string>

namespace dos {

void StdWrite(const std::string& cp437);
void StdWriteLine(const std::string& cp437 = "");
void StdFlush();

}  // namespace dos
