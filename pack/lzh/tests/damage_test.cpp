// Damaged and hostile archives: each gives its error code and nothing else;
// nothing is written outside the current directory.
#include <gtest/gtest.h>

#include <set>

#include "archive_fixture.h"
#include "codec_helpers.h"
#include "zav/lzh.h"

namespace zav {
namespace {

using namespace zav::testing;

// Builds one small intact archive per test, changes bytes in copies of it, and checks the code
// that extraction or updating gives along with the files left in the directory. SetUp packs two
// files, notes where the header and the data of each member begin, and removes its own files
// again. A test then passes its changed bytes to Try, compares Left with what may remain, and
// calls Clean before the next case; Fix renews a header's checksum when some other fault is to be
// reached.
class Damage : public ArchiveTest {
protected:
    // A small archive of ours: a stored member and a packed one.
    void SetUp() override {
        ArchiveTest::SetUp();
        fs::create_directory(Host("src"));
        text_ = MakeText(9000, 11);
        testsupport::WriteFile(Host("src/a.txt"), "stored member");
        testsupport::WriteFile(Host("src/b.txt"), text_);
        ASSERT_EQ(Add("GOOD.LZH", {"SRC\\A.TXT", "SRC\\B.TXT"}, lzhStripPaths), 0);
        good_ = Read("good.lzh");
        fs::remove_all(Host("src"));
        auto m = List("GOOD.LZH");
        ASSERT_EQ(m.size(), 2u);
        // The tests rely on the second member being packed, since its data must pass through the
        // decoder.
        ASSERT_EQ(m[1].h.MethodDigit(), '1');
        // dataPos points just past a header, so subtracting the header's size gives its start.
        second_ = m[1].dataPos - static_cast<uint32_t>(m[1].h.TotalSize());
        data1_ = m[0].dataPos;
        data2_ = m[1].dataPos;
        first_ = m[0].dataPos - static_cast<uint32_t>(m[0].h.TotalSize());
        fs::remove(Host("good.lzh"));
    }
    // Extracts the bytes as an archive; returns the code.
    int Try(const std::string& bytes, uint16_t options = 0) {
        Write("T.LZH", bytes);
        return ExtractAll("T.LZH", options);
    }
    // What is left besides the archive itself.
    std::vector<std::string> Left() {
        std::vector<std::string> v;
        for (auto& n : Tree())
            if (n != "T.LZH") v.push_back(n);
        return v;
    }
    void Clean() {
        for (auto& e : fs::directory_iterator(work_))
            if (e.path().filename() != "T.LZH") fs::remove_all(e.path());
    }
    static void Fix(std::string& bytes, size_t header) {
        // New checksum for the header at that position.
        unsigned sum = 0;
        size_t h = static_cast<uint8_t>(bytes[header]);
        // Sums as many bytes from offset 2 as the size byte says, and stops early if a cut or
        // changed size reaches past the end.
        for (size_t i = header + 2; i < header + 2 + h && i < bytes.size(); ++i) sum += static_cast<uint8_t>(bytes[i]);
        bytes[header + 1] = static_cast<char>(sum);
    }

