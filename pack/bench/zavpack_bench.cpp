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
// and a second floor that adds the codec's work to the first, the part of a
// packer's work that is not the file system's: the same steps on a third
// set of the files, with each attached file compressed by the -lh1-
// encoder before its bytes are written (/P) or each member decoded before
// its file is written (/U), the codec spread over as many threads as the
// process has processors, each with one encoder or decoder for all its
// files (as zavpack keeps them).
//
//   zavpack_bench [--settled] [--runs=N] [ATTACHES DESTINATIONS]...   (default: 1000, 10000, 50000 for 100)
//       --settled: the prepared files are flushed to the disk (sync) before
//       each run, as a live BBS's files are; freshly written ones that the
//       file system has not placed yet are cheaper to delete
//       --runs=N: N rounds at each size, each on files prepared afresh,
//       medians printed (each ratio against its own round's floors)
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec_helpers.h"
#include "dos/processors.h"
#include "syscount/syscount.h"
#include "zav/lh1_encoder.h"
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

// Does `work(i)` for i in [0, n) on as many threads as the process has
// processors, each taking the next i in turn, with a tool of its own made by
// `make` once per thread.
template <class Make, class Work>
void SpreadOver(size_t n, Make make, Work work) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < dos::ProcessorsAvailable(); ++t) {
        threads.emplace_back([&] {
            auto tool = make();
            for (size_t i; (i = next.fetch_add(1)) < n;) work(*tool, i);
        });
    }
    for (std::thread& t : threads) t.join();
}

std::string AttachName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.REP", i);
    return name;
}

// The least that packing asks of the file system: every attached file read,
// its bytes written into its destination's file (one per destination,
// flushed once), then the files and their messages deleted. With `packed`
// each file's bytes are compressed on the way, and kept there file by file.
double PackFloor(const fs::path& root, int attaches, int destinations, std::vector<std::string>* packed) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path out = root / "SEND/ROUTE";
    std::vector<std::string> packets(static_cast<size_t>(destinations));
    if (packed == nullptr) {
        for (int i = 0; i < attaches; ++i)
            packets[static_cast<size_t>(i % destinations)] += ReadAll(root / "SEND/OUT" / AttachName(i));
    } else {
        std::vector<std::string>& files = *packed;
        files.assign(static_cast<size_t>(attaches), std::string());
        for (int i = 0; i < attaches; ++i) files[static_cast<size_t>(i)] = ReadAll(root / "SEND/OUT" / AttachName(i));
        SpreadOver(
            files.size(),
            [] {
                auto encoder = std::make_unique<zav::lh1::Encoder>();
                encoder->UseThreads(false);  // the threads are the spread's
                return encoder;
            },
            [&](zav::lh1::Encoder& encoder, size_t i) {
                zav::testing::MemorySource in(std::move(files[i]));
                zav::testing::StringOutput out;
                encoder.Encode(in, out);
                out.Flush();
                files[i] = std::move(out.out);
            });
        for (int i = 0; i < attaches; ++i)
            packets[static_cast<size_t>(i % destinations)] += files[static_cast<size_t>(i)];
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
        ::unlink((root / "SEND/NETMAIL" / (std::to_string(i + 2) + ".msg")).c_str());
        ::unlink((root / "SEND/OUT" / AttachName(i)).c_str());
    }
    SyncDir(root / "SEND/NETMAIL");
    SyncDir(root / "SEND/OUT");
    return Since(start);
}

// A file that comes out of the packets: its name, its bytes, and for the
// second floor its bytes as the packet holds them.
struct OutFile {
    std::string name, bytes, packed;
};

