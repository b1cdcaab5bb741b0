// The settings file: found in its order, overridden by the environment, read
// into the drive table; and a DOSBox configuration's mount lines taken as a
// drive table.
#include "dos/settings.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "dos/drives.h"
#include "dos/hostpaths.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

// Cleared before each test and put back afterwards, so that the settings of the machine running
// the tests cannot change a result.
const char* const kVariables[] = {"ZAV_SETTINGS", "ZAV_DRIVES",      "ZAV_ATTACH_PATHS", "ZAV_FOSSIL",
                                  "ZAV_FOSSIL_PORT1", "XDG_CONFIG_HOME", "HOME"};

// Each test starts in an empty "game" directory with an empty home directory beside it, both
// inside a temporary directory. A settings file found there was therefore written by the test
// itself; only the system-wide place under /etc lies outside its control.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        cwd_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
        for (const char* v : kVariables) {
            // Copied into a string before unsetenv, since the pointer from getenv need not stay
            // valid after it. Variables that were not set get no entry, which TearDown relies on.
            if (const char* s = std::getenv(v)) saved_[v] = s;
            unsetenv(v);
        }
        fs::create_directories(tmp_ / "game");
        fs::create_directories(tmp_ / "home");
        // Must follow the loop, which unsets HOME too.
        setenv("HOME", (tmp_ / "home").c_str(), 1);
        ASSERT_EQ(chdir((tmp_ / "game").c_str()), 0);
        // Comes last because the search depends on both the environment and the current directory.
        dos::ReloadSettings();
    }
    void TearDown() override {
        // Clears everything first: a variable that a test set but that was unset before has no
        // entry in saved_ and would otherwise stay.
        for (const char* v : kVariables) unsetenv(v);
        for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
        // Leaves the temporary directory before tmp_ is destroyed, which happens after TearDown. A
        // failure is recorded without returning, so the reloads below still run.
        if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
        dos::ReloadSettings();
        // The drive table is state of the whole process, so one loaded from a test's file has to
        // be replaced, after the settings it is built from were reloaded.
        dos::LoadDriveTable();
    }

    // Gives value and origin as one string, such as "host @ /path/zavorra.conf:3" or "C=/ @
    // environment", so one comparison checks both. It reloads first, so tests can change files or
    // variables and simply ask again.
    std::optional<std::string> Value(const std::string& name) {
        dos::ReloadSettings();
        const auto v = dos::LookupSetting(name);
        if (!v) return std::nullopt;
        return v->value + " @ " + v->source;
    }

    testsupport::TempDir tmp_;
    std::string cwd_;
    std::map<std::string, std::string> saved_;
};

TEST_F(Settings, EachPlaceOfTheOrderIsFoundAndTheFirstWins) {
    const fs::path named = tmp_ / "named.conf";
    const fs::path game = tmp_ / "game" / "zavorra.conf";
    const fs::path xdg = tmp_ / "xdg" / "zavorra" / "zavorra.conf";
    const fs::path home = tmp_ / "home" / ".config" / "zavorra" / "zavorra.conf";
    // Each file's value is its own path, so the answer shows which file was read, and the reported
    // source has to agree with it.
    for (const fs::path& p : {named, game, xdg, home}) WriteFile(p, "ZAV_ATTACH_PATHS=" + p.string() + "\n");
    setenv("XDG_CONFIG_HOME", (tmp_ / "xdg").c_str(), 1);
    setenv("ZAV_SETTINGS", named.c_str(), 1);
    EXPECT_EQ(Value("ZAV_ATTACH_PATHS"), named.string() + " @ " + named.string() + ":1");
    unsetenv("ZAV_SETTINGS");
    EXPECT_EQ(Value("ZAV_ATTACH_PATHS"), game.string() + " @ " + game.string() + ":1");
    fs::remove(game);
    EXPECT_EQ(Value("ZAV_ATTACH_PATHS"), xdg.string() + " @ " + xdg.string() + ":1");
    // The file under xdg still exists; without the variable its directory is no longer searched.
    unsetenv("XDG_CONFIG_HOME");  // then ~/.config
    EXPECT_EQ(Value("ZAV_ATTACH_PATHS"), home.string() + " @ " + home.string() + ":1");
    fs::remove(home);
    // With ZAV_SETTINGS and XDG_CONFIG_HOME unset the list still has four places, and it names
    // files that do not exist, as the game and home files are gone by now.
    const std::vector<dos::SettingsPlace> order = dos::SettingsSearchOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1].path, game.string());
    EXPECT_EQ(order[2].path, home.string());
    EXPECT_EQ(order[3].path, "/etc/zavorra/zavorra.conf");
    // The machine running the tests may have a system-wide file, so "nothing found" can be checked
    // only where it is absent.
    if (!order[3].exists) {
        EXPECT_EQ(Value("ZAV_ATTACH_PATHS"), std::nullopt);
        EXPECT_EQ(dos::SettingsFileInUse(), "");
    }
}

