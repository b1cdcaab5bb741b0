// Every program answers -h, --help, /? and --version with its usage and
// version on standard output, exit code 0 (the packer: its own usage and 1)
// and touches nothing: the game
// directory below is one that each program, run without those options,
// changes (zavclean deletes a stale transfer file, zavupgrd converts
// CONFIG.ZAV, zavscore writes a board under the name it is given, zavpack
// packs the game's attach; zavsetup, zavsysed and zavedit draw their
// screens, the editors open ZAV.DAT), and it stays byte for byte as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;

// Everything below a directory: kind, bytes, mode and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        std::string v = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " ";
        if (e.is_regular_file()) v += testsupport::ReadFile(e.path());
        s[fs::relative(e.path(), root).string()] = v;
    }
    return s;
}

class HelpOptions : public ::testing::Test {
protected:
    void SetUp() override { gametest::MakeGame(tmp_.path()); }

    fs::path Game(const std::string& name) const { return tmp_ / "game" / name; }

    RunResult RunIn(const std::string& program, const std::vector<std::string>& args) const {
        testsupport::RunOptions o = gametest::InGame(tmp_.path());
        o.env["ZAV_DRIVES"] = "C=/;G=" + tmp_.path().string();
        return testsupport::Run(testsupport::ProgramPath(program), args, o);
    }

    TempDir tmp_;
};

const char* const kPrograms[] = {"zavscore", "zavclean", "zavupgrd", "zavconf", "zavsetup", "zavsysed", "zavedit"};

TEST_F(HelpOptions, AnswerWithUsageAndVersionAndTouchNothing) {
    const auto before = Snapshot(tmp_.path());
    for (const std::string program : kPrograms) {
        for (const std::string option : {"-h", "--help", "/?", "--version"}) {
            const RunResult r = RunIn(program, {option});
            EXPECT_EQ(r.exitCode, 0) << program << " " << option << "\n" << r.out << r.err;
            EXPECT_EQ(r.out.rfind(program + " (Zavorra sysop utilities) ", 0), 0u) << program << " " << option;
            if (option == "--version") {
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
            } else {
                EXPECT_NE(r.out.find("Usage: " + program), std::string::npos) << program << " " << option;
                EXPECT_NE(r.out.find("Exit codes"), std::string::npos) << program << " " << option;
            }
            EXPECT_EQ(r.err, "") << program << " " << option;
            EXPECT_EQ(Snapshot(tmp_.path()), before) << program << " " << option;
        }
    }
}

// The packer's own command line already answers these options: its banner
// with the version, its usage text and exit code 1, as for any parameter
// that is not /P or /U, and it touches nothing.
TEST_F(HelpOptions, ThePackerAnswersThemWithItsOwnUsage) {
    const auto before = Snapshot(tmp_.path());
    for (const std::string option : {"-h", "--help", "/?", "--version"}) {
        const RunResult r = RunIn("zavpack", {option});
        EXPECT_EQ(r.exitCode, 1) << option;
        EXPECT_EQ(r.out.rfind("ZAV Pack - Version 1.00\n", 0), 0u) << option << "\n" << r.out;
        EXPECT_NE(r.out.find("Command line: ZAVPACK <options>\n"), std::string::npos) << option;
        EXPECT_EQ(Snapshot(tmp_.path()), before) << option;
    }
}

// The same directory is live: without the options each program acts on it.
TEST_F(HelpOptions, WithoutThemEachProgramActs) {
    EXPECT_EQ(RunIn("zavscore", {"-x"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(Game("-x")));
    EXPECT_EQ(RunIn("zavupgrd", {}).exitCode, 0);
    EXPECT_EQ(fs::file_size(Game("CONFIG.ZAV")), 1024u);
    EXPECT_EQ(RunIn("zavclean", {}).exitCode, 0);
    EXPECT_FALSE(fs::exists(tmp_ / "veg" / "SOL00099.REP"));
    EXPECT_TRUE(fs::exists(tmp_ / "route" / "SOL00101.REP"));
    const RunResult p = RunIn("zavpack", {"/P"});
    EXPECT_EQ(p.exitCode, 0) << p.out;
    EXPECT_FALSE(fs::exists(tmp_ / "route" / "SOL00101.REP"));
    // Other parameters keep their meaning: "/H" is no help option of zavpack.
    const RunResult h = RunIn("zavpack", {"/H"});
    EXPECT_EQ(h.exitCode, 1);
    EXPECT_NE(h.out.find("Command line: ZAVPACK <options>"), std::string::npos) << h.out;
    // zavsetup and zavedit link the door kit, whose INFORMATION screen ends
    // them with 255; zavsysed does not, and takes it as an ordinary parameter.
    EXPECT_EQ(RunIn("zavsetup", {"INFORMATION"}).exitCode, 255);
    EXPECT_EQ(RunIn("zavedit", {"information"}).exitCode, 255);
    const RunResult s = RunIn("zavsysed", {"information"});
    EXPECT_EQ(s.exitCode, 0) << s.out << s.err;
    EXPECT_EQ(s.out.find("Usage:"), std::string::npos) << s.out;
}

}  // namespace
