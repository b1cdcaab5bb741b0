// CrashMail II, the real tosser that the netmail tests hand our messages
// to: where it is, a minimal setup of it around a scratch directory, and
// the messages of the type 2 packets it exports.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace testsupport {

// The crashmail program on the PATH, or "" when it is not installed.
std::string FindCrashmail();

// The scratch directories a setup of CrashMailPrefs uses below its
// directory: net (the *.msg netmail area), out, inb, tmp, pkt and bad.
void MakeCrashmailDirectories(const std::filesystem::path& dir);

// A minimal CrashMail setup in dir/crashmail.prefs: the AKA given, one
// *.msg netmail area (dir/net), all netmail sent straight to its
// destination, the kill-sent attribute honoured, a normal file attach left
// normal (not made direct); `extra` lines added at the end.
void WriteCrashmailPrefs(const std::filesystem::path& dir, const std::string& aka, const std::string& extra = "");

// CrashMail's SCAN with the setup of dir/crashmail.prefs, run in dir.
RunResult CrashmailScan(const std::string& crashmail, const std::filesystem::path& dir);

// One message of a type 2 packet, as CrashMail packs it.
struct PackedMsg {
    uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attr = 0;
    std::string to, from, subject, text;
};
std::vector<PackedMsg> ParsePacket(const std::string& bytes);

}  // namespace testsupport
