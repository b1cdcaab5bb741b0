// The platform layer's settings as the programs meet them: from a settings
// file, overridden by the environment, shown by zavconf, taken from a
// DOSBox configuration; and the second line on standard error that names
// the host path and the setting behind a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

// Each test builds its own game tree and runs the programs in it. InGame unsets the settings
// variables and moves HOME into the tree, so the caller's environment and home directory do not
// influence the results.
class ProgramSettings : public ::testing::Test {
protected:
    void SetUp() override { gametest::MakeGame(tmp_.path()); }

    RunResult Program(const std::string& name, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) const {
        testsupport::RunOptions o = gametest::InGame(tmp_.path());
        // These entries go in after InGame's, so a test can replace HOME or the clock. ZAV_DRIVES
        // is also on InGame's unset list, so the tests depend on Run letting env win over
        // unsetEnv.
        for (const auto& [k, v] : env) o.env[k] = v;
        return testsupport::Run(testsupport::ProgramPath(name), args, o);
    }
    // The subject of the packet message that zavpack /P wrote.
    std::string PacketSubject() const {
        for (const auto& name : testsupport::ListDir(tmp_ / "net")) {
            const std::string m = ReadFile(tmp_ / "net" / name);
            // The fixture's own attach starts with "ZAV" as well; the text "ZAV Pack" tells the
            // packet from it. The subject begins at offset 72, as in GameAttach, and c_str() cuts
            // it at the first zero byte.
            if (m.compare(0, 3, "ZAV") == 0 && m.find("ZAV Pack") != std::string::npos)
                return std::string(m.c_str() + 72);
        }
        // An empty subject fails the prefix checks of the callers, so a packet that was not
        // written is noticed.
        return "";
    }
    std::string Drives() const { return "C=/;G=" + tmp_.path().string(); }

    testsupport::TempDir tmp_;
};

