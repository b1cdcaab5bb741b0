// A Linux tosser exports the connection netmail as it does the packer's
// messages: CrashMail II scans the netmail folder, lists the attached .REP
// file in a flow file and packs the message with its text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "connection_netmail.h"
#include "dos/clock.h"
#include "dos/drives.h"
#include "dos/hostpaths.h"
#include "testsupport/testsupport.h"
#include "zav/netmail.h"

namespace {

using namespace zav;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

std::string FindCrashmail() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path p = fs::path(dir) / "crashmail";
        if (!dir.empty() && fs::exists(p)) return p.string();
    }
    return "";
}

uint16_t Le(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// The messages of a type 2 packet: attribute, to, from, subject and text.
struct PackedMsg {
    uint16_t destNet = 0, destNode = 0, attr = 0;
    std::string to, from, subject, text;
};

std::vector<PackedMsg> ParsePacket(const std::string& b) {
    std::vector<PackedMsg> msgs;
    size_t at = 58;
    auto zstring = [&b, &at]() {
        const size_t end = b.find('\0', at);
        std::string s = b.substr(at, end - at);
        at = end + 1;
        return s;
    };
    while (at + 2 <= b.size() && Le(b, at) == 2) {
        PackedMsg m;
        m.destNode = Le(b, at + 4);
        m.destNet = Le(b, at + 8);
        m.attr = Le(b, at + 10);
        at += 14;
        zstring();
        m.to = zstring();
        m.from = zstring();
        m.subject = zstring();
        m.text = zstring();
        msgs.push_back(m);
    }
    return msgs;
}

class ConnectionCrashmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        crashmail_ = FindCrashmail();
        if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
        for (const char* d : {"net", "out", "inb", "tmp", "pkt", "bad"}) fs::create_directories(dir_ / d);
        dos::LoadDriveTable("C=/");
        dos::SetHostAttachPaths(true);
        // A message of the sysop's own holds number 1, which CrashMail never
        // exports.
        NetAddress own;
        own.Zone = 1, own.Net = 100, own.Node = 1;
        WriteFile(dir_ / "net" / "1.msg",
                  BuildNetmail("Sysop", "Sysop", "hello", own, own, MsgPriority::Normal, MsgKind::Plain,
                               MsgFileFlag::None, false, false, dos::Now(), "00000000"));
    }
    void TearDown() override { dos::SetHostAttachPaths(false); }

    testsupport::RunResult Scan() {
        const std::string d = dir_.path().string();
        WriteFile(dir_ / "crashmail.prefs",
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
                  "AKA 1:100/1.0\n"
                  "DOMAIN \"fidonet\"\n"
                  "ROUTE \"*:*/*.*\" \"*:*/*.*\" 1:100/1.0\n"
                  "NETMAIL \"NETMAIL\" 1:100/1.0 MSG \"" + d + "/net\"\n"
                  "AREA \"BAD\" 1:100/1.0 MSG \"" + d + "/bad\"\n");
        testsupport::RunOptions o;
        o.cwd = dir_.path();
        return testsupport::Run(crashmail_, {"SETTINGS", (dir_ / "crashmail.prefs").string(), "SCAN"}, o);
    }
    std::string Log() { return fs::exists(dir_ / "crashmail.log") ? ReadFile(dir_ / "crashmail.log") : ""; }

    std::string crashmail_;
    TempDir dir_;
};

TEST_F(ConnectionCrashmailTest, ExportedWithTheRepFileAndTheText) {
    WriteFile(dir_ / "abc.rep", "this BBS's rep file");
    GameConfig config = DefaultGameConfig();
    config.OwnAddress = "1:100/1";
    config.GameDir = testsupport::DosPath(dir_.path(), true);
    config.NetmailDir = testsupport::DosPath(dir_ / "net", true);
    config.BbsCode = "ABC";
    // Mail flag I: crash, so a .clo flow file and a .cut packet.
    const setup::ConnectionResult w =
        setup::WriteConnectionNetmail(config, config.GameDir + "ABC.REP", "1:250/17", 'I');
    ASSERT_EQ(w.Status, setup::ConnectionSent::Written);

    const auto r = Scan();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string log = Log();
    ASSERT_TRUE(fs::exists(dir_ / "out" / "00fa0011.clo")) << log;
    std::string line = ReadFile(dir_ / "out" / "00fa0011.clo");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ASSERT_FALSE(line.empty());
    if (line[0] == '^' || line[0] == '#' || line[0] == '~') line.erase(0, 1);
    EXPECT_EQ(fs::path(line).filename(), "abc.rep");
    ASSERT_TRUE(fs::exists(line)) << line;
    EXPECT_EQ(ReadFile(line), "this BBS's rep file");
    EXPECT_TRUE(fs::exists(dir_ / "abc.rep"));  // the original stays

    ASSERT_TRUE(fs::exists(dir_ / "out" / "00fa0011.cut")) << log;
    const std::vector<PackedMsg> msgs = ParsePacket(ReadFile(dir_ / "out" / "00fa0011.cut"));
    ASSERT_EQ(msgs.size(), 1u);
    const PackedMsg& m = msgs[0];
    EXPECT_EQ(m.destNet, 250);
    EXPECT_EQ(m.destNode, 17);
    EXPECT_EQ(m.to, "A Remote Solar System");
    EXPECT_EQ(m.from, "ZAV Setup v0.33");
    EXPECT_EQ(m.subject, "abc.rep");
    EXPECT_NE(m.text.find("\x01PID: ZAV v0.33\r"), std::string::npos);
    EXPECT_NE(m.text.find("\x01" "FLAGS IMM DIR\r"), std::string::npos);
    EXPECT_NE(m.text.find(setup::ConnectionText("1:100/1", "ABC")), std::string::npos);
    // Exported and killed; number 1 stays.
    EXPECT_EQ(testsupport::ListDir(dir_ / "net"), std::vector<std::string>{"1.msg"});
}

}  // namespace
