// zavedit in a real terminal (tmux): the sysop at the console, and a
// caller whose terminal is the pane (the door's COM1 on standard input and
// output, as Linux BBS packages run native doors). The pane's cells are read
// back with their colours: the account screen's two columns, the colours of
// labels, values and prompts, no status area for the local sysop, and the
// DOS shell handing the terminal over and taking it back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/door_run.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux.h"
#include "testsupport/tmux_pane.h"

namespace {

using testsupport::TmuxSession;

struct Cell {
    char32_t ch = U' ';
    int fg = 39, bg = 49;  // SGR colour numbers; 39 / 49 are the defaults
    bool bold = false;
    bool bright = false;  // 90..97: the bright colours without bold
    bool Bright() const { return bold || bright; }
};

// The rows of cells of "capture-pane -e", a bright colour (90..97,
// 100..107) as its base colour with the bright mark.
std::vector<std::vector<Cell>> ParseCapture(const std::string& text) {
    std::vector<std::vector<Cell>> rows;
    for (const auto& paneRow : testsupport::ParsePane(text)) {
        std::vector<Cell>& row = rows.emplace_back();
        for (const testsupport::PaneCell& p : paneRow) {
            Cell c;
            c.ch = p.ch;
            c.bold = p.bold;
            c.bright = p.fg >= 90;
            c.fg = c.bright ? p.fg - 60 : p.fg;
            c.bg = p.bg >= 100 ? p.bg - 60 : p.bg;
            row.push_back(c);
        }
    }
    return rows;
}

std::string Ascii(const std::vector<Cell>& row, size_t from, size_t n) {
    std::string s;
    for (size_t i = from; i < from + n; ++i) s += i < row.size() && row[i].ch < 128 ? char(row[i].ch) : ' ';
    return s;
}

// The text [from, from + n) of a row and the colour of its non-blank cells.
void ExpectSpan(const std::vector<Cell>& row, size_t from, const std::string& text, int fg,
                bool bold, int bg = -1) {
    EXPECT_EQ(Ascii(row, from, text.size()), text);
    for (size_t i = from; i < from + text.size() && i < row.size(); ++i) {
        if (row[i].ch == U' ') continue;
        EXPECT_EQ(row[i].fg, fg) << "'" << text << "' column " << i + 1;
        EXPECT_EQ(row[i].Bright(), bold) << "'" << text << "' column " << i + 1;
        if (bg >= 0) {
            EXPECT_EQ(row[i].bg, bg) << "'" << text << "' column " << i + 1;
        }
    }
}

// The pane once it shows 'want' (tmux's own wait, taken a few times over on
// a slow machine).
std::string Capture(TmuxSession& t, const std::string& want, bool escapes = false) {
    std::string pane;
    for (int i = 0; i < 6; ++i) {
        pane = t.CaptureUntil(want, escapes);
        if (pane.find(want) != std::string::npos) break;
    }
    if (pane.find(want) == std::string::npos) ADD_FAILURE() << "never shown: " << want << "\n" << pane;
    return pane;
}

std::string Name(const std::string& what) { return "zavedit-" + what + "-" + std::to_string(getpid()); }

// The account screen rows 6 to 15: odd items from column 1, even ones from
// column 38, number white, label green, value red.
void ExpectAccountColumns(const std::vector<std::vector<Cell>>& rows, size_t firstRow) {
    ASSERT_GT(rows.size(), firstRow + 10);
    const auto& r6 = rows[firstRow];
    ExpectSpan(r6, 0, " [1]  ", 37, true);
    ExpectSpan(r6, 6, " Population : ", 32, false);
    ExpectSpan(r6, 20, "100", 31, false);
    ExpectSpan(r6, 37, " [2]  ", 37, true);
    ExpectSpan(r6, 43, " Spys : ", 32, false);
    ExpectSpan(r6, 51, "7", 31, false);
    const auto& r14 = rows[firstRow + 8];
    ExpectSpan(r14, 0, " [17] ", 37, true);
    ExpectSpan(r14, 6, " Money In Bank : $", 32, false);
    ExpectSpan(r14, 24, "12345", 31, false);
    ExpectSpan(r14, 37, " [18] ", 37, true);
    ExpectSpan(r14, 43, " Money Onhand : $", 32, false);
    ExpectSpan(r14, 60, "5000", 31, false);
    ExpectSpan(rows[firstRow + 9], 37, " [20] ", 37, true);
    ExpectSpan(rows[firstRow + 9], 43, " Change User Alias", 32, false);
}

// The menu prompt in yellow, its field white on light blue.
void ExpectMenuPrompt(const std::vector<Cell>& row) {
    ExpectSpan(row, 0, " Enter Item To Edit ('0' When Done) ", 33, true);
    ExpectSpan(row, 36, "0", 37, true, 44);
}

struct Game {
    testsupport::TempDir dir;
    Game() {
        testsupport::WriteFile(dir / "game" / "zav.dat",
                               doortest::Bytes({doortest::MakeEmpire('A', "John Smith", "Star Lords"),
                                                doortest::MakeEmpire('B', "Mary Jones", "Nebula", 1)}));
        doortest::DropFile drop;
        testsupport::WriteFile(dir / "node1" / "DORINFO1.DEF", drop.Text());
    }
    std::string Cd() const { return "cd " + TmuxSession::Quote((dir / "game").string()) + " && "; }
    std::string Program() const { return TmuxSession::Quote(testsupport::ProgramPath("zavedit")); }
    std::string DropDir() const { return TmuxSession::Quote((dir / "node1").string()); }
};

TEST(ZavEditInATerminal, LocalSysopSeesTwoColumnsAndNoStatusArea) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Game game;
    TmuxSession t(Name("local"));
    t.Start(game.Cd() + "ZAV_FOSSIL=none " + game.Program() + "; echo exit=$?", 80, 25);
    ASSERT_NE(Capture(t, "[ENTER] to continue").find("ZAV User Editor  -  Version 0.05"), std::string::npos);
    t.SendKeys("Enter");
    ASSERT_NE(Capture(t, "Please Enter The Letter").find("Current Players:"), std::string::npos);
    t.Type("A");
    // The prompt is written before its field: the pane is read once both are there.
    Capture(t, "When Done) 0");
    const std::string pane = Capture(t, "Enter Item To Edit", true);
    auto rows = ParseCapture(pane);
    ASSERT_GE(rows.size(), 25u) << pane;
    ExpectSpan(rows[2], 0, " Account for: ", 32, false);
    ExpectSpan(rows[2], 14, "John Smith", 31, false);
    ExpectAccountColumns(rows, 5);
    ExpectMenuPrompt(rows[18]);
    EXPECT_EQ(Ascii(rows[23], 0, 80), std::string(80, ' '));  // no status area locally
    EXPECT_EQ(Ascii(rows[24], 0, 80), std::string(80, ' '));
    t.SendKeys("Enter");
    t.SendKeys("Enter");
    Capture(t, "Please Enter The Letter");
    t.SendKeys("Escape");
    EXPECT_NE(Capture(t, "exit=0").find("exit=0"), std::string::npos);
}

