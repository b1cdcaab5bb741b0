// New entries must have names that DOS could make; the file lock stands
// between two programs and goes with its holder.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/lock.h"
#include "dos/replace.h"
#include "dos/textfile.h"
#include "dostree.h"

namespace {

using testsupport::ListDir;
using testsupport::WriteFile;

class Names : public DosTree {};

TEST_F(Names, WhatDosCanMake) {
    for (const char* ok : {"ZAV.CFG", "PKTAB12C.)1(", "LZH00001.$$$", "X.(I)", "A-B_C~1.REP", "1.MSG",
                           "\xE9T\xC9.TXT"}) {
        EXPECT_TRUE(dos::IsValidDosName(ok)) << ok;
    }
    for (const char* bad : {"", "A*.REP", "WHAT?.REP", "ESC\x1B.REP", "BEL\x07", "TWO\nLINES", "TAB\t",
                            "DEL\x7F", "A|B", "A<B", "A>B", "A\"B", "A+B", "A,B", "A;B", "A=B", "A[B]", "A:B"}) {
        EXPECT_FALSE(dos::IsValidDosName(bad)) << bad;
    }
}

TEST_F(Names, NewEntriesWithNamesDosCannotMakeAreRefused) {
    const auto before = ListDir(root / "Game");
    dos::File f;
    EXPECT_EQ(f.Create("A*B.REP"), dos::kPathNotFound);
    EXPECT_EQ(f.CreateNew("WHAT?.REP"), dos::kPathNotFound);
    EXPECT_EQ(f.Create("?"), dos::kPathNotFound);
    dos::TextFile t;
    EXPECT_EQ(t.Rewrite("ESC\x1B[2J.TXT"), dos::kPathNotFound);
    EXPECT_EQ(dos::MakeDirectory("NEW\nDIR"), dos::kPathNotFound);
    EXPECT_EQ(dos::RenameFile("CONFIG.ZAV", "BEL\x07.ZAV"), dos::kPathNotFound);
    EXPECT_EQ(dos::ReplaceFile("CONFIG.ZAV", "A|B.ZAV"), dos::kPathNotFound);
    EXPECT_EQ(ListDir(root / "Game"), before);

    // Host entries of any name are still there to open, rename and delete.
    WriteFile(root / "Game/odd*name", "made by another program");
    EXPECT_EQ(f.OpenRead("ODD*NAME"), 0);
    f.Close();
    EXPECT_EQ(dos::RenameFile("ODD*NAME", "ODDNAME"), 0);
    EXPECT_EQ(dos::DeleteFile("ODDNAME"), 0);
}

TEST_F(Names, ARenameCanPutAnEntryBackUnderItsSpelling) {
    WriteFile(root / "Game/PKTONE11.ZAV", "packet");
    EXPECT_EQ(dos::HostSpelling("pktone11.zav"), "PKTONE11.ZAV");
    EXPECT_EQ(dos::HostSpelling("MISSING.ZAV"), "");
    ASSERT_EQ(dos::RenameFile("PKTONE11.ZAV", "PKTONE11.)1("), 0);
    EXPECT_TRUE(fs::exists(root / "Game/pktone11.)1("));  // new names are lower case
    ASSERT_EQ(dos::RenameFileAs("PKTONE11.)1(", "PKTONE11.ZAV", "PKTONE11.ZAV"), 0);
    EXPECT_TRUE(fs::exists(root / "Game/PKTONE11.ZAV"));
    // A spelling of another name is not taken.
    ASSERT_EQ(dos::RenameFileAs("PKTONE11.ZAV", "OTHER.ZAV", "PKTONE11.ZAV"), 0);
    EXPECT_TRUE(fs::exists(root / "Game/other.zav"));
    EXPECT_FALSE(fs::exists(root / "Game/PKTONE11.ZAV"));
}

TEST_F(Names, ALockIsHeldAgainstOthersAndGoesWithItsHolder) {
    dos::FileLock lock;
    ASSERT_EQ(lock.Acquire("ZAV.LCK", 0), 0);
    EXPECT_TRUE(lock.Held());
    ASSERT_TRUE(fs::exists(root / "Game/zav.lck"));

    // Another holder (another open of the file) waits, then gives up.
    dos::FileLock other;
    EXPECT_EQ(other.Acquire("zav.lck", 100), dos::kLockViolation);
    EXPECT_FALSE(other.Held());
    lock.Release();
    EXPECT_EQ(other.Acquire("ZAV.LCK", 0), 0);
    other.Release();

    // A holder that is killed leaves no lock behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        dos::FileLock held;
        if (held.Acquire("ZAV.LCK", 0) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(lock.Acquire("ZAV.LCK", 0), dos::kLockViolation);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(lock.Acquire("ZAV.LCK", 0), 0);

    // A read-only lock file serves as well; a directory does not.
    lock.Release();
    fs::permissions(root / "Game/zav.lck", fs::perms::owner_read);
    EXPECT_EQ(lock.Acquire("ZAV.LCK", 0), 0);
    lock.Release();
    fs::create_directories(root / "Game/Dir.Lck");
    EXPECT_EQ(lock.Acquire("DIR.LCK", 0), dos::kAccessDenied);
}

}  // namespace
