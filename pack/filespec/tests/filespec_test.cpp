/*
 * Checks the path helpers, the length-prefixed heap strings and FileSpecList, the list of masks
 * and names that is later turned into a list of files. AddMask, AddName and AddFound append
 * entries split into directory, name and extension, and Entries copies them out so that a test can
 * compare a whole list at once. The ExpandMasks tests work in a temporary directory seen through
 * the DOS drive table and look at what a call leaves behind: the list, the global InitStatus and
 * the current directory. Short memory is simulated by a probe that counts down to one failing
 * allocation.
 */
#include "zav/filespec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/drives.h"
#include "testsupport/testsupport.h"

namespace zav {
namespace {

namespace fs = std::filesystem;

// Makes the n-th allocation from now fail (0 = the next one); -1 = none.
int gFailAt = -1;
// The decrement runs only while the count is not negative, so it comes to rest at -1 by itself.
// With gFailAt = 1 the first call compares 1 and passes, the second compares 0 and fails, and
// later calls pass again.
bool FailingProbe(size_t) { return gFailAt >= 0 && gFailAt-- == 0; }

// Arms the probe for one scope. The count is set before the probe is installed, and the probe is
// removed before the count is reset, so the probe never sees a stale count. Both are global:
// guards must not be nested, because the end of the inner one would disarm the outer one.
class ProbeGuard {
public:
    explicit ProbeGuard(int failAt) {
        gFailAt = failAt;
        SetAllocationProbe(FailingProbe);
    }
    ~ProbeGuard() {
        SetAllocationProbe(nullptr);
        gFailAt = -1;
    }
};

// An entry as plain text. The defaulted comparison and the printer below let EXPECT_EQ compare
// whole vectors and show entries as [dir|name|ext] when they differ.
struct Entry {
    std::string dir, name, ext;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << '[' << e.dir << '|' << e.name << '|' << e.ext << ']';
}

std::vector<Entry> Entries(const FileSpecList& list) {
    std::vector<Entry> v;
    for (FileSpec* e = list.Head; e; e = e->Next)
        v.push_back({std::string(e->DirText()), e->Name.Str(), e->Ext.Str()});
    return v;
}

TEST(PathFunctions, ToUpperTurnsOnlyAsciiLetters) {
    // The characters ` and { sit directly beside a and z, so a range check that is off by one
    // would change them. The bytes 84 and E1 lie above ASCII and must come back as they are.
    EXPECT_EQ(ToUpper("abc XYZ{}~`@[\x84\xe1"), "ABC XYZ{}~`@[\x84\xe1");
    EXPECT_EQ(ToUpper(""), "");
}

TEST(PathFunctions, PadWith) {
    EXPECT_EQ(PadWith("AB", ' ', 5), "AB   ");
    EXPECT_EQ(PadWith("ABCDEF", ' ', 5), "ABCDEF");
    // The expected value is built by count, since a literal made of NUL characters would end at
    // the first one and compare as empty.
    EXPECT_EQ(PadWith("", '\0', 3), std::string(3, '\0'));
}

TEST(PathFunctions, WithTrailingBackslash) {
    EXPECT_EQ(WithTrailingBackslash(""), "");
    // A bare drive gets no backslash: C: means the drive's current directory, and adding one would
    // turn it into the root.
    EXPECT_EQ(WithTrailingBackslash("C:"), "C:");
    EXPECT_EQ(WithTrailingBackslash("C:\\GAME"), "C:\\GAME\\");
    EXPECT_EQ(WithTrailingBackslash("C:\\GAME\\"), "C:\\GAME\\");
}

TEST(PathFunctions, DirectoryPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\GAME\\FILE", "C:\\GAME"}, {"C:\\FILE", "C:\\"}, {"C:FILE", "C:"},
        {"\\FILE", "\\"},               {"FILE", ""},         {"A\\B\\", "A\\B"},
        {"C:\\GAME\\", "C:\\GAME"},     {"X:", "X:"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(DirectoryPart(in), out) << in;
}

TEST(PathFunctions, FileNamePart) {
    EXPECT_EQ(FileNamePart("C:\\GAME\\FILE.REP"), "FILE.REP");
    EXPECT_EQ(FileNamePart("C:X.Y"), "X.Y");
    EXPECT_EQ(FileNamePart("PLAIN"), "PLAIN");
    EXPECT_EQ(FileNamePart("DIR\\"), "");
    EXPECT_EQ(FileNamePart(std::string(70, 'N')), std::string(64, 'N'));
}

TEST(PathFunctions, ExtensionDotAndDefaultExtension) {
    size_t pos = 99;
    EXPECT_TRUE(FindExtensionDot("PKT.LZH", pos));
    EXPECT_EQ(pos, 3u);
    // The dot at index 1 belongs to the directory because a backslash follows it. In A.B\C.D
    // below, the dot that counts is the one at index 5.
    EXPECT_FALSE(FindExtensionDot("A.B\\PKT", pos));
    EXPECT_FALSE(FindExtensionDot("NAME", pos));
    EXPECT_TRUE(FindExtensionDot("A.B\\C.D", pos));
    EXPECT_EQ(pos, 5u);

    EXPECT_EQ(WithDefaultExtension("PKT0001", "LZH"), "PKT0001.LZH");
    EXPECT_EQ(WithDefaultExtension("A.B\\PKT", "LZH"), "A.B\\PKT.LZH");
    EXPECT_EQ(WithDefaultExtension("PKT.ZAV", "LZH"), "PKT.ZAV");
    // A trailing dot already counts as an extension, an empty one, so the default is not added.
    EXPECT_EQ(WithDefaultExtension("PKT.", "LZH"), "PKT.");
    EXPECT_EQ(WithDefaultExtension("", "LZH"), "");
}

TEST(HeapStrings, BlockHoldsLengthAndText) {
    char* p = HeapCopyOfString("GAME\\");
    ASSERT_NE(p, nullptr);
    // The first byte is the length, 5 for GAME and its backslash. The cast keeps lengths above 127
    // from reading as negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(p[0]), 5u);
    EXPECT_EQ(HeapStringView(p), "GAME\\");
    FreeHeapString(p);
    FreeHeapString(nullptr);
    EXPECT_EQ(HeapStringView(nullptr), "");
}

TEST(HeapStrings, ShortMemoryGivesNoBlock) {
    ProbeGuard guard(0);
    EXPECT_EQ(HeapCopyOfString("X"), nullptr);
    // Starts as neither null nor a real block, so the null at the end cannot be left over from the
    // initial value.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_TRUE(TryAllocate(p, 10));  // the probe failed only once
    ReleaseAndClear(p, 10);
    EXPECT_EQ(p, nullptr);
}

TEST(FileSpecList, MaskForms) {
    const struct {
        const char* in;
        Entry out;
    } cases[] = {
        {"*.*", {"", "????????", "???"}},
        {"PKT*.ZAV", {"", "PKT?????", "ZAV"}},
        {"FILE", {"", "FILE", "???"}},
        {"FILE.", {"", "FILE", ""}},
        {"", {"", "????????", "???"}},
        {".TXT", {"", "????????", "TXT"}},
        {"a*b.t*", {"", "A???????", "T??"}},
        {"c:/game/x.rep", {"C:\\GAME\\", "X", "REP"}},
        {"C:*.REP", {"C:", "????????", "REP"}},
        {"abcdefghij.text", {"", "ABCDEFGH", "TEX"}},
        {"SUB\\", {"SUB\\", "????????", "???"}},
    };
    for (auto& c : cases) {
        FileSpecList list;
        ASSERT_TRUE(list.AddMask(c.in));
        EXPECT_EQ(Entries(list), std::vector<Entry>{c.out}) << c.in;
    }
}

TEST(FileSpecList, NameForms) {
    // Unlike a mask, a name gets no wildcards: a missing extension stays empty and an asterisk
    // stays an asterisk. The split is at the last dot, so a.b.c has the name A.B and the extension
    // C.
    const struct {
        const char* in;
        Entry out;
    } cases[] = {
        {"FILE", {"", "FILE", ""}},
        {"file.rep", {"", "FILE", "REP"}},
        {"c:\\dir\\a.b.c", {"C:\\DIR\\", "A.B", "C"}},
        {"FILE.", {"", "FILE", ""}},
        {"*.*", {"", "*", "*"}},
    };
    for (auto& c : cases) {
        FileSpecList list;
        ASSERT_TRUE(list.AddName(c.in));
        EXPECT_EQ(Entries(list), std::vector<Entry>{c.out}) << c.in;
    }
}

TEST(FileSpecList, FullNameOfAnEntry) {
    FileSpecList list;
    list.AddName("c:\\game\\x.rep");
    list.AddName("README");
    list.AddName("NOTE.");
    EXPECT_EQ(list.Head->FullName(), "C:\\GAME\\X.REP");
    EXPECT_EQ(list.Head->Next->FullName(), "README");
    // An empty extension brings no dot, so the dot typed in NOTE. is gone from the full name.
    EXPECT_EQ(list.Tail->FullName(), "NOTE");
}

TEST(FileSpecList, LongPathIsCutTo79) {
    FileSpecList list;
    std::string dir(60, 'D');
    // The input is 60 + 1 + 30 = 91 characters long, over the limit by 12.
    ASSERT_TRUE(list.AddName(dir + "\\" + std::string(30, 'N')));
    // 79 characters leave 18 for the name part, cut to 8.
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{dir + "\\", "NNNNNNNN", ""}}));
}

