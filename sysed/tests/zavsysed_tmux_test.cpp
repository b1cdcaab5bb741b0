// zavsysed in a real terminal: tmux runs it, keys and mouse reports are sent
// as a terminal sends them, the pane is read back, and ZAV.DAT is compared
// byte for byte after every edit. tmux also tells whether the program has
// the terminal's mouse reporting on.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "empires.h"
#include "testsupport/fdread.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Q(const std::string& s) { return testsupport::TmuxSession::Quote(s); }

// A tmux server of the test's own with the editor in its pane.
class Terminal {
public:
    explicit Terminal(const std::string& name) : tmux_("zavsysed-" + name) {}

    void Start(const std::filesystem::path& dir, const std::string& args = "") {
        // The shell outlives a Ctrl-C of the editor (a handler of its own,
        // which the editor does not inherit) to tell the exit code.
        tmux_.Start("trap : INT; cd " + Q(dir.string()) + " && " + Q(testsupport::ProgramPath("zavsysed")) + " " +
                    args + "; echo EXIT=$?");
    }
    void Keys(const std::string& names) { tmux_.SendKeys(names); }
    void Type(const std::string& text) { tmux_.Type(text); }
    // A left click or a wheel step on a screen cell (1-based).
    void Click(int col, int row) { tmux_.SendBytes("\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "M"); }
    void Release(int col, int row) { tmux_.SendBytes("\x1b[<0;" + std::to_string(col) + ";" + std::to_string(row) + "m"); }
    // The mouse moved to a cell, no button down.
    void Move(int col, int row) { tmux_.SendBytes("\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M"); }
    void WheelDown(int col, int row) {
        tmux_.SendBytes("\x1b[<65;" + std::to_string(col) + ";" + std::to_string(row) + "M");
    }

    std::string Pane() { return tmux_.Capture(); }
    // Reads the pane until it shows 'want' (the program draws in its own
    // time); gives up only after a long while, and the test then fails on
    // the pane it has.
    std::string Until(const std::string& want) { return tmux_.CaptureUntil(want, false, kLongWhile); }
    // The pane's mouse reporting as the program last set it: "1 1" when
    // every event is reported (presses and moves, for the pointer) in the
    // SGR form.
    std::string MouseModes() { return tmux_.Display("#{mouse_all_flag} #{mouse_sgr_flag}"); }
    std::string UntilMouse(const std::string& want) {
        std::string m;
        testsupport::Eventually([&] { return (m = MouseModes()) == want + "\n"; }, kLongWhile,
                                std::chrono::milliseconds(50));
        return m;
    }
    std::string PanePid() { return tmux_.Display("#{pane_pid}"); }

    static constexpr std::chrono::milliseconds kLongWhile{30000};

private:
    testsupport::TmuxSession tmux_;
};

// The process whose parent is 'parent' and whose name is 'name' (from
// /proc), or 0.
pid_t ChildNamed(pid_t parent, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string base = e.path().filename().string();
        if (base.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        try {
            stat = ReadFile(e.path() / "stat");
        } catch (...) {
            continue;  // gone meanwhile
        }
        // pid (comm) state ppid ...
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string comm = stat.substr(open + 1, close - open - 1);
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) != 1) continue;
        if (ppid == parent && comm == name) return static_cast<pid_t>(std::stoi(base));
    }
    return 0;
}

// The row of the pane that holds 'text', or an empty string.
std::string RowWith(const std::string& pane, const std::string& text) {
    size_t at = pane.find(text);
    if (at == std::string::npos) return {};
    size_t start = pane.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return pane.substr(start, pane.find('\n', at) - start);
}

const char* kUp = "\xE2\x86\x91";    // CP437 24 in UTF-8
const char* kDown = "\xE2\x86\x93";  // CP437 25

class SysedTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        recs = sysedtest::Empires(30);
        recs[2].Deleted = 1;
        recs[27].Letter = 'Q';  // stored letter that differs from its position
        Save();
    }
    void Save() { WriteFile(dir / "ZAV.DAT", sysedtest::Image(recs)); }
    std::string Expected() { return sysedtest::Image(recs); }
    std::filesystem::path File() { return dir / "ZAV.DAT"; }

    TempDir dir;
    std::vector<zav::EmpireRecord> recs;
};

