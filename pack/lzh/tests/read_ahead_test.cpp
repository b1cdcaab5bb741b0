// Small members read ahead and decoded on worker threads while Extract
// works through its list: the files (names, bytes, times), every hook call
// with its arguments and in its order, the errors, stops and memory running
// out are as when each member is decoded at its turn.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "archive_fixture.h"
#include "codec_helpers.h"
#include "dos/drives.h"
#include "dos/error.h"
#include "zav/lzh.h"

namespace zav {
namespace {

using namespace zav::testing;

// A member as stored: packed by -lh1- or stored, with its own date and time.
struct Piece {
    std::string name;
    std::string data;
    char method = '1';
};

std::string Member(const Piece& p, int index) {
    const std::string body = p.method == '1' ? Lh1Encode(p.data) : p.data;
    std::string m = MakeMember(p.name, body, p.method, static_cast<uint32_t>(p.data.size()), CrcOf(p.data));
    // A time of its own for each member (seconds in steps of two).
    const uint16_t time = static_cast<uint16_t>(0x6000 + index % 30);
    m[15] = static_cast<char>(time & 0xFF);
    m[16] = static_cast<char>(time >> 8);
    unsigned sum = 0;
    for (size_t i = 2; i < static_cast<size_t>(static_cast<uint8_t>(m[0])) + 2; ++i) sum += static_cast<uint8_t>(m[i]);
    m[1] = static_cast<char>(sum);
    return m;
}

std::string Name(int i) { return "R" + std::to_string(1000 + i) + ".TXT"; }

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Small text members of about a kilobyte, with a few of several blocks.
std::vector<Piece> SmallPieces(int n, int seed = 0) {
    std::vector<Piece> v;
    for (int i = 0; i < n; ++i) {
        const size_t size = i % 11 == 4 ? 9000 + static_cast<size_t>(i) * 13 : 600 + static_cast<size_t>(i) * 7;
        v.push_back({Name(i), MakeText(size, static_cast<uint32_t>(seed + i)), '1'});
    }
    return v;
}

std::string Archive(const std::vector<Piece>& pieces) {
    std::string s;
    for (size_t i = 0; i < pieces.size(); ++i) s += Member(pieces[i], static_cast<int>(i));
    return s + std::string(1, '\0');
}

// A -lh1- member whose packed bytes are spoilt by `spoil`.
std::string Spoilt(const Piece& p, const std::function<void(std::string&)>& spoil) {
    std::string body = Lh1Encode(p.data);
    spoil(body);
    return MakeMember(p.name, body, '1', static_cast<uint32_t>(p.data.size()), CrcOf(p.data));
}

struct Case {
    const char* what = "";
    std::string archive;
    std::vector<std::string> older;  // host names of files there before the extraction
    std::function<bool(const std::string& out)> refuse = nullptr;
    std::function<bool(const std::string& out, uint32_t done)> stop = nullptr;
    bool goOn = true;  // the after-extract hook lets every error pass
    rlim_t fileSizeLimit = 0;  // writes fail beyond it (0: no limit)
};

std::vector<Case> Cases() {
    std::vector<Case> v;
    {
        Case c;
        c.what = "many small members";
        c.archive = Archive(SmallPieces(150));
        v.push_back(c);
    }
    {
        Case c;
        c.what = "older files replaced, some refused";
        c.archive = Archive(SmallPieces(60, 7));
        c.older = {"r1003.txt", "r1010.txt", "r1011.txt", "r1059.txt"};
        c.refuse = [](const std::string& out) { return out.find('7') != std::string::npos; };
        v.push_back(c);
    }
    for (bool goOn : {true, false}) {
        // Packed bytes spoilt in the middle, packed data cut short (the
        // decoder runs out after some blocks), a CRC that does not match,
        // each among sound members, with an older file of the bad CRC's
        // name that stays.
        Case c;
        c.what = goOn ? "damaged members, the extraction goes on" : "a damaged member ends the extraction";
        c.goOn = goOn;
        auto pieces = SmallPieces(40, 3);
        pieces[9].data = MakeText(12000, 99);
        pieces[25].data = MakeText(14000, 98);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const int k = static_cast<int>(i);
            if (i == 9) {
                c.archive += Spoilt(pieces[i], [](std::string& b) {
                    for (size_t j = b.size() / 2; j < b.size() / 2 + 8; ++j) b[j] = static_cast<char>(b[j] ^ 0x5A);
                });
            } else if (i == 25) {
                c.archive += Spoilt(pieces[i], [](std::string& b) { b.resize(b.size() / 2); });
            } else if (i == 31 && goOn) {
                const Piece& p = pieces[i];
                c.archive += MakeMember(p.name, Lh1Encode(p.data), '1', static_cast<uint32_t>(p.data.size()),
                                        static_cast<uint16_t>(CrcOf(p.data) ^ 1));
            } else {
                c.archive += Member(pieces[i], k);
            }
        }
        c.archive += std::string(1, '\0');
        if (goOn) c.older = {"r1031.txt"};
        v.push_back(c);
    }
    for (bool goOn : {true, false}) {
        // The progress hook stops a member of five blocks after its second
        // block; the after-extract hook lets that pass or not.
        Case c;
        c.what = goOn ? "a stop that the after-extract hook lets pass" : "a stop that ends the extraction";
        c.goOn = goOn;
        auto pieces = SmallPieces(30, 5);
        pieces[12].data = MakeText(20000, 77);
        c.archive = Archive(pieces);
        c.stop = [](const std::string& out, uint32_t done) { return out == "R1012.TXT" && done >= 8192; };
        v.push_back(c);
    }
    {
        // Members larger than 64 KB (packed or original) among small ones.
        Case c;
        c.what = "large members mixed in";
        auto pieces = SmallPieces(40, 11);
        pieces[3].data = MakeText(65536, 1);
        pieces[4].data = MakeText(65537, 2);
        pieces[10].data = MakeText(100000, 3);
        pieces[11].data = MakeRandom(65000, 4);  // packs to more than 64 KB
        pieces[20].data = MakeText(70000, 5);
        pieces[21].data = MakeData(4, 60000, 6);
        c.archive = Archive(pieces);
        v.push_back(c);
    }
    {
        Case c;
        c.what = "stored members mixed in";
        auto pieces = SmallPieces(40, 13);
        for (int i : {0, 1, 5, 6, 7, 20, 39}) pieces[static_cast<size_t>(i)].method = '0';
        pieces[6].data.clear();
        pieces[7].data = MakeRandom(70000, 9);
        c.archive = Archive(pieces);
        v.push_back(c);
    }
    {
        // Writes that fail part-way (a file-size limit) for the members of
        // several blocks: each fails at the same block, with error 101.
        Case c;
        c.what = "writes that fail";
        auto pieces = SmallPieces(40, 19);
        for (int i : {2, 3, 17, 30}) pieces[static_cast<size_t>(i)].data = MakeText(9000, i);
        c.archive = Archive(pieces);
        c.fileSizeLimit = 6000;
        v.push_back(c);
    }
    {
        // Members that share a name in some spelling (the later one's file
        // is the one left), and older files in other spellings.
        Case c;
        c.what = "names shared, older files spelt otherwise";
        auto pieces = SmallPieces(30, 23);
        pieces[5].name = "r1002.txt";
        pieces[8].name = "R1002.TXT.";
        pieces[14].name = "R1013.Txt";
        c.archive = Archive(pieces);
        c.older = {"R1010.Txt", "r1011.TXT", "R1020.TXT"};
        v.push_back(c);
    }
    {
        // The archive ends inside the last member's data, with no end marker.
        Case c;
        c.what = "archive cut short";
        auto pieces = SmallPieces(20, 17);
        pieces.back().data = MakeText(9000, 55);
        c.archive = Archive(pieces);
        c.archive.resize(c.archive.size() - 1 - 1500);
        c.goOn = false;
        v.push_back(c);
    }
    return v;
}

class ReadAhead : public ArchiveTest {
protected:
    // Every worker setting: none (each member at its turn), one, three, and
    // as the processors allow; and with files named ahead.
    struct Setting {
        int workers;
        bool nameAhead;
    };
    static constexpr Setting kSettings[] = {{0, false}, {1, false}, {3, false}, {-1, false},
                                            {1, true},  {3, true},  {-1, true}};

