/*
 * Checks the decisions the packer makes before it packs or unpacks: which mode the command line
 * asks for, which destinations the pack list names, which startup file is missing and which file
 * sharing mode to use. The tests that touch files run inside a temporary directory made current,
 * because the functions under test are given no directory and look for the files by bare name.
 * Each such test builds the files it needs there and calls the function directly. A call that ends
 * the process is made in a child instead.
 */
#include "packer_driver.h"

#include <gtest/gtest.h>


#include "dos/drives.h"
#include "dos/files.h"
#include "testsupport/testsupport.h"

using namespace zav::pack;
namespace fs = std::filesystem;
using testsupport::ChildResult;
using testsupport::RunInChild;
using testsupport::WriteFile;

namespace {

// Makes an empty temporary directory the current one for each test. The current directory and the
// drive table belong to the whole process, so both are set again afterwards.
class InGameDir : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
        // Loaded after the change of directory, so that C: takes the new host directory as its
        // current one; TearDown keeps the same order.
        dos::LoadDriveTable("C=/");
    }
    void TearDown() override {
        // Leaves the temporary directory before tmp_ is destroyed.
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    testsupport::TempDir tmp_;
    fs::path old_;
};

}  // namespace

// The switch character and the letter after it decide, so "/pack" and "/Px" both pack. A bad first
// parameter is not made good by a later one: "/X" followed by "/P" stays invalid.
TEST(ParseModeTest, FirstParameterOnly) {
    const std::vector<std::pair<std::vector<std::string>, Mode>> cases = {
        {{}, Mode::Invalid},
        {{""}, Mode::Invalid},
        {{"/"}, Mode::Invalid},
        {{"-"}, Mode::Invalid},
        {{"P"}, Mode::Invalid},
        {{"U"}, Mode::Invalid},
        {{"/X"}, Mode::Invalid},
        {{"//P"}, Mode::Invalid},
        {{"\\P"}, Mode::Invalid},
        {{"xP"}, Mode::Invalid},
        {{" /P"}, Mode::Invalid},
        {{"/X", "/P"}, Mode::Invalid},
        {{"/P"}, Mode::Pack},
        {{"/p"}, Mode::Pack},
        {{"-p"}, Mode::Pack},
        {{"-P"}, Mode::Pack},
        {{"/pack"}, Mode::Pack},
        {{"/P", "/U"}, Mode::Pack},
        {{"/Px"}, Mode::Pack},
        {{"/U"}, Mode::Unpack},
        {{"-u"}, Mode::Unpack},
        {{"/Unpack"}, Mode::Unpack},
        {{"/u", "junk"}, Mode::Unpack},
        {{"/\x96"}, Mode::Unpack},  // the letter goes through UpCaseChar: u circumflex is U
    };
    for (const auto& [args, want] : cases) {
        // Brackets tell an empty parameter, shown as [], from no parameters at all, shown as
        // nothing.
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(ParseMode(args), want) << shown;
    }
}

TEST_F(InGameDir, MissingPackListListsEverything) {
    for (auto [z, n, f] : std::initializer_list<std::tuple<uint16_t, uint16_t, uint16_t>>{
             {2, 345, 67}, {0, 0, 0}, {65535, 65535, 65535}})
        EXPECT_TRUE(IsPackedDestination(z, n, f));
}

TEST_F(InGameDir, PackListMatchesTheAddressAnywhereInALine) {
    struct Case {
        std::string file;
        uint16_t zone, net, node;
        bool listed;
    };
    const std::string usual = "2:345/67,C\r\n1:100/200,H\r\n";
    // For the cut at 255, 240 filler characters and the 8 of 2:345/67 make 248, which still fits,
    // while 300 push the address out altogether.
    const std::vector<Case> cases = {
        {"", 2, 345, 67, false},              // an empty file lists nothing
        {"\r\n\r\n", 2, 345, 67, false},
        {usual, 2, 345, 67, true},
        {usual, 1, 100, 200, true},
        {usual, 2, 345, 6, true},             // by substring: 2:345/6 is in 2:345/67
        {usual, 2, 34, 67, false},
        {usual, 1, 345, 67, false},
        {usual, 12, 345, 67, false},
        {"12:345/67,C\r\n", 2, 345, 67, true},  // and 2:345/67 is in 12:345/67
        {"2:345/067,C\r\n", 2, 345, 67, false}, // numbers are written without leading zeros
        {"route 2:345/67.1 please\r\n", 2, 345, 67, true},
        {"2:345/67", 2, 345, 67, true},       // last line without CR LF
        {"1:1/1\n2:345/67\n", 2, 345, 67, true},
        {"65535:65535/65535,N\r\n", 65535, 65535, 65535, true},
        {"0:0/0\r\n", 0, 0, 0, true},
        {"2:345 / 67\r\n", 2, 345, 67, false},
        {std::string(300, 'x') + "2:345/67\r\n", 2, 345, 67, false},  // lines are cut at 255
        {std::string(240, 'x') + "2:345/67\r\n", 2, 345, 67, true},
        {"\x1A" "2:345/67\r\n", 2, 345, 67, false},                    // Ctrl-Z ends the text
        {std::string("\0\xFF\x01 2:345/67 \x7F", 14) + "\r\n", 2, 345, 67, true},
    };
    for (const auto& c : cases) {
        WriteFile(tmp_ / "ZAVPACK.CFG", c.file);
        EXPECT_EQ(IsPackedDestination(c.zone, c.net, c.node), c.listed)
            << c.zone << ":" << c.net << "/" << c.node << " in \"" << c.file << '"';
    }
}

