/*
 * Checks how DOS drives and paths lead to host directories and files, against real entries on disk
 * below root. The drive table, the current drive and a current directory for each drive are state
 * of the whole process, so ChangeDirectory, SetCurrentDrive and LoadDriveTable change what later
 * look-ups answer, and the order of lines within a test matters. The current drive's directory is
 * also the process's working directory. Host paths are compared as exact strings, so a result in
 * the wrong letter case fails.
 */
#include "dos/drives.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dos/error.h"
#include "dostree.h"

namespace {

using Drives = DosTree;

// Drives are numbered from 1 for A, so 3 is C and 4 is D. The test starts in Game on C, with D at
// its root; for a drive that is not there CurrentDirectory gives a result that tests false.
TEST_F(Drives, CurrentDriveAndDirectoryFollowTheWorkingDirectory) {
    EXPECT_EQ(dos::CurrentDrive(), 3);
    EXPECT_EQ(dos::CurrentDirectory(), Dos(root / "Game"));
    EXPECT_EQ(dos::CurrentDirectory(4), "D:\\");
    EXPECT_FALSE(dos::CurrentDirectory(5));
    EXPECT_TRUE(dos::DriveExists(3));
    EXPECT_TRUE(dos::DriveExists(4));
    EXPECT_FALSE(dos::DriveExists(1));
    EXPECT_EQ(dos::DriveRoot(4), (root / "d").string());
}

// Names without a drive or leading separator start at Game. Dos gives a full path with its drive,
// so substr(3) cuts the letter, colon and backslash, and the one backslash put back makes a path
// from the current drive's root. d:inbound has no separator after the colon and starts from D's
// current directory, still its root.
TEST_F(Drives, ResolvesNamesWithoutRegardToCase) {
    struct Case {
        std::string dos;
        fs::path host;
    } cases[] = {
        {"SUB\\MIXEDCASE.TXT", root / "Game/Sub/MixedCase.Txt"},
        {"sub/mixedcase.txt", root / "Game/Sub/MixedCase.Txt"},
        {"Sub\\mIxEdCaSe.tXt", root / "Game/Sub/MixedCase.Txt"},  // found only by reading the directory
        {"CONFIG.ZAV", root / "Game/Config.zav"},
        {"ZAV.DAT", root / "Game/zav.dat"},
        {"ZAV.DAT.", root / "Game/zav.dat"},  // DOS ignores a final dot
        {"..\\GAME\\.\\config.ZAV", root / "Game/Config.zav"},
        {Dos(root / "game" / "sub"), root / "Game/Sub"},
        {"\\" + Dos(root / "Game").substr(3) + "/CONFIG.ZAV", root / "Game/Config.zav"},
        {"D:\\INBOUND\\pkt00001.zav", root / "d/Inbound/PKT00001.ZAV"},
        {"d:inbound", root / "d/Inbound"},
        {"D:\\..\\..\\INBOUND", root / "d/Inbound"},  // ".." stops at the root
    };
    for (const auto& c : cases) {
        dos::Resolved r = dos::ResolveExisting(c.dos);
        EXPECT_EQ(r.error, 0) << c.dos;
        EXPECT_TRUE(r.exists) << c.dos;
        EXPECT_EQ(r.host, c.host.string()) << c.dos;
    }
}

TEST_F(Drives, ResolveFailuresGiveDosErrors) {
    // A missing last name is kFileNotFound; a missing or unsuitable directory before it is
    // kPathNotFound. The length 3 given for the name with a NUL keeps all three characters;
    // without it the string would end at A and test a plain missing file.
    struct Case {
        std::string dos;
        int error;
    } cases[] = {
        {"SUB\\NOPE.TXT", dos::kFileNotFound},
        {"NOPE\\X.TXT", dos::kPathNotFound},
        {"CONFIG.ZAV\\X.TXT", dos::kPathNotFound},  // a file is no directory
        {"Q:\\X.TXT", dos::kInvalidDrive},
        {"q:x.txt", dos::kInvalidDrive},
        {std::string("A\0B", 3), dos::kPathNotFound},
    };
    for (const auto& c : cases) {
        dos::Resolved r = dos::ResolveExisting(c.dos);
        EXPECT_EQ(r.error, c.error) << c.dos;
        EXPECT_FALSE(r.exists) << c.dos;
        EXPECT_EQ(r.host, "") << c.dos;
    }
}

// The directories on a path's way are looked up once and remembered; what
// another program does to them meanwhile is still seen: a directory that
// went, one renamed and another made in its place, a file in its place.
TEST_F(Drives, DirectoriesThatChangeUnderARunAreSeen) {
    fs::create_directories(root / "Game/Out");
    testsupport::WriteFile(root / "Game/Out/A.REP", "first");
    const std::string path = "OUT\\A.REP";
    // These look-ups come before any change so that OUT is already remembered when the directory
    // moves.
    ASSERT_EQ(dos::ResolveExisting(path).host, (root / "Game/Out/A.REP").string());
    ASSERT_EQ(dos::ResolveForCreate("OUT\\NEW.REP").host, (root / "Game/Out/new.rep").string());

    fs::rename(root / "Game/Out", root / "Game/Old");
    EXPECT_EQ(dos::ResolveExisting(path).error, dos::kPathNotFound);
    EXPECT_EQ(dos::ResolveForCreate("OUT\\NEW.REP").error, dos::kPathNotFound);

    fs::create_directories(root / "Game/OUT");
    testsupport::WriteFile(root / "Game/OUT/a.rep", "second");
    // Directory and file are now spelt otherwise than at the first look-up, so neither remembered
    // spelling may be used again.
    EXPECT_EQ(dos::ResolveExisting(path).host, (root / "Game/OUT/a.rep").string());
    EXPECT_EQ(dos::ResolveExisting("out\\b.rep").error, dos::kFileNotFound);

    fs::remove_all(root / "Game/OUT");
    testsupport::WriteFile(root / "Game/out", "a file now");
    EXPECT_EQ(dos::ResolveExisting(path).error, dos::kPathNotFound);
    EXPECT_EQ(dos::ResolveExisting("OUT").host, (root / "Game/out").string());
}

TEST_F(Drives, ResolveForCreateReusesAnyCaseElseLowerCase) {
    dos::Resolved r = dos::ResolveForCreate("CONFIG.ZAV");
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.host, (root / "Game/Config.zav").string());

