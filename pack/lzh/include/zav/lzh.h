// LZH archives with level-0 member headers, -lh0- (stored) and -lh1-
// members: the reader (open, list, extract) and the writer (create, add and
// replace files through two temporary files committed by renaming).
//
// Archives are opened with OpenArchive, OpenForUpdate or CreateArchive; a
// failure gives no object and leaves the reason in InitStatus (filespec.h).
// Every operation keeps its error in ErrorCode, read and reset by TakeError.
// All file access goes through the DOS layer, relative to the current
// directory of the current drive.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file.h"
#include "zav/filespec.h"
#include "zav/lzh_codec.h"

namespace zav {

// Option bits.
constexpr uint16_t lzhRestorePaths = 1;   // extraction keeps stored directories, makes missing ones
constexpr uint16_t lzhStripPaths = 8;     // names are stored without their directory
constexpr uint16_t lzhCompressing = 256;  // set while AddFiles runs, cleared by Extract
constexpr uint16_t lzhDeleting = 512;     // cleared by every operation

// Error codes beyond the DOS ones (2, 3, 8, 15, 100, 101, 152, ...).
enum LzhErrorCode : uint16_t {
    kLzhNoMemory = 8,
    kLzhShortRead = 100,
    kLzhShortWrite = 101,
    kLzhStopped = 2926,        // the progress hook asked to stop
    kLzhExists = 9963,         // CreateArchive: the file exists already
    kLzhBadHeader = 9964,      // damaged header
    kLzhNoSignature = 9965,    // no header in the first 2,048 bytes
    kLzhEmptyList = 9967,      // AddFiles with an empty list
    kLzhNoMatch = 19906,       // Extract: no member matches
    kLzhUnknownMethod = 19960,
    kLzhBadCrc = 19962,
    kLzhCannotCreate = 19963,  // an output file could not be created
};

// One member of an archive as listed.
struct LzhMember {
    LzhMember* Next = nullptr;
    LzhHeader Header;
    uint32_t DataPos = 0;  // file position of the packed data
    uint8_t Selected = 0;

    LzhMember() = default;
    LzhMember(const LzhMember&) = delete;
    LzhMember& operator=(const LzhMember&) = delete;
    virtual ~LzhMember() = default;
};

// The members listed, in archive order; the list owns them.
using LzhMemberList = OwnedList<LzhMember>;

class LzhReader;
class LzhWriter;

using ArchiveHook = std::function<void(LzhReader& archive)>;
using FileHook = std::function<void(const LzhMember* member, const std::string& name, LzhReader& archive)>;
using MemberCheckHook = std::function<bool(LzhReader& archive, const LzhMember& member, const std::string& name)>;
using ProgressHook = std::function<bool(LzhReader& archive, uint32_t done, uint32_t total)>;
using AddCheckHook = std::function<bool(LzhWriter& archive, const std::string& name, const LzhHeader& header)>;
using AfterAddHook = std::function<bool(LzhWriter& archive, const LzhHeader& header)>;

class LzhArchive {
public:
    uint16_t ErrorCode = 0;
    dos::File ArchiveFile;
    ShortString<kMaxSpecPath> ArchiveName;
    uint16_t Options = 0;

    LzhArchive() = default;
    LzhArchive(const LzhArchive&) = delete;
    LzhArchive& operator=(const LzhArchive&) = delete;
    virtual ~LzhArchive();

    uint16_t TakeError();
    void SetOption(uint16_t bits) { Options = static_cast<uint16_t>(Options | bits); }
    void ClearOption(uint16_t bits) { Options = static_cast<uint16_t>(Options & ~bits); }
    bool HasOption(uint16_t bits) const { return (Options & bits) == bits; }
};

class LzhReader : public LzhArchive {
public:
    uint16_t Crc = 0;          // running CRC of the member being extracted
    uint32_t StartOffset = 0;  // position of the first header
    // The last member list ended at the end of the file, not at the end
    // marker: the archive may have been cut at a member boundary.
    bool EndMarkMissing = false;
    // The last member extracted made a new file: no file of its name was
    // there when it was moved into place (so none was replaced).
    bool MadeNewFile = false;

    LzhReader() = default;  // unopened; use OpenArchive
    ~LzhReader() override;

    // Notifications, in this order; each calls its hook when one is set.
    virtual bool AllowExtract(const LzhMember& member, const std::string& outName);
    virtual void Announce();
    virtual void ShowFile(const LzhMember* member, const std::string& name);
    virtual bool AfterExtract(const LzhMember& member, const std::string& outName);
    // false stops the work with error 2926
    virtual bool Progress(uint32_t done, uint32_t total);

