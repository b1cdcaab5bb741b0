// zavsetup as a batch file runs it, keys from a pipe: when the keys end in
// the middle of a dialog the program ends by itself and writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/testsupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

class SetupFromAPipe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string cfg = "\r\n1:100/1\r\n" + testsupport::DosPath(dir_.path(), true) + "\r\n\r\n\r\nABC\r\n";
        for (int i = 7; i <= 24; ++i) cfg += "\r\n";
        WriteFile(dir_ / "zav.cfg", cfg);
    }
    testsupport::RunResult Run(const std::string& keys) {
        testsupport::RunOptions o;
        o.cwd = dir_.path();
        o.input = keys;
        return testsupport::Run(testsupport::ProgramPath("zavsetup"), {}, o);
    }
    TempDir dir_;
};

// The welcome key, Down twice to the node list row, Enter.
const std::string kToNodeList = "x\x1b[B\x1b[B\r";

TEST_F(SetupFromAPipe, KeysEndingInsideAnAdditionWriteNothing) {
    const auto r = Run(kToNodeList + "AVega\r2:250/17\rVEG\r");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Thank-You for using Zavorra"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "nodes.ctl"));
}

TEST_F(SetupFromAPipe, KeysEndingInsideAnEditLeaveTheListAndNoTemporaryFile) {
    const std::string list = "1:1/1\r\nOne\r\nONE\r\n\r\nC\r\n";
    WriteFile(dir_ / "nodes.ctl", list);
    const auto r = Run(kToNodeList + "E1\r\x19Other");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::ReadFile(dir_ / "nodes.ctl"), list);
    EXPECT_FALSE(fs::exists(dir_ / "nodes.$$$"));
    EXPECT_FALSE(fs::exists(dir_ / "nodes.bak"));
}

TEST_F(SetupFromAPipe, KeysEndingInsideTheRouteFileWriteNothing) {
    WriteFile(dir_ / "nodes.ctl", "1:1/1\r\nOne\r\nONE\r\n\r\nC\r\n1:1/2\r\nTwo\r\nTWO\r\n\r\nC\r\n");
    const auto r = Run("x\x1b[B\x1b[B\x1b[B\r" "x" "\r\r");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Please select which AKA"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "route.cfg"));
    EXPECT_FALSE(fs::exists(dir_ / "route.$$$"));
}

// The last key typed into a field is not an answer: the field's Enter never
// came. A delete or an edit whose keys end there changes no file, the
// backup of the last change included.
TEST_F(SetupFromAPipe, KeysEndingInsideAFieldChangeNoFile) {
    const std::string list = "1:1/1\r\nOne\r\nONE\r\n\r\nC\r\n";
    const std::string backup = "1:1/9\r\nOld\r\nOLD\r\n\r\nN\r\n";
    for (const std::string keys : {"D1", "E1", "E1\r\r\r\r\x19N"}) {
        SCOPED_TRACE(keys);
        WriteFile(dir_ / "nodes.ctl", list);
        WriteFile(dir_ / "nodes.bak", backup);
        const auto r = Run(kToNodeList + keys);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Thank-You for using Zavorra"), std::string::npos) << r.out;
        EXPECT_EQ(testsupport::ReadFile(dir_ / "nodes.ctl"), list);
        EXPECT_EQ(testsupport::ReadFile(dir_ / "nodes.bak"), backup);
        EXPECT_FALSE(fs::exists(dir_ / "nodes.$$$"));
    }
}

}  // namespace
