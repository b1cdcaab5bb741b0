// The score board over whatever ZAV.DAT holds: every whole record of the
// input is an empire, listed or not; the three board forms are made of them
// and every number is written with its groups.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board.h"
#include "zav/empire.h"

namespace {

void CheckComma(int32_t v) {
    std::string text = zav::score::CommaText(v), digits;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') {
            digits += text[i];
            continue;
        }
        // A comma stands before each group of three digits, counted from the right.
        if ((text.size() - i - 1) % 4 != 3) std::abort();
    }
    if (digits != std::to_string(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<zav::EmpireRecord> records;
    for (size_t at = 0; at + zav::kEmpireRecordSize <= size; at += zav::kEmpireRecordSize) {
        zav::EmpireBytes b;
        std::copy(data + at, data + at + b.size(), b.begin());
        records.push_back(zav::EmpireRecord::FromBytes(b));
        const zav::EmpireRecord& r = records.back();
        for (int32_t v : {r.Population, r.Score, r.MoneyOnHand, r.MoneyInBank, zav::PlanetTotal(r)}) CheckComma(v);
    }
    for (zav::score::BoardKind kind : {zav::score::BoardKind::Ascii, zav::score::BoardKind::Ansi, zav::score::BoardKind::Avatar}) {
        const std::vector<std::string> board = zav::score::MakeBoard(kind, records);
        if (board.empty()) std::abort();
        for (const auto& r : records) zav::score::BoardEmpireLine(kind, r);
    }
    return 0;
}