TEST_F(SysedTerminal, PickListLettersDeletedMarkAndMoreArrows) {
    Terminal t("list");
    t.Start(dir.path());
    std::string pane = t.Until("Q - Player 17");
    EXPECT_NE(pane.find(" Mouse driver Installed."), std::string::npos) << pane;  // (the pane drops trailing blanks)
    EXPECT_NE(pane.find("ZAV Edit"), std::string::npos) << pane;
    EXPECT_NE(RowWith(pane, "A - Player 1 ").find("\xE2\x95\x91 A - Player 1 "), std::string::npos) << pane;
    EXPECT_NE(pane.find("*C - Player 3"), std::string::npos) << pane;
    EXPECT_NE(RowWith(pane, "More:").find(std::string("More: ") + kDown + " "), std::string::npos) << pane;
    EXPECT_EQ(pane.find("R - Player 18"), std::string::npos);  // below the window
    std::string downs;
    for (int i = 0; i < 17; ++i) downs += " Down";
    t.Keys(downs);  // the bar to line 18: the list scrolls by one
    pane = t.Until("R - Player 18");
    EXPECT_EQ(pane.find("A - Player 1 "), std::string::npos) << pane;
    EXPECT_NE(RowWith(pane, "More:").find(std::string("More:") + kUp + kDown), std::string::npos) << pane;
    t.Keys("End");
    pane = t.Until("^ - Player 30");
    EXPECT_NE(pane.find("[ - Player 27"), std::string::npos) << pane;
    EXPECT_NE(pane.find("\\ - Player 28"), std::string::npos) << pane;
    EXPECT_NE(pane.find("] - Player 29"), std::string::npos) << pane;
    EXPECT_NE(RowWith(pane, "More:").find(std::string("More:") + kUp + "  "), std::string::npos) << pane;
    t.Keys("Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up");  // to line 12: view 12..28
    pane = t.Until(std::string("More:") + kUp + kDown);
    EXPECT_NE(pane.find("L - Player 12"), std::string::npos) << pane;
    t.Keys("Escape");
    pane = t.Until("EXIT=0");
    EXPECT_EQ(pane.find("ZAV Edit"), std::string::npos) << pane;  // the window is gone
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");
}

TEST_F(SysedTerminal, EditingWithEveryEndingAndTheListRedrawn) {
    Terminal t("edit");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    // Line B: its screen. Text, number and yes/no fields.
    t.Keys("Down Enter");
    std::string pane = t.Until("User Letter: B");
    EXPECT_NE(pane.find("Real Name : Player 2"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Population        : 1001"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Press [Esc] to finish editing."), std::string::npos) << pane;
    t.Keys("End");
    t.Type("-Two");
    t.Keys("Tab Tab");
    t.Type("2000000001");
    t.Keys("Tab");
    pane = t.Until("Please enter a number from 0 to 2000000000.");
    EXPECT_NE(pane.find("Population        : 2000000001"), std::string::npos) << pane;  // kept
    t.Keys("BSpace");
    t.Keys("Tab");
    pane = t.Until("Press [Esc] to finish editing.");  // the message goes with the next key
    t.Keys("PgDn Up");  // Deleted
    t.Type("Y");
    t.Keys("Escape");   // Esc keeps the edit
    pane = t.Until("*B - Player 2-Two");
    EXPECT_EQ(pane.find("User Letter"), std::string::npos) << pane;
    recs[1].RealName = "Player 2-Two";
    recs[1].Population = 200000000;
    recs[1].Deleted = 1;
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");

    // Line C (deleted): restored, ended by Ctrl-J (what Ctrl-Enter is here).
    t.Keys("Down Enter");
    pane = t.Until("User Letter: C");
    EXPECT_NE(pane.find("Deleted            : Y"), std::string::npos) << pane;
    t.Keys("PgDn Up");
    t.Type("n");
    t.Keys("C-j");
    pane = t.Until(" C - Player 3");
    recs[2].Deleted = 0;
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");

    // Line D: alias, ended by Ctrl-K D.
    t.Keys("Down Enter");
    t.Until("User Letter: D");
    t.Keys("Tab");
    t.Type("Dominion");
    t.Keys("C-k");
    t.Type("D");
    pane = t.Until("D - Player 4                       Dominion");
    recs[3].Alias = "Dominion";
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");

    // Line E: Ctrl-K Q, after Ctrl-K followed by another key did nothing.
    t.Keys("Down Enter");
    t.Until("User Letter: E");
    t.Keys("C-k");
    t.Type("x");
    t.Keys("Tab Tab Tab");
    t.Type("4242");
    t.Keys("C-k");
    t.Type("q");
    pane = t.Until("E - Player 5");
    EXPECT_EQ(pane.find("User Letter"), std::string::npos) << pane;
    recs[4].Spys = 4242;
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");

    t.Keys("Escape");
    t.Until("EXIT=0");
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");
}

