// The route editor driven in process as a sysop would: ROUTE.CFG made from
// the node list, then routed, each compared byte for byte with ROUTE.BAK.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "setup_dialog_fixture.h"
#include "widgets.h"
#include "zav/io/windows.h"

namespace {

using namespace zav::setup;
using testsupport::NodesCtlEntry;
using testsupport::WriteFile;
namespace fs = std::filesystem;

// Builds one block as the dialog is expected to write it, CR LF after every line. With `routed`
// empty the block is six lines. With an address, a second "?" line follows the block's own, so
// Block("Alpha", "1:100/1", "1:200/1", "C", "1:200/2") carries "?1:200/1" and then "?1:200/2".
std::string Block(const std::string& name, const std::string& aka, const std::string& addr,
                  const std::string& flag, const std::string& routed = "") {
    return "; " + name + "\r\n*" + aka + "\r\n%" + addr + "\r\n#" + flag + "\r\n?" + addr + "\r\n" +
           (routed.empty() ? "" : "?" + routed + "\r\n") + ";\r\n";
}

// The date is the fixture's fixed clock, 5 March 2027, written month first. The misspelling in the
// third line belongs to the expected bytes and must stay as the dialog writes it.
const std::string kHeader =
    "; Route.CFG file created by ZAV Setup - 03-05-27\r\n"
    "; Please note that comments will not be updated by ZAVSetup\r\n"
    "; If a comment is incorect then it is up to you to change it.\r\n"
    "; Comments won't affect the game in any way.\r\n"
    ";\r\n";
const std::string kEnd = "; End of File\r\n";

class RouteDialogTest : public setuptest::SetupDialogTest {
protected:
    // The base fixture makes the directory but no ZAV.CFG, so it is written here. Its address
    // 1:100/1 is the AKA the dialog offers first, and the order of the three entries gives the
    // numbers 1 to 3 typed in the tests.
    void SetUp() override {
        SetupDialogTest::SetUp();
        WriteConfig("1:100/1", "ABC");
        WriteFile(dir_ / "nodes.ctl", NodesCtlEntry("1:200/1", "Alpha", "ALP", "", "C") +
                                          NodesCtlEntry("1:200/2", "Beta", "BET", "", "H") +
                                          NodesCtlEntry("1:200/3", "Gamma", "GAM", "", "N"));
    }
    // Runs the dialog to its normal end. A key left over means it asked fewer questions than the
    // test typed for, and a depth other than 0 means a window was left open. Runs that end in an
    // exception call RouteDialog directly instead.
    void Run() {
        RouteDialog();
        EXPECT_EQ(KeysLeft(), 0u) << "keys left over";
        EXPECT_EQ(zav::io::WindowDepth(), 0);
    }
    bool Says(const std::string& text) const { return Said().find(text) != std::string::npos; }
    // Moves on by one character after a match, so overlapping matches count too. The text searched
    // is everything said since the test began, over several runs if there were any.
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (size_t at = 0; (at = Said().find(text, at)) != std::string::npos; ++at) ++n;
        return n;
    }
};

// Must stay below kHeader and kEnd: objects of one source file are initialised in the order they
// are defined, and this one is built from both.
const std::string kThree = kHeader + Block("Alpha", "1:100/1", "1:200/1", "C") +
                           Block("Beta", "1:100/1", "1:200/2", "H") +
                           Block("Gamma", "1:100/1", "1:200/3", "N") + kEnd;

TEST_F(RouteDialogTest, CreatesTheFileFromThreeEntries) {
    // Alpha: this BBS's address offered and replaced by 2:5/6, its flag
    // kept; Beta: 2:5/6 offered, the flag x refused, then i; Gamma: 2:5/6
    // offered and kept. Then 0 leaves the selection.
    Type("x" "\b\b\b\b\b\b\b2:5/6\r" "\r" "\r" "\bx\r" "\bi\r" "\r" "\r" "0\r");
    Run();
    // The seven backspaces in the keys take back the seven characters of "1:100/1". The flag typed
    // as a small i is expected as a capital I.
    EXPECT_EQ(Read("route.cfg"), kHeader + Block("Alpha", "2:5/6", "1:200/1", "C") +
                                     Block("Beta", "2:5/6", "1:200/2", "I") +
                                     Block("Gamma", "2:5/6", "1:200/3", "N") + kEnd);
    // There was no earlier ROUTE.CFG, so there is nothing to keep as a backup.
    EXPECT_FALSE(Exists("route.bak"));
    EXPECT_FALSE(Exists("route.$$$"));
    EXPECT_TRUE(Says("Please select which AKA you wish to use when sending mail to\r\n"
                     "Alpha (1:200/1)\r\n> 1:100/1"));
    EXPECT_TRUE(Says("Beta (1:200/2)\r\n> 2:5/6"));
    EXPECT_TRUE(Says("Gamma (1:200/3)\r\n> 2:5/6"));
    // Three entries but four questions, because the refused x makes Beta's flag be asked twice: 1
    // + 2 + 1.
    EXPECT_EQ(Count("Select mail status flag N)ormal, C)rash, I)mmediate or H)old\r\n"), 4u);
    EXPECT_TRUE(Says("Please select the which BBS will act as your uplink:\r\n\r\n1) Alpha"));
}

