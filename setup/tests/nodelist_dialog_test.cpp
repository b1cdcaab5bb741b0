// The node list editor driven in process as a sysop would: keys pushed
// ahead, NODES.CTL, NODES.BAK and the netmail compared byte for byte.
#include <gtest/gtest.h>

#include "connection_netmail.h"
#include "dialogs.h"
#include "setup_dialog_fixture.h"
#include "widgets.h"
#include "zav/io/windows.h"
#include "zav/netmail.h"
#include "zav/text.h"

namespace {

using namespace zav;
using namespace zav::setup;
using testsupport::NodesCtlEntry;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Each test writes the starting files, queues the whole run of answers with Type and then calls
// Run. The key string therefore has to match the questions one for one: a key too many fails in
// Run, and a key too few makes the dialog throw InputEnded.
class NodeListDialogTest : public setuptest::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        // The tests below lean on these two values: 1:100/1 is the sender expected in the
        // connection netmail, and ABC makes abc.rep the file that triggers the auto-send offer.
        WriteConfig("1:100/1", "ABC");
        // The parent has to exist for the test that lets the dialog create nodes\beta; only the
        // last path component is missing there.
        fs::create_directories(dir_ / "nodes");
    }
    // The directory of entry k, which exists.
    std::string NodeDir(int k) {
        // The directory is made in lower case but returned in the form the dialog stores: upper
        // case with a closing backslash. NodeDir(3) makes nodes/n3 and returns a path ending in
        // NODES\N3\, so entries can be compared byte for byte.
        fs::create_directories(dir_ / "nodes" / ("n" + std::to_string(k)));
        return UpperText(GameDir()) + "NODES\\N" + std::to_string(k) + "\\";
    }
    // Entries 1 to 5 run from 1:200/1, "BBS 1", B01 to 1:200/5, "BBS 5", B05, all with status N.
    // Their directories are created on the way, so an edit that keeps the directory is not stopped
    // by the missing-directory question.
    std::string Five() {
        std::string s;
        for (int k = 1; k <= 5; ++k)
            s += NodesCtlEntry("1:200/" + std::to_string(k), "BBS " + std::to_string(k), "B0" + std::to_string(k),
                       NodeDir(k), "N");
        return s;
    }
    // Leftover keys mean that the dialog ended early or skipped a question. They would also be
    // read by the next Run of the same test.
    void Run() {
        NodeListDialog();
        EXPECT_EQ(KeysLeft(), 0u) << "keys left over";
    }
    bool Says(const std::string& text) const { return Said().find(text) != std::string::npos; }
};

// After the code come three Enters, for the directory, the status and the save question, and x
// answers the any-key prompt. The old entry must stay in front unchanged, and the code typed as
// "be" is stored as BE. No ABC.REP exists here, so nothing is offered and the netmail directory
// stays empty.
TEST_F(NodeListDialogTest, AddAppendsFiveLinesWithoutABackup) {
    const std::string one = NodesCtlEntry("1:200/1", "BBS 1", "B01", NodeDir(1), "N");
    WriteFile(dir_ / "nodes.ctl", one);
    // A two-character code is taken as typed; an empty directory answer is
    // kept (an empty path counts as existing); the status starts on C.
    Type("A" "Beta BBS\r" "1:200/2\r" "be\r" "\r" "\r" "\r" "x");
    Run();
    EXPECT_EQ(Read("nodes.ctl"), one + NodesCtlEntry("1:200/2", "Beta BBS", "BE", "", "C"));
    EXPECT_FALSE(Exists("nodes.bak"));
    EXPECT_FALSE(Exists("nodes.$$$"));
    EXPECT_TRUE(Says("Add a BBS\r\n"));
    EXPECT_TRUE(Says(" Reminder:  The SysOp of Beta BBS must also configure\r\n"));
    EXPECT_TRUE(Says(" Also check that BE is Beta BBS's code.\r\n"));
    EXPECT_FALSE(Says("auto-send"));
    EXPECT_TRUE(Says("               <Press Any key>"));
    EXPECT_EQ(testsupport::ListDir(dir_ / "net").size(), 0u);
}

