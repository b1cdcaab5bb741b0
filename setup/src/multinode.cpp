// The multi-node dialog.
#include "multinode.h"

#include <optional>
#include <vector>

#include "dialogs.h"
#include "directories.h"
#include "dos/runtime.h"
#include "dos/textfile.h"
#include "textwriter.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/console.h"
#include "zav/io/windows.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

// One row of the package menu. The letter serves twice, as the key that jumps to the row and as
// the mark by which the stored name is recognised when the file is read back, so a stored name
// must begin with its row's letter and the letters must differ.
struct Package {
    const char* shown;
    char letter;
    const char* stored;
    const char* named;  // in the main-directory question
};
// Row 0 is a filler that makes the index equal the choice number, 1 to 5. The shown texts are all
// 14 characters wide, so that a shorter name wipes out the longer one drawn before it.
constexpr Package kPackages[6] = {
    {"", 0, nullptr, nullptr},
    {"SuperBBS      ", 'S', "SuperBBS", "SuperBBS"},
    {"RemoteAccess  ", 'R', "RemoteAccess", "RemoteAccess"},
    {"QuickBBS      ", 'Q', "QuickBBS", "QuickBBS"},
    {"Other         ", 'O', "Other", "Other BBS"},
    {"Not Multi-Node", 'N', nullptr, nullptr},
};

// Redraws the label in place until Enter. The starting choice indexes the table unchecked, so it
// must be 1 to 5. The cursor is still off on return; the caller turns it on again.
int ChoosePackage(int choice) {
    const int x = CursorColumn();
    const int y = CursorRow();
    SetColours(14, 1);
    CursorOff();
    for (;;) {
        MoveTo(x, y);
        Say(kPackages[choice].shown);
        MoveTo(x, y);
        AwaitKey();
        const io::Key key = NextKey();
        if (key.Extended()) continue;
        if (key.ch == 13) return choice;
        if (key.ch == ' ') {
            // Space steps through the rows and wraps from 5 to 1, passing over the filler.
            choice = choice == 5 ? 1 : choice + 1;
        } else if (const int jump = PackageForLetter(static_cast<char>(key.ch)); jump != 0) {
            // A letter only moves the selection; Enter must still confirm it.
            choice = jump;
        }
    }
}

// One directory question, its lines shown again whenever it is asked
// again: none when the answer is empty (the dialog ends without saving),
// else the normalised path that exists, was made, or is to be used anyway.
std::optional<std::string> AskDirectory(const std::vector<std::string>& question) {
    for (;;) {
        for (const std::string& line : question) SayLine(line);
        std::string path = EditField(" ", 15, 0, 3, 1, "", 65, 176);
        if (path.empty()) return std::nullopt;
        if (CheckPath(path)) return path;
        SayLine();
        SayLine(" The directory " + path + " does NOT exist. ");
        Say(" [U]se it any way, [R]e-Enter, [C]reate it : ");
        uint8_t answer = 0;
        // Other keys are echoed too, each on its own line, and the wait goes on; a key without a
        // character gives an empty line.
        while (answer != 'U' && answer != 'R' && answer != 'C') {
            answer = UpCaseChar(NextKey().ch);
            SayLine(answer != 0 ? std::string(1, static_cast<char>(answer)) : std::string());
        }
        if (answer == 'U') return path;
        if (answer == 'C') {
            std::string made;
            // The directory is made on the current drive even when the path names another, which
            // is why the sysop is asked to check the name shown.
            if (MakeDirectoryOnCurrentDrive(path, made) == 0) {
                SayLine(" Directory: " + made + " created. ");
                SayLine(" Please check this is correct.  It will not work between drives.");
                return path;
            }
            // A failed creation asks the whole question again, as R does.
            SayLine(" Error Creating directory. ");
        }
    }
}

}  // namespace

// A number outside 1 to 5 reads as choice 5.
const char* PackageShown(int choice) { return kPackages[choice >= 1 && choice <= 5 ? choice : 5].shown; }

