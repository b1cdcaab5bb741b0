// Lists of DOS file names and masks, their matching and sort order, the
// expansion of masks into the files they find, and the small string and
// path functions that the packer and the archive codec share.
//
// Texts are bounded: a path is at most 79 characters, its directory part at
// most 67, its name at most 8 and its extension at most 3 (without the dot).
// Longer input is cut to these widths.
//
// Allocation never ends the program: every block of this unit and of the
// archive codec comes from TryAllocate, which answers false instead of
// throwing, and the callers turn that into the status 8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "zav/owned.h"

namespace zav {

// Status word of the last ExpandMasks and of the archive constructors:
// 0 success, 2 a mask found no file, 8 memory ran out, else the DOS or I/O
// error met. Read it right after the operation.
extern uint16_t InitStatus;

constexpr size_t kMaxSpecPath = 79;
constexpr size_t kMaxSpecDir = 67;
constexpr size_t kMaxSpecName = 8;
constexpr size_t kMaxSpecExt = 3;

// A text of at most N bytes held in place (no heap); assigning a longer
// text cuts it.
template <size_t N>
class ShortString {
    static_assert(N <= 255, "lengths are one byte");

public:
    ShortString() = default;
    ShortString(std::string_view s) { Assign(s); }  // NOLINT: converts like a Pascal string
    void Assign(std::string_view s) {
        len_ = static_cast<uint8_t>(s.size() < N ? s.size() : N);
        if (len_) std::memcpy(data_, s.data(), len_);
    }
    ShortString& operator=(std::string_view s) {
        Assign(s);
        return *this;
    }
    std::string_view View() const { return std::string_view(data_, len_); }
    std::string Str() const { return std::string(data_, len_); }
    size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    char operator[](size_t i) const { return data_[i]; }
    static constexpr size_t Capacity() { return N; }

private:
    uint8_t len_ = 0;
    char data_[N] = {};
};

// --- Path and string functions ---------------------------------------------

std::string ToUpper(std::string_view s);
// s followed by copies of ch up to len (at most 255); unchanged when already that long.
std::string PadWith(std::string_view s, char ch, size_t len);
// s + "\", except when s is empty or ends in ':' or '\'.
std::string WithTrailingBackslash(std::string_view s);
// Up to the last '\' or ':', that final backslash dropped unless it is the
// first character or follows a colon: C:\GAME\FILE -> C:\GAME, C:\FILE -> C:\,
// C:FILE -> C:, \FILE -> \, FILE -> "".
std::string DirectoryPart(std::string_view path);
// The text after the last '\' or ':' (at most 64 characters).
std::string FileNamePart(std::string_view path);
// Position of the last '.' of name; true only when it exists and no '\' follows it.
bool FindExtensionDot(std::string_view name, size_t& pos);
// name unchanged when it has an extension dot; empty stays empty; else name.ext.
std::string WithDefaultExtension(std::string_view name, std::string_view ext);

// A heap block of exactly length + 1 bytes: a length byte, then the text
// (cut to 255). None (nullptr) when memory is short.
char* HeapCopyOfString(std::string_view s);
void FreeHeapString(char* p);  // nullptr is ignored
std::string_view HeapStringView(const char* p);  // "" for nullptr


// The split of a path at its last '\' (or '/', which DOS takes as one too)
// or ':' and at the last dot after it, each part cut to its width. Ext
// excludes the dot; HasDot tells whether there was one.
struct PathParts {
    std::string_view Dir;
    std::string_view Name;
    std::string_view Ext;
    bool HasDot = false;
};
PathParts SplitPath(std::string_view path);

// --- File name lists -------------------------------------------------------

// One entry: a directory (compared as a whole), a name and an extension
// pattern in upper case where '?' stands for any character.
struct FileSpec {
    FileSpec* Next = nullptr;
    char* Dir = nullptr;  // heap string (HeapCopyOfString), owned
    ShortString<kMaxSpecName> Name;
    ShortString<kMaxSpecExt> Ext;
    bool Found = false;  // a file the caller saw: expanding keeps it unsearched

    FileSpec() = default;
    FileSpec(const FileSpec&) = delete;
    FileSpec& operator=(const FileSpec&) = delete;
    virtual ~FileSpec();

    std::string_view DirText() const { return HeapStringView(Dir); }
    // Dir + Name + "." + Ext (no dot when Ext is empty): the name under
    // which a listed file is opened and stored.
    std::string FullName() const;
};

// The list owns its entries (OwnedList: Head, Tail, Count).
class FileSpecList : public OwnedList<FileSpec> {
public:
    FileSpecList() { Init(); }
    virtual ~FileSpecList();
    // Orders the entries by Dir, Name, Ext (byte by byte, a prefix first);
    // equal keys keep their order.
    virtual void Sort();

    void Init();
    void Done();
    // Appends an entry in the wildcard form (*.* -> ????????.???); false and
    // InitStatus 8 when memory is short.
    bool AddMask(std::string_view path);
    // Appends an entry in the literal form.
    bool AddName(std::string_view path);
    // Appends, in the literal form, a file the caller has just found: the
    // expansion keeps it as it is rather than look for it again. One that
    // goes before its turn is missed there, as any file gone since the
    // expansion is.
    bool AddFound(std::string_view path);
    // True when some entry matches the path; an empty list matches everything.
    bool Matches(std::string_view path) const;
    // Replaces the entries by the files they find; the result is in InitStatus.
    void ExpandMasks();

private:
    bool Add(std::string_view path, bool wildcard);
};

// The entry key comparison that Sort uses (negative, 0, positive).
int CompareSpecKeys(std::string_view dirA, std::string_view nameA, std::string_view extA,
                    std::string_view dirB, std::string_view nameB, std::string_view extB);

}  // namespace zav
