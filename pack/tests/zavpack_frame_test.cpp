// ZAVPACK run as a batch file runs it: in a game directory, standard output
// redirected, compared byte for byte with its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pack_fixture.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::WriteFile;

namespace {

// The banner holds two of the line feeds in every expected output. RawBinaryZavCfgGetsAClearAnswer
// counts on this: two here and one from a single notice make three.
const std::string kBanner = "ZAV Pack - Version 1.00\n\n";
const std::string kUsage =
    "Command line: ZAVPACK <options>\n"
    "\n"
    "Options: /P - Pack files\n"
    "         /U - Unpack files\n"
    "\n";

// Byte FE is the small square of the DOS code page. MessagesFollowAUtf8Locale expects the same
// square as the three UTF-8 bytes E2 96 A0, so this helper fits only runs without a UTF-8 locale.
std::string Notice(const std::string& text) { return "\xFE " + text + "\n"; }

// What each mode says when it finds no work: exit codes 2 and 1.
const std::string kNothingToPack =
    Notice("Scanning netmail folder for outbound ZAV files") + Notice("No Outbound ZAV messages in netmail folder.");
const std::string kNothingToUnpack =
    Notice("Searching for inbound packets.") + Notice("No inbound packets to process.");

// Ends each line with CR LF, the last one too, as DOS text files have it. No lines at all give an
// empty string. Tests that need LF ends or an unfinished last line build or cut their text
// themselves.
std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

class ZavpackTest : public ::testing::Test {
protected:
    // Makes the directories that ConfigLines names but none of the start-up files, so a test that
    // skips Install begins with an empty game directory.
    void SetUp() override {
        for (const char* d : {"game", "netmail", "inbound", "route"}) fs::create_directories(tmp_ / d);
    }

    fs::path game() const { return tmp_ / "game"; }
    std::string dir(const std::string& name) const { return (tmp_ / name).string(); }

    std::vector<std::string> ConfigLines() const {
        std::vector<std::string> l(24);
        l[0] = "";
        l[1] = "2:345/67";
        l[2] = dir("game");
        l[3] = dir("netmail");
        l[4] = dir("inbound");
        l[5] = "ABC";
        for (int i = 6; i < 24; ++i) l[static_cast<size_t>(i)] = "1";
        l[17] = dir("route");
        l[18] = "Yes";
        l[19] = "Yes";
        return l;
    }

    // Every file the start-up checks look for, and a valid ZAV.CFG.
    void Install() const {
        WriteFile(game() / "ZAV.CFG", Lines(ConfigLines()));
        WriteFile(game() / "NODES.CTL", "");
        // The start-up check wants the file to be there. StartupFilesAreFoundWhateverTheirCase
        // gets through a /P run with an empty one.
        WriteFile(game() / "CONFIG.ZAV", std::string(1024, '\0'));
    }

    RunResult Zavpack(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                      bool noStdin = false) const {
        testsupport::RunOptions options;
        options.noStdin = noStdin;
        // The program is given no path, so the start-up files are looked for in the directory it
        // is started in.
        options.cwd = game();
        options.env = std::move(env);
        // Values for these in the tester's own environment would otherwise reach the program and
        // could change the result from one machine to the next.
        options.unsetEnv = {"ZAV_DRIVES", "ZAV_CLOCK"};
        return testsupport::Run(testsupport::ProgramPath("zavpack"), args, options);
    }

    testsupport::TempDir tmp_;
};

}  // namespace

TEST_F(ZavpackTest, UsageForABadCommandLine) {
    Install();
    // The empty list is a run without arguments, while {""} passes one empty argument. {"/X",
    // "/P"} shows that a good switch in second place does not rescue a bad first one;
    // SwitchesAreAccepted has the reverse order, which runs.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"P"}, {"/"}, {"-"}, {""}, {"/X"}, {"-x"}, {"//P"}, {"U"}, {"/X", "/P"}, {"pack"},
    };
    for (const auto& args : cases) {
        const RunResult r = Zavpack(args);
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        // Code 1 also stands for a start-up error and for no inbound packets, so only the output
        // comparison below proves that the usage text was the answer.
        EXPECT_EQ(r.exitCode, 1) << shown;
        EXPECT_EQ(r.out, kBanner + kUsage) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
}

