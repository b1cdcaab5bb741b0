// How zavpack scales: /P over N game attaches for D destinations, then /U
// over the D packets it made, at sizes a factor of five and ten apart, so
// that the growth shows. Prints for each run the wall time, the peak memory
// (the program's own, VmHWM as the preloaded syscount library sees it at
// its end), the file-status calls per file (all, and those that look up a
// path rather than an open descriptor) and the flush calls per file
// (counted by that library) and, beside it,
// the floor: the plain file-system work on the same number of files of the
// same sizes that no packer can avoid, measured in the same run:
//   /P  read the attached files, write their bytes as D files flushed once
//       each, delete the files and their messages;
//   /U  write the files, flush them once, delete the packets.
//
//   zavpack_bench [--settled] [ATTACHES DESTINATIONS]...   (default: 1000, 10000, 50000 for 100)
//       --settled: the prepared files are flushed to the disk (sync) before
//       each run, as a live BBS's files are; freshly written ones that the
//       file system has not placed yet are cheaper to delete
//   zavpack_bench --prepare DIR ATTACHES DESTINATIONS
//       only makes the directories (DIR/SEND, DIR/RECV; drive G: = DIR)
//
// The scratch directories go into $TMPDIR (else /tmp): TMPDIR=/dev/shm for
// a tmpfs, a directory on the disk for the disk. The programs are taken from
// $ZAV_BIN_DIR, else from ../bin beside this one; the syscount library from
// beside this program.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "syscount/syscount.h"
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
    SysCounts counts;
};

// The counters shared with the preloaded library, in a file of their own.
class SharedCounts {
public:
    explicit SharedCounts(const fs::path& file) : file_(file) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0 && ftruncate(fd, sizeof(SysCounts)) == 0) {
            void* p = mmap(nullptr, sizeof(SysCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) counts_ = static_cast<SysCounts*>(p);
        }
        if (fd >= 0) ::close(fd);
    }
    ~SharedCounts() {
        if (counts_ != nullptr) munmap(counts_, sizeof(SysCounts));
        std::error_code ec;
        fs::remove(file_, ec);
    }
    SysCounts Read() const { return counts_ != nullptr ? *counts_ : SysCounts{}; }

private:
    fs::path file_;
    SysCounts* counts_ = nullptr;
};

