// Speed, size and memory of the LZH codec, side by side with lhasa, on
// real data found on this machine.
//
// Run: build/bench/lzh_bench [--mb=N] [Google Benchmark options]
//      build/bench/lzh_bench --members   (only the archive of 2,000 small members)
//
// Three inputs of N MB (default 8): text (the licence texts and the plain
// documentation files of /usr/share, and the shared reference text where it
// is), programs (the ELF files of /usr/bin and /usr/lib) and already
// compressed data (the .gz, .xz and .bz2 files of /usr/share). For each, in
// one run: the -lh1- packed size, our extraction against lhasa's (`lha x`
// and `lha p`, timed as subprocesses on the same -lh1- archive), and the
// encoder with and without its threads, wall time beside processor time.
// Then compression through the archive layer (AddFiles), of one file and of
// 2,000 small ones with the writer's workers and without, the reference text
// against LHarc 1.13c's 7,518 bytes, the peak memory of extraction and
// compression in child processes for two file sizes (memory must not grow
// with the file), and the in-memory codec benchmarks of Google Benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/processors.h"
#include "testsupport/testsupport.h"
#include "zav/lh1_encoder.h"
#include "zav/lzh.h"

namespace fs = std::filesystem;
using namespace zav;

namespace {

double Clock(clockid_t which) {
    timespec ts;
    clock_gettime(which, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
double Now() { return Clock(CLOCK_MONOTONIC); }
double ProcessorSeconds() { return Clock(CLOCK_PROCESS_CPUTIME_ID); }  // every thread of the process

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// --- in-memory streams ---------------------------------------------------------

class MemSource : public ByteSource {
public:
    explicit MemSource(const std::string& s) : s_(s) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        got = std::min(n, s_.size() - pos_);
        std::memcpy(buf, s_.data() + pos_, got);
        pos_ += got;
        return 0;
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

class MemOut : public OutputBuffer {
public:
    MemOut() : buf_(4096 + 64) { Data = buf_.data(); }
    int Flush() override {
        out.append(reinterpret_cast<char*>(Data), Used);
        Used = 0;
        return 0;
    }
    std::string out;

private:
    std::vector<uint8_t> buf_;
};

class CountSink : public BlockSink {
public:
    int Put(const uint8_t* d, size_t n) override {
        bytes += n;
        last = d[n - 1];
        return 0;
    }
    size_t bytes = 0;
    uint8_t last = 0;
};

std::string Encode(const std::string& data, bool threads = true, int* threadsUsed = nullptr) {
    auto enc = std::make_unique<lh1::Encoder>();
    enc->UseThreads(threads);
    MemSource src(data);
    MemOut out;
    enc->Encode(src, out);
    out.Flush();
    if (threadsUsed) *threadsUsed = enc->ThreadsOfLastMember();
    return out.out;
}

// --- the reference text and a long text like it ---------------------------------

// The first member of an archive of ours or LHarc's, decoded in memory.
bool FirstMember(const std::string& archive, LzhHeader& h, std::string& packed) {
    size_t pos = std::string::npos;
    for (size_t i = 2; i + 5 < archive.size() && i < 2048; ++i)
        if (archive[i] == '-' && archive[i + 1] == 'l' && archive[i + 4] == '-') {
            pos = i - 2;
            break;
        }
    if (pos == std::string::npos || pos + 22 > archive.size()) return false;
    if (ParseLzhHeader(reinterpret_cast<const uint8_t*>(archive.data() + pos), h) != HeaderStatus::kOk) return false;
    packed = archive.substr(pos + h.TotalSize(), h.PackedSize);
    return true;
}

std::string Decode(const std::string& packed, uint32_t size) {
    struct Sink : BlockSink {
        std::string out;
        int Put(const uint8_t* d, size_t n) override {
            out.append(reinterpret_cast<const char*>(d), n);
            return 0;
        }
    } sink;
    auto dec = std::make_unique<lh1::Decoder>();
    std::string copy = packed;
    MemSource src(copy);
    dec->Decode(src, sink, size);
    return sink.out;
}

// --- archives through the DOS layer ------------------------------------------------

int AddFile(const std::string& archive, const std::string& file) {
    auto w = OpenForUpdate(archive);
    if (!w) w = CreateArchive(archive);
    if (!w) return 10000 + InitStatus;
    FileSpecList list;
    list.AddName(file);
    w->AddFiles(list);
    return w->TakeError();
}

int ExtractAll(const std::string& archive) {
    auto r = OpenArchive(archive);
    if (!r) return 10000 + InitStatus;
    r->Extract("*.*");
    return r->TakeError();
}

// Wall time of a command run in dir with standard output to /dev/null.
double RunTimed(const std::vector<std::string>& argv, const fs::path& dir, int& status) {
    double t0 = Now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    waitpid(pid, &status, 0);
    return Now() - t0;
}

// A line of /proc/self/status in KB ("VmRSS", "VmHWM"), or -1.
long StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb;
}

// Resident memory (KB) that a child running fn adds at its peak to what it
// shares with this process when it starts (a forked child counts the
// parent's resident pages as its own).
template <class Fn>
long ChildPeakKb(Fn fn, int& code) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long start = StatusKb("VmRSS");
        const int rc = fn();
        const long added = StatusKb("VmHWM") - start;
        if (write(fds[1], &added, sizeof added) != sizeof added) _exit(126);
        _exit(rc);
    }
    close(fds[1]);
    long added = -1;
    if (read(fds[0], &added, sizeof added) != sizeof added) added = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return added;
}

template <class Fn>
double Best(int runs, Fn fn) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double t0 = Now();
        fn();
        best = std::min(best, Now() - t0);
    }
    return best;
}

