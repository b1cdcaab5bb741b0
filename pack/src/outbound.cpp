#include "outbound.h"

#include <memory>
#include <new>
#include <set>

#include "crash_points.h"
#include "dos/files.h"
#include "dos/hostpaths.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "packer_driver.h"
#include "packet_hooks.h"
#include "packet_name.h"
#include "recovery.h"
#include "zav/filespec.h"
#include "zav/io/session.h"
#include "zav/lzh.h"
#include "zav/netmail.h"
#include "zav/route.h"
#include "zav/text.h"

namespace zavpack {

OutboundLists& Outbound() { return zav::io::SessionRecord<OutboundLists>(&ResetOutboundLists); }

void ReleaseLists() {
    Outbound().Attaches.Release();
    Outbound().Jobs.Release();
}

void ResetOutboundLists() { ReleaseLists(); }

namespace {

constexpr const char* kPackerName = "ZAV Pack v1.00";
constexpr const char* kRemoteName = "A Remote Solar System";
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
T* NewEntry() {
    T* entry = new (std::nothrow) T;
    if (entry == nullptr) OutOfMemory();
    return entry;
}

bool IsPacketPath(const std::string& path) { return path.find(".ZAV") != std::string::npos; }

// A subject names one file. A wildcard in it would sweep every file it
// matches (other destinations' too) into the packet; such a message is
// left alone.
bool NamesOneFile(const std::string& path) { return path.find_first_of("*?") == std::string::npos; }

template <class A, class B>
bool SameDestination(const A& a, const B& b) {
    return a.DestZone == b.DestZone && a.DestNet == b.DestNet && a.DestNode == b.DestNode;
}

std::string AddressText(uint16_t zone, uint16_t net, uint16_t node) {
    return zav::LongText(zone) + ":" + zav::LongText(net) + "/" + zav::LongText(node);
}

uint16_t MessageNumber(const std::string& fileName) {
    int32_t n = 0;
    const std::string stem = fileName.substr(0, fileName.find('.'));
    return zav::ParseNumber(stem, n) && n >= 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
}

PacketJob* FindJob(const OutboundAttach& a) {
    for (PacketJob* j = Outbound().Jobs.Head; j != nullptr; j = j->Next) {
        if (SameDestination(*j, a)) return j;
    }
    return nullptr;
}

// A packet job for the attach's destination, with the attach's addresses.
void AppendJob(const OutboundAttach& a, const std::string& path, bool existing) {
    PacketJob* job = NewEntry<PacketJob>();
    job->Path = path;
    job->DestZone = a.DestZone;
    job->DestNet = a.DestNet;
    job->DestNode = a.DestNode;
    job->OrigZone = a.OrigZone;
    job->OrigNet = a.OrigNet;
    job->OrigNode = a.OrigNode;
    job->Existing = existing;
    Outbound().Jobs.Append(job);
}

zav::NetAddress Address(uint16_t zone, uint16_t net, uint16_t node) {
    zav::NetAddress a;
    a.Zone = zone;
    a.Net = net;
    a.Node = node;
    return a;
}

// Writes the message that attaches a new packet and says so.
void SendPacket(const PacketJob& job, const zav::PackerConfig& config) {
    const char flag = zav::MailFlagFor(job.DestZone, job.DestNet, job.DestNode);
    zav::MsgPriority priority = zav::MsgPriority::Normal;
    const char* name = "(NORMAL)";
    switch (flag) {
        case 'C': priority = zav::MsgPriority::Crash; name = "(CRASH)"; break;
        case 'H': priority = zav::MsgPriority::Hold; name = "(HOLD)"; break;
        case 'I': priority = zav::MsgPriority::Crash; name = "(IMMEDIATE)"; break;
        default: break;
    }
    const zav::NetmailWritten written = zav::WriteNetmail(
        kRemoteName, kPackerName, dos::AttachSubjectPath(job.Path),
        Address(job.DestZone, job.DestNet, job.DestNode), Address(job.OrigZone, job.OrigNet, job.OrigNode),
        priority, zav::MsgKind::FileAttach, zav::MsgFileFlag::KillSent, config.UseDirect, flag == 'I');
    if (written.Failed) {
        // Nothing attaches the packet, so nothing that went into it may go.
        zav::EraseFile(job.Path);
        Fail("ERROR: Could not write the netmail message for " + job.Path, kExitPacking);
    }
    CrashPoint();
    Notice("Sending to " + AddressText(job.DestZone, job.DestNet, job.DestNode) + " " + name);
}

void PackJob(PacketJob& job, const zav::PackerConfig& config) {
    bool any = false;
    {
        zav::FileSpecList list;
        for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) {
            a->Listed = false;
            if (!SameDestination(*a, job) || IsPacketPath(a->Path) || !NamesOneFile(a->Path) ||
                !zav::FileExists(a->Path))
                continue;
            if (!list.AddMask(a->Path)) {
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

        if (job.Existing) {
            RecoverArchive(job.Path);
        } else {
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
        archive->SetOption(zav::lzhStripPaths);
        SetProgressHooks(*archive);
        archive->AddFiles(list);
        const uint16_t error = archive->TakeError();
        archive.reset();
        list.Done();
        if (error != 0) {
            if (!job.Existing) zav::EraseFile(job.Path);
            Fail("ERROR: Pack failed due to error: " + zav::LongText(error), kExitPacking);
        }
        CrashPoint();
    }

    // The packet is complete on disk. Its message goes first, so that an
    // interruption from here on never leaves packed files that nothing
    // sends: until the last deletion every file is still attached by its
    // own message or inside an attached packet.
    if (!job.Existing) SendPacket(job, config);

    std::set<std::string> dirs;
    for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) {
        if (!a->Listed || !zav::FileExists(a->Path)) continue;
        // The message before its file: an attach never names a missing file.
        zav::EraseFile(zav::Netmail().NetmailPath + a->MsgFile);
        CrashPoint();
        zav::EraseFile(a->Path);
        CrashPoint();
        dirs.insert(zav::DirectoryPart(a->Path));
    }
    dos::SyncDirectory(zav::Netmail().NetmailPath.empty() ? "." : zav::Netmail().NetmailPath);
    for (const std::string& dir : dirs) dos::SyncDirectory(dir.empty() ? "." : dir);
    CrashPoint();

    if (job.Existing) Notice("File already attached.");
}

}  // namespace

void ScanOutbound() {
    Notice("Scanning netmail folder for outbound ZAV files");
    dos::SearchRec rec;
    for (int rc = dos::FindFirst(zav::Netmail().NetmailPath + "*.MSG", dos::kArchive, rec); rc == 0;
         rc = dos::FindNext(rec)) {
        const std::string name = zav::UpperText(rec.Name);
        zav::MsgHeader header;
        switch (zav::ReadMsgHeader(zav::Netmail().NetmailPath + rec.Name, header)) {
            case zav::HeaderRead::Ok: break;
            case zav::HeaderRead::OpenFailed: Fail("ERROR: Could not open " + name, kExitNetmail);
            case zav::HeaderRead::ReadFailed: Fail("ERROR: Could not read " + name, kExitNetmail);
            case zav::HeaderRead::CloseFailed: Fail("ERROR: Could not close " + name, kExitNetmail);
        }
        if (!zav::IsOutboundGameAttach(header)) continue;
        // A message the mailer has sent already (and kept, with the sent
        // bit) is no longer waiting: its file has gone out, and a packet it
        // attaches is never sent again.
        if ((header.Attribute & kMsgSent) != 0) continue;

        std::string path =
            zav::Bounded(zav::SqueezeText(zav::UpperText(zav::FieldText(header.Subject))), kMaxPath);
        if (!path.empty() && path[0] == '^') {
            zav::Netmail().MarkSubject = true;
            path.erase(0, 1);
        }
        OutboundAttach* a = NewEntry<OutboundAttach>();
        a->Path = dos::AttachedFilePath(path);
        a->DestZone = header.DestZone;
        a->DestNet = header.DestNet;
        a->DestNode = header.DestNode;
        a->OrigZone = header.OrigZone;
        a->OrigNet = header.OrigNet;
        a->OrigNode = header.OrigNode;
        a->MsgNumber = MessageNumber(name);
        a->MsgFile = rec.Name;
        Outbound().Attaches.Append(a);
    }
}

void GroupPackets(const zav::PackerConfig& config) {
    if (Outbound().Attaches.Count == 0) Fail("No Outbound ZAV messages in netmail folder.", kExitNetmail);

    // Names already in use in this run: earlier packets and new ones.
    std::set<std::string> taken;
    for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) {
        if (!IsPacketPath(a->Path)) continue;
        AppendJob(*a, a->Path, true);
        taken.insert(zav::UpperText(zav::FileNamePart(a->Path)));
    }
    for (OutboundAttach* a = Outbound().Attaches.Head; a != nullptr; a = a->Next) {
        if (IsPacketPath(a->Path) || FindJob(*a) != nullptr) continue;
        if (!IsPackedDestination(a->DestZone, a->DestNet, a->DestNode)) continue;
        const std::string path = NewPacketPath(config.PacketDir, taken);
        if (path.empty()) Fail("ERROR: Could not create pack file, aborting.  Error #80", kExitPacking);
        AppendJob(*a, path, false);
        taken.insert(zav::UpperText(zav::FileNamePart(path)));
    }
}

void PackAndSend(const zav::PackerConfig& config) {
    zav::Netmail().PidText = kPackerName;
    if (Outbound().Jobs.Count == 0) {
        Notice("No ZAV files found to process.");
        return;
    }
    for (PacketJob* job = Outbound().Jobs.Head; job != nullptr; job = job->Next) PackJob(*job, config);
}

void RunPack(const zav::PackerConfig& config) {
    static const bool releaseOnExit = [] {
        dos::AddExitHandler(ReleaseLists);
        return true;
    }();
    (void)releaseOnExit;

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

}  // namespace zavpack
