// The settings of the platform layer: the drive table (ZAV_DRIVES), attach
// subjects as host paths (ZAV_ATTACH_PATHS), the FOSSIL stand-in (ZAV_FOSSIL
// and ZAV_FOSSIL_PORTn). Each is read from the environment variable of its
// name, else from a settings file, so that cron jobs and mailer events need
// not export them.
//
// The settings file is the first that exists of:
//   1. the file that the environment variable ZAV_SETTINGS names;
//   2. zavorra.conf in the game directory (the working directory at start);
//   3. zavorra/zavorra.conf in the user's configuration directory
//      ($XDG_CONFIG_HOME, by default ~/.config);
//   4. /etc/zavorra/zavorra.conf.
// Only that one file is read. When ZAV_SETTINGS names a file that does not
// exist, no file is read at all (and a warning says so): a setting the
// sysop chose must not be replaced by another one silently.
// A file owned by another user than this one or root, or writable by
// everyone, is not read either (and a warning says so).
//
// The file holds lines NAME=value, names as the environment variables
// (ZAV_DRIVES=C=/home/sysop/dos;D=/srv/bbs). Blank lines and lines starting
// with '#' are passed over; spaces around name and value are dropped, and a
// value may stand in double quotes. An unknown name or a line without '='
// is reported on standard error and ignored.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace dos {

struct SettingValue {
    std::string name;
    std::string value;
    std::string source;  // "environment" or "<file>:<line>"
};

// One place of the search order, for reports.
struct SettingsPlace {
    std::string what;    // "ZAV_SETTINGS", "game directory", ...
    std::string path;    // empty when there is none (ZAV_SETTINGS unset)
    bool exists = false;
};

// The setting in force: the environment first, then the settings file.
std::optional<SettingValue> LookupSetting(const std::string& name);

// Every setting in force from either source (the FOSSIL ports included),
// sorted by name.
std::vector<SettingValue> SettingsInForce();

// The search order as it stands, and the file in use ("" for none).
std::vector<SettingsPlace> SettingsSearchOrder();
std::string SettingsFileInUse();

// What was wrong in the settings file (unknown names, lines without '=',
// a ZAV_SETTINGS file that does not exist), one text per problem.
std::vector<std::string> SettingsProblems();

// Whether a name is one of the settings (ZAV_FOSSIL_PORT1..255 included).
bool IsKnownSetting(const std::string& name);

// Reads the settings again (the environment and the working directory as
// they are now); for tests.
void ReloadSettings();

// The drive table of a DOSBox configuration: the mount commands of its
// [autoexec] section, in the form of ZAV_DRIVES ("C=/home/sysop/dos;
// D=/srv/bbs"). "~" stands for $HOME. Lines that cannot be taken (images,
// overlays, relative paths, paths holding ';', a drive mounted twice) are
// left out and described in notes.
std::string DrivesFromDosboxConfig(const std::string& configText, std::vector<std::string>& notes);

}  // namespace dos
