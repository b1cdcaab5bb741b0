// The zavsetup program from outside: keys from a pipe or none at all, the
// INFORMATION parameter, and what a terminal receives in each locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/ptyrun.h"
#include "setup_fixture.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using setuptest::DosDir;
using setuptest::Lines;
using testsupport::ListDir;
using testsupport::RunOptions;
using testsupport::TempDir;

namespace {

// Runs the built zavsetup program in a temporary game directory and judges it by its exit code,
// its output and the files it leaves. Most cases go through Run, which hands over keys by pipe or
// gives no input; the locale case needs a terminal and starts the program through a shell on a
// pseudo-terminal instead. Paths sent as keys are first turned into their DOS form.
std::string Typed(const fs::path& p) { return testsupport::DosPath(p, false); }

class ZavsetupTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(game()); }
    // A directory below the temporary one, so that others such as route can lie beside it without
    // appearing in its listing.
    fs::path game() const { return tmp_ / "game"; }
    testsupport::RunResult Run(std::optional<std::string> input, bool noStdin = false,
                               std::vector<std::string> args = {}) {
        RunOptions o;
        o.cwd = game();
        o.input = std::move(input);
        o.noStdin = noStdin;
        return testsupport::Run(testsupport::ProgramPath("zavsetup"), args, o);
    }
    TempDir tmp_;
};

TEST_F(ZavsetupTest, NoInputEndsAsEscWouldAndChangesNothing) {
    testsupport::WriteFile(game() / "ZAV.CFG", "as it was\r\n");
    for (bool noStdin : {false, true}) {
        const auto r = Run(std::nullopt, noStdin);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(" Thank-You for using Zavorra ..."), std::string::npos) << r.out;
        // Not even zav.lck may appear, because the lock is taken only for a write.
        EXPECT_EQ(ListDir(game()), std::vector<std::string>{"ZAV.CFG"});
        EXPECT_EQ(testsupport::ReadFile(game() / "ZAV.CFG"), "as it was\r\n");
    }
}

TEST_F(ZavsetupTest, APipeThatEndsInsideADialogWritesNothing) {
    // The input stops at a different depth each time. ESC [ B is the Down key: four of them lead
    // from row 1 of the menu to row 5, five to row 6.
    const std::string cuts[] = {
        "x\r",                                                  // at the menu
        "x\r2:250/10\r",                                        // after the first answer
        "x\r\r" + Typed(game()) + "\r\bx\r",                    // inside a refused number
        "x\r\r" + Typed(game()) + "\r\r\r\r\r\r\r\r\r\r" + Typed(tmp_.path() / "nope") + "\r",  // at a warning
        "x\x1b[B\x1b[B\x1b[B\x1b[B\r r",                          // in the multi-node toggle
        "x\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r \rName",              // in the BBS name
    };
    for (const std::string& keys : cuts) {
        const auto r = Run(keys);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(" Thank-You for using Zavorra ..."), std::string::npos);
        EXPECT_TRUE(ListDir(game()).empty()) << keys;
    }
}

TEST_F(ZavsetupTest, AnInstallationFromAPipe) {
    // The directory must exist beforehand, or the program would stop at its missing-directory
    // warning and take the following keys as answers to that.
    fs::create_directories(tmp_ / "route");
    std::string keys = "x" "\r";
    keys += "\r" + Typed(game()) + "\r";             // no address
    keys += "\r\r\r" "\r" "y" "\r" "\r\r" "\r\r";    // numbers and yes/no answers
    keys += Typed(tmp_ / "route") + "\r";
    keys += "\r\r" "b" "\r\r\r" "\r";
    keys += "q";
    const auto r = Run(keys);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(testsupport::ReadFile(game() / "zav.cfg"),
              Lines({"", "", DosDir(game()), "", "", "", "No", "5", "10", "10", "3", "Yes", "0", "No", "Yes", "1",
                     "10000", DosDir(tmp_ / "route"), "Yes", "Yes", "Binkley", "Yes", "200", "5000000"}));
}

TEST_F(ZavsetupTest, InformationParameter) {
    const auto r = Run(std::nullopt, false, {"information"});
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_TRUE(ListDir(game()).empty());
}

TEST_F(ZavsetupTest, FramesAndShadesFollowTheLocale) {
    const std::vector<ptyrun::Key> keys = {{"x"}, {"q"}};
    auto run = [&](const std::string& locale) {
        // LC_ALL overrides the other locale variables, and a fixed TERM keeps the output
        // independent of the caller's terminal.
        auto o = ptyrun::WithEnv({{"LC_ALL", locale}, {"LANG", locale}, {"TERM", "xterm"}});
        // With exec the program replaces the shell, so the exit code is its own.
        const std::string cmd = "cd " + game().string() + " && exec " + testsupport::ProgramPath("zavsetup");
        return ptyrun::Run("/bin/sh", {"-c", cmd}, keys, o);
    };
    const auto utf8 = run("C.UTF-8");
    EXPECT_EQ(utf8.exitCode, 0);
    EXPECT_NE(utf8.output.find("\u2554"), std::string::npos);  // double top-left corner
    EXPECT_NE(utf8.output.find("\u2593"), std::string::npos);  // dark shade
    // In UTF-8 the corner is E2 95 94 and the shade E2 96 93, so a C9 byte here would be an
    // untranslated CP437 corner.
    EXPECT_EQ(utf8.output.find('\xC9'), std::string::npos);
    const auto c = run("C");
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_NE(c.output.find('\xC9'), std::string::npos);  // CP437 201
    EXPECT_NE(c.output.find('\xB2'), std::string::npos);  // CP437 178
    EXPECT_EQ(c.output.find("\u2554"), std::string::npos);
}

}  // namespace
