// zavsetup in a real terminal, as a sysop uses it: tmux runs the program,
// keys are typed with send-keys, and what the dialogs wrote is compared
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "connection_netmail.h"
#include "dos/clock.h"
#include "dos/drives.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux.h"
#include "zav/netmail.h"
#include "zav/text.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::TmuxSession;
using testsupport::WriteFile;
namespace fs = std::filesystem;
using testsupport::NodesCtlEntry;

// The expected six-line block of ROUTE.CFG for a system that carries no mail for others. The text
// with an additional "?" line is written out in the route test itself.
std::string Block(const std::string& name, const std::string& aka, const std::string& addr,
                  const std::string& flag) {
    return "; " + name + "\r\n*" + aka + "\r\n%" + addr + "\r\n#" + flag + "\r\n?" + addr + "\r\n;\r\n";
}

// Each test writes its files into a fresh directory, starts the real program there and reads the
// files back. The program is another process, so a test must wait for a text on the screen before
// it types the next key or looks at a file that a dialog writes.
class SetupInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a machine without tmux reports
        // skipped tests, not failures.
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
        fs::create_directories(dir_ / "net");
        std::string cfg = "\r\n1:100/1\r\n" + GameDir() + "\r\n" + testsupport::DosPath(dir_ / "net", true) +
                          "\r\n\r\nABC\r\n";
        for (int i = 7; i <= 24; ++i) cfg += "\r\n";
        WriteFile(dir_ / "zav.cfg", cfg);
    }
    std::string GameDir() const { return testsupport::DosPath(dir_.path(), true); }
    std::string Read(const std::string& name) const {
        // A missing file gives a text that no expected content equals, so the comparison fails and
        // shows why.
        return fs::exists(dir_ / name) ? ReadFile(dir_ / name) : "<missing>";
    }

    // Starts zavsetup in the game directory with the clock fixed, and waits
    // for the main menu.
    void Start(TmuxSession& tmux) {
        // The clock is passed in the environment because the program is a separate process. The
        // same moment is expected again in the date of ROUTE.CFG and in the connection netmail.
        tmux.Start("cd " + TmuxSession::Quote(dir_.path().string()) + " && ZAV_CLOCK='2027-03-05 14:07:09' " +
                   TmuxSession::Quote(testsupport::ProgramPath("zavsetup")));
        WaitFor(tmux, "Press Any key to Enter");
        // Any key closes the welcome window; the menu behind it is ready once its row for
        // NODES.CTL shows.
        tmux.Type("x");
        WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");
    }
    // The screen once it shows the text; a generous bound, for a loaded machine.
    std::string WaitFor(TmuxSession& tmux, const std::string& want) {
        std::string pane;
        // Gives up after 24 captures. The failure does not stop the test, since a function that
        // returns a value cannot use the ASSERT macros; the last screen goes into the message and
        // back to the caller.
        for (int i = 0; i < 24; ++i) {
            pane = tmux.CaptureUntil(want);
            if (pane.find(want) != std::string::npos) return pane;
        }
        ADD_FAILURE() << "the screen never showed \"" << want << "\":\n" << pane;
        return pane;
    }
    // Esc at the menu ends the program.
    void Quit(TmuxSession& tmux) {
        // Waits for the menu first, so that Esc cannot reach a dialog that is still closing. The
        // farewell text shows that the program took the key.
        WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");
        tmux.SendKeys("Escape");
        WaitFor(tmux, "Thank-You for using Zavorra");
    }
    // Types text, then Enter.
    static void Answer(TmuxSession& tmux, const std::string& text) {
        // An empty answer sends Enter alone, which accepts whatever the field already holds.
        if (!text.empty()) tmux.Type(text);
        tmux.SendKeys("Enter");
    }

    TempDir dir_;
};

