// DESQview: is the program running in a DESQview window, saying so, and
// giving up the time slice while waiting. DESQview does not exist on the
// host: the installation check answers "absent", so DvPresent stays false,
// DvVersion "0.00", nothing is announced and DvPause does nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zav {

// What the installation check found, reached through Desqview();
// ResetDesqview() puts it back to these start values.
struct DesqviewState {
    bool DvPresent = false;          // false at start
    std::string DvVersion = "0.00";  // at most 4 characters, "0.00" at start
};
DesqviewState& Desqview();
void ResetDesqview();

// The installation check: sets DvPresent and DvVersion when DESQview answers;
// changes nothing when it is absent.
void DetectDesqview();
// Gives up the rest of the time slice when DESQview runs; nothing otherwise.
void DvPause();
// The start-up of the unit: DetectDesqview, and when DESQview is present the
// announcement line on the standard output.
void DesqviewStartup();
// The announcement: character 237, " DESQview ", DvVersion, " Detected ",
// character 237.
std::string DesqviewAnnouncement();

// For tests: what the installation check answers (major and minor version,
// or none for absent) and what a pause does. Null restores the host's own.
using DesqviewCheck = std::optional<std::pair<uint8_t, uint8_t>> (*)();
void SetDesqviewForTest(DesqviewCheck check, void (*pause)());

}  // namespace zav