TEST_F(InGameDir, PackListIsReadAfreshOnEveryCall) {
    WriteFile(tmp_ / "zavpack.cfg", "2:345/67,C\r\n");  // found whatever its case
    EXPECT_TRUE(IsPackedDestination(2, 345, 67));
    EXPECT_FALSE(IsPackedDestination(1, 1, 1));
    WriteFile(tmp_ / "zavpack.cfg", "1:1/1,C\r\n");
    EXPECT_FALSE(IsPackedDestination(2, 345, 67));
    EXPECT_TRUE(IsPackedDestination(1, 1, 1));
    fs::remove(tmp_ / "zavpack.cfg");
    // The last list named 1:1/1 alone, so true here can only come from the rule for a missing
    // list, not from remembered contents.
    EXPECT_TRUE(IsPackedDestination(2, 345, 67));
}

TEST_F(InGameDir, UnreadablePackListEndsWithCodeThree) {
    // A directory of that name exists for FileExists but is no text file.
    fs::create_directory(tmp_ / "ZAVPACK.CFG");
    // Answers with the kind of failure instead of ending the process. Either kind is accepted, and
    // the one found picks the message expected below.
    const PackList found = FindPackedDestination(2, 345, 67);
    EXPECT_TRUE(found == PackList::OpenFailed || found == PackList::ReadFailed);
    // IsPackedDestination exits on this failure, which would take the test program with it.
    const ChildResult r = RunInChild([] { IsPackedDestination(2, 345, 67); });
    EXPECT_EQ(r.exitCode, 3);
    if (found == PackList::OpenFailed)
        EXPECT_EQ(r.out, "\xFE ERROR: Could not open ZAVPACK.CFG correctly.\n");
    else
        EXPECT_EQ(r.out, "\xFE ERROR: Could not read ZAVPACK.CFG correctly.\n");
}

// The first missing name in the order ZAV.CFG, NODES.CTL, CONFIG.ZAV is reported, even when the
// later ones exist.
TEST_F(InGameDir, StartupFilesInTheirOrder) {
    EXPECT_EQ(MissingStartupFile(), "ERROR: ZAV.CFG not found!");
    WriteFile(tmp_ / "NODES.CTL", "");
    WriteFile(tmp_ / "CONFIG.ZAV", "");
    EXPECT_EQ(MissingStartupFile(), "ERROR: ZAV.CFG not found!");
    WriteFile(tmp_ / "zav.cfg", "");
    fs::remove(tmp_ / "NODES.CTL");
    EXPECT_EQ(MissingStartupFile(), "ERROR: NODES.CTL not found!");
    WriteFile(tmp_ / "Nodes.Ctl", "");
    fs::remove(tmp_ / "CONFIG.ZAV");
    EXPECT_EQ(MissingStartupFile(), "ERROR: CONFIG.ZAV not found!");
    fs::create_directory(tmp_ / "config.zav");  // only its existence counts
    EXPECT_EQ(MissingStartupFile(), "");
}

TEST(SharingModeTest, DenyNoneWhenSharingIsResident) {
    // 2 is DOS read/write access; deny-none adds 0x40, giving 0x42. Without resident sharing the
    // mode must stay 2.
    dos::SetFileMode(2);
    ChooseSharingMode();
    EXPECT_EQ(dos::FileMode(), dos::ShareResident() ? 0x42 : 2);
}
