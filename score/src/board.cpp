/*
 * Builds the score board as lines of text, in plain, ANSI or AVATAR form, without doing any output
 * itself. A board is a heading, one line per listed empire, then a closing with the alias of the
 * top score. MakeBoard joins these over a vector of records; the builders can also be called one
 * by one, as long as the caller keeps the same order and tracks the top record itself. Colours set
 * in one line carry on into the next, so the coloured lines depend on that order.
 */
#include "board.h"

#include "zav/door.h"
#include "zav/text.h"

namespace zav::score {

namespace {

const std::string kEsc = "\x1b";
const std::string kTitle = "  Zavorra v0.99 Score Board: ";
const std::string kColumns = "     Name:                              Planets:       Score:";
const std::string kRichest = "    The richest empire in this universe is: [";
constexpr size_t kAliasColumn = 41;  // alias and the spaces after it
// Least widths, not limits: a longer number pushes the rest of the line to the right.
constexpr uint8_t kPlanetWidth = 5;
constexpr uint8_t kScoreWidth = 11;

// The AVATAR repeat code: byte 25, the character, the count.
const std::string kAvatarSeparator = std::string{static_cast<char>(25), static_cast<char>(205), static_cast<char>(79)};

std::string Attr(uint8_t fg) { return AvatarColour(fg & 15, 0, false); }

std::string Separator(BoardKind kind) {
    switch (kind) {
        case BoardKind::Ascii: return std::string(79, '-');
        // Byte 205 again, the character the AVATAR form repeats; here all 79 are written out,
        // there three bytes stand for them.
        case BoardKind::Ansi: return std::string(79, static_cast<char>(205));
        case BoardKind::Avatar: return kAvatarSeparator;
    }
    return {};
}

std::string AliasField(const std::string& alias) {
    // The alias is bounded first because the subtraction below is unsigned: a text longer than
    // kAliasColumn would wrap to a huge count. kEmpireNameMax must therefore not exceed 41.
    std::string a = Bounded(alias, kEmpireNameMax);
    return a + std::string(kAliasColumn - a.size(), ' ');
}

}  // namespace

std::string CommaText(int32_t value) {
    // Widened before the sign is changed, since -INT32_MIN does not fit in 32 bits.
    int64_t magnitude = value;
    const bool negative = magnitude < 0;
    if (negative) magnitude = -magnitude;
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one with 6
        // left and one with 3 left. The test on i keeps 999 from becoming ",999".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::vector<std::string> BoardHeading(BoardKind kind) {
    const std::string sep = Separator(kind);
    switch (kind) {
        case BoardKind::Ascii:
            return {"", kTitle, "", sep, kColumns, sep};
        case BoardKind::Ansi:
            // The first entry only sets the colour, where the plain form has an empty line, so
            // each form has six entries. Title and first separator take their colour from it.
            return {kEsc + "[0;m" + kEsc + "[36m", kTitle, "", sep, kEsc + "[1;37m" + kColumns,
                    kEsc + "[0;m" + kEsc + "[36m" + sep};
        case BoardKind::Avatar:
            return {Attr(0x03), kTitle, "", sep, Attr(0x0F) + kColumns, Attr(0x03) + sep};
    }
    return {};
}

std::string BoardEmpireLine(BoardKind kind, const EmpireRecord& rec) {
    const std::string letter(1, static_cast<char>(rec.Letter));
    const std::string alias = AliasField(rec.Alias);
    // Numbers are padded before colour codes are added; the codes take no room on the screen and
    // would spoil the width.
    const std::string planets = PadLeft(CommaText(PlanetTotal(rec)), kPlanetWidth);
    const std::string score = PadLeft(CommaText(rec.Score), kScoreWidth);
    switch (kind) {
        case BoardKind::Ascii:
            return " " + letter + " - " + alias + planets + "   " + score;
        case BoardKind::Ansi:
            return " " + kEsc + "[1;36m" + letter + kEsc + "[1;37m" + " - " + alias + kEsc +
                   "[1;33m" + planets + "   " + AnsiColour(3, 0, false) + score;
        case BoardKind::Avatar:
            return " " + Attr(0x0B) + letter + Attr(0x0F) + " - " + alias + Attr(0x0E) + planets +
                   "   " + Attr(0x03) + score;
    }
    return {};
}

std::vector<std::string> BoardClosing(BoardKind kind, const std::string& topAlias) {
    const std::string sep = Separator(kind);
    switch (kind) {
        case BoardKind::Ascii:
            return {sep, kRichest + topAlias + "]"};
        case BoardKind::Ansi:
            return {kEsc + "[0;m" + kEsc + "[36m" + sep,
                    kEsc + "[1;37m" + kRichest + kEsc + "[1;33m" + topAlias + kEsc + "[1;37m" + "]"};
        case BoardKind::Avatar:
            return {Attr(0x03) + sep, Attr(0x0F) + kRichest + Attr(0x0E) + topAlias + Attr(0x0F) + "]"};
    }
    return {};
}

EmpireRecord FreshTopRecord() {
    EmpireRecord top;
    top.Score = 0;
    top.Alias = "Top Score";
    return top;
}

bool ListedOnBoard(const EmpireRecord& rec) { return rec.Deleted != 1; }

std::vector<std::string> MakeBoard(BoardKind kind, const std::vector<EmpireRecord>& records) {
    std::vector<std::string> lines = BoardHeading(kind);
    EmpireRecord top = FreshTopRecord();
    for (const EmpireRecord& rec : records) {
        if (!ListedOnBoard(rec)) continue;
        // Strictly greater, so of equal scores the first in the list stays on top. Unlisted
        // records were skipped above and cannot be named as richest.
        if (rec.Score > top.Score) top = rec;
        lines.push_back(BoardEmpireLine(kind, rec));
    }
    for (std::string& line : BoardClosing(kind, top.Alias)) lines.push_back(std::move(line));
    return lines;
}

}  // namespace zav::score
