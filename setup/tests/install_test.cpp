// The installation dialog driven by queued keys, with ZAV.CFG compared
// byte for byte.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "zav/gameconfig.h"
#include "setup_fixture.h"
#include "widgets.h"
#include "zav/io/windows.h"

using namespace zav::setup;
using setuptest::DosDir;
using setuptest::Lines;
using setuptest::RecordingKeys;
using setuptest::SetupTest;

namespace {

std::string Erase(size_t n) { return std::string(n, '\b'); }

// The host path as a sysop might type it: lower case, no trailing backslash.
std::string Typed(const std::filesystem::path& p) { return testsupport::DosPath(p, false); }

class InstallTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        std::filesystem::create_directories(dir("netmail"));
        std::filesystem::create_directories(dir("inbound"));
    }

    // A first installation: one number refused as no number and one as 0,
    // a directory warning answered R and one answered U, the code in lower
    // case, the mailer chosen by a key after one that is ignored.
    std::string FirstInstallKeys() const {
        std::string k;
        k += "2:250/10\r";                                   // address
        k += Typed(game()) + "\r";                           // game directory
        k += Typed(dir("nope")) + "\r" + "r";                // netmail: missing, re-enter
        k += Typed(dir("netmail")) + "\r";
        k += Typed(dir("inbound")) + "\r";                   // inbound
        k += "abc\r";                                        // code
        k += "y";                                            // duplicate users
        k += Erase(1) + "x\r" + Erase(1) + "0\r" + Erase(1) + "7\r";  // turns
        k += "\r\r";                                         // spy operations, protection
        k += Erase(1) + "x\r" + Erase(1) + "2\r";            // effects
        k += "n";                                            // casino
        k += "\r";                                           // graphics prompting
        k += "\r\r";                                         // multi-node check, fossil buffer
        k += Erase(1) + "95\r" + Erase(1) + "12\r";          // interest
        k += Erase(5) + "60\r";                              // time limit
        k += Typed(dir("route")) + "\r" + "u";               // routed files: missing, use it
        k += "\r" "n";                                       // INTL, direct flag
        k += "xf";                                           // mailer
        k += "\r\r";                                         // local attacks, planets
        k += Erase(7) + "-1\r" + "\r";                       // immortal score, refused, then kept
        k += "\r";                                           // save
        return k;
    }

    std::string FirstInstallFile() const {
        return Lines({"", "2:250/10", DosDir(game()), DosDir(dir("netmail")), DosDir(dir("inbound")), "ABC", "Yes",
                      "7", "10", "10", "2", "No", "0", "No", "Yes", "12", "60", DosDir(dir("route")), "Yes", "No",
                      "FrontDoor", "Yes", "200", "5000000"});
    }

    // Accepts every value the file holds: Enter, Y/N defaults, U for the
    // missing routed-files directory, the same mailer key.
    std::string RerunKeys(char mailer) const {
        std::string k = "\r\r\r\r\r\r";  // address, three directories, code, duplicates
        k += "\r\r\r\r\r\r\r\r\r\r";      // 7..16: numbers and yes/no
        k += "\ru";                       // routed files
        k += "\r\r";
        k += mailer;
        k += "\r\r\r\r";                  // local attacks, planets, immortal, save
        return k;
    }
};

TEST_F(InstallTest, FirstInstallation) {
    RecordingKeys rec(ui_.Keys());
    Type(FirstInstallKeys());
    InstallDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("ZAV.CFG"), FirstInstallFile());
    EXPECT_FALSE(Exists("ZAV.$$$"));
    EXPECT_EQ(zav::io::WindowDepth(), 0);

    bool sorry = false, effects = false, interest = false, negative = false, warning = false, frontDoor = false;
    for (const auto& s : rec.seen) {
        sorry |= s.Has(" Sorry, that MUST be a number.");
        effects |= s.Has(" Effect levels must be 1,2 or 3.");
        interest |= s.Has(" The interest rate must be between 1 and 90.");
        negative |= s.Has(" This can not be a negative number.");
        warning |= s.Has(" [U]se it any way, [R]e-Enter. [u/R] : ");
        frontDoor |= s.Has("[O]ther: Front Door");
    }
    EXPECT_TRUE(sorry && effects && interest && negative && warning && frontDoor) << Screen();
    // The window and its title.
    ASSERT_FALSE(rec.seen.empty());
    EXPECT_EQ(rec.seen[0].Char(5, 5), 201);
    EXPECT_TRUE(rec.seen[0].Has(" Installing ZAV  "));
}

