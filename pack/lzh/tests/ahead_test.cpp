// Small members read ahead and packed on worker threads: the archive's
// bytes, the hooks and their order, errors and skipped files, and memory
// running out are as when each file is packed at its turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "archive_fixture.h"
#include "dos/error.h"
#include "codec_helpers.h"
#include "zav/lzh.h"

namespace zav {
namespace {

using namespace zav::testing;

class Ahead : public ArchiveTest {
protected:
    // Every worker setting: none (each file at its turn), one, three, and
    // as the processors allow.
    static constexpr int kSettings[] = {0, 1, 3, -1};

    // Adds the masks to a copy of `base` (a new archive when it is empty)
    // under the name given, with `workers`; the error code.
    int AddWith(int workers, const std::string& archive, const std::vector<std::string>& masks,
                const std::string& base = "", uint16_t options = 0,
                const std::function<void(LzhWriter&)>& hooks = nullptr) {
        std::unique_ptr<LzhWriter> w;
        if (base.empty()) {
            w = CreateArchive(archive);
        } else {
            Write(archive, base);
            w = OpenForUpdate(archive);
        }
        if (!w) return 10000 + InitStatus;
        w->SetOption(options);
        w->SetMemberWorkers(workers);
        if (hooks) hooks(*w);
        FileSpecList list;
        for (auto& m : masks) list.AddMask(m);
        w->AddFiles(list);
        used_ = w->MemberWorkersUsed();
        return w->TakeError();
    }
    // A new archive gets a lower-case name, an updated one keeps its own.
    std::string ReadAny(const std::string& name) const {
        return Exists(name) ? Read(name) : Read(ToLower(name));
    }
    void RemoveAny(const std::string& name) {
        fs::remove(Host(name));
        fs::remove(Host(ToLower(name)));
    }
    static std::string ToLower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    int used_ = 0;
};

// Sizes about the limits: the window, a block, the look-ahead, the largest
// file read ahead (64 KB) and past it; text, noise (stored) and runs.
std::vector<std::pair<std::string, std::string>> MixedFiles() {
    std::vector<std::pair<std::string, std::string>> v;
    const size_t sizes[] = {0,    1,    2,    3,    59,   60,    61,    100,   1000,  4095,  4096,
                            4097, 8191, 8192, 8193, 12288, 30000, 65535, 65536, 65537, 70000};
    int n = 0;
    for (size_t size : sizes) {
        for (int kind : {0, 1, 4}) {
            std::string name = "M" + std::to_string(n++) + ".DAT";
            v.emplace_back(name, MakeData(kind, size, static_cast<uint32_t>(n * 7919)));
        }
    }
    return v;
}

TEST_F(Ahead, TheBytesAreTheSameWithAndWithoutWorkers) {
    for (auto& [name, data] : MixedFiles()) Write(name, data);
    for (int i = 0; i < 150; ++i)
        Write("S" + std::to_string(i) + ".TXT", MakeText(700 + static_cast<size_t>(i) * 3, static_cast<uint32_t>(i)));
    fs::create_directory(Host("SUB"));
    for (int i = 0; i < 5; ++i) Write("SUB/D" + std::to_string(i) + ".TXT", MakeText(2000, static_cast<uint32_t>(50 + i)));

    // New archives, and an update that merges new files between old
    // members and replaces some of them.
    ASSERT_EQ(AddWith(0, "BASE.LZH", {"S1*.TXT", "M2*.DAT", "SUB\\*.*"}), 0);
    const std::string base = ReadAny("BASE.LZH");
    Write("S10.TXT", MakeText(900, 999));  // replaces its member
    struct Job {
        const char* what;
        std::vector<std::string> masks;
        std::string base;
        uint16_t options;
    };
    const Job jobs[] = {
        {"mixed sizes", {"M*.DAT"}, "", 0},
        {"many small", {"S*.TXT"}, "", 0},
        {"update", {"S*.TXT", "M1*.DAT"}, base, 0},
        {"directories stripped", {"SUB\\*.*", "S2*.TXT"}, base, lzhStripPaths},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what);
        std::string first;
        for (int workers : kSettings) {
            SCOPED_TRACE(workers);
            const std::string archive = "W" + std::to_string(workers + 1) + ".LZH";
            RemoveAny(archive);
            ASSERT_EQ(AddWith(workers, archive, job.masks, job.base, job.options), 0);
            EXPECT_EQ(used_, workers < 0 ? used_ : workers);
            const std::string bytes = ReadAny(archive);
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << "archives differ";
        }
    }
}

TEST_F(Ahead, NoWorkersForTwoFilesOrFewer) {
    Write("A.TXT", MakeText(3000, 1));
    Write("B.TXT", MakeText(3000, 2));
    Write("C.TXT", MakeText(3000, 3));
    EXPECT_EQ(AddWith(3, "P.LZH", {"A.TXT", "B.TXT"}), 0);
    EXPECT_EQ(used_, 0);
    EXPECT_EQ(AddWith(3, "Q.LZH", {"*.TXT"}), 0);
    EXPECT_EQ(used_, 3);
}

// What the hooks see, in order, with the size of the new archive's file
// when each file is shown: the members before it are in the file by then.
TEST_F(Ahead, TheHooksComeAtEachMembersTurnInTheSameOrder) {
    for (int i = 0; i < 40; ++i) {
        const size_t size = i % 13 == 5 ? 0 : i % 7 == 3 ? 70000 : 300 + static_cast<size_t>(i) * 1500;
        const auto seed = static_cast<uint32_t>(i);
        Write("F" + std::to_string(100 + i) + ".TXT", i % 5 == 4 ? MakeRandom(size, seed) : MakeText(size, seed));
    }
    std::vector<std::string> first;
    std::vector<uint64_t> shownAt;
    for (int workers : kSettings) {
        SCOPED_TRACE(workers);
        std::vector<std::string> log;
        shownAt.clear();
        const std::string archive = "H" + std::to_string(workers + 1) + ".LZH";
        auto hooks = [&](LzhWriter& w) {
            w.SetOnArchive([&](LzhReader&) { log.push_back("announce"); });
            w.SetAllowAdd([&](LzhWriter&, const std::string& name, const LzhHeader&) {
                log.push_back("allow " + name);
                return name.find('7') == std::string::npos;  // some are refused
            });
            w.SetOnFile([&](const LzhMember*, const std::string& name, LzhReader& a) {
                log.push_back("show " + name + " size " + std::to_string(static_cast<LzhWriter&>(a).FileSize));
                uint64_t size = 0;
                for (auto& e : fs::directory_iterator(work_))
                    if (e.path().filename().string().find(".)2(") != std::string::npos) size = e.file_size();
                shownAt.push_back(size);
            });
            w.SetProgress([&](LzhReader&, uint32_t done, uint32_t total) {
                log.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
                return true;
            });
            w.SetAfterAdd([&](LzhWriter& a, const LzhHeader& h) {
                log.push_back("after " + h.Name.Str() + " " + std::string(h.Method, 5) + " " +
                              std::to_string(h.PackedSize) + " error " + std::to_string(a.ErrorCode) + " end " +
                              std::to_string(a.EndOfInput));
                return a.ErrorCode == 0;
            });
        };
        ASSERT_EQ(AddWith(workers, archive, {"F*.TXT"}, "", 0, hooks), 0);
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(log, first);
        // When member k is shown, members 0 .. k-1 are in the file (a
        // member of no bytes may wait in the buffer, as it always has).
        auto members = List(archive);
        ASSERT_EQ(members.size(), shownAt.size());
        for (size_t k = 1; k < members.size(); ++k) {
            const auto& prev = members[k - 1];
            if (prev.h.OrigSize == 0) continue;
            EXPECT_GE(shownAt[k], prev.dataPos + prev.h.PackedSize) << k;
        }
    }
}

// A stop asked by the progress hook that the after-add hook lets pass
// leaves that file out and nothing of it in the archive; a stop that it
// does not let pass rolls the update back.
TEST_F(Ahead, AStoppedFileLeavesNothingBehind) {
    Write("A.TXT", MakeText(5000, 1));
    Write("B.TXT", MakeText(20000, 2));  // read ahead
    Write("C.TXT", MakeText(100000, 3));  // streamed at its turn
    Write("D.TXT", MakeText(7000, 4));
    for (const char* stopped : {"B.TXT", "C.TXT"}) {
        SCOPED_TRACE(stopped);
        std::string first;
        for (int workers : kSettings) {
            SCOPED_TRACE(workers);
            std::string current;
            auto hooks = [&](LzhWriter& w) {
                w.SetOnFile([&](const LzhMember*, const std::string& name, LzhReader&) { current = name; });
                w.SetProgress([&](LzhReader&, uint32_t done, uint32_t) { return current != stopped || done < 8000; });
                w.SetAfterAdd([](LzhWriter& a, const LzhHeader&) {
                    return a.ErrorCode == 0 || a.ErrorCode == kLzhStopped;
                });
            };
            const std::string archive = "S" + std::to_string(workers + 1) + ".LZH";
            RemoveAny(archive);
            ASSERT_EQ(AddWith(workers, archive, {"?.TXT"}, "", 0, hooks), 0);
            std::vector<std::string> names;
            int error = 0;
            for (auto& m : List(archive, &error)) names.push_back(m.h.Name.Str());
            EXPECT_EQ(error, 0);
            std::vector<std::string> expected{"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
            expected.erase(std::find(expected.begin(), expected.end(), stopped));
            EXPECT_EQ(names, expected);
            const std::string bytes = ReadAny(archive);
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first);
        }
    }
    ASSERT_EQ(AddWith(0, "PB.LZH", {"A.TXT"}), 0);
    const std::string before = ReadAny("PB.LZH");
    for (int workers : kSettings) {
        auto hooks = [](LzhWriter& w) {
            w.SetProgress([](LzhReader&, uint32_t done, uint32_t total) { return total != 20000 || done < 8000; });
        };
        EXPECT_EQ(AddWith(workers, "P2.LZH", {"?.TXT"}, before, 0, hooks), kLzhStopped) << workers;
        EXPECT_EQ(Read("P2.LZH"), before) << workers;
    }
}

// A file that cannot be opened when its turn comes is skipped as the
// after-add hook says; what was read ahead behind it is read again at its
// own turn, so a hook may still change the next file.
TEST_F(Ahead, AHookMayChangeTheFilesBehindOneThatFailed) {
    std::string first;
    // One moment for every file, so that the runs' archives compare
    // whenever they are made.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int workers : kSettings) {
        SCOPED_TRACE(workers);
        auto put = [&](const std::string& name, const std::string& bytes) {
            Write(name, bytes);
            fs::last_write_time(Host(name), when);
        };
        for (int i = 1; i <= 8; ++i)
            put("F0" + std::to_string(i) + ".TXT", MakeText(1000 + static_cast<size_t>(i), static_cast<uint32_t>(i)));
        auto hooks = [&](LzhWriter& w) {
            w.SetAllowAdd([&](LzhWriter&, const std::string& name, const LzhHeader&) {
                if (name == "F01.TXT") fs::remove(Host("F03.TXT"));
                if (name == "F04.TXT") put("F04.TXT", "changed at its turn");
                return true;
            });
            w.SetAfterAdd([](LzhWriter& a, const LzhHeader&) {
                return a.ErrorCode == 0 || a.ErrorCode == dos::kFileNotFound;
            });
        };
        const std::string archive = "X" + std::to_string(workers + 1) + ".LZH";
        RemoveAny(archive);
        ASSERT_EQ(AddWith(workers, archive, {"F*.TXT"}, "", 0, hooks), 0);
        auto members = List(archive);
        ASSERT_EQ(members.size(), 7u);
        EXPECT_EQ(members[1].h.Name.Str(), "F02.TXT");
        EXPECT_EQ(members[2].h.Name.Str(), "F04.TXT");
        EXPECT_EQ(members[2].h.OrigSize, 19u);
        const std::string bytes = ReadAny(archive);
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first);
    }
}

