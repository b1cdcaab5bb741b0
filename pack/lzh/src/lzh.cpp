#include "zav/lzh.h"

#include <algorithm>
#include <cstring>

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/files.h"
#include "dos/replace.h"
#include "dos/tempname.h"
#include "encoder_pool.h"
#include "lzh_ahead.h"
#include "lzh_read_ahead.h"
#include "zav/lh1_encoder.h"

namespace zav {

namespace {

constexpr size_t kBlock = 4096;
constexpr size_t kOutBufSize = 4156;  // a block and room for the last code
constexpr size_t kScanSize = 2048;

bool IsAllDots(std::string_view s) { return !s.empty() && s.find_first_not_of('.') == std::string_view::npos; }

bool KnownMethod(const LzhHeader& h) {
    return h.Method[1] == 'l' && h.Method[2] == 'h' && (h.MethodDigit() == '0' || h.MethodDigit() == '1');
}

}  // namespace

// --- base ------------------------------------------------------------------------

LzhArchive::~LzhArchive() {
    if (ArchiveFile.IsOpen()) ArchiveFile.Close();
}

uint16_t LzhArchive::TakeError() {
    uint16_t e = ErrorCode;
    ErrorCode = 0;
    return e;
}

// --- reader ------------------------------------------------------------------------

LzhReader::~LzhReader() = default;

bool LzhReader::AllowExtract(const LzhMember& member, const std::string& outName) {
    return allowExtract_ ? allowExtract_(*this, member, outName) : true;
}

void LzhReader::Announce() {
    if (onArchive_) onArchive_(*this);
}

void LzhReader::ShowFile(const LzhMember* member, const std::string& name) {
    if (onFile_) onFile_(member, name, *this);
}

bool LzhReader::AfterExtract(const LzhMember& member, const std::string& outName) {
    return afterExtract_ ? afterExtract_(*this, member, outName) : ErrorCode == 0;
}

bool LzhReader::Progress(uint32_t done, uint32_t total) {
    return progress_ ? progress_(*this, done, total) : true;
}

void LzhReader::ClearReaderHooks() {
    onArchive_ = nullptr;
    onFile_ = nullptr;
    allowExtract_ = nullptr;
    afterExtract_ = nullptr;
    progress_ = nullptr;
}

int LzhReader::OpenExisting(std::string_view name) {
    ArchiveName = name;
    if (int rc = ArchiveFile.OpenRead(ArchiveName.Str())) return rc;
    ClearReaderHooks();
    uint8_t buf[kScanSize];
    size_t got = 0;
    if (int rc = ArchiveFile.Read(buf, sizeof buf, got)) {
        ArchiveFile.Close();
        return rc;
    }
    // "-l?-" two bytes into a header; a hit at 0 or 1 cannot begin one.
    for (size_t i = 2; i + 5 < got; ++i) {
        if (buf[i] == '-' && buf[i + 1] == 'l' && buf[i + 4] == '-') {
            StartOffset = static_cast<uint32_t>(i - 2);
            return 0;
        }
    }
    ArchiveFile.Close();
    return kLzhNoSignature;
}

namespace {

// A header from its bytes: `got` of them are there (the rest of the file
// may be shorter than the largest header). The end marker, or the end of
// the file where the marker is missing, sets `end` (and `atFileEnd` for the
// latter).
int ParseHeaderBytes(const uint8_t* raw, size_t got, LzhHeader& h, bool& end, bool& atFileEnd) {
    end = false;
    atFileEnd = false;
    if (got == 0 || raw[0] == 0) {
        end = true;
        atFileEnd = got == 0;
        return 0;
    }
    if (got < kLzhFixedHeader) return kLzhBadHeader;
    if (ParseLzhFixedHeader(raw, h) != HeaderStatus::kOk) return kLzhBadHeader;
    if (got < h.TotalSize()) return kLzhBadHeader;
    if (ParseLzhHeader(raw, h) != HeaderStatus::kOk) return kLzhBadHeader;
    return 0;
}

}  // namespace

int LzhReader::ReadHeaderAt(uint32_t pos, LzhHeader& h, bool& end, uint8_t* rawOut) {
    end = false;
    uint8_t local[kLzhMaxHeaderBytes];
    uint8_t* raw = rawOut ? rawOut : local;
    if (int rc = ArchiveFile.Seek(pos)) return rc;
    size_t got = 0;
    if (int rc = ArchiveFile.Read(raw, kLzhFixedHeader, got)) return rc;
    if (got == kLzhFixedHeader && raw[0] != 0 && ParseLzhFixedHeader(raw, h) == HeaderStatus::kOk) {
        size_t more = 0;
        if (int rc = ArchiveFile.Read(raw + kLzhFixedHeader, h.TotalSize() - kLzhFixedHeader, more)) return rc;
        got += more;
    }
    bool atFileEnd = false;
    const int rc = ParseHeaderBytes(raw, got, h, end, atFileEnd);
    if (end) EndMarkMissing = atFileEnd;
    return rc;
}

int LzhReader::ListMembers(LzhMemberList& list, const FileSpecList* mask) {
    EndMarkMissing = false;
    // The headers are read through a window of the file: small members'
    // headers lie close together, and one read takes in many of them.
    static constexpr size_t kWindow = 16384;
    uint8_t window[kWindow];
    uint64_t windowPos = 0;
    size_t windowLen = 0;
    bool windowAtEnd = false;  // the window reaches the end of the file
    uint64_t pos = StartOffset;
    while (pos <= 0xFFFFFFFFu) {
        if (pos < windowPos || pos + kLzhMaxHeaderBytes > windowPos + windowLen) {
            if (!(windowAtEnd && pos >= windowPos && pos <= windowPos + windowLen)) {
                if (int rc = ArchiveFile.Seek(static_cast<uint32_t>(pos))) return rc;
                if (int rc = ArchiveFile.Read(window, kWindow, windowLen)) return rc;
                windowPos = pos;
                windowAtEnd = windowLen < kWindow;
            }
        }
        LzhHeader h;
        bool end = false, atFileEnd = false;
        const size_t offset = static_cast<size_t>(pos - windowPos);
        if (int rc = ParseHeaderBytes(window + offset, windowLen - offset, h, end, atFileEnd)) return rc;
        if (end) {
            EndMarkMissing = atFileEnd;
            break;
        }
        uint64_t data = pos + h.TotalSize();
        if (data > 0xFFFFFFFFu) break;
        if (!mask || mask->Matches(h.Name.View())) {
            std::unique_ptr<LzhMember> m = TryMake<LzhMember>();
            if (!m) return kLzhNoMemory;
            m->Header = h;
            m->DataPos = static_cast<uint32_t>(data);
            m->Selected = 1;
            list.Append(std::move(m));
        }
        pos = data + h.PackedSize;
    }
    return 0;
}

std::string LzhReader::OutputName(std::string_view storedName, bool restorePaths) {
    std::string s(storedName.substr(0, storedName.find('\0')));
    std::replace(s.begin(), s.end(), '/', '\\');
    if (!s.empty() && s.back() == '\\') return std::string();  // a directory, not a file
    if (!restorePaths) {
        std::string n = FileNamePart(s);
        return IsAllDots(n) ? std::string() : n;
    }
    size_t colon = s.rfind(':');
    std::string_view rest = colon == std::string::npos ? std::string_view(s) : std::string_view(s).substr(colon + 1);
    std::string out;
    while (!rest.empty()) {
        size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || IsAllDots(part)) continue;
        if (!out.empty()) out.push_back('\\');
        out.append(part);
    }
    return out;
}