TEST_F(InstallTest, ASecondRunStartsFromTheFile) {
    Type(FirstInstallKeys());
    InstallDialog();
    const std::string first = Read("ZAV.CFG");
    Type(RerunKeys('f'));
    InstallDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("ZAV.CFG"), first);
}

TEST_F(InstallTest, EarlyExitsLeaveTheFileAsItWas) {
    const std::string old = Lines({"kept", "1:2/3", DosDir(game()), "", "", "", "No", "5", "10", "10", "3", "Yes",
                                   "0", "No", "Yes", "1", "10000", DosDir(game()), "Yes", "Yes", "Other", "Yes",
                                   "200", "5000000"}) + "extra line\r\n";
    struct Case {
        const char* what;
        std::string keys;
    };
    const size_t g = DosDir(game()).size();
    const Case cases[] = {
        {"empty game directory", "\r" + Erase(g) + "\r"},
        {"empty routed-files directory",
         "\r\r\r\r\r\r" "\r\r\r\r\r\r\r\r\r\r" + Erase(g) + "\r"},
        {"N at the save question",
         "\r\r\r\r\r\r" "\r\r\r\r\r\r\r\r\r\r" "\r" "\r\r" "o" "\r\r\r" "n"},
    };
    for (const Case& c : cases) {
        Write("ZAV.CFG", old);
        ui_.Keys().Clear();
        Type(c.keys);
        InstallDialog();
        EXPECT_EQ(ui_.Keys().Pending(), 0u) << c.what;
        EXPECT_EQ(Read("ZAV.CFG"), old) << c.what;
        EXPECT_FALSE(Exists("ZAV.$$$")) << c.what;
        EXPECT_EQ(zav::io::WindowDepth(), 0) << c.what;
    }
}

TEST_F(InstallTest, BlankAddressSkipsTheNetworkQuestions) {
    Write("ZAV.CFG", Lines({"r", "1:2/3", DosDir(game()), DosDir(dir("netmail")), DosDir(dir("inbound")), "XYZ",
                            "Yes", "5", "10", "10", "3", "Yes", "0", "No", "Yes", "1", "10000", DosDir(game()),
                            "Yes", "Yes", "Other", "Yes", "200", "5000000"}));
    // Address erased; then game directory and the numbers from line 8 on.
    Type(Erase(5) + "\r" + "\r" + "\r\r\r\r\r\r\r\r\r\r" + "\r" + "\r\r" + "b" + "\r\r\r" + "\r");
    InstallDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("ZAV.CFG"),
              Lines({"r", "", DosDir(game()), "", "", "", "No", "5", "10", "10", "3", "Yes", "0", "No", "Yes", "1",
                     "10000", DosDir(game()), "Yes", "Yes", "Binkley", "Yes", "200", "5000000"}));
}

TEST_F(InstallTest, NumbersAreKeptAsTypedAndPathsNormalised) {
    // A blank before the 5; a path with a leading backslash and no trailing
    // one gets the drive and the backslash.
    std::string k = "\r";                                   // no address
    k += Typed(game()) + "\r";
    k += Erase(1) + " 5\r";                                 // turns: " 5"
    k += "\r\r\r" "\r" "\r" "\r\r" "\r\r";
    k += "\\GAMES\\ZAV\r" "u";                              // routed files, missing
    k += "\r\r" "d" "\r\r\r" "\r";
    Type(k);
    InstallDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    const std::string cfg = Read("ZAV.CFG");
    EXPECT_NE(cfg.find("\r\n 5\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\r\nC:\\GAMES\\ZAV\\\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\r\nD'Bridge\r\n"), std::string::npos) << cfg;
}

