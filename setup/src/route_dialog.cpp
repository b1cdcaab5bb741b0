// The route editor: ROUTE.CFG made from the node list when there is none,
// then one change per run: route system B via system A.
#include <optional>
#include <string>

#include "dialog_steps.h"
#include "dialogs.h"
#include "dos/runtime.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/console.h"
#include "zav/nodelist.h"
#include "zav/route_file.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

// The AKA and mail flag questions of one entry's block.
RouteAnswers AskBlock(const NodeEntry& entry, const std::string& akaDefault) {
    // An empty AKA is accepted as typed, while the mail flag question repeats until
    // MailFlagFromLetter accepts the letter.
    RouteAnswers answers;
    SayLine();
    SayLine("Please select which AKA you wish to use when sending mail to");
    SayLine(entry.BbsName + " (" + entry.Address + ")");
    answers.Aka = EditField("> ", 7, 0, 15, 1, akaDefault, 35, 176);
    // A space stands for no flag and gives an empty field. Otherwise the field starts out full
    // with its one letter, and since EditField takes only Backspace and Enter in a full field, the
    // user must erase the letter before typing another.
    const std::string flag = entry.MailFlag == ' ' ? "" : std::string(1, entry.MailFlag);
    for (;;) {
        SayLine("Select mail status flag N)ormal, C)rash, I)mmediate or H)old");
        const std::string answer = EditField("> ", 7, 0, 15, 1, flag, 1, 176);
        // The empty test has to come first, because answer[0] is no letter when nothing was typed.
        // A small letter is stored as its capital, so c becomes C.
        if (!answer.empty() && MailFlagFromLetter(answer[0])) {
            answers.MailFlag = static_cast<char>(UpCaseChar(static_cast<uint8_t>(answer[0])));
            return answers;
        }
    }
}

// The questions as the route file asks them. The end of input abandons the
// change (nothing is written) and is passed on once the file code is done.
class BlockQuestions {
public:
    // The returned function holds a pointer to this object, so the object must outlive the call
    // that uses it. Catching InputEnded here keeps the exception from unwinding through the route
    // file code, which sees only an empty answer.
    RouteQuestion Ask() {
        return [this](const NodeEntry& entry, const std::string& akaDefault) -> std::optional<RouteAnswers> {
            try {
                return AskBlock(entry, akaDefault);
            } catch (const InputEnded&) {
                ended_ = true;
                return std::nullopt;
            }
        };
    }
    // The lock taken once the last question is answered.
    RouteMayWrite MayWrite(WriteLock& lock) {
        // The lock is captured by reference and belongs to the caller, so it lasts beyond this
        // function and covers the writing that follows. False can mean a refused lock or the end
        // of input, and ended_ tells the two apart.
        return [this, &lock] {
            try {
                return lock.Take();
            } catch (const InputEnded&) {
                ended_ = true;
                return false;
            }
        };
    }
    // Must be called as soon as the route file call returns, before its result is acted on.
    // Otherwise the end of input would pass for an ordinary abandoned change. After a refused lock
    // it does nothing.
    void PassOnEnd() const {
        if (ended_) throw InputEnded{};
    }

private:
    // Set by either callback and never cleared, so each change needs a fresh object.
    bool ended_ = false;
};

void CreateRouteFileDialog() {
    BlockQuestions questions;
    WriteLock lock;
    const RouteResult r = CreateRouteFile(questions.Ask(), questions.MayWrite(lock));
    questions.PassOnEnd();
    switch (r.Status) {
        // The space after \xFE also ends the hex escape. Without it the E of ERROR would be read
        // as another hex digit.
        case RouteChange::NoNodeList: SayLine("\xFE ERROR: NODES.CTL file not found."); break;
        case RouteChange::NoGameConfig: SayLine("\xFE ERROR: ZAV.CFG file not found."); break;
        case RouteChange::Failed: dos::RunError(r.Error);
        default: break;
    }
}

