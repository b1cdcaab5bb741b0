// zavupgrd run as a sysop runs it: in a game directory, no arguments, no
// terminal. The console text comes out as plain lines on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Run;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kBanner = "\nZAV Upgrade Utility v0.04 to v0.05x and higher.\n\n";

// Shifting the value out puts the least significant byte first on a host of either byte order:
// Le32(5) gives 05 00 00 00.
std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The program gets no path, so the working directory alone decides which CONFIG.ZAV it converts.
RunResult Upgrade(const TempDir& game) {
    testsupport::RunOptions opt;
    opt.cwd = game.path();
    return Run(testsupport::ProgramPath("zavupgrd"), {}, opt);
}

// The same, with the file-size limit at zero (as on a full disk): the
// temporary file can be made, but no byte can be written to it.
RunResult UpgradeWithoutFileSpace(const TempDir& game) {
    testsupport::RunOptions opt;
    opt.cwd = game.path();
    // The word after the script becomes $0, so the program path needs no quoting inside the
    // script. The limit passes through exec, and since the program replaces the shell, the exit
    // code is its own.
    return Run("/bin/sh", {"-c", "ulimit -f 0; exec \"$0\"", testsupport::ProgramPath("zavupgrd")}, opt);
}

// Eight old bytes, then 01 00 01, then zeros up to 1024. oldBytes must hold at least eight bytes:
// a shorter piece would replace eight bytes with fewer and shrink the record.
std::string ExpectedNewRecord(const std::string& oldBytes) {
    std::string rec(1024, '\0');
    rec.replace(0, 8, oldBytes.substr(0, 8));
    rec[8] = 1;
    rec[10] = 1;
    return rec;
}

TEST(Zavupgrd, ConvertsTheOldRecord) {
    TempDir game;
    WriteFile(game / "CONFIG.ZAV", Le32(5) + Le32(7));
    RunResult r = Upgrade(game);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kBanner + "\n\xFE Conversion complete. \n\n");

    std::string rec = ReadFile(game / "CONFIG.ZAV");
    ASSERT_EQ(rec.size(), 1024u);
    // The explicit length 3 keeps the zero in the middle; without it the string would end after
    // the first 01.
    EXPECT_EQ(rec.substr(0, 11), Le32(5) + Le32(7) + std::string("\x01\x00\x01", 3));
    EXPECT_EQ(rec, ExpectedNewRecord(Le32(5) + Le32(7)));
    // Nothing else is left behind, and the file keeps its name.
    EXPECT_EQ(testsupport::ListDir(game.path()), std::vector<std::string>{"CONFIG.ZAV"});
}

TEST(Zavupgrd, TakesOnlyTheFirstEightBytesOfALongerFile) {
    // 9 is the shortest file with a byte to drop; 1023 and 1025 lie on either side of 1024, the
    // one length refused as already converted.
    for (size_t length : {9u, 20u, 1023u, 1025u, 4096u}) {
        TempDir game;
        std::string old;
        // The values run from 0x80 to 0xE0, so no byte is 0 or 1. An old byte carried over past
        // the eighth would differ from the expected record: byte 8 is 0x88 here, but must become
        // 1.
        for (size_t i = 0; i < length; ++i) old += static_cast<char>(0x80 + i % 97);
        WriteFile(game / "config.zav", old);
        RunResult r = Upgrade(game);
        EXPECT_EQ(r.exitCode, 0) << length;
        EXPECT_EQ(ReadFile(game / "config.zav"), ExpectedNewRecord(old)) << length;
        EXPECT_EQ(testsupport::ListDir(game.path()), std::vector<std::string>{"config.zav"}) << length;
    }
}

TEST(Zavupgrd, WithoutTheFileCreatesNothing) {
    TempDir game;
    RunResult r = Upgrade(game);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBanner +
                         "ERROR: CONFIG.ZAV file is not in the current directory. Please run\n"
                         "       this conversion utility from the ZAV directory.\n");
    EXPECT_TRUE(testsupport::ListDir(game.path()).empty());
}

// Every failure leaves the file exactly as it was and no temporary file.
TEST(Zavupgrd, FailuresLeaveTheOldFile) {
    struct Case {
        const char* what;
        std::string old;
        // A directory holding a file takes the temporary file's name, so it can neither be opened
        // for writing nor deleted like a plain file.
        bool tempIsDirectory;
        bool noFileSpace;
        std::string message;
    } cases[] = {
        {"new form already", std::string(1024, '\x55'), false, false,
         "ERROR: CONFIG.ZAV is already in the new format.\n"},
        {"too short", Le32(5) + "\x07", false, false, "ERROR: Could not read CONFIG.ZAV\n"},
        {"empty", "", false, false, "ERROR: Could not read CONFIG.ZAV\n"},
        {"cannot create", Le32(5) + Le32(7), true, false, "ERROR: Could not rewrite CONFIG.ZAV\n"},
        {"cannot write", Le32(5) + Le32(7), false, true, "ERROR: Could not write new CONFIG.ZAV\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        WriteFile(game / "CONFIG.ZAV", c.old);
        std::vector<std::string> listing{"CONFIG.ZAV"};
        if (c.tempIsDirectory) {
            WriteFile(game / "config.$$$" / "keep", "x");
            listing.insert(listing.begin(), "config.$$$");
        }
        // Upper case sorts before lower case in byte order, so CONFIG.ZAV moves back ahead of
        // config.$$$.
        std::sort(listing.begin(), listing.end());
        RunResult r = c.noFileSpace ? UpgradeWithoutFileSpace(game) : Upgrade(game);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, kBanner + c.message);
        EXPECT_EQ(ReadFile(game / "CONFIG.ZAV"), c.old);
        EXPECT_EQ(testsupport::ListDir(game.path()), listing);
    }
}

TEST(Zavupgrd, AFileThatCannotBeOpened) {
    TempDir game;
    // A directory of that name exists but cannot be read as a file, which leads to a different
    // message than a missing file.
    fs::create_directory(game / "CONFIG.ZAV");
    RunResult r = Upgrade(game);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kBanner + "ERROR: Could not open CONFIG.ZAV\n");
    EXPECT_TRUE(fs::is_directory(game / "CONFIG.ZAV"));
}

}  // namespace
