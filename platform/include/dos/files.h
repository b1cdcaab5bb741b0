// DOS file and directory services: searches with wildcards and attribute
// masks, make/remove directory, rename, delete, date, time and attributes.
// Every call takes DOS paths and answers DOS error numbers.
//
// These calls, and those of file.h, may be made from several threads at
// once: the names and listings the layer keeps are guarded. The drive
// table and the current directories (drives.h) are set by one thread
// before others work with files.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dos {

enum Attr : uint8_t {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kVolumeId = 0x08,
    kDirectory = 0x10,
    kArchive = 0x20,
    kAnyFile = 0x3F,
};

// A directory search in progress (FindFirst / FindNext).
struct SearchRec {
    std::string Name;   // 8.3 name in upper case as DOS reports it
    // The same entry's name as the host spells it: a DOS name of that very
    // file that a later open or delete finds at its first look.
    std::string Spelling;
    uint8_t Attr = 0;
    uint32_t Time = 0;  // packed DOS date (high word) and time (low word)
    uint32_t Size = 0;
    struct State;
    std::shared_ptr<State> state;
};

// The mask may hold a drive and directory and DOS wildcards (* and ?) in its
// last component. Ordinary files always match; hidden, system and directory
// entries only when the mask asks for them; volume labels never (none exist).
// "." and ".." are reported for a subdirectory as DOS does. Entries whose
// host names cannot be 8.3 names are reported upper-cased as they are.
// Answers 0, 2 (nothing matched), 3 (no such directory), 18 (no more) or 15.
int FindFirst(const std::string& mask, uint8_t attrMask, SearchRec& rec);
int FindNext(SearchRec& rec);

// The names (upper case) that FindFirst and FindNext would report for this
// search, in the same order, without sizes, dates or attributes. Cheaper in
// a big directory: an entry needs a status of its own only where the
// directory does not tell its kind (links, some file systems). Answers 0 or
// what FindFirst answers (2 when nothing matched, 3, 15).
int ListNames(const std::string& mask, uint8_t attrMask, std::vector<std::string>& names);
// The same with each name's host spelling (as SearchRec::Spelling), for a
// caller that opens or deletes what it finds. An entry may be gone by the
// time the caller gets to it, as after any search.
struct FoundName {
    std::string Name;      // upper case, as FindFirst reports it
    std::string Spelling;  // as the host spells it
};
int ListNames(const std::string& mask, uint8_t attrMask, std::vector<FoundName>& names);
// Calls 'visit' with the name (upper case) of every entry of a directory,
// files and directories alike, in no particular order. The layer keeps an
// index of the directory, so asking again while only this program changed
// the directory reads nothing; a change by another program is seen as a
// search would see it. Answers 0 or 3.
int VisitNames(const std::string& dosDir, const std::function<void(const std::string& name)>& visit);
// A mark of the names VisitNames would give: the same mark means no name
// was added since (removals leave it as it was). Each entry this program
// adds raises it by one; reading the directory again (another program
// changed it, or the layer no longer trusts what it knew) gives a new mark
// that no count of additions reaches. 0 for a directory the layer keeps no
// index of, or one that is not there.
uint64_t NamesMark(const std::string& dosDir);

// DOS wildcard match of an 8.3 name against an 8.3 pattern, as FindFirst does
// it (name and extension compared apart, '*' fills the rest of its part).
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Whether DOS could make an entry of this name (one component, no
// directory): no control bytes, no wildcards, none of " + , ; < = > [ ] |.
// Every call that makes a new entry (files, directories, rename targets)
// refuses another name with error 3, as DOS does; existing host entries of
// any name can still be opened, renamed and deleted.
bool IsValidDosName(const std::string& name);

int MakeDirectory(const std::string& path);
int RemoveDirectory(const std::string& path);
int RenameFile(const std::string& from, const std::string& to);  // 5 when 'to' exists
// RenameFile, with 'to' spelt on the host as 'spelling' (its name in another
// letter case, as HostSpelling gave it) rather than in lower case. Files
// put back under the name they had keep it however it was spelt.
int RenameFileAs(const std::string& from, const std::string& to, const std::string& spelling);
// The name of an existing entry as the host spells it ("" when none).
std::string HostSpelling(const std::string& path);
// The DOS path with its last name spelt as `spelling` (a host spelling, as
// HostSpelling or an open file's host path gives it) when that is the same
// name in other letter case, else the path as it is: the same file's name,
// found at the first look by a later open, rename or deletion.
std::string SpeltPath(const std::string& dosPath, const std::string& spelling);
int DeleteFile(const std::string& path);
// Deletes many files side by side (a deletion that waits for the disk lets
// the others go on), each as DeleteFile would, its answer in `results` in
// the order of `paths`. The paths come in groups of `group`: one thread
// deletes a group's paths in their order, and leaves those behind one that
// stays (answered kDeletionLeft). `after`, when given, is called for each
// path once its deletion was tried, from any of the threads. Nothing else
// may change their directories meanwhile, or their indexes are read again.
constexpr int kDeletionLeft = -1;
void DeleteFiles(const std::vector<std::string>& paths, size_t group, std::vector<int>& results,
                 const std::function<void(size_t)>& after = nullptr);
// Makes a directory's entries (creations, renames, deletions) durable on the
// host's disk (fsync of the directory). 3 when it is not a directory.
int SyncDirectory(const std::string& dosDir);
// Makes everything written to the file system that holds the directory
// durable on the host's disk at once (syncfs), the directory's entries
// included: one flush for many files instead of one each. 3 when it is not
// a directory, 101 when the host reports a write error.
int SyncFileSystem(const std::string& dosDir);
// Whether two paths name one existing entry of the host (also through
// different drives, spellings or links).
bool SameEntry(const std::string& a, const std::string& b);
int GetFileAttr(const std::string& path, uint8_t& attr);
int SetFileAttr(const std::string& path, uint8_t attr);  // read-only maps to the owner write bit
int GetFileTime(const std::string& path, uint32_t& packed);
int SetFileTime(const std::string& path, uint32_t packed);

// Packed DOS date/time <-> host time (local time, two-second steps).
uint32_t PackDosTime(int year, int month, int day, int hour, int min, int sec);
uint32_t PackHostTime(long long unixSeconds);
long long UnpackDosTime(uint32_t packed);

// File-sharing support: nothing on the host enforces DOS sharing modes, so
// it is reported as resident.
bool ShareResident();

// The open mode for files opened after this call (Turbo Pascal's FileMode:
// 2 = read/write compatibility, 0x42 = read/write deny-none). Recorded only.
void SetFileMode(uint8_t mode);
uint8_t FileMode();

}  // namespace dos
