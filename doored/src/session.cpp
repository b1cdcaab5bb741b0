/*
 * Decides whether the editor runs at the console or for a caller, and leaves the door session
 * behind zav::Door() ready for either. StartSession works in a fixed order: the parameter, the
 * drop file, the time limit and graphics, the port, the sysop check, and last the status bars,
 * whose text is built from the fields filled before. A start that cannot go on prints its reason
 * and halts the program, so a StartFlags that comes back means the session may begin.
 */
#include "session.h"

#include "dos/runtime.h"
#include "dos/screen.h"
#include "door_forms.h"
#include "zav/door.h"
#include "zav/door_supervision.h"
#include "zav/dropfile.h"
#include "zav/screenimage.h"
#include "zav/text.h"

namespace zav::doored {

namespace {

const std::string kMark(1, static_cast<char>(254));

void Local(const std::string& line = "") { dos::ConWriteLine(line); }

[[noreturn]] void WrongPath() {
    Local();
    Local(" Invalid Path to Dorinfo1.def defined!!");
    Local();
    Local(" To Run Locally, do NOT use any parameters!");
    Local(" To Run Remotely, Call with Path to DORINFO1.DEF file");
    Local();
    Local("      ie:  ZAVEDIT \\RA\\DORINFO1.DEF");
    Local();
    zav::RestoreScreen(zav::ScreenUnit().StartupScreen);
    dos::Halt(kWrongPathExit);
}

std::string GraphicsName(uint8_t mode) {
    switch (mode) {
        case 0: return "Plain";
        case 1: return "ANSI";
        case 2: return "AVATAR";
        case 3: return "ANSI+AVATAR";
        default: return std::to_string(mode);
    }
}

}  // namespace

// Each text is cut to 80 characters, so a long name or path cannot run past the row. *Mn and *TIME
// are left in as marks for the kit to fill: with 25 minutes left, the bar shows Time:25.
void FillStatusBars(const StartFlags& flags) {
    zav::DoorSession& d = zav::Door();
    auto cut = [](const std::string& s) { return zav::Bounded(s, 80); };
    const std::string caller = d.UserFirstName + " " + d.UserLastName;
    d.StatusBars[0][0] = cut(" ZAVEdit v0.05  -  Zavorra empire editor  -  " + d.BbsName);
    d.StatusBars[0][1] = cut(" " + zav::PadRight(caller, 30) + "    Time:*Mn" +
                             zav::PadLeft("  Keys [F1]..[F4]", 35));
    d.StatusBars[1][0] = cut(" Caller: " + caller + "  from " + d.City);
    d.StatusBars[1][1] = cut(" Security: " + std::to_string(d.SecurityLevel) +
                             "   Minutes left: *Mn   Now: *TIME");
    d.StatusBars[2][0] = cut(" Drop file: " + flags.DropFileDir + "   Sysop: " +
                             d.SysopFirstName + " " + d.SysopLastName);
    d.StatusBars[2][1] = cut(" Line: " + d.ComPortText + " " + d.BaudText + "   Graphics: " +
                             GraphicsName(d.GraphicsMode));
}

StartFlags StartSession(const std::vector<std::string>& params) {
    zav::DoorSession& d = zav::Door();
    StartFlags flags;
    d.LocalMode = false;
    d.StatusBarOn = true;
    zav::InstallSupervision();

    const std::string param = params.empty() ? std::string() : params[0];
    if (param.empty()) {
        d.LocalMode = true;
    } else {
        if (!zav::FileExists(param + "\\Dorinfo1.def")) WrongPath();
        flags.DropFileDir = zav::UpperText(param);
        flags.DropFileGiven = true;
    }

    if (flags.DropFileGiven) {
        zav::ReadDropFile(flags.DropFileDir, 1);
        // Decided again once the file is read: Com0 means the console even though a parameter was
        // given, and the FOSSIL and sysop checks below are then skipped.
        d.LocalMode = d.ComPortText == "Com0";
    }
    if (d.LocalMode) {
        d.StatusBarOn = false;
        zav::SetTimeLimit(90);
        d.AvatarOn = true;  // local cursor moves only; nothing is sent
    } else {
        zav::SetTimeLimit(d.DropMinutes);
    }
    // Runs after the local branch, and no case clears AvatarOn, so a local session keeps its
    // cursor moves whatever mode the file gives.
    switch (d.GraphicsMode) {
        case 0: d.AnsiOn = false; break;
        case 1: d.AnsiOn = true; break;
        case 2: d.AvatarOn = true; break;
        case 3: d.AnsiOn = d.AvatarOn = true; break;
        default: break;
    }

    // The port is opened before the sysop check because the refusal has to reach the caller; the
    // two FOSSIL failures can only be shown on the console.
    if (!d.LocalMode) {
        if (!d.FossilPresent) {
            Local(kMark + " Fossil Not Installed!!! ");
            dos::Halt(kNoFossilExit);
        }
        if (!zav::OpenPort(d.Port)) {
            Local(kMark + "Fossil Cannot be Initialized At Specified Comport!!!");
            dos::Halt(kNoFossilExit);
        }
        zav::SetLine(d.Baud, d.Parity, d.DataBits, d.StopBits);
        InstallDoorForms();

        // Only the sysop may change empires from afar: the drop file names
        // both, and anyone else the BBS hands to the door is sent away
        // before ZAV.DAT is touched.
        if (!zav::CallerIsSysop()) {
            zav::WriteLine();
            zav::WriteLine(kMark + " Sorry, ZAVEDIT may only be used remotely by the Sysop.");
            dos::Halt(kNotSysopExit);
        }
    }

    FillStatusBars(flags);
    zav::DrawStatusBar();
    return flags;
}

}  // namespace zav::doored
