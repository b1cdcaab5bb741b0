// zavupgrd: converts CONFIG.ZAV in the current directory to the form of the
// newer game releases.
#include "upgrade.h"
#include "zav/startup.h"

int main() {
    zav::StartProgram(false);
    return zav::upgrade::UpgradeConfigFile();
}