TEST(FileSpecList, AppendsInOrderWithHeadAndTail) {
    FileSpecList list;
    EXPECT_TRUE(list.Empty());
    list.AddName("A");
    list.AddMask("B*");
    list.AddName("C");
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Head->Name.View(), "A");
    EXPECT_EQ(list.Tail->Name.View(), "C");
    EXPECT_EQ(list.Tail->Next, nullptr);
    list.Done();
    EXPECT_EQ(list.Head, nullptr);
    EXPECT_EQ(list.Tail, nullptr);
}

TEST(FileSpecList, Matching) {
    FileSpecList empty;
    // A list without entries sets no limit and accepts any path, even one that is not a valid DOS
    // name.
    EXPECT_TRUE(empty.Matches("ANYTHING.AT\\ALL"));

    // A question mark also stands for no character: AB? takes AB and ABC, but not ABCD, which
    // needs a fourth place. A?C refuses AB because the C has nothing to meet. An entry without a
    // directory matches in any directory, while one with a directory asks for exactly that one,
    // not a directory below it.
    const struct {
        const char* entry;
        bool mask;
        const char* path;
        bool hit;
    } cases[] = {
        {"PKT*.ZAV", true, "PKT0001.ZAV", true},
        {"PKT*.ZAV", true, "PKT.ZAV", true},
        {"PKT*.ZAV", true, "XPKT.ZAV", false},
        {"PKT*.ZAV", true, "PKT0001.ZAX", false},
        {"PKT*.ZAV", true, "pkt0001.zav", true},
        {"AB?", true, "AB", true},
        {"AB?", true, "ABC", true},
        {"AB?", true, "ABCD", false},
        {"A?C", true, "AB", false},
        {"FILE", true, "FILE", true},
        {"FILE", true, "FILE.TXT", true},
        {"FILE.", true, "FILE", true},
        {"FILE.", true, "FILE.", true},
        {"FILE.", true, "FILE.TXT", false},
        {"*.REP", true, "C:\\GAME\\X.REP", true},
        {"C:\\GAME\\X.REP", false, "c:/game/x.rep", true},
        {"C:\\GAME\\X.REP", false, "X.REP", false},
        {"C:\\GAME\\X.REP", false, "C:\\GAME\\SUB\\X.REP", false},
        {"C:\\GAME\\X.REP", false, "C:\\GAME\\X.RE", false},
        {"*.*", true, "SUBDIR\\SUBDIR2\\HELLO.TXT", true},
        {"*.*", true, "gpl-2", true},
        {"*.*", true, "averylongname.html", true},  // cut to 8.3 before matching
        {"X.REP", false, "X.REPORT", true},
    };
    for (auto& c : cases) {
        FileSpecList list;
        ASSERT_TRUE(c.mask ? list.AddMask(c.entry) : list.AddName(c.entry));
        EXPECT_EQ(list.Matches(c.path), c.hit) << c.entry << " vs " << c.path;
    }
}