TEST(ZavEditInATerminal, CallersTerminalShowsTheSameScreen) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Game game;
    TmuxSession t(Name("caller"));
    t.Start(game.Cd() + "ZAV_FOSSIL_PORT1=stdio " + game.Program() + " " + game.DropDir() +
                "; echo exit=$?",
            80, 25);
    ASSERT_NE(Capture(t, "[ENTER] to continue").find("ZAV User Editor  -  Version 0.05"), std::string::npos);
    t.SendKeys("Enter");
    Capture(t, "Please Enter The Letter");
    t.Type("A");
    // The prompt is written before its field: the pane is read once both are there.
    Capture(t, "When Done) 0");
    const std::string pane = Capture(t, "Enter Item To Edit", true);
    auto rows = ParseCapture(pane);
    ASSERT_GE(rows.size(), 20u) << pane;
    ExpectAccountColumns(rows, 5);
    ExpectMenuPrompt(rows[18]);
    t.Type("4");
    t.SendKeys("Enter");
    const std::string ask = Capture(t, "Please Enter The New Number Of Gun Troops :", true);
    auto askRows = ParseCapture(ask);
    bool found = false;
    for (const auto& row : askRows) {
        if (Ascii(row, 0, 30) != " Please Enter The New Number O") continue;
        ExpectSpan(row, 0, " Please Enter The New Number Of Gun Troops : ", 37, true);
        found = true;
    }
    EXPECT_TRUE(found) << ask;
    t.Type("12");
    t.SendKeys("Enter");
    t.Type("n");
    Capture(t, "Variable Not Changed");
    t.SendKeys("Enter");
    t.SendKeys("Enter");
    t.SendKeys("Enter");
    Capture(t, "Deleted Users:");
    t.SendKeys("Escape");
    EXPECT_NE(Capture(t, "exit=0").find("exit=0"), std::string::npos);
}

