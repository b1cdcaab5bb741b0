// ZAVSETUP: the sysop's menu-driven installer for the game.
#include "shell.h"
#include "zav/door.h"
#include "zav/startup.h"

int main(int argc, char** argv) {
    zav::StartProgram(true);
    zav::KitStartup(argc, argv);
    zav::setup::RunSetup();
    return 0;
}
