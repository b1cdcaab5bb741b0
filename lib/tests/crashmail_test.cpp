// A real tosser reads the messages we write: CrashMail II scans a *.msg
// netmail area holding messages made by WriteNetmail and exports them to a
// BinkleyTerm-style outbound (flow files .?lo and netmail packets .?ut).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/drives.h"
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

std::string DosDir(const fs::path& p) { return testsupport::DosPath(p, true); }

class CrashmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        crashmail_ = FindCrashmail();
        if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
        testsupport::MakeCrashmailDirectories(dir_.path());
        fs::create_directories(dir_ / "route");
        dos::LoadDriveTable("C=/");
        Netmail().NetmailPath = DosDir(dir_ / "net");
        Netmail().PidText = "ZAV Pack v1.00";
        Netmail().AlwaysIntl = true;
        Netmail().MarkSubject = false;
    }
    void TearDown() override {
        Netmail().NetmailPath.clear();
        Netmail().PidText.clear();
        Netmail().AlwaysIntl = true;
    }

    // CrashMail with our AKA 1:2/1.
    testsupport::RunResult Scan(const std::string& extra = "") {
        testsupport::WriteCrashmailPrefs(dir_.path(), "1:2/1", extra);
        return testsupport::CrashmailScan(crashmail_, dir_.path());
    }

    // A packet file in the routed-files directory, and a packet message for
    // it. The subject is the host path: what a Linux mailer can open.
    std::string Attach(const std::string& name, uint16_t node, MsgPriority priority) {
        const fs::path file = dir_ / "route" / name;
        WriteFile(file, "packet " + name);
        const NetmailWritten w =
            WriteNetmail("A Remote Solar System", "ZAV Pack v1.00", file.string(),
                         Address{1, 3, node}, Address{1, 2, 1}, priority, MsgKind::FileAttach,
                         MsgFileFlag::KillSent, false, false);
        EXPECT_FALSE(w.Failed);
        return w.Path;
    }

    std::string Log() { return fs::exists(dir_ / "crashmail.log") ? ReadFile(dir_ / "crashmail.log") : ""; }

    std::string crashmail_;
    TempDir dir_;
};

// CrashMail never exports the first message of a *.msg area (1.msg is its
// high-water mark file), so a message numbered 1 would never be sent. The
// writer therefore starts an empty folder at 2, which is exported.
TEST_F(CrashmailTest, FirstMessageIsNeverExported) {
    EXPECT_EQ(Attach("pkt00001.zav", 4, MsgPriority::Crash), Netmail().NetmailPath + "2.MSG");
    fs::rename(dir_ / "net" / "2.msg", dir_ / "net" / "1.msg");
    const auto r = Scan();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(testsupport::ListDir(dir_ / "out").empty()) << Log();
    EXPECT_TRUE(fs::exists(dir_ / "net" / "1.msg"));
}

TEST_F(CrashmailTest, TheFirstMessageOfAnEmptyFolderIsExported) {
    EXPECT_EQ(Attach("pkt00001.zav", 4, MsgPriority::Crash), Netmail().NetmailPath + "2.MSG");
    const auto r = Scan();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "00030004.clo")) << Log();
    EXPECT_TRUE(testsupport::ListDir(dir_ / "net").empty()) << Log();
}

TEST_F(CrashmailTest, ExportsAttachesWithTheirFlavour) {
    // No message takes number 1, which CrashMail would never export.
    struct Case {
        const char* file;
        uint16_t node;
        MsgPriority priority;
        const char* flow;    // flow file name for 1:3/node
        const char* packet;  // netmail packet of the same flavour
        uint16_t packedAttr;
    };
    const Case cases[] = {
        {"pktcrash.zav", 4, MsgPriority::Crash, "00030004.clo", "00030004.cut", 0x0013},
        {"pkthold.zav", 5, MsgPriority::Hold, "00030005.hlo", "00030005.hut", 0x0211},
        {"pktnorm.zav", 6, MsgPriority::Normal, "00030006.flo", "00030006.out", 0x0011},
    };
    for (const Case& c : cases) Attach(c.file, c.node, c.priority);
    const auto r = Scan();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string log = Log();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fs::exists(dir_ / "out" / c.flow)) << log;
        // The flow file names the attached file (CrashMail sends a copy it
        // keeps in its packet directory and deletes after sending: "^").
        std::string line = ReadFile(dir_ / "out" / c.flow);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        ASSERT_FALSE(line.empty());
        if (line[0] == '^' || line[0] == '#' || line[0] == '~') line.erase(0, 1);
        EXPECT_EQ(fs::path(line).filename(), c.file);
        ASSERT_TRUE(fs::exists(line)) << line;
        EXPECT_EQ(ReadFile(line), std::string("packet ") + c.file);

        ASSERT_TRUE(fs::exists(dir_ / "out" / c.packet)) << log;
        const std::vector<PackedMsg> msgs = ParsePacket(ReadFile(dir_ / "out" / c.packet));
        ASSERT_EQ(msgs.size(), 1u);
        const PackedMsg& m = msgs[0];
        EXPECT_EQ(m.destNet, 3);
        EXPECT_EQ(m.destNode, c.node);
        EXPECT_EQ(m.origNet, 2);
        EXPECT_EQ(m.origNode, 1);
        EXPECT_EQ(m.attr, c.packedAttr);
        EXPECT_EQ(m.to, "A Remote Solar System");
        EXPECT_EQ(m.from, "ZAV Pack v1.00");
        EXPECT_EQ(m.subject, c.file);
        EXPECT_NE(m.text.find("\x01INTL 1:3/" + std::to_string(c.node) + " 1:2/1\r"),
                  std::string::npos);
        EXPECT_NE(m.text.find("\x01MSGID: 1:2/1 "), std::string::npos);
        EXPECT_NE(m.text.find("\x01PID: ZAV Pack v1.00\r"), std::string::npos);
        EXPECT_NE(m.text.find("\x01" "FLAGS KFS\r"), std::string::npos);
    }
    // Sent messages with the kill-sent attribute are gone.
    EXPECT_TRUE(testsupport::ListDir(dir_ / "net").empty());
}

