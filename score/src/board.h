// The score board texts: heading, one line per active empire, and the
// closing line naming the richest empire, in the plain, ANSI and AVATAR
// forms. Pure functions over records; the program writes the lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zav/empire.h"

namespace zav::score {

enum class BoardKind { Ascii, Ansi, Avatar };

// Decimal text with a comma between each group of three digits counted from
// the right ("1,234,567"); a negative number gets its sign in front of the
// grouped digits ("-1,234").
std::string CommaText(int32_t value);

// Each entry is one line of the board, without its line end.
std::vector<std::string> BoardHeading(BoardKind kind);
std::string BoardEmpireLine(BoardKind kind, const EmpireRecord& rec);
std::vector<std::string> BoardClosing(BoardKind kind, const std::string& topAlias);

// The top record before a board: score 0, alias "Top Score". An empire
// becomes the top record only with a score strictly above it.
EmpireRecord FreshTopRecord();
// Whether a record is listed: every one whose Deleted byte is not 1.
bool ListedOnBoard(const EmpireRecord& rec);

// The whole board for records in file order (for tests and the screen).
std::vector<std::string> MakeBoard(BoardKind kind, const std::vector<EmpireRecord>& records);

}  // namespace zav::score