    std::string text_;
    std::string good_;
    uint32_t second_ = 0, first_ = 0, data1_ = 0, data2_ = 0;
};

TEST_F(Damage, EveryTruncationGivesACodeAndOnlyWholeFiles) {
    // 0 is among them because an archive without its end marker still extracts, so a cut that
    // takes only the last byte is no error.
    const std::set<int> allowed = {0, 10000 + kLzhNoSignature, kLzhBadHeader, kLzhShortRead};
    std::set<size_t> cuts;
    for (size_t cut = 0; cut < good_.size(); ++cut) {
        // Cuts at every byte within 100 of the start, the second header and the end, and elsewhere
        // at every 37th, which keeps the number of extractions down.
        bool nearEdge = cut < 100 || (cut + 100 > second_ && cut < second_ + 100) || cut + 100 > good_.size();
        if (nearEdge || cut % 37 == 0) cuts.insert(cut);
    }
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        int rc = Try(good_.substr(0, cut));
        EXPECT_TRUE(allowed.count(rc)) << "code " << rc;
        // A file may be absent but never partial: whatever is left under a member's name must have
        // its full content.
        for (auto& n : Left()) {
            if (n == "a.txt")
                EXPECT_EQ(Read(n), "stored member");
            else if (n == "b.txt")
                EXPECT_EQ(Read(n), text_);
            else
                ADD_FAILURE() << "left behind: " << n;
        }
        // Past the second header's start something of the packed member is missing, up to the cut
        // that takes just the end marker.
        if (cut > second_ && cut < good_.size() - 1) {
            EXPECT_NE(rc, 0);  // the packed member is short
        }
        Clean();
    }
}

TEST_F(Damage, HeaderFaultsAreCaughtBeforeAnythingIsWritten) {
    // Most of the changes are followed by Fix, so that the checksum is right and the named fault
    // itself has to be caught.
    auto change = [&](auto f) {
        std::string b = good_;
        f(b);
        return b;
    };
    const size_t s = second_;
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"checksum of the second header", change([&](std::string& b) { b[s + 1] ^= 0x55; }), kLzhBadHeader},
        {"hyphen at offset 2", change([&](std::string& b) { b[s + 2] = 'x', Fix(b, s); }), kLzhBadHeader},
        {"hyphen at offset 6", change([&](std::string& b) { b[s + 6] = 'x', Fix(b, s); }), kLzhBadHeader},
        {"level 1", change([&](std::string& b) { b[s + 20] = 1, Fix(b, s); }), kLzhBadHeader},
        {"level 2", change([&](std::string& b) { b[s + 20] = 2, Fix(b, s); }), kLzhBadHeader},
        {"name of 255 bytes", change([&](std::string& b) { b[s + 21] = '\xff', Fix(b, s); }), kLzhBadHeader},
        {"name past the header", change([&](std::string& b) { b[s + 21] = 6, Fix(b, s); }), kLzhBadHeader},
        {"header size below 22", change([&](std::string& b) { b[s] = 10, Fix(b, s); }), kLzhBadHeader},
        {"header size past the file", change([&](std::string& b) {
             // Leaves 30 bytes from the second header's start, whereas its size byte then claims
             // 255.
             b.resize(s + 30);
             b[s] = '\xff';
         }),
         kLzhBadHeader},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Try(c.bytes), c.code);
        // Each fault is in the second header, yet even the first member must not be written, so
        // the headers have to be read through before extraction begins.
        EXPECT_EQ(Left(), std::vector<std::string>{});
        Clean();
    }
}

