/*
 * Gives tests scratch directories, files, child processes and terminal sessions to work with. Run
 * executes a separate program, with ReadAll collecting both output streams until they end or time
 * runs out, while RunInChild forks the test itself to execute a function. Both carry output
 * through pipes, so each side has to close the ends it does not use before end of file can be
 * seen. The tmux methods all go through Shell, and one socket name ties the calls of a session to
 * the same server.
 */
#include "testsupport/testsupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "dos/stdout.h"
#include "testsupport/fdread.h"
#include "testsupport/tmux.h"

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id keeps test programs running side by side apart, and the random part
        // separates directories within one process.
        fs::path p = fs::temp_directory_path() /
                     ("zavtest-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
        std::error_code ec;
        // create_directory answers false without an error when the name exists, so a taken name
        // leads to another draw and a directory is never shared.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again so that read-only fixtures go too.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    // An empty file sets the fail state on s here, but str() still gives the empty string wanted.
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> ListDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Reads both pipes in one loop, since a child that filled one of them while the parent waited on
// the other would block. The time limit covers the whole run, not each read, and on expiry what
// was read so far stays in out and err.
void ReadAll(int outFd, int errFd, std::string& out, std::string& err, pid_t pid, int timeoutSeconds,
             bool& timedOut) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            timedOut = true;
            break;
        }
        int r = poll(fds, 2, static_cast<int>(left.count()));
        if (r < 0) {
            // The time left is worked out anew on each pass, so interruptions do not lengthen the
            // limit.
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // poll skips negative descriptors, so a finished stream no longer wakes the loop
                // while the other is still open.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
            }
        }
    }
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    if (options.input && pipe(inPipe) != 0) throw std::runtime_error("pipe");

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    // The order decides: the C locale comes first, then removals, then the caller's values.
    // Unsetting LC_ALL therefore removes the C setting too, and a name both unset and given ends
    // up set.
    env["LC_ALL"] = "C";
    for (auto& k : options.unsetEnv) env.erase(k);
    for (auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> envStrings;
    for (auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers lead into envStrings, which must not grow or change from here until execve;
    // argv depends on argStrings in the same way.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        setsid();  // no controlling terminal
        if (options.noStdin) {
            close(0);
        } else if (options.input) {
            dup2(inPipe[0], 0);
        } else {
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
        }
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The pipe originals go as well. If the child kept the write end of its own input pipe, it
        // would never see the end of its input.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        // The directory changes before execve, so a relative program path is looked up from the
        // new one. Code 126 tells of a failed chdir and 127 of a failed execve.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's write ends still open, ReadAll would not see end of file after the child
    // had gone.
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.input) {
        close(inPipe[0]);
        // A child that ends without reading its input then makes write fail, which stops the loop,
        // instead of a signal ending the test program.
        signal(SIGPIPE, SIG_IGN);
        const std::string& in = *options.input;
        size_t done = 0;
        while (done < in.size()) {
            ssize_t n = write(inPipe[1], in.data() + done, in.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(inPipe[1]);
    }
    RunResult result;
    bool timedOut = false;
    ReadAll(outPipe[0], errPipe[0], result.out, result.err, pid, options.timeoutSeconds, timedOut);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by SIGKILL (9), as after a timeout, gives 137.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    if (timedOut) result.err += "\n[testsupport: killed after timeout]\n";
    return result;
}

std::string DosPath(const fs::path& host, bool asDirectory) {
    // "/tmp/x" becomes "C:/tmp/x" and then "C:\tmp\x". The root gives "C:\", which already ends in
    // a backslash and gets no second one.
    std::string s = "C:" + host.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    if (asDirectory && s.back() != '\\') s += '\\';
    return s;
}

ChildResult RunInChild(const std::function<void()>& body, std::optional<uint64_t> fileSizeLimit) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // What the test process has buffered must not come out twice.
    std::cout.flush();
    fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        if (fileSizeLimit) {
            // With the signal ignored, a write past the limit returns an error that the body can
            // handle; otherwise the signal would end the child.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(*fileSizeLimit), static_cast<rlim_t>(*fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
        }
        body();
        dos::StdFlush();
        fflush(stdout);
        // _exit leaves out the exit handlers and static destructors inherited from the test
        // process, which is why both outputs are flushed by hand first.
        _exit(0);
    }
    // The read loop below ends only when no write end is left open, this one included.
    close(fds[1]);
    ChildResult r;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string ProgramPath(const std::string& name) {
    if (const char* dir = std::getenv("ZAV_BIN_DIR")) return std::string(dir) + "/" + name;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "bin" / name).string();
}