TEST_F(SetupInTmux, EditThenAddWithTheConnectionNetmailThenNumbersThatNameNothing) {
    std::string five;
    for (int k = 1; k <= 5; ++k) {
        fs::create_directories(dir_ / ("n" + std::to_string(k)));
        // The entries hold directories in capitals with a closing backslash, the form the editor
        // itself stores, so entries it leaves alone can be compared byte for byte.
        five += NodesCtlEntry("1:200/" + std::to_string(k), "BBS " + std::to_string(k), "B0" + std::to_string(k),
                      zav::UpperText(GameDir()) + "N" + std::to_string(k) + "\\", "N");
    }
    WriteFile(dir_ / "nodes.ctl", five);
    // Named after this BBS's own code ABC. Its presence in the game directory is what brings up
    // the offer to send it when a BBS is added.
    WriteFile(dir_ / "abc.rep", "rep");
    // Messages 1 to 7 in the folder already.
    for (int n = 1; n <= 7; ++n) {
        // With 1 to 7 taken, the next netmail has to become 8.msg.
        WriteFile(dir_ / "net" / (std::to_string(n) + ".msg"),
                  zav::BuildNetmail("Sysop", "Sysop", "note " + std::to_string(n), {}, {},
                                    zav::MsgPriority::Normal, zav::MsgKind::Plain, zav::MsgFileFlag::None,
                                    false, false, dos::DateTime{}, "00000000"));
    }

    TmuxSession tmux("zavsetup-nodes");
    Start(tmux);
    // Edit entry 3 of the five: a new name, the code asked again after two
    // characters, the status hold.
    tmux.SendKeys("Down Down Enter");
    WaitFor(tmux, "[A/e/d/q]:");
    tmux.Type("e");
    WaitFor(tmux, "Which BBS to edit? :");
    Answer(tmux, "3");
    WaitFor(tmux, "BBS Name:");
    // Ctrl-Y empties the field. Without it the text would be typed on to the name already offered.
    tmux.SendKeys("C-y");
    Answer(tmux, "Third");
    // Keeps the address 1:200/3 as it is.
    Answer(tmux, "");
    WaitFor(tmux, "Three character code:");
    tmux.SendKeys("C-y");
    // Two characters are not enough when editing, so the same field comes again and has to be
    // emptied once more before XYZ. The add dialog further down does take a code of two.
    Answer(tmux, "XY");
    tmux.SendKeys("C-y");
    Answer(tmux, "XYZ");
    WaitFor(tmux, "BBS Files Storage Directory:");
    Answer(tmux, "");
    WaitFor(tmux, "Netmail Status:");
    tmux.SendKeys("C-y");
    Answer(tmux, "h");

    // The menu is back, so the edit is finished and the files can be read.
    WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");
    std::string edited;
    for (int k = 1; k <= 5; ++k) {
        // Entry 3 alone differs: name, code and flag are new, its address and directory are kept.
        // The small h is stored as H.
        edited += NodesCtlEntry("1:200/" + std::to_string(k), k == 3 ? "Third" : "BBS " + std::to_string(k),
                        k == 3 ? "XYZ" : "B0" + std::to_string(k),
                        zav::UpperText(GameDir()) + "N" + std::to_string(k) + "\\", k == 3 ? "H" : "N");
    }
    EXPECT_EQ(Read("nodes.ctl"), edited);
    EXPECT_EQ(Read("nodes.bak"), five);

    tmux.SendKeys("Enter");
    WaitFor(tmux, "[A/e/d/q]:");
    // Add: a two-character code is taken; the directory is created; mail
    // flag I (the C in the full field taken back first).
    tmux.Type("a");
    WaitFor(tmux, "Name of the BBS you wish to add?");
    Answer(tmux, "Vega");
    Answer(tmux, "2:250/17");
    Answer(tmux, "ve");
    // Typed in mixed case and without a closing backslash. It is expected in NODES.CTL in capitals
    // with the backslash added, while the directory made on the host is "vega" in lower case.
    Answer(tmux, GameDir() + "vega");
    WaitFor(tmux, "[C]reate it :");
    tmux.Type("c");
    WaitFor(tmux, "What status do you wish");
    tmux.SendKeys("BSpace");
    Answer(tmux, "I");
    WaitFor(tmux, "Save this info?");
    // Enter takes the default, yes, here and at the offer of the file that follows.
    tmux.SendKeys("Enter");
    WaitFor(tmux, "ABC.REP file to Vega? [Y/n]:");
    tmux.SendKeys("Enter");
    WaitFor(tmux, "<Press Any key>");
    tmux.Type("x");

    // Entry 0, "-" and a number past the end: not found, nothing changes.
    for (const char* number : {"0", "-", "9"}) {
        WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");
        tmux.SendKeys("Enter");
        WaitFor(tmux, "[A/e/d/q]:");
        // The list holds six entries by now, so 9 lies past its end. It is tried with delete, and
        // 0 and "-" with edit; the shorter prompt waited for next fits both.
        tmux.Type(number[0] == '9' ? "d" : "e");
        WaitFor(tmux, "Which BBS to");
        Answer(tmux, number);
        WaitFor(tmux, "Press [Enter] to Continue:");
        tmux.SendKeys("Enter");
    }
    Quit(tmux);

    // The addition appended five lines and made no backup of its own.
    const std::string vegaDir = zav::UpperText(GameDir()) + "VEGA\\";
    EXPECT_TRUE(fs::is_directory(dir_ / "vega"));
    // The edited list is unchanged in front of the new entry, which also shows that the three
    // numbers that name nothing altered no entry.
    EXPECT_EQ(Read("nodes.ctl"), edited + NodesCtlEntry("2:250/17", "Vega", "VE", vegaDir, "I"));
    // Still the list from before the edit: neither the addition nor the refused numbers replaced
    // the backup.
    EXPECT_EQ(Read("nodes.bak"), five);
    EXPECT_FALSE(fs::exists(dir_ / "nodes.$$$"));

    // The connection netmail: message 8, crash, FLAGS IMM DIR, the text
    // without a terminator.
    ASSERT_TRUE(fs::exists(dir_ / "net" / "8.msg"));
    // One message was written, not two.
    EXPECT_FALSE(fs::exists(dir_ / "net" / "9.msg"));
    const std::string bytes = ReadFile(dir_ / "net" / "8.msg");
    // The serial after the address cannot be known beforehand, so it is read from the message and
    // put into the expected one. The text searched for is 16 characters long: 1 for the control
    // byte, 7 for "MSGID: ", 7 for the address and 1 for the space. The eight digits therefore
    // start at id + 16.
    const size_t id = bytes.find("\x01MSGID: 1:100/1 ");
    // Has to stop the test: npos + 16 wraps round to 15, and unrelated bytes would be taken for
    // the serial.
    ASSERT_NE(id, std::string::npos);
    const dos::DateTime t = testsupport::Moment(2027, 3, 5, 14, 7, 9);
    zav::NetAddress to, from;
    to.Zone = 2, to.Net = 250, to.Node = 17;
    from.Zone = 1, from.Net = 100, from.Node = 1;
    // The expected message is built in this process, which does not share the program's settings,
    // so the same PID text has to be set here. It is cleared again below so that it does not reach
    // other tests.
    zav::Netmail().PidText = zav::setup::kConnectionPid;
    const std::string want =
        zav::BuildNetmail(zav::setup::kConnectionTo, zav::setup::kConnectionFrom, GameDir() + "ABC.REP", to,
                          from, zav::MsgPriority::Crash, zav::MsgKind::FileAttach, zav::MsgFileFlag::None,
                          true, true, t, bytes.substr(id + 16, 8)) +
        zav::setup::ConnectionText("1:100/1", "ABC");
    zav::Netmail().PidText.clear();
    EXPECT_EQ(bytes, want);
}

