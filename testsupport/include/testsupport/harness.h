// Interactive code run in process: keys pushed into a queue, the 80 x 25
// screen's cells read back, and, for a door session, the bytes the caller
// was sent. Most dialog, prompt and editor behaviour is tested this way,
// without a terminal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "zav/io/keys.h"
#include "zav/io/sink.h"

namespace testsupport {

class UiHarness {
public:
    // A blank screen (attribute 7, whole-screen window, cursor home), an
    // empty window stack, the session records at their start values, a key
    // queue installed as the key source and the local console as the sink.
    UiHarness();
    // Puts back the local keyboard and console and resets the records again.
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    zav::io::QueuedKeys& Keys() { return keys_; }
    // Local keys: each CP437 byte as the key that types it.
    void Type(std::string_view cp437) { keys_.PushText(cp437); }
    void Press(zav::io::Key key) { keys_.Push(key); }

    // Screen cells, 1-based column and row.
    uint8_t Char(int col, int row) const;
    uint8_t Attr(int col, int row) const;
    // 'len' characters of a row from a column; Row gives all 80.
    std::string Text(int col, int row, int len) const;
    std::string Row(int row) const { return Text(1, row, 80); }
    // The whole screen, 25 rows of 80 characters, each ended by '\n'.
    std::string Screen() const;

    // A caller on COM1: a connected socket pair behind the FOSSIL stand-in,
    // the test holding the far end. After this the door kit can open port 0
    // and run a remote session in process.
    void ConnectCaller();
    // What the caller has been sent so far (reads what is waiting, does not
    // block), and everything since the connection.
    std::string CallerBytes();
    // Bytes the caller types, as they would arrive on the line.
    void CallerTypes(std::string_view bytes);
    // The caller hangs up (closes its end): carrier drops.
    void HangUpCaller();

private:
    zav::io::QueuedKeys keys_;
    int callerFd_ = -1;
    std::string callerSeen_;
};

}  // namespace testsupport
