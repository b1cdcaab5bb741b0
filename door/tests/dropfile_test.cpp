// DORINFO1.DEF: its lines into the session, the values derived from them,
// and the ends of a file that is missing or holds a bad number.
#include <gtest/gtest.h>

#include <cstdio>

#include "dos/runtime.h"
#include "testsupport/harness.h"
#include "testsupport/testsupport.h"
#include "zav/door.h"
#include "zav/dropfile.h"

namespace {

using namespace zav;
using testsupport::DosPath;
using testsupport::TempDir;
using testsupport::WriteFile;

// Ends each line with CR LF, the last one too, so a test file has the line ends of a DOS text
// file.
std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Runs the body in a child process with a fresh screen; what the screen
// shows at the end comes back as its standard output.
testsupport::ChildResult InChild(const std::function<void()>& body) {
    // The harness is static because the exit handler reads the screen after the body may have
    // halted the process. A local one would be out of reach for the handler, which captures
    // nothing.
    return testsupport::RunInChild([&] {
        static testsupport::UiHarness h;
        dos::AddExitHandler([] { std::fputs(h.Screen().c_str(), stdout); std::fflush(stdout); });
        body();
    });
}

std::vector<std::string> Standard() {
    return {"the  bbs   place", "JOHN", "o'brien", "COM2", "19200 BAUD,N,8,1", "0",
            "mary ann", "SMITH", "new   york", "3", "100", "45"};
}

// The file is stored under a lower-case name and has a thirteenth line, so this also shows that
// the name is found regardless of case and that a surplus line does no harm.
TEST(DropFile, ReadsTheLinesAndDerivesTheLine) {
    testsupport::UiHarness h;
    TempDir dir;
    WriteFile(dir / "dorinfo1.def", Lines(Standard()) + "extra line\r\n");
    ReadDropFile(DosPath(dir.path()), 1);
    const DoorSession& d = Door();
    EXPECT_EQ(d.BbsName, "The BBS Place");  // ProperText, squeezed, "BBS" in capitals
    EXPECT_EQ(d.SysopFirstName, "John");
    EXPECT_EQ(d.SysopLastName, "O'brien");
    EXPECT_EQ(d.ComPortText, "Com2");
    EXPECT_EQ(d.Port, 1);  // COM2 is FOSSIL port 1
    EXPECT_EQ(d.BaudText, "19200 Baud,N,8,1");
    EXPECT_EQ(d.Baud, 19200);
    EXPECT_EQ(d.Parity, 'N');
    EXPECT_EQ(d.DataBits, 8);
    EXPECT_EQ(d.StopBits, 1);
    // 0x03 is all that 8 data bits, no parity and one stop bit add; 19200 adds nothing in the
    // upper bits.
    EXPECT_EQ(LineCode(d.Baud, d.Parity, d.DataBits, d.StopBits), 0x03);
    EXPECT_EQ(d.UserFirstName, "Mary Ann");
    EXPECT_EQ(d.UserLastName, "Smith");
    EXPECT_EQ(d.City, "New York");
    EXPECT_EQ(d.GraphicsMode, 3);
    EXPECT_EQ(d.SecurityLevel, 100);
    EXPECT_EQ(d.DropMinutes, 45);
}

TEST(DropFile, DerivedValuesTable) {
    struct Case {
        const char* com;
        const char* baud;
        uint8_t port;
        uint16_t speed;
        char parity;
        uint16_t data, stop;
        uint8_t code;
    };
    // The port is the COM number less one in a byte, so COM0 wraps round to 255. The codes are
    // sums of parts: 300 baud gives 0x40, even parity 0x18, two stop bits 0x04 and seven data bits
    // 0x02, together 0x5E.
    const Case cases[] = {
        {"COM1", "2400 BAUD,N,8,1", 0, 2400, 'N', 8, 1, 0xA3},
        {"com0", "300 baud,e,7,2", 255, 300, 'E', 7, 2, 0x40 | 0x18 | 0x04 | 0x02},
        {"COM4", "38400 BAUD,O,8,1", 3, 38400, 'O', 8, 1, 0x20 | 0x08 | 0x03},
    };
    for (const Case& c : cases) {
        testsupport::UiHarness h;
        ApplyDropFileLine(4, c.com);
        ApplyDropFileLine(5, c.baud);
        DeriveDropFileValues();
        const DoorSession& d = Door();
        EXPECT_EQ(d.Port, c.port) << c.com;
        EXPECT_EQ(d.Baud, c.speed) << c.baud;
        EXPECT_EQ(d.Parity, c.parity) << c.baud;
        EXPECT_EQ(d.DataBits, c.data) << c.baud;
        EXPECT_EQ(d.StopBits, c.stop) << c.baud;
        EXPECT_EQ(LineCode(d.Baud, d.Parity, d.DataBits, d.StopBits), c.code) << c.baud;
    }
}

// Only five lines are present. The fields of the later lines keep their starting values, and the
// early end is not an error.
TEST(DropFile, AShortFileLeavesTheRestAsItWas) {
    testsupport::UiHarness h;
    TempDir dir;
    WriteFile(dir / "DORINFO1.DEF", Lines({"Board", "a", "b", "COM0", "2400 BAUD,N,8,1"}));
    ReadDropFile(DosPath(dir.path()), 1);
    EXPECT_EQ(Door().ComPortText, "Com0");
    EXPECT_EQ(Door().DropMinutes, 0);
    EXPECT_EQ(Door().UserFirstName, "");
}

// The bad number ends the process, so the read runs in a child. Exit code 0 alone would not prove
// the early end; the absent "read on" does.
TEST(DropFile, ANumberThatIsNoneEndsSilentlyWithZero) {
    TempDir dir;
    std::vector<std::string> lines = Standard();
    lines[11] = "abc";
    WriteFile(dir / "DORINFO1.DEF", Lines(lines));
    // InChild would print the screen at exit, and the output has to stay empty here, so the child
    // is started directly.
    auto r = testsupport::RunInChild([&] {
        testsupport::UiHarness h;
        ReadDropFile(DosPath(dir.path()), 1);
        std::printf("read on\n");
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST(DropFile, MissingDirectoryOrFileEndsWithOne) {
    TempDir dir;
    const std::string missingDir = DosPath(dir / "nowhere");
    auto r = InChild([&] { CheckDropFile(missingDir, "DORINFO1.DEF"); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\xED Error: Directory C:\\"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NOWHERE\\ does not exist \xED"), std::string::npos) << r.out;

    // The directory now exists and is empty, which leads to the second message with the same exit
    // code.
    r = InChild([&] { CheckDropFile(DosPath(dir.path()), "DORINFO1.DEF"); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(" not found \xED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\xED Error: "), std::string::npos);

    // This call is expected to return, so it runs in the test process itself. The overlong name
    // still finds the lower-case file once it is cut.
    WriteFile(dir / "dorinfo1.def", "x\r\n");
    std::string path = CheckDropFile(DosPath(dir.path()), "DORINFO1.DEF.TOO.LONG");
    EXPECT_EQ(path.substr(path.size() - 12), "DORINFO1.DEF");  // the name cut to 12
}

// First and last names must both match, ignoring case and outer spaces. "JohnSmith" with an empty
// last name shows that the two parts are not simply run together before the comparison.
TEST(DropFile, TheCallerIsTheSysop) {
    struct Case {
        const char *sf, *sl, *uf, *ul;
        bool same;
    };
    const Case cases[] = {
        {"John", "Smith", "John", "Smith", true},
        {"JOHN", "smith", "john", "SMITH", true},
        {" John ", "Smith", "John", " Smith  ", true},
        {"John", "Smith", "Joe", "Smith", false},
        {"John", "Smith", "John", "Smithers", false},
        {"John", "Smith", "JohnSmith", "", false},
        {"", "", "", "", false},  // no sysop named: nobody is
    };
    for (const Case& c : cases) {
        testsupport::UiHarness h;
        Door().SysopFirstName = c.sf;
        Door().SysopLastName = c.sl;
        Door().UserFirstName = c.uf;
        Door().UserLastName = c.ul;
        EXPECT_EQ(CallerIsSysop(), c.same) << c.uf << "/" << c.ul;
    }
}

}  // namespace

namespace {

TEST(DropFile, TheShippedSampleIsASysopSessionOnCom1) {
    // Three steps up from this source file lead to the root of the tree, so the test does not
    // depend on the working directory, though the source path must still resolve at run time.
    const auto sample = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                        "examples" / "door" / "DORINFO1.DEF";
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    testsupport::UiHarness h;
    zav::ReadDropFile(testsupport::DosPath(sample.parent_path()), 1);
    const zav::DoorSession& d = zav::Door();
    EXPECT_EQ(d.ComPortText, "Com1");
    EXPECT_EQ(d.Port, 0);
    EXPECT_EQ(d.Baud, 38400);
    EXPECT_EQ(d.GraphicsMode, 1);
    EXPECT_EQ(d.DropMinutes, 60);
    EXPECT_EQ(d.BbsName, "The Zavorra BBS");
    EXPECT_TRUE(zav::CallerIsSysop());
}

}  // namespace