TEST_F(Settings, TheEnvironmentOverridesTheFile) {
    WriteFile(tmp_ / "game" / "zavorra.conf",
              "# the sysop's settings\n"
              "ZAV_DRIVES = \"C=/;G=" + tmp_.path().string() + "\"\r\n"
              "ZAV_ATTACH_PATHS=host\n"
              "ZAV_FOSSIL_PORT2=tcp:127.0.0.1:2323\n");
    const std::string file = (tmp_ / "game" / "zavorra.conf").string();
    EXPECT_EQ(Value("ZAV_DRIVES"), "C=/;G=" + tmp_.path().string() + " @ " + file + ":2");
    setenv("ZAV_DRIVES", "C=/", 1);
    EXPECT_EQ(Value("ZAV_DRIVES"), "C=/ @ environment");
    // Port 1 is set only in the environment and port 2 only in the file, so the list below must
    // join both sources, with ZAV_DRIVES once, from the environment.
    setenv("ZAV_FOSSIL_PORT1", "stdio", 1);
    dos::ReloadSettings();
    std::map<std::string, std::string> all;
    // The map sorts by name, so the test does not depend on the order of the list.
    for (const dos::SettingValue& v : dos::SettingsInForce()) all[v.name] = v.value + " @ " + v.source;
    EXPECT_EQ(all, (std::map<std::string, std::string>{{"ZAV_ATTACH_PATHS", "host @ " + file + ":3"},
                                                       {"ZAV_DRIVES", "C=/ @ environment"},
                                                       {"ZAV_FOSSIL_PORT1", "stdio @ environment"},
                                                       {"ZAV_FOSSIL_PORT2", "tcp:127.0.0.1:2323 @ " + file + ":4"}}));
    EXPECT_TRUE(dos::SettingsProblems().empty());
}

TEST_F(Settings, TheDriveTableComesFromTheFile) {
    WriteFile(tmp_ / "game" / "zavorra.conf", "ZAV_DRIVES=C=/;G=" + tmp_.path().string() + "\n");
    dos::ReloadSettings();
    dos::LoadDriveTable();
    // Drives count from A = 1, so 7 is G. The root is compared in canonical form because the
    // temporary directory may be reached through a symbolic link.
    EXPECT_EQ(dos::DriveRoot(7), fs::canonical(tmp_.path()).string());
    // The current directory lies below both roots, "/" and the temporary directory; the deeper
    // root, G, gives the DOS path.
    EXPECT_EQ(dos::CurrentDirectory(), "G:\\GAME");
}