// Without an INTL line (AlwaysIntl off, one zone) CrashMail takes the zone
// of its own address, and the destination is still right.
TEST_F(CrashmailTest, SameZoneWithoutIntl) {
    Netmail().AlwaysIntl = false;
    WriteNetmail("Sysop", "Sysop", "hello", Address{1, 2, 1}, Address{1, 2, 1}, MsgPriority::Normal,
                 MsgKind::Plain, MsgFileFlag::None, false, false);
    Attach("pktzone.zav", 9, MsgPriority::Crash);
    const auto r = Scan();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "00030009.clo")) << Log();
    const std::vector<PackedMsg> msgs = ParsePacket(ReadFile(dir_ / "out" / "00030009.cut"));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text.find("INTL"), std::string::npos);
}

// A subject holding a DOS path reaches the flow file as it stands, with
// "/" for "\": a mailer on Linux cannot open C:/ZAV/ROUTE/... . Packet
// messages for a Linux mailer need a subject it can resolve.
TEST_F(CrashmailTest, DosPathSubjectIsPassedOnLiterally) {
    WriteNetmail("Sysop", "Sysop", "hello", Address{1, 2, 1}, Address{1, 2, 1}, MsgPriority::Normal,
                 MsgKind::Plain, MsgFileFlag::None, false, false);
    WriteNetmail("A Remote Solar System", "ZAV Pack v1.00", "C:\\ZAV\\ROUTE\\PKTABCDE.ZAV",
                 Address{1, 3, 7}, Address{1, 2, 1}, MsgPriority::Hold, MsgKind::FileAttach,
                 MsgFileFlag::KillSent, false, false);
    const auto r = Scan();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(fs::exists(dir_ / "out" / "00030007.hlo")) << Log();
    EXPECT_EQ(ReadFile(dir_ / "out" / "00030007.hlo"), "C:/ZAV/ROUTE/PKTABCDE.ZAV\n");
}

// With MSG_HIGHWATER CrashMail keeps the number of the last exported
// message in 1.msg and exports only higher numbers. Our numbering restarts
// after the highest message left in the folder, so once exported messages
// are killed (or the packer deletes the game's messages) a new message can
// get a number at or below the mark and is never exported.
TEST_F(CrashmailTest, HighWaterMarkHidesRenumberedMessages) {
    Attach("pkta.zav", 4, MsgPriority::Crash);
    Attach("pktb.zav", 5, MsgPriority::Crash);
    auto r = Scan("MSG_HIGHWATER\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "00030004.clo"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "00030005.clo"));
    // 1.msg is now CrashMail's mark; the exported messages are gone.
    EXPECT_EQ(testsupport::ListDir(dir_ / "net"), std::vector<std::string>{"1.msg"});
    MsgHeader mark;
    ASSERT_EQ(ReadMsgHeader(Netmail().NetmailPath + "1.MSG", mark), HeaderRead::Ok);
    EXPECT_FALSE(IsOutboundGameAttach(mark));

    EXPECT_EQ(Attach("pktc.zav", 6, MsgPriority::Crash), Netmail().NetmailPath + "2.MSG");
    r = Scan("MSG_HIGHWATER\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "00030006.clo")) << Log();
    EXPECT_TRUE(fs::exists(dir_ / "net" / "2.msg"));
}

}  // namespace