TEST_F(ProgramSettings, ASettingsFileInTheGameDirectoryIsEnoughForAMailerEvent) {
    WriteFile(tmp_ / "game" / "zavorra.conf", "ZAV_DRIVES=" + Drives() + "\nZAV_ATTACH_PATHS=host\n");
    const RunResult r = Program("zavpack", {"/P"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string subject = PacketSubject();
    // rfind with position 0 tests only the start of the text, which leaves the rest of the
    // packet's name open. The path is made canonical because the temporary directory may be
    // reached through a symbolic link.
    EXPECT_EQ(subject.rfind(fs::canonical(tmp_.path()).string() + "/route/pkt", 0), 0u) << subject;
}

TEST_F(ProgramSettings, TheEnvironmentOverridesTheSettingsFile) {
    // Both values of the file must lose: its table has no drive G:, and "host" would put a host
    // path in the subject instead of G:\ROUTE\PKT.
    WriteFile(tmp_ / "home" / ".config" / "zavorra" / "zavorra.conf",
              "ZAV_DRIVES=C=/nowhere\nZAV_ATTACH_PATHS=host\n");
    const RunResult r = Program("zavpack", {"/P"}, {{"ZAV_DRIVES", Drives()}, {"ZAV_ATTACH_PATHS", "dos"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(PacketSubject().rfind("G:\\ROUTE\\PKT", 0), 0u) << PacketSubject();
}

TEST_F(ProgramSettings, ZavconfShowsEachSettingAndWhereItCameFrom) {
    const fs::path file = tmp_ / "etc.conf";
    WriteFile(file, "ZAV_DRIVES=" + Drives() + "\nZAV_FOSSIL_PORT1=tcp-listen:127.0.0.1:2323\n");
    const RunResult r = Program("zavconf", {"--show"}, {{"ZAV_SETTINGS", file.string()}, {"ZAV_ATTACH_PATHS", "host"}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Settings file: " + file.string() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ZAV_DRIVES=" + Drives() + "    (" + file.string() + ":1)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ZAV_ATTACH_PATHS=host    (environment)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ZAV_FOSSIL_PORT1=tcp-listen:127.0.0.1:2323    (" + file.string() + ":2)\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ZAV_FOSSIL is not set\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  G: = " + fs::canonical(tmp_.path()).string() + "\n"), std::string::npos) << r.out;
    // The game directory also lies below C: = /, yet the expected name is the one on G:.
    EXPECT_NE(r.out.find("Current directory: G:\\GAME\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Attach subjects: host paths"), std::string::npos) << r.out;

    // The name lacks its final S. An unknown setting must be reported with file and line and give
    // exit code 2.
    WriteFile(file, "ZAV_DRIVE=" + Drives() + "\n");
    const RunResult bad = Program("zavconf", {}, {{"ZAV_SETTINGS", file.string()}});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find(file.string() + ":1: unknown setting ZAV_DRIVE"), std::string::npos) << bad.err;
    EXPECT_EQ(Program("zavconf", {"--frobnicate"}).exitCode, 1);
}

// The sysop's DOSBox configuration gives the drive table, and the line that
// zavconf prints serves as the settings file.
TEST_F(ProgramSettings, TheDriveTableFromDosboxMountLines) {
    const fs::path conf = tmp_ / "dosbox.conf";
    // The quotes around the path must not reach the table, and the lower-case drive letters must
    // come out in upper case. imgmount names an image instead of a host directory, so it is left
    // out of the table and reported as a note.
    WriteFile(conf, "[cpu]\ncycles=max\n[autoexec]\nmount c /\nmount g \"" + tmp_.path().string() +
                        "\"\nimgmount d /cd.iso -t iso\ng:\ncd game\n");
    const RunResult r = Program("zavconf", {"--dosbox", conf.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compared as a whole, because the same text becomes the settings file below; a note mixed
    // into it would end up there.
    EXPECT_EQ(r.out, "# From the mount lines of " + conf.string() + "\nZAV_DRIVES=" + Drives() + "\n");
    EXPECT_NE(r.err.find("imgmount"), std::string::npos) << r.err;

    WriteFile(tmp_ / "game" / "zavorra.conf", r.out);
    const RunResult p = Program("zavpack", {"/P"});
    EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
    // The attached file is gone only if the packer reached the route folder through the printed
    // table.
    EXPECT_FALSE(fs::exists(tmp_ / "route" / "SOL00101.REP"));

    EXPECT_EQ(Program("zavconf", {"--dosbox", (tmp_ / "none.conf").string()}).exitCode, 1);
}

// After the program's own line, one line on standard error names the host
// path and the setting to change.
TEST_F(ProgramSettings, FailuresNameTheHostPathAndTheSetting) {
    // Drive G: is not in the table (the default: only C: = /).
    RunResult r = Program("zavpack", {"/P"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\xFE ERROR: Invalid game directory path specified in ZAV.CFG.\n"), std::string::npos) << r.out;
    // The whole of standard error is compared, so an extra line or a change of wording fails here.
    EXPECT_EQ(r.err, "zavpack: ZAV.CFG line 3: G:\\GAME\\ is on drive G:, which is not in the drive table; add "
                     "G=<host directory> to ZAV_DRIVES (not set: only C: = /)\n");

    // The netmail folder is missing on the host.
    fs::remove_all(tmp_ / "net");
    r = Program("zavclean", {}, {{"ZAV_DRIVES", Drives()}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Invalid netmail path"), std::string::npos) << r.out;
    // The missing folder appears as ZAV.CFG spells it, NET, although the fixture had created it as
    // "net".
    EXPECT_EQ(r.err, "zavclean: ZAV.CFG line 4: G:\\NET\\ is " + fs::canonical(tmp_.path()).string() +
                         "/NET on the host (any letter case), which is no directory; drive G: = " +
                         fs::canonical(tmp_.path()).string() + " comes from ZAV_DRIVES (environment: \"" +
                         Drives() + "\")\n");

    // No ZAV.CFG where the program runs.
    fs::remove(tmp_ / "game" / "ZAV.CFG");
    r = Program("zavpack", {"/U"}, {{"ZAV_DRIVES", Drives()}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\xFE ERROR: ZAV.CFG not found!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "zavpack: no ZAV.CFG in " + fs::canonical(tmp_ / "game").string() +
                         " (G:\\GAME), the current directory: run the program in the game directory, on a drive "
                         "of ZAV_DRIVES (environment: \"" + Drives() + "\")\n");

    // A working directory outside every drive no longer stands for C:\ silently.
    r = Program("zavupgrd", {}, {{"ZAV_DRIVES", "C=" + (tmp_ / "veg").string()}});
    // C: is the only drive and stands for the veg folder, so the game directory beside it lies on
    // no drive.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("zavupgrd: the working directory " + fs::canonical(tmp_ / "game").string() +
                         " lies on no drive, so the programs work at C:\\ (" +
                         fs::canonical(tmp_ / "veg").string() + "); add a drive that holds it to ZAV_DRIVES"),
              std::string::npos) << r.err;
}

}  // namespace