// The least that unpacking asks: every file written, all of them flushed at
// once, the packets deleted. With `codec` each file's bytes are decoded
// first from its packed bytes.
double UnpackFloor(const fs::path& root, const std::vector<OutFile>& files, const std::vector<fs::path>& packets,
                   bool codec) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path in = root / "RECV/INBOUND";
    std::vector<std::string> decoded(codec ? files.size() : 0);
    if (codec) {
        SpreadOver(
            files.size(), [] { return std::make_unique<zav::lh1::Decoder>(); },
            [&](zav::lh1::Decoder& decoder, size_t i) {
                zav::testing::MemorySource packed(files[i].packed);
                zav::testing::StringSink sink;
                decoder.Decode(packed, sink, static_cast<uint32_t>(files[i].bytes.size()));
                decoded[i] = std::move(sink.out);
            });
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const int fd = WriteFile(in / files[i].name, codec ? decoded[i] : files[i].bytes);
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
        const std::string name = AttachName(i);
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

// One round at a size: the files prepared afresh, both floors, /P, then
// /U on the packets that /P made.
struct Side {
    Result run;
    double floor = 0, codecFloor = 0;
};
struct Round {
    Side pack, unpack;
    size_t packets = 0, extracted = 0;
};

struct Programs {
    std::string zavpack, shim;
    bool settled = false;
    // Before a run: its files settled on the disk, when asked.
    void Settle() const {
        if (settled) sync();
    }
};

bool MeasureRound(const Programs& run, int attaches, int destinations, Round& r) {
    const fs::path base = fs::temp_directory_path() / ("zavpack-bench-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(attaches));
    const fs::path root = base / "run";
    const fs::path floor = base / "floor";
    const fs::path codecFloor = base / "codec";
    fs::remove_all(base);
    for (const fs::path& p : {root, floor, codecFloor}) Prepare(p, attaches, destinations);
    const std::string drives = "C=/;G=" + root.string();

    // The files that come out of the packets, with their bytes, and packed
    // as the codec's floor packed them.
    std::vector<OutFile> files(static_cast<size_t>(attaches));
    for (int i = 0; i < attaches; ++i) {
        OutFile& f = files[static_cast<size_t>(i)];
        f.name = AttachName(i);
        f.bytes = ReadAll(floor / "SEND/OUT" / f.name);
    }
    std::vector<std::string> packed;
    run.Settle();
    r.pack.floor = PackFloor(floor, attaches, destinations, nullptr);
    run.Settle();
    r.pack.codecFloor = PackFloor(codecFloor, attaches, destinations, &packed);
    for (size_t i = 0; i < files.size(); ++i) files[i].packed = std::move(packed[i]);
    run.Settle();
    r.pack.run = RunZavpack(run.zavpack, run.shim, root / "SEND/GAME", "/P", drives);
    std::vector<fs::path> floorPackets, codecFloorPackets;
    r.packets = 0;
    for (const auto& e : fs::directory_iterator(root / "SEND/ROUTE")) {
        ++r.packets;
        fs::copy_file(e.path(), root / "RECV/INBOUND" / e.path().filename());
        for (const auto& [dir, list] : {std::pair{floor, &floorPackets}, std::pair{codecFloor, &codecFloorPackets}}) {
            list->push_back(dir / "RECV/INBOUND" / e.path().filename());
            fs::copy_file(e.path(), list->back());
        }
    }
    run.Settle();
    r.unpack.floor = UnpackFloor(floor, files, floorPackets, false);
    run.Settle();
    r.unpack.codecFloor = UnpackFloor(codecFloor, files, codecFloorPackets, true);
    run.Settle();
    r.unpack.run = RunZavpack(run.zavpack, run.shim, root / "RECV/GAME", "/U", drives);
    r.extracted = 0;
    for (const auto& e : fs::directory_iterator(root / "RECV/INBOUND")) r.extracted += e.is_regular_file();
    // The codec's floors did the work in earnest: what one packed the other
    // unpacked into the original files.
    for (const OutFile& f : files) {
        if (ReadAll(codecFloor / "RECV/INBOUND" / f.name) != f.bytes) {
            std::fprintf(stderr, "the codec's floor wrote %s wrong\n", f.name.c_str());
            return false;
        }
    }
    if (std::getenv("ZAVPACK_BENCH_KEEP") == nullptr) {
        fs::remove_all(base);
        // The file system finishes with the deleted files now, not in the
        // next round's runs: on a disk with online discard the blocks that
        // 150,000 deleted files free are discarded at the next journal
        // commit, which is otherwise the next round's first flush.
        const int fd = ::open(fs::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
    return true;
}

template <class Field>
double Median(const std::vector<Round>& rounds, Field field) {
    std::vector<double> v;
    for (const Round& r : rounds) v.push_back(field(r));
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A run's line: medians over the rounds (the ratios are each round's own,
// against the floors measured in that round); the counts are the first
// round's (every round makes the same calls).
void PrintLine(const std::string& label, const std::vector<Round>& rounds, Side Round::*side, size_t perFiles) {
    const auto median = [&](auto of) { return Median(rounds, [&](const Round& r) { return of(r.*side); }); };
    const Result& first = (rounds.front().*side).run;
    const double n = perFiles > 0 ? static_cast<double>(perFiles) : 1.0;
    bool failed = false;
    for (const Round& r : rounds) failed = failed || (r.*side).run.code != 0;
    std::printf("%-40s %9.3f %8.3f %6.2fx %8.3f %6.2fx %6.1f MB %8.1f %8.1f %9.3f%s\n", label.c_str(),
                median([](const Side& s) { return s.run.seconds; }), median([](const Side& s) { return s.floor; }),
                median([](const Side& s) { return s.run.seconds / s.floor; }),
                median([](const Side& s) { return s.codecFloor; }),
                median([](const Side& s) { return s.run.seconds / s.codecFloor; }),
                median([](const Side& s) { return static_cast<double>(s.run.maxRssKb); }) / 1024.0,
                static_cast<double>(first.counts.stats) / n, static_cast<double>(first.counts.pathStats) / n,
                static_cast<double>(first.counts.flushes) / n, failed ? "  (exit code not 0!)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    Programs run;
    std::string bin;
    if (const char* env = std::getenv("ZAV_BIN_DIR")) bin = env;
    const fs::path self = fs::canonical("/proc/self/exe").parent_path();
    if (bin.empty()) bin = (self.parent_path() / "bin").string();
    run.zavpack = bin + "/zavpack";
    if (access(run.zavpack.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "zavpack not found in %s\n", bin.c_str());
        return 1;
    }
    run.shim = (self / "libsyscount.so").string();
    if (access(run.shim.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "%s not found: the calls are not counted\n", run.shim.c_str());
        run.shim.clear();
    }
    if (argc == 5 && std::string(argv[1]) == "--prepare") {
        // Only the directories, for looking at one run closely.
        Prepare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    int first = 1, rounds = 1;
    for (; first < argc && std::string(argv[first]).rfind("--", 0) == 0; ++first) {
        const std::string option = argv[first];
        if (option == "--settled") {
            run.settled = true;
        } else if (option.rfind("--runs=", 0) == 0 && std::atoi(option.c_str() + 7) > 0) {
            rounds = std::atoi(option.c_str() + 7);
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::vector<std::pair<int, int>> sizes;
    for (int i = first; i + 1 < argc; i += 2) sizes.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    if (sizes.empty()) sizes = {{1000, 100}, {10000, 100}, {50000, 100}};

    std::printf("in %s%s", fs::temp_directory_path().c_str(), run.settled ? ", the files settled before each run" : "");
    if (rounds > 1) std::printf(", medians of %d rounds", rounds);
    std::printf("\n%-40s %9s %8s %7s %8s %7s %9s %8s %8s %9s\n", "run", "seconds", "floor", "ratio", "+codec", "ratio",
                "memory", "stat/f", "path/f", "fsync/f");
    double lastP = 0, lastU = 0;
    int lastN = 0;
    for (const auto& [attaches, destinations] : sizes) {
        std::vector<Round> measured(static_cast<size_t>(rounds));
        for (Round& r : measured)
            if (!MeasureRound(run, attaches, destinations, r)) return 1;
        const Round& r0 = measured.front();
        PrintLine(
            "/P " + std::to_string(attaches) + " attaches for " + std::to_string(destinations) + " destinations",
            measured, &Round::pack, static_cast<size_t>(attaches));
        PrintLine(
            "/U " + std::to_string(r0.packets) + " packets, " + std::to_string(r0.extracted) + " files out",
            measured, &Round::unpack, r0.extracted);
        const double p = Median(measured, [](const Round& r) { return r.pack.run.seconds; });
        const double u = Median(measured, [](const Round& r) { return r.unpack.run.seconds; });
        if (lastN > 0) {
            std::printf("  growth for %.0fx the work: /P %.1fx, /U %.1fx\n", static_cast<double>(attaches) / lastN,
                        p / lastP, u / lastU);
        }
        lastN = attaches;
        lastP = p;
        lastU = u;
    }
    return 0;
}
