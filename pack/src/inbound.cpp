#include "inbound.h"

#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "background_work.h"
#include "crash_points.h"
#include "dos/drives.h"
#include "dos/files.h"
#include "dos/runtime.h"
#include "dos/stdout.h"
#include "packer_driver.h"
#include "packet_hooks.h"
#include "recovery.h"
#include "zav/filespec.h"
#include "zav/lzh.h"
#include "zav/text.h"

namespace zav::pack {

namespace {

constexpr const char* kPacketMask = "PKT*.ZAV";

void Notice(const std::string& text) { dos::StdWriteLine(zav::NoticeText(text)); }

// Where the drives stood, put back when the object goes: the directories as
// the host spells them, so that two host folders whose names differ in case
// alone cannot be confused on the way back.
class DirectoryKeeper {
public:
    DirectoryKeeper() : saved_(dos::SaveDriveState()) {}
    ~DirectoryKeeper() { dos::RestoreDriveState(saved_); }
    DirectoryKeeper(const DirectoryKeeper&) = delete;
    DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

private:
    dos::DriveState saved_;
};

// The directory to change to: without its trailing backslash, except for a
// root ("C:\" or "\"), which would otherwise name another directory.
std::string DirectoryToEnter(const std::string& dir) {
    std::string d = dir;
    if (d.size() > 1 && d.back() == '\\' && !(d.size() == 3 && d[1] == ':')) d.pop_back();
    return d;
}

// The packets of the current directory in the order of the directory
// search, one at a time. A search lists them all at once; only when those
// are dealt with is the directory searched again, for packets that came
// meanwhile, so a directory of many files is not read once per packet.
// Each comes with its name as the host spells it, under which the packet
// is opened, looked at and deleted at the first look.
class PacketQueue {
public:
    // The next packet that this run has not dealt with yet: from the list,
    // else from one search more.
    bool Next(dos::FoundName& packet) {
        for (int pass = 0; pass < 2; ++pass) {
            while (!pending_.empty()) {
                packet = std::move(pending_.front());
                pending_.pop_front();
                if (done_.count(packet.Name) == 0 && zav::FileExists(packet.Spelling)) {
                    done_.insert(packet.Name);
                    return true;
                }
            }
            if (pass == 1) break;
            std::vector<dos::FoundName> found;
            dos::ListNames(kPacketMask, dos::kArchive, found);
            for (dos::FoundName& f : found) {
                if (done_.count(f.Name) == 0) pending_.push_back(std::move(f));
            }
        }
        return false;
    }

private:
    std::deque<dos::FoundName> pending_;
    std::set<std::string> done_;
};

void SetAside(const std::string& dir, const std::string& name, const std::string& why) {
    const std::string bad = BadPacketName("", name);
    const std::string shown = "ERROR: Packet " + zav::ShownText(name) + " " + why;
    if (!bad.empty() && dos::RenameFile(name, bad) == 0) {
        dos::SyncDirectory(".");
        Notice(shown + ", kept as " + zav::ShownText(dir + bad));
    } else {
        Notice(shown + ", left in place.");
    }
}

std::string UnpackFailure(uint16_t error) {
    return "could not be unpacked (error " + zav::LongText(error) + ")";
}

// Why no member of the packet (all of them, as listed) may be extracted
// here, or "" when all may: one would replace a file of the game's own or a
// stored message, or has a name that no DOS program could create. `named`
// tells whether a member would come out under one of the upper-case names
// `names`.
std::string RefusedMember(const zav::LzhMemberList& members, bool messagesHere, const std::set<std::string>& names,
                          bool& named) {
    named = false;
    for (const zav::LzhMember* m = members.Head; m != nullptr; m = m->Next) {
        const std::string stored(m->Header.Name.View());
        const std::string out = zav::LzhReader::OutputName(stored, false);
        if (out.empty()) continue;
        const std::string upper = zav::UpperText(out);
        named = named || names.count(upper) != 0;
        if (!dos::IsValidDosName(out)) return "holds a name no DOS program can make (" + zav::ShownText(out) + ")";
        if (IsGameOwnFile(out)) return "holds " + upper + ", a file of the game's own";
        if (messagesHere && dos::WildcardMatch("*.MSG", upper))
            return "holds " + upper + ", a netmail message, for the directory of the game's messages";
    }
    return "";
}

// What an extraction cut short leaves where the file system cannot make
// unnamed files: the archive reader then writes each member to a temporary
// LZHnnnnn.$$$ beside its name and renames it when complete.
void RemoveExtractionLeftovers() {
    std::set<std::string> names;
    dos::SearchRec rec;
    for (int rc = dos::FindFirst("LZH?????.$$$", dos::kArchive, rec); rc == 0; rc = dos::FindNext(rec)) {
        names.insert(rec.Name);
    }
    for (const std::string& n : names) zav::EraseFile(n);
}

// Unpacks the packets of the current directory, the inbound directory.
//
// What came out of a packet reaches the disk before the packet goes: its
// files in a flush of the file system, their names with them. The flush
// runs on a thread of its own while the next packets are unpacked (on a
// disk it is most of the time); when it is done, the packets it covers
// are deleted and the next flush takes all that were unpacked meanwhile.
// Packets are still deleted in the order they were unpacked. When a flush
// fails its packets stay for the next run.
void UnpackHere(const std::string& inboundDir, bool messagesHere) {
    RemoveExtractionLeftovers();
    BackgroundWork flush;
    std::vector<dos::FoundName> flushing;  // the packets whose files the flush under way takes
    std::vector<dos::FoundName> unpacked;  // unpacked since it began: the next flush takes them
    int flushed = 0;                    // how the flush went
    // The packets of the flush under way deleted, once it is done. Their
    // deletions reach the disk with the next flush, or with a flush of
    // the directory when none follows (`last`): a deletion lost to a crash
    // only has the packet extracted again.
    auto deleteFlushed = [&](bool last) {
        if (flushing.empty()) return;
        flush.Wait();
        bool deleted = false;
        for (const dos::FoundName& done : std::exchange(flushing, {})) {
            if (flushed != 0) {
                Notice("ERROR: Could not force the files of " + zav::ShownText(inboundDir + done.Name) +
                       " to the disk (error " + zav::LongText(flushed) + "), the packet is kept");
                continue;
            }
            if (!zav::EraseFile(done.Spelling)) {
                Notice("ERROR: Could not delete " + zav::ShownText(inboundDir + done.Name));
            } else {
                deleted = true;
            }
            CrashPoint();
        }
        if (deleted && last) dos::SyncDirectory(".");
        CrashPoint();
    };
    auto startFlush = [&] {
        if (unpacked.empty()) return;
        flushing = std::exchange(unpacked, {});
        flush.Start([&flushed] { flushed = dos::SyncFileSystem("."); });
    };
    // Every packet unpacked so far flushed and deleted.
    auto deleteUnpacked = [&] {
        deleteFlushed(unpacked.empty());
        startFlush();
        deleteFlushed(true);
    };

    PacketQueue packets;
    dos::FoundName packet;
    while (packets.Next(packet)) {
        const std::string& name = packet.Name;
        uint16_t error = 0;
        bool cut = false;                // no end mark after the last member
        std::string shown;               // the member being extracted
        bool shownIsNew = false;         // it made a new file: none of its name was there before
        {
            // Opened once, and its members listed once: the list is looked
            // at first, then extracted.
            std::unique_ptr<zav::LzhReader> archive = zav::OpenArchive(inboundDir + packet.Spelling);
            if (archive) archive->ArchiveName = inboundDir + name;  // shown under its DOS name
            zav::LzhMemberList members;
            const int listed = archive ? archive->ListMembers(members, nullptr) : 0;
            std::string refused;  // why none of it may be extracted here
            if (archive && listed == 0) {
                std::set<std::string> waiting;  // packets still to be deleted
                for (const auto* list : {&flushing, &unpacked})
                    for (const dos::FoundName& p : *list) waiting.insert(p.Name);
                bool namesWaiting = false;
                refused = RefusedMember(members, messagesHere, waiting, namesWaiting);
                // A member named as a packet still to be deleted must not be
                // taken for it.
                if (namesWaiting) deleteUnpacked();
            }
            if (!refused.empty()) {
                archive.reset();
                SetAside(inboundDir, name, refused);
                continue;
            }
            if (!archive) {
                error = zav::InitStatus != 0 ? zav::InitStatus : static_cast<uint16_t>(zav::kLzhNoSignature);
            } else {
                SetProgressHooks(*archive);
                archive->SetOnFile([&shown](const zav::LzhMember* member, const std::string& file,
                                            zav::LzhReader& a) {
                    shown = file;
                    ShowArchiveFile(member, file, a);
                });
                archive->ClearOption(zav::lzhRestorePaths);
                // Every member is taken, so the files of small ones may be
                // named as they are decoded: until the packet goes, a
                // crash only has it extracted again.
                archive->SetNameAhead(true);
                // A list that could not be read is read again by Extract,
                // which reports it as it reports every failure.
                if (listed == 0) {
                    archive->ExtractListed(members, "*.*");
                } else {
                    archive->Extract("*.*");
                }
                error = archive->TakeError();
                cut = archive->EndMarkMissing;
                shownIsNew = archive->MadeNewFile;
            }
        }
        // A member whose contents fail their check is not handed to the
        // game; the packet keeps it. An older file of its name was never
        // replaced and stays.
        if (error == zav::kLzhBadCrc && !shown.empty() && shownIsNew) zav::EraseFile(shown);
        CrashPoint();
        if (error != 0) {
            SetAside(inboundDir, name, UnpackFailure(error));
            continue;
        }
        if (cut) {
            // Cut at a member boundary: the members are whole, but what
            // came after them is missing.
            SetAside(inboundDir, name, UnpackFailure(zav::kLzhShortRead) + ": it ends without its end mark");
            continue;
        }
        unpacked.push_back(packet);
        if (!flush.Busy()) {
            deleteFlushed(false);
            startFlush();
        }
    }
    deleteUnpacked();
}

}  // namespace

std::string BadPacketName(const std::string& dir, const std::string& packetName) {
    const std::string base = std::string(zav::SplitPath(zav::UpperText(packetName)).Name);
    for (int n = 0; n < 100; ++n) {
        std::string ext = "BAD";
        if (n > 0) ext = std::string("B") + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
        const std::string candidate = base + "." + ext;
        if (!zav::FileExists(dir + candidate)) return candidate;
    }
    return "";
}

bool IsGameOwnFile(const std::string& name) {
    static const char* const kOwn[] = {
        "ZAV.CFG",   "ZAV.$$$",    "NODES.CTL",   "NODES.BAK", "NODES.$$$",   "ROUTE.CFG",
        "ROUTE.BAK", "ROUTE.$$$",  "ZAVPACK.CFG", "MNODE.CTL", "BBSNAME.DAT", "CONFIG.ZAV",
        "CONFIG.$$$", "ZAV.DAT",   "USERON.ZAV",  "ZAV.LCK",
    };
    const std::string upper = zav::UpperText(name);
    for (const char* own : kOwn) {
        if (upper == own) return true;
    }
    return false;
}

void UnpackInbound(const std::string& inboundDir, const std::string& netmailDir) {
    Notice("Searching for inbound packets.");
    if (!zav::FileExists(inboundDir + kPacketMask)) {
        Notice("No inbound packets to process.");
        dos::Halt(kExitSetup);
    }

    // Stored messages live in the netmail folder; with the inbound
    // directory there (or in the game directory), a member could replace
    // one.
    const bool messagesHere = dos::SameEntry(inboundDir.empty() ? "." : inboundDir, ".") ||
                              dos::SameEntry(inboundDir.empty() ? "." : inboundDir,
                                             netmailDir.empty() ? "." : netmailDir);
    const std::string enter = DirectoryToEnter(inboundDir);
    const int drive = enter.size() >= 2 && enter[1] == ':' ? zav::DriveNumber(enter[0]) : 0;
    bool entered = false;
    {
        DirectoryKeeper keeper;
        int rc = drive != 0 ? dos::SetCurrentDrive(drive) : 0;
        if (rc == 0) rc = dos::ChangeDirectory(enter);
        if (rc == 0) {
            entered = true;
            UnpackHere(inboundDir, messagesHere);
        }
    }
    if (!entered) {
        Notice("ERROR: Could not change directory to: " + enter);
        dos::Halt(kExitSetup);
    }
}

void RunUnpack(const zav::PackerConfig& config) {
    // An update of an outbound packet that was cut short is put right first.
    RecoverPacketDirectory(config.PacketDir);
    UnpackInbound(config.InboundDir, config.NetmailDir);
}

}  // namespace zav::pack
