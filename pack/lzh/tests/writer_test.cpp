// Making and updating archives: headers, methods, the sorted merge, member
// replacement, temporaries, commit and roll-back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_fixture.h"
#include "codec_helpers.h"
#include "zav/lzh.h"

namespace zav {
namespace {

using namespace zav::testing;

// Most tests here build an archive from files in the work directory, then list it, extract it or
// compare its raw bytes. Failing updates are checked against a copy of the bytes taken before.
class Writer : public ArchiveTest {
protected:
    // Names come in archive order with duplicates kept, so comparing the result with a list checks
    // the sorting and the replacing as well.
    std::vector<std::string> Names(const std::string& archive) {
        std::vector<std::string> v;
        for (auto& m : List(archive)) v.push_back(m.h.Name.Str());
        return v;
    }
    // The temporaries of an update never stay.
    void ExpectNoTemporaries() {
        for (auto& n : Tree()) {
            EXPECT_EQ(n.find(".)1("), std::string::npos) << n;
            EXPECT_EQ(n.find(".)2("), std::string::npos) << n;
            EXPECT_EQ(n.find(".$$$"), std::string::npos) << n;
        }
    }
};

TEST_F(Writer, CreateArchiveAddsTheExtensionAndNeverOverwrites) {
    {
        // The inner block ends the writer's life before the directory is looked at. An archive
        // created but never added to stays as a file of no bytes, without an end marker.
        auto w = Create("PKT0001");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->ArchiveName.View(), "PKT0001.LZH");
        EXPECT_EQ(w->StartOffset, 0u);
        EXPECT_EQ(w->Created, 1);
        EXPECT_EQ(w->Options, 0);
    }
    EXPECT_EQ(Tree(), std::vector<std::string>{"pkt0001.lzh"});
    EXPECT_EQ(Read("pkt0001.lzh"), "");

    // The host file has mixed case, so both spellings below must be recognised as the existing
    // file. The name has an extension already, and none is added.
    Write("Old.Zav", "precious");
    EXPECT_FALSE(CreateArchive("OLD.ZAV"));
    EXPECT_EQ(InitStatus, kLzhExists);
    EXPECT_FALSE(CreateArchive("old.zav"));
    EXPECT_EQ(InitStatus, kLzhExists);
    EXPECT_EQ(Read("Old.Zav"), "precious");

