/*
 * Checks searches, attributes, times, directories, renames and deletes of the DOS layer against
 * real files on the host. The fixture's tests call the layer with DOS spellings and then often
 * look at the host side directly. Changes made straight on the host play the part of another
 * program, and the layer must notice them although it keeps an index of directory names. A search
 * can be run by FindFirst and FindNext or by two forms of ListNames, and the answers must agree.
 * The tests outside the fixture change process-wide settings, the time zone and the file mode, and
 * put them back.
 */
#include "dos/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "dos/error.h"
#include "dos/file.h"
#include "dostree.h"
#include "testsupport/fdread.h"

namespace {

using testsupport::ListDir;
using testsupport::WriteFile;

// Adds Game/Search to the tree. Each file there holds its own name as text, so its content tells
// which of two twins was opened and its size is the length of the name.
class Files : public DosTree {
protected:
    void SetUp() override {
        DosTree::SetUp();
        for (const char* n : {"00001.MSG", "00002.msg", "readme", "PKT.ZAV", "pkt0001.zav", "xpkt.zav",
                              "Pkt0001.zax", "long-file-name.tar.gz", ".hiddenfile"})
            WriteFile(root / "Game/Search" / n, n);
        fs::create_directories(root / "Game/Search/Nodes");
        fs::create_directories(root / "Game/Search/.cache");
    }