Result RunZavpack(const std::string& program, const std::string& shim, const fs::path& cwd, const std::string& mode,
                  const std::string& drives) {
    const SharedCounts counts(cwd.parent_path().parent_path() / ("counts" + mode.substr(1)));
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        setenv("ZAV_DRIVES", drives.c_str(), 1);
        unsetenv("ZAV_ATTACH_PATHS");
        unsetenv("ZAVPACK_CRASH_AFTER");
        if (!shim.empty()) {
            setenv("LD_PRELOAD", shim.c_str(), 1);
            setenv("SYSCOUNT_FILE", (cwd.parent_path().parent_path() / ("counts" + mode.substr(1))).c_str(), 1);
        }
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
    r.counts = counts.Read();
    // The program's own peak where the preloaded library saw it; a forked
    // child's rusage would count this benchmark's memory as well.
    r.maxRssKb = r.counts.peakKb > 0 ? static_cast<long>(r.counts.peakKb) : usage.ru_maxrss;
    return r;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ReadAll(const fs::path& p) {
    std::string bytes;
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

int WriteFile(const fs::path& p, const std::string& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SyncDir(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The least that packing asks of the file system: every attached file read,
// its bytes written into its destination's file (one per destination,
// flushed once), then the files and their messages deleted.
double PackFloor(const fs::path& root, int attaches, int destinations) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path out = root / "SEND/ROUTE";
    std::vector<std::string> packets(static_cast<size_t>(destinations));
    for (int i = 0; i < attaches; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.REP", i);
        packets[static_cast<size_t>(i % destinations)] += ReadAll(root / "SEND/OUT" / name);
    }
    for (int d = 0; d < destinations; ++d) {
        const int fd = WriteFile(out / ("P" + std::to_string(d)), packets[static_cast<size_t>(d)]);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    SyncDir(out);
    for (int i = 0; i < attaches; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.REP", i);
        ::unlink((root / "SEND/NETMAIL" / (std::to_string(i + 2) + ".msg")).c_str());
        ::unlink((root / "SEND/OUT" / name).c_str());
    }
    SyncDir(root / "SEND/NETMAIL");
    SyncDir(root / "SEND/OUT");
    return Since(start);
}

// The least that unpacking asks: every file written, all of them flushed at
// once, the packets deleted.
double UnpackFloor(const fs::path& root, const std::map<std::string, std::string>& files,
                   const std::vector<fs::path>& packets) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path in = root / "RECV/INBOUND";
    for (const auto& [name, bytes] : files) {
        const int fd = WriteFile(in / name, bytes);
        if (fd >= 0) ::close(fd);
    }
    const int dfd = ::open(in.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::syncfs(dfd);
        ::fsync(dfd);
        ::close(dfd);
    }
    for (const fs::path& p : packets) ::unlink(p.c_str());
    SyncDir(in);
    return Since(start);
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
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    if (bin.empty()) bin = (self.parent_path() / "bin").string();
    const std::string zavpack = bin + "/zavpack";
    if (access(zavpack.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "zavpack not found in %s\n", bin.c_str());
        return 1;
    }
    std::string shim = (self / "libsyscount.so").string();
    if (access(shim.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "%s not found: the calls are not counted\n", shim.c_str());
        shim.clear();
    }
    if (argc == 5 && std::string(argv[1]) == "--prepare") {
        // Only the directories, for looking at one run closely.
        Prepare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    int first = 1;
    const bool settled = argc > 1 && std::string(argv[1]) == "--settled";
    if (settled) ++first;
    // Before a run: its files settled on the disk, when asked.
    const auto settle = [settled] {
        if (settled) sync();
    };
    std::vector<std::pair<int, int>> sizes;
    for (int i = first; i + 1 < argc; i += 2) sizes.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    if (sizes.empty()) sizes = {{1000, 100}, {10000, 100}, {50000, 100}};

    std::printf("in %s%s\n", fs::temp_directory_path().c_str(), settled ? ", the files settled before each run" : "");
    std::printf("%-40s %9s %8s %7s %9s %8s %8s %9s\n", "run", "seconds", "floor", "ratio", "memory", "stat/f", "path/f",
                "fsync/f");
    double lastP = 0, lastU = 0;
    int lastN = 0;
    for (const auto& [attaches, destinations] : sizes) {
        const fs::path base = fs::temp_directory_path() / ("zavpack-bench-" + std::to_string(getpid()) + "-" +
                                                           std::to_string(attaches));
        const fs::path root = base / "run";
        const fs::path floor = base / "floor";
        fs::remove_all(base);
        Prepare(root, attaches, destinations);
        Prepare(floor, attaches, destinations);
        const std::string drives = "C=/;G=" + root.string();

        // The files that come out of the packets, with their bytes.
        std::map<std::string, std::string> files;
        for (int i = 0; i < attaches; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%07d.REP", i);
            files[name] = ReadAll(floor / "SEND/OUT" / name);
        }
        settle();
        const double pFloor = PackFloor(floor, attaches, destinations);
        settle();
        const Result p = RunZavpack(zavpack, shim, root / "SEND/GAME", "/P", drives);
        std::vector<fs::path> packets, floorPackets;
        for (const auto& e : fs::directory_iterator(root / "SEND/ROUTE")) {
            fs::copy_file(e.path(), root / "RECV/INBOUND" / e.path().filename());
            fs::copy_file(e.path(), floor / "RECV/INBOUND" / e.path().filename());
            packets.push_back(e.path());
            floorPackets.push_back(floor / "RECV/INBOUND" / e.path().filename());
        }
        settle();
        const double uFloor = UnpackFloor(floor, files, floorPackets);
        settle();
        const Result u = RunZavpack(zavpack, shim, root / "RECV/GAME", "/U", drives);
        size_t extracted = 0;
        for (const auto& e : fs::directory_iterator(root / "RECV/INBOUND")) extracted += e.is_regular_file();

        const auto line = [](const std::string& label, const Result& r, double floorSeconds, size_t perFiles) {
            const double n = perFiles > 0 ? static_cast<double>(perFiles) : 1.0;
            std::printf("%-40s %9.3f %8.3f %6.2fx %6.1f MB %8.1f %8.1f %9.3f%s\n", label.c_str(), r.seconds,
                        floorSeconds, r.seconds / floorSeconds, r.maxRssKb / 1024.0,
                        static_cast<double>(r.counts.stats) / n, static_cast<double>(r.counts.pathStats) / n,
                        static_cast<double>(r.counts.flushes) / n, r.code == 0 ? "" : "  (exit code not 0!)");
        };
        line("/P " + std::to_string(attaches) + " attaches for " + std::to_string(destinations) + " destinations", p,
             pFloor, static_cast<size_t>(attaches));
        line("/U " + std::to_string(packets.size()) + " packets, " + std::to_string(extracted) + " files out", u,
             uFloor, extracted);
        if (lastN > 0) {
            std::printf("  growth for %.0fx the work: /P %.1fx, /U %.1fx\n", static_cast<double>(attaches) / lastN,
                        p.seconds / lastP, u.seconds / lastU);
        }
        lastN = attaches;
        lastP = p.seconds;
        lastU = u.seconds;
        if (std::getenv("ZAVPACK_BENCH_KEEP") == nullptr) fs::remove_all(base);
    }
    return 0;
}