// What every extraction does first: the mask parsed, the options of other
// operations cleared, the archive announced. False when the mask cannot be
// held (ErrorCode tells).
bool LzhReader::BeginExtract(std::string_view mask, FileSpecList& masks) {
    ErrorCode = 0;
    extractWorkersUsed_ = 0;
    if (!masks.AddMask(mask)) {
        ErrorCode = kLzhNoMemory;
        return false;
    }
    ClearOption(lzhCompressing | lzhDeleting);
    Announce();
    return true;
}

void LzhReader::Extract(std::string_view mask) {
    FileSpecList masks;
    if (!BeginExtract(mask, masks)) return;
    LzhMemberList members;
    if (int rc = ListMembers(members, &masks)) {
        ErrorCode = static_cast<uint16_t>(rc);
        return;
    }
    ExtractMembers(members);
}

void LzhReader::ExtractListed(LzhMemberList& listed, std::string_view mask) {
    FileSpecList masks;
    if (!BeginExtract(mask, masks)) return;
    LzhMemberList members;
    while (std::unique_ptr<LzhMember> m = listed.TakeHead()) {
        if (masks.Matches(m->Header.Name.View())) members.Append(std::move(m));
    }
    ExtractMembers(members);
}

void LzhReader::ExtractMembers(LzhMemberList& members) {
    if (members.Empty()) {
        ErrorCode = kLzhNoMatch;
        return;
    }
    // Small members are read ahead and decoded on other threads; the hooks
    // and the files stay here, at each member's turn.
    std::unique_ptr<ReadAhead> ahead = ReadAhead::Make(*this, members);
    extractWorkersUsed_ = ahead ? ahead->Workers() : 0;
    for (LzhMember* m = members.Head; m; m = m->Next) {
        std::string out = OutputName(m->Header.Name.View(), HasOption(lzhRestorePaths));
        if (!AllowExtract(*m, out)) continue;
        ShowFile(m, out);
        HeldMember* held = ahead ? ahead->Turn(*m) : nullptr;
        if (held && !ahead->Decode(*held)) held = nullptr;
        ErrorCode = static_cast<uint16_t>(ExtractMember(*m, out, held));
        uint16_t kept = ErrorCode;
        if (!AfterExtract(*m, out)) {
            ErrorCode = kept;
            break;
        }
        ErrorCode = 0;
    }
}

