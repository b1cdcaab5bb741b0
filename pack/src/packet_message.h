// The netmail message that attaches a new packet. It is written and
// flushed under the folder's temporary name on a thread of its own while
// the packet is being made (its folder is checked, which enters it, only
// when it is numbered), so that once the packet is complete on disk
// only its numbering is left for the calling thread: the flush of a file
// waits for the disk (about a millisecond) and that thread need not. Its
// folder entry is flushed by the deletions that follow it, before the
// first of them (see PacketDeletions).
//
// The message's priority comes from the destination's mail flag, which is
// looked up (with its warnings and errors) when the message is numbered,
// as it always was. The early writing uses the flag as it reads then; a
// flag that is other by the time of numbering, or that could not be read
// ahead, has the message written there and then.
#pragma once
#include <string>

#include "background_work.h"
#include "zav/address.h"
#include "zav/netmail.h"

namespace zav::pack {

// The program's name on its messages (their sender and PID line).
inline constexpr const char* kPackerName = "ZAV Pack v1.00";

// The message priority that a mail flag letter (C, H, I, N) stands for.
struct MailPriority {
    zav::MsgPriority Priority = zav::MsgPriority::Normal;
    bool Immediate = false;
    const char* Name = "(NORMAL)";  // as the run says it is sending
};
MailPriority MailPriorityOf(char flag);

// Where a packet's message goes and how it is sent.
struct PacketAddress {
    std::string Subject;  // the packet's path as an attach subject names it
    zav::Address Dest, Orig;
    bool Direct = false;
};

class PacketMessage {
public:
    PacketMessage() = default;
    PacketMessage(const PacketMessage&) = delete;
    PacketMessage& operator=(const PacketMessage&) = delete;
    ~PacketMessage() { Drop(); }

    // Starts writing the message. A message started before must have been
    // placed or dropped.
    void Start(const PacketAddress& to);
    // Numbers the message started last with the destination's mail flag
    // (as MailFlagFor gave it), once its writing is done; its folder entry
    // is the caller's to flush. A failed writing ends the program here.
    zav::NetmailWritten Place(char flag);
    // Waits for the writing and removes what it wrote (nothing when no
    // message is under way).
    void Drop();

private:
    // The thread's until it is waited for: the message written ahead, and
    // the flag it was written with (0 when there is none).
    zav::PreparedNetmail prepared_;
    char flag_ = 0;
    PacketAddress to_;  // of the message started last
    BackgroundWork work_;  // last: gone first, waiting for the thread before what it uses goes
};

}  // namespace zav::pack
