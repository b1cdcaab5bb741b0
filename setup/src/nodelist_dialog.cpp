// The node list editor: adding, editing and deleting the BBSes this game is
// linked with, the reminders after an addition and the offer to send this
// BBS's .REP file to the new one.
#include <optional>
#include <string>

#include "dialog_steps.h"
#include "dialogs.h"
#include "dos/runtime.h"
#include "widgets.h"
#include "write_lock.h"
#include "zav/console.h"
#include "zav/gameconfig.h"
#include "zav/nodelist.h"
#include "zav/nodelist_add.h"
#include "zav/text.h"

namespace zav::setup {

namespace {

const CharSet kNumberKeys = SetOf("0123456789-");

// The entry number question of Edit and Delete; none for an empty answer.
// The line is left open: what follows continues after the typed number.
std::optional<int32_t> AskEntryNumber(const std::string& verb, NodeListInDialog& nodeList) {
    SayLine();
    SayLine("Please select the entry you wish to " + verb + ":");
    nodeList.MessagePauses(false);
    ListNodes();
    SayLine();
    Say("Which BBS to " + verb + "? : ");
    const std::string answer = EditLine(2, kNumberKeys);
    if (answer.empty()) return std::nullopt;
    return NumberAnswer(answer);
}

// The result of a rewrite that the node list has not reported itself.
void CheckRewrite(const NodeRewriteResult& r) {
    if (r.Status == NodeRewrite::Failed) dos::RunError(r.Error);
}

void DeleteBbs(NodeListInDialog& nodeList) {
    const auto n = AskEntryNumber("delete", nodeList);
    if (!n) return;
    nodeList.MessagePauses(true);
    WriteLock lock;
    if (!lock.Take()) return;
    CheckRewrite(DeleteNodeEntry(*n));
}

// One field of Edit: its label line, then "> " and the field; the line is
// ended after it.
std::string EditFieldLine(const std::string& label, uint8_t maxLen, bool upper,
                          const std::string& current, const CharSet& allowed) {
    SayLine(label);
    Say("> ");
    const std::string answer = EditLineColour(maxLen, upper, 1, 176, current, allowed);
    SayLine();
    return answer;
}

// The fields of the chosen entry, edited; none when the sysop cancels.
std::optional<NodeEntry> EditEntry(const NodeEntry& old) {
    NodeEntry entry = old;
    entry.BbsName = EditFieldLine(" BBS Name:", 35, false, old.BbsName, PrintableSet());
    if (entry.BbsName.empty()) return std::nullopt;
    entry.Address = EditFieldLine(" Net/Node:", 15, false, old.Address, SetOf("0123456789:/"));
    if (entry.Address.empty()) return std::nullopt;
    for (;;) {
        entry.Code = EditFieldLine(" Three character code:", 3, true, old.Code, PrintableSet());
        if (entry.Code.empty()) return std::nullopt;
        if (entry.Code.size() == 3) break;
    }
    for (;;) {
        SayLine(" BBS Files Storage Directory:");
        Say("> ");
        SetColours(15, 0);
        entry.Directory = EditLineColour(60, true, 1, 176, old.Directory, PrintableSet());
        SayLine();
        if (entry.Directory.empty()) return std::nullopt;
        if (AcceptDirectory(entry.Directory, DirectoryDialog::Edit)) break;
    }
    const std::string oldFlag = old.MailFlag == ' ' ? "" : std::string(1, old.MailFlag);
    for (;;) {
        SayLine(" Netmail Status: ");
        SayLine(" [C]rash");
        SayLine(" [I]mmediate");
        SayLine(" [H]old");
        SayLine(" [N]ormal");
        SayLine();
        Say("> ");
        const std::string flag = EditLineColour(1, true, 1, 176, oldFlag, SetOf("CHIN"));
        SayLine();
        if (flag.size() == 1 && MailFlagFromLetter(flag[0])) {
            entry.MailFlag = static_cast<char>(UpCaseChar(static_cast<uint8_t>(flag[0])));
            break;
        }
    }
    SayLine();
    return entry;
}

void EditBbs(NodeListInDialog& nodeList) {
    const auto n = AskEntryNumber("edit", nodeList);
    if (!n) return;
    nodeList.MessagePauses(true);
    // The end of input inside the edit abandons it, so that the node list
    // removes its partial NODES.$$$; the dialog then ends as it would.
    // The lock is taken once the last field is answered, for the rest of
    // the rewrite.
    bool inputEnded = false;
    WriteLock lock;
    const NodeRewriteResult r = ReplaceNodeEntry(*n, [&](const NodeEntry& old) -> std::optional<NodeEntry> {
        try {
            std::optional<NodeEntry> edited = EditEntry(old);
            if (edited && !lock.Take()) return std::nullopt;
            return edited;
        } catch (const InputEnded&) {
            inputEnded = true;
            return std::nullopt;
        }
    });
    if (inputEnded) throw InputEnded{};
    CheckRewrite(r);
}

// A question of Add and its field, empty to start with.
std::string AddQuestion(const std::string& question, uint8_t maxLen) {
    SayLine(question);
    return EditField(" ", 15, 0, 3, 1, "", maxLen, 176);
}

// The offer to send this BBS's .REP file, when it is in the current
// directory. False when the sysop declines: the dialog ends at once.
bool OfferConnectionNetmail(const NodeEntry& entry) {
    GameConfig config;
    LoadGameConfig(config);
    const std::string own = config.BbsCode;
    if (!FileExists(own + ".REP") || !FileExists(kGameConfigFile)) return true;
    LoadGameConfig(config);
    SayLine();
    SayLine(" A file called " + own + ".REP was found in this directory.  Is " + own);
    SayLine(" your three letter code? And if so do you want the auto-send your");
    Say(" " + own + ".REP file to " + entry.BbsName + "? [Y/n]: ");
    if (AskYesNo('Y') == 'N') return false;
    SendConnectionNetmail(config.GameDir + own + ".REP", entry.Address, entry.MailFlag);
    return true;
}

void AddBbs() {
    SayLine();
    NodeEntry entry;
    entry.BbsName = AddQuestion(" What is the Name of the BBS you wish to add? ", 60);
    if (entry.BbsName.empty()) return;
    const std::string& name = entry.BbsName;
    entry.Address = AddQuestion(" What is the Zone:Net/Node number of " + name + "?", 15);
    if (entry.Address.empty()) return;
    entry.Code = UpperText(AddQuestion(" What is the unique three character code for " + name + ": ", 3));
    if (entry.Code.empty()) return;
    do {
        entry.Directory = AddQuestion(" What is the unique path you wish to use for " + name + "?", 60);
    } while (!AcceptDirectory(entry.Directory, DirectoryDialog::Add));
    for (;;) {
        SayLine(" What status do you wish to have the mail sent to: ");
        SayLine(" " + name + " to have? ");
        SayLine(" [C]rash");
        SayLine(" [I]mmediate");
        SayLine(" [H]old");
        SayLine(" [N]ormal");
        SayLine();
        const std::string flag = UpperText(EditField(" ", 15, 0, 3, 1, "C", 1, 176));
        if (flag.size() == 1 && MailFlagFromLetter(flag[0])) {
            entry.MailFlag = flag[0];
            break;
        }
    }
    SayLine();
    Say(" Save this info? [Y/n] : ");
    if (AskYesNo('Y') == 'N') return;
    {
        WriteLock lock;
        if (!lock.Take()) return;
        if (const int rc = AddNodeEntry(entry); rc != 0) dos::RunError(rc);
    }

    SayLine();
    GameConfig config;
    LoadGameConfig(config);
    SayLine(" Reminder:  The SysOp of " + name + " must also configure");
    SayLine(" your BBS on their system.  To do this they must have your 3 character");
    SayLine(" code, and a copy of a file called <Your three letter code>.REP.  This");
    SayLine(" should be created the first time you run ZAV, in your ZAV directory. ");
    SayLine(" You will also need to get a copy of that systems <code>.REP file.  ");
    SayLine(" Also check that " + entry.Code + " is " + name + "'s code.");
    if (!OfferConnectionNetmail(entry)) return;
    SayLine();
    Say("               <Press Any key>");
    ClearToEndOfLine();
    WaitAnyKey();
}

}  // namespace

void NodeListDialog() {
    DialogWindow window(3, 8, 77, 22, " Adding/Editing a BBS ", 15, 9);
    NodeListInDialog nodeList;
    SetColours(15, 0);
    ClearWindow();
    SayLine();
    SayLine(" Please remember if you have problems with this configuration");
    SayLine(" utillity try a manual installation as described in the documentation.");
    SayLine();
    Say(" Would you like to [A]dd, [E]dit or [D]elete a BBS? [A/e/d/q]: ");
    switch (ChoiceKey("AEDQ\r", false)) {
        case 'Q':
            SayLine("Quit");
            return;
        case 'E':
            SayLine("Edit a BBS");
            EditBbs(nodeList);
            return;
        case 'D':
            SayLine("Delete a BBS");
            DeleteBbs(nodeList);
            return;
        default:
            SayLine("Add a BBS");
            AddBbs();
            return;
    }
}

}  // namespace zav::setup
