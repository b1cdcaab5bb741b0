/*
 * Turns path texts into list entries, matches and orders those entries, and replaces masks by the
 * files a DOS search finds for them. A path is first normalised and then split; matching puts its
 * argument through the same two steps, so both sides are compared in one form. Expansion works
 * within a single list: finds are appended behind the masks, and the masks are dropped at the end.
 * Adding and expanding report failure through the global InitStatus, which an expansion resets at
 * its start but a successful add leaves alone.
 */
#include "zav/filespec.h"

#include <algorithm>

#include "dos/drives.h"
#include "dos/error.h"
#include "dos/files.h"

namespace zav {

uint16_t InitStatus = 0;

namespace {

// The longest text whose length fits the single length byte of a heap string; the string functions
// cut to it as well.
constexpr size_t kMaxText = 255;
AllocationProbe gProbe = nullptr;

std::string_view Cut(std::string_view s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Counts down with the decrement inside the test, so the unsigned index cannot wrap below zero; an
// empty text gives npos.
size_t LastSeparator(std::string_view s) {
    for (size_t i = s.size(); i-- > 0;)
        if (s[i] == '\\' || s[i] == '/' || s[i] == ':') return i;
    return std::string_view::npos;
}

// Step 1 of building an entry and of matching: at most 79 characters, upper
// case, '/' turned into '\'.
ShortString<kMaxSpecPath> Normalised(std::string_view path) {
    char buf[kMaxSpecPath];
    std::string_view p = Cut(path, kMaxSpecPath);
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
        buf[i] = c;
    }
    // Only the first p.size() bytes of buf have been written, so the length goes along with the
    // pointer. The result owns its text, and views split from it last no longer than it does.
    return ShortString<kMaxSpecPath>(std::string_view(buf, p.size()));
}

}  // namespace

// --- strings ----------------------------------------------------------------

std::string ToUpper(std::string_view s) {
    std::string r(Cut(s, kMaxText));
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string PadWith(std::string_view s, char ch, size_t len) {
    std::string r(Cut(s, kMaxText));
    len = std::min(len, kMaxText);
    if (r.size() < len) r.append(len - r.size(), ch);
    return r;
}

std::string WithTrailingBackslash(std::string_view s) {
    std::string r(Cut(s, kMaxText));
    // A text that already fills 255 characters has no room for the backslash and comes back
    // without it.
    if (!r.empty() && r.back() != ':' && r.back() != '\\' && r.size() < kMaxText) r.push_back('\\');
    return r;
}

std::string DirectoryPart(std::string_view path) {
    path = Cut(path, kMaxText);
    size_t sep = LastSeparator(path);
    if (sep == std::string_view::npos) return std::string();
    std::string r(path.substr(0, sep + 1));
    if ((r.back() == '\\' || r.back() == '/') && r.size() > 1 && r[r.size() - 2] != ':') r.pop_back();
    return r;
}

std::string FileNamePart(std::string_view path) {
    path = Cut(path, kMaxText);
    size_t sep = LastSeparator(path);
    std::string_view rest = sep == std::string_view::npos ? path : path.substr(sep + 1);
    return std::string(Cut(rest, 64));
}

bool FindExtensionDot(std::string_view name, size_t& pos) {
    name = Cut(name, kMaxText);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        pos = 0;
        return false;
    }
    // pos is set even when the answer is false: for A.B\C it becomes 1, though that dot belongs to
    // a directory. Use it only after true.
    pos = dot;
    return name.find('\\', dot) == std::string_view::npos;
}

std::string WithDefaultExtension(std::string_view name, std::string_view ext) {
    size_t pos;
    // FindExtensionDot serves here as a plain test and its position is not used. GAME with LZH
    // gives GAME.LZH, while GAME.DAT is returned as it is.
    if (name.empty() || FindExtensionDot(name, pos)) return std::string(Cut(name, kMaxText));
    std::string r(Cut(name, kMaxText));
    r.push_back('.');
    r.append(ext);
    // The second cut covers the added dot and extension: a name of 255 characters gains neither.
    return std::string(Cut(r, kMaxText));
}

// --- heap -------------------------------------------------------------------

void SetAllocationProbe(AllocationProbe probe) { gProbe = probe; }

bool TryAllocate(void*& p, size_t size) {
    p = nullptr;
    // The probe is asked after p is cleared, so a refused allocation leaves the same null pointer
    // as a real shortage.
    if (gProbe && gProbe(size)) return false;
    p = ::operator new(size == 0 ? 1 : size, std::nothrow);
    return p != nullptr;
}

bool TryAllocateAligned(void*& p, size_t size, size_t align) {
    p = nullptr;
    if (gProbe && gProbe(size)) return false;
    p = ::operator new(size == 0 ? 1 : size, std::align_val_t(align), std::nothrow);
    return p != nullptr;
}

// Frees with the plain operator delete, so a block from TryAllocateAligned must not be passed
// here. The size is ignored, which is why callers may pass 0.
void ReleaseAndClear(void*& p, size_t /*size*/) {
    if (p) ::operator delete(p);
    p = nullptr;
}

char* HeapCopyOfString(std::string_view s) {
    s = Cut(s, kMaxText);
    char* p = nullptr;
    // An empty text still takes one byte for its length, so nullptr can only mean that memory ran
    // out. Add relies on this to tell a missing directory from a failed copy.
    if (!TryAllocate(p, s.size() + 1)) return nullptr;
    p[0] = static_cast<char>(s.size());
    if (!s.empty()) std::memcpy(p + 1, s.data(), s.size());
    return p;
}

void FreeHeapString(char* p) {
    void* v = p;
    ReleaseAndClear(v, 0);
}

std::string_view HeapStringView(const char* p) {
    if (!p) return std::string_view();
    // The length byte must be read as unsigned: where char is signed, a length of 200 would
    // otherwise turn negative and then into a huge size.
    return std::string_view(p + 1, static_cast<unsigned char>(p[0]));
}

// The parts are views into path and own nothing, so path must outlive them. Dir keeps its
// separator: C:\GAME\A.TXT gives C:\GAME\, A and TXT.
PathParts SplitPath(std::string_view path) {
    PathParts parts;
    size_t sep = LastSeparator(path);
    std::string_view rest = path;
    if (sep != std::string_view::npos) {
        parts.Dir = Cut(path.substr(0, sep + 1), kMaxSpecDir);
        rest = path.substr(sep + 1);
    }
    // The dot is sought only behind the separator, so one in a directory name does not count.
    // A.B.C splits into A.B and C.
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        parts.Name = Cut(rest, kMaxSpecName);
    } else {
        parts.Name = Cut(rest.substr(0, dot), kMaxSpecName);
        parts.Ext = Cut(rest.substr(dot + 1), kMaxSpecExt);
        parts.HasDot = true;
    }
    return parts;
}