TEST_F(Settings, MistakesAreReportedNotGuessed) {
    WriteFile(tmp_ / "game" / "zavorra.conf", "ZAV_DRIVE=C=/srv\nattach paths host\nZAV_FOSSIL=none\n");
    EXPECT_EQ(Value("ZAV_DRIVES"), std::nullopt);
    EXPECT_EQ(Value("ZAV_FOSSIL"), "none @ " + (tmp_ / "game" / "zavorra.conf").string() + ":3");
    const std::vector<std::string> problems = dos::SettingsProblems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find(":1: unknown setting ZAV_DRIVE"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find(":2: no NAME=value"), std::string::npos) << problems[1];

    // A named file that is missing: no other file takes its place.
    setenv("ZAV_SETTINGS", (tmp_ / "missing.conf").c_str(), 1);
    // The file in the game directory still says ZAV_FOSSIL=none, so a fallback to it would show
    // here.
    EXPECT_EQ(Value("ZAV_FOSSIL"), std::nullopt);
    ASSERT_EQ(dos::SettingsProblems().size(), 1u);
    EXPECT_NE(dos::SettingsProblems()[0].find("missing.conf, which is no file"), std::string::npos);
}

// A settings file that anyone could have written decides nothing.
TEST_F(Settings, AFileWritableByEveryoneIsNotRead) {
    const fs::path file = tmp_ / "game" / "zavorra.conf";
    WriteFile(file, "ZAV_DRIVES=C=/srv\n");
    fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(Value("ZAV_DRIVES"), std::nullopt);
    EXPECT_EQ(dos::SettingsFileInUse(), "");
    ASSERT_EQ(dos::SettingsProblems().size(), 1u);
    EXPECT_NE(dos::SettingsProblems()[0].find("is not read: it is writable by others"), std::string::npos);
    // The content stays the same, so the value appearing now proves that the permission bit alone
    // kept the file from being read.
    fs::permissions(file, fs::perms::others_write, fs::perm_options::remove);
    EXPECT_EQ(Value("ZAV_DRIVES"), "C=/srv @ " + file.string() + ":1");
}

TEST(DosboxMounts, MountLinesOfTheAutoexecSectionBecomeTheDriveTable) {
    // This test has no fixture, so "~" expands to the HOME the tests were started with, and the
    // expected table is built from the same value.
    const char* home = std::getenv("HOME");
    const std::string h = home != nullptr ? home : "";
    struct Case {
        std::string conf;
        std::string table;
        // How many lines are reported as left out. In the last case "/a;b" is one, since ";"
        // separates the entries of a table, and the drive "7" is the other; a bare "mount" is not
        // counted.
        size_t notes;
    } cases[] = {
        {"[sdl]\nfullscreen=false\n[autoexec]\nmount c /home/sysop/dos\nmount d /srv/bbs/files\n",
         "C=/home/sysop/dos;D=/srv/bbs/files", 0},
        // Any case, '@', quotes, options, a trailing '/', comments and other commands.
        {"[AutoExec]\n# comment\n@MOUNT C \"/home/sysop/my dos/\" -freesize 100\nc:\ncd zavorra\n"
         "mount e /cdrom -t cdrom -label BBS\n",
         "C=/home/sysop/my dos;E=/cdrom", 0},
        // Mount lines outside [autoexec] do nothing.
        {"[dosbox]\nmount c /nowhere\n[autoexec]\nmount c /srv\n[serial]\nmount d /elsewhere\n", "C=/srv", 0},
        // "~" is the home directory; relative paths, overlays, images are left out.
        {"[autoexec]\nmount c ~/dos\nmount d dos\nmount e /x -t overlay\nimgmount f /x.img -t iso\n",
         "C=" + h + "/dos", 3},
        // DOSBox keeps the first mount of a letter, unless it is unmounted.
        {"[autoexec]\nmount c /a\nmount c /b\nmount d /c\nmount -u d\nmount d /d\n", "C=/a;D=/d", 1},
        {"[autoexec]\nmount c /a;b\nmount 7 /x\nmount\n", "", 2},
    };
    // In the case with the unmount, "/b" is refused because C is taken, which gives the single
    // note, while D is free again after "-u" and so ends as "/d".
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        EXPECT_EQ(dos::DrivesFromDosboxConfig(c.conf, notes), c.table) << c.conf;
        EXPECT_EQ(notes.size(), c.notes) << c.conf << testing::PrintToString(notes);
    }
}

}  // namespace