    // The directory part must exist and takes its spelling from the disk; the new last name alone
    // is lowered.
    r = dos::ResolveForCreate("sub\\NEW.MSG");
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.host, (root / "Game/Sub/new.msg").string());

    EXPECT_EQ(dos::ResolveForCreate("NOPE\\NEW.MSG").error, dos::kPathNotFound);
    EXPECT_EQ(dos::ResolveForCreate("Q:\\NEW.MSG").error, dos::kInvalidDrive);
}

TEST_F(Drives, EachDriveKeepsItsCurrentDirectory) {
    // On another drive only that drive's directory changes.
    EXPECT_EQ(dos::ChangeDirectory("D:\\INBOUND"), 0);
    EXPECT_EQ(fs::current_path(), root / "Game");
    EXPECT_EQ(dos::CurrentDirectory(4), "D:\\INBOUND");
    EXPECT_EQ(dos::ResolveExisting("D:PKT00001.ZAV").host, (root / "d/Inbound/PKT00001.ZAV").string());

    // On the current drive it is the working directory.
    EXPECT_EQ(dos::ChangeDirectory("sub"), 0);
    EXPECT_EQ(fs::current_path(), root / "Game/Sub");
    EXPECT_EQ(dos::CurrentDirectory(), Dos(root / "Game/Sub"));
    EXPECT_EQ(dos::ChangeDirectory(".."), 0);
    EXPECT_EQ(fs::current_path(), root / "Game");

    // Changing the drive takes the working directory to where D was left; going back to 3 finds
    // Game again, so C's directory was kept meanwhile.
    EXPECT_EQ(dos::SetCurrentDrive(4), 0);
    EXPECT_EQ(dos::CurrentDrive(), 4);
    EXPECT_EQ(fs::current_path(), root / "d/Inbound");
    EXPECT_EQ(dos::ResolveExisting("PKT00001.ZAV").error, 0);
    EXPECT_EQ(dos::SetCurrentDrive(3), 0);
    EXPECT_EQ(fs::current_path(), root / "Game");

    // 17 is Q, which the table lacks. Failed calls must leave drive and working directory as they
    // were, which the last line checks after four refused directory changes.
    EXPECT_EQ(dos::SetCurrentDrive(17), dos::kInvalidDrive);
    EXPECT_EQ(dos::CurrentDrive(), 3);
    EXPECT_EQ(dos::ChangeDirectory("Q:\\"), dos::kInvalidDrive);
    EXPECT_EQ(dos::ChangeDirectory("NOPE"), dos::kPathNotFound);
    EXPECT_EQ(dos::ChangeDirectory("CONFIG.ZAV"), dos::kPathNotFound);
    EXPECT_EQ(dos::ChangeDirectory(""), dos::kPathNotFound);
    EXPECT_EQ(fs::current_path(), root / "Game");
}