// The first Enter stands where other tests type A, so Add is the default action. Each \b removes
// the character already in the status field before the new answer is typed.
TEST_F(NodeListDialogTest, AddCreatesTheFileAndAsksAgainForABadStatus) {
    Type("\r" "Gamma\r" "2:5/6\r" "GAM\r" "\r" "\bx\r" "\b\r" "\bc\r" "\r" "x");
    Run();
    EXPECT_EQ(Read("nodes.ctl"), NodesCtlEntry("2:5/6", "Gamma", "GAM", "", "C"));
    // x and an empty answer ask again; c is stored as C.
    size_t asked = 0;
    // The search resumes one character past the start of the last match, so no prompt is counted
    // twice. The answers x, empty and c give three prompts.
    for (size_t at = 0; (at = Said().find(" [N]ormal\r\n", at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, 3u);
}

TEST_F(NodeListDialogTest, AutoSendOfferWritesTheConnectionNetmail) {
    // Messages 1 to 7 are taken, so the new one must become 8.msg.
    for (int n = 1; n <= 7; ++n) WriteFile(dir_ / "net" / (std::to_string(n) + ".msg"), std::string(190, 'x'));
    WriteFile(dir_ / "abc.rep", "rep");
    // Mail flag I: the C in the full field is taken back first.
    Type("A" "Vega\r" "2:250/17\r" "VEG\r" "\r" "\bI\r" "\r" "\r" "x");
    Run();
    EXPECT_EQ(Read("nodes.ctl"), NodesCtlEntry("2:250/17", "Vega", "VEG", "", "I"));
    EXPECT_TRUE(Says(" A file called ABC.REP was found in this directory.  Is ABC\r\n"
                     " your three letter code? And if so do you want the auto-send your\r\n"
                     " ABC.REP file to Vega? [Y/n]: "));
    EXPECT_TRUE(Says(" Message written and File attached. \r\n"));
    ASSERT_TRUE(Exists("net/8.msg"));
    const std::string bytes = ReadFile(dir_ / "net" / "8.msg");
    // The serial number is not predicted but read from the message. The searched text is 16
    // characters long: the \x01 byte, "MSGID:", a blank, the seven characters of 1:100/1 and
    // another blank. The eight characters from id + 16 are therefore the serial.
    const size_t id = bytes.find("\x01MSGID: 1:100/1 ");
    // This must stop the test: npos + 16 would wrap round to 15 and pick unrelated bytes as the
    // serial.
    ASSERT_NE(id, std::string::npos);
    NetAddress to, from;
    to.Zone = 2, to.Net = 250, to.Node = 17;
    from.Zone = 1, from.Net = 100, from.Node = 1;
    // The expected message is built with the connection's PID text, which lives in state shared
    // through Netmail(). It is cleared again below so that it does not reach later tests.
    Netmail().PidText = kConnectionPid;
    const std::string want = BuildNetmail(kConnectionTo, kConnectionFrom, GameDir() + "ABC.REP", to, from,
                                          MsgPriority::Crash, MsgKind::FileAttach, MsgFileFlag::None,
                                          true, true, dos::Now(), bytes.substr(id + 16, 8)) +
                             ConnectionText("1:100/1", "ABC");
    Netmail().PidText.clear();
    EXPECT_EQ(bytes, want);
    // The expected bytes above come from the program's own BuildNetmail and ConnectionText and
    // would follow a change there; this literal does not. The string is split after \x01 because
    // the F of FLAGS would otherwise be read as part of the hex escape.
    EXPECT_NE(bytes.find("\x01" "FLAGS IMM DIR\r\nThe SysOp of 1:100/1 has"), std::string::npos);
}

// No key follows the n, because after a refusal the dialog returns without its any-key prompt. A
// key added here would be left over and fail Run.
TEST_F(NodeListDialogTest, DecliningTheOfferEndsTheDialogAtOnce) {
    WriteFile(dir_ / "abc.rep", "rep");
    Type("A" "Vega\r" "2:250/17\r" "VEG\r" "\r" "\r" "\r" "n");
    Run();
    EXPECT_FALSE(Says("<Press Any key>"));
    EXPECT_TRUE(testsupport::ListDir(dir_ / "net").empty());
}

TEST_F(NodeListDialogTest, NoOfferWhenTheRepFileIsOnlyInTheGameDirectory) {
    fs::create_directories(dir_ / "game");
    WriteFile(dir_ / "game" / "abc.rep", "rep");
    std::string cfg = "\r\n1:100/1\r\n" + testsupport::DosPath(dir_ / "game", true) + "\r\n" + NetmailDir() +
                      "\r\n\r\nABC\r\n";
    for (int i = 7; i <= 24; ++i) cfg += "\r\n";
    WriteFile(dir_ / "zav.cfg", cfg);
    Type("A" "Vega\r" "2:250/17\r" "VEG\r" "\r" "\r" "\r" "x");
    Run();
    EXPECT_FALSE(Says("was found in this directory"));
    EXPECT_TRUE(testsupport::ListDir(dir_ / "net").empty());
}

TEST_F(NodeListDialogTest, AddCreatesAMissingDirectory) {
    const std::string path = GameDir() + "nodes\\beta";
    // The c is a single key without Enter; the two Enters after it are for the status and the save
    // question.
    Type("A" "Beta\r" "1:200/2\r" "BET\r" + path + "\r" "c" "\r" "\r" "x");
    Run();
    // The path is typed in lower case without a closing backslash and stored in upper case with
    // one. The "created" message shows it without the two characters of the drive and without the
    // closing backslash.
    const std::string normalised = UpperText(path) + "\\";
    EXPECT_TRUE(fs::is_directory(dir_ / "nodes" / "beta"));
    EXPECT_TRUE(Says("\r\n The directory " + normalised + " does NOT exist. \r\n"
                     " [U]se it any way, [R]e-Enter, [C]reate it : C\r\n"
                     " Directory: " + UpperText(path).substr(2) + " created. \r\n"
                     " Please check this is correct.  It will not work between drives.\r\n"));
    EXPECT_EQ(Read("nodes.ctl"), NodesCtlEntry("1:200/2", "Beta", "BET", normalised, "C"));
}

// A directory that cannot be made (its parent is missing) is reported and
// the directory question is asked again, in Add as in Edit.
TEST_F(NodeListDialogTest, ACreationThatFailsAsksForTheDirectoryAgain) {
    const std::string bad = GameDir() + "no\\such";
    const std::string good = NodeDir(9);
    // After the failed creation the good path is typed straight away, since the directory question
    // comes back by itself. That path exists, so no second question about it follows.
    Type("A" "Beta\r" "1:200/2\r" "BET\r" + bad + "\r" "c" + good + "\r" "\r" "\r" "x");
    Run();
    EXPECT_TRUE(Says(" [U]se it any way, [R]e-Enter, [C]reate it : C\r\n"
                     " Error Creating directory. \r\n"
                     " What is the unique path you wish to use for Beta?\r\n"));
    EXPECT_EQ(Read("nodes.ctl"), NodesCtlEntry("1:200/2", "Beta", "BET", good, "C"));

    const std::string one = Read("nodes.ctl");
    // In Edit the fields hold the old values, so Ctrl-Y is needed before each path, while a bare
    // Enter keeps the name, address, code and status. Edit has no save question, so the status is
    // the last answer.
    Type("E" "1\r" "\r" "\r" "\r" "\x19" + bad + "\r" "c" "\x19" + good + "\r" "\r");
    Run();
    EXPECT_TRUE(Says(" Error Creating directory. \r\n"
                     " BBS Files Storage Directory:\r\n"));
    EXPECT_EQ(Read("nodes.ctl"), one);
    // The good directory was typed in again, so the list is the same as before. A completed edit
    // still leaves a backup, even when it changed nothing.
    EXPECT_TRUE(Exists("nodes.bak"));
}

TEST_F(NodeListDialogTest, AMissingDirectoryUsedAnywayOrEnteredAgain) {
    // Keys other than U, R and C are shown and ignored; R asks again.
    Type("A" "Beta\r" "1:200/2\r" "BET\r" "\\nowhere\r" "xr" "\\nowhere2\r" "u" "\r" "\r" "x");
    Run();
    EXPECT_TRUE(Says(" [U]se it any way, [R]e-Enter, [C]reate it : X\r\nR\r\n"));
    // A path typed without a drive is stored with C: in front. Choosing U only records it; the
    // directory must not appear on disk.
    EXPECT_EQ(Read("nodes.ctl"), NodesCtlEntry("1:200/2", "Beta", "BET", "C:\\NOWHERE2\\", "C"));
    EXPECT_FALSE(fs::exists("/nowhere2"));
}

TEST_F(NodeListDialogTest, AddLeftEarlyOrNotSavedChangesNothing) {
    const std::string one = NodesCtlEntry("1:200/1", "BBS 1", "B01", NodeDir(1), "N");
    // The four rounds leave Add at an empty name, an empty address, an empty code, and with n at
    // the save question once all fields are filled.
    for (const std::string keys : {"A\r", "ABeta\r\r", "ABeta\r1:2/3\r\r", "ABeta\r1:2/3\rBET\r\r\rn"}) {
        SCOPED_TRACE(keys);
        WriteFile(dir_ / "nodes.ctl", one);
        Type(keys);
        Run();
        EXPECT_EQ(Read("nodes.ctl"), one);
        EXPECT_FALSE(Exists("nodes.bak"));
    }
}

TEST_F(NodeListDialogTest, EditOfEntryThreeOfFive) {
    const std::string five = Five();
    WriteFile(dir_ / "nodes.ctl", five);
    // The name replaced (Ctrl-Y clears the field), the address and the code
    // kept, the directory kept, the status changed to hold.
    Type("E" "3\r" "\x19Third BBS\r" "\r" "\r" "\r" "\x19h\r");
    Run();
    std::string want;
    for (int k = 1; k <= 5; ++k) {
        want += NodesCtlEntry("1:200/" + std::to_string(k), k == 3 ? "Third BBS" : "BBS " + std::to_string(k),
                      "B0" + std::to_string(k), NodeDir(k), k == 3 ? "H" : "N");
    }
    EXPECT_EQ(Read("nodes.ctl"), want);
    // The backup is the whole list as it stood before the edit, not only the changed entry.
    EXPECT_EQ(Read("nodes.bak"), five);
    EXPECT_FALSE(Exists("nodes.$$$"));
    EXPECT_TRUE(Says("3) BBS 3                                   (1:200/3)\r\n"));
    EXPECT_TRUE(Says("Which BBS to edit? : 3 BBS Name:\r\n> "));
}

// Edit insists on three characters, whereas Add takes a two-character code. Here xy is refused and
// xyz accepted, which gives two prompts.
TEST_F(NodeListDialogTest, EditAsksATwoCharacterCodeAgain) {
    const std::string five = Five();
    WriteFile(dir_ / "nodes.ctl", five);
    Type("E" "1\r" "\r" "\r" "\x19xy\r" "\x19xyz\r" "\r" "\r");
    Run();
    size_t asked = 0;
    for (size_t at = 0; (at = Said().find(" Three character code:\r\n", at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, 2u);
    // The first 20 characters are the address line (9), the name line (7) and XYZ with its
    // carriage return (4).
    EXPECT_EQ(Read("nodes.ctl").substr(0, 20), "1:200/1\r\nBBS 1\r\nXYZ\r");
}

TEST_F(NodeListDialogTest, ACancelledEditLeavesNoTrace) {
    const std::string five = Five();
    WriteFile(dir_ / "nodes.ctl", five);
    WriteFile(dir_ / "nodes.bak", "old backup");
    // An empty name cancels.
    Type("E" "4\r" "\x19\r");
    Run();
    EXPECT_EQ(Read("nodes.ctl"), five);
    EXPECT_EQ(Read("nodes.bak"), "old backup");
    EXPECT_FALSE(Exists("nodes.$$$"));
}

TEST_F(NodeListDialogTest, DeleteOfTheOnlyEntry) {
    const std::string one = NodesCtlEntry("1:200/1", "BBS 1", "B01", NodeDir(1), "N");
    WriteFile(dir_ / "nodes.ctl", one);
    WriteFile(dir_ / "nodes.bak", "older");
    // The number is the only answer; Delete asks for no confirmation.
    Type("D" "1\r");
    Run();
    EXPECT_EQ(Read("nodes.ctl"), "");
    // The backup from an earlier change is replaced by the list as it was just before the
    // deletion.
    EXPECT_EQ(Read("nodes.bak"), one);
    EXPECT_FALSE(Exists("nodes.$$$"));
    EXPECT_TRUE(Says("Delete a BBS\r\n\r\nPlease select the entry you wish to delete:\r\n"));
}

TEST_F(NodeListDialogTest, EntryNumbersThatNameNoEntry) {
    const std::string five = Five();
    for (const char* action : {"E", "D"}) {
        // With five entries, 6 is the first number past the end. The lone minus sign stands for
        // input that is no number at all.
        for (const char* number : {"0", "-", "6", "-1", "99"}) {
            SCOPED_TRACE(std::string(action) + number);
            WriteFile(dir_ / "nodes.ctl", five);
            // The collected output is emptied so that the message of an earlier round cannot
            // satisfy the check of this one.
            sink_ = {};
            Type(std::string(action) + number + "\r" + "\r");
            Run();
            EXPECT_TRUE(Says(std::string("? : ") + number +
                             "The BBS you chose to edit was not found.\r\n\r\nPress [Enter] to Continue: "));
            EXPECT_EQ(Read("nodes.ctl"), five);
            EXPECT_FALSE(Exists("nodes.bak"));
            EXPECT_FALSE(Exists("nodes.$$$"));
        }
    }
}

TEST_F(NodeListDialogTest, EditAndDeleteWithoutANodeList) {
    // The number is still asked for although there was nothing to list; the second Enter answers
    // the pause after the error. The edit must not create the list either.
    Type("E" "1\r" "\r");
    Run();
    EXPECT_TRUE(Says("ERROR: NODES.CTL not found.\r\n"));
    EXPECT_TRUE(Says(" ERROR: Could not open NODES.CTL\r\n\r\nPress [Enter] to Continue: "));
    EXPECT_FALSE(Exists("nodes.ctl"));
}

TEST_F(NodeListDialogTest, AnEmptyNumberOrQuitReturns) {
    const std::string five = Five();
    WriteFile(dir_ / "nodes.ctl", five);
    // In the last round z is no action and is passed over, and Q works in either case.
    for (const char* keys : {"E\r", "D\r", "q", "zQ"}) {
        Type(keys);
        Run();
    }
    EXPECT_TRUE(Says("Quit\r\n"));
    EXPECT_EQ(Read("nodes.ctl"), five);
    EXPECT_FALSE(Exists("nodes.bak"));
}

TEST_F(NodeListDialogTest, TheListingPausesBeforeEntryTen) {
    std::string twelve;
    for (int k = 1; k <= 12; ++k) twelve += NodesCtlEntry("1:1/" + std::to_string(k), "B", "BBB", "", "N");
    WriteFile(dir_ / "nodes.ctl", twelve);
    // The first Enter answers the pause after entry 9, the second is an empty number that leaves
    // Delete. Only the name is padded, so from entry 10 on the address moves one column to the
    // right.
    Type("D" "\r" "\r");
    Run();
    EXPECT_TRUE(Says("9) B                                       (1:1/9)\r\n"
                     "Press [Enter] to Continue: \r\n"
                     "10) B                                       (1:1/10)\r\n"));
    EXPECT_EQ(Read("nodes.ctl"), twelve);
}

TEST_F(NodeListDialogTest, TheEndOfInputLeavesEverythingAsItWas) {
    const std::string five = Five();
    // Edit: the keys end inside the edit; Add: before the save question.
    for (const char* keys : {"E3\r\x19Half", "E3\r\r\r\r\\missing\r", "ABeta\r1:2/3\rBET\r\r"}) {
        SCOPED_TRACE(keys);
        WriteFile(dir_ / "nodes.ctl", five);
        Type(keys);
        // The dialog is called directly because Run expects it to return. The exception must still
        // leave no window open, which the depth check below shows.
        EXPECT_THROW(NodeListDialog(), InputEnded);
        EXPECT_EQ(Read("nodes.ctl"), five);
        EXPECT_FALSE(Exists("nodes.bak"));
        EXPECT_FALSE(Exists("nodes.$$$"));
        EXPECT_EQ(io::WindowDepth(), 0);
    }
}

}  // namespace
