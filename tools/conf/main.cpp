// zavconf: the settings of the platform layer as they stand, and a drive
// table taken from a DOSBox configuration.
//
//   zavconf [--show]            the settings in force and where each came from
//   zavconf --dosbox FILE       the drive table of FILE's mount lines, as a
//                               ZAV_DRIVES line for the settings file
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/hostpaths.h"
#include "dos/settings.h"
#include "zav/cli.h"

namespace {

const char* const kUsage =
    "Usage: zavconf [--show]         the settings in force and where each came from\n"
    "       zavconf --dosbox FILE    the drive table of a DOSBox configuration's mount\n"
    "                                lines, as a line for the settings file\n"
    "\n"
    "Settings (ZAV_DRIVES, ZAV_ATTACH_PATHS, ZAV_FOSSIL, ZAV_FOSSIL_PORTn) come from the\n"
    "environment, else from the first settings file of: $ZAV_SETTINGS, zavorra.conf in\n"
    "the game directory, ~/.config/zavorra/zavorra.conf, /etc/zavorra/zavorra.conf.\n"
    "Exit codes: 0 done; 1 command-line error or a file that cannot be read;\n"
    "2 (--show) the settings file has problems, listed on standard error.\n";

void Out(const std::string& s) { std::fputs(s.c_str(), stdout); }

// Writes the report to standard output and the settings problems to standard error. The return
// value is the program's exit code.
int Show() {
    Out("Settings file: ");
    const std::string file = dos::SettingsFileInUse();
    Out(file.empty() ? "none\n" : file + "\n");
    Out("Looked for, in this order:\n");
    int n = 0;
    for (const dos::SettingsPlace& p : dos::SettingsSearchOrder()) {
        // A place without a path gets neither "(found)" nor "(absent)", because there is no file
        // name to look for.
        Out("  " + std::to_string(++n) + ". " + p.what + ": " + (p.path.empty() ? "(not set)" : p.path) +
            (p.path.empty() ? "" : p.exists ? " (found)" : " (absent)") + "\n");
    }
    Out("\nSettings in force (the environment overrides the file):\n");
    // Only names without a value are printed here; those with one follow below together with their
    // source. The numbered ZAV_FOSSIL_PORTn settings are not in this list, so an unset port goes
    // unmentioned.
    for (const char* name : {"ZAV_DRIVES", "ZAV_ATTACH_PATHS", "ZAV_FOSSIL"}) {
        if (!dos::LookupSetting(name)) Out(std::string("  ") + name + " is not set\n");
    }
    for (const dos::SettingValue& v : dos::SettingsInForce())
        Out("  " + v.name + "=" + v.value + "    (" + v.source + ")\n");
    Out("\nDrives:\n");
    for (int d = 1; d <= 26; ++d) {
        // Drive numbers start at 1 for A, so 7 gives 'A' + 6 = 'G'. Letters without a root are
        // skipped.
        if (const auto root = dos::DriveRoot(d)) Out(std::string("  ") + static_cast<char>('A' + d - 1) + ": = " + *root + "\n");
    }
    const auto cwd = dos::CurrentDirectory();
    Out("Current directory: " + (cwd ? *cwd : std::string("?")) + "\n");
    Out(std::string("Attach subjects: ") +
        (dos::HostAttachPaths() ? "host paths (for Linux tossers and mailers)\n" : "DOS paths (for DOS mailers)\n"));
    // Flushed before anything goes to standard error, so that the report comes ahead of the
    // problems when both streams end up in the same place.
    std::fflush(stdout);
    const std::vector<std::string> problems = dos::SettingsProblems();
    for (const std::string& p : problems) std::fprintf(stderr, "zavconf: %s\n", p.c_str());
    return problems.empty() ? 0 : 2;
}

// Standard output gets either a complete result or nothing, so it can be redirected into a
// settings file. Notes about the configuration go to standard error and do not change the exit
// code; an empty table does, with 1.
int Dosbox(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zavconf: cannot read %s\n", path.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> notes;
    const std::string table = dos::DrivesFromDosboxConfig(text.str(), notes);
    for (const std::string& n : notes) std::fprintf(stderr, "zavconf: %s: %s\n", path.c_str(), n.c_str());
    if (table.empty()) {
        std::fprintf(stderr, "zavconf: %s mounts no host directory in its [autoexec] section\n", path.c_str());
        return 1;
    }
    Out("# From the mount lines of " + path + "\n");
    Out("ZAV_DRIVES=" + table + "\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zav::AnswerHelpOptions(argc, argv, "zavconf", kUsage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Both the option and the number of arguments must fit. "--dosbox" without a file, or "--show"
    // with something after it, ends at the usage text on standard error and exit code 1.
    if (args.empty() || (args.size() == 1 && args[0] == "--show")) return Show();
    if (args.size() == 2 && args[0] == "--dosbox") return Dosbox(args[1]);
    std::fputs(kUsage, stderr);
    return 1;
}