// --- entries ----------------------------------------------------------------

FileSpec::~FileSpec() { FreeHeapString(Dir); }

std::string FileSpec::FullName() const {
    std::string r(DirText());
    r.append(Name.View());
    // A name without extension has no dot: "README", never "README.", the
    // way DOS and every LZH program spell it.
    if (!Ext.empty()) {
        r.push_back('.');
        r.append(Ext.View());
    }
    return r;
}

int CompareSpecKeys(std::string_view dirA, std::string_view nameA, std::string_view extA,
                    std::string_view dirB, std::string_view nameB, std::string_view extB) {
    // A later field decides only when the earlier ones are equal, so entries of one directory stay
    // together after sorting.
    if (int c = dirA.compare(dirB)) return c;
    if (int c = nameA.compare(nameB)) return c;
    return extA.compare(extB);
}

// --- lists ------------------------------------------------------------------

FileSpecList::~FileSpecList() { Done(); }

// Forgets the entries without destroying them, so it may only be used on a list that is empty;
// Done is the call that frees them.
void FileSpecList::Init() {
    Head = nullptr;
    Tail = nullptr;
}

void FileSpecList::Done() { Clear(); }

bool FileSpecList::Add(std::string_view path, bool wildcard) {
    // norm must stay alive to the end of the function, because parts points into it.
    ShortString<kMaxSpecPath> norm = Normalised(path);
    PathParts parts = SplitPath(norm.View());

    std::unique_ptr<FileSpec> e = TryMake<FileSpec>();
    if (e) e->Dir = HeapCopyOfString(parts.Dir);
    // The entry is linked only after both allocations have succeeded. On failure the unique_ptr
    // frees what was built and the list stays as it was.
    if (!e || !e->Dir) {
        InitStatus = dos::kNotEnoughMemory;
        return false;
    }
    if (!wildcard) {
        e->Name = parts.Name;
        e->Ext = parts.Ext;
    } else {
        char name[kMaxSpecName];
        size_t nameLen = parts.Name.size();
        if (nameLen) std::memcpy(name, parts.Name.data(), nameLen);
        // A path that ends in its separator, such as C:\GAME\, has no name and so stands for every
        // name in that directory.
        if (nameLen == 0) {
            std::memset(name, '?', kMaxSpecName);
            nameLen = kMaxSpecName;
        }
        char ext[kMaxSpecExt];
        size_t extLen = parts.Ext.size();
        if (extLen) std::memcpy(ext, parts.Ext.data(), extLen);
        if (!parts.HasDot) {
            std::memset(ext, '?', kMaxSpecExt);
            extLen = kMaxSpecExt;
        }
        if (const void* star = std::memchr(name, '*', nameLen)) {
            size_t at = static_cast<size_t>(static_cast<const char*>(star) - name);
            std::memset(name + at, '?', kMaxSpecName - at);
            nameLen = kMaxSpecName;
        }
        if (const void* star = std::memchr(ext, '*', extLen)) {
            size_t at = static_cast<size_t>(static_cast<const char*>(star) - ext);
            std::memset(ext + at, '?', kMaxSpecExt - at);
            extLen = kMaxSpecExt;
        }
        e->Name = std::string_view(name, nameLen);
        e->Ext = std::string_view(ext, extLen);
    }

    Append(std::move(e));
    return true;
}

