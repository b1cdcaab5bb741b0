// Test helpers: temporary directory trees and running programs as a batch
// file does (no terminal, chosen current directory and environment).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/clock.h"

namespace testsupport {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed (with
// everything in it) when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& p, const std::string& bytes);  // makes parent dirs
std::string ReadFile(const fs::path& p);                      // throws when missing
std::vector<std::string> ListDir(const fs::path& dir);        // sorted host names

struct RunResult {
    int exitCode = -1;     // the exit status, or 128 + signal
    std::string out;       // standard output
    std::string err;       // standard error
};

struct RunOptions {
    fs::path cwd;                                  // empty: the test's cwd
    std::map<std::string, std::string> env;        // added to (or replacing) the environment
    std::vector<std::string> unsetEnv;
    std::optional<std::string> input;              // standard input; none means /dev/null
    bool noStdin = false;                          // no standard input at all (descriptor 0 closed)
    int timeoutSeconds = 60;
};

// Runs the program with the arguments; standard input, output and error are
// pipes or /dev/null (or no standard input), never a terminal. LC_ALL is C unless the options set it.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// The DOS spelling of a host path with the default drive table (C: stands
// for the host root): /tmp/x/Net becomes C:\tmp\x\Net, spelt as on the
// host (DOS names match either way), with a trailing backslash when
// asDirectory.
std::string DosPath(const fs::path& host, bool asDirectory = false);

// A moment for the DOS clock (dayOfWeek left for the clock to work out).
dos::DateTime Moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// One entry of NODES.CTL as the game keeps it: address, BBS name, code,
// directory and mail flag, a line each.
std::string NodesCtlEntry(const std::string& addr, const std::string& name, const std::string& code,
                          const std::string& dir, const std::string& flag);

// Code that may end the process (Halt, RunError, exit handlers), run in a
// forked child so that its standard output and exit code can be compared.
// After the body returns the child flushes the DOS standard output and ends
// with code 0 at once (no exit handlers, no static destructors); a body that
// wants those calls std::exit itself.
struct ChildResult {
    int exitCode = -1;  // the exit status, or 128 + signal
    std::string out;    // what went to standard output
};
// fileSizeLimit: the child's RLIMIT_FSIZE in bytes, with SIGXFSZ ignored, so
// that writes beyond it fail as on a full disk.
ChildResult RunInChild(const std::function<void()>& body,
                       std::optional<uint64_t> fileSizeLimit = std::nullopt);

// Path of a program built next to the tests (the directory in the
// environment variable ZAV_BIN_DIR, set by ctest, else "bin" beside the test).
std::string ProgramPath(const std::string& name);

// A TCP socket listening on 127.0.0.1 at a port the system chose (written
// to port); -1 when that fails.
int ListenOnLoopback(uint16_t& port);

// Where ../shared/testdata is, or none (tests then skip with a message).
std::optional<fs::path> SharedTestData(const std::string& sub);

}  // namespace testsupport