    struct Found {
        int error = 0;
        std::vector<std::string> names;
        std::vector<std::string> spellings;
    };
    static Found Search(const std::string& mask, uint8_t attr) {
        Found f;
        dos::SearchRec rec;
        f.error = dos::FindFirst(mask, attr, rec);
        if (f.error) return f;
        do {
            f.names.push_back(rec.Name);
            f.spellings.push_back(rec.Spelling);
        } while (dos::FindNext(rec) == 0);
        // The loop ends on any error. One more call pins the code and shows that a finished search
        // stays finished.
        EXPECT_EQ(dos::FindNext(rec), dos::kNoMoreFiles);
        return f;
    }
};

using V = std::vector<std::string>;

TEST_F(Files, SearchesHonourWildcardsAndAttributeMasks) {
    // Names come back in upper case and sorted by character code; the dot sorts before digits, so
    // PKT.ZAV precedes PKT0001.ZAV.
    const V files = {"00001.MSG", "00002.MSG", "LONG-FILE-NAME.TAR.GZ", "PKT.ZAV", "PKT0001.ZAV",
                     "PKT0001.ZAX", "README", "XPKT.ZAV"};
    // Merges extra names into the file list. Where the two dot entries lead, they keep their
    // places and sorting starts at the third name, so NODES ends up between LONG-FILE-NAME.TAR.GZ
    // and PKT.ZAV.
    auto with = [](V front, const V& v) {
        front.insert(front.end(), v.begin(), v.end());
        std::sort(front.begin() + (front.size() > 1 && front[0] == "." ? 2 : 0), front.end());
        return front;
    };
    struct Case {
        std::string mask;
        uint8_t attr;
        int error;
        V names;
    } cases[] = {
        {"SEARCH\\*.*", 0, 0, files},
        {"search/*.*", dos::kReadOnly | dos::kArchive, 0, files},  // these bits never exclude
        {"SEARCH\\*.*", dos::kDirectory, 0, with({".", "..", "NODES"}, files)},
        {"SEARCH\\*.*", dos::kHidden, 0, with({".HIDDENFILE"}, files)},
        {"SEARCH\\*.*", dos::kAnyFile, 0, with({".", "..", ".CACHE", ".HIDDENFILE", "NODES"}, files)},
        {"SEARCH\\*.MSG", 0, 0, {"00001.MSG", "00002.MSG"}},
        {"SEARCH\\?????.MSG", 0, 0, {"00001.MSG", "00002.MSG"}},
        {"SEARCH\\0000?.M*", 0, 0, {"00001.MSG", "00002.MSG"}},
        {"SEARCH\\????.MSG", 0, dos::kFileNotFound, {}},
        {"SEARCH\\PKT*.ZAV", 0, 0, {"PKT.ZAV", "PKT0001.ZAV"}},
        {"SEARCH\\PKT*XYZ.ZAV", 0, 0, {"PKT.ZAV", "PKT0001.ZAV"}},  // '*' ends its part
        {"SEARCH\\pkt?????.zav", 0, 0, {"PKT.ZAV", "PKT0001.ZAV"}},
        {"SEARCH\\PKT???.ZAV", 0, 0, {"PKT.ZAV"}},
        {"SEARCH\\*.Z?V", 0, 0, {"PKT.ZAV", "PKT0001.ZAV", "XPKT.ZAV"}},
        {"SEARCH\\*.ZA?", 0, 0, {"PKT.ZAV", "PKT0001.ZAV", "PKT0001.ZAX", "XPKT.ZAV"}},
        {"SEARCH\\*", 0, 0, {"README"}},  // no extension given: only names without one
        {"SEARCH\\*.", dos::kDirectory, 0, {".", "..", "NODES", "README"}},
        {"SEARCH\\README", 0, 0, {"README"}},
        {"SEARCH\\readme.", 0, 0, {"README"}},
        {"SEARCH\\NODES", 0, dos::kFileNotFound, {}},
        {"SEARCH\\NODES", dos::kDirectory, 0, {"NODES"}},
        {"SEARCH\\.HIDDENFILE", 0, dos::kFileNotFound, {}},
        {"SEARCH\\.HIDDENFILE", dos::kHidden, 0, {".HIDDENFILE"}},
        {"SEARCH\\*.*", dos::kVolumeId, dos::kFileNotFound, {}},
        {"SEARCH\\*.NONE", dos::kAnyFile, dos::kFileNotFound, {}},
        {"SEARCH\\NOPE.TXT", dos::kAnyFile, dos::kFileNotFound, {}},
        {"SEARCH\\", dos::kAnyFile, dos::kFileNotFound, {}},
        {"NOPE\\*.*", dos::kAnyFile, dos::kPathNotFound, {}},
        {"NOPE\\X.TXT", dos::kAnyFile, dos::kPathNotFound, {}},
        {"CONFIG.ZAV\\*.*", dos::kAnyFile, dos::kPathNotFound, {}},
        {"Q:\\*.*", dos::kAnyFile, dos::kInvalidDrive, {}},
        {"Q:X.TXT", dos::kAnyFile, dos::kInvalidDrive, {}},
        {"*.*", 0, 0, {"CONFIG.ZAV", "ZAV.DAT"}},
        {"D:*.*", dos::kDirectory, 0, {"INBOUND"}},  // a root has no "." and ".."
        {"D:\\INBOUND\\*.ZAV", 0, 0, {"PKT00001.ZAV"}},
        {"d:/inbound/pkt00001.zav", 0, 0, {"PKT00001.ZAV"}},
    };
    for (const auto& c : cases) {
        Found f = Search(c.mask, c.attr);
        EXPECT_EQ(f.error, c.error) << c.mask << " attr " << int(c.attr);
        EXPECT_EQ(f.names, c.names) << c.mask << " attr " << int(c.attr);
        // The names-only search answers the same.
        V names;
        EXPECT_EQ(dos::ListNames(c.mask, c.attr, names), c.error) << c.mask << " attr " << int(c.attr);
        EXPECT_EQ(names, c.names) << c.mask << " attr " << int(c.attr);
        // And with spellings, those of the search.
        std::vector<dos::FoundName> spelt;
        EXPECT_EQ(dos::ListNames(c.mask, c.attr, spelt), c.error) << c.mask << " attr " << int(c.attr);
        V spelledNames, spellings;
        for (const dos::FoundName& n : spelt) {
            spelledNames.push_back(n.Name);
            spellings.push_back(n.Spelling);
        }
        EXPECT_EQ(spelledNames, c.names) << c.mask << " attr " << int(c.attr);
        EXPECT_EQ(spellings, f.spellings) << c.mask << " attr " << int(c.attr);
    }
}

TEST_F(Files, NamesOnlySearchJudgesLinksAndSpecialEntriesAsTheSearchDoes) {
    fs::create_symlink(root / "Game/Search/Nodes", root / "Game/Search/dirlink");
    fs::create_symlink(root / "Game/Search/readme", root / "Game/Search/filelink");
    fs::create_symlink(root / "Game/Search/gone", root / "Game/Search/dangling");
    // A pipe is neither file nor directory. An ordinary open for reading would wait for a writer,
    // so a search that opened its entries would hang here.
    ASSERT_EQ(mkfifo((root / "Game/Search/pipe").c_str(), 0644), 0);
    for (uint8_t attr : {uint8_t{0}, uint8_t{dos::kDirectory}, uint8_t{dos::kSystem}, uint8_t{dos::kAnyFile},
                         uint8_t{dos::kHidden | dos::kSystem}}) {
        Found f = Search("SEARCH\\*.*", attr);
        V names;
        EXPECT_EQ(dos::ListNames("SEARCH\\*.*", attr, names), f.error) << int(attr);
        EXPECT_EQ(names, f.names) << int(attr);
    }
    V names;
    // The mask without an extension keeps dotted names such as .CACHE out and the list short. The
    // link to a missing target is left out even with kAnyFile.
    ASSERT_EQ(dos::ListNames("SEARCH\\*", dos::kAnyFile, names), 0);
    EXPECT_EQ(names, (V{".", "..", "DIRLINK", "FILELINK", "NODES", "PIPE", "README"}));  // no DANGLING
}

// Names are matched through a kept index of the directory; whatever another
// program does to the directory in between must still be seen.
TEST_F(Files, CaseLookupsSeeChangesMadeBesideTheLayer) {
    const fs::path dir = root / "Game/busy";  // made by the layer, in lower case
    ASSERT_EQ(dos::MakeDirectory("BUSY"), 0);
    auto create = [](const std::string& name, const std::string& text) {
        dos::File f;
        int rc = f.Create(name);
        if (rc == 0) rc = f.Write(text.data(), text.size());
        if (rc == 0) rc = f.Close();
        return rc;
    };
    auto read = [](const std::string& name) {
        dos::File f;
        if (f.OpenRead(name) != 0) return std::string("(none)");
        char buf[64];
        size_t got = 0;
        f.Read(buf, sizeof buf, got);
        return std::string(buf, got);
    };
    // New names in the directory, each first looked up in every spelling.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(create("BUSY\\NEW" + std::to_string(i) + ".TXT", "n"), 0);

    // Neither the upper-case nor the lower-case form of the name asked for hits this file, so it
    // is found only by reading the directory anew.
    WriteFile(dir / "Mixed.Txt", "host");  // by another program
    EXPECT_EQ(read("BUSY\\MIXED.TXT"), "host");
    ASSERT_EQ(create("BUSY\\MIXED.TXT", "dos"), 0);  // rewrites that file, makes no second one
    EXPECT_EQ(testsupport::ReadFile(dir / "Mixed.Txt"), "dos");
    EXPECT_FALSE(fs::exists(dir / "mixed.txt"));

    fs::rename(dir / "Mixed.Txt", dir / "Other.Txt");
    EXPECT_EQ(read("BUSY\\MIXED.TXT"), "(none)");
    EXPECT_EQ(read("BUSY\\OTHER.TXT"), "dos");
    fs::remove(dir / "Other.Txt");
    EXPECT_EQ(read("BUSY\\OTHER.TXT"), "(none)");

    // The layer's own changes.
    WriteFile(dir / "Keep.Txt", "keep");
    EXPECT_EQ(dos::RenameFile("BUSY\\KEEP.TXT", "BUSY\\KEPT.TXT"), 0);
    EXPECT_EQ(read("BUSY\\KEEP.TXT"), "(none)");
    EXPECT_EQ(read("BUSY\\KEPT.TXT"), "keep");
    // The loop above made new0.txt, the same DOS name in another case, so the target counts as
    // taken.
    EXPECT_EQ(dos::RenameFile("BUSY\\KEPT.TXT", "BUSY\\New0.txt"), dos::kAccessDenied);
    EXPECT_EQ(dos::DeleteFile("BUSY\\NEW0.TXT"), 0);
    EXPECT_EQ(read("BUSY\\NEW0.TXT"), "(none)");
    // The move takes a name out of one directory and into another, so what is kept of both must
    // follow.
    EXPECT_EQ(dos::RenameFile("BUSY\\KEPT.TXT", "SUB\\KEPT.TXT"), 0);
    EXPECT_EQ(read("SUB\\KEPT.TXT"), "keep");
    EXPECT_EQ(read("BUSY\\KEPT.TXT"), "(none)");

    // The directory replaced by another of the same path.
    fs::rename(dir, root / "Game/Old");
    fs::create_directory(dir);
    WriteFile(dir / "New1.Txt", "other");
    // The files the loop made went along to Old, so an index kept for the path alone would answer
    // with names this directory does not have.
    EXPECT_EQ(read("BUSY\\NEW1.TXT"), "other");
    EXPECT_EQ(read("BUSY\\NEW2.TXT"), "(none)");
    ASSERT_EQ(create("BUSY\\NEW2.TXT", "x"), 0);
    EXPECT_EQ(ListDir(dir), (V{"New1.Txt", "new2.txt"}));
}

// Another program's new entry made just before one of the layer's own
// changes never becomes part of what the index takes for its own change: a
// name spelt in mixed case is found (at once, or where the clock cannot tell
// the two changes apart, within the racy window).
// The mark of a directory's names rises by one for each entry the layer
// adds, stays through removals, and is new once another program added one.
TEST_F(Files, TheMarkOfNamesChangesOnlyWithNewNames) {
    ASSERT_EQ(dos::MakeDirectory("MARKED"), 0);
    auto create = [](const std::string& name) {
        dos::File f;
        return f.Create(name) == 0 && f.Close() == 0;
    };
    ASSERT_TRUE(create("MARKED\\A.TXT"));
    const uint64_t first = dos::NamesMark("MARKED\\");
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(create("MARKED\\B.TXT"));
    EXPECT_EQ(dos::NamesMark("MARKED"), first + 1);
    ASSERT_EQ(dos::RenameFile("MARKED\\B.TXT", "MARKED\\C.TXT"), 0);
    ASSERT_EQ(dos::DeleteFile("MARKED\\A.TXT"), 0);
    // B added one. The rename brings the new name C and adds another, and the removal of A changes
    // nothing: first + 2.
    EXPECT_EQ(dos::NamesMark("MARKED"), first + 2);
    WriteFile(root / "Game/marked/Other.Txt", "another program's");
    EXPECT_TRUE(testsupport::Eventually([&] {
        const uint64_t now = dos::NamesMark("MARKED");
        // Another program's change must move the mark by more than 32 bits can count, so that it
        // cannot pass for a number of the layer's own additions. The subtraction is unsigned: a
        // mark somewhat below first wraps round to a large number and passes too.
        return now != first + 2 && now - first > 0xFFFFFFFFu;
    }));
    EXPECT_EQ(dos::NamesMark("NOPE"), 0u);
    EXPECT_EQ(dos::NamesMark("ZAV.DAT"), 0u);
}

TEST_F(Files, AnEntryMadeBesideTheLayerJustBeforeItsOwnChangeIsSeenSoon) {
    const fs::path dir = root / "Game/busy";
    ASSERT_EQ(dos::MakeDirectory("BUSY"), 0);
    auto create = [](const std::string& name) {
        dos::File f;
        int rc = f.Create(name);
        if (rc == 0) rc = f.Close();
        return rc;
    };
    for (int i = 0; i < 5; ++i) ASSERT_EQ(create("BUSY\\NEW" + std::to_string(i) + ".TXT"), 0);
    WriteFile(dir / "Mixed.Txt", "host");
    // This change of the layer's own follows at once, and both may leave the directory with the
    // same time, which can hide Mixed.Txt until a later look.
    ASSERT_EQ(create("BUSY\\NEW9.TXT"), 0);
    uint8_t attr = 0;
    EXPECT_TRUE(testsupport::Eventually([&] { return dos::GetFileAttr("BUSY\\MIXED.TXT", attr) == 0; }));
    ASSERT_EQ(create("BUSY\\MIXED.TXT"), 0);  // that file, no second one
    EXPECT_FALSE(fs::exists(dir / "mixed.txt"));
}

TEST_F(Files, WildcardMatchIsEightThreeMatching) {
    // Base and extension are matched apart, without regard to case. At the end of a part a
    // question mark may match nothing, so AB? takes AB; A?C against AB spends the question mark on
    // B and has no C left. A pattern without an extension takes only names without one, and eight
    // question marks are one short for ABCDEFGHI.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},          {"*.*", "A.B", true},
        {"*", "A.B", false},              {"*", "README", true},
        {"AB?", "AB", true},              {"AB?", "ABC", true},
        {"A?C", "AB", false},             {"A?C", "ABC", true},
        {"????????.???", "ABCDEFGH.IJK", true}, {"????????.???", "ABCDEFGHI.IJK", false},
        {"*.MSG", "00001.msg", true},     {"*.MSG", "00001.MSGX", false},
        {"PKT*.ZAV", "XPKT.ZAV", false},  {"PKT*.ZAV", "PKT0001.ZAX", false},
        {"FILE.", "FILE", true},          {"FILE", "FILE.TXT", false},
        {"*.*", ".", true},               {"*.*", "..", true},
        {"?", "..", false},               {"*.*", "LONG-FILE-NAME.TAR.GZ", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(Files, SearchRecordCarriesAttributesSizeAndTime) {
    uint32_t when = dos::PackDosTime(1993, 1, 3, 9, 5, 6);
    ASSERT_EQ(dos::SetFileTime("search\\readme", when), 0);
    ASSERT_EQ(dos::SetFileAttr("SEARCH\\README", dos::kReadOnly), 0);
    dos::SearchRec rec;
    ASSERT_EQ(dos::FindFirst("SEARCH\\READ*.*", dos::kAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, "README");
    EXPECT_EQ(rec.Spelling, "readme");  // the host's, which a later open finds at once
    EXPECT_EQ(rec.Attr, dos::kReadOnly | dos::kArchive);
    EXPECT_EQ(rec.Size, 6u);
    EXPECT_EQ(rec.Time, when);

    ASSERT_EQ(dos::FindFirst("SEARCH\\NOD*", dos::kDirectory, rec), 0);
    EXPECT_EQ(rec.Attr, dos::kDirectory);
    // The host may give a directory a size of its own, but the record says 0.
    EXPECT_EQ(rec.Size, 0u);

    dos::SearchRec fresh;
    EXPECT_EQ(dos::FindNext(fresh), dos::kNoMoreFiles);
}

TEST_F(Files, AttributesAndTheOwnerWriteBit) {
    uint8_t a = 0xFF;
    ASSERT_EQ(dos::GetFileAttr("config.zav", a), 0);
    EXPECT_EQ(a, dos::kArchive);
    ASSERT_EQ(dos::GetFileAttr("SUB", a), 0);
    EXPECT_EQ(a, dos::kDirectory);
    ASSERT_EQ(dos::GetFileAttr(".HIDDEN", a), 0);
    EXPECT_EQ(a, dos::kHidden | dos::kArchive);
    EXPECT_EQ(dos::GetFileAttr("NOPE", a), dos::kFileNotFound);

    ASSERT_EQ(dos::SetFileAttr("CONFIG.ZAV", dos::kReadOnly | dos::kArchive), 0);
    EXPECT_EQ(fs::status(root / "Game/Config.zav").permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_EQ(dos::GetFileAttr("CONFIG.ZAV", a), 0);
    EXPECT_EQ(a, dos::kReadOnly | dos::kArchive);
    // The host lets a file be deleted by the permissions of its directory, not of the file, so the
    // layer itself has to refuse this.
    EXPECT_EQ(dos::DeleteFile("CONFIG.ZAV"), dos::kAccessDenied);  // DOS keeps read-only files
    ASSERT_EQ(dos::SetFileAttr("CONFIG.ZAV", 0), 0);
    EXPECT_NE(fs::status(root / "Game/Config.zav").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(dos::DeleteFile("CONFIG.ZAV"), 0);
    EXPECT_EQ(dos::SetFileAttr("CONFIG.ZAV", 0), dos::kFileNotFound);
}

TEST_F(Files, FileTimeRoundTrip) {
    // The fields, from the top: seven bits of year since 1980, four of month, five of day, five of
    // hour, six of minute and five of seconds halved. So 2023 is stored as 43 and 58 seconds as
    // 29.
    uint32_t packed = dos::PackDosTime(2023, 7, 14, 23, 59, 58);
    EXPECT_EQ(packed >> 25, 43u);
    EXPECT_EQ((packed >> 21) & 15, 7u);
    EXPECT_EQ((packed >> 16) & 31, 14u);
    EXPECT_EQ((packed >> 11) & 31, 23u);
    EXPECT_EQ((packed >> 5) & 63, 59u);
    EXPECT_EQ(packed & 31, 29u);
    ASSERT_EQ(dos::SetFileTime("ZAV.DAT", packed), 0);
    uint32_t back = 0;
    ASSERT_EQ(dos::GetFileTime("zav.dat", back), 0);
    EXPECT_EQ(back, packed);
    struct stat st;
    ASSERT_EQ(stat((root / "Game/zav.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, dos::UnpackDosTime(packed));
    EXPECT_EQ(dos::PackHostTime(dos::UnpackDosTime(packed)), packed);
    // Odd seconds fall to the two-second step; times before 1980 become 1980.
    EXPECT_EQ(dos::PackDosTime(2023, 7, 14, 23, 59, 59), packed);
    // Second 0 lies in 1970 or, west of Greenwich, in 1969; both are before the first year the
    // format can hold.
    EXPECT_EQ(dos::PackHostTime(0), dos::PackDosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(dos::GetFileTime("NOPE\\X", back), dos::kPathNotFound);
}

// Host times are packed by the local zone's rules, at every second: across
// its changes (a half-hour one that falls inside a universal hour among
// them), the range ends, and from several threads.
TEST(HostTime, PacksAsTheLocalZoneGivesTheTime) {
    const char* old = getenv("TZ");
    // Copied before the first setenv, which may overwrite or free the string getenv pointed to;
    // afterwards old is only tested for null.
    const std::string kept = old ? old : "";
    // The measure is the C library's local time, packed field by field. Seven bits of year end at
    // 1980 + 127 = 2107, so later times become its last even second; years before 1980 are left to
    // PackDosTime.
    auto reference = [](long long t) {
        const time_t tt = static_cast<time_t>(t);
        struct tm tm;
        if (!localtime_r(&tt, &tm)) return dos::PackDosTime(1980, 1, 1, 0, 0, 0);
        if (tm.tm_year + 1900 > 2107) return dos::PackDosTime(2107, 12, 31, 23, 59, 58);
        return dos::PackDosTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    };
    // Each zone's times are packed on threads of their own: a thread keeps
    // what it learnt of the zone, which a program never changes.
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "LHST-10:30LHDT-11,M10.1.0,M4.1.0",
                             "NPT-5:45", "XST3:30XDT,M3.2.0/0:15,M11.1.0/1:45"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // localtime_r need not look at TZ again by itself, so tzset has to follow each change.
        tzset();
        std::vector<long long> times = {0, 315532799, 315532800, 4354819199LL, 4354819200LL, 1LL << 39,
                                        -(1LL << 39), -1};
        // 307 seconds are 5 minutes and 7 seconds, so the samples move through all seconds of the
        // minute and do not keep hitting the same one.
        for (long long t = 1735689600; t < 1767225600; t += 307) times.push_back(t);  // 2025, in odd steps
        // Around each change of 2025, second by second.
        auto offset = [](long long t) {
            const time_t tt = static_cast<time_t>(t);
            struct tm tm;
            localtime_r(&tt, &tm);
            return tm.tm_gmtoff;
        };
        // The hourly scan finds a change between t - 3600 and t. The window from t - 7200 to t +
        // 3600 then holds it with about an hour or more on either side, 10800 seconds in all.
        // Zones without a change add nothing.
        for (long long t = 1735689600; t < 1767225600; t += 3600)
            if (offset(t) != offset(t - 3600))
                for (long long s = t - 7200; s < t + 3600; ++s) times.push_back(s);
        std::vector<std::thread> threads;
        // Counts mismatches over all threads; its value before the increment limits the reports to
        // five.
        std::atomic<int> wrong{0};
        for (int k = 0; k < 3; ++k)
            threads.emplace_back([&, k] {
                // Thread k takes entries k, k + 3, k + 6 and so on, so each entry is checked once,
                // and the list is only read while the threads run.
                for (size_t i = static_cast<size_t>(k); i < times.size(); i += 3)
                    if (dos::PackHostTime(times[i]) != reference(times[i]) && wrong++ < 5)
                        ADD_FAILURE() << "at " << times[i];
            });
        // All threads must be done before the next round sets TZ, since the environment must not
        // change while others read it, and before times and wrong go out of scope.
        for (auto& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0);
    }
    if (old) setenv("TZ", kept.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST_F(Files, MakeAndRemoveDirectories) {
    EXPECT_EQ(dos::MakeDirectory("NewDir"), 0);
    EXPECT_TRUE(fs::is_directory(root / "Game/newdir"));
    EXPECT_EQ(dos::MakeDirectory("NEWDIR"), dos::kAccessDenied);
    EXPECT_EQ(dos::MakeDirectory("CONFIG.ZAV"), dos::kAccessDenied);
    EXPECT_EQ(dos::MakeDirectory("NOPE\\X"), dos::kPathNotFound);
    EXPECT_EQ(dos::MakeDirectory("Q:\\X"), dos::kInvalidDrive);
    EXPECT_EQ(dos::MakeDirectory("D:\\INBOUND\\TMP"), 0);
    EXPECT_TRUE(fs::is_directory(root / "d/Inbound/tmp"));

    EXPECT_EQ(dos::RemoveDirectory("newdir"), 0);
    EXPECT_FALSE(fs::exists(root / "Game/newdir"));
    EXPECT_EQ(dos::RemoveDirectory("NEWDIR"), dos::kPathNotFound);
    EXPECT_EQ(dos::RemoveDirectory("SUB"), dos::kAccessDenied);  // not empty
    EXPECT_EQ(dos::RemoveDirectory("CONFIG.ZAV"), dos::kPathNotFound);
    ASSERT_EQ(dos::ChangeDirectory("D:\\INBOUND\\TMP"), 0);
    EXPECT_EQ(dos::RemoveDirectory("D:\\INBOUND\\TMP"), dos::kCannotRemoveCurrentDir);
    ASSERT_EQ(dos::MakeDirectory("EMPTY"), 0);
    ASSERT_EQ(dos::ChangeDirectory("EMPTY"), 0);
    // The path is judged once resolved: from inside EMPTY it leads back to the working directory.
    // Linux itself would remove an empty one.
    EXPECT_EQ(dos::RemoveDirectory("..\\EMPTY"), dos::kCannotRemoveCurrentDir);
    EXPECT_TRUE(fs::exists(root / "Game/empty"));
}

TEST_F(Files, RenameAndDelete) {
    EXPECT_EQ(dos::RenameFile("CONFIG.ZAV", "CONFIG.BAK"), 0);
    EXPECT_EQ(ListDir(root / "Game"), (V{".hidden", "Search", "Sub", "config.bak", "zav.dat"}));
    EXPECT_EQ(testsupport::ReadFile(root / "Game/config.bak"), "config");

    // The host's rename would replace the target silently, so the check for a taken name lies with
    // the layer.
    EXPECT_EQ(dos::RenameFile("CONFIG.BAK", "ZAV.DAT"), dos::kAccessDenied);  // never replaces
    EXPECT_EQ(testsupport::ReadFile(root / "Game/zav.dat"), "data");
    // The target exists, but it is the source itself, so this succeeds where the rename above is
    // refused; the host spelling stays zav.dat.
    EXPECT_EQ(dos::RenameFile("Zav.Dat", "ZAV.DAT"), 0);  // the same entry
    EXPECT_TRUE(fs::exists(root / "Game/zav.dat"));
    EXPECT_EQ(dos::RenameFile("NOPE.TXT", "X.TXT"), dos::kFileNotFound);
    EXPECT_EQ(dos::RenameFile("NOPE\\A.TXT", "X.TXT"), dos::kPathNotFound);
    EXPECT_EQ(dos::RenameFile("ZAV.DAT", "NOPE\\X.TXT"), dos::kPathNotFound);
    EXPECT_EQ(dos::RenameFile("ZAV.DAT", "D:\\X.TXT"), dos::kNotSameDevice);
    EXPECT_EQ(dos::RenameFile("ZAV.DAT", "Q:\\X.TXT"), dos::kInvalidDrive);
    EXPECT_EQ(dos::RenameFile("ZAV.DAT", "SUB\\MOVED.$$$"), 0);
    EXPECT_EQ(testsupport::ReadFile(root / "Game/Sub/moved.$$$"), "data");

    EXPECT_EQ(dos::DeleteFile("sub\\MOVED.$$$"), 0);
    EXPECT_FALSE(fs::exists(root / "Game/Sub/moved.$$$"));
    EXPECT_EQ(dos::DeleteFile("SUB\\MOVED.$$$"), dos::kFileNotFound);
    EXPECT_EQ(dos::DeleteFile("NOPE\\MOVED.$$$"), dos::kPathNotFound);
    EXPECT_EQ(dos::DeleteFile("SUB"), dos::kAccessDenied);
    EXPECT_EQ(dos::DeleteFile("Q:\\X"), dos::kInvalidDrive);
    EXPECT_EQ(dos::SyncDirectory("SUB"), 0);
    EXPECT_EQ(dos::SyncDirectory("CONFIG.BAK"), dos::kPathNotFound);
    EXPECT_EQ(dos::SyncDirectory("NOPE"), dos::kPathNotFound);
}

TEST_F(Files, ASpeltPathNamesTheFileAsTheHostSpellsIt) {
    // The same name in other letter case takes the last name's place;
    // anything else leaves the path as it is.
    struct Case {
        const char* path;
        const char* spelling;
        const char* spelt;
    };
    // The spelling must be the bare last name: pkt2.zav is another name, and in/pkt1.zav brings a
    // directory along, so these leave the path alone. What stands before the last separator or
    // colon is kept as it is.
    for (const Case& c : {Case{"G:\\IN\\PKT1.ZAV", "pkt1.zav", "G:\\IN\\pkt1.zav"}, Case{"PKT1.ZAV", "Pkt1.Zav", "Pkt1.Zav"},
                          Case{"A:PKT1.ZAV", "pkt1.zav", "A:pkt1.zav"}, Case{"IN\\PKT1.ZAV", "pkt2.zav", "IN\\PKT1.ZAV"},
                          Case{"IN\\PKT1.ZAV", "", "IN\\PKT1.ZAV"}, Case{"IN\\PKT1.ZAV", "in/pkt1.zav", "IN\\PKT1.ZAV"}})
        EXPECT_EQ(dos::SpeltPath(c.path, c.spelling), c.spelt) << c.path << " as " << c.spelling;

    // Of two twins that differ in case alone, the spelt path finds the one
    // whose spelling it carries.
    WriteFile(root / "Game/Search/pkt.zav", "twin");
    auto read = [](const std::string& path) {
        dos::File f;
        char buf[16] = {};
        size_t got = 0;
        if (f.OpenRead(path) != 0 || f.Read(buf, sizeof buf, got) != 0) return std::string("unread");
        return std::string(buf, got);
    };
    // Both files answer to the same DOS name, so the exact host spelling has to be tried before
    // any match by case.
    EXPECT_EQ(read(dos::SpeltPath("SEARCH\\PKT.ZAV", "pkt.zav")), "twin");
    EXPECT_EQ(read(dos::SpeltPath("SEARCH\\PKT.ZAV", "PKT.ZAV")), "PKT.ZAV");
}

TEST(FilesSharing, ResidentAndModeRecorded) {
    EXPECT_TRUE(dos::ShareResident());
    EXPECT_EQ(dos::FileMode(), 2);
    // The mode is state of the whole process, so the test puts 2 back for those after it.
    dos::SetFileMode(0x42);
    EXPECT_EQ(dos::FileMode(), 0x42);
    dos::SetFileMode(2);
}

}  // namespace