// With an empty game directory a run that looked at the files first would report ZAV.CFG as
// missing. Getting the usage text instead proves the order.
TEST_F(ZavpackTest, TheCommandLineIsCheckedBeforeTheStartupFiles) {
    const RunResult r = Zavpack({"/X"});  // nothing installed
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBanner + kUsage);
}

// The first letter after the slash or dash decides, in either case, so "/pack" acts as /P and
// "/Unpack" as /U. Arguments after the first are ignored, as {"/P", "/X"} shows.
TEST_F(ZavpackTest, SwitchesAreAccepted) {
    Install();
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int code;
    };
    const std::vector<Case> cases = {
        {{"/P"}, kBanner + kNothingToPack, 2},
        {{"-p"}, kBanner + kNothingToPack, 2},
        {{"/pack"}, kBanner + kNothingToPack, 2},
        {{"/P", "/X"}, kBanner + kNothingToPack, 2},
        {{"/U"}, kBanner + kNothingToUnpack, 1},
        {{"-u"}, kBanner + kNothingToUnpack, 1},
        {{"/Unpack"}, kBanner + kNothingToUnpack, 1},
    };
    for (const auto& [args, out, code] : cases) {
        const RunResult r = Zavpack(args);
        EXPECT_EQ(r.exitCode, code) << args[0] << "\n" << r.out;
        EXPECT_EQ(r.out, out) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
}

// When several files are missing, the message names the first in the order ZAV.CFG, NODES.CTL,
// CONFIG.ZAV. With only CONFIG.ZAV present, for instance, it is NODES.CTL that is reported.
TEST_F(ZavpackTest, StartupFilesAreCheckedInOrder) {
    struct Case {
        std::vector<std::string> present;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "ERROR: ZAV.CFG not found!"},
        {{"NODES.CTL", "CONFIG.ZAV"}, "ERROR: ZAV.CFG not found!"},
        {{"ZAV.CFG"}, "ERROR: NODES.CTL not found!"},
        {{"ZAV.CFG", "CONFIG.ZAV"}, "ERROR: NODES.CTL not found!"},
        {{"ZAV.CFG", "NODES.CTL"}, "ERROR: CONFIG.ZAV not found!"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left behind. Removing a file that is not there is no error
        // for fs::remove.
        for (const char* f : {"ZAV.CFG", "NODES.CTL", "CONFIG.ZAV"}) fs::remove(game() / f);
        for (const auto& f : c.present) WriteFile(game() / f, f == "ZAV.CFG" ? Lines(ConfigLines()) : "");
        for (const char* mode : {"/P", "/U"}) {
            const RunResult r = Zavpack({mode});
            EXPECT_EQ(r.exitCode, 1) << mode << " " << c.message;
            EXPECT_EQ(r.out, kBanner + Notice(c.message)) << mode;
        }
    }
}

TEST_F(ZavpackTest, MissingConfigZavStopsBeforeZavCfgIsRead) {
    WriteFile(game() / "ZAV.CFG", "\r\n\r\n" + dir("nowhere") + "\r\n");  // would fail its check
    WriteFile(game() / "NODES.CTL", "");
    for (const char* mode : {"/P", "/U"}) {
        const RunResult r = Zavpack({mode});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, kBanner + Notice("ERROR: CONFIG.ZAV not found!")) << mode;
    }
}

TEST_F(ZavpackTest, StartupFilesAreFoundWhateverTheirCase) {
    // Install is not used here: on a case-sensitive host it would put the upper-case names beside
    // these, and the test would prove nothing.
    WriteFile(game() / "zav.cfg", Lines(ConfigLines()));
    WriteFile(game() / "Nodes.Ctl", "");
    WriteFile(game() / "config.ZAV", "");
    const RunResult r = Zavpack({"/P"});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(r.out, kBanner + kNothingToPack);
}

