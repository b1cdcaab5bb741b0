// File calls made from several threads at once: the names and listings the
// layer keeps must neither break (the thread-sanitizer stage runs this) nor
// answer wrongly, however the threads' changes to one directory interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dostree.h"

namespace {

using V = std::vector<std::string>;

class FilesFromThreads : public DosTree {
protected:
    static std::string Numbered(const char* stem, int i, const char* ext) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%04d%s", stem, i, ext);
        return name;
    }
    // What a search of the directory reports, sorted.
    static V Search(const std::string& mask) {
        V names;
        dos::SearchRec rec;
        for (int rc = dos::FindFirst(mask, dos::kArchive, rec); rc == 0; rc = dos::FindNext(rec))
            names.push_back(rec.Name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FilesFromThreads, DeletingCreatingAndLookingUpAtOnceGiveEveryAnswerRight) {
    constexpr int kFiles = 300;
    // Mixed-case host names: only the directory's index finds them.
    for (int i = 0; i < kFiles; ++i) {
        testsupport::WriteFile(root / "Game/Shared" / Numbered("Old", i, ".Msg"), "old");
        testsupport::WriteFile(root / "Game/Other" / Numbered("Kept", i, ".Dat"), "kept");
    }

    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // Deletes the odd old files.
    threads.emplace_back([&] {
        for (int i = 1; i < kFiles; i += 2)
            if (dos::DeleteFile(Dos(root / "Game/Shared") + "\\" + Numbered("OLD", i, ".MSG")) != 0) ++failures[0];
    });
    // Looks the even ones up, each found in its own spelling.
    threads.emplace_back([&] {
        for (int i = 0; i < kFiles; i += 2) {
            dos::SearchRec rec;
            if (dos::FindFirst("SHARED\\" + Numbered("OLD", i, ".MSG"), dos::kArchive, rec) != 0 ||
                rec.Spelling != Numbered("Old", i, ".Msg"))
                ++failures[1];
        }
    });
    // Makes new files in the same directory, each under a name of its own.
    threads.emplace_back([&] {
        for (int i = 0; i < kFiles / 2; ++i) {
            dos::File f;
            if (f.CreateNew("SHARED\\" + Numbered("NEW", i, ".MSG")) != 0 || f.Write("n", 1) != 0 || f.Close() != 0)
                ++failures[2];
        }
    });
    // Reads files of another directory through the same directories on the way.
    threads.emplace_back([&] {
        for (int i = 0; i < kFiles; ++i) {
            dos::File f;
            char text[4];
            if (f.OpenRead(Dos(root / "Game/Other") + "\\" + Numbered("KEPT", i, ".DAT")) != 0 ||
                f.ReadExact(text, 4) != 0 || f.Close() != 0)
                ++failures[3];
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0, 0, 0}));

    V expected;
    for (int i = 0; i < kFiles; i += 2) expected.push_back(Numbered("OLD", i, ".MSG"));
    for (int i = 0; i < kFiles / 2; ++i) expected.push_back(Numbered("NEW", i, ".MSG"));
    std::sort(expected.begin(), expected.end());
    // The layer's own answers agree with the host's after the interleaved
    // changes: a kept listing that missed one would show here.
    EXPECT_EQ(Search("SHARED\\*.MSG"), expected);
    for (int i = 1; i < 6; i += 2) {
        dos::SearchRec rec;
        EXPECT_EQ(dos::FindFirst("SHARED\\" + Numbered("OLD", i, ".MSG"), dos::kArchive, rec), dos::kFileNotFound);
    }
    dos::File again;
    EXPECT_EQ(again.CreateNew("SHARED\\" + Numbered("NEW", 7, ".MSG")), dos::kFileExists);
}

// Files named from several threads at once in one directory, as an
// archive's members are: each new name is taken, none that a file has in
// another spelling, and the directory is not read again for the threads'
// own changes.
TEST_F(FilesFromThreads, NamingFilesFromThreadsAtOnceKeepsTheIndex) {
    constexpr int kThreads = 4, kEach = 60;
    for (int t = 0; t < kThreads; ++t) testsupport::WriteFile(root / "Game/In" / Numbered("Had", t, ".Rep"), "old");
    ASSERT_EQ(Search("IN\\*.*").size(), static_cast<size_t>(kThreads));  // the index made
    const uint64_t before = dos::NamesMark("IN");
    ASSERT_NE(before, 0u);

    std::vector<int> failures(kThreads, 0), refused(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                dos::File f;
                if (f.CreateUnnamed("IN") != 0 || f.Write("n", 1) != 0) {
                    ++failures[t];
                    continue;
                }
                if (i == kEach / 2) {
                    // A name that a file has, spelt otherwise: only the index tells.
                    refused[t] = f.Publish("IN\\" + Numbered("HAD", t, ".REP"));
                    continue;
                }
                if (f.Publish("IN\\" + Numbered("N", t * 1000 + i, ".REP")) != 0 || f.Close() != 0) ++failures[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    EXPECT_EQ(refused, std::vector<int>(kThreads, dos::kAccessDenied));

    V expected;
    for (int t = 0; t < kThreads; ++t) {
        expected.push_back(Numbered("HAD", t, ".REP"));
        for (int i = 0; i < kEach; ++i)
            if (i != kEach / 2) expected.push_back(Numbered("N", t * 1000 + i, ".REP"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Search("IN\\*.*"), expected);
    // Each name added raised the mark; a listing read again would have
    // given a new one (a couple are allowed: the index is read again every
    // two seconds while it is changed, on a machine slow enough for that).
    const uint64_t after = dos::NamesMark("IN");
    EXPECT_LE((after >> 32) - (before >> 32), 2u);
    dos::File again;
    EXPECT_EQ(again.CreateNew("IN\\" + Numbered("N", 2005, ".REP")), dos::kFileExists);
}

// Many deletions at once, in pairs (a message, then its file): a pair
// behind a path that stays keeps its second file, a missing path does not
// stop its pair, and the directories' indexes agree with the host after.
TEST_F(FilesFromThreads, ManyDeletionsAtOnceKeepEachPairsOrder) {
    constexpr int kPairs = 200;
    std::vector<std::string> paths;
    for (int i = 0; i < kPairs; ++i) {
        const fs::path msg = root / "Game/Net" / Numbered("Msg", i, ".Msg");
        if (i != 17) testsupport::WriteFile(msg, "m");  // 17's message is gone already
        testsupport::WriteFile(root / "Game/Out" / Numbered("File", i, ".Dat"), "f");
        if (i == 40) fs::permissions(msg, fs::perms::owner_write, fs::perm_options::remove);  // DOS keeps read-only
        paths.push_back("NET\\" + Numbered("MSG", i, ".MSG"));
        paths.push_back("OUT\\" + Numbered("FILE", i, ".DAT"));
    }
    ASSERT_EQ(Search("NET\\*.MSG").size(), static_cast<size_t>(kPairs - 1));  // both indexes made
    ASSERT_EQ(Search("OUT\\*.DAT").size(), static_cast<size_t>(kPairs));

    std::vector<int> results;
    std::vector<std::atomic<int>> tried(paths.size());
    dos::DeleteFiles(paths, 2, results, [&](size_t i) { ++tried[i]; });
    ASSERT_EQ(results.size(), paths.size());
    for (int i = 0; i < kPairs; ++i) {
        SCOPED_TRACE(i);
        const size_t m = 2 * static_cast<size_t>(i);
        EXPECT_EQ(results[m], i == 17 ? dos::kFileNotFound : i == 40 ? dos::kAccessDenied : 0);
        EXPECT_EQ(results[m + 1], i == 40 ? dos::kDeletionLeft : 0);
        EXPECT_EQ(tried[m].load(), 1);
        EXPECT_EQ(tried[m + 1].load(), i == 40 ? 0 : 1);
    }
    EXPECT_EQ(Search("NET\\*.MSG"), V{Numbered("MSG", 40, ".MSG")});
    EXPECT_EQ(Search("OUT\\*.DAT"), V{Numbered("FILE", 40, ".DAT")});
    dos::File again;
    EXPECT_EQ(again.CreateNew("OUT\\" + Numbered("FILE", 3, ".DAT")), 0);  // the index knows it went
}

}  // namespace
