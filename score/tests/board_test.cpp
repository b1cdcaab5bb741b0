// The comma grouping and the board's line builders.
#include "board.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zav::score::BoardKind;
using zav::score::CommaText;

TEST(CommaText, GroupsOfThreeFromTheRight) {
    // Values on both sides of each new group, with and without a sign. INT32_MIN is here because
    // its magnitude does not fit in an int32_t.
    struct Row { int32_t value; const char* text; } rows[] = {
        {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"},
        {100000, "100,000"}, {999999, "999,999"}, {1000000, "1,000,000"},
        {1234567, "1,234,567"}, {2147483647, "2,147,483,647"},
        {-5, "-5"}, {-999, "-999"}, {-1000, "-1,000"}, {-123456, "-123,456"},
        {INT32_MIN, "-2,147,483,648"},
    };
    for (const Row& r : rows) EXPECT_EQ(CommaText(r.value), r.text) << r.value;
}

zav::EmpireRecord Empire(char letter, const std::string& alias, int32_t planets, int32_t score) {
    zav::EmpireRecord r;
    r.Letter = uint8_t(letter);
    r.Alias = alias;
    // The whole count goes into one planet field; the expected lines below rely on PlanetTotal
    // giving just this number.
    r.MiningPlanets = planets;
    r.Score = score;
    return r;
}

TEST(BoardEmpireLine, ColumnsAndWiderNumbers) {
    // Alias and spaces fill 41 columns; planets right-aligned in 5, score in 11.
    EXPECT_EQ(zav::score::BoardEmpireLine(BoardKind::Ascii, Empire('A', "Ab", 7, 42)),
              " A - Ab" + std::string(39, ' ') + "    7" + "   " + "         42");
    // Wider than its column: not cut.
    EXPECT_EQ(zav::score::BoardEmpireLine(BoardKind::Ascii, Empire('B', "", 1234567, 2147483647)),
              " B - " + std::string(41, ' ') + "1,234,567" + "   " + "2,147,483,647");
}

TEST(MakeBoard, TopRecordRules) {
    using V = std::vector<zav::EmpireRecord>;
    // The last line of the board is the one that names the richest empire.
    auto closing = [](const V& v) { return zav::score::MakeBoard(BoardKind::Ascii, v).back(); };
    const std::string lead = "    The richest empire in this universe is: [";
    EXPECT_EQ(closing({}), lead + "Top Score]");
    // Neither -1 nor 0 is above the starting score of 0, so the placeholder alias stays.
    EXPECT_EQ(closing({Empire('A', "Neg", 1, -1), Empire('B', "Zero", 1, 0)}), lead + "Top Score]");
    // On a tie the earlier record stays on top.
    EXPECT_EQ(closing({Empire('A', "One", 1, 5), Empire('B', "Two", 1, 5)}), lead + "One]");
    EXPECT_EQ(closing({Empire('A', "One", 1, 5), Empire('B', "Two", 1, 6)}), lead + "Two]");
    // Gone has the highest score, 99 against 98, so it would be named if deleted records were
    // compared too.
    zav::EmpireRecord gone = Empire('C', "Gone", 1, 99);
    gone.Deleted = 1;
    zav::EmpireRecord odd = Empire('D', "Odd", 1, 98);
    odd.Deleted = 2;
    auto lines = zav::score::MakeBoard(BoardKind::Ascii, {gone, odd});
    // Six heading lines, one empire and two closing lines.
    EXPECT_EQ(lines.size(), 6u + 1u + 2u) << "the deleted one is not listed, the Deleted=2 one is";
    EXPECT_EQ(lines.back(), lead + "Odd]");
}

}  // namespace