TEST_F(ZavpackTest, EachZavCfgErrorEndsWithItsMessage) {
    Install();
    struct Case {
        std::string name;
        // Takes the lines by value, so each case spoils its own copy of a valid configuration and
        // the message can come only from that one change.
        std::function<std::string(std::vector<std::string>)> file;
        std::string message;
    };
    const std::string missing = dir("missing");
    const std::vector<Case> cases = {
        {"game dir",
         [&](auto l) {
             l[2] = missing;
             return Lines(l);
         },
         "ERROR: Invalid game directory path specified in ZAV.CFG."},
        {"netmail dir",
         [&](auto l) {
             l[3] = missing;
             return Lines(l);
         },
         "ERROR: Invalid netmail path specified in ZAV.CFG."},
        {"inbound dir",
         [&](auto l) {
             l[4] = missing;
             return Lines(l);
         },
         "ERROR: Invalid inbound directory path specified in ZAV.CFG."},
        {"route dir",
         [&](auto l) {
             l[17] = missing;
             return Lines(l);
         },
         "ERROR: Invalid route directory path specified in ZAV.CFG."},
        {"missing drive",
         [&](auto l) {
             // A DOS path on a drive that nothing here sets up; Zavpack also removes ZAV_DRIVES
             // from the environment. It must give the same message as a missing directory.
             l[17] = "Q:\\ROUTE\\";
             return Lines(l);
         },
         "ERROR: Invalid route directory path specified in ZAV.CFG."},
        {"binary lines",
         [&](auto) {
             std::string b;
             for (int i = 0; i < 24 * 40; ++i) {
                 // Since 131 is odd, any 256 steps in a row run through all byte values; the first
                 // two are 7 and 138. The 960 bytes therefore cover the whole range, apart from
                 // the three replaced below.
                 char c = static_cast<char>((i * 131 + 7) & 0xFF);
                 if (c == '\r' || c == '\n' || c == '\x1A') c = '\0';
                 b += c;
                 if (i % 40 == 39) b += "\r\n";
             }
             return b;
         },
         "ERROR: Invalid game directory path specified in ZAV.CFG."},
        {"lines of 10,000 characters",
         [&](auto) { return Lines(std::vector<std::string>(24, std::string(10000, 'z'))); },
         "ERROR: Invalid game directory path specified in ZAV.CFG."},
    };
    for (const auto& c : cases) {
        WriteFile(game() / "ZAV.CFG", c.file(ConfigLines()));
        for (const char* mode : {"/P", "/U"}) {
            const RunResult r = Zavpack({mode});
            EXPECT_EQ(r.exitCode, 1) << c.name << " " << mode;
            EXPECT_EQ(r.out, kBanner + Notice(c.message)) << c.name << " " << mode;
        }
    }
}

TEST_F(ZavpackTest, RawBinaryZavCfgGetsAClearAnswer) {
    // Whatever the bytes, the run ends with one line and code 1, or finds
    // the (empty) netmail folder and says so.
    Install();
    // Fixed seeds make the same bytes on each run, so a failure can be repeated from the seed it
    // prints.
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        std::string b;
        unsigned x = seed;
        for (int i = 0; i < 8192; ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition. The byte is taken from bits 16
            // to 23 because the low bits of such a generator repeat quickly. Seed 1 gives
            // 1103527590, whose byte is C6.
            x = x * 1103515245u + 12345u;
            b += static_cast<char>((x >> 16) & 0xFF);
        }
        WriteFile(game() / "ZAV.CFG", b);
        const RunResult r = Zavpack({"/P"});
        EXPECT_TRUE(r.exitCode == 1 || r.exitCode == 2) << seed << ": " << r.exitCode;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It is an ASSERT because counting lines makes no sense if the banner or the notice
        // mark is missing.
        ASSERT_EQ(r.out.rfind(kBanner + "\xFE ", 0), 0u) << seed;
        if (r.exitCode == 1) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << seed;
        } else {
            EXPECT_EQ(r.out, kBanner + kNothingToPack) << seed;
        }
    }
}

TEST_F(ZavpackTest, ZavCfgThatIsADirectoryGetsAClearAnswer) {
    Install();
    fs::remove(game() / "ZAV.CFG");
    fs::create_directory(game() / "ZAV.CFG");
    const RunResult r = Zavpack({"/P"});
    EXPECT_EQ(r.exitCode, 1);
    // Some systems refuse to open a directory, others open it and fail on the first read, so
    // either message is right.
    EXPECT_TRUE(r.out == kBanner + Notice("ERROR: Could not open ZAV.CFG.") ||
                r.out == kBanner + Notice("ERROR: Could not read ZAV.CFG"))
        << r.out;
}

