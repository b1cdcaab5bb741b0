// DESQview's installation check and time-slice release, with what stands in
// their place on the host: no DESQview, ever.
#include "zav/desqview.h"

#include <ctime>

#include "dos/stdout.h"
#include "zav/io/session.h"

namespace zav {

DesqviewState& Desqview() { return io::SessionRecord<DesqviewState>(&ResetDesqview); }

void ResetDesqview() { Desqview() = DesqviewState{}; }

namespace {

// DOS function 2Bh with CX:DX = "DESQ" would answer AL = FFh here.
std::optional<std::pair<uint8_t, uint8_t>> HostCheck() { return std::nullopt; }

// Stands for DESQview's pause call (API function 1000h), should a test make
// DESQview present: the rest of the slice is a short sleep, never a spin.
void HostPause() {
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
}

DesqviewCheck check = HostCheck;
void (*pause)() = HostPause;

}  // namespace

void DetectDesqview() {
    auto answer = check();
    if (!answer) return;  // absent: nothing changes
    Desqview().DvPresent = true;
    Desqview().DvVersion = (std::to_string(answer->first) + "." + std::to_string(answer->second)).substr(0, 4);
}

void DvPause() {
    if (Desqview().DvPresent) pause();
}

std::string DesqviewAnnouncement() {
    return "\xED DESQview " + Desqview().DvVersion + " Detected \xED";
}

void DesqviewStartup() {
    DetectDesqview();
    if (Desqview().DvPresent) {
        dos::StdWriteLine(DesqviewAnnouncement());
        // The video BIOS get-shadow-buffer call that follows on DOS has no
        // counterpart: the screen is the host's in-memory one either way.
    }
}

void SetDesqviewForTest(DesqviewCheck c, void (*p)()) {
    check = c ? c : HostCheck;
    pause = p ? p : HostPause;
}

}  // namespace zav