TEST_F(Drives, SavedStateComesBackByTheHostSpelling) {
    // Game and GAME are two directories; the DOS path C:\...\GAME would
    // lead back to the upper-case one.
    fs::create_directories(root / "GAME");
    fs::create_directories(root / "d/inbound");
    // With twins on the disk the exact spelling wins, so D now stands in Inbound and not in the
    // inbound just made.
    ASSERT_EQ(dos::ChangeDirectory("D:\\Inbound"), 0);
    const dos::DriveState saved = dos::SaveDriveState();
    EXPECT_EQ(saved.current, 3);

    ASSERT_EQ(dos::SetCurrentDrive(4), 0);
    ASSERT_EQ(dos::ChangeDirectory("D:\\inbound"), 0);
    ASSERT_EQ(dos::ChangeDirectory("C:\\"), 0);
    dos::RestoreDriveState(saved);
    EXPECT_EQ(dos::CurrentDrive(), 3);
    EXPECT_EQ(fs::current_path(), root / "Game");
    // The inbound twin is empty, so the packet can be found only if D came back to Inbound.
    EXPECT_EQ(dos::ResolveExisting("D:PKT00001.ZAV").host, (root / "d/Inbound/PKT00001.ZAV").string());

    // A directory that went meanwhile leaves its drive at the root.
    ASSERT_EQ(dos::ChangeDirectory("SUB"), 0);
    const dos::DriveState inSub = dos::SaveDriveState();
    ASSERT_EQ(dos::ChangeDirectory(".."), 0);
    fs::rename(root / "Game/Sub", root / "Game/Moved");
    dos::RestoreDriveState(inSub);
    EXPECT_EQ(dos::CurrentDrive(), 3);
    // C's root is the host's root, so the fallback is / and not Game.
    EXPECT_EQ(dos::CurrentDirectory(), "C:\\");
    EXPECT_EQ(fs::current_path(), fs::path("/"));
}

TEST_F(Drives, FullDosPathFoldsDotsAndSeparators) {
    std::string game = Dos(root / "Game");
    EXPECT_EQ(dos::FullDosPath("sub/x.txt"), game + "\\SUB\\X.TXT");
    // From GAME, the two dots drop that name, game puts it back and the single dot adds nothing,
    // which leaves A below it. A full path comes back even for names that do not exist.
    EXPECT_EQ(dos::FullDosPath("..\\game\\.\\a"), game + "\\A");
    EXPECT_EQ(dos::FullDosPath("\\x"), "C:\\X");
    EXPECT_EQ(dos::FullDosPath("d:..\\..\\a"), "D:\\A");
    EXPECT_EQ(dos::FullDosPath("D:"), "D:\\");
    EXPECT_FALSE(dos::FullDosPath("Q:X"));
}

TEST_F(Drives, TableSyntaxAndDefault) {
    dos::LoadDriveTable("");
    for (int d = 1; d <= 26; ++d) EXPECT_EQ(dos::DriveExists(d), d == 3) << d;
    EXPECT_EQ(dos::DriveRoot(3), "/");

    // "X:=" is accepted too, blanks are trimmed, nonsense entries are skipped.
    dos::LoadDriveTable(" c:= / ; e=" + (root / "d").string() + "/ ;junk;1=/tmp;=/");
    EXPECT_TRUE(dos::DriveExists(3));
    EXPECT_EQ(dos::DriveRoot(5), (root / "d").string());
    int count = 0;
    // Of five entries just c and e count: junk has no equals sign, 1 is no letter and the last has
    // nothing before its sign.
    for (int d = 1; d <= 26; ++d) count += dos::DriveExists(d);
    EXPECT_EQ(count, 2);

    // LoadDriveTable without an argument reads this variable; it is removed right after, so that
    // no later test picks it up.
    setenv("ZAV_DRIVES", ("C=/;G=" + root.string()).c_str(), 1);
    dos::LoadDriveTable();
    unsetenv("ZAV_DRIVES");
    // The longest root holding the working directory makes the current drive.
    EXPECT_EQ(dos::CurrentDrive(), 7);
    EXPECT_EQ(dos::CurrentDirectory(), "G:\\GAME");
    EXPECT_EQ(dos::ResolveExisting("C:" + Dos(root / "Game/zav.dat").substr(2)).error, 0);
}

TEST_F(Drives, WorkingDirectoryOutsideEveryDrive) {
    dos::LoadDriveTable("D=" + (root / "d").string());
    EXPECT_FALSE(dos::DriveExists(3));
    // No drive of this table holds Game, so the current drive becomes D and the process is moved
    // to D's root.
    EXPECT_EQ(dos::CurrentDrive(), 4);
    EXPECT_EQ(dos::CurrentDirectory(), "D:\\");
    EXPECT_EQ(fs::current_path(), root / "d");
    EXPECT_EQ(dos::ResolveExisting("C:\\").error, dos::kInvalidDrive);
    EXPECT_EQ(dos::ResolveExisting("INBOUND\\PKT00001.ZAV").error, 0);
}

TEST_F(Drives, VanishedCurrentDirectory) {
    EXPECT_EQ(dos::ChangeDirectory("D:\\INBOUND"), 0);
    fs::remove_all(root / "d/Inbound");
    EXPECT_EQ(dos::ResolveExisting("D:PKT00001.ZAV").error, dos::kPathNotFound);
    EXPECT_EQ(dos::SetCurrentDrive(4), 0);  // falls back to the root
    EXPECT_EQ(dos::CurrentDirectory(), "D:\\");
    EXPECT_EQ(fs::current_path(), root / "d");
}

}  // namespace