TEST_F(ZavpackTest, ShortAndUnusualZavCfgFilesPass) {
    Install();
    auto l = ConfigLines();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"17 lines", Lines(std::vector<std::string>(l.begin(), l.begin() + 17))},
        {"no line end after line 20", Lines(std::vector<std::string>(l.begin(), l.begin() + 19)) + "No"},
        {"LF line ends", [&] {
             std::string s;
             for (const auto& x : l) s += x + "\n";
             return s;
         }()},
        {"empty netmail line", [&] {
             auto m = l;
             m[3] = "";
             return Lines(m);
         }()},
        {"last line without CR LF", [&] {
             std::string s = Lines(l);
             return s.substr(0, s.size() - 2);
         }()},
    };
    for (const auto& [name, file] : cases) {
        WriteFile(game() / "ZAV.CFG", file);
        const RunResult r = Zavpack({"/P"});
        EXPECT_EQ(r.exitCode, 2) << name << "\n" << r.out;
        EXPECT_EQ(r.out, kBanner + kNothingToPack) << name;
    }
}

// A ZAV.CFG that ends before line 6 (empty, or cut) is a configuration
// error: its missing lines are no empty paths that would make the game
// directory the netmail folder.
TEST_F(ZavpackTest, ABlankOrCutZavCfgIsAConfigurationError) {
    Install();
    auto l = ConfigLines();
    // The longest file here stops one line short of the limit;
    // ShortFilesPutThePacketsInTheGameDirectory shows that six lines are enough. The first case is
    // a single line without an end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no line ends at all", dir("game")},
        {"an empty file", ""},
        {"3 lines", Lines(std::vector<std::string>(l.begin(), l.begin() + 3))},
        {"5 lines", Lines(std::vector<std::string>(l.begin(), l.begin() + 5))},
    };
    for (const auto& [name, file] : cases) {
        WriteFile(game() / "ZAV.CFG", file);
        for (const char* mode : {"/P", "/U"}) {
            const RunResult r = Zavpack({mode});
            EXPECT_EQ(r.exitCode, 1) << name << " " << mode << "\n" << r.out;
            // The three-line and five-line files name a valid game directory, so the error has to
            // come from the missing lines and not from a path check.
            EXPECT_EQ(r.out, kBanner + Notice("ERROR: Could not read ZAV.CFG")) << name << " " << mode;
        }
    }
}

TEST_F(ZavpackTest, RunsWithoutStandardInput) {
    // As cron and CI start it: no terminal, and no standard input at all.
    Install();
    const RunResult p = Zavpack({"/P"}, {}, true);
    EXPECT_EQ(p.exitCode, 2) << p.out << p.err;
    EXPECT_EQ(p.out, kBanner + kNothingToPack);
    EXPECT_EQ(p.err, "");
    const RunResult u = Zavpack({"/U"}, {}, true);
    EXPECT_EQ(u.exitCode, 1) << u.out << u.err;
    EXPECT_EQ(u.out, kBanner + kNothingToUnpack);
    EXPECT_EQ(u.err, "");
    // Takes the third run down the start-up error path, which must work without standard input as
    // well.
    fs::remove(game() / "CONFIG.ZAV");
    const RunResult r = Zavpack({"/P"}, {}, true);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBanner + Notice("ERROR: CONFIG.ZAV not found!"));
}

