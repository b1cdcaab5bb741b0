/*
 * Draws the desktop and runs the setup program from the welcome window through the main menu to
 * the closing lines. RunSetup calls ShowWelcome and then MainMenu, which shows the menu again and
 * again until a key means quit. One showing ends with the first key that is not Up or Down, and a
 * chosen row runs its dialog while the menu window is still open. MainMenu then closes a window
 * and has DrawDesktop repaint the screen and forget the rest. The selected row is kept in
 * gSelected, and InputEnded thrown by a key wait ends the run like a quit key.
 */
#include "shell.h"

#include "dialogs.h"
#include "dos/screen.h"
#include "widgets.h"
#include "zav/console.h"
#include "zav/desqview.h"
#include "zav/io/windows.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

// Must stay within 1 to 9, because the menu uses gSelected - 1 as an index into its rows.
int gSelected = 1;  // survives from one showing of the menu to the next

bool ColourTextMode() { return dos::BiosVideoMode() == 3; }

// The highlight bar of a row: a one-line window across the menu's inside.
void DrawMenuRow(int row, const std::string& text, bool selected) {
    // The bar needs a window of its own, so the menu's window state is put aside and restored for
    // the output that follows.
    io::WindowState saved;
    io::SaveWindowState(saved);
    dos::SetWindow(18, row + 6, 55, row + 6);
    MoveTo(1, 1);
    if (selected) {
        SetColours(0, 7);
        Say(text);
        // Only the background shows in the cleared rest of the line, so the bar reaches the right
        // edge.
        SetColours(7, 7);
    } else {
        SetColours(14, 1);
        Say(text);
    }
    ClearToEndOfLine();
    io::RestoreWindowState(saved);
}

bool MeansQuit(const io::Key& key) {
    if (key == io::keys::Alt('X')) return true;
    // The Extended test keeps the code of a special key from being taken for Esc or a letter.
    return !key.Extended() && (key.ch == 27 || key.ch == 'Q' || key.ch == 'q');
}

// The numbers follow the order of MenuRows. Row 8 is the blank line: it can be selected, but runs
// nothing. Row 9 is handled in ShowMenuOnce before this is called.
void RunRow(int row) {
    switch (row) {
        case 1: InstallDialog(); break;
        case 2: ResetDialog(); break;
        case 3: NodeListDialog(); break;
        case 4: RouteDialog(); break;
        case 5: MultiNodeDialog(); break;
        case 6: DropFileDialog(); break;
        case 7: ShowSupport(); break;
        default: break;
    }
}

// One showing of the menu; true when its last key meant quit.
bool ShowMenuOnce() {
    // Built anew for each showing, so a dialog that has just created or deleted one of the files
    // changes the text at once.
    const std::array<std::string, 9> rows = MenuRows();
    io::OpenWindow(16, 5, 57, 17, " ZAV Setup ", 14, ColourTextMode() ? 30 : 14);
    SetColours(14, 1);
    ClearWindow();
    for (int k = 1; k <= 9; ++k) {
        MoveTo(2, k + 1);
        Say(rows[k - 1]);
    }
    DrawMenuRow(gSelected, rows[gSelected - 1], true);
    for (;;) {
        const io::Key key = NextKey();
        if (key == io::keys::Up || key == io::keys::Down) {
            // The old bar has to be removed before gSelected changes, since gSelected is the
            // record of where it is. The selection wraps: Up from 1 gives 9, and Down from 9 gives
            // 1.
            DrawMenuRow(gSelected, rows[gSelected - 1], false);
            if (key == io::keys::Up)
                gSelected = gSelected == 1 ? 9 : gSelected - 1;
            else
                gSelected = gSelected == 9 ? 1 : gSelected + 1;
            DrawMenuRow(gSelected, rows[gSelected - 1], true);
            continue;
        }
        if (!key.Extended() && (key.ch == 13 || key.ch == ' ')) {
            if (gSelected == 9) return true;
            RunRow(gSelected);
            return false;
        }
        // A key without a meaning, such as a plain A, also ends this showing, and the menu is then
        // drawn afresh with the same row selected.
        return MeansQuit(key);
    }
}

void SayGoodbye() {
    // The full screen is made the window first, so that the clearing reaches the title and status
    // lines too.
    dos::SetWindow(1, 1, 80, 25);
    SetColours(7, 0);
    ClearWindow();
    SetColours(12, 0);
    SayLine();
    SayLine(" Thank-You for using Zavorra ...");
    SayLine();
    SayLine();
    SetColours(7, 0);
}

}  // namespace

int16_t DetectCpu() {
    // The flag and control register probe needs real mode. Every processor
    // these programs run on (a host, or the emulator's processor) passes
    // the probe's 486 tests: the alignment-check flag toggles and CR0 has
    // its extension-type bit. So the answer is the 80486 class.
    return 4;
}