    // DIR becomes DIR.LZH, and a directory of that name blocks creation just as a file does.
    fs::create_directory(Host("dir.lzh"));
    EXPECT_FALSE(CreateArchive("DIR"));
    EXPECT_EQ(InitStatus, kLzhExists);
    EXPECT_FALSE(CreateArchive("NODIR\\X"));
    EXPECT_EQ(InitStatus, 3);
}

TEST_F(Writer, OpenFindsTheFirstHeaderOrFails) {
    EXPECT_FALSE(OpenArchive("MISSING.LZH"));
    EXPECT_EQ(InitStatus, 2);
    EXPECT_FALSE(OpenForUpdate("MISSING.LZH"));
    EXPECT_EQ(InitStatus, 2);

    // The added zero byte is the end marker, which MakeMember does not supply.
    const std::string member = MakeMember("A.TXT", "abc") + std::string(1, '\0');
    // The signature stands two bytes into a header, so a hit at offset 0 or 1 leaves no room for
    // one. With 2030 bytes in front it covers offsets 2032 to 2036 and is found. With 2044 it
    // covers 2046 to 2050, crosses the limit of 2,048 and is not.
    const struct {
        std::string bytes;
        int status;
        uint32_t start;
    } cases[] = {
        {"", kLzhNoSignature, 0},
        {"-lh0-", kLzhNoSignature, 0},
        {"-lh0-xyzzy", kLzhNoSignature, 0},  // a hit at 0 cannot begin a header
        {"x-lh0-yzzy", kLzhNoSignature, 0},
        {member, 0, 0},
        {std::string(1990, 'M') + member, 0, 1990},
        {std::string(2030, 'M') + member, 0, 2030},  // the signature lies in the first 2,048 bytes
        {std::string(2044, 'M') + member, kLzhNoSignature, 0},
    };
    for (auto& c : cases) {
        Write("T.LZH", c.bytes);
        auto r = OpenArchive("T.LZH");
        // InitStatus must be set on success too: the failing cases before would otherwise leave
        // their code in it.
        EXPECT_EQ(InitStatus, c.status) << c.bytes.size();
        EXPECT_EQ(r != nullptr, c.status == 0);
        if (r) {
            EXPECT_EQ(r->StartOffset, c.start);
        }
    }
    fs::create_directory(Host("d.lzh"));
    EXPECT_FALSE(OpenArchive("D.LZH"));
    EXPECT_EQ(InitStatus, 5);
}

TEST_F(Writer, MembersGetTheirMethodSizesAndHeader) {
    const std::string text = MakeText(30000, 1);
    const std::string noise = MakeRandom(5000, 2);
    Write("EMPTY.TXT", "");
    Write("ONE.BIN", "x");
    Write("RAND.BIN", noise);
    Write("TEXT.TXT", text);
    Write("RUN.BIN", std::string(100000, '\0'));
    // A time well in the past shows that the header takes its date from the file and not from the
    // clock at packing.
    fs::last_write_time(Host("TEXT.TXT"), fs::file_time_type::clock::now() - std::chrono::hours(50));
    // The mask also matches PKT.ZAV, which lies in the same directory. The count of five below
    // shows that the archive does not pack itself.
    ASSERT_EQ(Add("PKT.ZAV", {"*.*"}), 0);
    ExpectNoTemporaries();

    int err = -1;
    auto members = List("PKT.ZAV", &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(members.size(), 5u);
    // In name order, which is the order the members must have in the archive.
    const struct {
        const char* name;
        char method;
        const std::string* data;
    } want[] = {{"EMPTY.TXT", '0', nullptr},
                {"ONE.BIN", '1', nullptr},  // one literal codes in 8 bits: equal size stays -lh1-
                {"RAND.BIN", '0', &noise},
                {"RUN.BIN", '1', nullptr},
                {"TEXT.TXT", '1', &text}};
    // Where the next header must begin. EMPTY.TXT has its data at 0 + 24 + 9 = 33 and no packed
    // bytes, so the header of ONE.BIN starts at 33 and its data at 33 + 24 + 7 = 64. A gap or an
    // overlap between members fails here.
    uint32_t pos = 0;
    for (size_t i = 0; i < 5; ++i) {
        const LzhHeader& h = members[i].h;
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(h.Name.View(), want[i].name);
        EXPECT_EQ(h.MethodDigit(), want[i].method);
        EXPECT_EQ(std::string(h.Method, 5), std::string("-lh") + want[i].method + "-");
        // HeadSize does not count the first two bytes of the header, hence 22 here and 24 in the
        // data position below.
        EXPECT_EQ(h.HeadSize, 22 + h.Name.size());
        EXPECT_EQ(h.Level, 0);
        EXPECT_EQ(h.Attr, 0x20);
        EXPECT_EQ(members[i].dataPos, pos + 24 + h.Name.size());
        uint32_t stamp = 0;
        ASSERT_EQ(dos::GetFileTime(want[i].name, stamp), 0);
        EXPECT_EQ(h.PackedTime(), stamp);
        pos = members[i].dataPos + h.PackedSize;
    }
    EXPECT_EQ(members[0].h.PackedSize, 0u);
    EXPECT_EQ(members[0].h.OrigSize, 0u);
    EXPECT_EQ(members[0].h.Crc, 0);
    EXPECT_EQ(members[1].h.PackedSize, 1u);
    EXPECT_EQ(members[2].h.PackedSize, 5000u);
    EXPECT_EQ(members[2].h.Crc, CrcOf(noise));
    EXPECT_LT(members[3].h.PackedSize, 3000u);
    EXPECT_LT(members[4].h.PackedSize, 15000u);
    EXPECT_EQ(members[4].h.Crc, CrcOf(text));
    // The end marker follows the last member and nothing else.
    std::string bytes = Read("pkt.zav");
    ASSERT_EQ(bytes.size(), pos + 1);
    EXPECT_EQ(bytes.back(), '\0');

    // Extraction goes to a directory of its own, so the source files stay for comparison and
    // cannot be mistaken for extracted ones.
    fs::create_directory(Host("out"));
    fs::current_path(Host("out"));
    // The drive table is loaded after each change of directory in these tests and before any DOS
    // name is used again.
    dos::LoadDriveTable("C=/");
    ASSERT_EQ(ExtractAll("..\\PKT.ZAV"), 0);
    // This reads relative to the current directory, now out, where the fixture's Read looks in the
    // work directory.
    EXPECT_EQ(testsupport::ReadFile("text.txt"), text);
    EXPECT_EQ(testsupport::ReadFile("rand.bin"), noise);
    EXPECT_EQ(testsupport::ReadFile("run.bin"), std::string(100000, '\0'));
    EXPECT_EQ(testsupport::ReadFile("empty.txt"), "");
    EXPECT_EQ(testsupport::ReadFile("one.bin"), "x");
    uint32_t in = 0, out = 0;
    ASSERT_EQ(dos::GetFileTime("TEXT.TXT", out), 0);
    ASSERT_EQ(dos::GetFileTime("..\\TEXT.TXT", in), 0);
    EXPECT_EQ(out, in);
}

TEST_F(Writer, EqualSizeStaysCompressed) {
    // Look for data whose -lh1- stream is exactly as long as the data.
    std::string data;
    // Noise packs to more than its own size, while a growing run of one letter in front packs to
    // much less than it adds. Lengthening the run therefore closes the gap step by step, until the
    // sizes meet or the packed one drops below.
    for (uint32_t seed = 1; data.empty() && seed < 200; ++seed) {
        std::string noise = MakeRandom(3000, seed);
        for (size_t k = 0; k < 400; ++k) {
            std::string d = std::string(k, 'a') + noise;
            size_t packed = Lh1Encode(d).size();
            if (packed == d.size()) {
                data = d;
                break;
            }
            // The packed size has passed the equal point without hitting it, so a longer run will
            // not help and the next seed is tried.
            if (packed < d.size()) break;
        }
    }
    ASSERT_FALSE(data.empty()) << "no data of equal packed size found";
    Write("EQUAL.BIN", data);
    Write("LONGER.BIN", MakeRandom(3000, 999));
    ASSERT_EQ(Add("E.LZH", {"EQUAL.BIN", "LONGER.BIN"}), 0);
    auto m = List("E.LZH");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].h.MethodDigit(), '1');
    EXPECT_EQ(m[0].h.PackedSize, data.size());
    EXPECT_EQ(m[1].h.MethodDigit(), '0');
    EXPECT_EQ(m[1].h.PackedSize, 3000u);
    // The stored member leaves nothing of the longer attempt behind.
    EXPECT_EQ(Read("e.lzh").size(), m[1].dataPos + 3000u + 1);
    // With the sources gone, the file read below can only come from the archive. A source left in
    // place would also keep its capital spelling, and equal.bin would not exist.
    fs::remove(Host("EQUAL.BIN"));
    fs::remove(Host("LONGER.BIN"));
    ASSERT_EQ(ExtractAll("E.LZH"), 0);
    EXPECT_EQ(Read("equal.bin"), data);
}

