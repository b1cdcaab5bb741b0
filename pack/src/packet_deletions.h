// The deletions that follow a sent packet: a flush of the netmail folder
// when the packet's own message is not yet on disk (nothing may go before
// it), then each packed file's game message, then the file, then a flush of
// the netmail folder, so that no message comes back after a crash to send
// its file once more.
//
// They run on threads of their own while the calling thread reads and
// packs the next packet: on a busy folder they are a third of a run, and
// most of it on a disk where deletions wait. The
// calling thread waits for them (Finish) before it sends the next packet
// (whose message goes into the same folder), before it lists a file whose
// name one of them has, and before the run ends, so at most one packet's
// deletions are ever in flight and each packet's order stays as it was.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "background_work.h"

namespace zav::pack {

// A file that went into the packet, with the message that attached it.
struct PackedAttach {
    std::string Message;  // the game message's DOS path
    std::string File;     // the packed file's DOS path
};

// What one packet's deletions did.
struct DeletionsDone {
    std::vector<PackedAttach> Kept;  // message could not be deleted: it keeps its file
    std::set<std::string> Directories;  // of the files deleted
    int FolderError = 0;  // the first flush failed: nothing was deleted
};

class PacketDeletions {
public:
    // Starts deleting one packet's attaches, after flushing the folder
    // first when `flushFirst` (the packet's message was just put there).
    // The deletions started before must have been finished.
    void Start(std::vector<PackedAttach> attaches, std::string netmailFolder, bool flushFirst);
    // Waits for the deletions started last and answers what they did
    // (nothing when none are under way).
    DeletionsDone Finish();
    // Whether a deletion under way is of a file or message of this name
    // (the upper-case file name, without its directory).
    bool Pending(const std::string& name) const { return names_.count(name) != 0; }

private:
    void Run();

    std::vector<PackedAttach> attaches_;
    std::string folder_;
    bool flushFirst_ = false;
    std::set<std::string> names_;
    DeletionsDone done_;  // the thread's until it is joined
    BackgroundWork work_;  // last: gone first, waiting for the thread before what it uses goes
};

}  // namespace zav::pack