int ListenOnLoopback(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, which asks the system for a free one; getsockname then
    // reads back which it chose. On success the caller owns the descriptor.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

std::optional<fs::path> SharedTestData(const std::string& sub) {
    std::vector<fs::path> candidates;
    if (const char* d = std::getenv("ZAV_SHARED_TESTDATA")) candidates.emplace_back(d);
    candidates.emplace_back(fs::path(ZAV_SOURCE_DIR) / ".." / "shared" / "testdata");
    // A candidate counts only when it holds sub, so a directory named by the environment without
    // it falls through to the one beside the sources.
    for (auto& c : candidates) {
        std::error_code ec;
        if (fs::is_directory(c / sub, ec)) return fs::weakly_canonical(c / sub);
    }
    return std::nullopt;
}

namespace {

// Returns the command's standard output. The exit status is dropped, and a command that could not
// be started looks like one that printed nothing.
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace

bool TmuxSession::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The process id lets the same test name be used by several test processes at once.
TmuxSession::TmuxSession(const std::string& name) : socket_(name + "-" + std::to_string(getpid())) {}

TmuxSession::~TmuxSession() { Tmux("kill-server 2>/dev/null"); }

std::string TmuxSession::Quote(const std::string& s) {
    std::string q = "'";
    // A quote inside the text closes the quoted string, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string TmuxSession::Tmux(const std::string& args) { return Shell("tmux -L " + Quote(socket_) + " " + args); }

void TmuxSession::Start(const std::string& shellCommand, int cols, int rows) {
    // The empty configuration keeps the user's own tmux settings out of the test. The final sleep
    // holds the pane open for 30 seconds after the command.
    Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
         Quote("export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=screen; " + shellCommand + "; sleep 30"));
}

// The names go to the shell unquoted, so "C-x Enter" is two keys; text with characters special to
// the shell belongs in Type.
void TmuxSession::SendKeys(const std::string& keyNames) { Tmux("send-keys " + keyNames); }

// -l stops words such as Enter from being taken as key names, and -- lets the text begin with a
// dash.
void TmuxSession::Type(const std::string& text) { Tmux("send-keys -l -- " + Quote(text)); }

void TmuxSession::SendBytes(const std::string& bytes) {
    std::string hex;
    char b[4];
    // Taken as unsigned, a byte from 0x80 up stays two digits and fits the buffer with its space
    // and end mark: 0x1b gives " 1b".
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, " %02x", c);
        hex += b;
    }
    Tmux("send-keys -H" + hex);
}

std::string TmuxSession::Capture(bool escapes) {
    return Tmux(std::string("capture-pane -p") + (escapes ? " -e" : "") + " 2>/dev/null");
}

std::string TmuxSession::CaptureUntil(const std::string& want, bool escapes, std::chrono::milliseconds patience) {
    std::string pane;
    Eventually([&] {
        pane = Capture(escapes);
        return pane.find(want) != std::string::npos;
    }, patience, std::chrono::milliseconds(50));
    // This is the last capture, whether or not it holds the wanted text, so the caller has to
    // check it.
    return pane;
}

std::string TmuxSession::Display(const std::string& format) { return Tmux("display -p " + Quote(format)); }

std::string NodesCtlEntry(const std::string& addr, const std::string& name, const std::string& code,
                          const std::string& dir, const std::string& flag) {
    // Each line ends in CR LF, the flag included, so entries can be joined directly into a list.
    return addr + "\r\n" + name + "\r\n" + code + "\r\n" + dir + "\r\n" + flag + "\r\n";
}

dos::DateTime Moment(int year, int month, int day, int hour, int minute, int second) {
    dos::DateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

}  // namespace testsupport