// --- real data found on this machine ----------------------------------------------

bool LooksLikeText(const std::string& s) {
    if (s.empty()) return false;
    size_t odd = 0;
    for (unsigned char c : s) {
        if (c == 0) return false;
        if (c < 9 || (c > 13 && c < 32)) ++odd;
    }
    return odd * 100 < s.size();
}

bool IsElf(const std::string& s) { return s.size() > 4 && s.compare(0, 4, "\x7f" "ELF") == 0; }

bool IsCompressed(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".gz" || e == ".xz" || e == ".bz2";
}

// Files under the roots that pass the test, in name order, concatenated
// until `want` bytes; repeated from the start when the machine has fewer
// (a repeat lies far beyond the 4,096-byte window, so it packs like new data).
struct Gathered {
    std::string bytes;
    size_t files = 0;
    size_t distinct = 0;  // bytes before any repeat
};

template <class Keep>
Gathered Gather(const std::vector<fs::path>& roots, size_t want, Keep keep, const std::string& first = {}) {
    std::vector<fs::path> paths;
    for (const fs::path& root : roots) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code e2;
            if (it->is_regular_file(e2) && !it->is_symlink(e2) && it->file_size(e2) >= 512) paths.push_back(it->path());
        }
    }
    std::sort(paths.begin(), paths.end());
    Gathered g;
    g.bytes = first;
    for (const fs::path& p : paths) {
        if (g.bytes.size() >= want) break;
        std::string s = ReadAll(p);
        if (!keep(p, s)) continue;
        g.bytes += s;
        ++g.files;
    }
    g.distinct = std::min(g.bytes.size(), want);
    if (g.bytes.empty()) return g;
    const std::string once = g.bytes;
    while (g.bytes.size() < want) g.bytes += once;
    g.bytes.resize(want);
    return g;
}

// One -lh1- member as an archive, whatever its size against the data's
// (the writer would store data that -lh1- does not shrink): what lhasa and
// our reader both extract.
std::string Lh1Archive(const std::string& name, const std::string& data, const std::string& packed) {
    LzhHeader h;
    h.SetMethod('1');
    h.Name = name;
    h.PackedSize = static_cast<uint32_t>(packed.size());
    h.OrigSize = static_cast<uint32_t>(data.size());
    h.Time = 0x6000;
    h.Date = 0x5A21;
    h.Attr = 0x20;
    h.Crc = Crc16(0, data.data(), data.size());
    uint8_t raw[kLzhMaxHeaderBytes];
    const size_t n = SerializeLzhHeader(h, raw);
    return std::string(reinterpret_cast<char*>(raw), n) + packed + std::string(1, '\0');
}

