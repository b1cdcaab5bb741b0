// The message that attaches a new packet, written ahead while the packet
// is made: what is numbered is what the destination's flag says at the
// time of numbering, and nothing of a message that is not sent is left.
#include "packet_message.h"

#include <gtest/gtest.h>

#include "dos/drives.h"
#include "testsupport/testsupport.h"
#include "zav/netmail.h"

namespace {

using namespace zav::pack;
namespace fs = std::filesystem;
using testsupport::ListDir;
using testsupport::WriteFile;

class PacketMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
        dos::LoadDriveTable("C=/");
        fs::create_directory(tmp_.path() / "NETMAIL");
        zav::ResetNetmailSettings();
        zav::Netmail().NetmailPath = testsupport::DosPath(tmp_.path() / "NETMAIL", true);
    }
    void TearDown() override {
        zav::ResetNetmailSettings();
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    void Flag(const std::string& flag) { WriteFile(tmp_.path() / "ZAVPACK.CFG", "1:2/3," + flag + "\r\n"); }
    uint16_t AttributeOf(const std::string& path) {
        zav::MsgHeader h;
        EXPECT_EQ(zav::ReadMsgHeader(path, h), zav::HeaderRead::Ok);
        return h.Attribute;
    }
    const PacketAddress to_{"C:\\ROUTE\\PKTAAAAA.ZAV", zav::Address{1, 2, 3}, zav::Address{1, 2, 1}, false};
    testsupport::TempDir tmp_;
    fs::path old_;
};

TEST_F(PacketMessageTest, NumberedWithTheFlagOfTheTimeOfNumbering) {
    const uint16_t crash = zav::MsgAttribute(zav::MsgPriority::Crash, zav::MsgKind::FileAttach);
    const uint16_t hold = zav::MsgAttribute(zav::MsgPriority::Hold, zav::MsgKind::FileAttach);
    PacketMessage message;

    Flag("C");
    message.Start(to_);
    const zav::NetmailWritten same = message.Place('C');
    ASSERT_FALSE(same.Failed);
    EXPECT_EQ(AttributeOf(same.Path), crash);

    // The flag changed while the packet was made: the message written
    // ahead goes, one with the new flag takes its place.
    message.Start(to_);
    Flag("H");
    const zav::NetmailWritten changed = message.Place('H');
    EXPECT_EQ(AttributeOf(changed.Path), hold);

    // No flag to be had ahead (no list at all): written when numbered.
    fs::remove(tmp_.path() / "ZAVPACK.CFG");
    message.Start(to_);
    const zav::NetmailWritten late = message.Place('C');
    EXPECT_EQ(AttributeOf(late.Path), crash);
    EXPECT_EQ(ListDir(tmp_.path() / "NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
}

TEST_F(PacketMessageTest, AMessageNotSentLeavesNothing) {
    Flag("N");
    {
        PacketMessage dropped;
        dropped.Start(to_);
        dropped.Drop();
        PacketMessage forgotten;  // a run that ends before numbering
        forgotten.Start(to_);
    }
    EXPECT_EQ(ListDir(tmp_.path() / "NETMAIL"), std::vector<std::string>{});
}

}  // namespace
