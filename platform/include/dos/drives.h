// The drive table: DOS drive letters mapped to host directories, and the
// resolution of DOS paths (either separator, any letter case) to host paths.
//
// Setting: the environment variable ZAV_DRIVES, a list "C=/;D=/srv/bbs/d"
// (';' between entries, letter '=' host directory). Without it only C: exists
// and stands for the host root. A drive not in the table is a missing drive.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace dos {

// Re-reads the drive table (from ZAV_DRIVES, or from the text given, same
// syntax) and resets every drive's current directory. The current drive
// becomes the one whose host directory holds the host's current directory
// (the longest match), its current directory the rest of that path.
void LoadDriveTable();
void LoadDriveTable(const std::string& table);

bool DriveExists(int drive);            // drive 1 = A: .. 26 = Z:
std::optional<std::string> DriveRoot(int drive);  // host directory of a drive

int CurrentDrive();                      // 1..26
int SetCurrentDrive(int drive);          // DOS error: 0 or kInvalidDrive
// Current directory of a drive (0 = current drive) as DOS shows it:
// "C:\GAME\SUB" or "C:\" for the root; upper case.
std::optional<std::string> CurrentDirectory(int drive = 0);
int ChangeDirectory(const std::string& dosPath);  // changes that drive's cwd only

// Where the drives stand: the current drive and every drive's current
// directory, in its host spelling. A DOS path names a directory only up to
// letter case, and two host directories may differ in case alone, so code
// that changes directories for a moment puts back this state rather than
// the DOS paths it read before.
struct DriveState {
    int current = 0;
    std::array<std::vector<std::string>, 27> cwd;  // host components below each drive's root
};
DriveState SaveDriveState();
// Every drive's directory as saved, then the saved drive current again. A
// directory that has gone since leaves its drive at the root.
void RestoreDriveState(const DriveState& state);

// A DOS path made absolute: drive letter, colon, backslashes, ".." and "."
// folded, upper case. Empty optional when the drive does not exist.
std::optional<std::string> FullDosPath(const std::string& dosPath);

// Host path for an existing entry (every component matched without regard to
// case, the exact spelling tried first). On failure the DOS error: 2 when the
// last component is missing, 3 when a directory on the way is missing, 15 for
// a missing drive.
struct Resolved {
    std::string host;  // host path ("" on failure)
    int error = 0;     // DOS error number
    bool exists = false;
};
Resolved ResolveExisting(const std::string& dosPath);
// Host path to create or open an entry: an existing entry whatever its case,
// otherwise the parent directory resolved and the new name in lower case.
Resolved ResolveForCreate(const std::string& dosPath);

// Whether the directory 'outer' is the directory 'inner' or holds it
// (directly or further down), as the host resolves both: links followed,
// so two DOS names of one host directory count as the same. An empty path
// stands for the current directory. False when either does not resolve.
bool DirectoryIsOrHolds(const std::string& outer, const std::string& inner);

}  // namespace dos
