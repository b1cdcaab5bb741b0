// The two-BBS example plays one turn of traffic both ways, from a copy of
// the shipped game directories, which stay as they are.
#include <gtest/gtest.h>

#include <map>

#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Keys are paths relative to dir, so two snapshots differ when a file is added, removed, renamed
// or changed; directories without files do not show.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = testsupport::ReadFile(e.path());
    }
    return files;
}

TEST(Example, OneTurnOfTrafficBothWays) {
    // Three parents up from pack/tests/example_test.cpp is the directory holding pack, so examples
    // is looked for beside pack.
    const fs::path examples = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
    ASSERT_TRUE(fs::exists(examples / "run.sh")) << examples;
    const auto shipped = Snapshot(examples);
    testsupport::TempDir scratch;
    testsupport::RunOptions o;
    o.timeoutSeconds = 120;
    const testsupport::RunResult r =
        testsupport::Run("/bin/bash", {(examples / "run.sh").string(), scratch.path().string()}, o);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* line : {"\xFE Sending to 1:100/2 (CRASH)\n", "\xFE Sending to 1:100/1 (NORMAL)\n",
                             "(2 packets carried)", "   Extracting: SOL00103.SPY  \n",
                             "   Extracting: VEG00102.RET  \n",
                             "Left in the netmail folders: 0 messages; packets waiting: 0."}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    // The whole listing must match, order included, so an extra file fails as well. Names are
    // lower case here although the run prints SOL00103.SPY.
    const std::vector<std::string> toVega{"sol00101.rep", "sol00102.ret", "sol00103.spy"};
    const std::vector<std::string> toSol{"veg00101.rep", "veg00102.ret"};
    EXPECT_EQ(testsupport::ListDir(scratch / "bbs2/inbound"), toVega);
    EXPECT_EQ(testsupport::ListDir(scratch / "bbs1/inbound"), toSol);
    // The 50 characters are the first line's 49 and its carriage return, so a changed line end
    // fails too.
    EXPECT_EQ(testsupport::ReadFile(scratch / "bbs2/inbound/sol00102.ret").substr(0, 50),
              "Zavorra RET file, turn 1, from 1:100/1 to 1:100/2\r");
    // Compared with the snapshot taken before the run, this catches a script that writes into the
    // shipped directories instead of scratch.
    EXPECT_EQ(Snapshot(examples), shipped);
}

}  // namespace