TEST_F(Writer, SameStoredNameIsReplacedInSortedPlace) {
    Write("A.TXT", "first a");
    Write("C.TXT", "first c");
    Write("B.TXT", "first b");
    // The names are given out of order on purpose, as the archive must be sorted whatever the
    // order of the list.
    ASSERT_EQ(Add("P.LZH", {"C.TXT", "A.TXT", "B.TXT"}), 0);
    EXPECT_EQ(Names("P.LZH"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    Write("B.TXT", "second b, longer than before");
    Write("D.TXT", "d");
    // The name in lower case must replace the stored B.TXT instead of adding a second member, and
    // D.TXT must go last although it is listed first.
    ASSERT_EQ(Add("P.LZH", {"D.TXT", "b.txt"}), 0);
    EXPECT_EQ(Names("P.LZH"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    fs::create_directory(Host("out"));
    fs::current_path(Host("out"));
    dos::LoadDriveTable("C=/");
    ASSERT_EQ(ExtractAll("..\\P.LZH"), 0);
    EXPECT_EQ(testsupport::ReadFile("b.txt"), "second b, longer than before");
    EXPECT_EQ(testsupport::ReadFile("a.txt"), "first a");
}

TEST_F(Writer, DirectoriesAreStoredOrStripped) {
    Write("SUB/X.TXT", "new x");
    Write("X.TXT", "old x");
    Write("Y.TXT", "y");
    ASSERT_EQ(Add("P.LZH", {"X.TXT", "Y.TXT", "SUB\\X.TXT"}), 0);
    // This is not plain alphabetical order, in which SUB\X.TXT would come first: names without a
    // directory go before those with one.
    EXPECT_EQ(Names("P.LZH"), (std::vector<std::string>{"X.TXT", "Y.TXT", "SUB\\X.TXT"}));

    // Stripped names with a directory sort after every old member; the old
    // member of that name stays.
    ASSERT_EQ(Add("S.LZH", {"X.TXT", "Y.TXT"}, lzhStripPaths), 0);
    ASSERT_EQ(Add("S.LZH", {"sub/x.txt"}, lzhStripPaths), 0);
    // With lzhStripPaths a stored name is thus not unique in an archive, and code that looks up
    // members by name must allow for two of them.
    EXPECT_EQ(Names("S.LZH"), (std::vector<std::string>{"X.TXT", "Y.TXT", "X.TXT"}));
    // An existing X.TXT would keep its spelling when replaced, and x.txt could not be read below.
    fs::remove(Host("X.TXT"));
    ASSERT_EQ(ExtractAll("S.LZH"), 0);
    EXPECT_EQ(Read("x.txt"), "new x");  // the later member wins
}

TEST_F(Writer, ProgramStubIsDroppedWhenUpdated) {
    Write("A.TXT", MakeText(5000, 3));
    ASSERT_EQ(Add("P.LZH", {"A.TXT"}), 0);
    std::string plain = Read("p.lzh");
    Write("SFX.COM", std::string(1500, 'M') + plain);
    // The answer is "no match" and not a failure to open, so the archive behind the 1500 bytes of
    // stub was found.
    ASSERT_EQ(ExtractAll("SFX.COM", 0, "NOPE.*"), kLzhNoMatch);
    Write("B.TXT", "b");
    ASSERT_EQ(Add("SFX.COM", {"B.TXT"}), 0);
    std::string updated = Read("SFX.COM");  // renamed into place under the spelling it had
    auto m = List("SFX.COM");
    ASSERT_EQ(m.size(), 2u);
    // 24 + 5 is the header length for A.TXT, so the first header now stands at offset 0 and the
    // stub is gone.
    EXPECT_EQ(m[0].dataPos, 24u + 5);
    // The last byte of the old archive is its end marker, which gives way to the next member.
    // Everything before it must be copied byte for byte.
    EXPECT_EQ(updated.substr(0, plain.size() - 1), plain.substr(0, plain.size() - 1));
}

TEST_F(Writer, FailuresBeforeWritingLeaveTheArchiveAsItWas) {
    Write("A.TXT", "a");
    ASSERT_EQ(Add("P.LZH", {"A.TXT"}), 0);
    const std::string before = Read("p.lzh");

    auto w = OpenForUpdate("P.LZH");
    ASSERT_TRUE(w);
    // An empty list is refused before the options are touched, which the check of lzhCompressing
    // below relies on.
    FileSpecList empty;
    w->AddFiles(empty);
    EXPECT_EQ(w->TakeError(), kLzhEmptyList);
    EXPECT_FALSE(w->HasOption(lzhCompressing));  // nothing else happened

    // One mask without a match fails the whole call, even though A.TXT beside it exists. The list
    // has to be resolved completely before anything is written.
    EXPECT_EQ(Add("P.LZH", {"A.TXT", "*.NONE"}), 2);
    EXPECT_EQ(Add("P.LZH", {"MISSING.TXT"}), 2);
    EXPECT_EQ(Add("P.LZH", {"NODIR\\*.*"}), 3);
    EXPECT_EQ(Read("p.lzh"), before);
    ExpectNoTemporaries();
    EXPECT_EQ(Tree(), (std::vector<std::string>{"A.TXT", "p.lzh"}));
}

TEST_F(Writer, HooksAndOptionsDuringAdding) {
    Write("A.TXT", MakeText(10000, 4));
    Write("B.TXT", "b");
    auto w = Create("P.LZH");
    ASSERT_TRUE(w);
    // AddFiles must clear this option and set lzhCompressing, the reverse of what Extract does
    // with the latter.
    w->SetOption(lzhDeleting);
    int announced = 0;
    std::vector<std::string> shown;
    w->SetOnArchive([&](LzhReader&) { ++announced; });
    w->SetOnFile([&](const LzhMember* m, const std::string& name, LzhReader& a) {
        // There is no member yet while a file is being added, so a hook shared with extraction
        // must be ready for null.
        EXPECT_EQ(m, nullptr);
        EXPECT_TRUE(a.HasOption(lzhCompressing));
        shown.push_back(name);
    });
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    w->SetProgress([&](LzhReader&, uint32_t done, uint32_t total) {
        progress.emplace_back(done, total);
        return true;
    });
    std::vector<std::string> asked;
    // This hook is asked before the file is announced: B.TXT is refused here and never reaches the
    // other hook. The header's name is still empty at this point, so a decision by name has to use
    // the first name given.
    w->SetAllowAdd([&](LzhWriter&, const std::string& name, const LzhHeader& h) {
        asked.push_back(name + "|" + h.Name.Str());
        return name != "B.TXT";
    });
    FileSpecList list;
    list.AddMask("*.TXT");
    w->AddFiles(list);
    EXPECT_EQ(w->TakeError(), 0);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(shown, std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(asked, (std::vector<std::string>{"A.TXT|", "B.TXT|"}));
    EXPECT_TRUE(w->HasOption(lzhCompressing));
    EXPECT_FALSE(w->HasOption(lzhDeleting));
    // When adding, a report comes before each block, with the bytes done up to then: 0, 4096 and
    // 8192 of 10000. The total itself is not reported, unlike in extraction, where reports follow
    // the blocks.
    EXPECT_EQ(progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10000}, {4096, 10000}, {8192, 10000}}));
    EXPECT_EQ(Names("P.LZH"), std::vector<std::string>{"A.TXT"});
    // After the commit the object holds no archive.
    EXPECT_FALSE(w->ArchiveFile.IsOpen());
    // The call must end in an error and not touch a closed file. Which code it gives is left open.
    w->Extract("*.*");
    EXPECT_NE(w->TakeError(), 0);
    ExpectNoTemporaries();
}

TEST_F(Writer, ProgressFalseRollsBack) {
    Write("A.TXT", MakeText(10000, 4));
    ASSERT_EQ(Add("P.LZH", {"A.TXT"}), 0);
    const std::string before = Read("p.lzh");
    Write("B.TXT", MakeText(20000, 5));
    auto w = OpenForUpdate("P.LZH");
    ASSERT_TRUE(w);
    // The reports of 0 and 4096 pass and that of 8192 stops the update, when part of B.TXT has
    // been worked on already.
    w->SetProgress([](LzhReader&, uint32_t done, uint32_t) { return done < 8000; });
    FileSpecList list;
    list.AddName("B.TXT");
    w->AddFiles(list);
    EXPECT_EQ(w->TakeError(), kLzhStopped);
    EXPECT_EQ(Read("p.lzh"), before);
    ExpectNoTemporaries();
}

TEST_F(Writer, TheUpdatesOwnFilesAreNeverPacked) {
    Write("A.TXT", "a");
    ASSERT_EQ(Add("PKT.ZAV", {"A.TXT"}), 0);
    // A file with the name of one of the update's temporaries, which the mask in the next step
    // matches.
    Write("PKT.)2(", "left over");
    ASSERT_EQ(Add("PKT.ZAV", {"*.*"}), 0);
    EXPECT_EQ(Names("PKT.ZAV"), std::vector<std::string>{"A.TXT"});
    // The same files reached by a full path must be recognised as well. A.TXT is added a second
    // time, because its stored name now includes the directory and differs from the plain one.
    ASSERT_EQ(Add("PKT.ZAV", {DosPath(work_) + "\\*.*"}), 0);
    auto names = Names("PKT.ZAV");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "A.TXT");
    EXPECT_EQ(names[1], ToUpper(DosPath(work_)) + "\\A.TXT");
    // Named by a path of its own, with a dot at its end as DOS allows.
    ASSERT_EQ(Add("PKT.ZAV", {DosPath(work_) + "\\.\\PKT.)2(."}), 0);
    EXPECT_EQ(Names("PKT.ZAV").size(), 2u);
    ExpectNoTemporaries();
}

TEST_F(Writer, ForeignHeaderBytesAreCopiedUnchanged) {
    // The last argument adds bytes that the writer does not put in its own headers, so rebuilding
    // the header from its fields would lose them.
    const std::string old = MakeMember("OLD.TXT", "old data", '0', UINT32_MAX, 0xFFFF, std::string("U\x01\x02", 3));
    Write("X.LZH", old + std::string(1, '\0'));
    ASSERT_EQ(ExtractAll("X.LZH"), 0);
    EXPECT_EQ(Read("old.txt"), "old data");
    Write("NEW.TXT", "new");
    ASSERT_EQ(Add("X.LZH", {"NEW.TXT"}), 0);
    std::string now = Read("X.LZH");  // the spelling it had
    // Searched for anywhere in the archive, as NEW.TXT sorts first and moves the old member back.
    EXPECT_NE(now.find(old), std::string::npos);
    EXPECT_EQ(Names("X.LZH"), (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
}

TEST_F(Writer, NoMemoryAnywhereGivesCode8AndChangesNothing) {
    Write("A.TXT", MakeText(9000, 6));
    Write("B.TXT", "b");
    ASSERT_EQ(Add("P.LZH", {"A.TXT"}), 0);
    const std::string before = Read("p.lzh");
    static int failAt;
    // Makes exactly one allocation fail. With failAt at 2 the first two calls return false, the
    // third returns true and leaves -1, and later calls only count further down.
    auto probe = [](size_t) { return failAt-- == 0; };
    auto add = [] {
        auto w = OpenForUpdate("P.LZH");
        // The added thousands tell in a failure message which step ran out of memory. The check
        // takes them off again: 10008 % 10000 is 8.
        if (!w) return InitStatus + 10000;
        FileSpecList list;
        if (!list.AddMask("*.TXT")) return InitStatus + 20000;
        w->AddFiles(list);
        return static_cast<int>(w->TakeError());
    };
    bool succeeded = false;
    // Each round lets a later allocation fail, until a run needs no more than k of them and
    // succeeds. Failed runs leave the archive unchanged, so every round starts from the same
    // state.
    for (int k = 0; k < 200 && !succeeded; ++k) {
        failAt = k;
        SetAllocationProbe(probe);
        int rc = add();
        // The probe is taken off before the checks, whose own allocations must not be hit.
        SetAllocationProbe(nullptr);
        // Below zero means that the probe was called more than k times and so did fire.
        if (failAt < 0) {  // an allocation failed
            EXPECT_EQ(rc % 10000, 8) << "allocation " << k << ": " << rc;
            EXPECT_EQ(Read("p.lzh"), before) << k;
            ExpectNoTemporaries();
        } else {
            EXPECT_EQ(rc, 0);
            succeeded = true;
        }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(Names("P.LZH"), (std::vector<std::string>{"A.TXT", "B.TXT"}));

    // Extraction likewise: no files, code 8.
    fs::create_directory(Host("out"));
    fs::current_path(Host("out"));
    dos::LoadDriveTable("C=/");
    succeeded = false;
    for (int k = 0; k < 50 && !succeeded; ++k) {
        failAt = k;
        SetAllocationProbe(probe);
        int rc = ExtractAll("..\\P.LZH");
        SetAllocationProbe(nullptr);
        if (failAt < 0) {
            EXPECT_EQ(rc % 10000, 8) << k << ": " << rc;
            // The directory is not emptied between rounds, so a.txt may stem from an earlier one.
            // B.TXT is the last member, and b.txt must not appear as long as a round fails.
            for (auto& e : fs::directory_iterator(".")) {
                // Only members extracted before the failing one.
                EXPECT_EQ(e.path().filename(), "a.txt") << k;
            }
        } else {
            EXPECT_EQ(rc, 0);
            succeeded = true;
        }
    }
    EXPECT_TRUE(succeeded);
}

// A write that fails half way (the file-size limit reached) rolls the
// archive back to its exact bytes.
TEST_F(Writer, WriteFailureInTheMiddleRollsBack) {
    Write("A.TXT", MakeText(20000, 7));
    Write("B.TXT", MakeRandom(20000, 8));
    ASSERT_EQ(Add("P.LZH", {"A.TXT", "B.TXT"}), 0);
    const std::string before = Read("p.lzh");
    // Random data does not shrink, so C.TXT needs about 60000 bytes and runs into the second
    // limit, which leaves 30000 beyond the old size.
    Write("C.TXT", MakeRandom(60000, 9));
    Write("0.TXT", "zero sorts first");

    // While copying old members (limit below the old archive's size), and
    // while compressing a new file (limit above it).
    for (rlim_t limit : {rlim_t{5000}, rlim_t{before.size() + 30000}}) {
        SCOPED_TRACE(limit);
        // The limit is set in a child process, because a lowered hard limit cannot normally be
        // raised again and would spoil the tests that follow.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // By default this signal ends the process. When it is ignored, the write itself fails
            // and the library has to deal with it.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            int rc = Add("P.LZH", {"*.TXT"});
            // An exit status keeps only 8 bits, so a code of 256 would look like success. _exit
            // leaves without running the exit handlers inherited from the test program.
            _exit(rc > 255 ? 255 : rc);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 101);
        EXPECT_EQ(Read("p.lzh"), before);
        ExpectNoTemporaries();
    }
}

TEST_F(Writer, SeededFileRoundTrips) {
    // A fixed seed gives the same file sizes on each run, so a failure can be repeated.
    std::mt19937 rng(42);
    std::map<std::string, std::string> files;
    for (int i = 0; i < 24; ++i) {
        // The first twelve files have fewer than 200 bytes, and empty ones are possible. The
        // others go up to 149999.
        size_t size = (i < 12) ? rng() % 200 : rng() % 150000;
        std::string name = "F" + std::to_string(i) + ".DAT";
        files[name] = MakeData(static_cast<int>(rng() % 7), size, static_cast<uint32_t>(rng()));
        Write(name, files[name]);
    }
    ASSERT_EQ(Add("R.LZH", {"F*.DAT"}), 0);
    fs::create_directory(Host("out"));
    fs::current_path(Host("out"));
    dos::LoadDriveTable("C=/");
    ASSERT_EQ(ExtractAll("..\\R.LZH"), 0);
    for (auto& [name, data] : files) {
        // Extracted files get lower-case names on the host. A copy is changed, as the key of a map
        // is const.
        std::string lower = name;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(testsupport::ReadFile(lower) == data) << name;
    }
}

}  // namespace
}  // namespace zav
