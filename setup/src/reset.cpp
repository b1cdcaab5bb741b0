// The game reset dialog.
#include "reset.h"

#include <vector>

#include "dialogs.h"
#include "directories.h"
#include "dos/drives.h"
#include "dos/files.h"
#include "dos/runtime.h"
#include "dos/textfile.h"
#include "textwriter.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/console.h"
#include "zav/gameconfig.h"
#include "zav/io/windows.h"
#include "zav/nodelist.h"
#include "zav/text.h"

namespace zav::setup {

// The names carry no directory, so the deletions act on the current directory. ResetDialog looks
// for ZAV.CFG there before it uses this list.
const char* const kResetFiles[6] = {"ZAV.DAT", "LOCAL.ATK", "LOCAL.RET", "NEWS.DAT", "CONFIG.ZAV", "LOCAL.BMA"};

// Two resets on one day give the same name, and the later notice then replaces the earlier file.
std::string NewsFileName(const dos::DateTime& t) { return DateText(t) + ".PAP"; }

std::string ResetNotice(const dos::DateTime& t) {
    return "**** GAME RESET on " + LongDateText(t) + " at " + ClockText(t) + " ****";
}

namespace {

// Ends the program with exit code 1. Files deleted before the call stay deleted, since the reset
// keeps no copies.
[[noreturn]] void StopReset(std::initializer_list<const char*> lines) {
    for (const char* line : lines) SayLine(line);
    dos::Halt(1);
}

// One entry of the node list, its five lines read in order.
bool ReadEntry(dos::TextFile& file, NodeEntry& entry) {
    std::string lines[5];
    // The entry is filled only after all five reads succeed, so a failed read leaves it untouched.
    for (std::string& line : lines) {
        if (file.ReadLine(line) != 0) return false;
    }
    entry.Address = lines[0];
    entry.BbsName = lines[1];
    // Keeps at most three characters: "ABCD" becomes "ABC", and ABC.REP is then the file that
    // ClearLinkedDirectory spares.
    entry.Code = lines[2].substr(0, 3);
    entry.Directory = lines[3];
    entry.MailFlag = lines[4].empty() ? ' ' : lines[4][0];
    return true;
}

// Deletes every ordinary file of the entry's directory but the entry's
// own .REP file. A directory that is empty, or that is the game directory
// or holds it, is never cleared: that would take the game's own files.
void ClearLinkedDirectory(const NodeEntry& entry, const std::string& gameDir) {
    std::string dir = entry.Directory;
    // With an empty name the search pattern below would be a bare "*.*", which means the current
    // directory.
    if (dir.empty()) {
        const std::string which =
            entry.Address.empty() ? "an entry without an address" : "the entry for " + entry.Address;
        SayLine(" Not cleared: " + which + " names no directory.");
        return;
    }
    if (!CheckPath(dir))
        StopReset({"Error, one of your paths in yoru NODES.CTL file is configured", "incorrectly."});
    if (DirectoryIsOrHolds(dir, gameDir)) {
        SayLine(" Not cleared: " + dir + " of " + entry.Address + " is or holds the game directory.");
        return;
    }
    std::vector<std::string> names;
    // The names are all collected before the first deletion, so erasing cannot disturb the
    // directory search. The pattern and the names are joined to dir without a separator, so dir
    // has to end in one by now.
    dos::ListNames(dir + "*.*", 0, names);
    const std::string kept = entry.Code + ".REP";
    for (const std::string& name : names) {
        if (name != kept) EraseFile(dir + name);
    }
}

void ClearLinkedDirectories() {
    if (!FileExists(kNodeListFile)) return;
    const std::string gameDir = dos::CurrentDirectory(0).value_or("");
    dos::TextFile file;
    if (file.Reset(kNodeListFile) != 0) StopReset({"Error reading NODES.CTL file, reset is incomplete."});
    while (!file.Eof()) {
        NodeEntry entry;
        // Each entry's directory is cleared as soon as the entry is read. An error further down
        // the list therefore leaves the earlier directories already emptied, which is why the
        // message calls the reset incomplete.
        if (!ReadEntry(file, entry)) StopReset({"Error reading NODES.CTL file, reset is incomplete."});
        ClearLinkedDirectory(entry, gameDir);
    }
    file.Close();
}

void WriteNewsFile() {
    // The clock is read once, so the file name and the notice carry the same day even when
    // midnight passes between them.
    const dos::DateTime now = dos::Now();
    dos::CheckIo(WriteTextFileWhole(NewsFileName(now), {"", ResetNotice(now), ""}));
}

}  // namespace

void ResetDialog() {
    io::OpenWindow(5, 4, 75, 20, " * GAME RESET * ", 12, 15);
    SetColours(15, 0);
    ClearWindow();
    SayLine();
    Say("  Are you SURE you wish to RESET the game? [y/N]: ");
    // The default is No, so Enter alone deletes nothing.
    if (AskYesNo('N') != 'Y') {
        io::CloseWindow();
        return;
    }
    if (!FileExists(kGameConfigFile)) {
        SayLine();
        SayLine(" File: ZAV.CFG not found.  Please run this program from your ZAV");
        SayLine(" directory, game NOT reset.");
        SayLine();
        Say("   [Press Any Key]");
        ClearToEndOfLine();
    } else {
        // The lock object lives to the end of this branch and so spans the deletions and the
        // writing of the news file. When it cannot be taken, the dialog closes before anything is
        // deleted.
        WriteLock lock;
        if (!lock.Take()) {
            CursorOn();
            io::CloseWindow();
            return;
        }
        for (const char* name : kResetFiles) EraseFile(name);
        ClearLinkedDirectories();
        WriteNewsFile();
        SayLine(std::string(" ") + static_cast<char>(254) + " Reset successful. ");
        SayLine();
        Say(" [Press Any Key]");
    }
    CursorOff();
    WaitAnyKey();
    CursorOn();
    io::CloseWindow();
}

}  // namespace zav::setup