// Memory short for any block of the read-ahead or the workers: the files
// go today's way, and the archive is the same; short for the update's own
// blocks: error 8 and the archive as it was.
TEST_F(Ahead, NoMemoryFallsBackToEachFileAtItsTurn) {
    for (int i = 0; i < 6; ++i)
        Write("N" + std::to_string(i) + ".TXT", MakeText(2000 + static_cast<size_t>(i) * 9000, static_cast<uint32_t>(i)));
    Write("N9.TXT", MakeRandom(3000, 9));
    ASSERT_EQ(Add("BASE.LZH", {"N0.TXT"}), 0);
    const std::string base = ReadAny("BASE.LZH");
    ASSERT_EQ(AddWith(0, "REF.LZH", {"N*.TXT"}, base), 0);
    const std::string reference = Read("REF.LZH");

    static std::atomic<int> failAt;  // the workers allocate too
    int fellBack = 0;
    bool succeeded = false;
    for (int k = 0; k < 300 && !succeeded; ++k) {
        Write("P.LZH", base);
        auto w = OpenForUpdate("P.LZH");
        ASSERT_TRUE(w);
        w->SetMemberWorkers(2);
        FileSpecList list;
        list.AddMask("N*.TXT");
        failAt = k;
        SetAllocationProbe([](size_t) { return failAt.fetch_sub(1) == 0; });
        w->AddFiles(list);
        SetAllocationProbe(nullptr);
        const int rc = w->TakeError();
        if (failAt >= 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(w->MemberWorkersUsed(), 2);
            succeeded = true;
        } else if (rc == 0) {
            ++fellBack;
        } else {
            EXPECT_EQ(rc, kLzhNoMemory) << k;
            EXPECT_EQ(Read("P.LZH"), base) << k;
        }
        if (rc == 0) {
            EXPECT_TRUE(Read("P.LZH") == reference) << k;
        }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(fellBack, 0);
}

// A hook that ends the process (exit, with its handlers, or at once) while
// the workers pack: the process ends with the hook's code, and the update
// is left for the recovery as any interruption leaves it.
TEST_F(Ahead, AHookMayEndTheProcessWhileTheWorkersPack) {
    for (int i = 0; i < 60; ++i) Write("E" + std::to_string(i) + ".TXT", MakeText(3000, static_cast<uint32_t>(i)));
    for (bool abrupt : {false, true}) {
        SCOPED_TRACE(abrupt);
        const testsupport::ChildResult child = testsupport::RunInChild([&] {
            int shown = 0;
            auto hooks = [&](LzhWriter& w) {
                w.SetOnFile([&](const LzhMember*, const std::string&, LzhReader&) {
                    if (++shown < 7) return;
                    if (abrupt) _exit(43);
                    std::exit(42);
                });
            };
            AddWith(3, abrupt ? "B.LZH" : "A.LZH", {"E*.TXT"}, "", 0, hooks);
            _exit(1);
        });
        EXPECT_EQ(child.exitCode, abrupt ? 43 : 42);
    }
}

}  // namespace
}  // namespace zav
