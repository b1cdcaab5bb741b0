// The first netmail to a newly linked BBS: its fields, kludges, FLAGS words
// and text, byte for byte, and what is refused.
#include "connection_netmail.h"

#include <gtest/gtest.h>

#include "dialogs.h"
#include "dos/hostpaths.h"
#include "setup_dialog_fixture.h"
#include "zav/netmail.h"
#include "zav/text.h"

namespace {

using namespace zav;
using namespace zav::setup;
using setuptest::SetupDialogTest;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

TEST(ConnectionNetmail, Addresses) {
    struct Case {
        const char* text;
        // A refused row gives only the text and false; its numbers stay 0 and are not compared.
        bool ok;
        uint16_t zone = 0, net = 0, node = 0;
    };
    // Two rows fix the limit for the long zone: with 18 digits the "/" is one character too far,
    // with 17 digits it is the 20th and still found. The node has no such limit, so 24 digits pass
    // as long as the value fits 16 bits.
    const Case cases[] = {
        {"1:2/3", true, 1, 2, 3},
        {"2:250/17", true, 2, 250, 17},
        {"65535:65535/65535", true, 65535, 65535, 65535},
        {" 1: 2/ 3", true, 1, 2, 3},  // leading blanks of each part are skipped
        {"1:2/3.4", false},           // a point part
        {"", false},
        {"1/2:3", false},
        {"1:2", false},
        {"1:2/", false},
        {"x:2/3", false},
        {"1:2/3 ", false},
        {"65536:1/1", false},  // no 16-bit number
        {"-1:2/3", false},
        // The zone and net are looked for within the first 20 characters.
        {"000000000000000001:2/3", false},  // the "/" is the 21st character
        {"00000000000000001:2/3", true, 1, 2, 3},
        {"1:2/000000000000000000000003", true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = ParseNodeAddress(c.text);
        ASSERT_EQ(a.has_value(), c.ok);
        // A refused address has no value, so the optional must not be read below this line.
        if (!c.ok) continue;
        EXPECT_EQ(a->Zone, c.zone);
        EXPECT_EQ(a->Net, c.net);
        EXPECT_EQ(a->Node, c.node);
        EXPECT_EQ(a->Point, 0);
    }
}

TEST(ConnectionNetmail, Text) {
    // The own address goes in twice and the code once; "<Your Code>" is literal text that the
    // reader fills in.
    EXPECT_EQ(ConnectionText("1:100/1", "ABC"),
              "The SysOp of 1:100/1 has configured your system to be connected with his/her ZAV "
              "game.  The three character code you will need to configure for this system is: "
              "ABC.  You will need to send a <Your Code>.REP file back to 1:100/1 in order to "
              "complete the installation.  The file should be created in your ZAV directory the "
              "first time ZAV is run.  Remember to configure your three letter code in your "
              "ZAV.CFG file.  You can use the utility ZAVSetup to help you if you wish. Read the "
              "Documentation for more information. Thank you for playing ZAV.");
}

// Starts each test with a valid configuration and messages 1 to 7 in the netmail folder, so that
// the next message written must be number 8.
class ConnectionNetmailTest : public SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        WriteConfig("1:100/1", "ABC");
        for (int n = 1; n <= 7; ++n) WriteFile(dir_ / "net" / (std::to_string(n) + ".msg"), std::string(190, 'x'));
    }
    void TearDown() override {
        // Set by one test only, but reset for all, so that a test that stops at a failed assertion
        // does not leave host paths switched on for the next.
        dos::SetHostAttachPaths(false);
        SetupDialogTest::TearDown();
    }
    // Answers a fresh copy of the settings; a test can blank a field in it without touching
    // ZAV.CFG.
    GameConfig Config() {
        GameConfig c;
        LoadGameConfig(c);
        return c;
    }
    // The message as the netmail store builds it with the given serial.
    std::string Expected(const std::string& subject, MsgPriority priority, bool immediate,
                         const std::string& serial) {
        // BuildNetmail takes the PID line from the store's shared settings. The text is set for
        // this one call and put back, since the tests also check that WriteConnectionNetmail
        // leaves those settings empty.
        const std::string pid = Netmail().PidText;
        Netmail().PidText = "ZAV v0.33";
        std::string bytes = BuildNetmail("A Remote Solar System", "ZAV Setup v0.33", subject,
                                         Address{2, 250, 17}, Address{1, 100, 1}, priority,
                                         MsgKind::FileAttach, MsgFileFlag::None, true, immediate,
                                         dos::Now(), serial);
        Netmail().PidText = pid;
        // The text follows the built message directly, with no terminating zero.
        return bytes + ConnectionText("1:100/1", "ABC");
    }
    // The serial differs from message to message, so it is read from the written bytes and fed to
    // Expected; all other bytes are then compared against a message built independently.
    static std::string Serial(const std::string& bytes) {
        const size_t at = bytes.find("\x01MSGID: 1:100/1 ");
        // The marker is 16 characters long: the control byte, "MSGID: " with 7, the address with 7
        // and a blank. The 8 characters after it are the serial.
        return at == std::string::npos ? "" : bytes.substr(at + 16, 8);
    }
};