TEST_F(SetupInTmux, DeleteTheOnlyEntryThenAddWithoutTheOffer) {
    const std::string one = NodesCtlEntry("1:200/1", "Alpha", "ALP", "", "C");
    WriteFile(dir_ / "nodes.ctl", one);
    // This BBS's .REP file is in the game directory's subdirectory only,
    // not in the current directory: no offer.
    fs::create_directories(dir_ / "elsewhere");
    // The editor must look in the current directory and not search below it.
    WriteFile(dir_ / "elsewhere" / "abc.rep", "rep");

    TmuxSession tmux("zavsetup-delete");
    Start(tmux);
    tmux.SendKeys("Down Down Enter");
    WaitFor(tmux, "[A/e/d/q]:");
    tmux.Type("d");
    WaitFor(tmux, "Which BBS to delete? :");
    Answer(tmux, "1");
    WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");
    // The bar is still on row 3, and the list is now empty.
    tmux.SendKeys("Enter");
    WaitFor(tmux, "[A/e/d/q]:");
    tmux.SendKeys("Enter");  // Enter is Add
    WaitFor(tmux, "Name of the BBS you wish to add?");
    Answer(tmux, "Beta");
    Answer(tmux, "1:200/2");
    Answer(tmux, "BET");
    // No files directory is given, so none has to be created and the entry's directory stays
    // empty.
    Answer(tmux, "");
    WaitFor(tmux, "What status do you wish");
    // Accepts the C already in the field, which is the flag expected in the file.
    Answer(tmux, "");
    WaitFor(tmux, "Save this info?");
    tmux.SendKeys("Enter");
    const std::string pane = WaitFor(tmux, "<Press Any key>");
    // The pane is the closing screen of the addition, where the offer would have left its text.
    EXPECT_EQ(pane.find("was found in this directory"), std::string::npos);
    tmux.Type("x");
    Quit(tmux);

    EXPECT_EQ(Read("nodes.ctl"), NodesCtlEntry("1:200/2", "Beta", "BET", "", "C"));
    EXPECT_EQ(Read("nodes.bak"), one);  // from the delete; the addition made none
    // Without the offer no connection netmail may be written.
    EXPECT_TRUE(testsupport::ListDir(dir_ / "net").empty());
}

