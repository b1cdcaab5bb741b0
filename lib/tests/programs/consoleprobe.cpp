// Test program for the console helpers, run by tests through a
// pseudo-terminal (typing as a person does) or in tmux.
//
//   consoleprobe input  out=FILE [max=N] [flags=clum] [maskchar=C] [tmpl=T] [allowed=full|digits|TEXT]
//   consoleprobe inputcolor out=FILE ... [bg=N] [fill=C] [initial=T]
//       Prompts at row 5, edits, then writes to FILE: the result, a line end,
//       the 80 characters of row 5, a line end, and the cursor as "col,row".
//       Flags: c capitalise words, l force lower, u force upper, m mask.
//   consoleprobe press out=FILE   PressEnter, then "done" into FILE.
//   consoleprobe box              a coloured double box with text; waits for a key.
//   consoleprobe windows          two framed windows, text in the upper one; a key
//                                 closes the upper one, another key ends.
//   consoleprobe startup-dv out=FILE
//       Start-up with DESQview made present; the announcement goes to the
//       screen; then the start-up image is restored and the screen dumped.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "dos/keyboard.h"
#include "dos/screen.h"
#include "zav/console.h"
#include "zav/desqview.h"
#include "zav/io/windows.h"
#include "zav/screenimage.h"
#include "zav/startup.h"

namespace {

std::map<std::string, std::string> opt;

std::string Opt(const std::string& k, const std::string& def = "") {
    auto it = opt.find(k);
    return it == opt.end() ? def : it->second;
}

zav::CharSet Allowed() {
    std::string a = Opt("allowed", "full");
    zav::CharSet s;
    if (a == "full") {
        s.set();
    } else if (a == "digits") {
        for (char c = '0'; c <= '9'; ++c) s.set(static_cast<unsigned char>(c));
    } else {
        for (unsigned char c : a) s.set(c);
    }
    return s;
}

std::string Row(int row) {
    const uint8_t* mem = dos::VideoMemory();
    std::string s;
    for (int c = 0; c < dos::kScreenCols; ++c) s += static_cast<char>(mem[2 * (row * dos::kScreenCols + c)]);
    return s;
}

void WriteResult(const std::string& result) {
    int col, row;
    dos::GetHardwareCursor(col, row);
    std::ofstream f(Opt("out"), std::ios::binary);
    f << result << "\n" << Row(4) << "\n" << col << "," << row;
}

std::optional<std::pair<uint8_t, uint8_t>> Dv226() { return std::make_pair(uint8_t{2}, uint8_t{26}); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string cmd = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto eq = a.find('=');
        if (eq != std::string::npos) opt[a.substr(0, eq)] = a.substr(eq + 1);
    }
    std::string flags = Opt("flags");
    auto flag = [&flags](char c) { return flags.find(c) != std::string::npos; };

    if (cmd == "startup-dv") {
        dos::ConWriteLine("before");
        zav::SetDesqviewForTest(Dv226, nullptr);
        zav::StartProgram(true);
        dos::RefreshScreen();
        std::string shown = Row(1);
        zav::RestoreScreen(zav::ScreenUnit().StartupScreen);
        std::ofstream f(Opt("out"), std::ios::binary);
        f << shown << "\n" << Row(0) << "\n" << Row(1);
        return 0;
    }
    zav::StartProgram(false);
    if (cmd == "input" || cmd == "inputcolor") {
        dos::GotoXY(1, 5);
        dos::ConWrite("Field: ");
        auto maskChar = static_cast<uint8_t>(Opt("maskchar", "*")[0]);
        auto max = static_cast<uint8_t>(std::stoi(Opt("max", "20")));
        std::string result;
        if (cmd == "input") {
            result = zav::InputText(max, flag('c'), flag('l'), flag('u'), flag('m'), maskChar, Opt("tmpl"), Allowed());
        } else {
            result = zav::InputTextColor(max, flag('c'), flag('l'), flag('u'), flag('m'),
                                         static_cast<uint8_t>(std::stoi(Opt("bg", "1"))),
                                         static_cast<uint8_t>(Opt("fill", "\xB0")[0]), maskChar, Opt("initial"),
                                         Opt("tmpl"), Allowed());
        }
        WriteResult(result);
        return 0;
    }
    if (cmd == "press") {
        zav::PressEnter();
        std::ofstream(Opt("out")) << "done";
        return 0;
    }
    if (cmd == "box") {
        dos::TextBackground(1);
        dos::TextColor(14);
        dos::ClrScr();
        zav::DrawDoubleBox(5, 3, 40, 10);
        dos::GotoXY(8, 5);
        dos::TextColor(15);
        dos::TextBackground(4);
        dos::ConWrite("Zavorra \xFE setup");
        dos::TextBackground(1);
        dos::TextColor(10);
        dos::GotoXY(8, 7);
        dos::ConWrite("caf\x82 \xB0\xB1\xB2 ok");
        zav::CursorOff();
        dos::ReadKey();
        return 0;
    }
    if (cmd == "windows") {
        zav::io::OpenWindow(5, 3, 45, 12, " Lower ", 0x1E, 0x1B);
        zav::io::OpenWindow(20, 8, 60, 18, " Upper ", 0x4F, 0x4E);
        dos::ConWrite("inside");
        zav::CursorOff();
        dos::ReadKey();
        zav::io::CloseWindow();
        dos::ReadKey();
        return 0;
    }
    return 2;
}