namespace {

// The packed data of one member, in blocks of at most 4,096 bytes.
class MemberData final : public ByteSource {
public:
    MemberData(dos::File& f, uint32_t size) : f_(f), left_(size) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        got = 0;
        size_t want = std::min<size_t>({n, kBlock, left_});
        if (want == 0) return 0;
        if (int rc = f_.Read(buf, want, got)) return rc;
        left_ -= static_cast<uint32_t>(got);
        if (got < want) left_ = 0;  // the file ends early
        return 0;
    }

private:
    dos::File& f_;
    uint32_t left_;
};

// Where an extracted member goes: the output file, the running CRC and the
// progress report.
class OutputFile final : public BlockSink {
public:
    OutputFile(LzhReader& r, dos::File& f, uint32_t total) : r_(r), f_(f), total_(total) {}
    int Put(const uint8_t* data, size_t n) override { return Put(data, n, Crc16(r_.Crc, data, n)); }
    // A block whose running CRC is known already (decoded ahead).
    int Put(const uint8_t* data, size_t n, uint16_t crcAfter) {
        if (int rc = f_.Write(data, n)) return rc;
        return Written(n, crcAfter);
    }
    // A block written to the file already (ahead of its turn).
    int Written(size_t n, uint16_t crcAfter) {
        r_.Crc = crcAfter;
        done_ += static_cast<uint32_t>(n);
        if (!r_.Progress(done_, total_)) return kLzhStopped;
        return 0;
    }

private:
    LzhReader& r_;
    dos::File& f_;
    uint32_t total_;
    uint32_t done_ = 0;
};

int MapCreateError(int rc) {
    switch (rc) {
        case dos::kOk:
        case dos::kPathNotFound:
        case dos::kInvalidDrive:
        case dos::kDiskWriteError:
        case dos::kDriveNotReady: return rc;
        default: return kLzhCannotCreate;
    }
}

// Fresh temporary names beside the output until `take` takes one (answers
// anything but `taken`), 64 at most; tempName is left empty when none was.
// Spelt as the host will spell them, so that every later look-up of the
// temporary finds it at the first try.
template <class Take>
int TakeTemporaryName(const std::string& dir, std::string& tempName, int taken, Take take) {
    int rc = taken;
    for (int attempt = 0; attempt < 64 && rc == taken; ++attempt) {
        tempName = dos::TemporaryName(dir, "lzh", ".$$$");
        rc = take(tempName);
    }
    if (rc != 0) tempName.clear();
    return rc;
}

// Gives the open unnamed file a fresh temporary name beside the output.
int PublishTemporary(dos::File& out, const std::string& dir, std::string& tempName) {
    return TakeTemporaryName(dir, tempName, dos::kAccessDenied, [&](const std::string& n) { return out.Publish(n); });
}

}  // namespace

std::string LzhReader::OutputDirectory(const std::string& outName) {
    if (DirectoryPart(outName) == "\\") return "\\";
    return WithTrailingBackslash(DirectoryPart(outName));
}

// Makes the file a member is written to, where nobody sees it until it is
// complete: a file with no name yet where the host can make one (it is
// named only when whole, and a crash leaves nothing), else a fresh
// temporary beside the output name, moved over it when complete. Either
// way a damaged member never destroys an existing file of that name. (A
// directory or a read-only file of that name is found at the move: the
// usual new name costs no look for an older file first.) tempName is empty
// for an unnamed file.
int LzhReader::CreateOutput(const std::string& outName, dos::File& out, std::string& tempName) {
    const std::string dir = OutputDirectory(outName);
    tempName.clear();
    auto make = [&] {
        if (unnamedOutput_) {
            const int rc = out.CreateUnnamed(dir);
            if (rc != dos::kInvalidFunction) return rc;
            unnamedOutput_ = false;  // this host cannot: temporaries from now on
        }
        return TakeTemporaryName(dir, tempName, dos::kFileExists,
                                 [&](const std::string& n) { return out.CreateNew(n); });
    };
    int rc = make();
    if (rc == dos::kPathNotFound && HasOption(lzhRestorePaths)) {
        // Make the directories of the name one at a time from the left,
        // trying again after each.
        for (size_t cut = outName.find('\\'); cut != std::string::npos && rc == dos::kPathNotFound;
             cut = outName.find('\\', cut + 1)) {
            std::string part = outName.substr(0, cut);
            if (part.empty()) continue;
            if (part.back() == ':') part.push_back('\\');
            int md = dos::MakeDirectory(part);
            if (md != dos::kOk && md != dos::kAccessDenied) break;
            rc = make();
        }
    }
    return MapCreateError(rc);
}