TEST(FileSpecList, MatchesAnyEntry) {
    FileSpecList list;
    list.AddMask("*.REP");
    list.AddMask("*.RET");
    EXPECT_TRUE(list.Matches("A.RET"));
    EXPECT_TRUE(list.Matches("A.REP"));
    EXPECT_FALSE(list.Matches("A.SPY"));
}

TEST(FileSpecList, SortOrdersByDirNameExt) {
    FileSpecList list;
    for (const char* n : {"B.TXT", "A.TXT", "A.DOC"}) list.AddName(n);
    list.Sort();
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"", "A", "DOC"}, {"", "A", "TXT"}, {"", "B", "TXT"}}));

    FileSpecList mixed;
    for (const char* n : {"Z\\A.B", "ABC.X", "AB.X", "AB.", "\\Q.Q", "Z\\A.A"}) mixed.AddName(n);
    mixed.Sort();
    EXPECT_EQ(Entries(mixed), (std::vector<Entry>{{"", "AB", ""},
                                                  {"", "AB", "X"},
                                                  {"", "ABC", "X"},
                                                  {"Z\\", "A", "A"},
                                                  {"Z\\", "A", "B"},
                                                  {"\\", "Q", "Q"}}));
    FileSpecList none;
    none.Sort();
    EXPECT_TRUE(none.Empty());
}

