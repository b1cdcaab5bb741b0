#include "dos/hostpaths.h"

#include <gtest/gtest.h>

#include "dos/drives.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class HostPaths : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp_ / "Bbs/Route");
        testsupport::WriteFile(tmp_ / "Bbs/Route/PktAbcde.zav", "x");
        dos::LoadDriveTable("C=/;G=" + (tmp_ / "Bbs").string() + "/;H=" + (tmp_ / "Bbs/Route").string());
        dos::SetHostAttachPaths(true);
    }
    void TearDown() override {
        dos::SetHostAttachPaths(false);
        dos::LoadDriveTable("C=/");
    }
    std::string Upper(std::string s) const {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    testsupport::TempDir tmp_;
};

TEST_F(HostPaths, SubjectsNameFilesAsTheHostSpellsThem) {
    EXPECT_EQ(dos::AttachSubjectPath("G:\\ROUTE\\PKTABCDE.ZAV"), (tmp_ / "Bbs/Route/PktAbcde.zav").string());
    // A packet still to be made: the name it will be created under.
    EXPECT_EQ(dos::AttachSubjectPath("G:\\ROUTE\\PKTNEW01.ZAV"), (tmp_ / "Bbs/Route/pktnew01.zav").string());
    // Nothing to resolve: the path stays as it is.
    EXPECT_EQ(dos::AttachSubjectPath("Q:\\ROUTE\\X.ZAV"), "Q:\\ROUTE\\X.ZAV");
    EXPECT_EQ(dos::AttachSubjectPath("G:\\NOWHERE\\X.ZAV"), "G:\\NOWHERE\\X.ZAV");
}

TEST_F(HostPaths, SubjectsReadBackLandOnTheDriveThatHoldsThem) {
    const std::string bbs = Upper((tmp_ / "Bbs").string());
    struct Case {
        std::string subject, dos;
    } cases[] = {
        // The longest drive directory wins; letter case does not matter.
        {bbs + "/ROUTE/PKTABCDE.ZAV", "H:\\PKTABCDE.ZAV"},
        {bbs + "/OUT/X.REP", "G:\\OUT\\X.REP"},
        {bbs, "G:\\"},
        // Only whole components match: BBSX is not below BBS.
        {bbs + "X/Y.REP", "C:" + [&] {
             std::string s = bbs + "X\\Y.REP";
             for (char& c : s) {
                 if (c == '/') c = '\\';
             }
             return s;
         }()},
        // DOS paths stay as they are.
        {"G:\\ROUTE\\PKTABCDE.ZAV", "G:\\ROUTE\\PKTABCDE.ZAV"},
        {"\\ROUTE\\PKTABCDE.ZAV", "\\ROUTE\\PKTABCDE.ZAV"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(dos::AttachedFilePath(c.subject), c.dos) << c.subject;
    // The resolved path opens the very file.
    EXPECT_EQ(dos::ResolveExisting(dos::AttachedFilePath(bbs + "/ROUTE/PKTABCDE.ZAV")).host,
              (tmp_ / "Bbs/Route/PktAbcde.zav").string());
}

TEST_F(HostPaths, OffByDefault) {
    dos::SetHostAttachPaths(false);
    EXPECT_EQ(dos::AttachSubjectPath("G:\\ROUTE\\PKTABCDE.ZAV"), "G:\\ROUTE\\PKTABCDE.ZAV");
    EXPECT_EQ(dos::AttachedFilePath("/SRV/BBS/X.REP"), "/SRV/BBS/X.REP");
}

}  // namespace
