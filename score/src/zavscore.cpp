// ZAVSCORE: the score board of ZAV.DAT as plain, ANSI and AVATAR text
// files, or the plain board on the standard output.
//
//   ZAVSCORE [ascii-file [ansi-file [avatar-file]]]
#include <string>
#include <vector>

#include "board.h"
#include "dos/hints.h"
#include "dos/keyboard.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "dos/stdout.h"
#include "dos/textfile.h"
#include "zav/console.h"
#include "zav/door.h"
#include "zav/empire.h"
#include "zav/cli.h"
#include "zav/startup.h"

namespace {

using zav::score::BoardKind;

const char* const kBanner = " ZAVSCORE v0.05 - Zavorra score board generator";
const char* const kUsage =
    "Usage: zavscore [ascii-file [ansi-file [avatar-file]]]\n"
    "\n"
    "Run it in the game directory (where ZAV.DAT is). Writes the score board as plain,\n"
    "ANSI and AVATAR text files; an empty name (\"\") sends that board to standard\n"
    "output; without parameters it shows its usage, waits for a key and shows the board.\n"
    "Exit codes: 0 done (also without ZAV.DAT); 255 INFORMATION; N Runtime error N.\n";
const char* const kSupport = " Writes the empires of ZAV.DAT as ASCII, ANSI and AVATAR score board files.";

void Line(const std::string& text = "") { dos::ConWriteLine(text); }

void ShowBanner() {
    // The blank line after clearing puts the two texts on rows 2 and 3, inside the box drawn over
    // rows 1 to 4.
    dos::ClrScr();
    Line();
    Line(kBanner);
    Line(kSupport);
    zav::DrawDoubleBox(1, 1, 79, 4);
}

void ShowUsageAndWait() {
    Line();
    Line(" Usage: ");
    Line();
    Line("  ZAVSCORE <Name of Ascii file> <Name of Ansi file> <Name of Avatar File>");
    Line();
    Line(" eg.");
    Line();
    Line("  ZAVSCORE C:\\SBBS\\TXT\\ZAV.ASC C:\\SBBS\\TXT\\ZAV.ANS C:\\SBBS\\TXT\\ZAV.AVT");
    Line();
    Line("  or  just \"ZAVSCORE\" to display score board to screen. ");
    Line();
    dos::ConWrite("         Press any key to see scoreboard : ");
    // The prompt has no line end, so the screen is brought up to date before ReadKey waits.
    dos::RefreshScreen();
    dos::ReadKey();
    Line();
}

// Where one board goes: a text file created anew, or (for an empty name)
// the standard output.
class BoardTarget {
public:
    // An empty name leaves file_ unopened, and the other methods then go to standard output. Each
    // file result is passed to CheckIo.
    explicit BoardTarget(const std::string& name) : named_(!name.empty()) {
        if (named_) dos::CheckIo(file_.Rewrite(name));
    }
    void Put(const std::string& line) {
        if (named_)
            dos::CheckIo(file_.WriteLine(line));
        else
            dos::StdWriteLine(line);
    }
    // Must be called once the last line is put, so that errors in writing out the remaining text
    // reach CheckIo. Standard output is only flushed, as another board may follow on it in the
    // same run.
    void Close() {
        if (named_)
            dos::CheckIo(file_.Close());
        else
            dos::StdFlush();
    }
    bool Named() const { return named_; }

private:
    // Set once by the constructor; Put and Close rely on it to know whether file_ was opened.
    bool named_;
    dos::TextFile file_;
};

// One board, read afresh from the first record of ZAV.DAT.
void WriteBoard(BoardKind kind, const std::string& name) {
    zav::EmpireFile empires(zav::kEmpireFileName, zav::EmpireOpenMode::ReadOnlyShared);
    // Opened before the target is made, so an existing board file is not replaced until this call
    // has returned.
    empires.Open();
    BoardTarget out(name);
    // Starts anew for each board. With scores 5, 5 and 6 the first record becomes top, the second
    // does not replace it, and the third does.
    zav::EmpireRecord top = zav::score::FreshTopRecord();
    for (const std::string& line : zav::score::BoardHeading(kind)) out.Put(line);
    zav::EmpireRecord rec;
    // Lines go out while the records are read, so the top alias is known only after the loop. This
    // repeats the steps of MakeBoard; a change to the listing or top rule belongs in both.
    while (empires.ReadNext(rec)) {
        if (!zav::score::ListedOnBoard(rec)) continue;
        if (rec.Score > top.Score) top = rec;
        out.Put(zav::score::BoardEmpireLine(kind, rec));
        // One dot per listed empire shows progress, but only for a file: on standard output the
        // dots would mix with the board.
        if (out.Named()) dos::ConWrite(".");
    }
    empires.Close();
    for (const std::string& line : zav::score::BoardClosing(kind, top.Alias)) out.Put(line);
    out.Close();
}

void WriteNamedBoard(BoardKind kind, const std::string& name, const char* what) {
    // No progress messages around a board that goes to standard output.
    if (name.empty()) {
        WriteBoard(kind, name);
        return;
    }
    dos::ConWrite(std::string(" Creating ") + what + " Score board.");
    WriteBoard(kind, name);
    Line(" Done.");
    Line();
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first, so help options are handled before the screen is set up or ZAV.DAT is looked
    // for.
    zav::AnswerHelpOptions(argc, argv, "zavscore", kUsage);
    // The plain board sent to standard output by an empty first parameter
    // (from cron, "zavscore "" > board.txt"): standard output holds the
    // board alone, the screen's copy goes to standard error.
    if (argc >= 2 && argv[1][0] == '\0') dos::KeepScreenCopyOffStandardOutput();
    zav::StartProgram(true);
    zav::KitStartup(argc, argv);

    std::vector<std::string> params(argv + 1, argv + argc);
    ShowBanner();
    // A missing ZAV.DAT is no error: a message is shown, no board file is created and the exit
    // code is 0.
    if (!zav::EmpireFileExists()) {
        dos::HintMissingGameFile(zav::kEmpireFileName);
        Line();
        Line(zav::kScoreBoardNoEmpireFile);
        Line();
        return 0;
    }
    if (params.empty()) {
        ShowUsageAndWait();
        WriteBoard(BoardKind::Ascii, "");
        return 0;
    }
    // Sets the "Creating" message apart from the banner; with an empty name there is no such
    // message.
    if (!params[0].empty()) {
        Line();
        Line();
    }
    // The form depends on the position alone: with the parameters "" and B.ANS the plain board
    // goes to standard output and the ANSI one to B.ANS. Parameters after the third are not used.
    WriteNamedBoard(BoardKind::Ascii, params[0], "ASCII");
    if (params.size() >= 2) WriteNamedBoard(BoardKind::Ansi, params[1], "ANSI");
    if (params.size() >= 3) WriteNamedBoard(BoardKind::Avatar, params[2], "Avatar");
    return 0;
}