bool FileSpecList::AddMask(std::string_view path) { return Add(path, true); }
bool FileSpecList::AddName(std::string_view path) { return Add(path, false); }
bool FileSpecList::AddFound(std::string_view path) {
    if (!Add(path, false)) return false;
    // Add has just linked its entry at the end, so Tail is the new one.
    Tail->Found = true;
    return true;
}

bool FileSpecList::Matches(std::string_view path) const {
    if (!Head) return true;
    ShortString<kMaxSpecPath> norm = Normalised(path);
    PathParts parts = SplitPath(norm.View());
    char name[kMaxSpecName] = {};
    char ext[kMaxSpecExt] = {};
    if (!parts.Name.empty()) std::memcpy(name, parts.Name.data(), parts.Name.size());
    if (!parts.Ext.empty()) std::memcpy(ext, parts.Ext.data(), parts.Ext.size());

    for (const FileSpec* e = Head; e; e = e->Next) {
        // The loops below run over the entry's length, so without this test ABC would match an
        // entry AB.
        if (parts.Name.size() > e->Name.size() || parts.Ext.size() > e->Ext.size()) continue;
        std::string_view dir = e->DirText();
        // An entry without a directory matches in any directory; otherwise the whole text must
        // agree, separator included.
        if (!dir.empty() && dir != parts.Dir) continue;
        bool hit = true;
        for (size_t i = 0; hit && i < e->Name.size(); ++i)
            hit = e->Name[i] == '?' || e->Name[i] == name[i];
        for (size_t i = 0; hit && i < e->Ext.size(); ++i)
            hit = e->Ext[i] == '?' || e->Ext[i] == ext[i];
        if (hit) return true;
    }
    return false;
}

// A selection sort that exchanges the keys and leaves the nodes linked as they are, so Head and
// Tail stay valid. Swapping the Dir pointers allocates nothing and leaves each block with one
// owner.
void FileSpecList::Sort() {
    for (FileSpec* cur = Head; cur; cur = cur->Next) {
        FileSpec* best = cur;
        for (FileSpec* e = cur->Next; e; e = e->Next) {
            if (CompareSpecKeys(e->DirText(), e->Name.View(), e->Ext.View(), best->DirText(),
                                best->Name.View(), best->Ext.View()) < 0)
                best = e;
        }
        if (best != cur) {
            std::swap(cur->Dir, best->Dir);
            std::swap(cur->Name, best->Name);
            std::swap(cur->Ext, best->Ext);
        }
    }
}