TEST(ZavEditInATerminal, DosShellGetsTheTerminalAndGivesItBack) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Game game;
    TmuxSession t(Name("shell"));
    t.Start(game.Cd() + "COMSPEC=/bin/sh ZAV_FOSSIL=none " + game.Program() + "; echo exit=$?", 80, 25);
    Capture(t, "[ENTER] to continue");
    t.SendKeys("Enter");
    Capture(t, "Please Enter The Letter");
    t.SendKeys("M-j");  // Alt-J
    ASSERT_NE(Capture(t, "Type EXIT to return from DOS.").find("Type EXIT"), std::string::npos);
    t.Type("echo SHELL-$((6*7))");
    t.SendKeys("Enter");
    ASSERT_NE(Capture(t, "SHELL-42").find("SHELL-42"), std::string::npos);
    t.Type("exit");
    t.SendKeys("Enter");
    // The editor's screen is back as it was, and it takes keys again.
    const std::string back = Capture(t, "Current Players:");
    EXPECT_EQ(back.find("SHELL-42"), std::string::npos) << back;
    EXPECT_NE(back.find("Please Enter The Letter"), std::string::npos) << back;
    t.SendKeys("Escape");
    EXPECT_NE(Capture(t, "exit=0").find("exit=0"), std::string::npos);
}

TEST(ZavEditInATerminal, TheSysopSeesTheStatusAreaOfARemoteSession) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Game game;
    uint16_t port = 0;
    const int listener = testsupport::ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    TmuxSession t(Name("bars"));
    t.Start(game.Cd() + "COMSPEC=/bin/sh ZAV_FOSSIL_PORT1=tcp:127.0.0.1:" + std::to_string(port) + " " +
                game.Program() + " " + game.DropDir() + "; echo exit=$?",
            80, 25);
    pollfd p{listener, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, doortest::kWaitSeconds * 1000), 0);
    const int caller = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(caller, 0);

    std::string pane = Capture(t, "Keys [F1]..[F4]", true);
    auto rows = ParseCapture(pane);
    ASSERT_GE(rows.size(), 25u) << pane;
    // Bar 1: the program, and the caller with the minutes left (60).
    ExpectSpan(rows[23], 0, " ZAVEdit v0.05", 37, true, 44);
    ExpectSpan(rows[24], 0, " Sys Op", 37, true, 44);
    EXPECT_EQ(Ascii(rows[24], 31, 14), "    Time:60   ");
    EXPECT_EQ(Ascii(rows[24], 61, 17), "  Keys [F1]..[F4]");
    ASSERT_GT(rows[24].size(), 50u);
    EXPECT_EQ(rows[24][50].bg, 44);  // blanks of the bar in its colour too
    t.SendKeys("F3");
    pane = Capture(t, " Drop file: ");
    EXPECT_NE(pane.find(" Line: Com1 19200 Baud,N,8,1   Graphics: ANSI"), std::string::npos) << pane;
    t.SendKeys("F4");
    pane = Capture(t, "Sysop Keys: Alt-H: Hang Up");
    EXPECT_NE(pane.find("Toggle Status Bars"), std::string::npos) << pane;
    t.SendKeys("Up");  // a minute more: bar 1 shows 61
    t.SendKeys("F1");
    EXPECT_NE(Capture(t, "Time:61").find("Time:61"), std::string::npos);
    // A shell for the sysop; the caller is told to wait.
    t.SendKeys("M-j");
    Capture(t, "Type EXIT to return from DOS.");
    t.Type("exit");
    t.SendKeys("Enter");
    Capture(t, "Time:61");  // the screen and its status area are back
    // The caller's screen shows none of the status area.
    ASSERT_EQ(send(caller, "\r\x1b", 2, MSG_NOSIGNAL), 2);
    EXPECT_NE(Capture(t, "exit=0").find("exit=0"), std::string::npos);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = recv(caller, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.append(buf, size_t(n));
    EXPECT_EQ(got.find("ZAVEdit v0.05"), std::string::npos);
    EXPECT_EQ(got.find("Sysop Keys"), std::string::npos);
    const size_t away = got.find("Sysop has exited to DOS, please wait . . .\r\n");
    EXPECT_NE(away, std::string::npos) << got;
    EXPECT_NE(got.find("Sysop has returned from DOS, Thank you for waiting.\r\n", away), std::string::npos);
    EXPECT_EQ(got.find("Type EXIT"), std::string::npos);
    close(caller);
}

}  // namespace