std::string gReference;  // the 18,092-byte reference text, when found
std::string gLharcPacked;
std::string gText;       // a 1 MB sample for the in-memory benchmarks

// The one file extracted into dir, whatever case its name came out in.
std::string ReadExtracted(const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) return ReadAll(e.path());
    return {};
}

struct Input {
    const char* column;
    const char* file;  // its name in the scratch directory (lower case) and archive
    Gathered data;
};

struct Figures {
    double packedPercent = 0;
    double oursX = 0, lhaX = 0, lhaP = 0;  // MB/s
    bool lhaOk = true, same = true;
    double encAlone = 0, encThreads = 0;   // MB/s
    double cpuAlone = 0, cpuThreads = 0;   // processor seconds per run
    int threads = 0;
};

Figures Measure(const Input& in, const fs::path& dir) {
    Figures f;
    const std::string& data = in.data.bytes;
    const double mb = static_cast<double>(data.size()) / (1 << 20);
    // The encoder in memory, best of three by wall time.
    std::string packed;
    for (int threaded = 0; threaded < 2; ++threaded) {
        double bestWall = 1e30, cpuOfBest = 0;
        for (int run = 0; run < 3; ++run) {
            const double w0 = Now(), c0 = ProcessorSeconds();
            int used = 0;
            std::string out = Encode(data, threaded != 0, &used);
            const double wall = Now() - w0, cpu = ProcessorSeconds() - c0;
            if (wall < bestWall) bestWall = wall, cpuOfBest = cpu;
            if (threaded) f.threads = std::max(f.threads, used);
            if (packed.empty()) packed = out;
            else if (out != packed) f.same = false;
        }
        (threaded ? f.encThreads : f.encAlone) = mb / bestWall;
        (threaded ? f.cpuThreads : f.cpuAlone) = cpuOfBest;
    }
    f.packedPercent = 100.0 * static_cast<double>(packed.size()) / static_cast<double>(data.size());

    // Extraction of the same -lh1- archive: ours to a file, lhasa's to a
    // file and to /dev/null.
    const std::string archive = std::string(in.file) + ".lzh";
    {
        std::ofstream a(dir / archive, std::ios::binary);
        a << Lh1Archive(ToUpper(in.file), data, packed);
    }
    const fs::path ours = dir / "ours", theirs = dir / "lhasa";
    fs::create_directory(ours);
    fs::create_directory(theirs);
    const double tx = Best(3, [&] {
        fs::current_path(ours);
        dos::LoadDriveTable("C=/");
        if (ExtractAll("..\\" + ToUpper(archive)) != 0) std::abort();
        fs::current_path(dir);
        dos::LoadDriveTable("C=/");
    });
    f.oursX = mb / tx;
    f.same = f.same && ReadExtracted(ours) == data;
    if (fs::exists("/usr/bin/lha")) {
        int st = 0;
        const std::string path = (dir / archive).string();
        f.lhaX = mb / Best(3, [&] { RunTimed({"/usr/bin/lha", "xqf", path}, theirs, st); });
        f.lhaOk = st == 0 && ReadExtracted(theirs) == data;
        f.lhaP = mb / Best(3, [&] { RunTimed({"/usr/bin/lha", "pq", path}, dir, st); });
        f.lhaOk = f.lhaOk && st == 0;
    }
    fs::remove_all(ours);
    fs::remove_all(theirs);
    fs::remove(dir / archive);
    return f;
}