int LzhReader::ExtractMember(const LzhMember& member, const std::string& outName, HeldMember* held) {
    const LzhHeader& h = member.Header;
    MadeNewFile = false;
    // An unknown method is refused before anything is written.
    if (!KnownMethod(h)) return kLzhUnknownMethod;
    if (outName.empty()) return kLzhCannotCreate;

    bool packed = h.MethodDigit() == '1';
    std::unique_ptr<lh1::Decoder> decoder;
    Block buf;
    if (!held) {
        if (packed) decoder = TryMake<lh1::Decoder>(); else buf = TryBlock(kBlock);
        if (packed ? !decoder : !buf) return kLzhNoMemory;
        if (int rc = ArchiveFile.Seek(member.DataPos)) return rc;
    }
    if (held && held->Named && held->OutName == outName) {
        // Named ahead, whole and checked: its blocks are reported as they
        // would have been written. A stop now takes it away again, as if
        // it had never been made.
        held->Named = false;  // this turn's own now
        Crc = 0;
        dos::File none;
        OutputFile sink(*this, none, h.OrigSize);
        int rc = 0;
        for (int i = 0; i < held->PutCount && rc == 0; ++i) rc = sink.Written(held->PutSize[i], held->PutCrc[i]);
        if (rc != 0) {
            dos::DeleteFile(outName);
            return rc;
        }
        MadeNewFile = true;
        return 0;
    }
    dos::File out;
    std::string temp;
    // A file written ahead (unnamed, unseen) is taken as it is.
    const bool writtenAhead = held && held->Out.IsOpen() && held->OutName == outName;
    if (writtenAhead) {
        out = std::move(held->Out);
    } else if (int rc = CreateOutput(outName, out, temp)) {
        return rc;
    }

    Crc = 0;
    int rc = 0;
    OutputFile sink(*this, out, h.OrigSize);
    if (held) {
        // The blocks as the decoder gave them, each written (or found
        // written ahead, up to a write that failed) and reported as it
        // would have been, then the decoder's own result.
        const uint8_t* data = held->Data.get();
        for (int i = 0; i < held->PutCount && rc == 0; ++i) {
            if (!writtenAhead) {
                rc = sink.Put(data, held->PutSize[i], held->PutCrc[i]);
            } else {
                rc = i < held->Written ? sink.Written(held->PutSize[i], held->PutCrc[i]) : held->WriteRc;
            }
            data += held->PutSize[i];
        }
        if (rc == 0) rc = held->Rc;
    } else if (packed) {
        MemberData src(ArchiveFile, h.PackedSize);
        rc = decoder->Decode(src, sink, h.OrigSize);
    } else {
        for (uint32_t left = h.OrigSize; left > 0 && rc == 0;) {
            size_t n = std::min<size_t>(kBlock, left);
            size_t got = 0;
            rc = ArchiveFile.Read(buf.get(), n, got);
            if (rc == 0 && got < n) rc = kLzhShortRead;
            if (rc == 0) rc = sink.Put(buf.get(), n);
            left -= static_cast<uint32_t>(n);
        }
    }
    // The member's date and time go on while the file is open (a move into
    // place keeps them).
    if (rc == 0 && !(writtenAhead && held->TimeSet)) out.SetTime(h.PackedTime());
    if (temp.empty()) {
        // An unnamed file: one that failed is gone once closed. A complete
        // one takes its name while still open, a new name (the usual case)
        // in one step; an entry of that name is there, so the file gets a
        // temporary name and goes on as one written under it.
        if (rc != 0) {
            out.Close();
            return rc;
        }
        const int published = out.Publish(outName);
        if (published == 0) {
            MadeNewFile = true;
            if (int closeRc = out.Close()) {
                dos::DeleteFile(outName);  // ours, new, and not whole on the disk
                MadeNewFile = false;
                return closeRc;
            }
            return Crc != h.Crc ? kLzhBadCrc : 0;
        }
        if (published != dos::kAccessDenied || PublishTemporary(out, OutputDirectory(outName), temp) != 0) {
            out.Close();
            return kLzhCannotCreate;
        }
    }
    int closeRc = out.Close();
    if (rc == 0) rc = closeRc;
    const bool badCrc = rc == 0 && Crc != h.Crc;
    if (rc == 0) {
        // Into place: the complete file replaces any older one of that name
        // in one step, keeping that entry's spelling. A new name (the usual
        // case) needs no look for an older file first. A member that fails
        // its check never takes an older file's place; under a new name it
        // stays, as LHarc leaves it.
        rc = dos::RenameFile(temp, outName);
        MadeNewFile = rc == 0;
        if (rc == dos::kAccessDenied) {
            uint8_t attr = 0;
            if (dos::GetFileAttr(outName, attr) != 0 || (attr & (dos::kDirectory | dos::kReadOnly))) {
                rc = dos::kAccessDenied;
            } else if (badCrc) {
                dos::DeleteFile(temp);
                return kLzhBadCrc;
            } else {
                rc = dos::ReplaceFile(temp, outName);
            }
        }
        if (rc != 0) rc = kLzhCannotCreate;
    }
    if (rc != 0) {
        dos::DeleteFile(temp);
        return rc;
    }
    if (badCrc) return kLzhBadCrc;
    return 0;
}

