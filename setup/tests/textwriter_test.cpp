// TextWriter and the whole-or-nothing writing of small text files.
#include "textwriter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "setup_fixture.h"

using namespace zav::setup;
using setuptest::SetupTest;

namespace {

// Checks a writer that keeps its outcome in a status read with GetStatus, and WriteTextFileWhole,
// which returns its result directly. The cases write, finish with Done and then read the file back
// as bytes, so line ends and untranslated bytes count too. Where the tested call ends the process,
// or has to fail in the middle of writing, it runs in a child and the parent judges the exit code.
class TextWriterTest : public SetupTest {};

TEST_F(TextWriterTest, WritesPlainBytes) {
    TextWriter w("OUT.TXT");
    EXPECT_EQ(w.FileName(), "OUT.TXT");
    EXPECT_EQ(w.GetStatus(), 0);
    w.Create();
    w.PutLine("");
    w.Write("ab");
    w.WriteChar('c');
    w.WriteByte(0xFE);
    w.NewLine();
    w.WriteInt(-32768);
    w.WriteChar(' ');
    w.WriteWord(65535);
    w.WriteChar(' ');
    // The smallest 32-bit value is built by subtraction, because the literal 2147483648 does not
    // fit an int before the minus sign applies.
    w.WriteLong(-2147483647 - 1);
    w.PutTextLine("!");
    EXPECT_EQ(w.GetStatus(), 0);
    EXPECT_EQ(w.Position(), w.Size());
    w.Done();
    EXPECT_EQ(w.GetStatus(), 0);
    EXPECT_EQ(Read("OUT.TXT"), "\r\nabc\xFE\r\n-32768 65535 -2147483648!\r\n");
}

TEST_F(TextWriterTest, AppendAndSeek) {
    Write("OUT.TXT", "12345");
    TextWriter w("OUT.TXT");
    w.OpenAppend();
    EXPECT_EQ(w.Position(), 5u);
    w.Write("6");
    w.SeekTo(0);
    // Seeking back overwrites in place: "123456" becomes "X23456" and keeps its length of six.
    w.Write("X");
    w.Done();
    EXPECT_EQ(Read("OUT.TXT"), "X23456");
    TextWriter again("OUT.TXT");
    again.Create();  // empties it
    again.Done();
    EXPECT_EQ(Read("OUT.TXT"), "");
}

TEST_F(TextWriterTest, FailuresGoToTheStatus) {
    TextWriter w("MISSING.TXT");
    w.Open();
    EXPECT_EQ(w.GetStatus(), 2);
    // A write after a failed open neither throws nor resets the status, and Done does not clear it
    // either.
    w.Write("x");
    EXPECT_NE(w.GetStatus(), 0);
    w.Done();
    EXPECT_NE(w.GetStatus(), 0);
    EXPECT_FALSE(Exists("MISSING.TXT"));
}

// The line operations go through the table, so a writer that changes
// NewLine or Write changes PutLine too.
class UnixWriter : public TextWriter {
public:
    using TextWriter::TextWriter;
    // Goes through the overridden Write, so a line end is counted in writes as well.
    void NewLine() override { Write("\n"); }
    void Write(const std::string& text) override {
        ++writes;
        TextWriter::Write(text);
    }
    int writes = 0;
};

TEST_F(TextWriterTest, LineOperationsGoThroughTheTable) {
    UnixWriter w("OUT.TXT");
    TextWriter& base = w;
    base.Create();
    base.PutLine("a");
    base.PutTextLine("b");
    base.WriteInt(7);
    base.OpenAppend();
    base.Write("c");
    base.Done();
    EXPECT_EQ(Read("OUT.TXT"), "a\nb\n7c");
    // PutLine and PutTextLine make two calls each (text, line end), WriteInt one and the final
    // Write one: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(w.writes, 6);
}

TEST_F(TextWriterTest, TemporaryNames) {
    EXPECT_EQ(TemporaryNameFor("MNODE.CTL"), "MNODE.$$$");
    EXPECT_EQ(TemporaryNameFor("12-19-26.PAP"), "12-19-26.$$$");
    // The dot in the directory A.B is no extension, so the new one is appended to NAME.
    EXPECT_EQ(TemporaryNameFor("C:\\A.B\\NAME"), "C:\\A.B\\NAME.$$$");
}

TEST_F(TextWriterTest, WholeFileOrNothing) {
    EXPECT_EQ(WriteTextFileWhole("MNODE.CTL", {"a", "", "c"}), 0);
    EXPECT_EQ(Read("MNODE.CTL"), "a\r\n\r\nc\r\n");
    EXPECT_FALSE(Exists("mnode.$$$"));
    // An existing file keeps its name's spelling.
    Write("Bbsname.Dat", "old\r\n");
    EXPECT_EQ(WriteTextFileWhole("BBSNAME.DAT", {"new"}), 0);
    EXPECT_EQ(Read("Bbsname.Dat"), "new\r\n");
    EXPECT_EQ(testsupport::ListDir(game()), (std::vector<std::string>{"Bbsname.Dat", "mnode.ctl"}));
    // The temporary file cannot be made: the old file stays.
    std::filesystem::create_directories(game() / "bbsname.$$$");
    EXPECT_NE(WriteTextFileWhole("BBSNAME.DAT", {"newer"}), 0);
    EXPECT_EQ(Read("Bbsname.Dat"), "new\r\n");
}

TEST_F(TextWriterTest, AFullDiskKeepsTheOldFile) {
    Write("MNODE.CTL", "old\r\n");
    const auto result = testsupport::RunInChild(
        [] {
            const int rc = WriteTextFileWhole("MNODE.CTL", {std::string(200, 'x'), std::string(200, 'y')});
            // The result travels as the exit code, 0 only when rc is exactly 101. _Exit leaves at
            // once, without running the exit handlers copied from the test program.
            std::_Exit(rc == 101 ? 0 : 3);
        },
        uint64_t{100});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Read("MNODE.CTL"), "old\r\n");
    EXPECT_FALSE(Exists("mnode.$$$"));
}

}  // namespace

namespace {

TEST_F(TextWriterTest, PositionAndSizeOfAFileNotOpenStopTheProgram) {
    for (bool size : {false, true}) {
        // The error ends the whole process, so each of the two calls needs a child of its own.
        const auto result = testsupport::RunInChild([size] {
            TextWriter w("NEVER.TXT");
            if (size)
                w.Size();
            else
                w.Position();
        });
        EXPECT_EQ(result.exitCode, 103);
        EXPECT_NE(result.out.find("Runtime error 103"), std::string::npos) << result.out;
    }
}

}  // namespace
