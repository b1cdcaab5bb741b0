// A door program for the line tests: it runs the kit's start-up, opens
// COM1 through the FOSSIL stand-in and plays one fixed scenario, so that a
// test can see what the caller receives on each back end.
//
//   doorline_driver local|plain|ansi|avatar|both   the standard output run
//   doorline_driver echo     prompt "> ", read three characters, echo them,
//                            wait for the caller to hang up
//   doorline_driver hangup   send "bye", hang up, report the carrier
//   doorline_driver hot      leave the FOSSIL hot at exit
//   doorline_driver badport  open an unconfigured port (COM6)
//
// DOOR_SCREEN_DUMP=<file>: at the very end (after the kit's exit note) the
// in-memory screen is written there, one row per line as text, then one
// row per line as attribute bytes in hex.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "dos/runtime.h"
#include "dos/screen.h"
#include "zav/door.h"

namespace {

void DumpScreen(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const uint8_t* v = dos::VideoMemory();
    for (int r = 0; r < dos::kScreenRows; ++r) {
        std::string row;
        for (int c = 0; c < dos::kScreenCols; ++c) row += char(v[(r * dos::kScreenCols + c) * 2]);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        std::fprintf(f, "%s\n", row.c_str());
    }
    for (int r = 0; r < dos::kScreenRows; ++r) {
        for (int c = 0; c < dos::kScreenCols; ++c)
            std::fprintf(f, "%02X", v[(r * dos::kScreenCols + c) * 2 + 1]);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

bool WaitFor(bool (*condition)(), int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void StandardRun() {
    using namespace zav;
    WriteText("Hello");
    WriteLine(" caller");
    SetColour(3, 0, false);
    SetColour(3, 0, false);  // already current: nothing is sent
    WriteText("cyan");
    SetColour(12, 0, true);
    WriteNumber(-42);
    SetColour(7, 1, false);
    WriteNumberLine(100000);
    WriteText("ab");
    DoorEraseBack('.');
    DoorGotoXY(10, 5);
    WriteText("at 10,5");
    SendText("caller only");
    WriteLine();
    WriteText("\xCD\xBA");
    WriteLine();
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* dump = std::getenv("DOOR_SCREEN_DUMP")) {
        std::string path = dump;
        dos::AddExitHandler([path] { DumpScreen(path); });
    }
    zav::KitStartup(argc, argv);

    using zav::Door;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "badport") {
        if (!zav::OpenPort(5)) {
            dos::ConWriteLine("port failed");
            dos::Halt(11);
        }
        return 0;
    }
    Door().LocalMode = mode == "local";
    if (mode == "local") Door().AvatarOn = true;  // as a local session sets it
    if (mode == "ansi" || mode == "both") Door().AnsiOn = true;
    if (mode == "avatar" || mode == "both") Door().AvatarOn = true;
    if (!zav::OpenPort(0)) {
        dos::ConWriteLine("port failed");
        dos::Halt(11);
    }
    zav::SetLine(2400, 'N', 8, 1);

    if (mode == "local" || mode == "plain" || mode == "ansi" || mode == "avatar" || mode == "both") {
        StandardRun();
        return 0;
    }
    if (mode == "hot") {
        zav::WriteLine("staying");
        Door().LeaveFossilHot = true;
        return 0;
    }
    if (mode == "echo") {
        zav::WriteText("> ");  // the line is ready
        std::string got;
        while (got.size() < 3) {
            if (!WaitFor(zav::RemoteCharWaiting, 5000)) return 1;
            got += char(zav::ReadRemoteChar());
        }
        zav::WriteLine("[" + got + "]");
        if (!WaitFor([] { return !zav::CarrierPresent(); }, 5000)) return 2;
        dos::ConWriteLine("carrier lost");
        return 0;
    }
    if (mode == "hangup") {
        zav::WriteLine("bye");
        if (!zav::CarrierPresent()) return 3;
        zav::HangUp();
        dos::ConWriteLine(zav::CarrierPresent() ? "carrier still there" : "no carrier after hang-up");
        return 0;
    }
    return 9;
}