    struct Outcome {
        int rc = 0;
        bool endMarkMissing = false;
        std::vector<std::string> log;    // the hook calls with their arguments
        std::vector<std::string> files;  // name, time and bytes of each file there
        int used = 0;
    };

    static inline const fs::file_time_type kOlderTime = fs::file_time_type::clock::now() - std::chrono::hours(24);

    // Extracts the archive in a directory of its own with `workers`.
    Outcome ExtractWith(int workers, const Case& c, const std::string& dir, bool nameAhead = false) {
        Outcome o;
        fs::create_directory(Host(dir));
        // The older files all of one moment, so that the runs' files
        // compare whenever they are made.
        for (const std::string& name : c.older) {
            Write(dir + "/" + name, "older file " + name);
            fs::last_write_time(Host(dir + "/" + name), kOlderTime);
        }
        Write("A.LZH", c.archive);
        EXPECT_EQ(dos::ChangeDirectory(DosPath(Host(dir))), 0);
        auto r = OpenArchive(DosPath(Host("A.LZH")));
        EXPECT_TRUE(r) << InitStatus;
        if (!r) {
            dos::ChangeDirectory(DosPath(work_));
            return o;
        }
        r->SetExtractWorkers(workers);
        r->SetNameAhead(nameAhead);
        std::string current;
        r->SetAllowExtract([&](LzhReader&, const LzhMember& m, const std::string& out) {
            o.log.push_back("allow " + m.Header.Name.Str() + " " + out);
            return !c.refuse || !c.refuse(out);
        });
        r->SetOnFile([&](const LzhMember* m, const std::string& name, LzhReader&) {
            current = name;
            o.log.push_back("show " + (m ? m->Header.Name.Str() : "-") + " " + name);
        });
        r->SetProgress([&](LzhReader& a, uint32_t done, uint32_t total) {
            o.log.push_back("progress " + std::to_string(done) + "/" + std::to_string(total) + " crc " +
                            std::to_string(a.Crc));
            return !c.stop || !c.stop(current, done);
        });
        r->SetAfterExtract([&](LzhReader& a, const LzhMember&, const std::string& out) {
            o.log.push_back("after " + out + " error " + std::to_string(a.ErrorCode) + " new " +
                            std::to_string(a.MadeNewFile));
            return c.goOn || a.ErrorCode == 0;
        });
        struct rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        if (c.fileSizeLimit != 0) {
            const struct rlimit limited = {c.fileSizeLimit, before.rlim_max};
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        r->Extract("*.*");
        setrlimit(RLIMIT_FSIZE, &before);
        o.rc = r->TakeError();
        o.endMarkMissing = r->EndMarkMissing;
        o.used = r->ExtractWorkersUsed();
        r.reset();
        EXPECT_EQ(dos::ChangeDirectory(DosPath(work_)), 0);
        for (auto& e : fs::recursive_directory_iterator(Host(dir))) {
            struct stat st {};
            EXPECT_EQ(stat(e.path().c_str(), &st), 0);
            std::string name = fs::relative(e.path(), Host(dir)).string();
            // Temporaries have names of their own each run: the count of them is what matters.
            if (name.find(".$$$") != std::string::npos) name = "<temporary>";
            o.files.push_back(name + " " + std::to_string(st.st_mtime) + " " +
                              std::to_string(CrcOf(testsupport::ReadFile(e.path()))) + " " +
                              std::to_string(st.st_size));
        }
        std::sort(o.files.begin(), o.files.end());
        return o;
    }
};

TEST_F(ReadAhead, FilesHooksAndResultsAreTheSameWithAndWithoutWorkers) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Outcome first;
        bool haveFirst = false;
        int run = 0;
        for (const Setting& s : kSettings) {
            SCOPED_TRACE(std::to_string(s.workers) + (s.nameAhead ? ", named ahead" : ""));
            Outcome o = ExtractWith(s.workers, c, "O" + std::to_string(run++), s.nameAhead);
            if (s.workers >= 0) {
                EXPECT_EQ(o.used, s.workers);
            }
            if (!haveFirst) {
                first = o;
                haveFirst = true;
                continue;
            }
            EXPECT_EQ(o.rc, first.rc);
            EXPECT_EQ(o.endMarkMissing, first.endMarkMissing);
            EXPECT_EQ(o.log, first.log);
            EXPECT_EQ(o.files, first.files);
        }
        for (int i = 0; i < run; ++i) fs::remove_all(Host("O" + std::to_string(i)));
    }
}

