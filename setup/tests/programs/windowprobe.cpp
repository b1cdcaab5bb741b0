// Test program for the window stack as Setup draws it, watched in tmux:
// the desktop, a window whose title is longer than its frame, a second
// window over part of it, then both closed again. Each step writes
// "STEP n" on the status line and waits for a key.
//
//   windowprobe          the steps above
//   windowprobe mono     the whole of Setup (desktop, welcome, menu) on a
//                        monochrome adapter (BIOS video mode 7)
#include <string>

#include "dos/screen.h"
#include "shell.h"
#include "widgets.h"
#include "zav/io/windows.h"
#include "zav/startup.h"

namespace {

void Step(int n) {
    zav::io::WindowState saved;
    zav::io::SaveWindowState(saved);
    zav::io::RestoreWindowState(zav::io::WindowState{});
    zav::io::WriteAt(70, 25, "STEP " + std::to_string(n), 112);
    zav::io::RestoreWindowState(saved);
    zav::setup::WaitAnyKey();
}

}  // namespace

int main(int argc, char** argv) {
    zav::StartProgram(false);
    if (argc > 1 && std::string(argv[1]) == "mono") {
        dos::SetBiosVideoMode(7);
        zav::setup::RunSetup();
        return 0;
    }
    try {
        zav::setup::DrawDesktop();
        Step(0);
        zav::io::OpenWindow(10, 5, 40, 15, " A title much longer than this frame is wide ", 14, 30);
        zav::setup::SetColours(14, 1);
        zav::setup::ClearWindow();
        zav::setup::SayLine(" first window");
        Step(1);
        zav::io::OpenWindow(25, 10, 60, 20, " Second ", 15, 9);
        zav::setup::SetColours(7, 0);
        zav::setup::ClearWindow();
        zav::setup::SayLine(" second window");
        Step(2);
        zav::io::CloseWindow();
        Step(3);
        zav::io::CloseWindow();
        Step(4);
    } catch (const zav::setup::InputEnded&) {
        return 1;
    }
    return 0;
}
