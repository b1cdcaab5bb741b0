// ZAVEDIT: the door-mode empire editor, at the console or for the sysop
// calling in through the BBS.
//
//   ZAVEDIT                  local, the sysop at the console
//   ZAVEDIT drop-file-dir    remote, with DORINFO1.DEF from that directory
#include "dos/runtime.h"
#include "editor.h"
#include "zav/cli.h"
#include "zav/door.h"
#include "zav/startup.h"

namespace {

const char* const kUsage =
    "Usage: zavedit                 edit the empires of ZAV.DAT at the console\n"
    "       zavedit DROP-FILE-DIR   as a door, for the sysop calling in (DORINFO1.DEF there)\n"
    "       zavedit INFORMATION     show the door kit's information screen\n"
    "\n"
    "Run it in the game directory (the one holding ZAV.DAT). The caller's line is\n"
    "ZAV_FOSSIL_PORTn for COMn (stdio, tcp:HOST:PORT, tcp-listen:PORT, dev:/dev/ttyS0).\n"
    "Exit codes: 0 Esc at the letter prompt; 1 drop file or its directory missing;\n"
    "2 Alt-H or Alt-X; 3 no key for 3 minutes; 4 carrier lost; 5 time ran out;\n"
    "11 ZAV.DAT missing or no FOSSIL; 12 a remote caller who is not the sysop;\n"
    "13 no DORINFO1.DEF in the directory; 15 the empire not found again; 255 INFORMATION.\n";

}  // namespace

int main(int argc, char** argv) {
    zav::AnswerHelpOptions(argc, argv, "zavedit", kUsage);
    zav::StartProgram(true);
    zav::KitStartup(argc, argv);
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
    dos::Halt(zav::doored::RunEditor(params));
}
