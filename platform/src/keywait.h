// The keyboard's part of waits that sleep on the local keyboard and another
// descriptor (the caller's line) at once.
#pragma once

namespace dos::detail {

// Sleeps at most 'ms' milliseconds (-1: without end) until a local key is
// waiting (true) or 'otherFd' is readable or hung up ('otherReady', false
// answered). An 'otherFd' of -1 waits on the keyboard alone.
bool WaitForKeyOrInput(int otherFd, int ms, bool& otherReady);

}  // namespace dos::detail
