/*
 * Checks the make-up and uniqueness of temporary names, the reading of fault settings from the
 * environment, and an abrupt process end watched from outside through a child.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "dos/faults.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "dos/tempname.h"
#include "testsupport/testsupport.h"

namespace {

TEST(TemporaryName, GivesADifferentEightThreeNameEachCall) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string name = dos::TemporaryName("C:\\WORK\\", "LZH", ".$$$");
        // The directory takes 8 characters and LZH three, so the five digits sit at 11 to 15 and
        // the extension starts at 16.
        ASSERT_EQ(name.size(), std::string("C:\\WORK\\LZH00000.$$$").size()) << name;
        EXPECT_EQ(name.substr(0, 11), "C:\\WORK\\LZH") << name;
        EXPECT_EQ(name.substr(16), ".$$$") << name;
        EXPECT_EQ(name.substr(11, 5).find_first_not_of("0123456789"), std::string::npos) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(TemporaryName, KeepsThreeLettersOfThePrefixAndAnEmptyDirectory) {
    const std::string name = dos::TemporaryName("", "ABCDEF", ".TMP");
    EXPECT_EQ(name.substr(0, 3), "ABC");
    // Three letters, five digits and .TMP make 12; nothing goes in front for the empty directory.
    EXPECT_EQ(name.size(), 12u);
}

TEST(FaultSeam, IsTheEnvironmentVariableOrEmpty) {
    unsetenv("ZAV_TEST_SEAM");
    EXPECT_EQ(dos::FaultSeam("ZAV_TEST_SEAM"), "");
    setenv("ZAV_TEST_SEAM", " 3", 1);
    EXPECT_EQ(dos::FaultSeam("ZAV_TEST_SEAM"), " 3");
    unsetenv("ZAV_TEST_SEAM");
}

TEST(FaultSeam, EndAbruptlyFlushesOutputAndRunsNoExitHandler) {
    // EndAbruptly ends its process, so it runs in a child to spare the test program.
    const testsupport::ChildResult o = testsupport::RunInChild([] {
        dos::AddExitHandler([] { dos::StdWrite("handler"); });
        dos::StdWrite("written ");
        dos::EndAbruptly(86);
    });
    EXPECT_EQ(o.exitCode, 86);
    EXPECT_EQ(o.out, "written ");
}

}  // namespace
