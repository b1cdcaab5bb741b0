#include "outbound.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "crash_points.h"
#include "dos/error.h"
#include "dos/files.h"
#include "dos/hostpaths.h"
#include "dos/kept_thread.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "packer_driver.h"
#include "packet_deletions.h"
#include "packet_hooks.h"
#include "packet_message.h"
#include "packet_name.h"
#include "recovery.h"
#include "zav/filespec.h"
#include "zav/io/session.h"
#include "zav/lzh.h"
#include "zav/netmail.h"
#include "zav/route.h"
#include "zav/text.h"

namespace zav::pack {

OutboundLists& Outbound() { return zav::io::SessionRecord<OutboundLists>(&ResetOutboundLists); }

void ReleaseLists() {
    Outbound().Attaches.Clear();
    Outbound().Jobs.Clear();
}

void ResetOutboundLists() { ReleaseLists(); }

namespace {

constexpr size_t kMaxPath = 79;
constexpr size_t kMaxSubject = 70;
constexpr uint16_t kMsgSent = 0x0008;

void Notice(const std::string& text) { dos::StdWriteLine(zav::NoticeText(text)); }

[[noreturn]] void Fail(const std::string& text, int code) {
    Notice(text);
    dos::Halt(code);
}

[[noreturn]] void OutOfMemory() { Fail("ERROR: Insufficient memory", kExitNetmail); }

template <class T>
std::unique_ptr<T> NewEntry() {
    std::unique_ptr<T> entry(new (std::nothrow) T);
    if (entry == nullptr) OutOfMemory();
    return entry;
}

bool IsPacketPath(const std::string& path) { return path.find(".ZAV") != std::string::npos; }

// A subject names one file. A wildcard in it would sweep every file it
// matches (other destinations' too) into the packet; such a message is
// left alone.
bool NamesOneFile(const std::string& path) { return path.find_first_of("*?") == std::string::npos; }

uint16_t MessageNumber(const std::string& fileName) {
    int32_t n = 0;
    const std::string stem = fileName.substr(0, fileName.find('.'));
    return zav::ParseNumber(stem, n) && n >= 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
}

PacketJob* FindJob(const OutboundAttach& a) {
    for (PacketJob* j = Outbound().Jobs.Head; j != nullptr; j = j->Next) {
        if (j->Dest == a.Dest) return j;
    }
    return nullptr;
}

// A packet job for the attach's destination, with the attach's addresses.
void AppendJob(const OutboundAttach& a, const std::string& path, bool existing) {
    std::unique_ptr<PacketJob> job = NewEntry<PacketJob>();
    job->Path = path;
    job->Dest = a.Dest;
    job->Orig = a.Orig;
    job->Existing = existing;
    Outbound().Jobs.Append(std::move(job));
}

// The message of the packet being made, written while it is packed.
PacketMessage& Message() {
    static PacketMessage message;
    return message;
}

// Numbers the message that attaches a new packet and says so. Its folder
// entry reaches the disk before the packet's deletions begin.
void SendPacket(const PacketJob& job) {
    const char flag = zav::MailFlagFor(job.Dest.Zone, job.Dest.Net, job.Dest.Node);
    const zav::NetmailWritten written = Message().Place(flag);
    if (written.Failed) {
        // Nothing attaches the packet, so nothing that went into it may go.
        zav::EraseFile(job.Path);
        Fail("ERROR: Could not write the netmail message for " + job.Path, kExitPacking);
    }
    CrashPoint();
    Notice("Sending to " + zav::AddressText(job.Dest) + " " + MailPriorityOf(flag).Name);
}

// The name a file is stored under in a packet (paths are stripped), upper
// case: what the receiver's file will be called.
std::string StoredName(const std::string& path) { return zav::UpperText(zav::FileNamePart(path)); }

// The stored names of a packet's members with the size and the date and
// time of each; false when the packet cannot be read.
struct MemberStamp {
    uint32_t Size = 0;
    uint32_t Time = 0;
};
bool ReadMembers(const std::string& packet, std::map<std::string, MemberStamp>& members) {
    members.clear();
    std::unique_ptr<zav::LzhReader> archive = zav::OpenArchive(packet);
    if (!archive) return false;
    zav::LzhMemberList list;
    if (archive->ListMembers(list, nullptr) != 0) return false;
    for (const zav::LzhMember* m = list.Head; m != nullptr; m = m->Next)
        members[StoredName(std::string(m->Header.Name.View()))] = {m->Header.OrigSize, m->Header.PackedTime()};
    return true;
}

// What a packet may hold: files of every kind but directories.
constexpr uint8_t kPackable = dos::kArchive | dos::kReadOnly | dos::kHidden | dos::kSystem;

// An attached file as a search finds it.
struct FileLook {
    bool There = false;
    uint32_t Size = 0;
    uint32_t Time = 0;
};

// The files looked at side by side: each look is a call that many threads
// make at once, and a packet's hundreds of them would otherwise take the
// run's own thread.
std::vector<FileLook> LookAt(const std::vector<const std::string*>& paths) {
    std::vector<FileLook> looks(paths.size());
    dos::ShareOut(paths.size(), 16, 6, [&](size_t i) {
        dos::SearchRec rec;
        if (dos::FindFirst(*paths[i], kPackable, rec) != 0) return;
        looks[i] = {true, rec.Size, rec.Time};
    });
    return looks;
}

// Whether the file, as it was found, is the packet's member of its name
// (`stored`, as StoredName gives it): same size, same date and time.
bool IsInPacket(const std::string& stored, const FileLook& look, const std::map<std::string, MemberStamp>& members) {
    const auto it = members.find(stored);
    return it != members.end() && look.There && look.Size == it->second.Size && look.Time == it->second.Time;
}

// Archive errors of a file that could not be opened or looked at before
// any of it was written: the file is left out of the packet, the rest goes.
bool IsSkippedFileError(uint16_t code) {
    return code == dos::kFileNotFound || code == dos::kPathNotFound || code == dos::kAccessDenied ||
           code == dos::kTooManyOpenFiles;
}

// The packet's attaches are those of its destination, in the order of the
// netmail folder's search.
using Attaches = std::vector<OutboundAttach*>;

// The directories of the files deleted so far this run, synced once at its
// end: a deletion of a file whose message is gone may be lost to a crash
// without harm (the file, packed already and attached by nothing, is left
// for zavclean), so it need not reach the disk before the next packet.
using Directories = std::set<std::string>;

// The deletions of the packet sent last, under way while the next is made.
PacketDeletions& Deletions() {
    static PacketDeletions deletions;
    return deletions;
}

// Waits for the deletions under way and reports what they left. Answers
// the error of flushing the last packet's message (which then deleted
// nothing): the run ends on it with the run-time error report, as on a
// failed write of the message, once nothing it made since is left unsent.
[[nodiscard]] int FinishDeletions(Directories& dirs) {
    DeletionsDone done = Deletions().Finish();
    for (const PackedAttach& kept : done.Kept)
        Notice("ERROR: Could not delete " + zav::ShownText(zav::UpperText(zav::FileNamePart(kept.Message))) +
               ", kept with " + zav::ShownText(kept.File));
    dirs.merge(done.Directories);
    return done.FolderError;
}

// FinishDeletions where nothing of the next packet has been made yet.
void FinishDeletionsFirst(Directories& dirs) {
    if (const int error = FinishDeletions(dirs)) dos::RunError(error);
}

void PackJob(PacketJob& job, const Attaches& attaches, const zav::PackerConfig& config, Directories& dirs) {
    bool any = false;
    std::string committed = job.Path;  // the packet's name, spelt as the host spells it once packed
    {
        // The receiver keeps one file per name: a second attach of a name
        // that this packet holds (or is getting) waits for a later packet.
        // A member that is this very file (a run stopped after the commit
        // left its message) is packed again in its place.
        std::set<std::string> names;
        std::map<std::string, MemberStamp> held;
        if (job.Existing) {
            RecoverArchive(job.Path);
            if (!ReadMembers(job.Path, held)) held.clear();
        }
        zav::FileSpecList list;
        // The files that may go, looked at together. A file of a name the
        // last packet's deletions have is found as they leave it (the
        // same file may be attached twice).
        Attaches candidates;
        std::vector<const std::string*> paths;
        std::vector<std::string> stored;
        bool pending = false;
        for (OutboundAttach* a : attaches) {
            a->Listed = false;
            a->Packed = false;
            if (IsPacketPath(a->Path) || !NamesOneFile(a->Path)) continue;
            candidates.push_back(a);
            paths.push_back(&a->Path);
            stored.push_back(StoredName(a->Path));
            pending = pending || Deletions().Pending(stored.back());
        }
        if (pending) FinishDeletionsFirst(dirs);
        const std::vector<FileLook> looks = LookAt(paths);
        for (size_t i = 0; i < candidates.size(); ++i) {
            OutboundAttach* a = candidates[i];
            if (!looks[i].There) continue;
            const bool inPacket = held.count(stored[i]) != 0;
            const bool again = inPacket && IsInPacket(stored[i], looks[i], held);
            if (!names.insert(stored[i]).second || (inPacket && !again)) {
                Notice("Same file name as another in this packet, kept for a later one: " + zav::ShownText(a->Path));
                continue;
            }
            if (!list.AddFound(a->Path)) {
                list.Done();
                OutOfMemory();
            }
            a->Listed = true;
            any = true;
        }
        if (!any) {
            // Nothing to add: an attached packet stays as it is, and no
            // empty packet is made for a destination whose files are gone.
            Notice("File already attached.");
            return;
        }

        if (!job.Existing) {
            const size_t mark = zav::Netmail().MarkSubject ? 1 : 0;
            const std::string subject = dos::AttachSubjectPath(job.Path);
            if (subject.size() + mark > kMaxSubject) {
                list.Done();
                Fail("ERROR: Packet path too long for a netmail subject: " + subject, kExitPacking);
            }
        }

        std::unique_ptr<zav::LzhWriter> archive = zav::OpenForUpdate(job.Path);
        if (!archive) archive = zav::CreateArchive(job.Path);
        if (!archive) {
            const uint16_t status = zav::InitStatus;
            list.Done();
            // A file that was there before is not ours to delete.
            if (!job.Existing && status != zav::kLzhExists) zav::EraseFile(job.Path);
            Fail("ERROR: Could not create pack file, aborting.  Error #" + zav::LongText(status), kExitPacking);
        }
        CrashPoint();
        if (!job.Existing) Message().Start({dos::AttachSubjectPath(job.Path), job.Dest, job.Orig, config.UseDirect});
        archive->SetOption(zav::lzhStripPaths);
        SetProgressHooks(*archive);
        // A file that went or cannot be opened since it was listed stays
        // out of the packet with its message; the others are packed.
        archive->SetAfterAdd([](zav::LzhWriter& w, const zav::LzhHeader&) {
            return w.ErrorCode == 0 || IsSkippedFileError(w.ErrorCode);
        });
        archive->AddFiles(list);
        const uint16_t error = archive->TakeError();
        committed = dos::SpeltPath(job.Path, archive->HostSpelling());
        archive.reset();
        list.Done();
        if (error != 0) {
            Message().Drop();
            if (!job.Existing) zav::EraseFile(job.Path);
            Fail("ERROR: Pack failed due to error: " + zav::LongText(error), kExitPacking);
        }
        CrashPoint();
    }

    // What may go is what the committed packet holds, as it is now on the
    // disk; every other file stays with its message for the next run.
    std::map<std::string, MemberStamp> members;
    bool packedAny = false;
    if (ReadMembers(committed, members)) {
        Attaches listed;
        std::vector<const std::string*> paths;
        for (OutboundAttach* a : attaches) {
            if (!a->Listed) continue;
            listed.push_back(a);
            paths.push_back(&a->Path);
        }
        const std::vector<FileLook> looks = LookAt(paths);
        for (size_t i = 0; i < listed.size(); ++i) {
            listed[i]->Packed = IsInPacket(StoredName(listed[i]->Path), looks[i], members);
            packedAny = packedAny || listed[i]->Packed;
        }
    }

    // The packet is complete on disk. Its message goes first, so that an
    // interruption from here on never leaves packed files that nothing
    // sends: until the last deletion every file is still attached by its
    // own message or inside an attached packet. The last packet's
    // deletions are done by then: the messages' deletions reach the disk
    // before the next packet goes, since a message back after a crash
    // would send its file once more.
    if (const int error = FinishDeletions(dirs)) {
        // The last packet's message may not be on disk: this packet's
        // message may not follow it, and nothing attaches the packet. (The
        // attached packets are all updated before the first new one is
        // made, so an update never follows a message.)
        if (!job.Existing) zav::EraseFile(job.Path);
        dos::RunError(error);
    }
    const bool sent = !job.Existing && packedAny;
    if (sent) SendPacket(job);
    if (!job.Existing && !packedAny) {
        Message().Drop();
        zav::EraseFile(job.Path);  // holds none of this run's files
    }

    std::vector<PackedAttach> packed;
    for (OutboundAttach* a : attaches) {
        if (!a->Listed) continue;
        if (!a->Packed) {
            Notice("Not packed, kept for the next run: " + zav::ShownText(a->Path));
            continue;
        }
        packed.push_back({zav::Netmail().NetmailPath + a->MsgFile, a->Path});
    }
    // A sent packet has at least one file packed, so its deletions flush
    // its message's folder entry.
    const bool flushFirst = sent && zav::Netmail().SyncNetmail;
    if (!packed.empty()) Deletions().Start(std::move(packed), zav::Netmail().NetmailPath, flushFirst);

    if (job.Existing || !packedAny) Notice("File already attached.");
}

// Takes one message of the folder, its header read: a game attach waiting
// to go joins the list.
void ScanMessage(const dos::FoundName& rec, const std::string& file, const zav::MsgHeaderRead& read) {
    const std::string name = zav::UpperText(rec.Name);
    switch (read.Result) {
        case zav::HeaderRead::Ok: break;
        case zav::HeaderRead::OpenFailed:
            // One that another program took away since the folder was
            // read is not there to pack, as a search would not have found
            // it.
            if (!zav::FileExists(file)) return;
            Fail("ERROR: Could not open " + zav::ShownText(name), kExitNetmail);
        case zav::HeaderRead::ReadFailed: Fail("ERROR: Could not read " + zav::ShownText(name), kExitNetmail);
        case zav::HeaderRead::CloseFailed: Fail("ERROR: Could not close " + zav::ShownText(name), kExitNetmail);
    }
    const zav::MsgHeader& header = read.Header;
    if (!zav::IsOutboundGameAttach(header)) return;
    // A message the mailer has sent already (and kept, with the sent bit)
    // is no longer waiting: its file has gone out, and a packet it attaches
    // is never sent again.
    if ((header.Attribute & kMsgSent) != 0) return;

    std::string path =
        zav::Bounded(zav::SqueezeText(zav::UpperText(zav::FieldText(header.Subject))), kMaxPath);
    if (!path.empty() && path[0] == '^') {
        zav::Netmail().MarkSubject = true;
        path.erase(0, 1);
    }
    std::unique_ptr<OutboundAttach> a = NewEntry<OutboundAttach>();
    a->Path = dos::AttachedFilePath(path);
    a->Dest = {header.DestZone, header.DestNet, header.DestNode};
    a->Orig = {header.OrigZone, header.OrigNet, header.OrigNode};
    a->MsgNumber = MessageNumber(name);
    a->MsgFile = rec.Spelling;  // deleted by the name that finds it at once
    Outbound().Attaches.Append(std::move(a));
}

}  // namespace

void ScanOutbound() {
    Notice("Scanning netmail folder for outbound ZAV files");
    // The names alone: a message's size and date are not needed, and its
    // header is read at once anyway.
    std::vector<dos::FoundName> found;
    dos::ListNames(zav::Netmail().NetmailPath + "*.MSG", dos::kArchive, found);
    // The headers are read a share at a time (a few threads at once), then
    // taken in the folder's order.
    constexpr size_t kShare = 1024;
    std::vector<std::string> files;
    std::vector<zav::MsgHeaderRead> reads;
    for (size_t from = 0; from < found.size(); from += kShare) {
        const size_t to = std::min(found.size(), from + kShare);
        files.clear();
        for (size_t i = from; i < to; ++i) files.push_back(zav::Netmail().NetmailPath + found[i].Spelling);
        zav::ReadMsgHeaders(files, reads);
        for (size_t i = from; i < to; ++i) ScanMessage(found[i], files[i - from], reads[i - from]);
    }
}

void GroupPackets(const zav::PackerConfig& config) {
    if (Outbound().Attaches.Empty()) Fail("No Outbound ZAV messages in netmail folder.", kExitNetmail);

    // Names already in use in this run: earlier packets and new ones.
    std::set<std::string> taken;
    for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) {
        if (!IsPacketPath(a->Path)) continue;
        AppendJob(*a, a->Path, true);
        taken.insert(zav::UpperText(zav::FileNamePart(a->Path)));
    }
    for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) {
        if (IsPacketPath(a->Path) || FindJob(*a) != nullptr) continue;
        if (!IsPackedDestination(a->Dest.Zone, a->Dest.Net, a->Dest.Node)) continue;
        const std::string path = NewPacketPath(config.PacketDir, taken);
        if (path.empty()) Fail("ERROR: Could not create pack file, aborting.  Error #80", kExitPacking);
        AppendJob(*a, path, false);
        taken.insert(zav::UpperText(zav::FileNamePart(path)));
    }
}