namespace {

// Where a search of a mask's directory happens: the directory is entered the
// way DOS's change-directory does it (a drive in front makes that drive the
// current one) and left again afterwards.
class DirectoryVisit {
public:
    int Enter(std::string_view dir) {
        saved_ = dos::SaveDriveState();
        const int savedDrive = saved_.current;
        // Set before anything can fail, so Leave also restores the drive when the switch to it
        // worked but the change of directory did not.
        entered_ = true;
        std::string target = DirectoryPart(dir);
        // 0 means that no drive was named. A is 1, so C: gives 3; a character that is no letter
        // gives 27 and is refused.
        int newDrive = 0;
        if (target.size() >= 2 && target[1] == ':') {
            char letter = target[0];
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
            newDrive = (letter >= 'A' && letter <= 'Z') ? letter - 'A' + 1 : 27;
            if (newDrive > 26 || !dos::DriveExists(newDrive)) return dos::kInvalidDrive;
        }
        if (newDrive && newDrive != savedDrive) {
            if (int rc = dos::SetCurrentDrive(newDrive)) return rc;
        }
        if (target.size() == 2 && newDrive) return 0;  // "C:" alone: that drive's current directory
        return dos::ChangeDirectory(target);
    }
    void Leave() {
        if (!entered_) return;
        // Cleared first so that the state is restored once: after an explicit Leave the destructor
        // does nothing.
        entered_ = false;
        // By the host spelling: going back by the upper-case DOS path could
        // enter another directory whose name differs in case alone.
        dos::RestoreDriveState(saved_);
    }
    ~DirectoryVisit() { Leave(); }

private:
    bool entered_ = false;
    dos::DriveState saved_;
};

}  // namespace

void FileSpecList::ExpandMasks() {
    InitStatus = 0;
    // Marks the border between masks and finds. New entries go behind it, so the loop ends here
    // and never searches for its own results.
    FileSpec* lastMask = Tail;
    if (!lastMask) return;

    for (FileSpec* e = Head;; e = e->Next) {
        if (e->Found) {
            if (!AddName(e->FullName())) {
                DropAfter(lastMask);
                InitStatus = dos::kNotEnoughMemory;
                return;
            }
            if (e == lastMask) break;
            continue;
        }
        // Lives for one pass of the loop, so the starting directory is back before the next mask
        // and a relative directory is resolved from the same place.
        DirectoryVisit visit;
        std::string_view dir = e->DirText();
        // A name without wildcards is looked up by its whole path: the same
        // file as in its directory, without entering and leaving it.
        const bool literal = e->Name.View().find('?') == std::string_view::npos &&
                             e->Ext.View().find('?') == std::string_view::npos;
        if (!dir.empty() && !literal) InitStatus = static_cast<uint16_t>(visit.Enter(dir));
        if (InitStatus == 0) {
            // After entering the directory the mask is the bare name; a literal name carries its
            // directory in front, since nothing was entered for it.
            std::string mask(literal ? dir : std::string_view());
            mask.append(e->Name.View());
            mask.push_back('.');
            mask.append(e->Ext.View());
            dos::SearchRec rec;
            int rc = dos::FindFirst(mask, 0x2F, rec);
            if (literal && !dir.empty() && (rc == dos::kPathNotFound || rc == dos::kInvalidDrive)) {
                InitStatus = static_cast<uint16_t>(rc);  // as entering the directory would have failed
            } else if (rc != 0) {
                InitStatus = dos::kFileNotFound;
                return;  // the masks stay, followed by the names found so far
            }
            std::string prefix = WithTrailingBackslash(dir);
            while (rc == 0) {
                if (!AddName(prefix + rec.Name)) {
                    // The drive and directory are restored before the finds are dropped. The list
                    // then holds the masks it started with.
                    visit.Leave();
                    DropAfter(lastMask);
                    InitStatus = dos::kNotEnoughMemory;
                    return;
                }
                rc = dos::FindNext(rec);
            }
        }
        if (e == lastMask) break;
    }

    // Removes the masks and makes the first find the new Head; with no finds the list ends up
    // empty.
    DropThrough(lastMask);
}

}  // namespace zav