// --- writer ------------------------------------------------------------------------

class LzhWriter::Output final : public OutputBuffer {
public:
    explicit Output(LzhWriter& w) : w_(w) {
        Data = w.outBuf_.get();
        Used = w.outUsed_;
    }
    int Flush() override {
        w_.outUsed_ = Used;
        int rc = w_.FlushOutput();
        Used = w_.outUsed_;
        return rc;
    }
    void Sync() { w_.outUsed_ = Used; }

private:
    LzhWriter& w_;
};

class LzhWriter::Input final : public ByteSource {
public:
    Input(LzhWriter& w, dos::File& f) : w_(w), f_(f) {}
    int Read(uint8_t* buf, size_t n, size_t& got) override {
        got = 0;
        if (int rc = f_.Read(buf, std::min(n, kBlock), got)) return rc;
        if (got == 0) {
            w_.EndOfInput = 1;
            return 0;
        }
        crc = Crc16(crc, buf, got);
        done_ += got;
        if (done_ >= nextReport_) {
            while (nextReport_ <= done_) nextReport_ += kBlock;
            uint32_t done32 = done_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(done_);
            if (!w_.Progress(done32, w_.FileSize)) return kLzhStopped;
        }
        return 0;
    }
    uint16_t crc = 0;

private:
    LzhWriter& w_;
    dos::File& f_;
    uint64_t done_ = 0;
    uint64_t nextReport_ = kBlock;
};