TEST(FileSpecList, SortKeepsEqualKeysInTheirOrder) {
    FileSpecList list;
    list.AddName("X");
    list.AddName("A");
    list.AddName("A");
    // The two A entries have the same text, so the address of the directory string is what tells
    // them apart after sorting.
    const char* firstA = list.Head->Next->Dir;
    const char* secondA = list.Tail->Dir;
    list.Sort();
    EXPECT_EQ(list.Head->Dir, firstA);
    EXPECT_EQ(list.Head->Next->Dir, secondA);
    EXPECT_EQ(list.Tail->Name.View(), "X");
}

TEST(FileSpecList, NoMemoryLeavesListUnchanged) {
    for (int failAt : {0, 1}) {  // the entry, then its directory string
        FileSpecList list;
        list.AddName("KEEP.ME");
        // Cleared first, so that the 8 seen below must come from the failed AddMask and not from
        // an earlier test.
        InitStatus = 0;
        {
            ProbeGuard guard(failAt);
            EXPECT_FALSE(list.AddMask("C:\\DIR\\*.*"));
        }
        EXPECT_EQ(InitStatus, 8);
        EXPECT_EQ(Entries(list), (std::vector<Entry>{{"", "KEEP", "ME"}}));
        EXPECT_EQ(list.Tail, list.Head);
    }
}

// --- expanding masks into files (through the DOS layer) ----------------------

class ExpandMasksTest : public ::testing::Test {
protected:
    // The host directory is changed first and the drive table loaded after it, an order the
    // fixture keeps in TearDown too. The DOS layer is then asked for its own name of the
    // directory, which tests join with a backslash to build full masks.
    void SetUp() override {
        oldCwd_ = fs::current_path();
        fs::current_path(tmp_.path());
        dos::LoadDriveTable("C=/");
        auto cwd = dos::CurrentDirectory(0);
        ASSERT_TRUE(cwd.has_value());
        cwd_ = *cwd;
        for (const char* f : {"a.rep", "b.rep", "c.ret", "sub/x.txt", "sub/y.txt", "noext"})
            testsupport::WriteFile(tmp_ / f, "data");
        // A directory whose name fits *.REP, so each test with that mask also checks that
        // directories are passed over.
        fs::create_directory(tmp_ / "dir.rep");
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // directory by the time tmp_ goes.
    void TearDown() override {
        fs::current_path(oldCwd_);
        dos::LoadDriveTable("C=/");
    }
    // The host returns directory entries in no fixed order, so names found by one mask are sorted
    // before comparing. The dot is added even when the extension is empty.
    static std::vector<std::string> Sorted(std::vector<Entry> v) {
        std::vector<std::string> names;
        for (auto& e : v) names.push_back(e.dir + e.name + "." + e.ext);
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir tmp_;
    fs::path oldCwd_;
    std::string cwd_;
};

TEST_F(ExpandMasksTest, MasksBecomeTheFilesTheyFindMaskByMask) {
    FileSpecList list;
    list.AddMask("*.RET");
    list.AddMask("*.rep");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 0);
    auto found = Entries(list);
    // Asserted rather than expected, because the lines below index into the vector.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (Entry{"", "C", "RET"}));  // the first mask's names come first
    EXPECT_EQ(Sorted({found[1], found[2]}), (std::vector<std::string>{"A.REP", "B.REP"}));
    EXPECT_EQ(list.Tail->Next, nullptr);
}

TEST_F(ExpandMasksTest, DirectoryOfAMaskLeadsTheNamesAndTheCwdStays) {
    FileSpecList list;
    list.AddMask("sub\\*.txt");
    list.AddMask(cwd_ + "\\*.RET");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 0);
    EXPECT_EQ(Sorted(Entries(list)),
              (std::vector<std::string>{cwd_ + "\\C.RET", "SUB\\X.TXT", "SUB\\Y.TXT"}));
    EXPECT_EQ(dos::CurrentDirectory(0), cwd_);
}