TEST_F(SysedTerminal, StoredLetterDiffersFromThePosition) {
    Terminal t("letter");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    t.Keys("End Up Up Enter");  // line 28, shown as the character after [
    std::string pane = t.Until("User Letter: Q");
    EXPECT_NE(pane.find("Real Name : Player 28"), std::string::npos) << pane;
    t.Keys("Escape");
    pane = t.Until("\\ - Player 28");
    t.Keys("Escape");
    t.Until("EXIT=0");
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");  // written back whole, unchanged
}

TEST_F(SysedTerminal, MouseClicksAndTheWheel) {
    Terminal t("mouse");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    EXPECT_EQ(t.UntilMouse("1 1"), "1 1\n");
    // Three wheel steps down, then a click on the fifth row of lines.
    t.WheelDown(30, 10);
    t.WheelDown(30, 10);
    t.WheelDown(30, 10);
    std::string pane = t.Until("T - Player 20");
    EXPECT_EQ(pane.find("C - Player 3 "), std::string::npos) << pane;
    t.Click(30, 8);  // screen row 8: the fifth line shown, H
    t.Release(30, 8);
    pane = t.Until("User Letter: H");
    // A click into Spys (inside row 5, column 58: screen 62, 7) moves there.
    t.Click(62, 7);
    t.Release(62, 7);
    t.Keys("C-y");
    t.Type("31337");
    t.Click(20, 4);  // Real Name, first place
    t.Type("Sir ");
    t.Keys("Escape");
    pane = t.Until("H - Sir Player 8");
    recs[7].Spys = 31337;
    recs[7].RealName = "Sir Player 8";
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");
    t.Keys("Escape");
    t.Until("EXIT=0");
    EXPECT_EQ(t.UntilMouse("0 0"), "0 0\n");  // the terminal's mouse mode is off again
}

// The character at a cell (1-based) of a captured pane, as UTF-8.
std::string CellOf(const std::string& pane, int col, int row) {
    size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) {
        at = pane.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    for (int c = 1; at < pane.size() && pane[at] != '\n'; ++c) {
        size_t next = at + 1;
        while (next < pane.size() && (static_cast<unsigned char>(pane[next]) & 0xC0) == 0x80) ++next;
        if (c == col) return pane.substr(at, next - at);
        at = next;
    }
    return " ";  // past the end of a line the pane dropped blanks from
}