// What the table above must show, seen on the path without workers: the
// faults it holds are really there.
TEST_F(ReadAhead, TheCasesHoldTheirFaults) {
    const std::vector<Case> cases = Cases();
    auto find = [&](const std::string& what) -> const Case& {
        for (const Case& c : cases)
            if (what == c.what) return c;
        ADD_FAILURE() << what;
        return cases.front();
    };
    auto has = [](const std::vector<std::string>& log, const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) != log.end();
    };
    Outcome damaged = ExtractWith(0, find("damaged members, the extraction goes on"), "D");
    EXPECT_EQ(damaged.rc, 0);
    EXPECT_TRUE(has(damaged.log, "after R1025.TXT error " + std::to_string(kLzhShortRead) + " new 0"));
    EXPECT_TRUE(has(damaged.log, "after R1031.TXT error " + std::to_string(kLzhBadCrc) + " new 0"));
    EXPECT_EQ(testsupport::ReadFile(Host("D/r1031.txt")), "older file r1031.txt");
    Outcome ended = ExtractWith(0, find("a damaged member ends the extraction"), "E");
    EXPECT_NE(ended.rc, 0);
    Outcome stopped = ExtractWith(0, find("a stop that ends the extraction"), "S");
    EXPECT_EQ(stopped.rc, kLzhStopped);
    EXPECT_FALSE(has(stopped.log, "show R1013.TXT R1013.TXT"));
    Outcome cut = ExtractWith(0, find("archive cut short"), "C");
    EXPECT_TRUE(cut.endMarkMissing);
    EXPECT_EQ(cut.rc, kLzhShortRead);
    Outcome failed = ExtractWith(0, find("writes that fail"), "W");
    EXPECT_TRUE(has(failed.log, "after R1017.TXT error " + std::to_string(dos::kDiskWriteError) + " new 0"));
    EXPECT_FALSE(fs::exists(Host("W/r1017.txt")));
    EXPECT_TRUE(fs::exists(Host("W/r1018.txt")));
}