void PackAndSend(const zav::PackerConfig& config) {
    zav::Netmail().PidText = kPackerName;
    if (Outbound().Jobs.Empty()) {
        Notice("No ZAV files found to process.");
        return;
    }
    std::map<zav::Address, Attaches> byDest;
    for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) byDest[a->Dest].push_back(a);
    Directories dirs;
    for (PacketJob* job = Outbound().Jobs.Head; job != nullptr; job = job->Next)
        PackJob(*job, byDest[job->Dest], config, dirs);
    FinishDeletionsFirst(dirs);
    for (const std::string& dir : dirs) dos::SyncDirectory(dir.empty() ? "." : dir);
}

void RunPack(const zav::PackerConfig& config) {
    [[maybe_unused]] static const bool releaseOnExit = [] {
        dos::AddExitHandler(ReleaseLists);
        // A run that ends early still completes the deletions under way
        // (their packet has gone) before anything is torn down, and leaves
        // no half-made message behind.
        dos::AddExitHandler([] {
            Message().Drop();
            Directories dirs;
            (void)FinishDeletions(dirs);  // the run ends on its own error already
        });
        return true;
    }();

    std::string netmail = config.NetmailDir;
    // An empty netmail line means the current directory, for writing the
    // packets' messages as much as for reading the game's.
    if (netmail.empty()) {
        netmail = ".";
        zav::CheckPath(netmail);
    }
    zav::Netmail().NetmailPath = netmail;
    zav::Netmail().AlwaysIntl = config.UseIntl;

    // An update that was cut short is put right before anything else.
    RecoverPacketDirectory(config.PacketDir);
    ScanOutbound();
    GroupPackets(config);
    PackAndSend(config);
    ReleaseLists();
}

}  // namespace zav::pack
