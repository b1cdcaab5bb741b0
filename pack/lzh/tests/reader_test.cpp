// Reading archives made by other tools, straight from the shared test data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive_fixture.h"
#include "zav/lzh.h"

namespace zav {
namespace {

using namespace zav::testing;

// What an archive's single member must look like once listed and extracted. The stored name is
// given as the archive has it, the two others as they appear on the host, where lower case and
// forward slashes are used.
struct Expected {
    const char* stored;  // name in the archive
    const char* flat;    // host name extracted without paths
    const char* nested;  // host name extracted with lzhRestorePaths
    // Besides being checked itself, the size picks the content check in the extraction test: 65536
    // means all zero bytes, 12 the hello text, 6829 a gzip file. A new case with one of these
    // sizes must hold the same kind of data.
    uint32_t size;
    // Zero means no fixed value to compare with. The checksum of the extracted bytes is still
    // compared with the one in the header.
    uint16_t crc;
    char method;
};

struct Case {
    const char* file;
    // Bytes in front of the first header. Positions of members count from the start of the file,
    // so this is part of them.
    uint32_t startOffset;
    Expected member;
};

// Each archive here must hold exactly one member: the tests read only the head of the list and
// expect a single extracted file.
const Case kCases[] = {
    {"lharc113_lh1.lzh", 0, {"GPL-2", "gpl-2", "gpl-2", 18092, 0xA33A, '1'}},
    {"lharc113_lh0.lzh", 0, {"GPL-2.GZ", "gpl-2.gz", "gpl-2.gz", 6829, 0, '0'}},
    {"lharc113_subdir.lzh", 0, {"SUBDIR\\SUBDIR2\\HELLO.TXT", "hello.txt", "subdir/subdir2/hello.txt", 12, 0, '0'}},
    {"lharc113_sfx.com", 0x4EF, {"GPL-2", "gpl-2", "gpl-2", 18092, 0xA33A, '1'}},
    {"lha_amiga_122_lh1.lzh", 0, {"gpl-2", "gpl-2", "gpl-2", 18092, 0xA33A, '1'}},
    {"lengths_lh1-1.lzh", 0, {"1.BIN", "1.bin", "1.bin", 1, 0, '0'}},
    {"lengths_lh1-64k.lzh", 0, {"65536.BIN", "65536.bin", "65536.bin", 65536, 0, '1'}},
    {"regression_unixsep.lzh", 0, {"SUBDIR/SUBDIR2/HELLO.TXT", "hello.txt", "subdir/subdir2/hello.txt", 12, 0, '0'}},
};

// Run options with only the working directory set, because lha extracts into the directory it is
// started in.
testsupport::RunOptions Cwd(const fs::path& p) {
    testsupport::RunOptions o;
    o.cwd = p;
    return o;
}

class RealArchives : public ArchiveTest {
protected:
    // The base class goes first. A skip in SetUp returns from it at once and keeps the test body
    // from running, so no test sees an empty dir_.
    void SetUp() override {
        ArchiveTest::SetUp();
        auto dir = testsupport::SharedTestData("lzh");
        if (!dir) GTEST_SKIP() << "shared test archives not found (../shared/testdata/lzh): skipped";
        dir_ = *dir;
    }
    // The library takes names in DOS form, so the host path is converted before it is handed over.
    std::string Archive(const char* file) const { return DosPath(dir_ / file); }
    // The unpacked bytes as lhasa gives them, when it is installed.
    std::optional<std::string> Lhasa(const char* file) const {
        // A missing lha and one that fails both give nullopt, and the caller then leaves out the
        // comparison instead of failing.
        if (!fs::exists("/usr/bin/lha")) return std::nullopt;
        // The p command writes the member to standard output and q keeps headings out of it, so
        // the output is the bytes alone.
        auto r = testsupport::Run("/usr/bin/lha", {"pq", (dir_ / file).string()});
        if (r.exitCode != 0) return std::nullopt;
        return r.out;
    }
    fs::path dir_;
};

TEST_F(RealArchives, ListsEveryMemberWithItsHeader) {
    for (const Case& c : kCases) {
        auto r = OpenArchive(Archive(c.file));
        ASSERT_TRUE(r) << c.file << " " << InitStatus;
        EXPECT_EQ(r->StartOffset, c.startOffset) << c.file;
        LzhMemberList list;
        ASSERT_EQ(r->ListMembers(list, nullptr), 0) << c.file;
        ASSERT_EQ(list.Count(), 1u) << c.file;
        const LzhHeader& h = list.Head->Header;
        EXPECT_EQ(h.Name.View(), c.member.stored) << c.file;
        EXPECT_EQ(h.OrigSize, c.member.size) << c.file;
        EXPECT_EQ(h.MethodDigit(), c.member.method) << c.file;
        // The data follow the header directly. For lharc113_sfx.com the header starts at 0x4EF,
        // which is 1263, and takes 24 + 5 bytes with the name GPL-2, so the data start at 1292.
        EXPECT_EQ(list.Head->DataPos, c.startOffset + h.TotalSize()) << c.file;
        EXPECT_EQ(list.Head->Selected, 1);
    }
}

TEST_F(RealArchives, ExtractExactlyWithAndWithoutPaths) {
    for (bool restore : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.file) + (restore ? " with paths" : " flat"));
            // Several cases extract to the same name, gpl-2, so a file left from the case before
            // could hide a failure.
            fs::remove_all(work_);
            fs::create_directories(work_);
            auto r = OpenArchive(Archive(c.file));
            ASSERT_TRUE(r) << InitStatus;
            if (restore) r->SetOption(lzhRestorePaths);
            r->Extract("*.*");
            ASSERT_EQ(r->TakeError(), 0);