TEST_F(RouteDialogTest, RoutesBViaA) {
    WriteFile(dir_ / "route.cfg", kThree);
    // A = 1 (confirmed), B = 2 (first refused at the question, then
    // confirmed), the change confirmed.
    Type("x" "1\r" "\r" "3\r" "n" "2\r" "\r" "\r");
    Run();
    EXPECT_TRUE(Says("The ROUTE.CFG will be rewritten to reflect the following change:\r\n"
                     "ZAV will route system 2 via system 1.\r\n"
                     "Is this correct? [Y/n]: "));
    // Alpha gains a "?" line for Beta's address, and Beta's own settings go. The line "; Beta"
    // stays and now stands above the settings of 1:200/3, while "; Gamma" is gone; the file's
    // header says that comments are not updated.
    EXPECT_EQ(Read("route.cfg"), kHeader + Block("Alpha", "1:100/1", "1:200/1", "C", "1:200/2") +
                                     "; Beta\r\n*1:100/1\r\n%1:200/3\r\n#N\r\n?1:200/3\r\n;\r\n" + kEnd);
    EXPECT_EQ(Read("route.bak"), kThree);
    EXPECT_FALSE(Exists("route.$$$"));
}

TEST_F(RouteDialogTest, RoutesAViaA) {
    WriteFile(dir_ / "route.cfg", kThree);
    // Uplink 2 and its confirmation, system 2 and its confirmation, then the change confirmed. The
    // last two Enters accept the AKA and the flag offered for the new block.
    Type("x" "2\r" "\r" "2\r" "\r" "\r" "\r" "\r");
    Run();
    // Beta's new block is added after the end line, with the AKA from ZAV.CFG and the flag H from
    // NODES.CTL.
    EXPECT_EQ(Read("route.cfg"), kHeader + Block("Alpha", "1:100/1", "1:200/1", "C") + "; Beta\r\n" +
                                     "*1:100/1\r\n%1:200/3\r\n#N\r\n?1:200/3\r\n;\r\n" + kEnd +
                                     Block("Beta", "1:100/1", "1:200/2", "H"));
    EXPECT_EQ(Read("route.bak"), kThree);
}

TEST_F(RouteDialogTest, ANumberPastTheListIsRefusedWithTheFilesUntouched) {
    WriteFile(dir_ / "route.cfg", kThree);
    // The number 7 is accepted and confirmed like any other; the refusal comes after the whole
    // change is confirmed. The last x answers the message.
    Type("x" "7\r" "\r" "1\r" "\r" "\r" "x");
    Run();
    EXPECT_TRUE(Says("ZAV will route system 1 via system 7.\r\n"));
    EXPECT_TRUE(Says(" There is no BBS number 7 with an address in NODES.CTL; ROUTE.CFG was not changed.\r\n"));
    EXPECT_EQ(Read("route.cfg"), kThree);
    EXPECT_FALSE(Exists("route.bak"));
    EXPECT_FALSE(Exists("route.$$$"));
}

TEST_F(RouteDialogTest, LeavingChangesNothing) {
    WriteFile(dir_ / "route.cfg", kThree);
    // Q at the first key; 0 or no number at either question; N at the end.
    for (const char* keys : {"q", "Q", "x0\r", "x-\r", "x1\r\r0\r", "x1\r\r2\r\rn"}) {
        // Names the key string in a failure message, since all the cases share the same checks.
        // They also share one directory, so a case that changed ROUTE.CFG would make the later
        // ones fail too.
        SCOPED_TRACE(keys);
        Type(keys);
        Run();
        EXPECT_EQ(Read("route.cfg"), kThree);
        EXPECT_FALSE(Exists("route.bak"));
    }
}

TEST_F(RouteDialogTest, WithoutTheNodeListNoFileIsMade) {
    fs::remove(dir_ / "nodes.ctl");
    Type("x" "0\r");
    Run();
    EXPECT_TRUE(Says("\xFE ERROR: NODES.CTL file not found.\r\n"));
    // Not covered by the message before it, which has the word "file" in it, so both must have
    // been said.
    EXPECT_TRUE(Says("ERROR: NODES.CTL not found.\r\n"));
    EXPECT_FALSE(Exists("route.cfg"));
    fs::remove(dir_ / "zav.cfg");
    // The node list is put back so that ZAV.CFG is the one file missing in the second run.
    WriteFile(dir_ / "nodes.ctl", NodesCtlEntry("1:200/1", "Alpha", "ALP", "", "C"));
    Type("x" "0\r");
    Run();
    EXPECT_TRUE(Says("\xFE ERROR: ZAV.CFG file not found.\r\n"));
    EXPECT_FALSE(Exists("route.cfg"));
}

TEST_F(RouteDialogTest, TheEndOfInputWritesNothing) {
    // Inside the creation, and inside the questions for a new uplink block.
    Type("x" "\r" "\r");
    // The keys answer Alpha's AKA and flag, and run out at Beta's AKA with the file half made.
    EXPECT_THROW(RouteDialog(), InputEnded);
    EXPECT_FALSE(Exists("route.cfg"));
    EXPECT_FALSE(Exists("route.$$$"));
    // Alpha has no block here, so routing Beta via Alpha has to ask for the AKA and flag of a new
    // one. The keys cover the AKA and run out at the flag.
    const std::string two = kHeader + Block("Beta", "1:100/1", "1:200/2", "H") + kEnd;
    WriteFile(dir_ / "route.cfg", two);
    Type("x" "1\r" "\r" "2\r" "\r" "\r" "\r");
    EXPECT_THROW(RouteDialog(), InputEnded);
    EXPECT_EQ(Read("route.cfg"), two);
    EXPECT_FALSE(Exists("route.bak"));
    EXPECT_FALSE(Exists("route.$$$"));
    // The exception must close the dialog's windows on its way out.
    EXPECT_EQ(zav::io::WindowDepth(), 0);
}

}  // namespace
