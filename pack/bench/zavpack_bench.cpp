// How zavpack scales: /P over N game attaches for D destinations, then /U
// over the D packets it made, at two sizes a factor of ten apart, so that
// the growth shows. Prints wall time and the peak memory of each run (the
// child's maximum resident set, from wait4).
//
//   zavpack_bench [ATTACHES DESTINATIONS]...   (default: 1000 10  10000 100)
//   zavpack_bench --prepare DIR ATTACHES DESTINATIONS
//       only makes the directories (DIR/SEND, DIR/RECV; drive G: = DIR)
//
// The programs are taken from $ZAV_BIN_DIR, else from ../bin beside this one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zav/netmail.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

std::string CrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

struct Result {
    int code = -1;
    double seconds = 0;
    long maxRssKb = 0;
};

Result RunZavpack(const std::string& program, const fs::path& cwd, const std::string& mode,
                  const std::string& drives) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        setenv("ZAV_DRIVES", drives.c_str(), 1);
        unsetenv("ZAV_ATTACH_PATHS");
        unsetenv("ZAVPACK_CRASH_AFTER");
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(121);
        execl(program.c_str(), program.c_str(), mode.c_str(), static_cast<char*>(nullptr));
        _exit(122);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

// Two game directories on drive G: (the scratch directory): SEND with the
// game's outbound traffic, RECV whose inbound gets the packets.
void Prepare(const fs::path& root, int attaches, int destinations) {
    for (const char* bbs : {"SEND", "RECV"}) {
        for (const char* d : {"GAME", "NETMAIL", "INBOUND", "ROUTE", "OUT"}) fs::create_directories(root / bbs / d);
        const std::string g = std::string("G:\\") + bbs + "\\";
        Write(root / bbs / "GAME/ZAV.CFG",
              CrLf({"", "1:1/1", g + "GAME\\", g + "NETMAIL\\", g + "INBOUND\\", "ZZZ", "No", "5", "10", "10", "3",
                    "Yes", "0", "No", "Yes", "1", "10000", g + "ROUTE\\", "Yes", "Yes"}));
        Write(root / bbs / "GAME/CONFIG.ZAV", std::string(1024, '\0'));
    }
    std::vector<std::string> nodes;
    for (int d = 0; d < destinations; ++d) {
        for (const std::string& l : {"2:" + std::to_string(100 + d) + "/1", std::string("A BBS"), std::string("AAA"),
                                     std::string("G:\\SEND\\OUT\\"), std::string("N")})
            nodes.push_back(l);
    }
    Write(root / "SEND/GAME/NODES.CTL", CrLf(nodes));
    Write(root / "RECV/GAME/NODES.CTL", "");

    for (int i = 0; i < attaches; ++i) {
        const int dest = i % destinations;
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.REP", i);
        std::string data;
        for (int l = 0; l < 20; ++l) {
            data += "Turn report " + std::to_string(i) + " for 2:" + std::to_string(100 + dest) + "/1, empire " +
                    std::to_string(l * 37 % 101) + ", score " + std::to_string(i * 13 + l) + "\r\n";
        }
        Write(root / "SEND/OUT" / name, data);
        zav::MsgHeader h;
        const std::string from = "ZAV Inter-BBS";
        const std::string subject = std::string("G:\\SEND\\OUT\\") + name;
        std::copy(from.begin(), from.end(), h.FromUser.begin());
        std::copy(subject.begin(), subject.end(), h.Subject.begin());
        h.DestZone = 2;
        h.DestNet = static_cast<uint16_t>(100 + dest);
        h.DestNode = 1;
        h.OrigZone = 1;
        h.OrigNet = 1;
        h.OrigNode = 1;
        h.Attribute = 0x0191;
        const zav::MsgHeaderBytes b = zav::SerializeMsgHeader(h);
        Write(root / "SEND/NETMAIL" / (std::to_string(i + 2) + ".msg"), std::string(b.begin(), b.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string bin;
    if (const char* env = std::getenv("ZAV_BIN_DIR")) bin = env;
    if (bin.empty()) bin = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin").string();
    const std::string zavpack = bin + "/zavpack";
    if (access(zavpack.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "zavpack not found in %s\n", bin.c_str());
        return 1;
    }
    if (argc == 5 && std::string(argv[1]) == "--prepare") {
        // Only the directories, for looking at one run closely.
        Prepare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i + 1 < argc; i += 2) sizes.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    if (sizes.empty()) sizes = {{1000, 10}, {10000, 100}};

    std::printf("%-46s %10s %12s\n", "run", "seconds", "peak memory");
    double lastP = 0, lastU = 0;
    int lastN = 0;
    for (const auto& [attaches, destinations] : sizes) {
        const fs::path root = fs::temp_directory_path() / ("zavpack-bench-" + std::to_string(getpid()) + "-" +
                                                           std::to_string(attaches));
        fs::remove_all(root);
        Prepare(root, attaches, destinations);
        const std::string drives = "C=/;G=" + root.string();

        const Result p = RunZavpack(zavpack, root / "SEND/GAME", "/P", drives);
        int packets = 0;
        for (const auto& e : fs::directory_iterator(root / "SEND/ROUTE")) {
            fs::copy_file(e.path(), root / "RECV/INBOUND" / e.path().filename());
            ++packets;
        }
        const Result u = RunZavpack(zavpack, root / "RECV/GAME", "/U", drives);
        size_t extracted = 0;
        for (const auto& e : fs::directory_iterator(root / "RECV/INBOUND")) extracted += e.is_regular_file();

        char label[80];
        std::snprintf(label, sizeof label, "/P %d attaches for %d destinations", attaches, destinations);
        std::printf("%-46s %10.3f %9.1f MB%s\n", label, p.seconds, p.maxRssKb / 1024.0,
                    p.code == 0 ? "" : "  (exit code not 0!)");
        std::snprintf(label, sizeof label, "/U %d packets, %zu files out", packets, extracted);
        std::printf("%-46s %10.3f %9.1f MB%s\n", label, u.seconds, u.maxRssKb / 1024.0,
                    u.code == 0 ? "" : "  (exit code not 0!)");
        if (lastN > 0) {
            std::printf("  growth for %.0fx the work: /P %.1fx, /U %.1fx\n", static_cast<double>(attaches) / lastN,
                        p.seconds / lastP, u.seconds / lastU);
        }
        lastN = attaches;
        lastP = p.seconds;
        lastU = u.seconds;
        if (std::getenv("ZAVPACK_BENCH_KEEP") == nullptr) fs::remove_all(root);
    }
    return 0;
}
