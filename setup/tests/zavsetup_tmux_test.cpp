// zavsetup in a real terminal: tmux, keys typed as a sysop types them, the
// screen captured, the files compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <string>

#include "setup_fixture.h"
#include "testsupport/fdread.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux.h"
#include "testsupport/tmux_pane.h"

namespace fs = std::filesystem;
using testsupport::CellAt;
using setuptest::DosDir;
using setuptest::Lines;
using testsupport::ParsePane;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::TmuxSession;

namespace {

std::string Typed(const fs::path& p) { return testsupport::DosPath(p, false); }
std::string Erase(size_t n) { return std::string(n, '\b'); }

// The host file of a DOS name in a directory, whatever its case.
fs::path Find(const fs::path& dir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(dir))
        if (zav::UpperText(e.path().filename().string()) == zav::UpperText(name)) return e.path();
    return dir / name;
}

class ZavsetupTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
        fs::create_directories(game());
        fs::create_directories(tmp_ / "netmail");
        fs::create_directories(tmp_ / "inbound");
        fs::create_directories(tmp_ / "bbs");
    }
    fs::path game() const { return tmp_ / "game"; }
    fs::path dir(const std::string& n) const { return tmp_ / n; }
    std::string Read(const std::string& name) const { return ReadFile(Find(game(), name)); }
    bool Exists(const std::string& name) const { return fs::exists(Find(game(), name)); }

    // zavsetup in the game directory; the pane says how it ended.
    void Start(TmuxSession& t, const std::string& env = "") {
        t.Start("cd " + TmuxSession::Quote(game().string()) + " && " + env + " " +
                TmuxSession::Quote(testsupport::ProgramPath("zavsetup")) + "; echo \"EXIT=$?\"");
    }
    // Waits for the text, fails the test when it does not come.
    std::string Expect(TmuxSession& t, const std::string& want, bool escapes = false) {
        const std::string pane = t.CaptureUntil(want, escapes);
        EXPECT_NE(pane.find(want), std::string::npos) << "waiting for: " << want << "\n" << pane;
        return pane;
    }
    // Captures with colours until the condition holds (or about ten seconds
    // have passed) and answers the last capture.
    template <class Condition>
    std::vector<std::vector<testsupport::PaneCell>> WaitFor(TmuxSession& t, Condition ok) {
        return ParsePane(WaitForText(t, ok));
    }
    // The same, answering the capture's text with its colour escapes.
    template <class Condition>
    std::string WaitForText(TmuxSession& t, Condition ok) {
        std::string text;
        testsupport::Eventually([&] { return ok(ParsePane(text = t.CaptureUntil("Quit", true))); },
                                testsupport::kPatience, std::chrono::milliseconds(50));
        return text;
    }
    void Finish(TmuxSession& t) {
        Expect(t, "Thank-You for using Zavorra ...");
        Expect(t, "EXIT=0");
    }

    // Every answer of a first installation after the game directory, as
    // the in-process test types them (see install_test.cpp).
    std::string RestOfFirstInstall() const {
        std::string k;
        k += "\r\r";                                         // spy operations, protection
        k += Erase(1) + "x\r" + Erase(1) + "2\r";            // effects
        k += "n" "\r" "\r\r";                                // casino, graphics, multi-node, fossil
        k += Erase(1) + "95\r" + Erase(1) + "12\r";          // interest
        k += Erase(5) + "60\r";                              // time limit
        return k;
    }
    std::string FirstInstallFile() const {
        return Lines({"", "2:250/10", DosDir(game()), DosDir(dir("netmail")), DosDir(dir("inbound")), "ABC", "Yes",
                      "7", "10", "10", "2", "No", "0", "No", "Yes", "12", "60", DosDir(dir("route")), "Yes", "No",
                      "FrontDoor", "Yes", "200", "5000000"});
    }
    std::string RerunKeys() const {
        return std::string("\r\r\r\r\r\r") + "\r\r\r\r\r\r\r\r\r\r" + "\ru" + "\r\r" + "f" + "\r\r\r\r";
    }

    TempDir tmp_;
};

