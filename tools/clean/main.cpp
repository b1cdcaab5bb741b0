// zavclean: removes the game's transfer files that are no longer needed
// from the node directories and the routed-files directory.
#include "cleanup.h"
#include "zav/startup.h"

int main() {
    zav::StartProgram(false);
    return zav::clean::RunCleanup();
}