// Named ahead, a member's file is there, whole, when its turn comes; not
// one whose name another member shares, nor one whose name a file has.
TEST_F(ReadAhead, AFileIsNamedAheadOnlyWhereItMayBe) {
    auto pieces = SmallPieces(12, 41);
    pieces[6].name = pieces[3].name;
    const std::string archive = Archive(pieces);
    for (bool nameAhead : {false, true}) {
        SCOPED_TRACE(nameAhead);
        const std::string dir = nameAhead ? "N1" : "N0";
        fs::create_directory(Host(dir));
        Write(dir + "/R1009.Txt", "older file");
        Write("N.LZH", archive);
        ASSERT_EQ(dos::ChangeDirectory(DosPath(Host(dir))), 0);
        auto r = OpenArchive(DosPath(Host("N.LZH")));
        ASSERT_TRUE(r);
        r->SetExtractWorkers(1);
        r->SetNameAhead(nameAhead);
        size_t member = 0;
        std::vector<bool> there;  // at each member's first progress report
        r->SetOnFile([&](const LzhMember*, const std::string&, LzhReader&) { member = there.size(); });
        r->SetProgress([&](LzhReader&, uint32_t, uint32_t) {
            if (there.size() == member) {
                bool found = false;
                for (auto& e : fs::directory_iterator(Host(dir)))
                    found = found || (UpperAscii(e.path().filename().string()) == pieces[member].name &&
                                      testsupport::ReadFile(e.path()) == pieces[member].data);
                there.push_back(found);
            }
            return true;
        });
        r->Extract("*.*");
        EXPECT_EQ(r->TakeError(), 0);
        r.reset();
        ASSERT_EQ(dos::ChangeDirectory(DosPath(work_)), 0);
        ASSERT_EQ(there.size(), pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(there[i], nameAhead && i != 3 && i != 6 && i != 9);
        }
        EXPECT_EQ(testsupport::ReadFile(Host(dir + "/R1009.Txt")), pieces[9].data);
    }
}

