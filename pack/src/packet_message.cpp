/*
 * Prepares a packet's netmail on a background thread and numbers it later. The thread fills
 * prepared_ and flag_, which Place and Drop touch only after waiting for it; a flag_ of 0 means no
 * message is held.
 */
#include "packet_message.h"

#include <optional>
#include <utility>

#include "zav/route.h"

namespace zav::pack {

namespace {

constexpr const char* kRemoteName = "A Remote Solar System";

zav::PreparedNetmail Prepare(const PacketAddress& to, char flag) {
    const MailPriority priority = MailPriorityOf(flag);
    return zav::PrepareNetmail(kRemoteName, kPackerName, to.Subject, to.Dest, to.Orig, priority.Priority,
                               zav::MsgKind::FileAttach, zav::MsgFileFlag::KillSent, to.Direct,
                               priority.Immediate, std::string());
}

}  // namespace

MailPriority MailPriorityOf(char flag) {
    switch (flag) {
        case 'C': return {zav::MsgPriority::Crash, false, "(CRASH)"};
        case 'H': return {zav::MsgPriority::Hold, false, "(HOLD)"};
        case 'I': return {zav::MsgPriority::Crash, true, "(IMMEDIATE)"};
        default: return {};
    }
}

void PacketMessage::Start(const PacketAddress& to) {
    // Drop waits for the earlier thread, which reads to_, before to_ is overwritten.
    Drop();
    to_ = to;
    work_.Start([this] {
        const std::optional<char> flag = zav::PeekMailFlag(to_.Dest.Zone, to_.Dest.Net, to_.Dest.Node);
        if (!flag) return;  // written when it is numbered
        flag_ = *flag;
        prepared_ = Prepare(to_, flag_);
        zav::WritePreparedNetmail(prepared_);
    });
}

zav::NetmailWritten PacketMessage::Place(char flag) {
    work_.Wait();
    // Written ahead with 'N' but placed with 'C', the early message is dropped and a crash one
    // written here. A flag_ of 0 takes this branch too, and Drop then removes nothing.
    if (flag_ != flag) {
        Drop();
        prepared_ = Prepare(to_, flag);
        zav::WritePreparedNetmail(prepared_);
    }
    // Cleared so that a later Drop, the destructor's included, leaves the numbered message alone.
    flag_ = 0;
    const zav::PreparedNetmail prepared = std::exchange(prepared_, {});
    return zav::PlaceNetmail(prepared, zav::FolderSync::ByCaller);
}

void PacketMessage::Drop() {
    work_.Wait();
    if (flag_ == 0) return;
    flag_ = 0;
    zav::DropNetmail(std::exchange(prepared_, {}));
}

}  // namespace zav::pack
