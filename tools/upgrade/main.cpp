// zavupgrd: converts CONFIG.ZAV in the current directory to the form of the
// newer game releases.
#include "upgrade.h"

int main() { return zav::upgrade::UpgradeConfigFile(); }
