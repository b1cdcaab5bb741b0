// The door-mode empire editor: the player list, the letter prompt, the
// account screen with its numbered menu, the twenty field editors, delete
// and undelete. Every screen goes through the door kit, so the remote
// sysop sees what the local screen shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zav/empire.h"

namespace zav::doored {

// The whole program after the kit's start-up: session start, banner,
// editing loop, the screen given back. Answers the exit code of a normal
// end (0); the other ends leave through the program's exit.
int RunEditor(const std::vector<std::string>& params);

// The pieces, for the program and its tests.
void ShowBanner();
void EditingLoop();
void ShowPlayers(zav::EmpireFile& file);

constexpr const char* kBannerTitle = " ZAV User Editor  -  Version 0.05";

}  // namespace zav::doored
