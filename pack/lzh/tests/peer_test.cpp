// What we write must be read without complaint by independent LZH tools:
// lhasa (the lha command) and unar.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <map>

#include "archive_fixture.h"
#include "codec_helpers.h"
#include "zav/lzh.h"

namespace zav {
namespace {

using namespace zav::testing;

constexpr const char* kLha = "/usr/bin/lha";
constexpr const char* kUnar = "/usr/bin/unar";
constexpr time_t kFixedTime = 1'000'000'000;  // 2001-09-09, local time of the host

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

testsupport::RunOptions In(const fs::path& dir) {
    testsupport::RunOptions o;
    o.cwd = dir;
    o.timeoutSeconds = 120;
    return o;
}

// Every regular file below dir, by lower-case relative path.
std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) m[Lower(fs::relative(e.path(), dir).string())] = testsupport::ReadFile(e.path());
    return m;
}

class Peers : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        files_ = {
            {"EMPTY.DAT", ""},
            {"ONE.DAT", "Z"},
            {"NOISE.DAT", MakeRandom(100000, 1)},
            {"RUNS.DAT", MakeData(3, 500000, 2)},
            {"ZEROS.DAT", std::string(200000, '\0')},
            {"TEXT.TXT", MakeText(4 << 20, 3)},  // several megabytes: the tree is rebuilt often
            {"MIXED.DAT", MakeData(6, 300000, 4)},
            {"SUB\\NESTED.TXT", MakeText(20000, 5)},
            {"SUB\\DEEPER\\LEAF.TXT", "leaf\r\n"},
        };
        fs::create_directory(Host("in"));
        for (auto& [name, data] : files_) {
            std::string rel = name;
            std::replace(rel.begin(), rel.end(), '\\', '/');
            testsupport::WriteFile(Host("in/" + rel), data);
            // A fixed date makes every archive the same bytes from run to
            // run. It matters for unar: it takes a file that begins with
            // 1F 9D, 1F A0, 1F A1 ... for a compress or freeze file, and an
            // LZH header of a 9-character name is 1F followed by its
            // checksum, which the date changes.
            const timeval times[2] = {{kFixedTime, 0}, {kFixedTime, 0}};
            ASSERT_EQ(utimes(Host("in/" + rel).c_str(), times), 0);
        }
    }
    // Makes the archive from inside in/, with or without directories.
    void MakeArchive(const std::string& archive, uint16_t options) {
        fs::current_path(Host("in"));
        dos::LoadDriveTable("C=/");
        std::vector<std::string> names;
        for (auto& [name, data] : files_) names.push_back(name);
        ASSERT_EQ(Add("..\\" + archive, names, options), 0);
        fs::current_path(work_);
        dos::LoadDriveTable("C=/");
    }
    void ExpectSameFiles(const fs::path& out, bool withDirs) {
        auto got = Files(out);
        ASSERT_EQ(got.size(), files_.size());
        for (auto& [name, data] : files_) {
            std::string rel = withDirs ? name : FileNamePart(name);
            std::replace(rel.begin(), rel.end(), '\\', '/');
            auto it = got.find(Lower(rel));
            ASSERT_NE(it, got.end()) << rel;
            EXPECT_TRUE(it->second == data) << rel << ": " << it->second.size() << " bytes, wanted " << data.size();
        }
    }
    std::map<std::string, std::string> files_;
};

TEST_F(Peers, LhasaTestsAndExtractsOurArchives) {
    if (!fs::exists(kLha)) GTEST_SKIP() << "lhasa (lha) not installed: skipped";
    for (uint16_t options : {uint16_t{0}, lzhStripPaths}) {
        SCOPED_TRACE(options);
        std::string name = options ? "FLAT.LZH" : "DIRS.LZH";
        MakeArchive(name, options);
        std::string host = Host(Lower(name)).string();
        auto t = testsupport::Run(kLha, {"t", host}, In(work_));
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.out.find("rror"), std::string::npos) << t.out;

        fs::path out = Host(options ? "lha-flat" : "lha-dirs");
        fs::create_directory(out);
        auto x = testsupport::Run(kLha, {"xq", host}, In(out));
        EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
        ExpectSameFiles(out, options == 0);

        // Listing shows both methods where they belong.
        auto l = testsupport::Run(kLha, {"v", host}, In(work_));
        EXPECT_NE(l.out.find("-lh0-"), std::string::npos);
        EXPECT_NE(l.out.find("-lh1-"), std::string::npos);
    }
}

TEST_F(Peers, UnarExtractsOurArchives) {
    if (!fs::exists(kUnar)) GTEST_SKIP() << "unar not installed: skipped";
    for (uint16_t options : {uint16_t{0}, lzhStripPaths}) {
        SCOPED_TRACE(options);
        std::string name = options ? "FLAT.LZH" : "DIRS.LZH";
        MakeArchive(name, options);
        fs::path out = Host(options ? "unar-flat" : "unar-dirs");
        fs::create_directory(out);
        auto x = testsupport::Run(kUnar, {"-q", "-D", "-o", out.string(), Host(Lower(name)).string()}, In(work_));
        EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
        ExpectSameFiles(out, options == 0);
    }
}

TEST_F(Peers, SmallArchivesOneByOne) {
    // Each kind alone in its archive, as the packer makes them.
    if (!fs::exists(kLha) && !fs::exists(kUnar)) GTEST_SKIP() << "neither lhasa nor unar installed: skipped";
    int n = 0;
    for (auto& [name, data] : files_) {
        if (name.find('\\') != std::string::npos) continue;
        SCOPED_TRACE(name);
        std::string archive = "P" + std::to_string(++n) + ".ZAV";
        fs::current_path(Host("in"));
        dos::LoadDriveTable("C=/");
        ASSERT_EQ(Add("..\\" + archive, {name}, lzhStripPaths), 0);
        fs::current_path(work_);
        dos::LoadDriveTable("C=/");
        std::string host = Host(Lower(archive)).string();
        if (fs::exists(kLha)) {
            auto p = testsupport::Run(kLha, {"pq", host}, In(work_));
            EXPECT_EQ(p.exitCode, 0) << p.err;
            EXPECT_TRUE(p.out == data) << p.out.size() << " bytes";
        }
        if (fs::exists(kUnar)) {
            fs::path out = Host("u" + std::to_string(n));
            fs::create_directory(out);
            auto x = testsupport::Run(kUnar, {"-q", "-D", "-o", out.string(), host}, In(work_));
            EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
            auto got = Files(out);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(got.begin()->second == data);
        }
    }
}

}  // namespace
}  // namespace zav
