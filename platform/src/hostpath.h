// Private to the platform layer: DOS paths resolved against the drive table
// into host paths, with what the file services need to know about the entry.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dos::detail {

// One-time set-up of the layer (signal dispositions, the drive table).
void EnsureInit();

std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);

// A DOS path resolved to the host.
struct HostEntry {
    int error = 0;                   // DOS error number, 0 when resolved
    int drive = 0;                   // 1..26
    std::string host;                // host path of the entry (or of the one to create)
    std::vector<std::string> comps;  // host components below the drive root
    bool exists = false;             // the entry exists (st is valid)
    struct stat st {};
};

// Resolves a DOS path. Every directory on the way must exist (else 3); the
// last component is matched without regard to case. forCreate: a missing
// last component is not an error; host then names it in lower case.
HostEntry Resolve(const std::string& dosPath, bool forCreate);

// DOS attribute byte of a host entry called 'name' with the status 'st'.
uint8_t AttrOf(const std::string& name, const struct stat& st);

// True when a host entry with this status is read-only for DOS.
inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Whether the directory (host components below the drive's root) is the
// current directory of some drive.
bool IsSomeDriveCwd(int drive, const std::vector<std::string>& comps);

}  // namespace dos::detail
