// A message with a text after its kludge lines, written by the same safe
// writer as every other message.
#include <gtest/gtest.h>

#include <string>

#include "dos/clock.h"
#include "dos/drives.h"
#include "testsupport/testsupport.h"
#include "zav/netmail.h"

namespace {

using namespace zav;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Writes messages with a text and checks that the file is the bytes of BuildNetmail followed by
// that text unchanged. The fixture holds the clock at one moment and uses the temporary folder
// itself as the netmail folder, so the expected message can be built again from the same time and
// settings.
class NetmailTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        dos::LoadDriveTable("C=/");
        Netmail().NetmailPath = testsupport::DosPath(dir_.path(), true);
        Netmail().PidText = "Test";
        dos::SetClockForTest(testsupport::Moment(2026, 12, 20, 9, 5, 7));
        // Read after the clock is fixed, so it is the moment the writer will stamp.
        when_ = dos::Now();
    }
    void TearDown() override {
        // Later tests in the same process would otherwise run on the fixed time.
        dos::SetClockForTest(std::nullopt);
        Netmail().NetmailPath.clear();
        Netmail().PidText.clear();
    }
    TempDir dir_;
    dos::DateTime when_;
};

TEST_F(NetmailTextTest, TheTextFollowsTheKludgesAsItStands) {
    // Seven messages are there already, so the new one must be number 8.
    for (int n = 1; n <= 7; ++n) WriteFile(dir_ / (std::to_string(n) + ".msg"), std::string(190, 'x'));
    const std::string text = "Hello there.  No line end and no terminator.";
    const NetmailWritten w =
        WriteNetmailWithText("To", "From", "C:\\X.REP", Address{1, 2, 3}, Address{1, 2, 4},
                             MsgPriority::Crash, MsgKind::FileAttach, MsgFileFlag::None, true,
                             true, text);
    ASSERT_FALSE(w.Failed);
    EXPECT_EQ(w.Path, Netmail().NetmailPath + "8.MSG");
    const std::string bytes = ReadFile(dir_ / "8.msg");
    const size_t id = bytes.find("\x01MSGID: 1:2/4 ");
    ASSERT_NE(id, std::string::npos);
    // The serial ends in random letters, so it is taken from the file, 14 bytes after the start of
    // the MSGID line.
    const std::string serial = bytes.substr(id + 14, 8);
    EXPECT_EQ(bytes, BuildNetmail("To", "From", "C:\\X.REP", Address{1, 2, 3}, Address{1, 2, 4},
                                  MsgPriority::Crash, MsgKind::FileAttach, MsgFileFlag::None,
                                  true, true, when_, serial) +
                         text);
    // Nothing is left under the temporary name.
    EXPECT_FALSE(fs::exists(dir_ / "zavmsg.$$$"));
}

TEST_F(NetmailTextTest, NoFolderWritesNothing) {
    Netmail().NetmailPath = testsupport::DosPath(dir_ / "missing", true);
    const NetmailWritten w = WriteNetmailWithText("To", "From", "S", Address{1, 2, 3}, Address{1, 2, 4},
                                                  MsgPriority::Normal, MsgKind::Plain,
                                                  MsgFileFlag::None, false, false, "text");
    EXPECT_TRUE(w.Failed);
    // The folder above stays empty, so neither the missing folder nor a stray file was made.
    EXPECT_TRUE(testsupport::ListDir(dir_.path()).empty());
}

}  // namespace
