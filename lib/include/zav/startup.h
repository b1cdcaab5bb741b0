// The run-time start-up that every program calls first thing in main.
#pragma once

namespace zav {

// In this order: installs the exit handler that shows the last screen and
// gives the terminal back (it is the first handler, so it runs last, after
// the handlers of the door kit and the program have written their lines);
// saves the text screen (ScreenStartup); probes DESQview when the program
// links that unit (DesqviewStartup), so that its announcement is not part of
// the saved image. Runs once; later calls do nothing.
void StartProgram(bool probeDesqview);

}  // namespace zav
