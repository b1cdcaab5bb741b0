// The naming rules of the clean-up: which file a message subject protects,
// how found names are compared with it, and the names that stay in the
// routed-files directory.
#include <gtest/gtest.h>

#include "../clean/pending.h"
#include "../clean/routed.h"

namespace zav::clean {
namespace {

struct SubjectCase {
    const char* subject;
    const char* name;
};

TEST(AttachmentName, TakesTheNameAfterTheLastSeparator) {
    const SubjectCase cases[] = {
        {"^C:\\GAME\\XYZ0001.REP", "XYZ0001.REP"},
        {"c:\\game\\xyz0001.rep", "XYZ0001.REP"},
        {"   C:\\GAME\\XYZ0001.REP   ", "XYZ0001.REP"},
        {"XYZ0001.REP", "XYZ0001.REP"},
        {"C:XYZ0001.REP", "XYZ0001.REP"},
        {"C:/GAME/XYZ0001.REP", "XYZ0001.REP"},
        // Several files: only the last one counts.
        {"C:\\GAME\\A.REP C:\\GAME\\B.REP", "B.REP"},
        // Only one kill-file mark is dropped.
        {"^^A.REP", "^A.REP"},
        // Accented letters fold as everywhere else.
        {"C:\\GAME\\\x82T\x82.REP", "ETE.REP"},
        // Longer names are what DOS would open: 8 + 3 characters.
        {"C:\\GAME\\LONGFILENAME.REPORT", "LONGFILE.REP"},
        {"C:\\GAME\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AttachmentName(c.subject), c.name) << c.subject;
}

TEST(PendingAttachments, MatchesFoundNamesInShortFormWithoutCase) {
    PendingAttachments pending;
    pending.Add(AttachmentName("^C:\\GAME\\XYZ0001.REP"));
    pending.Add(AttachmentName("C:\\GAME\\LONGFILENAME.RET"));
    pending.Add(AttachmentName("C:\\GAME\\"));  // names nothing
    EXPECT_EQ(pending.size(), 2u);

    EXPECT_TRUE(pending.Contains("XYZ0001.REP"));
    EXPECT_TRUE(pending.Contains("xyz0001.rep"));
    EXPECT_TRUE(pending.Contains("LONGFILE.RET"));
    EXPECT_TRUE(pending.Contains("LONGFILENAME.RET"));
    EXPECT_FALSE(pending.Contains("XYZ0002.REP"));
    EXPECT_FALSE(pending.Contains("XYZ0001.RET"));
    EXPECT_FALSE(pending.Contains(""));
}

TEST(RoutedFiles, KeepsTheGamesOwnFiles) {
    struct Case {
        const char* name;
        const char* code;
        bool kept;
    } cases[] = {
        {"XYZ.REP", "XYZ", true},   {"xyz.rep", "XYZ", true},     {"XYZ.REP", "xyz", true},
        {"ABC.REP", "XYZ", false},  {"XYZ0001.REP", "XYZ", false}, {"LOCAL.ATK", "XYZ", true},
        {"COMMENTS.SPY", "", true}, {"CONFIG.ZAV", "XYZ", true},   {"USERON.ZAV", "XYZ", true},
        {"LOCAL.SPY", "XYZ", false}, {"PKT12345.ZAV", "XYZ", false}, {".REP", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKeptRoutedName(c.name, c.code), c.kept) << c.name << " / " << c.code;
}

TEST(RoutedFiles, PatternsInTheirOrder) {
    std::string masks, labels;
    for (const auto& p : kRoutedPatterns) {
        masks += p.mask;
        labels += p.label;
    }
    EXPECT_EQ(masks, "*.MSG*.RET*.REP*.SPY*.ATK*.(I)*.ZAV");
    EXPECT_EQ(labels,
              " (*.MSG files) (*.RET files) (*.REP files) (*.SPY files) (*.ATK files) (*.(I) files)"
              " (*.ZAV files)");
}

}  // namespace
}  // namespace zav::clean