            const char* want = restore ? c.member.nested : c.member.flat;
            std::vector<std::string> tree = Tree();
            std::vector<std::string> expected;
            std::string w = want;
            // Collects each parent directory with a slash at its end, as Tree() gives them:
            // subdir/subdir2/hello.txt yields "subdir/", then "subdir/subdir2/", and the file
            // itself is added last. A flat name yields only itself.
            for (size_t cut = w.find('/'); cut != std::string::npos; cut = w.find('/', cut + 1))
                expected.push_back(w.substr(0, cut) + "/");
            expected.push_back(w);
            EXPECT_EQ(tree, expected);

            std::string bytes = Read(want);
            EXPECT_EQ(bytes.size(), c.member.size);
            LzhMemberList list;
            // The same reader lists again after extracting, so Extract must leave it fit for
            // further reading.
            ASSERT_EQ(r->ListMembers(list, nullptr), 0);
            const LzhHeader& h = list.Head->Header;
            EXPECT_EQ(CrcOf(bytes), h.Crc);
            if (c.member.crc) {
                EXPECT_EQ(h.Crc, c.member.crc);
            }
            if (auto theirs = Lhasa(c.file)) {
                // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps the binary contents out of
                // the failure message.
                EXPECT_TRUE(*theirs == bytes) << "bytes differ from lhasa's";
            }
            if (c.member.size == 65536) {
                EXPECT_EQ(bytes, std::string(65536, '\0'));
            } else if (c.member.size == 12) {
                EXPECT_EQ(bytes, "hello world\n");
            } else if (c.member.size == 6829) {
                EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");
            }

            // Date and time of the header, in local time as DOS keeps them.
            struct stat st;
            ASSERT_EQ(stat(Host(want).c_str(), &st), 0);
            EXPECT_EQ(st.st_mtime, dos::UnpackDosTime(h.PackedTime()));
        }
    }
}

TEST_F(RealArchives, DatesAgreeWithLhasa) {
    if (!fs::exists("/usr/bin/lha")) GTEST_SKIP() << "lhasa (lha) not installed: skipped";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(work_);
        fs::create_directories(work_ / "ours");
        fs::create_directories(work_ / "theirs");
        auto t = testsupport::Run("/usr/bin/lha", {"xq", (dir_ / c.file).string()}, Cwd(work_ / "theirs"));
        ASSERT_EQ(t.exitCode, 0) << t.out << t.err;
        ASSERT_EQ(ExtractAll(Archive(c.file), 0), 0);
        std::string flat = c.member.flat;
        fs::path theirs;
        // lhasa may recreate the stored directories, so its file is searched for at any depth.
        // With one member per archive there is only one to find.
        for (auto& e : fs::recursive_directory_iterator(work_ / "theirs"))
            if (e.is_regular_file()) theirs = e.path();
        ASSERT_FALSE(theirs.empty());
        // A rename does not touch the modification time, so it can still be compared afterwards.
        fs::rename(work_ / flat, work_ / "ours" / flat);
        struct stat a, b;
        ASSERT_EQ(stat((work_ / "ours" / flat).c_str(), &a), 0);
        ASSERT_EQ(stat(theirs.c_str(), &b), 0);
        EXPECT_EQ(a.st_mtime, b.st_mtime);
    }
}

// With LHarc's split of the match trees our encoder writes LHarc 1.13c's
// very archive of the reference text (and the archive part of its
// self-extracting program).
TEST_F(RealArchives, OurArchiveOfTheReferenceTextIsLHarcs) {
    ASSERT_EQ(ExtractAll(Archive("lharc113_lh1.lzh")), 0);  // GPL-2 with LHarc's date and time
    // The host file is called gpl-2 after extraction. It must be found whatever its case and
    // stored in capitals, or the header would differ from LHarc's.
    ASSERT_EQ(Add("OURS.LZH", {"GPL-2"}), 0);
    std::string ours = Read("ours.lzh");
    std::string theirs = testsupport::ReadFile(dir_ / "lharc113_lh1.lzh");
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "our archive differs from LHarc's";
    std::string sfx = testsupport::ReadFile(dir_ / "lharc113_sfx.com");
    // With no length given, substr runs to the end of the program, so the end marker is compared
    // too and nothing may follow it.
    EXPECT_EQ(sfx.substr(0x4EF), ours);
}