TEST_F(ExpandMasksTest, DriveOfAMaskIsEnteredAndLeft) {
    dos::LoadDriveTable("C=/;D=" + (tmp_ / "sub").string());
    std::string cwd = *dos::CurrentDirectory(0);
    FileSpecList list;
    // The search on D: comes first, so C:*.RET can find C.RET only if the current directory of C:
    // is still the test's own. The missing drive comes last, so its status 15 is what remains, and
    // the names found before it are kept.
    list.AddMask("D:\\X.*");
    list.AddMask("C:*.RET");  // the current directory of C:
    list.AddMask("Q:\\*.*");  // no such drive
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 15);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"D:\\", "X", "TXT"}, {"C:", "C", "RET"}}));
    EXPECT_EQ(dos::CurrentDrive(), 3);
    EXPECT_EQ(dos::CurrentDirectory(0), cwd);
}

// Two host directories whose names differ in case alone: after a search in
// another directory the process is back in the one it was in, not its twin.
TEST_F(ExpandMasksTest, TheCwdStaysBesideATwinOfAnotherCase) {
    // The two are separate directories only on a host file system that tells case apart.
    fs::create_directories(tmp_ / "twin");
    fs::create_directories(tmp_ / "TWIN");
    fs::current_path(tmp_ / "twin");
    dos::LoadDriveTable("C=/");
    FileSpecList list;
    list.AddMask(cwd_ + "\\*.RET");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 0);
    // Compared as a host path, because the DOS layer's capitals would give both twins the same
    // name.
    EXPECT_EQ(fs::current_path(), tmp_ / "twin");
    EXPECT_EQ(dos::ResolveExisting(".").host, (tmp_ / "twin").string());
}

TEST_F(ExpandMasksTest, LiteralNamesAndFilesWithoutExtension) {
    FileSpecList list;
    list.AddMask("noext");
    list.AddName("A.REP");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 0);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"", "NOEXT", ""}, {"", "A", "REP"}}));
}

// A file the caller found is kept in its place without a search, even when
// it has gone since: its turn finds that out.
TEST_F(ExpandMasksTest, FoundFilesStayInTheirPlacesUnsearched) {
    FileSpecList list;
    list.AddMask("*.RET");
    list.AddFound("sub\\x.txt");
    // No such file is created by the fixture, so a search for it would find nothing and could not
    // leave status 0.
    list.AddFound("GONE.REP");
    list.AddMask("noext");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 0);
    EXPECT_EQ(Entries(list),
              (std::vector<Entry>{{"", "C", "RET"}, {"SUB\\", "X", "TXT"}, {"", "GONE", "REP"}, {"", "NOEXT", ""}}));
    EXPECT_EQ(dos::CurrentDirectory(0), cwd_);
}