std::string CpuText(int16_t cpuClass) {
    switch (cpuClass) {
        case 1: return " on a 8088/8086";
        case 2: return " on a 80286";
        case 3: return " on a 80386DX";
        case -3: return " on a 80386SX";
        // Takes class 4 and any value not listed above.
        default: return " on a 80486";
    }
}

void DrawDesktop() {
    // The Ctrl-Break check has no counterpart here: Ctrl-C ends the
    // program and the terminal is given back.
    const int mode = dos::BiosVideoMode();
    // Modes 2, 3 and 7 are the 80-column text modes and are left alone. Any other is switched to
    // mode 3, because the layout needs 80 columns and 25 lines.
    if (mode != 2 && mode != 3 && mode != 7) dos::SetBiosVideoMode(3);
    // The attribute is 7 * 16 + 1, blue on light grey.
    dos::SetTextAttr(113);
    dos::SetWindow(1, 2, 80, 24);
    io::FillWindow(178, 1);
    dos::SetWindow(1, 1, 80, 25);
    MoveTo(1, 1);
    SetColours(1, 7);
    Say(" Z.A.V. Config ");
    SetColours(4, 7);
    Say("  Esc - Quit");
    SetColours(1, 7);
    ClearToEndOfLine();
    MoveTo(1, 25);
    SetColours(0, 7);
    // Without DESQview the finished line reads " Running on a 80486     Alt-X,ESC: Exit".
    std::string status = " Running";
    if (Desqview().DvPresent) status += " under DESQview Version: " + Desqview().DvVersion;
    status += CpuText(DetectCpu());
    status += "     Alt-X,ESC: Exit";
    Say(status);
    ClearToEndOfLine();
    // The message identifiers of the netmail writer draw their letters
    // from a generator that seeds itself once per run.
    io::DropAllWindows();
}

void ShowWelcome() {
    io::OpenWindow(5, 8, 75, 17, " Welcome to the Z.A.V. Config/Install ", 9, 9);
    SetColours(7, 0);
    ClearWindow();
    SayLine();
    SayLine("   If you have problems with this configuration utility please");
    SayLine("   try a manual installation as described in the documentation.");
    SayLine();
    SayLine("   Updates of the game come from the Zavorra support BBSes.");
    SayLine();
    Say("            <Press Any key to Enter the ZAV Config/Install>");
    SetColours(0, 0);
    ClearToEndOfLine();
    WaitAnyKey();
    io::CloseWindow();
}

void ShowSupport() {
    io::OpenWindow(5, 4, 75, 20, " Support Info ", 13, 5);
    SetColours(7, 0);
    ClearWindow();
    SayLine();
    SayLine("   Zavorra sysop utilities");
    SayLine();
    SayLine("   These programs run on Linux on the same files as the DOS game.");
    SayLine("   The README and the docs folder that come with them describe");
    SayLine("   every program, the files they read and write, and how to map");
    SayLine("   the emulator's drives (ZAV_DRIVES).");
    SayLine();
    SayLine("   Before asking for help, note the program, what you typed and");
    SayLine("   the message it gave, and keep a copy of ZAV.CFG and NODES.CTL.");
    SayLine();
    Say("   [Press Any Key]");
    CursorOff();
    WaitAnyKey();
    CursorOn();
    io::CloseWindow();
}

// The position of a text is its row number in RunRow. A change in the number of rows also touches
// the loop and the wrapping in ShowMenuOnce and the range in SetMenuSelection.
std::array<std::string, 9> MenuRows() {
    return {
        " Install/Edit ZAV.CFG",
        " Reset ZAV",
        " Edit/Add a BBS to your NODES.CTL",
        " Edit/Add a BBS to your ROUTE.CFG",
        std::string(" Multi-Node Setup, Currently : ") + (FileExists("Mnode.Ctl") ? "ON" : "OFF"),
        std::string(" Door File, Currently: ") + (FileExists("BBSNAME.DAT") ? "DOOR.SYS" : "DORINFOx.DEF"),
        " [Support Information]",
        "",
        " [Q],[Alt-X],[Esc] - Quit Menu",
    };
}

int MenuSelection() { return gSelected; }

// A row outside the range, such as 0 or 10, selects row 1.
void SetMenuSelection(int row) { gSelected = row >= 1 && row <= 9 ? row : 1; }

void MainMenu() {
    for (;;) {
        bool quit = true;
        try {
            quit = ShowMenuOnce();
        } catch (const InputEnded&) {
            quit = true;
        }
        // When the input ends inside a dialog such as ResetDialog, that dialog's window is still
        // open above the menu's. This closes one window, and DrawDesktop drops whatever is left.
        io::CloseWindow();
        DrawDesktop();
        if (quit) break;
    }
    SayGoodbye();
}

void RunSetup() {
    DrawDesktop();
    try {
        ShowWelcome();
    } catch (const InputEnded&) {
        // The welcome window is still open here, and redrawing the desktop discards it.
        DrawDesktop();
        SayGoodbye();
        return;
    }
    MainMenu();
}

}  // namespace zav::setup
