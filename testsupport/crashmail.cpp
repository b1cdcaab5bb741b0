/*
 * Sets up and runs the external crashmail program in a scratch directory, then decodes the packets
 * it writes. The directories and the prefs file have to exist before CrashmailScan, which hands
 * that file to the program. ParsePacket works on bytes already in memory, so the caller loads the
 * packet first.
 */
#include "testsupport/crashmail.h"

#include <cstdlib>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

std::string FindCrashmail() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path p = fs::path(dir) / "crashmail";
        // An empty PATH entry is skipped instead of standing for the current directory.
        if (!dir.empty() && fs::exists(p)) return p.string();
    }
    return "";
}

void MakeCrashmailDirectories(const fs::path& dir) {
    for (const char* d : {"net", "out", "inb", "tmp", "pkt", "bad"}) fs::create_directories(dir / d);
}

// The AKA comes without a point, as ".0" is added here: 1:2/3 becomes 1:2/3.0. `extra` follows a
// finished line and brings its own line ends.
void WriteCrashmailPrefs(const fs::path& dir, const std::string& aka, const std::string& extra) {
    const std::string d = dir.string();
    WriteFile(dir / "crashmail.prefs",
              "SYSOP \"Sysop\"\n"
              "LOGFILE \"" + d + "/crashmail.log\"\n"
              "LOGLEVEL 3\n"
              "DUPEFILE \"" + d + "/dupes\" 200\n"
              "DUPEMODE IGNORE\n"
              "INBOUND \"" + d + "/inb\"\n"
              "OUTBOUND \"" + d + "/out\"\n"
              "TEMPDIR \"" + d + "/tmp\"\n"
              "CREATEPKTDIR \"" + d + "/tmp\"\n"
              "PACKETDIR \"" + d + "/pkt\"\n"
              "STATSFILE \"" + d + "/stats\"\n"
              "NODIRECTATTACH\n"
              "ALLOWKILLSENT\n"
              "AKA " + aka + ".0\n"
              "DOMAIN \"fidonet\"\n"
              "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + aka + ".0\n"
              "NETMAIL \"NETMAIL\" " + aka + ".0 MSG \"" + d + "/net\"\n"
              "AREA \"BAD\" " + aka + ".0 MSG \"" + d + "/bad\"\n" + extra);
}

RunResult CrashmailScan(const std::string& crashmail, const fs::path& dir) {
    RunOptions o;
    // The settings path is built from dir too, so dir should be absolute: a relative one would be
    // looked up below itself.
    o.cwd = dir;
    return Run(crashmail, {"SETTINGS", (dir / "crashmail.prefs").string(), "SCAN"}, o);
}

namespace {

// Low byte first: 0x34 0x12 gives 0x1234. The casts stop bytes from 0x80 up from extending their
// sign into the high byte. The caller makes sure that at + 1 is inside.
uint16_t Le(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

}  // namespace

std::vector<PackedMsg> ParsePacket(const std::string& b) {
    std::vector<PackedMsg> msgs;
    size_t at = 58;  // the packet header
    auto zstring = [&b, &at]() {
        const size_t end = b.find('\0', at);
        std::string s = b.substr(at, end - at);
        at = end + 1;
        return s;
    };
    // Each message opens with the word 2; another value or fewer than two bytes left ends the
    // packet.
    while (at + 2 <= b.size() && Le(b, at) == 2) {
        PackedMsg m;
        m.origNode = Le(b, at + 2);
        m.destNode = Le(b, at + 4);
        m.origNet = Le(b, at + 6);
        m.destNet = Le(b, at + 8);
        m.attr = Le(b, at + 10);
        // Seven words: the type, the five read above and one passed over.
        at += 14;
        zstring();  // date and time
        m.to = zstring();
        m.from = zstring();
        m.subject = zstring();
        m.text = zstring();
        msgs.push_back(m);
    }
    return msgs;
}

}  // namespace testsupport
