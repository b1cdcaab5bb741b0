// Speed, size and memory of the LZH codec, side by side with lhasa.
//
// Run: build/bench/lzh_bench [--text-mb=N] [Google Benchmark options]
//
// First a table: on the same multi-megabyte text, our extraction against
// lhasa's (`lha x` and `lha p`, timed as subprocesses), our compression, the
// packed size of the reference text against LHarc 1.13c's 7,518 bytes, and
// the peak memory of extraction and compression in child processes for two
// file sizes (memory must not grow with the file). Then the in-memory codec
// benchmarks of Google Benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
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

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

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

std::string Encode(const std::string& data, bool threads = true) {
    auto enc = std::make_unique<lh1::Encoder>();
    enc->UseThreads(threads);
    MemSource src(data);
    MemOut out;
    enc->Encode(src, out);
    out.Flush();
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

// Text drawn from an order-2 chain over the words of a sample text: it reads
// (and packs) like the sample, for any length.
class TextChain {
public:
    explicit TextChain(const std::string& sample) {
        std::vector<std::string> tokens;
        size_t i = 0;
        while (i < sample.size()) {
            size_t j = i;
            bool word = std::isalnum(static_cast<unsigned char>(sample[i]));
            while (j < sample.size() && static_cast<bool>(std::isalnum(static_cast<unsigned char>(sample[j]))) == word)
                ++j;
            tokens.push_back(sample.substr(i, j - i));
            i = j;
        }
        for (size_t k = 2; k < tokens.size(); ++k) next_[tokens[k - 2] + '\x01' + tokens[k - 1]].push_back(tokens[k]);
        start_ = {tokens.size() > 1 ? tokens[0] : " ", tokens.size() > 1 ? tokens[1] : " "};
    }
    void Write(std::ostream& out, size_t size, uint32_t seed) {
        std::mt19937 rng(seed);
        std::string a = start_.first, b = start_.second;
        std::string chunk;
        size_t written = 0;
        while (written < size) {
            auto it = next_.find(a + '\x01' + b);
            if (it == next_.end()) {
                a = start_.first, b = start_.second;
                continue;
            }
            const std::string& c = it->second[rng() % it->second.size()];
            chunk += c;
            a = b, b = c;
            if (chunk.size() >= 65536 || written + chunk.size() >= size) {
                size_t n = std::min(chunk.size(), size - written);
                out.write(chunk.data(), static_cast<std::streamsize>(n));
                written += n;
                chunk.clear();
            }
        }
    }

private:
    std::map<std::string, std::vector<std::string>> next_;
    std::pair<std::string, std::string> start_;
};

std::string FallbackSample() {
    std::string s;
    std::mt19937 rng(1);
    const char* words[] = {"the", "program", "license", "free", "software", "copy", "modify", "terms",
                           "conditions", "of", "and", "to", "you", "any", "work", "source", "code",
                           "distribute", "under", "this", "General", "Public", "License", ",", ".", "\n"};
    for (int i = 0; i < 4000; ++i) s += std::string(words[rng() % std::size(words)]) + " ";
    return s;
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

std::string gReference;  // the 18,092-byte reference text, when found
std::string gLharcPacked;
std::string gText;       // a 1 MB sample for the in-memory benchmarks

void Report(size_t textMb) {
    testsupport::TempDir tmp;
    fs::path old = fs::current_path();
    fs::current_path(tmp.path());
    dos::LoadDriveTable("C=/");

    std::string sample = FallbackSample();
    const char* sampleName = "built-in word list";
    if (auto dir = testsupport::SharedTestData("lzh")) {
        LzhHeader h;
        std::string packed;
        if (FirstMember(ReadAll(*dir / "lharc113_lh1.lzh"), h, packed)) {
            gReference = Decode(packed, h.OrigSize);
            gLharcPacked = packed;
            sample = gReference;
            sampleName = "the reference text (lharc113_lh1.lzh)";
        }
    }
    TextChain chain(sample);
    {
        std::ofstream f("text.txt", std::ios::binary);
        chain.Write(f, textMb << 20, 7);
    }
    {
        std::ofstream f("big.txt", std::ios::binary);
        chain.Write(f, (textMb * 4) << 20, 8);
    }
    {
        std::ostringstream s;
        chain.Write(s, 1 << 20, 9);
        gText = s.str();
    }
    const double mb = static_cast<double>(textMb);
    std::printf("LZH codec figures (text of %zu MB drawn from %s)\n\n", textMb, sampleName);

    // Compression.
    double tc = Best(3, [] {
        fs::remove("text.lzh");
        if (AddFile("TEXT.LZH", "TEXT.TXT") != 0) std::abort();
    });
    uint64_t packed = fs::file_size("text.lzh");
    std::printf("%-44s %8.1f MB/s   %zu -> %llu bytes (%.1f%%)\n", "compress, ours (AddFiles, -lh1-)", mb / tc,
                textMb << 20, static_cast<unsigned long long>(packed), 100.0 * packed / (textMb << 20));

    // The codec itself on one thread, in memory.
    {
        std::string text = ReadAll(tmp.path() / "text.txt");
        double t1 = Best(3, [&] { benchmark::DoNotOptimize(Encode(text, false)); });
        std::printf("%-44s %8.1f MB/s   (%u processors here)\n", "compress, ours (in memory, one thread)", mb / t1,
                    dos::ProcessorsAvailable());
    }

    // A yardstick for the machine: gzip on the same text.
    for (const char* gz : {"/usr/bin/gzip", "/bin/gzip"}) {
        if (!fs::exists(gz)) continue;
        int st = 0;
        std::string text = (tmp.path() / "text.txt").string();
        double tg = Best(3, [&] { RunTimed({gz, "-6", "-c", text}, tmp.path(), st); });
        std::printf("%-44s %8.1f MB/s   (the machine's yardstick)\n", "compress, gzip -6 (to /dev/null)", mb / tg);
        break;
    }

    // Extraction, ours and lhasa's, on the same archive.
    fs::create_directory("ours");
    fs::create_directory("lhasa");
    double tx = Best(3, [] {
        fs::current_path("ours");
        dos::LoadDriveTable("C=/");
        if (ExtractAll("..\\TEXT.LZH") != 0) std::abort();
        fs::current_path("..");
        dos::LoadDriveTable("C=/");
    });
    bool same = ReadAll("ours/text.txt") == ReadAll("text.txt");
    std::printf("%-44s %8.1f MB/s   %s\n", "extract, ours (Extract to a file)", mb / tx,
                same ? "bytes identical" : "BYTES DIFFER");
    if (fs::exists("/usr/bin/lha")) {
        int st = 0;
        std::string archive = (tmp.path() / "text.lzh").string();
        double tl = Best(3, [&] { RunTimed({"/usr/bin/lha", "xqf", archive}, tmp.path() / "lhasa", st); });
        std::printf("%-44s %8.1f MB/s   (%s)\n", "extract, lhasa (lha x, to a file)", mb / tl,
                    st == 0 ? "ok" : "failed");
        double tp = Best(3, [&] { RunTimed({"/usr/bin/lha", "pq", archive}, tmp.path(), st); });
        std::printf("%-44s %8.1f MB/s   (%s)\n", "extract, lhasa (lha p, to /dev/null)", mb / tp,
                    st == 0 ? "ok" : "failed");
        std::printf("%-44s %8.2f x lhasa's lha x\n", "our extraction speed", tl / tx);
    } else {
        std::printf("lhasa (lha) not installed: no comparison\n");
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
    std::printf("peak RSS of this process so far: %ld KB (holds a 1 MB sample and the word chain)\n", ru.ru_maxrss);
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

int main(int argc, char** argv) {
    size_t textMb = 8;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--text-mb=", 10) == 0)
            textMb = std::max<size_t>(1, std::strtoul(argv[i] + 10, nullptr, 10));
        else
            rest.push_back(argv[i]);
    }
    Report(textMb);
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