TEST_F(ZavsetupTmuxTest, InstallationAsASysopTypesIt) {
    {
        TmuxSession t("zavsetup-install");
        Start(t);
        const std::string welcome = Expect(t, "<Press Any key to Enter the ZAV Config/Install>");
        EXPECT_NE(welcome.find("\u2554"), std::string::npos);  // double frame, as box characters
        EXPECT_NE(welcome.find("\u2593"), std::string::npos);  // the dark shade of the desktop
        t.Type("x");
        Expect(t, "[Q],[Alt-X],[Esc] - Quit Menu");
        t.Type("\r");
        Expect(t, "Your Net/Node Address");
        t.Type("2:250/10\r");
        Expect(t, "The Path to ZAV");
        t.Type(Typed(game()) + "\r");
        Expect(t, "NETMAIL messages");
        t.Type(Typed(dir("nope")) + "\r");
        Expect(t, " Warning: the directory ");
        Expect(t, " [U]se it any way, [R]e-Enter. [u/R] : ");
        t.Type("r");
        Expect(t, "[u/R] : R");
        t.Type(Typed(dir("netmail")) + "\r");
        Expect(t, "INBOUND files");
        t.Type(Typed(dir("inbound")) + "\r");
        Expect(t, "three character code");
        t.Type("abc\r");
        Expect(t, "duplicate users");
        t.Type("y");
        Expect(t, "turns should players have per day");
        t.Type(Erase(1) + "x\r");
        Expect(t, " Sorry, that MUST be a number.");
        t.Type(Erase(1) + "0\r" + Erase(1) + "7\r");
        Expect(t, "spy operations");
        t.Type(RestOfFirstInstall());
        Expect(t, "Routed Files Storage Directory");
        t.Type(Typed(dir("route")) + "\r");
        Expect(t, "[u/R] : ");
        t.Type("u");
        Expect(t, "INTL kludge");
        t.Type("\r" "n");
        Expect(t, "[O]ther: ");
        t.Type("xf");
        Expect(t, "[O]ther: Front Door");
        t.Type("\r\r" + Erase(7) + "-1\r");
        Expect(t, " This can not be a negative number.");
        t.Type("\r");
        Expect(t, " Save This Setup? : ");
        t.Type("\r");
        Expect(t, "[Q],[Alt-X],[Esc] - Quit Menu");
        t.Type("q");
        Finish(t);
    }
    EXPECT_EQ(Read("ZAV.CFG"), FirstInstallFile());
    EXPECT_FALSE(Exists("ZAV.$$$"));

    // A second run offers the file's values: Enter keeps them all.
    {
        TmuxSession t("zavsetup-rerun");
        Start(t);
        Expect(t, "<Press Any key to Enter");
        t.Type("x");
        Expect(t, "Quit Menu");
        t.Type("\r");
        const std::string first = Expect(t, "Your Net/Node Address");
        t.Type("\r");
        Expect(t, DosDir(game()));  // the game directory offered from the file
        t.Type(RerunKeys().substr(1));  // the address is answered already
        Expect(t, "Quit Menu");
        t.SendKeys("Escape");  // Esc leaves
        Finish(t);
    }
    EXPECT_EQ(Read("ZAV.CFG"), FirstInstallFile());

    // Leaving early: an empty game directory, an empty routed-files
    // directory, N at the save question. The file stays byte for byte.
    {
        const size_t g = DosDir(game()).size();
        const size_t r = DosDir(dir("route")).size();
        TmuxSession t("zavsetup-early");
        Start(t);
        Expect(t, "<Press Any key to Enter");
        std::string keys = "x";
        keys += "\r" "\r" + Erase(g) + "\r";
        keys += "\r" "\r\r\r\r\r\r" "\r\r\r\r\r\r\r\r\r\r" + Erase(r) + "\r";
        keys += "\r" "\r\r\r\r\r\r" "\r\r\r\r\r\r\r\r\r\r" "\ru" "\r\r" "o" "\r\r\r" "n";
        keys += "q";
        t.Type(keys);
        Finish(t);
    }
    EXPECT_EQ(Read("ZAV.CFG"), FirstInstallFile());
    EXPECT_FALSE(Exists("ZAV.$$$"));
}