    void SetOnArchive(ArchiveHook hook) { onArchive_ = std::move(hook); }
    void SetOnFile(FileHook hook) { onFile_ = std::move(hook); }
    void SetAllowExtract(MemberCheckHook hook) { allowExtract_ = std::move(hook); }
    void SetAfterExtract(MemberCheckHook hook) { afterExtract_ = std::move(hook); }
    void SetProgress(ProgressHook hook) { progress_ = std::move(hook); }

    // Extracts every member whose stored name matches the mask, relative to
    // the current directory.
    void Extract(std::string_view mask);
    // The same for a caller that has listed the archive already (all its
    // members, ListMembers with no mask): the list is taken over, and the
    // archive is not read for its members a second time.
    void ExtractListed(LzhMemberList& listed, std::string_view mask);

    // Reads the header at pos: 0 and the header, 0 with `end` set at the end
    // of the member list, or an error code.
    // rawOut, when given (257 bytes), receives the header's bytes.
    int ReadHeaderAt(uint32_t pos, LzhHeader& h, bool& end, uint8_t* rawOut = nullptr);
    // Lists the members from StartOffset on into the list (all when `mask`
    // is null): 0 or an error code.
    int ListMembers(LzhMemberList& list, const FileSpecList* mask);

    // The name a stored name is extracted to: '/' turned into '\', then the
    // name part, or with lzhRestorePaths the path cleared of drives, leading
    // backslashes and "." or ".." parts, so that it stays below the current
    // directory. Empty when nothing usable is left.
    static std::string OutputName(std::string_view storedName, bool restorePaths);

    // The work of OpenArchive on an unopened object: 0 or the error code.
    int OpenExisting(std::string_view name);

    // Threads that decode small members ahead while Extract works through
    // its list: -1 (the default) as the processors allow, none on one; 0
    // decodes each member at its turn; more is a test seam. The files, the
    // hook calls and the results are the same in every case.
    void SetExtractWorkers(int n) { extractWorkers_ = n; }
    // The workers that the last Extract had (each set to work when members
    // were queued for it).
    int ExtractWorkersUsed() const { return extractWorkersUsed_; }
    // Lets a member decoded ahead take its file's name before its turn
    // (off by default), for a caller whose hooks take every member: only a
    // whole member that checks, whose name no other member of the list
    // shares and no file has yet. At its turn it is reported as it always
    // is; one whose turn does not come, or is stopped, is deleted again. A
    // crash may leave such files behind the last one shown.
    void SetNameAhead(bool on) { nameAhead_ = on; }

protected:
    void ClearReaderHooks();

private:
    class ReadAhead;
    struct HeldMember;
    bool BeginExtract(std::string_view mask, FileSpecList& masks);
    void ExtractMembers(LzhMemberList& members);

    // `held`, when given, is the member decoded ahead (and maybe written
    // ahead to an unnamed file); else it is decoded (or copied) from the
    // archive as it is written.
    int ExtractMember(const LzhMember& member, const std::string& outName, HeldMember* held);
    int CreateOutput(const std::string& outName, dos::File& out, std::string& tempName);
    // The directory a member's file goes to, as a DOS directory for names
    // made beside it.
    static std::string OutputDirectory(const std::string& outName);

    ArchiveHook onArchive_;
    FileHook onFile_;
    MemberCheckHook allowExtract_;
    MemberCheckHook afterExtract_;
    ProgressHook progress_;
    bool unnamedOutput_ = true;  // members written as unnamed files while the host can
    int extractWorkers_ = -1;
    int extractWorkersUsed_ = 0;
    bool nameAhead_ = false;
};

class LzhWriter : public LzhReader {
public:
    uint8_t EndOfInput = 0;
    uint32_t FileSize = 0;  // size of the file being compressed
    uint8_t Created = 0;    // the archive was made by this object

    LzhWriter();  // unopened; use OpenForUpdate or CreateArchive
    ~LzhWriter() override;

    virtual bool AllowAdd(const std::string& name, const LzhHeader& member);
    virtual bool AfterAdd(const LzhHeader& written);
    // Writes the filled part of the output buffer to the new archive (101
    // when the write comes back short).
    virtual int FlushOutput();

    void SetAllowAdd(AddCheckHook hook) { allowAdd_ = std::move(hook); }
    void SetAfterAdd(AfterAddHook hook) { afterAdd_ = std::move(hook); }