TEST_F(ZavpackTest, HostDirectoriesOfAnyCaseResolve) {
    // ZAV.CFG paths are DOS paths: CheckPath upper-cases them, and they must
    // still find host directories spelt in lower or mixed case.
    fs::create_directories(tmp_ / "MixCase" / "In");
    Install();
    auto l = ConfigLines();
    l[3] = dir("mixcase");
    l[4] = dir("MIXCASE") + "\\in";  // either separator, any case
    l[17] = "..\\ROUTE";              // relative to the game directory
    WriteFile(game() / "ZAV.CFG", Lines(l));
    const RunResult r = Zavpack({"/U"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // A configuration error also ends with code 1, so it is this text that proves all three
    // respelt paths were found.
    EXPECT_EQ(r.out, kBanner + kNothingToUnpack);
}

TEST_F(ZavpackTest, MessagesFollowAUtf8Locale) {
    // Nothing is installed, so the run ends at its first start-up check, which is enough to show
    // how the notice mark is written.
    const RunResult r = Zavpack({"/P"}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBanner + "\xE2\x96\xA0 ERROR: ZAV.CFG not found!\n");
}

// ---------------------------------------------------------------- what the settings do

namespace {

class SettingsTest : public packtest::GameDirTest {
protected:
    // One game file for 1:2/3 packed with the configuration as it stands;
    // answers the output and the packet message's kludge lines.
    std::pair<RunResult, std::string> PackOne() {
        // PackOne is called several times within one test. A packet still attached from the call
        // before would take the new file, and no new message would be written to read the kludges
        // from.
        for (const char* d : {"NETMAIL", "OUT", "ROUTE"}) {
            fs::remove_all(Host(d));
            fs::create_directories(Host(d));
        }
        for (const auto& f : {"GAME/ZAV.CFG", "GAME/NODES.CTL"}) fs::remove(Host(f));
        for (const auto& e : fs::directory_iterator(Host("GAME")))
            if (e.path().extension() == ".zav" || e.path().extension() == ".ZAV") fs::remove(e.path());
        nodes_.clear();
        Node("1:2/3", "C");
        Install();
        GameFile(2, "ZZZ00101.REP", {1, 2, 3});
        const RunResult r = Zavpack("/P");
        // The game's message is number 2 and the folder holds no other, so the packet's message
        // gets the next number, 3. If none was written, the caller receives an empty string and
        // its kludge checks fail.
        const fs::path message = Netmail("3.msg");
        return {r, fs::exists(message) ? packtest::ReadMessage(message).Kludges : std::string()};
    }
};

}  // namespace

TEST_F(SettingsTest, LinesNineteenAndTwentyDecideIntlAndDirect) {
    // By the first character alone: N or n is no, anything else yes.
    struct Case {
        const char* intl;
        const char* direct;
        bool wantIntl, wantDirect;
    };
    // "nonsense" begins with n and so means no, while "0" and an empty line mean yes.
    const Case cases[] = {
        {"Yes", "Yes", true, true}, {"No", "No", false, false}, {"no", "no", false, false},
        {"Y", "Y", true, true},     {"", "", true, true},       {"yes", "no", true, false},
        {"nonsense", "0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line 19 \"") + c.intl + "\", line 20 \"" + c.direct + "\"");
        config_[18] = c.intl;
        config_[19] = c.direct;
        const auto [r, kludges] = PackOne();
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // Both addresses are in zone 1, where the INTL line depends on the setting alone. It names
        // the destination first, then the origin.
        EXPECT_EQ(kludges.find("\x01INTL 1:2/3 1:2/1\r\n") != std::string::npos, c.wantIntl) << kludges;
        EXPECT_NE(kludges.find(c.wantDirect ? "\x01" "FLAGS DIR KFS\r\n" : "\x01" "FLAGS KFS\r\n"),
                  std::string::npos)
            << kludges;
    }
}

TEST_F(SettingsTest, ShortFilesPutThePacketsInTheGameDirectory) {
    // Without line 18 the packets go to the game directory of line 3; the
    // missing yes/no lines count as yes.
    for (size_t lines : {17u, 6u}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        // The counts run downwards so that each resize only cuts lines off. Growing the list again
        // would add empty lines, which is not the same as missing ones.
        config_.resize(lines);
        const auto [r, kludges] = PackOne();
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::vector<std::string> packets = UpdatedPackets(r.out);
        ASSERT_EQ(packets.size(), 1u) << r.out;
        EXPECT_EQ(packets[0].rfind("G:\\GAME\\PKT", 0), 0u) << packets[0];
        // Drops the eight characters of "G:\GAME\" and leaves the bare file name. It is then put
        // in lower case, the spelling in which the packet is created on the host.
        std::string name = packets[0].substr(8);
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(fs::exists(Host("GAME/" + name))) << name;
        // The route directory exists but is not named in the shortened file, so nothing may turn
        // up in it.
        EXPECT_TRUE(testsupport::ListDir(Host("ROUTE")).empty());
        EXPECT_NE(kludges.find("\x01INTL 1:2/3 1:2/1\r\n"), std::string::npos) << kludges;
        EXPECT_NE(kludges.find("\x01" "FLAGS DIR KFS\r\n"), std::string::npos) << kludges;
    }
}