namespace {

// The last name of a host path: the file's name as the host spells it.
std::string HostName(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

}  // namespace

LzhWriter::LzhWriter() = default;

LzhWriter::~LzhWriter() {
    if (newFile_.IsOpen()) newFile_.Close();
    FreeBuffers();
}

bool LzhWriter::AllowAdd(const std::string& name, const LzhHeader& member) {
    return allowAdd_ ? allowAdd_(*this, name, member) : true;
}

bool LzhWriter::AfterAdd(const LzhHeader& written) {
    if (!afterAdd_) return ErrorCode == 0;
    uint16_t keep = ErrorCode;
    bool answer = afterAdd_(*this, written);
    ErrorCode = keep;  // the hook only answers
    return answer;
}

int LzhWriter::FlushOutput() {
    if (outUsed_ == 0) return 0;
    int rc = newFile_.Write(outBuf_.get(), outUsed_);
    if (rc == 0) newPos_ += outUsed_;
    outUsed_ = 0;
    return rc;
}

int LzhWriter::OpenForUpdateInit(std::string_view name) {
    if (int rc = OpenExisting(name)) return rc;
    Created = 0;
    allowAdd_ = nullptr;
    afterAdd_ = nullptr;
    return 0;
}

int LzhWriter::CreateInit(std::string_view name) {
    ArchiveName = WithDefaultExtension(name.substr(0, kMaxSpecPath), "LZH");
    // An existing file is never overwritten: the exclusive creation tells
    // (a file that can be opened, or any other of that name, answers 80).
    int rc = ArchiveFile.CreateNew(ArchiveName.Str());
    if (rc == dos::kFileExists) return kLzhExists;
    if (rc) return rc;
    StartOffset = 0;
    ClearReaderHooks();
    allowAdd_ = nullptr;
    afterAdd_ = nullptr;
    Created = 1;
    Options = 0;
    return 0;
}

void LzhWriter::FreeBuffers() {
    outBuf_.reset();
    ioBuf_.reset();
    KeepEncoder(std::move(encoder_));
    outUsed_ = 0;
}

bool LzhWriter::BeginUpdate() {
    // The archive comes back under the host spelling it has (a mailer, an
    // emulator may have made it upper case and a message may name it so):
    // that of the file opened or made, else of the name.
    spelling_.clear();
    if (ArchiveFile.IsOpen()) {
        spelling_ = HostName(ArchiveFile.HostPath());
        ArchiveFile.Close();
    }
    PathParts parts = SplitPath(ArchiveName.View());
    std::string base = std::string(parts.Dir) + std::string(parts.Name);
    oldTemp_ = base + ".)1(";
    newTemp_ = base + ".)2(";
    std::string archive = ArchiveName.Str();

    dos::DeleteFile(oldTemp_);
    if (spelling_.empty()) spelling_ = dos::HostSpelling(archive);
    // The old archive's temporary carries the spelling too, for a recovery
    // after an interruption to put it back under. The files are named as
    // the host spells them from here on, so that each is found at the
    // first look.
    const std::string stem = spelling_.substr(0, spelling_.rfind('.'));
    const std::string oldSpelling = stem.empty() ? "" : stem + ".)1(";
    if (int rc = dos::RenameFileAs(dos::SpeltPath(archive, spelling_), oldTemp_, oldSpelling)) {
        ErrorCode = static_cast<uint16_t>(rc);
        return false;
    }
    oldTempSpelt_ = dos::SpeltPath(oldTemp_, oldSpelling);
    newTempSpelt_ = newTemp_;
    if (int rc = ArchiveFile.OpenRead(oldTempSpelt_)) {
        dos::RenameFileAs(oldTempSpelt_, archive, spelling_);  // never leave the archive under the temporary name
        ErrorCode = static_cast<uint16_t>(rc);
        return false;
    }
    if (int rc = newFile_.Create(newTemp_)) {
        newTemp_.clear();  // nothing of ours to delete
        RollBack();
        ErrorCode = static_cast<uint16_t>(rc);
        return false;
    }
    newTempSpelt_ = dos::SpeltPath(newTemp_, HostName(newFile_.HostPath()));
    newPos_ = 0;
    outUsed_ = 0;
    outBuf_ = TryBlock(kOutBufSize);
    if (outBuf_) encoder_ = TakeEncoder();
    if (encoder_) ioBuf_ = TryBlock(kBlock);
    if (!ioBuf_) {
        RollBack();
        ErrorCode = kLzhNoMemory;
        return false;
    }
    return true;
}

void LzhWriter::RollBack() {
    if (newFile_.IsOpen()) newFile_.Close();
    if (!newTemp_.empty()) dos::DeleteFile(newTempSpelt_);
    if (ArchiveFile.IsOpen()) ArchiveFile.Close();
    dos::RenameFileAs(oldTempSpelt_, ArchiveName.Str(), spelling_);
    FreeBuffers();
}

void LzhWriter::Commit() {
    uint8_t marker = 0;
    int rc = WriteNew(&marker, 1);
    if (rc == 0) rc = FlushOutput();
    // A member stored after a longer compressed attempt leaves bytes behind
    // the end; they go, and the archive reaches the disk before it is renamed.
    if (rc == 0) rc = newFile_.Truncate();
    if (rc == 0) rc = newFile_.Flush();
    int closeRc = newFile_.Close();
    if (rc == 0) rc = closeRc;
    if (rc == 0) rc = dos::RenameFileAs(newTempSpelt_, ArchiveName.Str(), spelling_);
    if (rc != 0) {
        RollBack();
        ErrorCode = static_cast<uint16_t>(rc);
        return;
    }
    std::string dir = DirectoryPart(ArchiveName.View());
    dos::SyncDirectory(dir.empty() ? "." : dir);
    ArchiveFile.Close();
    ErrorCode = static_cast<uint16_t>(dos::DeleteFile(oldTempSpelt_));
    FreeBuffers();
}

int LzhWriter::WriteNew(const void* data, size_t n) {
    if (outUsed_ + n <= kOutBufSize) {
        std::memcpy(outBuf_.get() + outUsed_, data, n);
        outUsed_ += n;
        return outUsed_ >= kBlock ? FlushOutput() : 0;
    }
    if (int rc = FlushOutput()) return rc;
    if (int rc = newFile_.Write(data, n)) return rc;
    newPos_ += n;
    return 0;
}

int LzhWriter::SeekNew(uint64_t pos) {
    if (int rc = FlushOutput()) return rc;
    if (pos > 0xFFFFFFFFu) return kLzhShortWrite;
    if (int rc = newFile_.Seek(static_cast<uint32_t>(pos))) return rc;
    newPos_ = pos;
    return 0;
}

LzhWriter::Temporaries LzhWriter::OwnTemporaries() const {
    Temporaries own;
    const std::string bare = ToUpper(SplitPath(ArchiveName.View()).Name);
    own.names[0] = bare + ".)1(";
    own.names[1] = bare + ".)2(";
    for (const std::string* t : {&oldTemp_, &newTemp_})
        if (auto full = dos::FullDosPath(*t)) own.paths.push_back(std::move(*full));
    return own;
}

bool LzhWriter::IsTemporary(const std::string& fullName, const Temporaries& own) {
    // By the bare name, and by the full path: the update's own files are
    // never packed into it, however the list names them.
    const std::string upper = ToUpper(fullName);
    if (upper == own.names[0] || upper == own.names[1]) return true;
    // A path names a temporary only by its last name (as DOS reads it,
    // without dots at its end): any other is not one, without the walk of
    // its full path.
    std::string_view last(upper);
    const size_t cut = last.find_last_of("\\/:");
    if (cut != std::string_view::npos) last.remove_prefix(cut + 1);
    while (last.size() > 1 && last.back() == '.') last.remove_suffix(1);
    if (last != own.names[0] && last != own.names[1]) return false;
    auto full = dos::FullDosPath(fullName);
    return full && std::find(own.paths.begin(), own.paths.end(), *full) != own.paths.end();
}

void LzhWriter::CompressFile(const std::string& fullName, LzhHeader& h) {
    dos::File f;
    if (int rc = f.OpenRead(fullName)) {
        ErrorCode = static_cast<uint16_t>(rc);
        return;
    }
    // Size, date and time, attributes: of the file being read, from its
    // descriptor.
    uint32_t size = 0, stamp = 0;
    uint8_t attr = 0;
    if (int rc = f.Stamp(size, stamp, attr)) {
        ErrorCode = static_cast<uint16_t>(rc);
        return;
    }
    FileSize = size;
    EndOfInput = 0;
    ShowFile(nullptr, fullName);
    if (!Progress(0, size)) {
        ErrorCode = kLzhStopped;
        return;
    }

    StartHeader(h, fullName, stamp, attr);
    const uint64_t headerPos = newPos_ + outUsed_;
    const uint64_t dataPos = headerPos + kLzhFixedHeader + 2 + h.Name.size();
    uint8_t raw[kLzhMaxHeaderBytes];

    int rc = 0;
    if (size == 0) {
        h.SetMethod('0');
        size_t n = SerializeLzhHeader(h, raw);
        rc = WriteNew(raw, n);
    } else {
        rc = SeekNew(dataPos);
        Input in(*this, f);
        if (rc == 0) {
            Output out(*this);
            rc = encoder_->Encode(in, out);
            out.Sync();
        }
        if (rc == 0) rc = FlushOutput();
        uint64_t orig = encoder_->BytesIn();
        uint64_t packed = newPos_ - dataPos;
        if (orig > 0xFFFFFFFFu) rc = rc ? rc : kLzhShortRead;
        if (rc == 0 && (packed > orig || orig == 0)) {
            // Stored is smaller: the file goes in unchanged.
            rc = SeekNew(dataPos);
            if (rc == 0) rc = f.Seek(0);
            for (uint64_t left = orig; left > 0 && rc == 0;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, left));
                size_t got = 0;
                rc = f.Read(ioBuf_.get(), n, got);
                if (rc == 0 && got < n) rc = kLzhShortRead;
                if (rc == 0) rc = WriteNew(ioBuf_.get(), n);
                left -= n;
            }
            if (rc == 0) rc = FlushOutput();
            h.SetMethod('0');
            packed = orig;
        } else {
            h.SetMethod('1');
        }
        if (rc == 0) {
            h.PackedSize = static_cast<uint32_t>(packed);
            h.OrigSize = static_cast<uint32_t>(orig);
            h.Crc = in.crc;
            size_t n = SerializeLzhHeader(h, raw);
            rc = SeekNew(headerPos);
            if (rc == 0) rc = newFile_.Write(raw, n);
            if (rc == 0) rc = SeekNew(dataPos + packed);
        }
        if (rc != 0) {
            // Nothing of a member that failed stays in the archive: when
            // the after-add hook lets the update go on, the next member
            // takes its place.
            outUsed_ = 0;
            if (int seekRc = SeekNew(headerPos)) rc = seekRc;
        }
    }
    f.Close();
    if (rc) ErrorCode = static_cast<uint16_t>(rc);
}

