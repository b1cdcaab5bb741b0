/*
 * Runs the start-up steps once: later calls return at the static flag, and the exit handler is
 * registered before the screen is captured.
 */
#include "zav/startup.h"

#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/stdout.h"
#include "zav/desqview.h"
#include "zav/screenimage.h"

namespace zav {

void StartProgram(bool probeDesqview) {
    static bool started = false;
    if (started) return;
    started = true;
    dos::AddExitHandler([] {
        dos::StdFlush();
        dos::ShutdownScreen();
    });
    ScreenStartup();
    if (probeDesqview) DesqviewStartup();
}

}  // namespace zav
