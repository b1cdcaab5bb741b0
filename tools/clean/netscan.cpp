/*
 * Builds the list of transfer files that stored netmail still attaches. ScanNetmail collects the
 * message names first, then reads one header at a time and hands it to AddPendingAttachment, which
 * turns the subject into a short file name. An unreadable message ends the program, so a returned
 * list covers each message found.
 */
#include "netscan.h"

#include <vector>

#include "dos/files.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "zav/text.h"

namespace zav::clean {

namespace {

constexpr int kExitMessageError = 2;

[[noreturn]] void Fail(const std::string& what, const std::string& name) {
    dos::StdWriteLine("\xFE ERROR: Could not " + what + " " + ShownText(name));
    dos::Halt(kExitMessageError);
}

std::vector<std::string> MessageFiles(const std::string& netmailDir) {
    std::vector<std::string> names;
    dos::SearchRec rec;
    for (int rc = dos::FindFirst(netmailDir + "*.MSG", 0, rec); rc == 0; rc = dos::FindNext(rec))
        names.push_back(rec.Name);
    return names;
}

}  // namespace

void AddPendingAttachment(const MsgHeader& header, PendingAttachments& pending) {
    if (IsOutboundGameAttach(header)) pending.Add(AttachmentName(FieldText(header.Subject)));
}

PendingAttachments ScanNetmail(const std::string& netmailDir) {
    PendingAttachments pending;
    for (const std::string& name : MessageFiles(netmailDir)) {
        MsgHeader header;
        // Fail does not return, so the error cases cannot run into one another and no header that
        // failed to read reaches the list.
        switch (ReadMsgHeader(netmailDir + name, header)) {
            case HeaderRead::Ok: break;
            case HeaderRead::OpenFailed: Fail("open", name);
            case HeaderRead::ReadFailed: Fail("read", name);
            case HeaderRead::CloseFailed: Fail("close", name);
        }
        AddPendingAttachment(header, pending);
    }
    return pending;
}

}  // namespace zav::clean
