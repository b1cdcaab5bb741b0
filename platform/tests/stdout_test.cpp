// The standard output device when it is redirected: a pure byte stream that
// a batch file can capture, in the locale's character set, LF line ends, and
// nothing held back at exit.
#include "dos/stdout.h"

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace {

std::string Out(const std::vector<std::string>& steps, const std::string& locale = "C") {
    testsupport::RunOptions o;
    o.env = {{"LC_ALL", locale}};
    auto r = testsupport::Run(SCREENPROBE, steps, o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(StdoutRedirected, Cp437InTheCLocaleUtf8InAUtf8Locale) {
    EXPECT_EQ(Out({"S:\\xFE ZAVPACK"}), "\xFE ZAVPACK\n");
    EXPECT_EQ(Out({"S:\\xFE ZAVPACK"}, "C.UTF-8"), "\u25A0 ZAVPACK\n");
    EXPECT_EQ(Out({"S:\\xC9\\xCD\\xBB caf\\x82"}, "C.UTF-8"), "\u2554\u2550\u2557 caf\u00E9\n");
    // A UTF-8 locale known only by its name still counts as UTF-8.
    EXPECT_EQ(Out({"S:\\xFE"}, "xx_XX.UTF-8"), "\u25A0\n");
}

TEST(StdoutRedirected, LineEndsAreTheHostsOwn) {
    struct {
        std::vector<std::string> steps;
        std::string out;
    } rows[] = {
        {{"s:one\\r\\ntwo\\r\\n"}, "one\ntwo\n"},
        {{"s:split\\r", "s:\\nnext"}, "split\nnext"},  // CR LF across two writes
        {{"s:progress 10%\\r", "s:progress 20%", "S:"}, "progress 10%\rprogress 20%\n"},
        {{"s:lone CR\\r"}, "lone CR\r"},               // written at exit
        {{"s:bare LF\\n"}, "bare LF\n"},
        {{"S:"}, "\n"},
        {{"s:"}, ""},
    };
    for (auto& r : rows) EXPECT_EQ(Out(r.steps), r.out) << r.steps[0];
}

TEST(StdoutRedirected, NothingIsLostWhenTheProgramEndsAtOnce) {
    // x: leaves through exit() in the middle of the steps; text written
    // before must all be there, the unfinished line too.
    auto r = testsupport::Run(SCREENPROBE, {"S:first", "s:no line end", "x:3", "S:never"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "first\nno line end");
}

TEST(StdoutRedirected, HaltAndRunErrorKeepEverythingInOrder) {
    auto h = testsupport::Run(SCREENPROBE, {"S:line", "w:console text", "s:tail", "h:4"});
    EXPECT_EQ(h.exitCode, 4);
    EXPECT_EQ(h.out, "line\nconsole texttail\n");
    auto e = testsupport::Run(SCREENPROBE, {"w:before the error", "e!:101"});
    EXPECT_EQ(e.exitCode, 101);
    EXPECT_EQ(e.out.rfind("before the error\nRuntime error 101", 0), 0u) << e.out;
}

}  // namespace
