// zavsysed as a batch file runs it: no terminal, keys from a pipe or none.
// The standard-output texts and exit codes, the run-time errors on I/O
// failures, and edits typed through the pipe read back byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "empires.h"
#include "testsupport/testsupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kNotFound =
    "\n ZAV.DAT not found, please run this program from within your ZAV directory.\n\n";

testsupport::RunResult Sysed(const TempDir& dir, std::optional<std::string> keys,
                             std::vector<std::string> args = {}) {
    RunOptions o;
    o.cwd = dir.path();
    o.input = std::move(keys);
    return testsupport::Run(testsupport::ProgramPath("zavsysed"), args, o);
}

TEST(ZavsysedRun, MissingEmpireFile) {
    TempDir dir;
    auto r = Sysed(dir, std::nullopt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir / "zav.dat"));  // nothing created
}

TEST(ZavsysedRun, AnEmptyFileGivesNoPickList) {
    TempDir dir;
    WriteFile(dir / "ZAV.DAT", "");
    auto r = Sysed(dir, std::nullopt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Failed to Init PickList,  Status = 1\n");
}

TEST(ZavsysedRun, AReadOnlyFileIsTheRunTimeError) {
    TempDir dir;
    std::string image = sysedtest::Image(sysedtest::Empires(2));
    WriteFile(dir / "ZAV.DAT", image);
    chmod((dir / "ZAV.DAT").c_str(), 0444);
    auto r = Sysed(dir, std::string("\r"));
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, "Runtime error 5\n");
    EXPECT_EQ(sysedtest::Difference(ReadFile(dir / "ZAV.DAT"), image), "");
}

TEST(ZavsysedRun, ADirectoryInThePlaceOfTheFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ZAV.DAT");
    auto r = Sysed(dir, std::nullopt);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, "Runtime error 5\n");
}

TEST(ZavsysedRun, AFileThatIsGoneIsNotFound) {
    TempDir dir;
    std::filesystem::create_symlink(dir / "elsewhere" / "ZAV.DAT", dir / "ZAV.DAT");
    auto r = Sysed(dir, std::nullopt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kNotFound);
}

TEST(ZavsysedRun, WithoutATerminalThereIsNoMouse) {
    TempDir dir;
    WriteFile(dir / "ZAV.DAT", sysedtest::Image(sysedtest::Empires(1)));
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"/N"}}) {
        auto r = Sysed(dir, std::nullopt, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, " Mouse not Installed.\n");
    }
}

TEST(ZavsysedRun, TheEndOfThePipedKeysEndsTheProgram) {
    TempDir dir;
    std::string image = sysedtest::Image(sysedtest::Empires(3));
    WriteFile(dir / "ZAV.DAT", image);
    // Into the second record's screen and out again at the end of the keys:
    // the record is written back as it was.
    auto r = Sysed(dir, std::string("\x1b[B\r"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(sysedtest::Difference(ReadFile(dir / "ZAV.DAT"), image), "");
}

TEST(ZavsysedRun, EditsThroughThePipeByteForByte) {
    TempDir dir;
    auto recs = sysedtest::Empires(30);
    recs[27].Letter = 'a';  // a stored letter that differs from the position
    WriteFile(dir / "ZAV.DAT", sysedtest::Image(recs));
    // End, Enter: the last record. Tab to Spys, 77, Ctrl-Y and a refused
    // 2000000001 left as it was by Tab; Esc Esc.
    std::string keys = "\x1b[F\r\t\t\t77\t\x1b[A\x19" "2000000001\t\x19" "12\t\x1b\x1b";
    auto r = Sysed(dir, keys);
    EXPECT_EQ(r.exitCode, 0);
    recs[29].Spys = 12;
    EXPECT_EQ(sysedtest::Difference(ReadFile(dir / "ZAV.DAT"), sysedtest::Image(recs)), "");
}

}  // namespace
