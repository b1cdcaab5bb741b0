// ZAVSYSED [/N]: the local empire editor.
#include <string>
#include <vector>

#include "editor.h"
#include "zav/startup.h"

int main(int argc, char** argv) {
    zav::StartProgram(true);
    std::vector<std::string> args(argv + 1, argv + argc);
    return zav::sysed::RunEditor(args);
}