TEST_F(Damage, DataFaults) {
    const uint32_t d1 = data1_, d2 = data2_;
    const size_t h1 = first_, h2 = second_;
    auto change = [&](auto f) {
        std::string b = good_;
        f(b);
        return b;
    };
    // Low byte first, as the header stores its sizes: the packed size at offset 7 and the unpacked
    // one at 11.
    auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    const struct {
        const char* what;
        std::string bytes;
        int code;
        // The files expected to remain. After a wrong CRC the file stays; after an unknown method
        // or a short read nothing of that member stays. A member after the failing one is not
        // extracted.
        std::vector<std::string> left;
    } cases[] = {
        {"CRC of the stored member", change([&](std::string& b) { b[d1 + 2] ^= 1; }), kLzhBadCrc, {"a.txt"}},
        {"CRC of the packed member", change([&](std::string& b) { b[d2 + 100] ^= 0x10; }), kLzhBadCrc,
         {"a.txt", "b.txt"}},
        {"method -lh5-", change([&](std::string& b) { b[h2 + 5] = '5', Fix(b, h2); }), kLzhUnknownMethod, {"a.txt"}},
        {"method -lzs-", change([&](std::string& b) { b[h1 + 4] = 'z', b[h1 + 5] = 's', Fix(b, h1); }),
         kLzhUnknownMethod, {}},
        {"method -pm1-", change([&](std::string& b) { b[h2 + 3] = 'p', b[h2 + 4] = 'm', Fix(b, h2); }),
         kLzhUnknownMethod, {"a.txt"}},
        {"stored size far beyond the file", change([&](std::string& b) { put32(b, h1 + 11, 0xFFFFFF00u), Fix(b, h1); }),
         kLzhShortRead, {}},
        {"packed size far beyond the file", change([&](std::string& b) { put32(b, h2 + 7, 0xFFFFFF00u), Fix(b, h2); }),
         0, {"a.txt", "b.txt"}},
        {"unpacked size far beyond the data", change([&](std::string& b) { put32(b, h2 + 11, 0xFFFFFF00u), Fix(b, h2); }),
         kLzhShortRead, {"a.txt"}},
        // The next header is then looked for inside the packed data.
        {"packed size short", change([&](std::string& b) { put32(b, h2 + 7, 100), Fix(b, h2); }), kLzhBadHeader,
         {}},
        {"garbage after the end marker", good_ + "garbage", 0, {"a.txt", "b.txt"}},
        {"no end marker", good_.substr(0, good_.size() - 1), 0, {"a.txt", "b.txt"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A packed size past the end of the file is no error in itself, since the decoder stops
        // once it has the unpacked size.
        EXPECT_EQ(Try(c.bytes), c.code);
        EXPECT_EQ(Left(), c.left);
        Clean();
    }
}

TEST_F(Damage, AFailingMemberNeverDestroysAnExistingFile) {
    std::string b = good_;
    b[second_ + 5] = '9';
    Fix(b, second_);
    Write("b.txt", "keep me");
    EXPECT_EQ(Try(b), kLzhUnknownMethod);
    EXPECT_EQ(Read("b.txt"), "keep me");

    // A member that runs out of data half way.
    b = good_.substr(0, second_ + 200);
    EXPECT_EQ(Try(b), kLzhShortRead);
    EXPECT_EQ(Read("b.txt"), "keep me");
    // The list shows that no partial or temporary file stays beside the kept one.
    EXPECT_EQ(Left(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A directory or a read-only file of a member's name is never replaced;
// nothing of the member is left beside it.
TEST_F(Damage, AMemberNeverTakesTheNameOfADirectoryOrAReadOnlyFile) {
    for (const bool directory : {true, false}) {
        SCOPED_TRACE(directory ? "directory" : "read-only file");
        Clean();
        if (directory) {
            fs::create_directory(Host("A.TXT"));
        } else {
            Write("A.TXT", "keep me");
            fs::permissions(Host("A.TXT"), fs::perms::owner_read);
        }
        EXPECT_EQ(Try(good_), kLzhCannotCreate);
        EXPECT_EQ(Left(), (std::vector<std::string>{directory ? "A.TXT/" : "A.TXT"}));
        if (!directory) {
            EXPECT_EQ(Read("A.TXT"), "keep me");
        }
        fs::permissions(Host("A.TXT"), fs::perms::owner_all);
    }
}

TEST_F(Damage, AHookMayGoOnAfterAFailingMember) {
    std::string b = good_;
    // The first header is at offset 0, so this turns its method into -lzs-.
    b[4] = 'z', b[5] = 's';
    Fix(b, 0);
    Write("T.LZH", b);
    auto r = OpenArchive("T.LZH");
    ASSERT_TRUE(r);
    std::vector<int> codes;
    // Called after a failed member as well as a good one. Returning true lets extraction go on,
    // and the error is then no longer reported at the end.
    r->SetAfterExtract([&](LzhReader& a, const LzhMember&, const std::string&) {
        codes.push_back(a.ErrorCode);
        return true;
    });
    r->Extract("*.*");
    EXPECT_EQ(r->TakeError(), 0);
    EXPECT_EQ(codes, (std::vector<int>{kLzhUnknownMethod, 0}));
    EXPECT_EQ(Left(), std::vector<std::string>{"b.txt"});
}

TEST_F(Damage, UpdatingADamagedArchiveRollsBack) {
    Write("NEW.TXT", "new");
    for (size_t at : {size_t{1}, size_t{second_} + 1}) {
        std::string b = good_;
        b[at] ^= 0x5A;
        Write("t.lzh", b);
        EXPECT_EQ(Add("T.LZH", {"NEW.TXT"}), kLzhBadHeader);
        // The archive must be as it was, byte for byte, even when the damage lies in the second
        // header.
        EXPECT_EQ(Read("t.lzh"), b);
    }
    // A member whose data runs past the end cannot be copied.
    Write("t.lzh", good_.substr(0, second_ + 100));
    EXPECT_EQ(Add("T.LZH", {"NEW.TXT"}), kLzhShortRead);
    EXPECT_EQ(Read("t.lzh"), good_.substr(0, second_ + 100));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"NEW.TXT", "t.lzh"}));
}

// Stored names that try to leave the current directory.
TEST_F(Damage, NamesNeverEscapeTheCurrentDirectory) {
    fs::create_directories(Host("inner"));
    // Extraction runs one level down, so a name that climbs up with .. would show up beside
    // inner/.
    fs::current_path(Host("inner"));
    // C: is now the root of the host, so absolute names could reach real directories and the
    // checks of /tmp and / below mean something.
    dos::LoadDriveTable("C=/");
    const std::string tag = std::to_string(getpid());
    const std::string tmpName = "EVIL" + tag + ".TXT";
    const struct {
        // A std::string, because one name holds a zero byte; its 15 bytes are given by length, and
        // what follows the zero must be ignored.
        std::string stored;
        const char* flat;    // host path below inner/ without paths, or "" for an error
        const char* nested;  // with lzhRestorePaths
    } cases[] = {
        {"..\\..\\EVIL1.TXT", "evil1.txt", "evil1.txt"},
        {"../../EVIL2.TXT", "evil2.txt", "evil2.txt"},
        {"\\TMP\\" + tmpName, "evil@.txt", "tmp/evil@.txt"},
        {"/tmp/" + tmpName, "evil@.txt", "tmp/evil@.txt"},
        {"C:\\EVIL3.TXT", "evil3.txt", "evil3.txt"},
        {"C:..\\EVIL4.TXT", "evil4.txt", "evil4.txt"},
        {"A\\..\\..\\EVIL5.TXT", "evil5.txt", "a/evil5.txt"},
        {"A\\.\\B\\...\\EVIL6.TXT", "evil6.txt", "a/b/evil6.txt"},
        {"..", "", ""},
        {"...", "", ""},
        {"DIR\\", "", ""},
        {std::string("OK.TXT\0/../../X", 15), "ok.txt", "ok.txt"},
    };
    for (bool restore : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(c.stored + (restore ? " with paths" : " flat"));
            std::string archive = MakeMember(c.stored, "payload") + std::string(1, '\0');
            testsupport::WriteFile(Host("T.ARC"), archive);
            auto r = OpenArchive("..\\T.ARC");
            ASSERT_TRUE(r);
            if (restore) r->SetOption(lzhRestorePaths);
            r->Extract("*.*");
            int rc = r->TakeError();
            std::string want = restore ? c.nested : c.flat;
            // @ in the table stands for the process id, which is not known when the literals are
            // written.
            if (size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, tag);
            if (want.empty()) {
                EXPECT_EQ(rc, kLzhCannotCreate);
                // With no usable file name left, nothing may be made, not even a directory.
                EXPECT_TRUE(fs::is_empty(Host("inner")));
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(testsupport::ReadFile(Host("inner/" + want)), "payload");
            }
            fs::remove_all(Host("inner"));
            fs::create_directories(Host("inner"));
            // Nothing beside the directory we extract into, nor in /tmp or /.
            std::vector<std::string> around;
            for (auto& e : fs::directory_iterator(work_)) around.push_back(e.path().filename());
            std::sort(around.begin(), around.end());
            EXPECT_EQ(around, (std::vector<std::string>{"T.ARC", "inner"}));
            EXPECT_EQ(Outside(), std::vector<std::string>{"work"});
            // Both spellings, since the case of a stored name may or may not have been changed.
            for (const char* p : {"/tmp/", "/TMP/"}) {
                EXPECT_FALSE(fs::exists(p + tmpName));
                EXPECT_FALSE(fs::exists(std::string(p) + "evil" + tag + ".txt"));
            }
            EXPECT_FALSE(fs::exists("/evil3.txt"));
            EXPECT_FALSE(fs::exists("/EVIL3.TXT"));
        }
    }
}

TEST_F(Damage, RandomCorruptionNeverCrashes) {
    std::mt19937 rng(5);
    for (int n = 0; n < 400; ++n) {
        std::string b = good_;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) b[rng() % b.size()] = static_cast<char>(rng());
        // About a third of the time a header gets a valid checksum again, so that damage behind it
        // reaches the later checks instead of ending there.
        if (rng() % 3 == 0) Fix(b, 0);
        if (rng() % 3 == 0) Fix(b, second_);
        // Odd rounds restore paths, so damaged names are tried as directories too.
        int rc = Try(b, (n & 1) ? lzhRestorePaths : 0);
        EXPECT_NE(rc, -1);
        for (auto& left : Left()) {
            if (left == "a.txt" || left == "b.txt") continue;
            // A flipped name byte gives another name; never a directory escape.
            EXPECT_EQ(left.find(".."), std::string::npos) << left;
        }
        Clean();
        EXPECT_EQ(Outside(), std::vector<std::string>{"work"});
    }
}

}  // namespace
}  // namespace zav
