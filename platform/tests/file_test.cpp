#include "dos/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "dos/error.h"
#include "dos/files.h"
#include "dostree.h"

namespace {

using testsupport::ListDir;
using testsupport::ReadFile;
using V = std::vector<std::string>;

using Files = DosTree;

TEST_F(Files, CreateReusesTheExistingEntryWhateverItsCase) {
    dos::File f;
    ASSERT_EQ(f.Create("CONFIG.ZAV"), 0);
    ASSERT_EQ(f.Write("new", 3), 0);
    EXPECT_EQ(f.HostPath(), (root / "Game/Config.zav").string());
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(ListDir(root / "Game"), (V{".hidden", "Config.zav", "Sub", "zav.dat"}));
    EXPECT_EQ(ReadFile(root / "Game/Config.zav"), "new");

    ASSERT_EQ(f.Create("SUB\\NEWFILE.DAT"), 0);
    f.Close();
    EXPECT_TRUE(fs::exists(root / "Game/Sub/newfile.dat"));

    EXPECT_EQ(f.CreateNew("config.ZAV"), dos::kFileExists);
    EXPECT_EQ(ReadFile(root / "Game/Config.zav"), "new");
    ASSERT_EQ(f.CreateNew("Fresh.Tmp"), 0);
    f.Close();
    EXPECT_TRUE(fs::exists(root / "Game/fresh.tmp"));
}

// A file made unnamed is seen by nobody, nor left by a close, until it is
// published; its name is then new in every spelling, and the layer's own
// look-ups find it at once.
TEST_F(Files, AnUnnamedFileAppearsOnlyWholeAndNeverTakesAName) {
    dos::File f;
    const int made = f.CreateUnnamed("SUB\\");
    if (made == dos::kInvalidFunction) GTEST_SKIP() << "this file system cannot make unnamed files: skipped";
    ASSERT_EQ(made, 0);
    ASSERT_EQ(f.Write("whole", 5), 0);
    EXPECT_EQ(ListDir(root / "Game/Sub"), (V{"MixedCase.Txt"}));
    uint8_t attr = 0;
    EXPECT_EQ(dos::GetFileAttr("SUB\\NEW.TXT", attr), dos::kFileNotFound);  // the index learns of it as well
    ASSERT_EQ(f.Publish("SUB\\NEW.TXT"), 0);
    EXPECT_EQ(f.Publish("SUB\\AGAIN.TXT"), dos::kInvalidHandle);  // named once only
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadFile(root / "Game/Sub/new.txt"), "whole");
    EXPECT_EQ(dos::GetFileAttr("SUB\\NEW.TXT", attr), 0);

    // A name that is there in another spelling, or a directory's, is not
    // taken; closed unnamed, the file is gone.
    for (const char* taken : {"SUB\\MIXEDCASE.TXT", "sub\\new.txt", "SUB"}) {
        ASSERT_EQ(f.CreateUnnamed(""), 0);
        ASSERT_EQ(f.Write("other", 5), 0);
        EXPECT_EQ(f.Publish(taken), dos::kAccessDenied) << taken;
        ASSERT_EQ(f.Close(), 0);
    }
    EXPECT_EQ(ListDir(root / "Game/Sub"), (V{"MixedCase.Txt", "new.txt"}));
    EXPECT_EQ(ListDir(root / "Game"), (V{".hidden", "Config.zav", "Sub", "zav.dat"}));
    EXPECT_EQ(ReadFile(root / "Game/Sub/MixedCase.Txt"), "mixed");

    EXPECT_EQ(f.CreateUnnamed("NOPE\\"), dos::kPathNotFound);
    EXPECT_EQ(f.CreateUnnamed("ZAV.DAT"), dos::kPathNotFound);
    ASSERT_EQ(f.CreateUnnamed("D:\\INBOUND"), 0);
    EXPECT_EQ(f.Publish(Dos(root / "d/Inbound/ELSEWHERE.TXT")), dos::kNotSameDevice);  // the same, by C:
    EXPECT_EQ(f.Publish("NOPE\\X.TXT"), dos::kPathNotFound);
    ASSERT_EQ(f.Publish("D:\\INBOUND\\LATE.TXT"), 0);
    f.Close();
    EXPECT_EQ(ListDir(root / "d/Inbound"), (V{"PKT00001.ZAV", "late.txt"}));