void LzhWriter::StartHeader(LzhHeader& h, const std::string& fullName, uint32_t stamp, uint8_t attr) const {
    h = LzhHeader();
    h.Name = HasOption(lzhStripPaths) ? FileNamePart(fullName) : fullName;
    h.Time = static_cast<uint16_t>(stamp & 0xFFFF);
    h.Date = static_cast<uint16_t>(stamp >> 16);
    h.Attr = attr;
    h.Level = 0;
}

// A member read ahead and packed in memory, at its turn: the hooks as
// CompressFile calls them (the progress reports that reading it gave), then
// header and data in one write.
void LzhWriter::AddHeld(HeldFile& held, const std::string& fullName, LzhHeader& h) {
    FileSize = held.Size;
    EndOfInput = 0;
    ShowFile(nullptr, fullName);
    if (!Progress(0, held.Size)) {
        ErrorCode = kLzhStopped;
        return;
    }
    StartHeader(h, fullName, held.Stamp, held.Attr);
    uint8_t raw[kLzhMaxHeaderBytes];
    if (held.Size == 0) {
        h.SetMethod('0');
        if (int rc = WriteNew(raw, SerializeLzhHeader(h, raw))) ErrorCode = static_cast<uint16_t>(rc);
        return;
    }
    for (int i = 0; i < held.ReportCount; ++i) {
        if (!Progress(held.Reports[i], held.Size)) {
            ErrorCode = kLzhStopped;
            return;
        }
    }
    EndOfInput = 1;
    h.SetMethod(held.Stored ? '0' : '1');
    h.PackedSize = held.Stored ? held.Read : held.Packed;
    h.OrigSize = held.Read;
    h.Crc = held.Crc;
    const size_t n = SerializeLzhHeader(h, raw);
    uint8_t* const start = (held.Stored ? held.In.get() : held.Out.get()) + HeldFile::kRoom - n;
    std::memcpy(start, raw, n);
    const size_t total = n + h.PackedSize;
    int rc = newPos_ + outUsed_ + total > 0xFFFFFFFFu ? kLzhShortWrite : FlushOutput();
    if (rc == 0) rc = newFile_.Write(start, total);
    if (rc == 0) newPos_ += total;
    if (rc) ErrorCode = static_cast<uint16_t>(rc);
}

