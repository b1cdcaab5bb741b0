// Opening a file by its DOS (upper-case) name in a folder of 10,000
// lower-case entries should cost what it costs in a folder of 10: the name
// is found by trying spellings, not by reading the directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dos/drives.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/textfile.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// One set of files shared by the benchmarks. The big and small folders differ only in how many
// numbered files they hold, so a difference in time between them comes from the directory's size.
struct Tree {
    testsupport::TempDir tmp;
    Tree() {
        for (int i = 0; i < 10000; ++i) Make(tmp / "big", i);
        for (int i = 0; i < 10; ++i) Make(tmp / "small", i);
        // Neither all upper nor all lower case, and one entry more: big now holds 10,001 files,
        // small 11.
        testsupport::WriteFile(tmp / "big/Mixed.Msg", "x");
        testsupport::WriteFile(tmp / "small/Mixed.Msg", "x");
        std::string text;
        for (int i = 0; i < 200000; ++i) text += "a line of a text file, about forty bytes\r\n";
        // Each line is 42 bytes with its CR LF, so the file has 200,000 * 42 = 8,400,000 bytes.
        testsupport::WriteFile(tmp / "large.txt", text);
        // Must come before any D: path is used: it makes D:\BIG\00005.MSG mean big/00005.msg in
        // the temporary folder.
        dos::LoadDriveTable("C=/;D=" + tmp.path().string());
    }
    static void Make(const fs::path& dir, int i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.msg", i);
        testsupport::WriteFile(dir / name, "message");
    }
};

// Builds the tree on the first call and keeps it until the process exits. Benchmarks call this
// ahead of their timed loop, so that creating 10,000 files is not measured.
Tree& T() {
    static Tree t;
    return t;
}

void Open(benchmark::State& state, const std::string& path) {
    T();
    for (auto _ : state) {
        dos::File f;
        if (f.OpenRead(path) != 0) state.SkipWithError("open failed");
        f.Close();
    }
}

void BM_OpenUpperCaseName_10000(benchmark::State& s) { Open(s, "D:\\BIG\\00005.MSG"); }
void BM_OpenUpperCaseName_10(benchmark::State& s) { Open(s, "D:\\SMALL\\00005.MSG"); }
void BM_OpenExactName_10000(benchmark::State& s) { Open(s, "D:\\big\\00005.msg"); }
// Neither the spelling given nor lower nor upper case: the directory is read.
void BM_OpenMixedCaseName_10000(benchmark::State& s) { Open(s, "D:\\BIG\\MIXED.MSG"); }
void BM_OpenMixedCaseName_10(benchmark::State& s) { Open(s, "D:\\SMALL\\MIXED.MSG"); }

void BM_FindFirstPlainName_10000(benchmark::State& state) {
    T();
    for (auto _ : state) {
        dos::SearchRec rec;
        if (dos::FindFirst("D:\\BIG\\00005.MSG", dos::kAnyFile, rec) != 0) state.SkipWithError("not found");
    }
}

void BM_FindAllMsg_10000(benchmark::State& state) {
    T();
    for (auto _ : state) {
        dos::SearchRec rec;
        int n = 0;
        // Attribute mask 0 leaves only ordinary files. Any non-zero answer ends the loop, an error
        // as well as the end of the search, so the count below is what tells a full listing from a
        // failed one.
        for (int r = dos::FindFirst("D:\\BIG\\*.MSG", 0, rec); r == 0; r = dos::FindNext(rec)) ++n;
        if (n != 10001) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * 10001);
}

void BM_ReadLinesOf8MB(benchmark::State& state) {
    T();
    for (auto _ : state) {
        dos::TextFile t;
        t.Reset("D:\\LARGE.TXT");
        std::string line;
        size_t n = 0;
        while (!t.Eof()) {
            t.ReadLine(line);
            ++n;
        }
        t.Close();
        benchmark::DoNotOptimize(n);
    }
    // Asked once, after the timed loop.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(T().tmp / "large.txt")));
}

BENCHMARK(BM_OpenUpperCaseName_10000);
BENCHMARK(BM_OpenUpperCaseName_10);
BENCHMARK(BM_OpenExactName_10000);
BENCHMARK(BM_OpenMixedCaseName_10000);
BENCHMARK(BM_OpenMixedCaseName_10);
BENCHMARK(BM_FindFirstPlainName_10000);
BENCHMARK(BM_FindAllMsg_10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLinesOf8MB)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