// A turn's attaches: 2,000 members of about a kilobyte of text each in one
// new archive, packed at their turn one after another and packed ahead on
// the writer's workers: the best of three runs, with its processor time.
void ReportSmallMembers(const std::string& text) {
    constexpr int kMembers = 2000;
    if (text.size() < 4096) return;
    fs::create_directory("members");
    size_t at = 0;
    for (int i = 0; i < kMembers; ++i) {
        const size_t size = 900 + static_cast<size_t>(i * 37) % 250;
        if (at + size > text.size()) at = 0;
        std::ofstream f("members/m" + std::to_string(i) + ".txt", std::ios::binary);
        f << text.substr(at, size);
        at += size;
    }
    std::string first;
    for (int workers : {0, -1}) {
        double wall = 1e30, cpu = 0;
        int used = 0;
        std::string bytes;
        for (int run = 0; run < 3; ++run) {
            fs::remove("members.lzh");
            const double t0 = Now(), c0 = ProcessorSeconds();
            auto w = CreateArchive("MEMBERS.LZH");
            if (!w) std::abort();
            w->SetMemberWorkers(workers);
            FileSpecList list;
            list.AddMask("MEMBERS\\*.TXT");
            w->AddFiles(list);
            if (w->TakeError() != 0) std::abort();
            used = w->MemberWorkersUsed();
            w.reset();
            const double t = Now() - t0, c = ProcessorSeconds() - c0;
            if (t < wall) wall = t, cpu = c;
        }
        bytes = ReadAll("members.lzh");
        if (first.empty()) first = bytes;
        std::printf("%-44s %8.3f s, %.3f s of processor (%d workers)%s\n",
                    workers == 0 ? "2,000 members of 1 KB, each at its turn" : "2,000 members of 1 KB, packed ahead",
                    wall, cpu, used, workers == 0 ? "" : bytes == first ? ", identical bytes" : ", bytes DIFFER");
    }
    fs::remove("members.lzh");
    fs::remove_all("members");
}