TEST_F(SetupInTmux, RouteFileCreatedThenBViaAThenAViaAThenARefusal) {
    WriteFile(dir_ / "nodes.ctl", NodesCtlEntry("1:200/1", "Alpha", "ALP", "", "C") +
                                      NodesCtlEntry("1:200/2", "Beta", "BET", "", "H") +
                                      NodesCtlEntry("1:200/3", "Gamma", "GAM", "", "N"));
    const std::string header =
        "; Route.CFG file created by ZAV Setup - 03-05-27\r\n"
        "; Please note that comments will not be updated by ZAVSetup\r\n"
        "; If a comment is incorect then it is up to you to change it.\r\n"
        "; Comments won't affect the game in any way.\r\n"
        ";\r\n";

    TmuxSession tmux("zavsetup-route");
    Start(tmux);
    // Three steps down from row 1 lead to row 4, the route editor.
    tmux.SendKeys("Down Down Down Enter");
    WaitFor(tmux, "(Q=Abort) :");
    tmux.Type("x");
    // Three AKA questions: this BBS's address first, then the last answer.
    WaitFor(tmux, "Alpha (1:200/1)");
    // Takes the last 1 from the offered 1:100/1, so that typing 9 gives 1:100/9.
    tmux.SendKeys("BSpace");
    Answer(tmux, "9");  // 1:100/9
    Answer(tmux, "");
    WaitFor(tmux, "Beta (1:200/2)");
    // Accepts 1:100/9, carried over from Alpha's answer, and the next Enter accepts the flag from
    // NODES.CTL.
    Answer(tmux, "");
    Answer(tmux, "");
    WaitFor(tmux, "Gamma (1:200/3)");
    Answer(tmux, "");
    Answer(tmux, "");
    // Then the selection: Beta (2) via Alpha (1).
    WaitFor(tmux, "ZAV files through (0=Exit):");
    Answer(tmux, "1");
    Answer(tmux, "");
    WaitFor(tmux, "ZAV files to (0=Exit):");
    Answer(tmux, "2");
    Answer(tmux, "");
    WaitFor(tmux, "ZAV will route system 2 via system 1.");
    Answer(tmux, "");
    WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");

    // The file as created is replaced within the same visit, so it can be checked only through the
    // backup that the change leaves.
    const std::string created = header + Block("Alpha", "1:100/9", "1:200/1", "C") +
                                Block("Beta", "1:100/9", "1:200/2", "H") +
                                Block("Gamma", "1:100/9", "1:200/3", "N") + "; End of File\r\n";
    // Alpha now carries 1:200/2 as well. The settings of 1:200/2 are gone, and its comment line
    // stands above those of 1:200/3.
    const std::string viaA = header +
                             "; Alpha\r\n*1:100/9\r\n%1:200/1\r\n#C\r\n?1:200/1\r\n?1:200/2\r\n;\r\n"
                             "; Beta\r\n*1:100/9\r\n%1:200/3\r\n#N\r\n?1:200/3\r\n;\r\n"
                             "; End of File\r\n";
    EXPECT_EQ(Read("route.bak"), created);
    EXPECT_EQ(Read("route.cfg"), viaA);

    // Alpha via Alpha: its block goes and a fresh one follows the end.
    tmux.SendKeys("Enter");
    WaitFor(tmux, "(Q=Abort) :");
    tmux.Type("x");
    // ROUTE.CFG exists this time, so the selection comes straight after the first key, without the
    // AKA questions.
    WaitFor(tmux, "ZAV files through (0=Exit):");
    Answer(tmux, "1");
    Answer(tmux, "");
    WaitFor(tmux, "ZAV files to (0=Exit):");
    Answer(tmux, "1");
    Answer(tmux, "");
    WaitFor(tmux, "ZAV will route system 1 via system 1.");
    Answer(tmux, "");
    WaitFor(tmux, "Alpha (1:200/1)");
    // The AKA offered for the fresh block is again the one from ZAV.CFG, 1:100/1, and not the
    // 1:100/9 used before. The flag C is then taken back and replaced by i.
    Answer(tmux, "");
    tmux.SendKeys("BSpace");
    Answer(tmux, "i");
    WaitFor(tmux, "Edit/Add a BBS to your NODES.CTL");
    // Alpha's old settings go together with the added "?1:200/2", and "; Alpha" is left above the
    // settings of 1:200/3. The new block follows the end line.
    const std::string viaItself = header + "; Alpha\r\n" +
                                  "*1:100/9\r\n%1:200/3\r\n#N\r\n?1:200/3\r\n;\r\n"
                                  "; End of File\r\n" +
                                  Block("Alpha", "1:100/1", "1:200/1", "I");
    EXPECT_EQ(Read("route.bak"), viaA);
    EXPECT_EQ(Read("route.cfg"), viaItself);

    // Entry 7 names nothing: refused, the files untouched.
    tmux.SendKeys("Enter");
    WaitFor(tmux, "(Q=Abort) :");
    tmux.Type("x");
    WaitFor(tmux, "ZAV files through (0=Exit):");
    Answer(tmux, "7");
    Answer(tmux, "");
    WaitFor(tmux, "ZAV files to (0=Exit):");
    Answer(tmux, "2");
    Answer(tmux, "");
    WaitFor(tmux, "ZAV will route system 2 via system 7.");
    Answer(tmux, "");
    WaitFor(tmux, "There is no BBS number 7");
    // Closes the message, after which the menu returns.
    tmux.Type("x");
    Quit(tmux);
    // A refused change must not touch the backup either, so it still holds the text from before
    // the second change.
    EXPECT_EQ(Read("route.bak"), viaA);
    EXPECT_EQ(Read("route.cfg"), viaItself);
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
}

}  // namespace
