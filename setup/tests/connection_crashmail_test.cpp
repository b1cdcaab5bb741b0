// A Linux tosser exports the connection netmail as it does the packer's
// messages: CrashMail II scans the netmail folder, lists the attached .REP
// file in a flow file and packs the message with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_netmail.h"
#include "dos/clock.h"
#include "dos/drives.h"
#include "dos/hostpaths.h"
#include "testsupport/crashmail.h"
#include "testsupport/testsupport.h"
#include "zav/netmail.h"

namespace {

using namespace zav;
using testsupport::FindCrashmail;
using testsupport::PackedMsg;
using testsupport::ParsePacket;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// The order matters here: SetUp makes the folders and the first message, the test writes its own
// mail, and only then does Scan write the preferences and start CrashMail.
class ConnectionCrashmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        crashmail_ = FindCrashmail();
        // GTEST_SKIP returns from SetUp and the test body is not run; TearDown still is.
        if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
        testsupport::MakeCrashmailDirectories(dir_.path());
        // C: stands for the host's root, so a DOS path made from the temporary directory leads
        // back to the same host files.
        dos::LoadDriveTable("C=/");
        // The setting outlives the fixture object, hence TearDown. With it the attach subject
        // names the file as the host spells it, abc.rep, although the test passes ABC.REP.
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
        testsupport::WriteCrashmailPrefs(dir_.path(), "1:100/1");
        return testsupport::CrashmailScan(crashmail_, dir_.path());
    }
    // Empty while there is no log, so that a failed scan still ends in the assertion's own
    // message.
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
    // The name is net and node as four hex digits each: 250 is 00fa and 17 is 0011.
    ASSERT_TRUE(fs::exists(dir_ / "out" / "00fa0011.clo")) << log;
    std::string line = ReadFile(dir_ / "out" / "00fa0011.clo");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ASSERT_FALSE(line.empty());
    // A flow line may begin with one mark that says what becomes of the file once sent; the path
    // follows it.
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
    // The packet carries the bare name, though the message was written with the whole path.
    EXPECT_EQ(m.subject, "abc.rep");
    EXPECT_NE(m.text.find("\x01PID: ZAV v0.33\r"), std::string::npos);
    // The literal is split because F is a hex digit: in one piece the escape would swallow it.
    EXPECT_NE(m.text.find("\x01" "FLAGS IMM DIR\r"), std::string::npos);
    EXPECT_NE(m.text.find(setup::ConnectionText("1:100/1", "ABC")), std::string::npos);
    // Exported and killed; number 1 stays.
    EXPECT_EQ(testsupport::ListDir(dir_ / "net"), std::vector<std::string>{"1.msg"});
}

}  // namespace