// The same whether Extract lists the members or is handed a list of them all.
TEST_F(RealArchives, MasksSelectMembers) {
    for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst ? "listed first" : "listed by Extract");
        for (const auto& e : fs::directory_iterator(work_)) fs::remove_all(e.path());
        EXPECT_EQ(ExtractAll(Archive("lharc113_subdir.lzh"), 0, "*.DOC", listedFirst), kLzhNoMatch);
        EXPECT_EQ(Tree(), std::vector<std::string>{});
        // A mask without a directory looks only at the last part of the stored name, so it finds
        // SUBDIR\SUBDIR2\HELLO.TXT.
        EXPECT_EQ(ExtractAll(Archive("lharc113_subdir.lzh"), 0, "HELLO.*", listedFirst), 0);
        EXPECT_EQ(Tree(), std::vector<std::string>{"hello.txt"});
        // A mask with a directory compares the stored directory as a whole.
        EXPECT_EQ(ExtractAll(Archive("lharc113_subdir.lzh"), 0, "SUBDIR\\*.*", listedFirst), kLzhNoMatch);
        // The lower-case mask must match the name stored in capitals. The flat hello.txt of the
        // step before is still there, which is why only the nested file is looked for.
        EXPECT_EQ(ExtractAll(Archive("lharc113_subdir.lzh"), lzhRestorePaths, "subdir\\subdir2\\*.txt", listedFirst),
                  0);
        EXPECT_TRUE(Exists("subdir/subdir2/hello.txt"));
    }
}

TEST_F(RealArchives, HooksSeeTheArchiveAndEachMember) {
    auto r = OpenArchive(Archive("lharc113_sfx.com"));
    ASSERT_TRUE(r);
    int announced = 0;
    std::vector<std::string> shown;
    r->SetOnArchive([&](LzhReader& a) {
        ++announced;
        EXPECT_EQ(&a, r.get());
    });
    // While extracting, the hook is given the member and the name as stored. While adding, the
    // member is null.
    r->SetOnFile([&](const LzhMember* m, const std::string& name, LzhReader& a) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Header.Method[3], '1');
        EXPECT_FALSE(a.HasOption(lzhCompressing));
        shown.push_back(name);
    });
    // Both are options of an update. Extract must clear them before it calls the file hook, which
    // already checks for one of them.
    r->SetOption(lzhCompressing | lzhDeleting);
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    r->SetProgress([&](LzhReader&, uint32_t done, uint32_t total) {
        progress.emplace_back(done, total);
        return true;
    });
    r->Extract("*.*");
    EXPECT_EQ(r->TakeError(), 0);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(shown, std::vector<std::string>{"GPL-2"});
    EXPECT_FALSE(r->HasOption(lzhCompressing));
    EXPECT_FALSE(r->HasOption(lzhDeleting));
    // One report per block of 4,096 bytes written.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[0], std::make_pair(4096u, 18092u));
    EXPECT_EQ(progress[4], std::make_pair(18092u, 18092u));
    // A reader may extract again.
    r->Extract("*.*");
    EXPECT_EQ(r->TakeError(), 0);
}

TEST_F(RealArchives, ProgressAnswerFalseStopsAndRemovesTheFile) {
    auto r = OpenArchive(Archive("lharc113_lh1.lzh"));
    ASSERT_TRUE(r);
    // The report of 4096 is answered with true, that of 8192 with false. Two blocks are written by
    // then, so there is a partial file to remove.
    r->SetProgress([](LzhReader&, uint32_t done, uint32_t) { return done < 8192; });
    r->Extract("*.*");
    EXPECT_EQ(r->TakeError(), kLzhStopped);
    EXPECT_EQ(Tree(), std::vector<std::string>{});
}

TEST_F(RealArchives, ExtractionReplacesAnOlderFileWhateverItsCase) {
    Write("GPL-2", "old text");
    ASSERT_EQ(ExtractAll(Archive("lharc113_lh1.lzh")), 0);
    // One file of that name, the extracted one (it is written beside the old
    // one first and then takes its place, keeping the old entry's spelling,
    // which a mailer or the game may have recorded).
    ASSERT_EQ(Tree(), std::vector<std::string>{"GPL-2"});
    // The old text had 8 bytes, so the size shows that the contents were replaced although the
    // name stayed.
    EXPECT_EQ(Read("GPL-2").size(), 18092u);
}

}  // namespace
}  // namespace zav
