/*
 * Checks dos::TextFile by its return codes and by the exact bytes it leaves on the host. Host
 * files lie under root / "Game", often in mixed case, and are opened by DOS names in another case,
 * so name lookup is tested along with line handling. Expected lines are read back through
 * ReadAllLines, and written files are compared whole only after Close. The size limit test runs in
 * a child process and gets its error code back as the exit code.
 */
#include "dos/textfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "dos/error.h"
#include "dostree.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;
using V = std::vector<std::string>;

using TextFiles = DosTree;

// Loops on Eof rather than on a ReadLine error, because reading past the end also returns 0.
V ReadAllLines(const std::string& dosPath) {
    dos::TextFile t;
    EXPECT_EQ(t.Reset(dosPath), 0);
    V lines;
    while (!t.Eof()) {
        std::string line;
        EXPECT_EQ(t.ReadLine(line), 0);
        lines.push_back(line);
    }
    // Preset to a non-empty text, so the check below proves that ReadLine clears the string at the
    // end.
    std::string after = "unchanged";
    EXPECT_EQ(t.ReadLine(after), 0);  // at the end: empty, no error
    EXPECT_EQ(after, "");
    EXPECT_EQ(t.Close(), 0);
    return lines;
}

TEST_F(TextFiles, LineEndsCtrlZAndLongLines) {
    const std::string x300(300, 'x'), x255(255, 'x');
    std::string crlfAcrossBuffers = "abcde\r\n";  // puts a CR at the last byte of the first buffer
    V crlfLines = {"abcde"};
    // Each CR falls at an offset ending in 5 (5, 15, 25 and so on). The text is 7 + 6600 * 10 =
    // 66,007 bytes, so offset 65,535 is a CR and its LF is at 65,536.
    for (int i = 0; i < 6600; ++i) {
        crlfAcrossBuffers += "12345678\r\n";
        crlfLines.push_back("12345678");
    }
    // In the mixed case LF CR is not a pair: LF ends "b" and the CR ends an empty line. The binary
    // case gives its length, 6, because its first byte is NUL and would otherwise end the string.
    struct Case {
        const char* what;
        std::string bytes;
        V lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed and empty lines", "a\r\n\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {"last line without an end", "a\r\nlast", {"a", "last"}},
        {"no line end at all", "only", {"only"}},
        {"empty file", "", {}},
        {"one empty line", "\r\n", {""}},
        {"Ctrl-Z ends the file", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
        {"Ctrl-Z first", "\x1a" "abc", {}},
        {"cut at 255, rest skipped", x300 + "\r\nnext\r\n", {x255, "next"}},
        {"10,000 characters", std::string(10000, 'y') + "\r\ntail", {std::string(255, 'y'), "tail"}},
        {"100,000 characters, no end", std::string(100000, 'z'), {std::string(255, 'z')}},
        {"binary bytes", std::string("\0\xfe\x01\xff\t\x1b", 6) + "\r\n", {std::string("\0\xfe\x01\xff\t\x1b", 6)}},
        {"CR LF split by the buffer", crlfAcrossBuffers, crlfLines},
    };
    for (const auto& c : cases) {
        WriteFile(root / "Game/Lines.Txt", c.bytes);
        EXPECT_EQ(ReadAllLines("LINES.TXT"), c.lines) << c.what;
    }
}

TEST_F(TextFiles, WritingEndsLinesWithCrLf) {
    dos::TextFile t;
    ASSERT_EQ(t.Rewrite("OUT.TXT"), 0);
    EXPECT_EQ(t.WriteLine("one"), 0);
    EXPECT_EQ(t.Write("tw"), 0);
    EXPECT_EQ(t.Write("o"), 0);
    // Write adds no line end, so "tw", "o" and this empty WriteLine together make the one line
    // "two".
    EXPECT_EQ(t.WriteLine(""), 0);
    EXPECT_EQ(t.WriteLine("\xfe end"), 0);
    std::string line;
    EXPECT_EQ(t.ReadLine(line), dos::kFileNotOpenForInput);
    EXPECT_TRUE(t.Eof());
    ASSERT_EQ(t.Close(), 0);
    EXPECT_EQ(ReadFile(root / "Game/out.txt"), "one\r\ntwo\r\n\xfe end\r\n");

    // Many buffers' worth, over an existing file of another case.
    std::string want;
    ASSERT_EQ(t.Rewrite("config.ZAV"), 0);
    // The lines add up to 228,890 bytes, all of which must arrive in order.
    for (int i = 0; i < 20000; ++i) {
        std::string l = "line " + std::to_string(i);
        ASSERT_EQ(t.WriteLine(l), 0);
        want += l + "\r\n";
    }
    ASSERT_EQ(t.Close(), 0);
    EXPECT_EQ(ReadFile(root / "Game/Config.zav"), want);
    // The file keeps its old spelling, Config.zav; a second one in another case would be found
    // here.
    EXPECT_FALSE(fs::exists(root / "Game/config.zav"));

    ASSERT_EQ(t.Reset("CONFIG.ZAV"), 0);
    EXPECT_EQ(t.Write("x"), dos::kFileNotOpenForOutput);
    ASSERT_EQ(t.Close(), 0);
    EXPECT_EQ(t.Close(), dos::kFileNotOpen);
    EXPECT_EQ(t.Write("x"), dos::kFileNotOpen);
    EXPECT_EQ(t.ReadLine(line), dos::kFileNotOpen);
}

TEST_F(TextFiles, AppendDropsTheEndMark) {
    // If the Ctrl-Z stayed, "new" would stand behind it and reading would stop after "old".
    WriteFile(root / "Game/Log.Txt", "old\r\n\x1a");
    dos::TextFile t;
    ASSERT_EQ(t.Append("LOG.TXT"), 0);
    ASSERT_EQ(t.WriteLine("new"), 0);
    ASSERT_EQ(t.Close(), 0);
    EXPECT_EQ(ReadFile(root / "Game/Log.Txt"), "old\r\nnew\r\n");
    EXPECT_EQ(ReadAllLines("log.txt"), (V{"old", "new"}));
}

TEST_F(TextFiles, OpenFailures) {
    dos::TextFile t;
    EXPECT_EQ(t.Reset("NOPE.TXT"), dos::kFileNotFound);
    EXPECT_EQ(t.Append("NOPE.TXT"), dos::kFileNotFound);
    // A missing directory on the way is told apart from a missing file in an existing one.
    EXPECT_EQ(t.Reset("NOPE\\X.TXT"), dos::kPathNotFound);
    EXPECT_EQ(t.Rewrite("NOPE\\X.TXT"), dos::kPathNotFound);
    EXPECT_EQ(t.Rewrite("Q:\\X.TXT"), dos::kInvalidDrive);
    EXPECT_EQ(t.Reset("SUB"), dos::kAccessDenied);
    EXPECT_EQ(t.Rewrite("SUB"), dos::kAccessDenied);
    EXPECT_FALSE(t.IsOpen());
    EXPECT_TRUE(t.Eof());
}

TEST_F(TextFiles, WriteBeyondTheFileSizeLimit) {
    // SIGXFSZ is left as it is: the platform layer must keep it from ending
    // the process.
    const testsupport::ChildResult r = testsupport::RunInChild([] {
        // The hard limit is lowered too, which an ordinary process cannot raise again, so this
        // must stay in the child.
        rlimit lim{5000, 5000};
        setrlimit(RLIMIT_FSIZE, &lim);
        dos::TextFile t;
        if (t.Rewrite("BIG.TXT")) _exit(1);
        // 1000 lines of 12 bytes make 12,000 against the limit of 5000. The error may come from a
        // WriteLine or, for bytes still held back, from Close, so either code becomes the exit
        // code.
        for (int i = 0; i < 1000; ++i)
            if (int rc = t.WriteLine("0123456789")) _exit(rc);
        _exit(t.Close());
    });
    EXPECT_EQ(r.exitCode, dos::kDiskWriteError);
}

}  // namespace
