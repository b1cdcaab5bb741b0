// Reading a tmux capture back as cells: UTF-8 decoded, and with
// "capture-pane -e" the SGR colours replayed from line to line. The colours
// stay SGR numbers as tmux wrote them (90..97 and 100..107 for the bright
// ones without bold).
#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct PaneCell {
    char32_t ch = U' ';
    int fg = 39, bg = 49;  // SGR colour numbers; 39 / 49 are the defaults
    bool reverse = false;
    bool bold = false;
    bool underline = false;
};

inline std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
    std::vector<std::vector<PaneCell>> rows(1);
    PaneCell pen;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
            if (j < text.size() && text[j] == 'm') {
                std::stringstream ps(text.substr(i + 2, j - i - 2));
                std::string p;
                std::vector<int> nums;
                while (std::getline(ps, p, ';')) nums.push_back(p.empty() ? 0 : std::stoi(p));
                if (nums.empty()) nums.push_back(0);
                for (int n : nums) {
                    if (n == 0) pen = PaneCell{};
                    else if (n == 1) pen.bold = true;
                    else if (n == 22) pen.bold = false;
                    else if (n == 4) pen.underline = true;
                    else if (n == 24) pen.underline = false;
                    else if (n == 7) pen.reverse = true;
                    else if (n == 27) pen.reverse = false;
                    else if ((n >= 30 && n <= 37) || n == 39 || (n >= 90 && n <= 97)) pen.fg = n;
                    else if ((n >= 40 && n <= 47) || n == 49 || (n >= 100 && n <= 107)) pen.bg = n;
                }
            }
            i = j + 1;
            continue;
        }
        if (c == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        char32_t cp = c;
        int len = 1;
        if (c >= 0xF0) { cp = c & 0x07; len = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
        for (int k = 1; k < len && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        PaneCell cell = pen;
        cell.ch = cp;
        rows.back().push_back(cell);
        i += len;
    }
    return rows;
}

// The cell at a 1-based screen column and row; a blank beyond the text.
inline PaneCell CellAt(const std::vector<std::vector<PaneCell>>& rows, int col, int row) {
    if (row < 1 || row > static_cast<int>(rows.size())) return {};
    const auto& r = rows[row - 1];
    if (col < 1 || col > static_cast<int>(r.size())) return {};
    return r[col - 1];
}

}  // namespace testsupport
