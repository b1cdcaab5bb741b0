// Interrupting the packer never loses traffic. ZAVPACK runs on a copy of one
// game directory and is ended abruptly, at each of its crash points in turn
// (the test seam ZAVPACK_CRASH_AFTER) and by SIGKILL after random delays;
// then it runs again to the end. Afterwards every game file is either still
// attached by its own message, or inside exactly one packet that a message
// attaches, with its contents intact; no update temporary is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "pack_fixture.h"

namespace {

using namespace packtest;

struct GameFileInfo {
    std::string name;  // upper case, as in the subject
    std::string data;
    Address dest;
};

std::string TurnText(uint32_t seed, size_t size) {
    static const char* const kWords[] = {"empire", "fleet", "planet", "score", "attack", "spy", "trade",
                                         "colony", "shield", "cruiser", "report", "turn", "Vega", "Sol"};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < size) {
        s += kWords[gen() % 14];
        s += gen() % 7 == 0 ? "\r\n" : " ";
        s += std::to_string(gen() % 1000);
        s += ' ';
    }
    s.resize(size);
    return s;
}

class CrashTest : public GameDirTest {
protected:
    void SetUp() override {
        GameDirTest::SetUp();
        Node("1:2/3", "C");
        Node("1:2/4", "H");
        Node("1:2/5", "N");
        Install();
        // An earlier run left a packet for 1:2/3 that is still attached.
        AddGameFile(2, "ZZZ00101.REP", {1, 2, 3}, 20000);
        AddGameFile(3, "ZZZ00102.RET", {1, 2, 3}, 30000);
        const RunResult r = Zavpack("/P");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // This turn's files: more for 1:2/3, and two new destinations.
        AddGameFile(5, "ZZZ00103.ATK", {1, 2, 3}, 150000);
        AddGameFile(6, "ZZZ00104.SPY", {1, 2, 3}, 40000);
        AddGameFile(7, "ZZZ00201.REP", {1, 2, 4}, 250000);
        AddGameFile(8, "ZZZ00202.RET", {1, 2, 4}, 60000);
        AddGameFile(9, "ZZZ00203.ATK", {1, 2, 4}, 9000);
        AddGameFile(10, "ZZZ00301.REP", {1, 2, 5}, 120000);
        AddGameFile(11, "ZZZ00302.RET", {1, 2, 5}, 0);
        // A message of the sysop holds number 1; not the game's.
        WriteMessage(1, "Sysop", "A note", {1, 2, 1}, 0x0101);
    }

    void AddGameFile(int number, const std::string& name, Address dest, size_t size) {
        const std::string data = TurnText(static_cast<uint32_t>(number), size);
        WriteFile(Host("OUT/" + name), data);
        WriteMessage(number, "ZAV Inter-BBS", "G:\\OUT\\" + name, dest, kGameAttr);
        files_.push_back({name, data, dest});
    }

    // A fresh copy of the prepared directories, with the drive G: on it.
    struct Trial {
        testsupport::TempDir dir;
        std::map<std::string, std::string> env;
    };
    std::unique_ptr<Trial> NewTrial() const {
        auto t = std::make_unique<Trial>();
        fs::copy(tmp_.path(), t->dir.path(), fs::copy_options::recursive);
        t->env = {{"ZAV_DRIVES", "C=/;G=" + t->dir.path().string()}, {"ZAV_CLOCK", kClock}};
        return t;
    }

    // Runs zavpack in the trial; killed with SIGKILL after `killAfter`
    // microseconds when that is not negative. Answers the exit status (or
    // 128 + signal).
    static int RunIn(const Trial& t, const std::string& mode, long killAfter,
                     const std::map<std::string, std::string>& extra = {}) {
        const pid_t pid = StartIn(t, mode, extra);
        if (killAfter >= 0) {
            usleep(static_cast<useconds_t>(killAfter));
            kill(pid, SIGKILL);
        }
        return WaitFor(pid);
    }

