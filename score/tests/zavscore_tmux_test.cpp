// The ANSI board shown in a real terminal: tmux, in a UTF-8 locale, shows
// the file translated from CP437; the pane's cells are read back with
// their colours and checked against the colours the board asks for.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/fdread.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux_pane.h"
#include "zav/empire.h"

namespace {

using testsupport::TempDir;

// Looks for an executable the way a shell does, but skips empty PATH entries, which a shell would
// take as the current directory. An unset PATH falls back to the two usual directories.
bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (!d.empty() && access((d + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// One cell of the pane as the terminal shows it.
struct Cell {
    char32_t ch = U' ';
    int fg = 39, bg = 49;  // SGR colour numbers; 39 / 49 are the defaults
    bool bold = false;
};

// The rows of cells of "capture-pane -e" (the state runs on from line to
// line, UTF-8 decoded), in the colours the board's ANSI sequences name.
std::vector<std::vector<Cell>> ParseCapture(const std::string& text) {
    std::vector<std::vector<Cell>> rows;
    for (const auto& paneRow : testsupport::ParsePane(text)) {
        std::vector<Cell>& row = rows.emplace_back();
        // The values are matched to the members of Cell by position. Colours fg and bg are both
        // int, so swapping them would still compile.
        for (const testsupport::PaneCell& p : paneRow) row.push_back({p.ch, p.fg, p.bg, p.bold});
    }
    return rows;
}

// Trailing blanks are cut because the pane cannot tell printed ones from unused cells. Expected
// texts must therefore have none: the title loses the blank after its colon.
std::u32string Text(const std::vector<Cell>& row) {
    std::u32string s;
    for (const Cell& c : row) s += c.ch;
    while (!s.empty() && s.back() == U' ') s.pop_back();
    return s;
}

// The colour of the cells [from, from + n) of a row, all alike.
void ExpectColour(const std::vector<Cell>& row, size_t from, size_t n, int fg, bool bold,
                  const char* what) {
    // A fatal failure here leaves only this helper, not the calling test, but it keeps the loop
    // from reading past the end of a short row.
    ASSERT_GE(row.size(), from + n) << what;
    for (size_t i = from; i < from + n; ++i) {
        if (row[i].ch == U' ') continue;  // a blank shows no foreground
        EXPECT_EQ(row[i].fg, fg) << what << ", column " << i + 1;
        EXPECT_EQ(row[i].bold, bold) << what << ", column " << i + 1;
    }
}

// Runs a private tmux server: the socket name carries the process id, so neither the user's own
// tmux nor a parallel test run is touched. The destructor stops the server, and with it the shell
// still sleeping in the pane, even when an ASSERT ends the test early.
struct Tmux {
    std::string socket = "zavscore-test-" + std::to_string(getpid());
    testsupport::RunOptions opt;
    Tmux() {
        opt.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
        // With TMUX set, tmux takes itself to be running inside another session.
        opt.unsetEnv = {"TMUX"};
    }
    testsupport::RunResult Do(const std::vector<std::string>& args) {
        // These options belong to tmux itself and must come before the command. The empty
        // configuration keeps the user's settings out of the display.
        std::vector<std::string> all = {"-L", socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        // Going through env leaves the search for tmux on PATH to env, so a fixed program path can
        // be given to Run.
        return testsupport::Run("/usr/bin/env", [&] {
            std::vector<std::string> v = {"tmux"};
            v.insert(v.end(), all.begin(), all.end());
            return v;
        }(), opt);
    }
    ~Tmux() { Do({"kill-server"}); }
};

zav::EmpireRecord Empire(char letter, const std::string& alias, int32_t planets, int32_t score) {
    zav::EmpireRecord r;
    r.Letter = uint8_t(letter);
    r.Alias = alias;
    r.UrbanPlanets = planets;
    r.Score = score;
    return r;
}

TEST(ZavScoreInATerminal, AnsiBoardShowsItsColoursAndDoubleLines) {
    if (!OnPath("tmux") || !OnPath("iconv")) GTEST_SKIP() << "tmux or iconv is not installed";
    TempDir dir;
    std::string dat;
    for (const auto& r : {Empire('A', "Alpha", 21, 5000), Empire('B', "Bravo", 100000, 1234567)}) {
        zav::EmpireBytes b = r.ToBytes();
        dat.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    testsupport::WriteFile(dir / "zav.dat", dat);
    testsupport::RunOptions o;
    o.cwd = dir.path();
    ASSERT_EQ(testsupport::Run(testsupport::ProgramPath("zavscore"), {"a.asc", "a.ans"}, o).exitCode, 0);

    Tmux tmux;
    // The sleep keeps the pane alive after the board is printed; without it the session's only
    // command would end and the session would close before the capture.
    const std::string show = "clear; iconv -f CP437 -t UTF-8 '" + (dir / "a.ans").string() + "'; sleep 60";
    // The widest board line has 79 columns, so none wraps in 80, and the ten lines fit into 25
    // rows without scrolling.
    auto started = tmux.Do({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", show});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    std::string shown;
    testsupport::Eventually(
        [&] {
            // Captured without -e on purpose: the alias and the bracket differ in colour, so an
            // escape sequence would stand between them and "Bravo]" would never be found. It is
            // the last text of the board, so seeing it means that the rest has been drawn.
            shown = tmux.Do({"capture-pane", "-p"}).out;
            return shown.find("Bravo]") != std::string::npos;
        },
        testsupport::kPatience, std::chrono::milliseconds(50));
    ASSERT_NE(shown.find("Bravo]"), std::string::npos) << shown;
    const std::string capture = tmux.Do({"capture-pane", "-p", "-e"}).out;

    auto rows = ParseCapture(capture);
    ASSERT_GE(rows.size(), 11u);
    const std::u32string dbl(79, U'\u2550');  // box drawing double horizontal

    EXPECT_EQ(Text(rows[0]), U"");
    EXPECT_EQ(Text(rows[1]), U"  Zavorra v0.99 Score Board:");
    ExpectColour(rows[1], 0, 28, 36, false, "title in cyan");
    // Six heading lines take rows 0 to 5, the two empires 6 and 7, then come the lower double line
    // and the closing text. Another empire in the data would move the last two down.
    for (int r : {3, 5, 8}) {
        EXPECT_EQ(Text(rows[size_t(r)]), dbl) << "row " << r + 1;
        ExpectColour(rows[size_t(r)], 0, 79, 36, false, "double line in cyan");
    }
    EXPECT_EQ(Text(rows[4]), U"     Name:                              Planets:       Score:");
    ExpectColour(rows[4], 0, 61, 37, true, "column line in bright white");

    // " A - Alpha<spaces>   21         5,000"
    for (size_t r : {6u, 7u}) {
        const auto& row = rows[r];
        ASSERT_GE(row.size(), 65u) << "row " << r + 1;
        ExpectColour(row, 1, 1, 36, true, "letter in bright cyan");
        ExpectColour(row, 2, 44, 37, true, "alias in bright white");
        // For Alpha the planets take cells 46 to 50 and the score 54 to 64. Bravo's 100,000 is two
        // wider, so its score field starts at 56; the check from 54 still holds because blanks are
        // skipped.
        ExpectColour(row, 46, 5, 33, true, "planets in yellow");
        ExpectColour(row, 54, 11, 36, false, "score in cyan");
        // Cell 60 lies in the score of both rows: the 5 of 5,000 and the 2 of 1,234,567. An unset
        // background would read 49.
        EXPECT_EQ(row[60].bg, 40) << "the score's colour sets black background";
    }
    const std::u32string pad(36, U' ');
    EXPECT_EQ(Text(rows[6]), U" A - Alpha" + pad + U"   21" + U"   " + U"      5,000");
    EXPECT_EQ(Text(rows[7]), U" B - Bravo" + pad + U"100,000" + U"   " + U"  1,234,567");

    EXPECT_EQ(Text(rows[9]), U"    The richest empire in this universe is: [Bravo]");
    ExpectColour(rows[9], 0, 45, 37, true, "closing text in bright white");
    ExpectColour(rows[9], 45, 5, 33, true, "top alias in yellow");
    ExpectColour(rows[9], 50, 1, 37, true, "closing bracket in bright white");
}

}  // namespace
