// zavclean: removes the game's transfer files that are no longer needed
// from the node directories and the routed-files directory.
#include "cleanup.h"

int main() { return zav::clean::RunCleanup(); }