TEST_F(ReadAhead, NoWorkersForTwoMembersOrFewerNorWithoutSmallPackedOnes) {
    auto used = [&](const std::vector<Piece>& pieces) {
        Write("W.LZH", Archive(pieces));
        auto r = OpenArchive("W.LZH");
        EXPECT_TRUE(r);
        if (!r) return -1;
        r->SetExtractWorkers(3);
        r->Extract("*.*");
        EXPECT_EQ(r->TakeError(), 0);
        return r->ExtractWorkersUsed();
    };
    auto pieces = SmallPieces(3);
    EXPECT_EQ(used(pieces), 3);
    EXPECT_EQ(used({pieces[0], pieces[1]}), 0);
    for (Piece& p : pieces) p.method = '0';
    EXPECT_EQ(used(pieces), 0);
}

// Memory short for any block of the read-ahead or the workers: the members
// go the streaming way with the same files; short for the extraction's own
// blocks: error 8, as without the workers.
TEST_F(ReadAhead, NoMemoryFallsBackToEachMemberAtItsTurn) {
    Write("M.LZH", Archive(SmallPieces(12, 21)));
    auto files = [&] {
        std::vector<std::string> v;
        for (auto& n : Tree())
            if (n != "M.LZH") v.push_back(n + " " + std::to_string(CrcOf(Read(n))));
        return v;
    };
    auto clean = [&] {
        for (auto& e : fs::directory_iterator(work_))
            if (e.path().filename() != "M.LZH") fs::remove_all(e.path());
    };
    ASSERT_EQ(ExtractAll("M.LZH"), 0);
    const std::vector<std::string> reference = files();
    clean();

    static int failAt;
    int fellBack = 0;
    bool succeeded = false;
    for (int k = 0; k < 300 && !succeeded; ++k) {
        SCOPED_TRACE(k);
        auto r = OpenArchive("M.LZH");
        ASSERT_TRUE(r);
        r->SetExtractWorkers(2);
        failAt = k;
        SetAllocationProbe([](size_t) { return failAt-- == 0; });
        r->Extract("*.*");
        SetAllocationProbe(nullptr);
        const int rc = r->TakeError();
        if (failAt >= 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(r->ExtractWorkersUsed(), 2);
            succeeded = true;
        } else if (rc == 0) {
            ++fellBack;
        } else {
            EXPECT_EQ(rc, kLzhNoMemory);
        }
        if (rc == 0) {
            EXPECT_EQ(files(), reference);
        }
        clean();
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(fellBack, 0);
}

// A hook that ends the process (exit, with its handlers, or at once) while
// the workers decode: the process ends with the hook's code.
TEST_F(ReadAhead, AHookMayEndTheProcessWhileTheWorkersDecode) {
    Write("X.LZH", Archive(SmallPieces(60, 31)));
    for (bool abrupt : {false, true}) {
        SCOPED_TRACE(abrupt);
        const testsupport::ChildResult child = testsupport::RunInChild([abrupt] {
            auto r = OpenArchive("X.LZH");
            if (!r) _exit(1);
            r->SetExtractWorkers(3);
            int shown = 0;
            r->SetOnFile([&](const LzhMember*, const std::string&, LzhReader&) {
                if (++shown < 7) return;
                if (abrupt) _exit(43);
                std::exit(42);
            });
            r->Extract("*.*");
            _exit(1);
        });
        EXPECT_EQ(child.exitCode, abrupt ? 43 : 42);
    }
}

}  // namespace
}  // namespace zav