// The mouse pointer is the DOS driver's text cursor, character 4, and it
// follows the mouse without taking the place of what is under it.
TEST_F(SysedTerminal, ThePointerFollowsTheMouse) {
    Terminal t("pointer");
    t.Start(dir.path());
    std::string pane = t.Until("Q - Player 17");
    EXPECT_EQ(t.UntilMouse("1 1"), "1 1\n");
    const std::string under = CellOf(pane, 30, 8);
    ASSERT_NE(under, "\u2666");
    t.Move(30, 8);
    testsupport::Eventually([&] { return CellOf(pane = t.Pane(), 30, 8) == "\u2666"; }, Terminal::kLongWhile,
                            std::chrono::milliseconds(50));
    EXPECT_EQ(CellOf(pane, 30, 8), "\u2666") << pane;
    t.Move(31, 8);
    testsupport::Eventually([&] { return CellOf(pane = t.Pane(), 31, 8) == "\u2666"; }, Terminal::kLongWhile,
                            std::chrono::milliseconds(50));
    EXPECT_EQ(CellOf(pane, 31, 8), "\u2666") << pane;
    EXPECT_EQ(CellOf(pane, 30, 8), under) << pane;
    t.Keys("Escape");
    pane = t.Until("EXIT=0");
    EXPECT_EQ(pane.find("\u2666"), std::string::npos) << pane;
}

TEST_F(SysedTerminal, SlashNRunsWithoutTheMouse) {
    Terminal t("nomouse");
    t.Start(dir.path(), "/n");
    std::string pane = t.Until("Q - Player 17");
    EXPECT_NE(pane.find(" Mouse not Installed."), std::string::npos) << pane;
    EXPECT_EQ(t.MouseModes(), "0 0\n");
    t.Keys("Escape");
    t.Until("EXIT=0");
}

TEST_F(SysedTerminal, ARecordGoneMidRunIsTheRunTimeErrorAndTheMouseGoesOff) {
    Terminal t("gone");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    t.Keys("Enter");
    t.Until("User Letter: A");
    // The file loses its records while the screen is open: the write back
    // fails and the record is not appended.
    WriteFile(File(), "");
    t.Type("X");
    t.Keys("Escape");
    std::string pane = t.Until("EXIT=101");
    EXPECT_NE(pane.find("Runtime error 101"), std::string::npos) << pane;
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), ""), "");
    EXPECT_EQ(t.UntilMouse("0 0"), "0 0\n");
}

TEST_F(SysedTerminal, AFileDeletedMidRunIsTheRunTimeError) {
    Terminal t("deleted");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    t.Keys("Enter");
    t.Until("User Letter: A");
    // The file goes while the screen is open: the record cannot be written
    // back, and the editor says so rather than write where no one reads.
    std::filesystem::remove(File());
    t.Type("X");
    t.Keys("Escape");
    std::string pane = t.Until("EXIT=2");
    EXPECT_NE(pane.find("Runtime error 2"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("A - X"), std::string::npos) << pane;
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(t.UntilMouse("0 0"), "0 0\n");
}

TEST_F(SysedTerminal, AShrunkFileWhileTheListIsDrawnIsARunTimeError) {
    Terminal t("shrunk");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    WriteFile(File(), sysedtest::Image(sysedtest::Empires(2)));
    t.Keys("Down");  // the list is drawn again from the file
    std::string pane = t.Until("EXIT=100");
    EXPECT_NE(pane.find("Runtime error 100"), std::string::npos) << pane;
    EXPECT_EQ(t.UntilMouse("0 0"), "0 0\n");
}

TEST_F(SysedTerminal, ASignalSwitchesTheMouseOffToo) {
    Terminal t("signal");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    EXPECT_EQ(t.UntilMouse("1 1"), "1 1\n");
    // The editor is the pane's shell's child.
    pid_t pid = ChildNamed(std::stoi(t.PanePid()), "zavsysed");
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    t.Until("EXIT=143");
    EXPECT_EQ(t.UntilMouse("0 0"), "0 0\n");
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");
}

TEST_F(SysedTerminal, CtrlCEndsAtOnceWithTheMouseOff) {
    Terminal t("ctrlc");
    t.Start(dir.path());
    t.Until("Q - Player 17");
    t.Keys("Enter");
    t.Until("User Letter: A");
    EXPECT_EQ(t.UntilMouse("1 1"), "1 1\n");
    t.Type("Never");
    t.Keys("C-c");  // Ctrl-Break: the program ends, the open record is not written
    t.Until("EXIT=130");
    EXPECT_EQ(t.UntilMouse("0 0"), "0 0\n");
    EXPECT_EQ(sysedtest::Difference(ReadFile(File()), Expected()), "");
}

}  // namespace