// A name without wildcards in another directory is found by its whole
// path, and a directory or drive that is not there fails as it does for a
// mask.
TEST_F(ExpandMasksTest, LiteralNamesInADirectoryFailAsMasksDo) {
    {
        FileSpecList list;
        list.AddMask("sub\\X.TXT");
        list.ExpandMasks();
        EXPECT_EQ(InitStatus, 0);
        EXPECT_EQ(Entries(list), (std::vector<Entry>{{"SUB\\", "X", "TXT"}}));
        EXPECT_EQ(dos::CurrentDirectory(0), cwd_);
    }
    for (const char* dir : {"nodir\\", "Q:\\"}) {
        FileSpecList literal, mask;
        literal.AddMask(std::string(dir) + "A.REP");
        literal.ExpandMasks();
        // Saved at once, since the next ExpandMasks overwrites the global status.
        const uint16_t literalStatus = InitStatus;
        mask.AddMask(std::string(dir) + "*.REP");
        mask.ExpandMasks();
        EXPECT_EQ(literalStatus, InitStatus) << dir;
        // Without this check, two successes would also pass as equal.
        EXPECT_NE(literalStatus, 0) << dir;
        EXPECT_EQ(dos::CurrentDirectory(0), cwd_);
    }
}

TEST_F(ExpandMasksTest, AMaskWithoutFilesEndsWithStatus2) {
    FileSpecList list;
    list.AddMask("*.RET");
    // Nothing fits this mask, and the expansion ends here: *.REP is not searched, though two files
    // would fit it.
    list.AddMask("*.SPY");
    list.AddMask("*.REP");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 2);
    // The masks stay, followed by the names found for the earlier masks.
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"", "????????", "RET"},
                                                 {"", "????????", "SPY"},
                                                 {"", "????????", "REP"},
                                                 {"", "C", "RET"}}));
    EXPECT_EQ(dos::CurrentDirectory(0), cwd_);
}

TEST_F(ExpandMasksTest, DirectoriesAreNotFound) {
    FileSpecList list;
    // The one thing that fits is the directory dir.rep, so the result is the same as for no match
    // at all.
    list.AddMask("DIR.*");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 2);
}

TEST_F(ExpandMasksTest, MissingDirectorySkipsMasksUntilOneWithItsOwnDirectory) {
    FileSpecList list;
    list.AddMask("NODIR\\*.*");
    list.AddMask("*.REP");  // skipped: the status is still the error
    // A mask with a directory of its own starts afresh and clears the error. The final status is
    // therefore 0, although the first two masks gave no names.
    list.AddMask("SUB\\X.*");
    list.ExpandMasks();
    EXPECT_EQ(InitStatus, 0);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"SUB\\", "X", "TXT"}}));

    FileSpecList last;
    last.AddMask("*.RET");
    // With no later mask to clear it, the 3 for the missing directory remains, and C.RET, found
    // earlier, stays in the list.
    last.AddMask("NODIR\\*.*");
    last.ExpandMasks();
    EXPECT_EQ(InitStatus, 3);
    EXPECT_EQ(Entries(last), (std::vector<Entry>{{"", "C", "RET"}}));
    EXPECT_EQ(dos::CurrentDirectory(0), cwd_);

    FileSpecList nothing;
    nothing.AddMask("NODIR\\*.*");
    nothing.ExpandMasks();
    EXPECT_EQ(InitStatus, 3);
    EXPECT_TRUE(nothing.Empty());
    EXPECT_EQ(nothing.Tail, nullptr);
}

TEST_F(ExpandMasksTest, NoMemoryDropsTheAddedNamesAndKeepsTheMasks) {
    FileSpecList list;
    list.AddMask("*.RET");
    list.AddMask("SUB\\*.TXT");
    // Names found are appended behind the masks, so cutting the list after this entry is what
    // undoes a failed expansion. The checks below want it as Tail again, with nothing linked
    // behind it.
    FileSpec* lastMask = list.Tail;
    {
        ProbeGuard guard(3);  // C.RET (entry, dir), then SUB\?.TXT's entry fails
        list.ExpandMasks();
    }
    EXPECT_EQ(InitStatus, 8);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{"", "????????", "RET"}, {"SUB\\", "????????", "TXT"}}));
    EXPECT_EQ(list.Tail, lastMask);
    EXPECT_EQ(lastMask->Next, nullptr);
    EXPECT_EQ(dos::CurrentDirectory(0), cwd_);
}

}  // namespace
}  // namespace zav