TEST_F(ConnectionNetmailTest, EightAfterOneToSevenForEveryMailFlag) {
    struct Case {
        char flag;
        MsgPriority priority;
        bool immediate;
        uint16_t attribute;
        const char* flags;
    };
    const Case cases[] = {
        {'N', MsgPriority::Normal, false, 0x0191, "\x01" "FLAGS DIR\r\n"},
        {'C', MsgPriority::Crash, false, 0x0193, "\x01" "FLAGS DIR\r\n"},
        {'H', MsgPriority::Hold, false, 0x0391, "\x01" "FLAGS DIR\r\n"},
        {'I', MsgPriority::Crash, true, 0x0193, "\x01" "FLAGS IMM DIR\r\n"},
    };
    const std::string attach = GameDir() + "ABC.REP";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        const ConnectionResult r = WriteConnectionNetmail(Config(), attach, "2:250/17", c.flag);
        ASSERT_EQ(r.Status, ConnectionSent::Written);
        // The path is reported as an upper-case DOS path, while the file on the host is 8.msg.
        EXPECT_EQ(r.Path, zav::UpperText(NetmailDir()) + "8.MSG");
        const std::string bytes = ReadFile(dir_ / "net" / "8.msg");
        // The word is stored low byte first at offset 186.
        EXPECT_EQ(bytes, Expected(attach, c.priority, c.immediate, Serial(bytes)));
        // The attribute word and the kludge lines, read straight from the bytes.
        EXPECT_EQ(static_cast<uint8_t>(bytes[186]) | (static_cast<uint8_t>(bytes[187]) << 8), c.attribute);
        EXPECT_NE(bytes.find(std::string("\x01INTL 2:250/17 1:100/1\r\n\x01MSGID: 1:100/1 ")), std::string::npos);
        EXPECT_NE(bytes.find(std::string("\r\n\x01PID: ZAV v0.33\r\n") + c.flags + "The SysOp of "), std::string::npos);
        EXPECT_EQ(bytes.back(), '.');  // no terminator after the text
        // Frees number 8 again for the next flag.
        fs::remove(dir_ / "net" / "8.msg");
    }
    // The store's settings are as they were.
    EXPECT_TRUE(Netmail().PidText.empty());
    EXPECT_TRUE(Netmail().NetmailPath.empty());
}

TEST_F(ConnectionNetmailTest, HostAttachPathsNameTheFileAsTheHostSpellsIt) {
    dos::SetHostAttachPaths(true);
    // The file has to exist in this spelling: the call names ABC.REP, and the subject must come
    // out as the host's abc.rep.
    WriteFile(dir_ / "abc.rep", "rep");
    const ConnectionResult r = WriteConnectionNetmail(Config(), GameDir() + "ABC.REP", "2:250/17", 'C');
    ASSERT_EQ(r.Status, ConnectionSent::Written);
    const std::string bytes = ReadFile(dir_ / "net" / "8.msg");
    // The subject is a field of 72 bytes that starts at offset 72, after the two name fields of 36
    // bytes.
    EXPECT_EQ(FieldText(reinterpret_cast<const uint8_t*>(bytes.data()) + 72, 72),
              (dir_ / "abc.rep").string());
}

// One condition is broken at a time, with the rest valid, so each status can only come from its
// own check. The count at the end shows that none of the calls left a message behind.
TEST_F(ConnectionNetmailTest, RefusalsWriteNothing) {
    const std::string attach = GameDir() + "ABC.REP";
    // A point address is refused even though its first three parts are valid.
    EXPECT_EQ(WriteConnectionNetmail(Config(), attach, "2:250/17.1", 'C').Status, ConnectionSent::BadAddress);
    GameConfig noOwn = Config();
    noOwn.OwnAddress.clear();
    EXPECT_EQ(WriteConnectionNetmail(noOwn, attach, "2:250/17", 'C').Status, ConnectionSent::BadAddress);
    GameConfig noNet = Config();
    noNet.NetmailDir.clear();
    EXPECT_EQ(WriteConnectionNetmail(noNet, attach, "2:250/17", 'C').Status, ConnectionSent::NoNetmailFolder);
    // A folder that is named but does not exist gets the same answer as an empty setting.
    noNet.NetmailDir = NetmailDir() + "GONE\\";
    EXPECT_EQ(WriteConnectionNetmail(noNet, attach, "2:250/17", 'C').Status, ConnectionSent::NoNetmailFolder);
    // 3 + 70 + 8 makes 81 characters, more than the 72 bytes of the subject field.
    EXPECT_EQ(WriteConnectionNetmail(Config(), "C:\\" + std::string(70, 'D') + "\\ABC.REP", "2:250/17", 'C').Status,
              ConnectionSent::SubjectTooLong);
    EXPECT_EQ(testsupport::ListDir(dir_ / "net").size(), 7u);
}

TEST_F(ConnectionNetmailTest, WhatTheSysopIsTold) {
    SendConnectionNetmail(GameDir() + "ABC.REP", "2:250/17", 'N');
    EXPECT_EQ(Said(), " Message written and File attached. \r\n");
    EXPECT_TRUE(Exists("net/8.msg"));
    // Said gives what the sink has gathered, so the sink is emptied before each further call.
    sink_ = {};
    SendConnectionNetmail(GameDir() + "ABC.REP", "2:250/17.3", 'N');
    EXPECT_EQ(Said(), " Error!! The address of the BBS you are trying to contact\r\n"
                      " is not configured properly.\r\n");
    // The folder goes while the configuration still names it; the message must then show the
    // configured path.
    fs::remove_all(dir_ / "net");
    sink_ = {};
    SendConnectionNetmail(GameDir() + "ABC.REP", "2:250/17", 'N');
    EXPECT_EQ(Said(), " ERROR: Netmail path not found.\r\n" + NetmailDir() + "\r\n");
}

}  // namespace