void Report(size_t sizeMb) {
    testsupport::TempDir tmp;
    fs::path old = fs::current_path();
    fs::current_path(tmp.path());
    dos::LoadDriveTable("C=/");
    const size_t want = sizeMb << 20;

    if (auto dir = testsupport::SharedTestData("lzh")) {
        LzhHeader h;
        std::string packed;
        if (FirstMember(ReadAll(*dir / "lharc113_lh1.lzh"), h, packed)) {
            gReference = Decode(packed, h.OrigSize);
            gLharcPacked = packed;
        }
    }
    std::vector<Input> inputs = {
        {"text", "text.txt",
         Gather({"/usr/share/common-licenses", "/usr/share/doc"}, want,
                [](const fs::path& p, const std::string& s) { return !IsCompressed(p) && LooksLikeText(s); },
                gReference)},
        {"programs", "programs.bin",
         Gather({"/usr/bin", "/usr/lib"}, want, [](const fs::path&, const std::string& s) { return IsElf(s); })},
        {"compressed", "packed.gz",
         Gather({"/usr/share"}, want, [](const fs::path& p, const std::string&) { return IsCompressed(p); })},
    };
    std::printf("LZH codec figures: %zu MB of each kind of data found on this machine, %u processors here\n",
                sizeMb, dos::ProcessorsAvailable());
    for (const Input& in : inputs)
        std::printf("  %-10s %5zu files, %6.2f MB before repeating%s\n", in.column, in.data.files,
                    static_cast<double>(in.data.distinct) / (1 << 20),
                    std::string(in.column) == "text" && !gReference.empty() ? " (the reference text first)" : "");
    std::printf("\n");

    std::vector<Figures> figs;
    for (const Input& in : inputs) {
        if (in.data.bytes.empty()) {
            figs.push_back(Figures{});
            continue;
        }
        figs.push_back(Measure(in, tmp.path()));
    }
    auto row = [&](const char* what, auto cell) {
        std::printf("%-40s", what);
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].data.bytes.empty())
                std::printf(" %18s", "(none found)");
            else
                std::printf(" %18s", cell(figs[i]).c_str());
        }
        std::printf("\n");
    };
    auto fmt = [](const char* f, double a, double b = 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, f, a, b);
        return std::string(buf);
    };
    std::printf("%-40s", "");
    for (const Input& in : inputs) std::printf(" %18s", in.column);
    std::printf("\n");
    row("packed by -lh1- to", [&](const Figures& f) { return fmt("%.1f %%", f.packedPercent); });
    row("extract, ours (to a file)", [&](const Figures& f) { return fmt("%.1f MB/s", f.oursX); });
    if (fs::exists("/usr/bin/lha")) {
        row("extract, lhasa lha x (to a file)", [&](const Figures& f) { return fmt("%.1f MB/s", f.lhaX); });
        row("extract, lhasa lha p (to /dev/null)", [&](const Figures& f) { return fmt("%.1f MB/s", f.lhaP); });
        row("ours against lha x", [&](const Figures& f) { return fmt("%.2f x", f.oursX / f.lhaX); });
    } else {
        std::printf("lhasa (lha) not installed: no comparison\n");
    }
    row("encode, one thread", [&](const Figures& f) { return fmt("%.1f MB/s", f.encAlone); });
    row("  processor seconds", [&](const Figures& f) { return fmt("%.2f s", f.cpuAlone); });
    row("encode, threads where they help", [&](const Figures& f) { return fmt("%.1f MB/s", f.encThreads); });
    row("  processor seconds", [&](const Figures& f) { return fmt("%.2f s", f.cpuThreads); });
    row("  threads started beside the caller", [&](const Figures& f) { return fmt("%.0f", f.threads); });
    row("bytes (ours, lhasa, either encoding)", [&](const Figures& f) {
        return std::string(f.same && f.lhaOk ? "identical" : "DIFFER");
    });
    std::printf("\n");

    // Compression through the archive layer, on the text.
    const std::string& text = inputs[0].data.bytes.empty() ? inputs[1].data.bytes : inputs[0].data.bytes;
    const char* textName = inputs[0].data.bytes.empty() ? "programs" : "text";
    {
        std::ofstream f("text.txt", std::ios::binary);
        f << text;
    }
    {
        std::ofstream f("big.txt", std::ios::binary);
        for (int i = 0; i < 4; ++i) f << text;
    }
    gText = text.substr(0, std::min<size_t>(text.size(), 1 << 20));
    const double mb = static_cast<double>(text.size()) / (1 << 20);
    double tc = Best(3, [] {
        fs::remove("text.lzh");
        if (AddFile("TEXT.LZH", "TEXT.TXT") != 0) std::abort();
    });
    std::printf("%-44s %8.1f MB/s   (%s, the archive's fsync included)\n", "compress, ours (AddFiles)", mb / tc,
                textName);
    ReportSmallMembers(text);
    for (const char* gz : {"/usr/bin/gzip", "/bin/gzip"}) {
        if (!fs::exists(gz)) continue;
        int st = 0;
        std::string path = (tmp.path() / "text.txt").string();
        double tg = Best(3, [&] { RunTimed({gz, "-6", "-c", path}, tmp.path(), st); });
        std::printf("%-44s %8.1f MB/s   (the machine's yardstick)\n", "compress, gzip -6 (to /dev/null)", mb / tg);
        break;
    }

    // The reference text against LHarc 1.13c.
    if (!gReference.empty()) {
        std::string ours = Encode(gReference);
        size_t common = 0;
        while (common < ours.size() && common < gLharcPacked.size() && ours[common] == gLharcPacked[common])
            ++common;
        std::printf("%-44s %8zu bytes  (LHarc 1.13c: %zu; %s)\n", "reference text packed, ours", ours.size(),
                    gLharcPacked.size(),
                    ours == gLharcPacked ? "identical bytes"
                                         : ("same first " + std::to_string(common) + " bytes").c_str());
    } else {
        std::printf("reference text (../shared/testdata/lzh) not found: no comparison with LHarc 1.13c\n");
    }

    // Memory: the same work on a file four times as long.
    for (const char* file : {"TEXT.TXT", "BIG.TXT"}) {
        int code = 0;
        std::string arc = std::string(file) == "TEXT.TXT" ? "M1.LZH" : "M2.LZH";
        long kc = ChildPeakKb([&] { return AddFile(arc, file); }, code);
        fs::create_directory("mem");
        long kx = ChildPeakKb(
            [&] {
                fs::current_path("mem");
                dos::LoadDriveTable("C=/");
                return ExtractAll("..\\" + arc);
            },
            code);
        std::printf("memory a child adds at its peak, %-9s (%4llu MB): compress %5ld KB, extract %5ld KB\n", file,
                    static_cast<unsigned long long>(fs::file_size(ToUpper(file) == "TEXT.TXT" ? "text.txt" : "big.txt") >> 20),
                    kc, kx);
        fs::remove_all("mem");
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak RSS of this process so far: %ld KB (holds the three inputs)\n", ru.ru_maxrss);
    std::printf("codec objects: encoder %zu bytes, decoder %zu bytes\n\n", lh1::Encoder::WorkingMemory(),
                sizeof(lh1::Decoder));
    std::fflush(stdout);
    fs::current_path(old);
    dos::LoadDriveTable("C=/");
}