const char* PackageStored(int choice) { return kPackages[choice >= 1 && choice <= 5 ? choice : 5].stored; }

// For example 'r' becomes 'R' and answers 2, while 'X' matches no row and answers 0.
int PackageForLetter(char letter) {
    const uint8_t upper = UpCaseChar(static_cast<uint8_t>(letter));
    for (int c = 1; c <= 5; ++c)
        if (upper == static_cast<uint8_t>(kPackages[c].letter)) return c;
    return 0;
}

int PreselectedPackage() {
    if (!FileExists(kMultiNodeFile)) return 5;
    dos::TextFile file;
    dos::CheckIo(file.Reset(kMultiNodeFile));
    std::string lines[3];
    // A file with fewer than three lines leaves the rest empty, which the check below turns into
    // choice 5.
    for (int n = 0; n < 3 && !file.Eof(); ++n) dos::CheckIo(file.ReadLine(lines[n]));
    file.Close();
    if (lines[2].empty()) return 5;
    // Only the first letter counts: "RemoteAccess" gives 2.
    const int choice = PackageForLetter(lines[2][0]);
    return choice == 0 ? 5 : choice;
}

// The package must stay third, where PreselectedPackage looks for it.
void WriteMultiNode(const MultiNodeSettings& s) {
    dos::CheckIo(WriteTextFileWhole(kMultiNodeFile, {s.GameDir, s.BbsDir, s.Package}));
}

// Answers are gathered in memory and written only after the final confirmation, so an empty
// directory or an N leaves the file as it was. Choosing "Not Multi-Node" instead erases the file
// at once, without a further question.
void MultiNodeDialog() {
    io::OpenWindow(3, 8, 77, 22, " Multi-Node SetUp ", 15, 9);
    const int preselected = PreselectedPackage();
    SetColours(15, 0);
    ClearWindow();
    SayLine();
    SayLine(" Please remember if you have problems with this configuration");
    SayLine(" utillity try a manual installation as described in the documentation.");
    SayLine();
    SayLine(" Options: SuperBBS, RemoteAccess,  QuickBBS, Other, Not Multi-Node.");
    SayLine();
    SayLine(" (Space=Toggle, <CR>=Select) ");
    Say(" Which BBS Software package do you run? : ");
    const int choice = ChoosePackage(preselected);
    // Undoes ChoosePackage's hidden cursor and closes the window; each way out below has to call
    // it once.
    auto leave = [] {
        CursorOn();
        io::CloseWindow();
    };
    if (choice == 5) {
        WriteLock lock;
        if (lock.Take()) EraseFile(kMultiNodeFile);
        leave();
        return;
    }
    SetColours(7, 0);
    if (choice == 1) {
        SayLine();
        SayLine(" ZAV uses DORINFOx.DEF when setup for use with SuperBBS. ");
        SayLine(" SuperBBS suports both DORINFOx.DEF and DORINFO1.DEF, if");
        SayLine(" you uses DORINFO1.DEF you will have to copy the file to");
        SayLine(" DORINFOx.DEF from within your batch file.");
    }
    SayLine();
    MultiNodeSettings settings;
    // Choice 5 has left by now, so the stored name, and the one used in the question below, cannot
    // be null.
    settings.Package = PackageStored(choice);
    const auto gameDir = AskDirectory({" What is the path to the ZAV Directory?"});
    if (!gameDir) return leave();
    settings.GameDir = *gameDir;
    const auto bbsDir = AskDirectory({std::string(" What is the path to your main \"") + kPackages[choice].named +
                                          "\" directory.",
                                      "  (eg. Shared/Common Directory) : "});
    if (!bbsDir) return leave();
    settings.BbsDir = *bbsDir;
    SayLine();
    Say(" Save this info? [Y/n] : ");
    if (AskYesNo('Y') == 'N') return leave();
    // Taken only after the last answer, so the lock is not held while the sysop types.
    WriteLock lock;
    if (lock.Take()) WriteMultiNode(settings);
    leave();
}

}  // namespace zav::setup