// One number of the selection, confirmed; none for 0 or an answer that is
// no number.
std::optional<int32_t> AskNodeNumber(const std::string& prompt) {
    // Answering No to the confirmation starts over with the list shown again.
    for (;;) {
        ListNodes();
        SayLine();
        SayLine("Please select the appropriate number for the BBS you want to route");
        Say(prompt);
        SetColours(12, 0);
        // Enter on an empty line asks again, so leaving takes an explicit answer.
        std::string answer;
        while (answer.empty()) answer = EditLine(2, SetOf("0123456789-"));
        SetColours(15, 0);
        const int32_t number = NumberAnswer(answer);
        // Leaves without asking for confirmation. A number that fits no entry is not caught here:
        // RouteVia finds it, and ApplyChange reports it.
        if (number == 0) return std::nullopt;
        SayLine();
        Say("Is this correct? [Y/n]: ");
        if (AskYesNo('Y') == 'Y') return number;
    }
}

void ApplyChange(int32_t uplink, int32_t routed) {
    BlockQuestions questions;
    WriteLock lock;
    const RouteResult r = RouteVia(uplink, routed, questions.Ask(), questions.MayWrite(lock));
    questions.PassOnEnd();
    if (r.Status == RouteChange::Failed) dos::RunError(r.Error);
    // The dialog ends soon after this, so the key wait keeps the message on the screen long enough
    // to be read.
    if (r.Status == RouteChange::NoSuchEntry) {
        SayLine(" There is no BBS number " + LongText(r.Entry) +
                " with an address in NODES.CTL; ROUTE.CFG was not changed.");
        Say("   [Press Any Key]");
        WaitAnyKey();
        SayLine();
    }
}

void Selection() {
    SayLine("Please select the which BBS will act as your uplink:");
    SayLine();
    const auto uplink = AskNodeNumber("ZAV files through (0=Exit): ");
    if (!uplink) return;
    // AskYesNo leaves the colours at 7 on 0, so the dialog's own are set again.
    SetColours(15, 0);
    SayLine("Please select the which BBS will be routed through the uplink you");
    SayLine("just selected");
    SayLine();
    const auto routed = AskNodeNumber("ZAV files to (0=Exit): ");
    if (!routed) return;
    SayLine("The ROUTE.CFG will be rewritten to reflect the following change:");
    SayLine("ZAV will route system " + LongText(*routed) + " via system " + LongText(*uplink) + ".");
    Say("Is this correct? [Y/n]: ");
    if (AskYesNo('Y') != 'Y') return;
    // The uplink goes first here, while the sentence above names the routed system first. Answers
    // 2 and then 5 announce system 5 via system 2 and call ApplyChange(2, 5).
    ApplyChange(*uplink, *routed);
}

// The cursor is hidden while the dialog runs and shown again however it ends.
struct CursorHidden {
    CursorHidden() { CursorOff(); }
    ~CursorHidden() { CursorOn(); }
};

}  // namespace

void RouteDialog() {
    DialogWindow window(5, 2, 75, 23, " Configuring Routing ", 15, 15);
    NodeListInDialog nodeList;
    SetColours(13, 0);
    ClearWindow();
    SayLine();
    SayLine("   Routing Setup is very complex.  This setup utillity may help");
    SayLine("   you to get started, however it doesn't provide any AI <g>");
    SayLine("   so you may find you need to look things over.  If in doubt a");
    SayLine("   manual setup is always a safer bet. For help with manual");
    SayLine("   routing setup please refer to the sub archive ZAVROUTE.ZIP");
    SayLine("   and/or the file ZAV.DOC (Both included in the ZAV Archive).");
    SayLine();
    // Declared after the window and the node list, so it is destroyed before them and the cursor
    // is back before they go. This also holds when InputEnded leaves the dialog.
    const CursorHidden cursor;
    SetColours(15, 0);
    Say(" Press Any Key to Continue (Q=Abort) : ");
    const io::Key key = NextKey();
    // Leaves before any file is looked at or written. Other keys, Esc among them, go on.
    if (key.ch == 'Q' || key.ch == 'q') return;
    SayLine();
    if (!FileExists(kRouteFile)) CreateRouteFileDialog();
    Selection();
    ClearToEndOfLine();
}

}  // namespace zav::setup
