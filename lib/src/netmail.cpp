// The netmail folder: numbering, writing and reading stored messages.
#include "zav/netmail.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dos/clock.h"
#include "dos/error.h"
#include "dos/file.h"
#include "dos/files.h"
#include "dos/kept_thread.h"
#include "dos/runtime.h"
#include "zav/io/session.h"
#include "zav/text.h"

namespace zav {

// The record as it sits in memory has no gaps either, which the offsets
// below confirm; the file form is still built byte by byte so that neither
// the host's byte order nor its padding rules can leak into it.
static_assert(sizeof(MsgHeader) == kMsgHeaderSize, "MsgHeader must stay 190 bytes");
static_assert(offsetof(MsgHeader, FromUser) == msgoff::FromUser);
static_assert(offsetof(MsgHeader, ToUser) == msgoff::ToUser);
static_assert(offsetof(MsgHeader, Subject) == msgoff::Subject);
static_assert(offsetof(MsgHeader, DateTime) == msgoff::DateTime);
static_assert(offsetof(MsgHeader, TimesRead) == msgoff::TimesRead);
static_assert(offsetof(MsgHeader, DestNode) == msgoff::DestNode);
static_assert(offsetof(MsgHeader, OrigNode) == msgoff::OrigNode);
static_assert(offsetof(MsgHeader, Cost) == msgoff::Cost);
static_assert(offsetof(MsgHeader, OrigNet) == msgoff::OrigNet);
static_assert(offsetof(MsgHeader, DestNet) == msgoff::DestNet);
static_assert(offsetof(MsgHeader, DestZone) == msgoff::DestZone);
static_assert(offsetof(MsgHeader, OrigZone) == msgoff::OrigZone);
static_assert(offsetof(MsgHeader, DestPoint) == msgoff::DestPoint);
static_assert(offsetof(MsgHeader, OrigPoint) == msgoff::OrigPoint);
static_assert(offsetof(MsgHeader, ReplyTo) == msgoff::ReplyTo);
static_assert(offsetof(MsgHeader, Attribute) == msgoff::Attribute);
static_assert(offsetof(MsgHeader, NextReply) == msgoff::NextReply);
static_assert(msgoff::NextReply + 2 == kMsgHeaderSize);

NetmailSettings& Netmail() { return io::SessionRecord<NetmailSettings>(&ResetNetmailSettings); }

void ResetNetmailSettings() { Netmail() = NetmailSettings{}; }

namespace {

void PutWord(MsgHeaderBytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetWord(const MsgHeaderBytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

template <size_t N>
void PutField(MsgHeaderBytes& b, size_t at, const std::array<uint8_t, N>& field) {
    for (size_t i = 0; i < N; ++i) b[at + i] = field[i];
}

template <size_t N>
void GetField(const MsgHeaderBytes& b, size_t at, std::array<uint8_t, N>& field) {
    for (size_t i = 0; i < N; ++i) field[i] = b[at + i];
}

// A name field: the characters, a zero right after them, spaces up to the
// 35th byte; the 36th byte stays zero.
void SetNameField(std::array<uint8_t, 36>& field, const std::string& name) {
    const std::string text = Bounded(name, 35);
    field.fill(0);
    for (size_t i = 0; i < text.size(); ++i) field[i] = static_cast<uint8_t>(text[i]);
    for (size_t i = text.size() + 1; i < 35; ++i) field[i] = ' ';
}

template <size_t N>
void SetZeroFilledField(std::array<uint8_t, N>& field, const std::string& text) {
    field.fill(0);
    for (size_t i = 0; i < text.size() && i < N - 1; ++i) field[i] = static_cast<uint8_t>(text[i]);
}

// The decimal message number of a name as a directory search reports it:
// the characters before the first "." (at most eight) as a signed 16-bit
// decimal number; -1 for names that are not such a number or are negative.
int MessageNumberOf(std::string_view name) {
    std::string_view part = name.substr(0, name.find('.'));
    if (part.size() > 8) part = part.substr(0, 8);
    if (part.empty()) return -1;
    int32_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return -1;  // signs included: negatives are ignored anyway
        value = value * 10 + (c - '0');
        if (value > 32767) return -1;
    }
    return value;
}

// Only the names are needed, so the search does not look at each entry's
// size and date: a folder of thousands of messages is read, not stat'ed.
uint16_t HighestIn(const std::string& folder) {
    int highest = 0;
    std::vector<std::string> names;
    dos::ListNames(folder + "*.MSG", dos::kAnyFile, names);
    for (const std::string& name : names) {
        const int n = MessageNumberOf(name);
        if (n > highest) highest = n;
    }
    return static_cast<uint16_t>(highest);
}

// A message file name's number over the whole 16-bit range, for telling
// which names are taken; -1 for names that are no such number.
int32_t TakenNumberOf(std::string_view name) {
    const std::string_view part = name.substr(0, name.find('.'));
    if (part.empty() || part.size() > 8) return -1;
    int32_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > 0xFFFF) return -1;
    }
    return value;
}

// The numbers in use in the netmail folder, from one look at its entries:
// the highest in the DOS numbering (0 to 32767) and every number taken over
// the whole 16-bit range.
struct MsgNumbers {
    int highest = 0;
    std::vector<bool> taken = std::vector<bool>(0x10000, false);
    uint32_t highestTaken = 0;

