// The netmail folder at the size a busy system reaches: 10,000 messages.
// Figures: HighestMsgNumber (one directory search) and WriteNetmail (the
// search, the header and kludges, and the flush to disk when asked).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dos/drives.h"
#include "testsupport/testsupport.h"
#include "zav/netmail.h"

namespace {

using namespace zav;
namespace fs = std::filesystem;

constexpr int kMessages = 10000;

struct Folder {
    testsupport::TempDir dir;
    fs::path net;
    Folder() {
        net = dir.path() / "net";
        fs::create_directories(net);
        const std::string header(190, 'x');
        for (int i = 1; i <= kMessages; ++i) {
            testsupport::WriteFile(net / (std::to_string(i) + ".msg"), header);
        }
        dos::LoadDriveTable("C=/");
        Netmail().NetmailPath = testsupport::DosPath(net, true);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_HighestMsgNumber(benchmark::State& state) {
    TheFolder();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HighestMsgNumber());
    }
    state.counters["messages"] = kMessages;
}
BENCHMARK(BM_HighestMsgNumber)->Unit(benchmark::kMillisecond);

// Arg 0: no flush; arg 1: the message and its folder entry flushed to disk.
void BM_WriteNetmail(benchmark::State& state) {
    Folder& folder = TheFolder();
    Netmail().SyncNetmail = state.range(0) != 0;
    Netmail().PidText = "ZAV Pack v1.00";
    for (auto _ : state) {
        const NetmailWritten w =
            WriteNetmail("A Remote Solar System", "ZAV Pack v1.00", "C:\\ZAV\\PKTABCDE.ZAV",
                         Address{1, 2, 3}, Address{1, 2, 1}, MsgPriority::Crash, MsgKind::FileAttach,
                         MsgFileFlag::KillSent, false, false);
        state.PauseTiming();
        fs::remove(folder.net / std::to_string(kMessages + 1).append(".msg"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.Failed);
    }
    state.counters["messages"] = kMessages;
}
BENCHMARK(BM_WriteNetmail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