int LzhWriter::CopyMember(const LzhMember& member) {
    uint32_t start = member.DataPos - static_cast<uint32_t>(member.Header.TotalSize());
    uint8_t raw[kLzhMaxHeaderBytes];
    LzhHeader h;
    bool end = false;
    if (int rc = ReadHeaderAt(start, h, end, raw)) return rc;
    if (end) return kLzhBadHeader;
    if (int rc = WriteNew(raw, h.TotalSize())) return rc;
    for (uint32_t left = h.PackedSize; left > 0;) {
        size_t n = std::min<size_t>(kBlock, left);
        size_t got = 0;
        if (int rc = ArchiveFile.Read(ioBuf_.get(), n, got)) return rc;
        if (got < n) return kLzhShortRead;
        if (int rc = WriteNew(ioBuf_.get(), n)) return rc;
        left -= static_cast<uint32_t>(n);
    }
    return 0;
}

void LzhWriter::AddFiles(FileSpecList& list) {
    if (list.Empty()) {
        ErrorCode = kLzhEmptyList;
        return;
    }
    ErrorCode = 0;
    SetOption(lzhCompressing);
    ClearOption(lzhDeleting);
    if (!BeginUpdate()) return;

    list.ExpandMasks();
    if (InitStatus != 0) {
        uint16_t status = InitStatus;
        RollBack();
        ErrorCode = status;
        return;
    }
    list.Sort();

    LzhMemberList members;
    if (Created) {
        Created = 0;
    } else if (int rc = ListMembers(members, nullptr)) {
        RollBack();
        ErrorCode = rc == kLzhNoMemory ? kLzhNoMemory : kLzhBadHeader;
        return;
    }
    if (int rc = ArchiveFile.Seek(StartOffset)) {
        RollBack();
        ErrorCode = static_cast<uint16_t>(rc);
        return;
    }
    Announce();

    // Small files are read and packed ahead on other threads; the hooks and
    // the writing stay here, at each member's turn.
    std::unique_ptr<Ahead> ahead = Ahead::Make(*this, list);
    memberWorkersUsed_ = ahead ? ahead->Workers() : 0;
    FileSpec* file = list.Head;
    LzhMember* member = members.Head;
    const Temporaries own = OwnTemporaries();  // the same for every file
    while (file || member) {
        bool takeFile = !member;
        if (file && member) {
            PathParts mp = SplitPath(member->Header.Name.View());
            takeFile = CompareSpecKeys(file->DirText(), file->Name.View(), file->Ext.View(), mp.Dir, mp.Name,
                                       mp.Ext) <= 0;
        }
        if (takeFile) {
            std::string full = file->FullName();
            static const LzhHeader kNoMember;
            LzhHeader written;
            if (!IsTemporary(full, own) && AllowAdd(full, member ? member->Header : kNoMember)) {
                if (HeldFile* held = ahead ? ahead->Turn(*file) : nullptr)
                    AddHeld(*held, full, written);
                else
                    CompressFile(full, written);
            }
            if (member && member->Header.Name.View() == full) member = member->Next;
            if (AfterAdd(written) && !dos::IsIoError(ErrorCode)) ErrorCode = 0;
            file = file->Next;
        } else {
            ErrorCode = static_cast<uint16_t>(CopyMember(*member));
            member = member->Next;
        }
        if (ErrorCode) {
            ahead.reset();
            RollBack();
            return;
        }
    }
    ahead.reset();
    members.Clear();
    Commit();
}

}  // namespace zav