    // Adds the files of the list (names or masks), replacing members of the
    // same stored name, in sorted order. On failure the archive stays as it was.
    void AddFiles(FileSpecList& list);

    // The work of OpenForUpdate and CreateArchive on an unopened object.
    int OpenForUpdateInit(std::string_view name);
    int CreateInit(std::string_view name);

    // Threads that pack small files ahead while AddFiles writes the members
    // in order: -1 (the default) as the processors allow, none on one; 0
    // packs each file at its turn; more is a test seam. The archive's bytes
    // are the same in every case.
    void SetMemberWorkers(int n) { memberWorkers_ = n; }
    // The workers that the last AddFiles had (each set to work when files
    // were queued for it).
    int MemberWorkersUsed() const { return memberWorkersUsed_; }
    // The archive's name as the host spells it, once AddFiles has begun:
    // for dos::SpeltPath, to find the archive at the first look afterwards.
    const std::string& HostSpelling() const { return spelling_; }

private:
    class Output;
    class Input;
    class Ahead;
    struct HeldFile;
    friend class Output;
    friend class Input;

    bool BeginUpdate();
    void Commit();
    void RollBack();
    void FreeBuffers();
    void CompressFile(const std::string& fullName, LzhHeader& written);
    void AddHeld(HeldFile& held, const std::string& fullName, LzhHeader& written);
    void StartHeader(LzhHeader& h, const std::string& fullName, uint32_t stamp, uint8_t attr) const;
    int CopyMember(const LzhMember& member);
    int WriteNew(const void* data, size_t n);
    int SeekNew(uint64_t pos);
    // The update's own temporaries, by their bare names (upper case) and
    // their full DOS paths, worked out once per update; and whether a file
    // to add is one of them, however the list names it.
    struct Temporaries {
        std::string names[2];
        std::vector<std::string> paths;
    };
    Temporaries OwnTemporaries() const;
    static bool IsTemporary(const std::string& fullName, const Temporaries& own);

    AddCheckHook allowAdd_;
    AfterAddHook afterAdd_;
    int memberWorkers_ = -1;
    int memberWorkersUsed_ = 0;

    dos::File newFile_;
    std::string oldTemp_, newTemp_;
    // The same, their last names as the host spells them once they are made.
    std::string oldTempSpelt_, newTempSpelt_;
    std::string spelling_;  // the archive's name as the host spelt it before the update
    uint64_t newPos_ = 0;  // position of the new archive's file
    // Held while an update runs (BeginUpdate to Commit or RollBack).
    Block outBuf_;
    size_t outUsed_ = 0;
    Block ioBuf_;
    std::unique_ptr<lh1::Encoder> encoder_;
};

// --- construction ------------------------------------------------------------

// An archive object of class A made by the allocator that answers null,
// then readied by `init`: the object, or none with the reason in
// InitStatus.
template <class A>
std::unique_ptr<A> MakeArchive(std::string_view name, int (A::*init)(std::string_view)) {
    InitStatus = 0;
    std::unique_ptr<A> a = TryMake<A>();
    if (!a) {
        InitStatus = kLzhNoMemory;
        return nullptr;
    }
    if (int rc = (a.get()->*init)(name)) {
        InitStatus = static_cast<uint16_t>(rc);
        return nullptr;
    }
    return a;
}

template <class R = LzhReader>
std::unique_ptr<R> OpenArchiveAs(std::string_view name) {
    return MakeArchive<R>(name, &R::OpenExisting);
}

template <class W = LzhWriter>
std::unique_ptr<W> OpenForUpdateAs(std::string_view name) {
    return MakeArchive<W>(name, &W::OpenForUpdateInit);
}

template <class W = LzhWriter>
std::unique_ptr<W> CreateArchiveAs(std::string_view name) {
    return MakeArchive<W>(name, &W::CreateInit);
}

// Opens an existing archive (also one behind a program stub of up to 2 KB).
inline std::unique_ptr<LzhReader> OpenArchive(std::string_view name) { return OpenArchiveAs<LzhReader>(name); }
// As OpenArchive, for a later AddFiles.
inline std::unique_ptr<LzhWriter> OpenForUpdate(std::string_view name) { return OpenForUpdateAs<LzhWriter>(name); }
// Makes a new, empty archive (extension LZH when the name has none); an
// existing file is never overwritten (9963).
inline std::unique_ptr<LzhWriter> CreateArchive(std::string_view name) { return CreateArchiveAs<LzhWriter>(name); }

}  // namespace zav
