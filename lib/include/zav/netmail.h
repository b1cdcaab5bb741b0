// The netmail folder: stored messages in the FTS-0001 form, one file per
// message named by its decimal number with the extension .MSG. Finds the
// highest number, writes new messages with their kludge lines, makes the
// MSGID serial, reads headers and recognises the game's outbound attaches.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "zav/nodelist.h"

namespace zav {

// The fixed 190-byte header at the start of every message file. In memory
// it is a plain record; on disk it is always written and read byte by byte,
// little-endian, through SerializeMsgHeader and ParseMsgHeader.
struct MsgHeader {
    std::array<uint8_t, 36> FromUser{};  // zero-terminated
    std::array<uint8_t, 36> ToUser{};    // zero-terminated
    std::array<uint8_t, 72> Subject{};   // zero-terminated
    std::array<uint8_t, 20> DateTime{};  // "DD Mon YY  HH:MM:SS", zero-terminated
    uint16_t TimesRead = 0;
    uint16_t DestNode = 0;
    uint16_t OrigNode = 0;
    uint16_t Cost = 0;
    uint16_t OrigNet = 0;
    uint16_t DestNet = 0;
    uint16_t DestZone = 0;
    uint16_t OrigZone = 0;
    uint16_t DestPoint = 0;
    uint16_t OrigPoint = 0;
    uint16_t ReplyTo = 0;
    uint16_t Attribute = 0;
    uint16_t NextReply = 0;
};

constexpr size_t kMsgHeaderSize = 190;
using MsgHeaderBytes = std::array<uint8_t, kMsgHeaderSize>;

// Offsets of the fields in the file.
namespace msgoff {
constexpr size_t FromUser = 0, ToUser = 36, Subject = 72, DateTime = 144, TimesRead = 164,
                 DestNode = 166, OrigNode = 168, Cost = 170, OrigNet = 172, DestNet = 174,
                 DestZone = 176, OrigZone = 178, DestPoint = 180, OrigPoint = 182,
                 ReplyTo = 184, Attribute = 186, NextReply = 188;
}  // namespace msgoff

// Attribute bits.
enum MsgAttr : uint16_t {
    kMsgPrivate = 0x0001,
    kMsgCrash = 0x0002,
    kMsgFileAttached = 0x0010,
    kMsgKillSent = 0x0080,
    kMsgLocal = 0x0100,
    kMsgHold = 0x0200,
    kMsgFileRequest = 0x0800,
};

MsgHeaderBytes SerializeMsgHeader(const MsgHeader& header);
MsgHeader ParseMsgHeader(const MsgHeaderBytes& bytes);

// Module settings: set by the program before use, kept for the whole run;
// reached through Netmail(), put back to these start values by
// ResetNetmailSettings().
struct NetmailSettings {
    std::string NetmailPath;  // the netmail folder, ending in "\" (empty at start)
    std::string PidText;      // program identification for the PID line (empty)
    bool AlwaysIntl = true;   // INTL line even within one zone (on)
    bool MarkSubject = false; // "^" / "#" in front of attach subjects (off)
    // Whether a new message is forced to the disk (the file and its folder
    // entry) before WriteNetmail returns (on). The packer relies on it: the
    // packet's message must be on disk before what was packed is deleted.
    bool SyncNetmail = true;
};
NetmailSettings& Netmail();
void ResetNetmailSettings();

// The largest message number in NetmailPath (names whose part before the
// first "." is a non-negative signed 16-bit decimal number); 0 when none.
uint16_t HighestMsgNumber();

// The lowest number a new message gets. Message 1 of a *.msg folder is where
// tossers such as CrashMail keep their high-water mark, and they never export
// it, so the writer leaves that number alone.
constexpr uint32_t kFirstMsgNumber = 2;

// The eight-character serial for MSGID lines: hex day of the year, hex of
// the number made of the hour, second and minute digits, padded with
// random letters a..f (always 0..9 and a..f).
std::string MsgIdSerial();
std::string MsgIdSerial(const dos::DateTime& now);

// The date field text of a moment: "03 Jan 93  09:05:07".
std::string MsgDateText(const dos::DateTime& t);

enum class MsgPriority : uint8_t { Normal = 0, Crash = 1, Hold = 2 };
enum class MsgKind : uint8_t { Plain = 0, FileAttach = 1, FileRequest = 2 };
enum class MsgFileFlag : uint8_t { None = 0, TruncateSent = 1, KillSent = 2 };

// The attribute word for a priority and kind (one of nine values).
uint16_t MsgAttribute(MsgPriority priority, MsgKind kind);

struct NetmailWritten {
    std::string Path;     // DOS path of the new message file
    bool Failed = false;  // NetmailPath empty or missing; nothing written
};

// Writes a new message: the header, then the kludge lines (INTL, TOPT,
// FMPT, MSGID, PID, FLAGS), no body. Names are cut to 35 characters and the
// subject to 70. The number is the highest in the folder plus one (at least
// 2, so an empty folder starts at 2.MSG), or the next free one after it: an
// existing message is never replaced. With
// SyncNetmail the message and its folder entry are on disk on return. A
// failure to create, write or flush the file ends the program with the
// run-time error report.
NetmailWritten WriteNetmail(const std::string& toName, const std::string& fromName,
                            const std::string& subject, const NetAddress& destination,
                            const NetAddress& origin, MsgPriority priority, MsgKind kind,
                            MsgFileFlag fileFlag, bool direct, bool immediate);

// The complete bytes of a message as WriteNetmail writes them, for a given
// moment and serial.
std::string BuildNetmail(const std::string& toName, const std::string& fromName,
                         const std::string& subject, const NetAddress& destination,
                         const NetAddress& origin, MsgPriority priority, MsgKind kind,
                         MsgFileFlag fileFlag, bool direct, bool immediate,
                         const dos::DateTime& when, const std::string& serial);

// WriteNetmail with a message text after the kludge lines, written as it
// stands (no terminator is added). The text is part of the message from the
// start: the message appears in the folder whole or not at all.
NetmailWritten WriteNetmailWithText(const std::string& toName, const std::string& fromName,
                                    const std::string& subject, const NetAddress& destination,
                                    const NetAddress& origin, MsgPriority priority, MsgKind kind,
                                    MsgFileFlag fileFlag, bool direct, bool immediate,
                                    const std::string& text);

// WriteNetmailWithText in three steps, so that the writing and its flush
// can go on beside other work and only the numbering waits for its turn.
// PrepareNetmail makes the bytes and WritePreparedNetmail writes them under
// the folder's temporary name; neither touches anything else or ends
// anything, so both may run on another thread, one message at a time.
// PlaceNetmail checks the folder (the check enters it, so it belongs to the
// thread that owns the current directories, with no other file work under
// way), then gives the message its number as WriteNetmail would, and ends
// the program there with the run-time error report when the writing failed.
struct PreparedNetmail {
    std::string Folder;   // NetmailPath when it was prepared
    std::string Bytes;    // the whole message
    std::string Temp;     // DOS path of the temporary; empty when none was made
    uint64_t Mark = 0;    // the folder's names mark before the temporary
    int Error = 0;        // making, writing or flushing the temporary failed
};
PreparedNetmail PrepareNetmail(const std::string& toName, const std::string& fromName,
                               const std::string& subject, const NetAddress& destination,
                               const NetAddress& origin, MsgPriority priority, MsgKind kind,
                               MsgFileFlag fileFlag, bool direct, bool immediate,
                               const std::string& text);
void WritePreparedNetmail(PreparedNetmail& prepared);
// Whether PlaceNetmail forces the new folder entry to the disk (with
// SyncNetmail), or leaves it to the caller, who flushes the folder
// (dos::SyncDirectory) before anything relies on the message. A folder that
// is missing fails the placing (Failed) and removes what was written.
enum class FolderSync : uint8_t { Now, ByCaller };
NetmailWritten PlaceNetmail(const PreparedNetmail& prepared, FolderSync sync = FolderSync::Now);
// Removes a prepared message that is not to be placed.
void DropNetmail(const PreparedNetmail& prepared);

// Which step of reading a header failed.
enum class HeaderRead { Ok, OpenFailed, ReadFailed, CloseFailed };

// Opens the message (read only), reads its first 190 bytes, closes it.
// A file shorter than a header gives ReadFailed.
HeaderRead ReadMsgHeader(const std::string& fileName, MsgHeader& header);

// ReadMsgHeader for many messages, answered in their order. A folder of
// thousands of messages is mostly opens of small files, so a few threads
// read at once where the machine has the processors.
struct MsgHeaderRead {
    HeaderRead Result = HeaderRead::Ok;
    MsgHeader Header{};
};
void ReadMsgHeaders(const std::vector<std::string>& fileNames, std::vector<MsgHeaderRead>& reads);

// The characters of a zero-terminated field up to its first zero byte, at
// most width - 1 of them.
std::string FieldText(const uint8_t* bytes, size_t width);
template <size_t N>
std::string FieldText(const std::array<uint8_t, N>& field) {
    return FieldText(field.data(), N);
}

// True for a message of the game waiting to go out: the upper-cased
// from-user name contains "ZAV", and the file-attached and local bits are set.
bool IsOutboundGameAttach(const MsgHeader& header);

}  // namespace zav
