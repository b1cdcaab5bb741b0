// zavedit as a BBS runs it, driven from a test: the program in a game
// directory of its own, its local keyboard on a pipe, its local screen's
// plain copy in a file, and a caller on a TCP connection the test holds
// (the door connects to it through the FOSSIL stand-in, COM1).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"
#include "zav/empire.h"

namespace doortest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine is slow, never wrong.
constexpr int kWaitSeconds = 30;

// One empire record with noise in every game-owned byte.
inline zav::EmpireBytes MakeEmpire(char letter, const std::string& name, const std::string& alias,
                                   uint8_t deleted = 0, int32_t population = 100) {
    zav::EmpireBytes b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + uint8_t(letter) * 13);
    zav::EmpireRecord r = zav::EmpireRecord::FromBytes(b);
    r.RealName = name;
    r.Alias = alias;
    r.Letter = uint8_t(letter);
    r.Deleted = deleted;
    r.Population = population;
    r.Spys = 7;
    r.MoneyInBank = 12345;
    r.MoneyOnHand = 5000;
    r.FoodInStorage = 300;
    return r.ToBytes();
}

inline std::string Bytes(const std::vector<zav::EmpireBytes>& records) {
    std::string s;
    for (const auto& r : records) s.append(reinterpret_cast<const char*>(r.data()), r.size());
    return s;
}

inline zav::EmpireRecord RecordAt(const std::string& file, size_t n) {
    zav::EmpireBytes b{};
    std::memcpy(b.data(), file.data() + n * b.size(), b.size());
    return zav::EmpireRecord::FromBytes(b);
}

struct DropFile {
    std::string bbs = "the bbs place", sysopFirst = "SYS", sysopLast = "OP";
    std::string com = "COM1", baud = "19200 BAUD,N,8,1", network = "0";
    std::string userFirst = "sys", userLast = "op", city = "springfield";
    std::string graphics = "1", security = "100", minutes = "60";
    std::string Text() const {
        std::string s;
        for (const std::string* l : {&bbs, &sysopFirst, &sysopLast, &com, &baud, &network,
                                     &userFirst, &userLast, &city, &graphics, &security, &minutes})
            s += *l + "\r\n";
        return s;
    }
};

class DoorRun {
public:
    DoorRun() {
        signal(SIGPIPE, SIG_IGN);  // a door that has gone makes writes fail, not kill
        game_ = temp_.path() / "game";
        fs::create_directories(game_);
    }
    ~DoorRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (caller_ >= 0) close(caller_);
        if (keys_ >= 0) close(keys_);
        if (listener_ >= 0) close(listener_);
    }

    const fs::path& Game() const { return game_; }
    fs::path Temp(const std::string& rel) const { return temp_ / rel; }
    void WriteEmpires(const std::string& bytes) { testsupport::WriteFile(game_ / "zav.dat", bytes); }
    std::string Empires() const { return testsupport::ReadFile(game_ / "zav.dat"); }
    void WriteDropFile(const DropFile& drop) {
        testsupport::WriteFile(temp_ / "node1" / "DORINFO1.DEF", drop.Text());
    }
    std::string DropDir() const { return (temp_.path() / "node1").string(); }
    void Env(const std::string& name, const std::string& value) { env_[name] = value; }
    // The clock the program sees, movable while it runs.
    void SetClock(const std::string& moment) {
        // Written aside and renamed over, so the program never reads a
        // half-written file (which would fall back to the host's clock).
        testsupport::WriteFile(temp_ / "clock.new", moment + "\n");
        fs::rename(temp_ / "clock.new", temp_ / "clock");
        env_["ZAV_CLOCK_FILE"] = (temp_ / "clock").string();
    }

    // Starts zavedit; with 'withCaller' COM1 leads to a listener of the
    // test and the connection is accepted.
    void Start(const std::vector<std::string>& args, bool withCaller) {
        if (withCaller) {
            uint16_t port = 0;
            listener_ = testsupport::ListenOnLoopback(port);
            env_["ZAV_FOSSIL_PORT1"] = "tcp:127.0.0.1:" + std::to_string(port);
        }
        int keyPipe[2];
        if (pipe(keyPipe) != 0) return;
        const std::string program = testsupport::ProgramPath("zavedit");
        const std::string screen = (temp_ / "screen.txt").string();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(game_.c_str()) != 0) _exit(126);
            setenv("LC_ALL", "C", 1);
            unsetenv("ZAV_CLOCK");
            for (const auto& [k, v] : env_) setenv(k.c_str(), v.c_str(), 1);
            dup2(keyPipe[0], 0);
            int out = open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            int devnull = open("/dev/null", O_RDWR);
            (void)devnull;
            setsid();  // no controlling terminal: the test's own is never touched
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(keyPipe[0]);
        keys_ = keyPipe[1];
        if (withCaller) caller_ = AcceptCaller();
    }

    bool HasCaller() const { return caller_ >= 0; }

    // Keys at the local keyboard (bytes as a terminal sends them).
    void LocalTypes(const std::string& bytes) { WriteAll(keys_, bytes); }
    void CloseLocalKeys() {
        close(keys_);
        keys_ = -1;
    }
    // Bytes the caller types.
    void CallerTypes(const std::string& bytes) { WriteAll(caller_, bytes); }
    void CallerHangsUp() {
        close(caller_);
        caller_ = -1;
    }

    // Everything the caller received so far, after waiting until it holds
    // 'want' (at or after 'from'); false when it never came.
    bool CallerGets(const std::string& want, size_t from = 0) {
        auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
        for (;;) {
            if (seen_.find(want, from) != std::string::npos) return true;
            if (Clock::now() > until) return false;
            pollfd p{caller_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                ssize_t n = read(caller_, buf, sizeof buf);
                if (n > 0) seen_.append(buf, size_t(n));
                if (n == 0) {
                    // The door hung up: nothing more will come.
                    return seen_.find(want, from) != std::string::npos;
                }
            }
        }
    }
    const std::string& CallerSeen() const { return seen_; }
    size_t CallerMark() const { return seen_.size(); }

    // What the local screen wrote as plain lines (no terminal), waiting
    // for 'want'.
    bool LocalGets(const std::string& want) {
        auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Local().find(want) == std::string::npos) {
            if (Clock::now() > until || Exited()) return Local().find(want) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string Local() const {
        std::error_code ec;
        if (!fs::exists(temp_ / "screen.txt", ec)) return "";
        return testsupport::ReadFile(temp_ / "screen.txt");
    }

    // The exit code, waiting for the end (-1 when it did not come).
    int ExitCode() {
        if (exitCode_ >= 0 || pid_ <= 0) return exitCode_;
        auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Clock::now() < until) {
            if (Exited()) return exitCode_;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    bool Exited() {
        if (exitCode_ >= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    int AcceptCaller() {
        auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
        while (Clock::now() < until) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return accept(listener_, nullptr, nullptr);
            if (Exited()) return -1;
        }
        return -1;
    }

    static void WriteAll(int fd, const std::string& s) {
        size_t done = 0;
        while (fd >= 0 && done < s.size()) {
            ssize_t n = write(fd, s.data() + done, s.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    }

    testsupport::TempDir temp_;
    fs::path game_;
    std::map<std::string, std::string> env_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    int keys_ = -1, caller_ = -1, listener_ = -1;
    std::string seen_;
};

}  // namespace doortest