TEST_F(InstallTest, EveryRangeIsChecked) {
    // Each number question answered out of range once, then accepted.
    struct Case {
        int line;
        std::string refused;
        std::string accepted;
        std::string message;
    };
    const Case cases[] = {
        {8, "0", "99", ""},
        {11, "4", "1", " Effect levels must be 1,2 or 3."},
        {13, "4", "3", " Graphics Prompting levels must be 0,1,2 or 3."},
        {13, "x", "1", " Sorry, that MUST be a number."},
        {16, "91", "90", " The interest rate must be between 1 and 90."},
        {17, "4", "10000", " The time limit must be between 5 and 10000."},
        {23, "0", "999", " This must be between 1 and 999."},
        {24, "x", "0", " Sorry, that MUST be a number."},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(game() / "zav.cfg");
        ui_.Keys().Clear();
        RecordingKeys rec(ui_.Keys());
        auto number = [&](int line, const std::string& def) {
            if (line != c.line) return std::string("\r");
            return Erase(def.size()) + c.refused + "\r" + Erase(def.size()) + c.accepted + "\r";
        };
        std::string k = "\r" + Typed(game()) + "\r";
        k += number(8, "5") + number(9, "10") + number(10, "10") + number(11, "3");
        k += "\r";
        k += number(13, "0");
        k += "\r\r";
        k += number(16, "1") + number(17, "10000");
        k += Typed(game()) + "\r" + "\r\r" "o" "\r";
        k += number(23, "200") + number(24, "5000000");
        k += "\r";
        Type(k);
        InstallDialog();
        EXPECT_EQ(ui_.Keys().Pending(), 0u) << c.line;
        zav::GameConfig cfg;
        zav::LoadGameConfig(cfg);
        EXPECT_EQ(cfg.Line(c.line), c.accepted) << c.line;
        if (!c.message.empty()) {
            bool shown = false;
            for (const auto& s : rec.seen) shown |= s.Has(c.message);
            EXPECT_TRUE(shown) << c.line;
        }
    }
}

TEST_F(InstallTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    const std::string old = FirstInstallFile();
    Write("ZAV.CFG", old);
    // ZAV.$$$ cannot be made: a directory of that name is in the way.
    std::filesystem::create_directories(game() / "zav.$$$");
    RecordingKeys rec(ui_.Keys());
    Type(RerunKeys('f') + "x");
    InstallDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    EXPECT_EQ(Read("ZAV.CFG"), old);
    bool reported = false;
    for (const auto& s : rec.seen) reported |= s.Has("ZAV.CFG could not be written");
    EXPECT_TRUE(reported);
}

}  // namespace

namespace {

TEST_F(InstallTest, AShortFileKeepsTheDefaultsForTheLinesItLacks) {
    Write("ZAV.CFG", Lines({"first", "", DosDir(game()), "", "", "", "Yes", "9"}));
    Type("\r\r" "\r\r\r\r\r\r\r\r\r\r" "\r\r\r" "o" "\r\r\r" "\r");
    InstallDialog();
    EXPECT_EQ(ui_.Keys().Pending(), 0u);
    // Line 7 becomes "No" with no address; line 18 starts from the game
    // directory; lines 9 on are the defaults.
    EXPECT_EQ(Read("ZAV.CFG"),
              Lines({"first", "", DosDir(game()), "", "", "", "No", "9", "10", "10", "3", "Yes", "0", "No", "Yes", "1",
                     "10000", DosDir(game()), "Yes", "Yes", "Other", "Yes", "200", "5000000"}));
}

}  // namespace