    // The exit status of a started run (or 128 + signal).
    static int WaitFor(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Starts zavpack in the trial without waiting for it.
    static pid_t StartIn(const Trial& t, const std::string& mode, const std::map<std::string, std::string>& extra = {}) {
        const std::string program = testsupport::ProgramPath("zavpack");
        const std::string cwd = (t.dir.path() / "GAME").string();
        std::map<std::string, std::string> env = t.env;
        for (const auto& [k, v] : extra) env[k] = v;
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(120);
            unsetenv("ZAVPACK_CRASH_AFTER");
            unsetenv("ZAV_ATTACH_PATHS");
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            FILE* null = freopen("/dev/null", "w", stdout);
            (void)null;
            execl(program.c_str(), program.c_str(), mode.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
        return pid;
    }

    // Every game file is attached by its own message, or is inside exactly
    // one packet that a pending packet message attaches.
    void ExpectNothingLost(const Trial& t, const std::string& what) const {
        SCOPED_TRACE(what);
        const fs::path net = t.dir.path() / "NETMAIL";
        std::map<std::string, Address> gameAttached;  // subject -> destination
        std::vector<std::pair<std::string, Address>> packets;
        for (const auto& name : testsupport::ListDir(net)) {
            const Message m = ReadMessage(net / name);
            if (!zav::IsOutboundGameAttach(m.Header) || (m.Header.Attribute & 0x0008) != 0) continue;
            const Address dest{m.Header.DestZone, m.Header.DestNet, m.Header.DestNode};
            if (m.From() == "ZAV Pack v1.00") {
                packets.emplace_back(m.Subject(), dest);
            } else {
                gameAttached[m.Subject()] = dest;
            }
        }
        // name -> packets holding it (destination and contents checked)
        std::map<std::string, int> packed;
        std::map<std::string, std::string> contents;
        for (const auto& [subject, dest] : packets) {
            std::string file = subject.substr(subject.rfind('\\') + 1);
            for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const fs::path p = t.dir.path() / "ROUTE" / file;
            ASSERT_TRUE(fs::exists(p)) << subject << " is attached but missing";
            for (const auto& [member, data] : ArchiveMembers(p)) {
                std::string upper = member;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                for (const GameFileInfo& f : files_) {
                    if (f.name == upper && f.dest.Node == dest.Node) {
                        ++packed[upper];
                        contents[upper] = data;
                    }
                }
            }
        }
        for (const GameFileInfo& f : files_) {
            const std::string subject = "G:\\OUT\\" + f.name;
            const fs::path onDisk = t.dir.path() / "OUT" / f.name;
            const bool attached = gameAttached.count(subject) != 0 && fs::exists(onDisk) &&
                                  ReadFile(onDisk) == f.data && gameAttached.at(subject).Node == f.dest.Node;
            const int inPackets = packed.count(f.name) ? packed.at(f.name) : 0;
            EXPECT_TRUE(attached || inPackets > 0) << f.name << " is lost";
            EXPECT_LE(inPackets, 1) << f.name << " would be sent twice";
            if (inPackets > 0) {
                EXPECT_EQ(contents.at(f.name), f.data) << f.name;
            }
        }
        for (const auto& name : testsupport::ListDir(t.dir.path() / "ROUTE")) {
            EXPECT_EQ(name.find(")"), std::string::npos) << "update temporary left: " << name;
        }
    }

    // After a complete run every game file is packed: no game message is
    // left. (A file whose message was deleted just before the stop stays
    // on disk, packed and attached by nothing, for ZAVCLEAN: one for each
    // deletion that was under way, `leftovers` at most.)
    void ExpectAllPacked(const Trial& t, size_t leftovers = 1) const {
        const fs::path net = t.dir.path() / "NETMAIL";
        for (const auto& name : testsupport::ListDir(net)) {
            const Message m = ReadMessage(net / name);
            if (zav::IsOutboundGameAttach(m.Header)) {
                EXPECT_EQ(m.From(), "ZAV Pack v1.00") << name;
            }
        }
        EXPECT_LE(testsupport::ListDir(t.dir.path() / "OUT").size(), leftovers);
    }

    std::vector<GameFileInfo> files_;
};

TEST_F(CrashTest, AStopAtAnyStepLosesNothing) {
    int steps = 0;
    int insideUpdates = 0;  // stops that left an update to roll back
    for (int n = 1; n < 1000; ++n) {
        auto t = NewTrial();
        const int code = RunIn(*t, "/P", -1, {{"ZAVPACK_CRASH_AFTER", std::to_string(n)}});
        if (code == 0) break;  // the run passed fewer crash points than n
        ASSERT_EQ(code, 86) << "step " << n;
        ++steps;
        for (const auto& name : testsupport::ListDir(t->dir.path() / "ROUTE")) {
            if (name.find(".)1(") != std::string::npos) ++insideUpdates;
        }
        ASSERT_EQ(RunIn(*t, "/P", -1), 0) << "step " << n;
        ExpectNothingLost(*t, "stopped at step " + std::to_string(n));
        ExpectAllPacked(*t);
        if (HasFailure()) break;
    }
    EXPECT_GT(steps, 30);  // updates, commits, messages and each deletion
    EXPECT_GT(insideUpdates, 5);
}

// A packet of many attaches has its deletions made several at a time: a
// stop at any of them loses nothing and leaves at most one file for each
// deletion under way (four at once).
TEST_F(CrashTest, AStopAmongDeletionsSideBySideLosesNothing) {
    for (int i = 0; i < 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ZZZ004%02d.REP", i);
        AddGameFile(20 + i, name, {1, 2, 6}, 700);
    }
    int steps = 0;
    for (int n = 1; n < 1000; ++n) {
        auto t = NewTrial();
        const int code = RunIn(*t, "/P", -1, {{"ZAVPACK_CRASH_AFTER", std::to_string(n)}});
        if (code == 0) break;
        ASSERT_EQ(code, 86) << "step " << n;
        ++steps;
        ASSERT_EQ(RunIn(*t, "/P", -1), 0) << "step " << n;
        ExpectNothingLost(*t, "stopped at step " + std::to_string(n));
        ExpectAllPacked(*t, 4);
        if (HasFailure()) break;
    }
    EXPECT_GT(steps, 24);  // each of the 12 pairs' two deletions at least
}

TEST_F(CrashTest, AKillAtARandomMomentLosesNothing) {
    // How long an undisturbed run takes here (the quickest of three, as
    // other work on the machine may slow one down).
    long full = 0;
    for (int i = 0; i < 3; ++i) {
        auto timed = NewTrial();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunIn(*timed, "/P", -1), 0);
        const long took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        if (i == 0 || took < full) full = took;
        ExpectNothingLost(*timed, "undisturbed");
    }

    std::mt19937 gen(20240305);
    std::uniform_int_distribution<long> delay(0, full);
    int killed = 0;
    for (int i = 0; i < 40 && !HasFailure(); ++i) {
        auto t = NewTrial();
        const long after = delay(gen);
        const int code = RunIn(*t, "/P", after);
        if (code == 128 + SIGKILL) ++killed;
        const int again = RunIn(*t, "/P", -1);
        if (again != 0) {
            for (const auto& name : testsupport::ListDir(t->dir.path() / "NETMAIL")) {
                std::cerr << "NETMAIL/" << name << ": " << fs::file_size(t->dir.path() / "NETMAIL" / name)
                          << " bytes\n";
            }
        }
        ASSERT_EQ(again, 0) << "killed after " << after << " us";
        ExpectNothingLost(*t, "killed after " + std::to_string(after) + " us");
        ExpectAllPacked(*t);
    }
    EXPECT_GE(killed, 10);  // most of the runs were cut short

    // Two packers at once (a mailer event and a cron job), one or both
    // killed at random moments, then a run to the end.
    for (int i = 0; i < 20 && !HasFailure(); ++i) {
        auto t = NewTrial();
        const long first = delay(gen), second = delay(gen);
        const pid_t a = StartIn(*t, "/P");
        const pid_t b = StartIn(*t, "/P");
        const bool killBoth = i % 2 == 0;
        usleep(static_cast<useconds_t>(std::min(first, second)));
        kill(first <= second || killBoth ? a : b, SIGKILL);
        if (killBoth) {
            usleep(static_cast<useconds_t>(std::max(first, second) - std::min(first, second)));
            kill(b, SIGKILL);
        }
        for (const pid_t pid : {a, b}) {
            const int code = WaitFor(pid);
            // Ended normally, killed, or gave way to the other run.
            EXPECT_TRUE(code == 0 || code == 128 + SIGKILL || code == 4) << code;
        }
        ASSERT_EQ(RunIn(*t, "/P", -1), 0) << "run " << i;
        ExpectNothingLost(*t, "two packers, killed after " + std::to_string(first) + " and " + std::to_string(second) + " us");
        ExpectAllPacked(*t);
    }
}

// Two packers started together on one game directory: one does the work,
// the other waits for it (or gives way after its wait), and no file ever
// goes into two packets or gets lost.
TEST_F(CrashTest, TwoPackersAtOnceLoseAndDoubleNothing) {
    for (int i = 0; i < 30 && !HasFailure(); ++i) {
        auto t = NewTrial();
        const pid_t a = StartIn(*t, "/P");
        const pid_t b = StartIn(*t, "/P");
        int done = 0;
        for (const pid_t pid : {a, b}) {
            const int code = WaitFor(pid);
            EXPECT_TRUE(code == 0 || code == 4) << code;
            if (code == 0) ++done;
        }
        EXPECT_GE(done, 1);
        ExpectNothingLost(*t, "two packers, run " + std::to_string(i));
        ExpectAllPacked(*t);
    }
}

// Unpacking that is stopped leaves every packet in place until all of its
// files are out; the next run finishes the work.
TEST_F(CrashTest, UnpackingStoppedAtAnyStepLosesNothing) {
    // The packets of a complete run become the inbound packets.
    auto sender = NewTrial();
    ASSERT_EQ(RunIn(*sender, "/P", -1), 0);
    for (const auto& name : testsupport::ListDir(sender->dir.path() / "ROUTE")) {
        fs::copy_file(sender->dir.path() / "ROUTE" / name, Host("INBOUND/" + name));
    }
    fs::remove_all(Host("OUT"));
    fs::create_directories(Host("OUT"));
    std::map<std::string, std::string> expected;
    for (const GameFileInfo& f : files_) {
        std::string lower = f.name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        expected[lower] = f.data;
    }

    std::mt19937 gen(77);
    for (int n = 1; n < 200; ++n) {
        auto t = NewTrial();
        const bool byStep = n <= 40;
        const int code = byStep ? RunIn(*t, "/U", -1, {{"ZAVPACK_CRASH_AFTER", std::to_string(n)}})
                                : RunIn(*t, "/U", static_cast<long>(gen() % 30000));
        if (byStep && code == 0) n = 40;  // every step seen; random kills follow
        const int again = RunIn(*t, "/U", -1);
        EXPECT_TRUE(again == 0 || again == 1) << again;
        std::map<std::string, std::string> inbound;
        for (const auto& name : testsupport::ListDir(t->dir.path() / "INBOUND")) {
            inbound[name] = ReadFile(t->dir.path() / "INBOUND" / name);
        }
        EXPECT_EQ(inbound, expected) << "run " << n;
        if (HasFailure() || n >= 80) break;
    }
}

}  // namespace
