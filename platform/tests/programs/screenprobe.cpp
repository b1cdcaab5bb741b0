// Test program: runs a list of screen, console, standard-output and keyboard
// steps given as arguments, so that tests can watch the platform layer from
// outside (redirected output, piped keys, a pseudo-terminal, tmux).
//
// Steps (text may hold \r \n \b \t \\ and \xHH):
//   w:TEXT  ConWrite           l:TEXT  ConWriteLine
//   s:TEXT  StdWrite           S:TEXT  StdWriteLine      f  StdFlush
//   g:X,Y   GotoXY             c  ClrScr                 e  ClrEol
//   a:N     SetTextAttr (decimal)                         m:N  SetBiosVideoMode
//   v:X1,Y1,X2,Y2  SetWindow   p:COL,ROW,ATTR,TEXT  store cells in video memory
//   k:N     read N keys (ReadBiosKey) into the key log    K  peek once into the key log
//   t:MS    WaitForKey(MS), "T" or "F" into the key log
//   r  RefreshScreen   z  ShutdownScreen   q:MS  sleep
//   P  "P<n>;" into the key log: the calls of poll() since the last P
//   caller:IN,OUT  SetCallerLine(IN, OUT)
//   x:CODE  exit now with CODE (no exit handlers of the program's own)
//   h:CODE  Halt(CODE)         e!:CODE  RunError(CODE)
//   keylog:FILE  where the key log goes (written at the end)
//   dump:FILE    screen memory, then "col,row" of the cursor (written at the end)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dos/keyboard.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/stdout.h"
#include "testsupport/pollcount.h"

namespace {

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'e': out += '\x1b'; break;
            case 'x':
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default: out += c;
        }
    }
    return out;
}

std::string keyLog, keyLogFile, dumpFile;
uint64_t pollsLogged = 0;

void Finish() {
    if (!keyLogFile.empty()) std::ofstream(keyLogFile, std::ios::binary) << keyLog;
    if (!dumpFile.empty()) {
        std::ofstream f(dumpFile, std::ios::binary);
        f.write(reinterpret_cast<const char*>(dos::VideoMemory()), dos::kScreenBytes);
        int col, row;
        dos::GetHardwareCursor(col, row);
        f << col << "," << row;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string op = a.substr(0, a.find(':'));
        std::string arg = a.find(':') == std::string::npos ? "" : a.substr(a.find(':') + 1);
        if (op == "w") dos::ConWrite(Unescape(arg));
        else if (op == "l") dos::ConWriteLine(Unescape(arg));
        else if (op == "s") dos::StdWrite(Unescape(arg));
        else if (op == "S") dos::StdWriteLine(Unescape(arg));
        else if (op == "f") dos::StdFlush();
        else if (op == "g") {
            int x, y;
            std::sscanf(arg.c_str(), "%d,%d", &x, &y);
            dos::GotoXY(x, y);
        } else if (op == "c") dos::ClrScr();
        else if (op == "e") dos::ClrEol();
        else if (op == "a") dos::SetTextAttr(static_cast<uint8_t>(std::stoi(arg)));
        else if (op == "m") dos::SetBiosVideoMode(std::stoi(arg));
        else if (op == "v") {
            int x1, y1, x2, y2;
            std::sscanf(arg.c_str(), "%d,%d,%d,%d", &x1, &y1, &x2, &y2);
            dos::SetWindow(x1, y1, x2, y2);
        } else if (op == "p") {
            int col, row, attr, n = 0;
            std::sscanf(arg.c_str(), "%d,%d,%d,%n", &col, &row, &attr, &n);
            std::string text = Unescape(arg.substr(static_cast<size_t>(n)));
            uint8_t* mem = dos::VideoMemory() + 2 * (row * dos::kScreenCols + col);
            for (char ch : text) {
                *mem++ = static_cast<uint8_t>(ch);
                *mem++ = static_cast<uint8_t>(attr);
            }
        } else if (op == "k") {
            for (int n = std::stoi(arg); n > 0; --n) {
                dos::BiosKey k = dos::ReadBiosKey();
                keyLog += std::to_string(k.ch) + "," + std::to_string(k.scan) + ";";
            }
        } else if (op == "K") {
            auto k = dos::PeekBiosKey();
            keyLog += k ? std::to_string(k->ch) + "," + std::to_string(k->scan) + "?" : std::string("none?");
        } else if (op == "t") {
            keyLog += dos::WaitForKey(std::stoi(arg)) ? "T" : "F";
        } else if (op == "caller") {
            int in, out;
            std::sscanf(arg.c_str(), "%d,%d", &in, &out);
            dos::SetCallerLine(in, out);
        } else if (op == "r") dos::RefreshScreen();
        else if (op == "z") dos::ShutdownScreen();
        else if (op == "P") {
            const uint64_t polls = testsupport::PollsSoFar().calls;
            keyLog += "P" + std::to_string(polls - pollsLogged) + ";";
            pollsLogged = polls;
        } else if (op == "q") usleep(static_cast<useconds_t>(std::stoi(arg)) * 1000);
        else if (op == "x") {
            Finish();
            std::exit(std::stoi(arg));
        } else if (op == "h") {
            Finish();
            dos::Halt(std::stoi(arg));
        } else if (op == "e!") {
            Finish();
            dos::RunError(std::stoi(arg));
        } else if (op == "keylog") keyLogFile = arg;
        else if (op == "dump") dumpFile = arg;
        else {
            std::fprintf(stderr, "unknown step %s\n", a.c_str());
            return 2;
        }
    }
    Finish();
    return 0;
}