TEST_F(ZavsetupTmuxTest, MenuBarWindowsAndTheRowsThatFollowTheFiles) {
    TmuxSession t("zavsetup-menu");
    Start(t);
    Expect(t, "<Press Any key to Enter");
    t.Type("x");
    auto pane = ParsePane(Expect(t, "Quit Menu", true));
    // The menu's frame and title: 42 columns, the 11-character title in
    // its columns 16 to 26.
    EXPECT_EQ(CellAt(pane, 16, 5).ch, U'\u2554');
    EXPECT_EQ(CellAt(pane, 57, 5).ch, U'\u2557');
    EXPECT_EQ(CellAt(pane, 16, 17).ch, U'\u255A');
    EXPECT_EQ(CellAt(pane, 30, 5).ch, U'\u2550');
    EXPECT_EQ(CellAt(pane, 31, 5).ch, U' ');
    EXPECT_EQ(CellAt(pane, 32, 5).ch, U'Z');
    EXPECT_EQ(CellAt(pane, 42, 5).ch, U'\u2550');
    EXPECT_EQ(CellAt(pane, 10, 10).ch, U'\u2593');
    EXPECT_EQ(CellAt(pane, 32, 5).bg, 40);  // the title in its own colour, yellow on black
    EXPECT_EQ(CellAt(pane, 30, 5).bg, 44);  // the frame yellow on blue
    // The bar on row 1 (light grey), the other rows on blue.
    EXPECT_EQ(CellAt(pane, 20, 7).bg, 47);
    EXPECT_EQ(CellAt(pane, 20, 8).bg, 44);

    // Up from row 1 wraps to row 9, Down from there back to row 1.
    auto barOn = [](int k) { return [k](const auto& p) { return CellAt(p, 20, k + 6).bg == 47; }; };
    t.SendKeys("Up");
    pane = WaitFor(t, barOn(9));
    EXPECT_EQ(CellAt(pane, 20, 15).bg, 47);
    EXPECT_EQ(CellAt(pane, 20, 7).bg, 44);
    t.SendKeys("Down");
    pane = WaitFor(t, barOn(1));
    EXPECT_EQ(CellAt(pane, 20, 7).bg, 47);
    EXPECT_EQ(CellAt(pane, 20, 15).bg, 44);

    // Row 5: multi-node on, then off again.
    t.SendKeys("Down Down Down Down Enter");
    Expect(t, "Which BBS Software package do you run? : Not Multi-Node");
    t.Type("r\r");
    Expect(t, "What is the path to the ZAV Directory?");
    t.Type(Typed(game()) + "\r");
    Expect(t, "\"RemoteAccess\" directory.");
    t.Type(Typed(dir("bbs")) + "\r");
    Expect(t, "Save this info? [Y/n] : ");
    t.Type("\r");
    Expect(t, "Multi-Node Setup, Currently : ON");
    EXPECT_EQ(Read("MNODE.CTL"), Lines({DosDir(game()), DosDir(dir("bbs")), "RemoteAccess"}));
    t.Type("\r");
    Expect(t, "do you run? : RemoteAccess");
    t.Type("n\r");
    Expect(t, "Multi-Node Setup, Currently : OFF");
    EXPECT_FALSE(Exists("MNODE.CTL"));

    // Row 6: DOOR.SYS with the BBS's name, then DORINFOx.DEF again.
    t.SendKeys("Down Enter");
    Expect(t, "(Space=Toggle) : DORINFOx.DEF");
    pane = ParsePane(Expect(t, "Configure Drop File", true));
    // The dialog's window leaves the menu's top rows in view: its frame is
    // single-lined now, the title in the frame colour.
    EXPECT_EQ(CellAt(pane, 16, 5).ch, U'\u250C');
    EXPECT_EQ(CellAt(pane, 57, 5).ch, U'\u2510');
    EXPECT_EQ(CellAt(pane, 30, 5).ch, U'\u2500');
    EXPECT_EQ(CellAt(pane, 32, 5).ch, U'Z');
    EXPECT_EQ(CellAt(pane, 32, 5).bg, 44);
    EXPECT_EQ(CellAt(pane, 16, 6).ch, U'\u2502');
    EXPECT_EQ(CellAt(pane, 5, 8).ch, U'\u2554');
    t.Type(" ");
    Expect(t, "(Space=Toggle) : DOOR.SYS");
    t.Type("\r");
    Expect(t, "What is your BBS's Name: ");
    t.Type("The Final Frontier\r");
    Expect(t, "Door File, Currently: DOOR.SYS");
    EXPECT_EQ(Read("BBSNAME.DAT"), "The Final Frontier\r\n");
    t.Type("\r");
    Expect(t, "(Space=Toggle) : DOOR.SYS");
    t.Type(" \r");
    Expect(t, "Door File, Currently: DORINFOx.DEF");
    EXPECT_FALSE(Exists("BBSNAME.DAT"));

    // Row 7: the support window over the menu; a key brings the menu back
    // as it was, double frame and all.
    t.SendKeys("Down");
    const std::string before = WaitForText(t, [](const auto& p) { return CellAt(p, 20, 13).bg == 47; });
    t.SendKeys("Enter");
    pane = ParsePane(Expect(t, " Support Info ", true));
    EXPECT_EQ(CellAt(pane, 5, 4).ch, U'\u2554');
    EXPECT_EQ(CellAt(pane, 75, 20).ch, U'\u255D');
    t.Type("x");
    const std::string after = WaitForText(t, [](const auto& p) { return CellAt(p, 16, 5).ch == U'\u2554'; });
    EXPECT_EQ(after, before);
    t.Type("q");
    Finish(t);
    // Only the lock file that the writes took is left.
    EXPECT_EQ(testsupport::ListDir(game()), std::vector<std::string>{"zav.lck"});
}