// --- in-memory benchmarks -------------------------------------------------------------

void BM_Lh1Encode(benchmark::State& state) {
    const bool threads = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(Encode(gText, threads));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gText.size()));
}
BENCHMARK(BM_Lh1Encode)->ArgName("threads")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Attaches of a kilobyte, one after another through one encoder, as a
// packing worker takes them: the cost of a member beyond its bytes.
void BM_Lh1EncodeKilobytes(benchmark::State& state) {
    constexpr size_t kMember = 1024;
    auto enc = std::make_unique<lh1::Encoder>();
    enc->UseThreads(false);
    size_t at = 0, bytes = 0;
    for (auto _ : state) {
        if (at + kMember > gText.size()) at = 0;
        const std::string member = gText.substr(at, kMember);
        MemSource src(member);
        MemOut out;
        enc->Encode(src, out);
        out.Flush();
        benchmark::DoNotOptimize(out.out);
        at += kMember;
        bytes += kMember;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Lh1EncodeKilobytes)->Unit(benchmark::kMicrosecond);

void BM_Lh1Decode(benchmark::State& state) {
    std::string packed = Encode(gText);
    auto dec = std::make_unique<lh1::Decoder>();
    for (auto _ : state) {
        MemSource src(packed);
        CountSink sink;
        dec->Decode(src, sink, static_cast<uint32_t>(gText.size()));
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gText.size()));
}
BENCHMARK(BM_Lh1Decode)->Unit(benchmark::kMillisecond);

void BM_Crc16(benchmark::State& state) {
    uint16_t c = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c = Crc16(c, gText.data(), gText.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gText.size()));
}
BENCHMARK(BM_Crc16)->Unit(benchmark::kMillisecond);

void BM_ReferenceText(benchmark::State& state) {
    if (gReference.empty()) {
        state.SkipWithError("reference text not found");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Encode(gReference));
    state.counters["packed"] = static_cast<double>(Encode(gReference).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gReference.size()));
}
BENCHMARK(BM_ReferenceText)->Unit(benchmark::kMicrosecond);

}  // namespace

// The small members alone, on 1 MB of the machine's text.
void ReportSmallMembersOnly() {
    testsupport::TempDir tmp;
    fs::path old = fs::current_path();
    fs::current_path(tmp.path());
    dos::LoadDriveTable("C=/");
    const Gathered text =
        Gather({"/usr/share/common-licenses", "/usr/share/doc"}, 1 << 20,
               [](const fs::path& p, const std::string& s) { return !IsCompressed(p) && LooksLikeText(s); });
    std::printf("%u processors here\n", dos::ProcessorsAvailable());
    ReportSmallMembers(text.bytes);
    fs::current_path(old);
    dos::LoadDriveTable("C=/");
}

int main(int argc, char** argv) {
    size_t sizeMb = 8;
    bool membersOnly = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mb=", 5) == 0)
            sizeMb = std::max<size_t>(1, std::strtoul(argv[i] + 5, nullptr, 10));
        else if (std::strcmp(argv[i], "--members") == 0)
            membersOnly = true;
        else
            rest.push_back(argv[i]);
    }
    if (membersOnly) {
        ReportSmallMembersOnly();
        return 0;
    }
    Report(sizeMb);
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
