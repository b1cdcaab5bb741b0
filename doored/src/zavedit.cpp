// ZAVEDIT: the door-mode empire editor, at the console or for the sysop
// calling in through the BBS.
//
//   ZAVEDIT                  local, the sysop at the console
//   ZAVEDIT drop-file-dir    remote, with DORINFO1.DEF from that directory
#include "dos/runtime.h"
#include "editor.h"
#include "zav/door.h"
#include "zav/startup.h"

int main(int argc, char** argv) {
    zav::StartProgram(true);
    zav::KitStartup(argc, argv);
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
    dos::Halt(zavedit::RunEditor(params));
}