    // A directory that went since files were made in it, or became a file.
    fs::rename(root / "d/Inbound", root / "d/Gone");
    EXPECT_EQ(f.CreateUnnamed("D:\\INBOUND\\"), dos::kPathNotFound);
    testsupport::WriteFile(root / "d/Inbound", "a file now");
    EXPECT_EQ(f.CreateUnnamed("D:\\INBOUND\\"), dos::kPathNotFound);
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(Files, OpenFailuresGiveDosErrors) {
    struct Case {
        std::string path;
        int open, create;
    } cases[] = {
        {"NOPE.DAT", dos::kFileNotFound, 0},
        {"NOPE\\X.DAT", dos::kPathNotFound, dos::kPathNotFound},
        {"ZAV.DAT\\X.DAT", dos::kPathNotFound, dos::kPathNotFound},
        {"Q:\\X.DAT", dos::kInvalidDrive, dos::kInvalidDrive},
        {"SUB", dos::kAccessDenied, dos::kAccessDenied},
        {"", dos::kFileNotFound, dos::kFileNotFound},
    };
    for (const auto& c : cases) {
        dos::File f;
        EXPECT_EQ(f.Open(c.path), c.open) << c.path;
        EXPECT_EQ(f.OpenRead(c.path), c.open) << c.path;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.Create(c.path), c.create) << c.path;
        f.Close();
        fs::remove(root / "Game/nope.dat");
    }
    // Read-only: may be read, not written, replaced or deleted.
    ASSERT_EQ(dos::SetFileAttr("ZAV.DAT", dos::kReadOnly), 0);
    dos::File f;
    EXPECT_EQ(f.Open("ZAV.DAT"), dos::kAccessDenied);
    EXPECT_EQ(f.Create("ZAV.DAT"), dos::kAccessDenied);
    ASSERT_EQ(f.OpenRead("ZAV.DAT"), 0);
    EXPECT_EQ(f.Write("x", 1), dos::kAccessDenied);
    EXPECT_EQ(ReadFile(root / "Game/zav.dat"), "data");
}

TEST_F(Files, ReadSeekSizeTruncate) {
    dos::File f;
    ASSERT_EQ(f.Open("config.zav"), 0);  // "config"
    char buf[16] = {};
    uint32_t n = 0;
    ASSERT_EQ(f.Size(n), 0);
    EXPECT_EQ(n, 6u);
    ASSERT_EQ(f.ReadExact(buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "conf");
    EXPECT_EQ(f.ReadExact(buf, 4), dos::kDiskReadError);  // past the end
    size_t got = 99;
    EXPECT_EQ(f.Read(buf, 4, got), 0);  // at the end: nothing, no error
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(f.Seek(2), 0);
    ASSERT_EQ(f.Read(buf, 10, got), 0);
    EXPECT_EQ(std::string(buf, got), "nfig");
    ASSERT_EQ(f.Position(n), 0);
    EXPECT_EQ(n, 6u);
    ASSERT_EQ(f.Seek(10), 0);  // beyond the end; a write there fills the gap
    ASSERT_EQ(f.Write("!", 1), 0);
    ASSERT_EQ(f.Size(n), 0);
    EXPECT_EQ(n, 11u);
    ASSERT_EQ(f.Seek(3), 0);
    ASSERT_EQ(f.Truncate(), 0);
    ASSERT_EQ(f.Flush(), 0);
    ASSERT_EQ(f.Size(n), 0);
    EXPECT_EQ(n, 3u);

    dos::File moved(std::move(f));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    ASSERT_EQ(moved.Close(), 0);
    EXPECT_EQ(ReadFile(root / "Game/Config.zav"), "con");

    // A closed file answers 103.
    EXPECT_EQ(moved.Close(), dos::kFileNotOpen);
    EXPECT_EQ(moved.Read(buf, 1, got), dos::kFileNotOpen);
    EXPECT_EQ(moved.Write(buf, 1), dos::kFileNotOpen);
    EXPECT_EQ(moved.Seek(0), dos::kFileNotOpen);
    EXPECT_EQ(moved.Size(n), dos::kFileNotOpen);
}

TEST_F(Files, ShortWritesAreWriteErrors) {
    // Over the file-size limit: the write fails with 101 and the process
    // lives on (SIGXFSZ would otherwise end it).
    // The limit is set here rather than by RunInChild, which would ignore
    // the signal itself.
    const int code = testsupport::RunInChild([] {
                         rlimit lim{1000, 1000};
                         setrlimit(RLIMIT_FSIZE, &lim);
                         dos::File f;
                         if (f.Create("BIG.DAT")) _exit(1);
                         std::string block(600, 'x');
                         if (f.Write(block.data(), block.size())) _exit(2);
                         _exit(f.Write(block.data(), block.size()));
                     }).exitCode;
    EXPECT_EQ(code, dos::kDiskWriteError);
    EXPECT_EQ(fs::file_size(root / "Game/big.dat"), 1000u);

    // A full disk.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    dos::File full;
    ASSERT_EQ(full.Open("C:\\DEV\\FULL"), 0);
    EXPECT_EQ(full.Write("x", 1), dos::kDiskWriteError);
}

}  // namespace
