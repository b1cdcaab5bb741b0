// The drop-file choice: DORINFOx.DEF, or DOOR.SYS with the BBS's name kept
// in BBSNAME.DAT.
#include "dropfile.h"

#include "dialogs.h"
#include "dos/runtime.h"
#include "dos/textfile.h"
#include "textwriter.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/console.h"
#include "zav/io/windows.h"
#include "zav/text.h"

namespace zav::setup {

// An empty file answers an empty name, just as a missing one does.
std::string ReadBbsName() {
    if (!FileExists(kBbsNameFile)) return {};
    dos::TextFile file;
    dos::CheckIo(file.Reset(kBbsNameFile));
    std::string line;
    if (!file.Eof()) dos::CheckIo(file.ReadLine(line));
    file.Close();
    return Bounded(line, kBbsNameMax);
}

void WriteBbsName(const std::string& name) { dos::CheckIo(WriteTextFileWhole(kBbsNameFile, {name})); }

// Enter is the only key that leaves the toggle. DORINFOx.DEF then erases the name file and ends
// the dialog; DOOR.SYS ends it only once a name is given, since the file that marks the choice has
// to hold one.
void DropFileDialog() {
    FlushTypeAhead();
    io::OpenWindow(5, 8, 75, 17, " Configure Drop File ", 9, 9);
    for (;;) {
        SetColours(7, 0);
        ClearWindow();
        SayLine();
        SayLine(" If you have a choice please use DORINFOx.DEF as your drop");
        SayLine(" file format.");
        SayLine();
        Say(" What Drop file would you like to use (Space=Toggle) : ");
        const int x = CursorColumn();
        const int y = CursorRow();
        // Read again on each round, so after an empty name the toggle shows what is on disk, not
        // what was last picked.
        bool doorSys = FileExists(kBbsNameFile);
        SetColours(14, 1);
        CursorOff();
        for (;;) {
            MoveTo(x, y);
            // Both labels are 12 characters wide, so each fully overwrites the other.
            Say(doorSys ? "DOOR.SYS    " : "DORINFOx.DEF");
            MoveTo(x, y);
            AwaitKey();
            const io::Key key = NextKey();
            if (key.Extended()) continue;
            if (key.ch == ' ') doorSys = !doorSys;
            if (key.ch == 13) break;
        }
        if (!doorSys) {
            WriteLock lock;
            // Without the lock the file stays, and with it the old choice; the dialog closes
            // either way.
            if (lock.Take()) EraseFile(kBbsNameFile);
            break;
        }
        SayLine();
        const std::string current = ReadBbsName();
        SetColours(7, 0);
        SayLine();
        const std::string name = EditField(" What is your BBS's Name: ", 7, 0, 15, 1, current, kBbsNameMax, 176);
        // An empty name writes nothing and goes back to the toggle.
        if (!name.empty()) {
            WriteLock lock;
            if (lock.Take()) WriteBbsName(name);
            break;
        }
    }
    ClearToEndOfLine();
    CursorOn();
    io::CloseWindow();
}

}  // namespace zav::setup