TEST_F(ZavsetupTmuxTest, ResetWithAFixedClock) {
    auto write = [](const fs::path& p, const std::string& s) { testsupport::WriteFile(p, s); };
    write(game() / "ZAV.CFG", Lines({"", "1:2/3", DosDir(game())}));
    for (const char* f : {"ZAV.DAT", "LOCAL.ATK", "LOCAL.RET", "NEWS.DAT", "CONFIG.ZAV", "LOCAL.BMA"})
        write(game() / f, "state");
    write(dir("abc") / "ABC.REP", "kept");
    write(dir("abc") / "PKT0001.ZAV", "x");
    write(dir("abc") / "XYZ.REP", "x");
    // The first entry's directory line is empty: it is reported, not cleared.
    write(game() / "NODES.CTL", Lines({"1:2/9", "Empty BBS", "EMP", "", "N"}) +
                                    Lines({"1:2/4", "ABC BBS", "ABC", DosDir(dir("abc")), "C"}));
    TmuxSession t("zavsetup-reset");
    Start(t, "ZAV_CLOCK='2027-03-05 14:07:00'");
    Expect(t, "<Press Any key to Enter");
    t.Type("x");
    Expect(t, "Quit Menu");
    t.SendKeys("Down Enter");
    Expect(t, "Are you SURE you wish to RESET the game? [y/N]:  No");
    t.Type("y");
    const std::string done = Expect(t, "Reset successful.");
    EXPECT_NE(done.find("Not cleared"), std::string::npos) << done;
    EXPECT_NE(done.find("\u25A0 Reset successful."), std::string::npos) << done;
    t.Type("x");
    Expect(t, "Quit Menu");
    t.SendKeys("M-x");  // Alt-X leaves
    Finish(t);
    for (const char* f : {"ZAV.DAT", "LOCAL.ATK", "LOCAL.RET", "NEWS.DAT", "CONFIG.ZAV", "LOCAL.BMA"})
        EXPECT_FALSE(Exists(f)) << f;
    EXPECT_EQ(testsupport::ListDir(dir("abc")), std::vector<std::string>{"ABC.REP"});
    EXPECT_EQ(Read("03-05-27.PAP"), Lines({"", "**** GAME RESET on Friday, March 05, 2027 at  2:07pm ****", ""}));
    EXPECT_TRUE(Exists("ZAV.CFG"));
    EXPECT_TRUE(Exists("NODES.CTL"));
}

}  // namespace