    static MsgNumbers Of(const std::string& folder) {
        MsgNumbers numbers;
        dos::VisitNames(folder, [&numbers](const std::string& name) {
            if (!dos::WildcardMatch("*.MSG", name)) return;
            numbers.highest = std::max(numbers.highest, MessageNumberOf(name));
            if (const int32_t n = TakenNumberOf(name); n >= 0) numbers.Take(static_cast<uint32_t>(n));
        });
        return numbers;
    }

    // The number for a new message: one after the highest, never 1. One
    // that is taken (above 32,767 the DOS numbering's highest is not the
    // folder's) moves on past every number in use, so a message never
    // lands in a gap below messages already there; only when that would
    // leave the 16-bit range are the gaps used.
    uint32_t First() const { return Next(std::max<uint32_t>(static_cast<uint32_t>(highest) + 1, kFirstMsgNumber)); }
    uint32_t Next(uint32_t n) const {
        if (n > 0xFFFF || !taken[n]) return n;
        if (highestTaken + 1 > n && highestTaken + 1 <= 0xFFFF) return highestTaken + 1;
        while (n <= 0xFFFF && taken[n]) ++n;
        return n;
    }
    void Take(uint32_t n) {
        if (n > 0xFFFF) return;
        taken[n] = true;
        highestTaken = std::max(highestTaken, n);
        if (n <= 32767) highest = std::max(highest, static_cast<int>(n));
    }
};

// The folder's numbers, kept for the run: read at the first message the
// run writes there and counted up from then on. The platform layer's mark
// of the folder's names tells when it gained a name that this writer did
// not make (the game's, the mailer's); then they are read again, so a new
// message still goes above what was written meanwhile.
struct KeptNumbers {
    std::string folder;
    uint64_t mark = 0;  // the folder's mark they are up to date with; 0: read them again
    MsgNumbers numbers;
};
void ResetKeptNumbers();
KeptNumbers& Kept() { return io::SessionRecord<KeptNumbers>(&ResetKeptNumbers); }
void ResetKeptNumbers() { Kept() = KeptNumbers{}; }

std::mt19937& RandomLetters() {
    // Seeded once per run from the host's entropy: reseeding from the clock
    // on every call would repeat the letters of serials made in one tick.
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

const char* const kMonthAbbrev[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int v) {
    v = ((v % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string Kludge(const std::string& text) { return "\x01" + text + "\r\n"; }

std::string U(uint16_t v) { return LongText(v); }

}  // namespace

MsgHeaderBytes SerializeMsgHeader(const MsgHeader& h) {
    MsgHeaderBytes b{};
    PutField(b, msgoff::FromUser, h.FromUser);
    PutField(b, msgoff::ToUser, h.ToUser);
    PutField(b, msgoff::Subject, h.Subject);
    PutField(b, msgoff::DateTime, h.DateTime);
    PutWord(b, msgoff::TimesRead, h.TimesRead);
    PutWord(b, msgoff::DestNode, h.DestNode);
    PutWord(b, msgoff::OrigNode, h.OrigNode);
    PutWord(b, msgoff::Cost, h.Cost);
    PutWord(b, msgoff::OrigNet, h.OrigNet);
    PutWord(b, msgoff::DestNet, h.DestNet);
    PutWord(b, msgoff::DestZone, h.DestZone);
    PutWord(b, msgoff::OrigZone, h.OrigZone);
    PutWord(b, msgoff::DestPoint, h.DestPoint);
    PutWord(b, msgoff::OrigPoint, h.OrigPoint);
    PutWord(b, msgoff::ReplyTo, h.ReplyTo);
    PutWord(b, msgoff::Attribute, h.Attribute);
    PutWord(b, msgoff::NextReply, h.NextReply);
    return b;
}

MsgHeader ParseMsgHeader(const MsgHeaderBytes& b) {
    MsgHeader h;
    GetField(b, msgoff::FromUser, h.FromUser);
    GetField(b, msgoff::ToUser, h.ToUser);
    GetField(b, msgoff::Subject, h.Subject);
    GetField(b, msgoff::DateTime, h.DateTime);
    h.TimesRead = GetWord(b, msgoff::TimesRead);
    h.DestNode = GetWord(b, msgoff::DestNode);
    h.OrigNode = GetWord(b, msgoff::OrigNode);
    h.Cost = GetWord(b, msgoff::Cost);
    h.OrigNet = GetWord(b, msgoff::OrigNet);
    h.DestNet = GetWord(b, msgoff::DestNet);
    h.DestZone = GetWord(b, msgoff::DestZone);
    h.OrigZone = GetWord(b, msgoff::OrigZone);
    h.DestPoint = GetWord(b, msgoff::DestPoint);
    h.OrigPoint = GetWord(b, msgoff::OrigPoint);
    h.ReplyTo = GetWord(b, msgoff::ReplyTo);
    h.Attribute = GetWord(b, msgoff::Attribute);
    h.NextReply = GetWord(b, msgoff::NextReply);
    return h;
}

uint16_t HighestMsgNumber() { return HighestIn(Netmail().NetmailPath); }

std::string MsgIdSerial() { return MsgIdSerial(dos::Now()); }

std::string MsgIdSerial(const dos::DateTime& now) {
    const std::string a =
        HexText(DayOfYear(static_cast<uint16_t>(now.day), static_cast<uint16_t>(now.month),
                          static_cast<uint16_t>(now.year)));
    // The digits of the hour, then the second, then the minute, each without
    // a leading zero: 09:05:07 gives 975. At most six digits, so it fits.
    const std::string digits = LongText(now.hour) + LongText(now.second) + LongText(now.minute);
    int32_t number = 0;
    for (char c : digits) number = number * 10 + (c - '0');
    std::string s = a + HexText(static_cast<uint32_t>(number));
    while (s.size() > 8) s.erase(0, 1);
    std::uniform_int_distribution<int> letter(0, 5);
    while (s.size() < 8) s.push_back(static_cast<char>('A' + letter(RandomLetters())));
    return LowerText(s);
}

std::string MsgDateText(const dos::DateTime& t) {
    const int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
    return TwoDigits(t.day) + " " + kMonthAbbrev[month] + " " + TwoDigits(t.year) + "  " +
           TimeText(t);
}

uint16_t MsgAttribute(MsgPriority priority, MsgKind kind) {
    uint16_t attr = kMsgPrivate | kMsgKillSent | kMsgLocal;
    if (priority == MsgPriority::Crash) attr |= kMsgCrash;
    if (priority == MsgPriority::Hold) attr |= kMsgHold;
    if (kind == MsgKind::FileAttach) attr |= kMsgFileAttached;
    if (kind == MsgKind::FileRequest) attr |= kMsgFileRequest;
    return attr;
}

std::string BuildNetmail(const std::string& toName, const std::string& fromName,
                         const std::string& subject, const NetAddress& dest,
                         const NetAddress& orig, MsgPriority priority, MsgKind kind,
                         MsgFileFlag fileFlag, bool direct, bool immediate,
                         const dos::DateTime& when, const std::string& serial) {
    std::string subj = Bounded(subject, 70);
    if (Netmail().MarkSubject) {
        if (fileFlag == MsgFileFlag::KillSent) subj = Bounded("^" + subj, 70);
        if (fileFlag == MsgFileFlag::TruncateSent) subj = Bounded("#" + subj, 70);
    }

    MsgHeader h;
    SetNameField(h.FromUser, fromName);
    SetNameField(h.ToUser, toName);
    SetZeroFilledField(h.Subject, subj);
    SetZeroFilledField(h.DateTime, MsgDateText(when));
    h.DestZone = dest.Zone;
    h.DestNet = dest.Net;
    h.DestNode = dest.Node;
    h.DestPoint = dest.Point;
    h.OrigZone = orig.Zone;
    h.OrigNet = orig.Net;
    h.OrigNode = orig.Node;
    h.OrigPoint = orig.Point;
    h.Attribute = MsgAttribute(priority, kind);

    const MsgHeaderBytes bytes = SerializeMsgHeader(h);
    std::string out(bytes.begin(), bytes.end());

    if (dest.Zone != orig.Zone || Netmail().AlwaysIntl) {
        out += Kludge("INTL " + AddressText(dest) + " " + AddressText(orig));
    }
    if (dest.Point != 0) out += Kludge("TOPT " + U(dest.Point));
    if (orig.Point != 0) out += Kludge("FMPT " + U(orig.Point));
    out += Kludge("MSGID: " + AddressText(orig) + " " + serial);
    if (!Netmail().PidText.empty()) out += Kludge("PID: " + Netmail().PidText);
    std::string flags;
    if (immediate) flags += " IMM";
    if (direct) flags += " DIR";
    if (fileFlag == MsgFileFlag::TruncateSent) flags += " TFS";
    if (fileFlag == MsgFileFlag::KillSent) flags += " KFS";
    if (!flags.empty()) out += Kludge("FLAGS" + flags);
    return out;
}

NetmailWritten WriteNetmail(const std::string& toName, const std::string& fromName,
                            const std::string& subject, const NetAddress& destination,
                            const NetAddress& origin, MsgPriority priority, MsgKind kind,
                            MsgFileFlag fileFlag, bool direct, bool immediate) {
    return WriteNetmailWithText(toName, fromName, subject, destination, origin, priority, kind,
                                fileFlag, direct, immediate, std::string());
}

NetmailWritten WriteNetmailWithText(const std::string& toName, const std::string& fromName,
                                    const std::string& subject, const NetAddress& destination,
                                    const NetAddress& origin, MsgPriority priority, MsgKind kind,
                                    MsgFileFlag fileFlag, bool direct, bool immediate,
                                    const std::string& text) {
    PreparedNetmail prepared = PrepareNetmail(toName, fromName, subject, destination, origin, priority,
                                              kind, fileFlag, direct, immediate, text);
    WritePreparedNetmail(prepared);
    return PlaceNetmail(prepared);
}

PreparedNetmail PrepareNetmail(const std::string& toName, const std::string& fromName,
                               const std::string& subject, const NetAddress& destination,
                               const NetAddress& origin, MsgPriority priority, MsgKind kind,
                               MsgFileFlag fileFlag, bool direct, bool immediate,
                               const std::string& text) {
    PreparedNetmail prepared;
    prepared.Folder = Netmail().NetmailPath;
    const dos::DateTime now = dos::Now();
    prepared.Bytes = BuildNetmail(toName, fromName, subject, destination, origin, priority, kind,
                                  fileFlag, direct, immediate, now, MsgIdSerial(now)) +
                     text;
    return prepared;
}

void WritePreparedNetmail(PreparedNetmail& prepared) {
    if (prepared.Folder.empty()) return;  // no folder: placing it fails
    // Taken before the temporary below adds a name: the numbers the run
    // keeps are up to date only when nothing else was added since.
    prepared.Mark = dos::NamesMark(prepared.Folder);

    // The message is written completely under a temporary name first and
    // only then given its number, so that an interruption never leaves a
    // short message that the readers of the folder would stop on.
    prepared.Temp = prepared.Folder + "ZAVMSG.$$$";
    dos::File file;
    prepared.Error = file.Create(prepared.Temp);
    if (prepared.Error == 0) prepared.Error = file.Write(prepared.Bytes.data(), prepared.Bytes.size());
    if (prepared.Error == 0 && Netmail().SyncNetmail) prepared.Error = file.Flush();
    const int closed = file.Close();
    if (prepared.Error == 0) prepared.Error = closed;
}

NetmailWritten PlaceNetmail(const PreparedNetmail& prepared, FolderSync sync) {
    NetmailWritten result;
    std::string checked = prepared.Folder;
    if (checked.empty() || !CheckPath(checked)) {
        DropNetmail(prepared);
        result.Failed = true;
        return result;
    }
    dos::CheckIo(prepared.Error);
    const std::string& folder = prepared.Folder;
    const std::string& temp = prepared.Temp;

    // The numbers the run keeps, read again when the folder gained a name
    // this writer did not make (the temporary is one it made).
    KeptNumbers& kept = Kept();
    const uint64_t mark = prepared.Mark;
    const bool fresh = kept.mark == 0 || kept.mark != mark || kept.folder != folder;
    if (fresh) {
        kept.folder = folder;
        kept.numbers = MsgNumbers::Of(folder);
    }
    kept.mark = 0;  // until this message has its number

    // The next number after the highest. The name is taken only when it is
    // still free: the game and the mailer write into this folder too, and a
    // message that appeared meanwhile must not be overwritten, so a taken
    // number moves on to the next. Number 1 is never taken: Linux and DOS
    // tossers keep their high-water mark there and never export it, so an
    // empty folder starts at 2.
    MsgNumbers& numbers = kept.numbers;
    bool read = fresh;  // the numbers are the folder's as it is now
    bool foreign = false;
    for (uint32_t number = numbers.First();;) {
        if (number > 0xFFFF) {
            if (!read) {
                // Numbers the run kept may have been freed since.
                numbers = MsgNumbers::Of(folder);
                read = true;
                number = numbers.First();
                continue;
            }
            dos::DeleteFile(temp);
            dos::RunError(dos::kAccessDenied);
        }
        result.Path = folder + LongText(static_cast<int32_t>(number)) + ".MSG";
        const int rc = dos::RenameFile(temp, result.Path);
        if (rc != 0 && (rc != dos::kAccessDenied || !FileExists(result.Path))) {
            dos::DeleteFile(temp);
            dos::RunError(rc);
        }
        numbers.Take(number);  // ours now, or written meanwhile by another program
        if (rc == 0) break;
        foreign = true;
        number = numbers.Next(number);
    }
    // Kept up to date only when the folder gained nothing but the temporary
    // and its rename.
    const uint64_t after = dos::NamesMark(folder);
    if (!foreign && mark != 0 && after == mark + 2) kept.mark = after;
    // The new name must reach the disk as well as the data.
    if (Netmail().SyncNetmail && sync == FolderSync::Now) dos::CheckIo(dos::SyncDirectory(checked));
    return result;
}

void DropNetmail(const PreparedNetmail& prepared) {
    if (!prepared.Temp.empty()) dos::DeleteFile(prepared.Temp);
}

HeaderRead ReadMsgHeader(const std::string& fileName, MsgHeader& header) {
    dos::File file;
    if (file.OpenRead(fileName) != 0) return HeaderRead::OpenFailed;
    MsgHeaderBytes bytes{};
    if (file.ReadExact(bytes.data(), bytes.size()) != 0) {
        file.Close();
        return HeaderRead::ReadFailed;
    }
    if (file.Close() != 0) return HeaderRead::CloseFailed;
    header = ParseMsgHeader(bytes);
    return HeaderRead::Ok;
}

void ReadMsgHeaders(const std::vector<std::string>& fileNames, std::vector<MsgHeaderRead>& reads) {
    reads.assign(fileNames.size(), MsgHeaderRead{});
    // A thread pays for itself over some dozens of opens; six besides the
    // calling thread still gain where there are processors for them.
    dos::ShareOut(fileNames.size(), 64, 6,
                  [&](size_t i) { reads[i].Result = ReadMsgHeader(fileNames[i], reads[i].Header); });
}

std::string FieldText(const uint8_t* bytes, size_t width) {
    std::string text;
    for (size_t i = 0; i + 1 < width && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
    return text;
}

bool IsOutboundGameAttach(const MsgHeader& header) {
    const uint16_t needed = kMsgFileAttached | kMsgLocal;
    return UpperText(FieldText(header.FromUser)).find("ZAV") != std::string::npos &&
           (header.Attribute & needed) == needed;
}

}  // namespace zav