namespace {

// The text of a capture's rows, without colours.
std::u32string RowText(const std::vector<std::vector<testsupport::PaneCell>>& pane, int row, int col, int len) {
    std::u32string s;
    for (int c = col; c < col + len; ++c) s += CellAt(pane, c, row).ch;
    return s;
}

TEST(WindowStackTmuxTest, FramesTitlesAndRestoring) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
    TmuxSession t("zavsetup-windows");
    t.Start(TmuxSession::Quote(WINDOWPROBE) + "; echo \"EXIT=$?\"");
    auto step = [&](int n) {
        const std::string want = "STEP " + std::to_string(n);
        const std::string text = t.CaptureUntil(want);
        EXPECT_NE(text.find(want), std::string::npos) << text;
        return t.CaptureUntil(want, true);
    };
    const std::string desktop = step(0);
    t.Type("x");
    const std::string first = step(1);
    auto pane = ParsePane(first);
    // A 31-column frame: the title cut to the 29 columns inside it.
    EXPECT_EQ(RowText(pane, 5, 10, 31), U"\u2554 A title much longer than thi\u2557");
    EXPECT_EQ(CellAt(pane, 11, 5).bg, 40);  // the title in its colour (14: yellow on black)
    EXPECT_EQ(CellAt(pane, 10, 5).bg, 44);  // the frame in 30 (yellow on blue)
    EXPECT_EQ(CellAt(pane, 10, 8).ch, U'\u2551');
    t.Type("x");
    pane = ParsePane(step(2));
    // The first window's frame single-lined, its title in the frame colour;
    // the second on top, double-lined, its 8-character title centred in 36
    // columns: (36 - 8) div 2 + 1 = 15, screen column 39.
    EXPECT_EQ(CellAt(pane, 10, 5).ch, U'\u250C');
    EXPECT_EQ(CellAt(pane, 40, 5).ch, U'\u2510');
    EXPECT_EQ(CellAt(pane, 10, 8).ch, U'\u2502');
    EXPECT_EQ(CellAt(pane, 10, 15).ch, U'\u2514');
    EXPECT_EQ(CellAt(pane, 11, 5).bg, 44);
    EXPECT_EQ(CellAt(pane, 25, 10).ch, U'\u2554');
    EXPECT_EQ(CellAt(pane, 60, 20).ch, U'\u255D');
    EXPECT_EQ(RowText(pane, 10, 38, 9), U"\u2550 Second ");
    EXPECT_EQ(CellAt(pane, 40, 9).ch, U'\u2502');  // its right edge above the second window
    t.Type("x");
    // Every cell the second window covered is back, the double frame too.
    const std::string third = step(3);
    auto strip = [](std::string s, int n) { return s.replace(s.find("STEP " + std::to_string(n)), 6, "STEP ?"); };
    EXPECT_EQ(strip(third, 3), strip(first, 1));
    EXPECT_EQ(CellAt(ParsePane(third), 10, 5).ch, U'\u2554');
    t.Type("x");
    EXPECT_EQ(strip(step(4), 4), strip(desktop, 0));
    t.Type("x");
    const std::string end = t.CaptureUntil("EXIT=0");
    EXPECT_NE(end.find("EXIT=0"), std::string::npos) << end;
}

}  // namespace

namespace {

TEST(WindowStackTmuxTest, MonochromeAdapter) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh)";
    TmuxSession t("zavsetup-mono");
    t.Start(TmuxSession::Quote(WINDOWPROBE) + " mono; echo \"EXIT=$?\"");
    const std::string welcome = t.CaptureUntil("<Press Any key");
    ASSERT_NE(welcome.find("<Press Any key"), std::string::npos) << welcome;
    t.Type("x");
    const std::string text = t.CaptureUntil("Quit Menu");
    ASSERT_NE(text.find("Quit Menu"), std::string::npos) << text;
    const auto pane = ParsePane(t.CaptureUntil("Quit Menu", true));
    // No colours: the menu's frame (attribute 14) bright, the bar (0 on 7)
    // reversed, the background (attribute 1) underlined.
    for (int col : {16, 30, 57}) {
        const auto cell = CellAt(pane, col, 5);
        EXPECT_TRUE(cell.bold) << col;
        EXPECT_FALSE(cell.reverse) << col;
        EXPECT_TRUE(cell.fg == 39 && cell.bg == 49) << col << " " << cell.fg << " " << cell.bg;
    }
    EXPECT_EQ(CellAt(pane, 16, 5).ch, U'\u2554');
    EXPECT_TRUE(CellAt(pane, 20, 7).reverse);
    EXPECT_FALSE(CellAt(pane, 20, 8).reverse);
    EXPECT_TRUE(CellAt(pane, 5, 10).underline);
    t.Type("q");
    const std::string end = t.CaptureUntil("EXIT=0");
    EXPECT_NE(end.find("EXIT=0"), std::string::npos) << end;
}

}  // namespace
