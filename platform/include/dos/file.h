// Untyped and record files with DOS behaviour. Every operation answers a DOS
// error number (0 = success), as Turbo Pascal's IOResult does with checking
// off; the caller decides whether a failure is fatal (see runtime.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

class File {
public:
    File() = default;
    ~File();                      // closes when still open
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    int Open(const std::string& dosPath, bool write = true);  // Reset: existing file
    int OpenRead(const std::string& dosPath) { return Open(dosPath, false); }
    int Create(const std::string& dosPath);   // Rewrite: replaces or creates (lower-case name when new)
    int CreateNew(const std::string& dosPath); // fails with 80 when it exists
    // A new file that has no name yet, in the directory dosDir ("" is the
    // current one), for a file that must appear only whole: nothing of it
    // is seen, nor left behind by a crash, until Publish names it; closed
    // unnamed, it is gone. 1 where the host's file system cannot make one
    // (the caller then writes under a temporary name instead).
    int CreateUnnamed(const std::string& dosDir);
    // Gives the open unnamed file its name on the drive it was made on,
    // never taking the place of an entry of that name in any spelling (5
    // then, and 17 for another drive, as a rename answers).
    int Publish(const std::string& dosPath);
    int Close();

    // Reads up to n bytes; 'got' tells how many came, fewer only at the end.
    // Reading at the end gives 0 bytes and no error.
    int Read(void* buf, size_t n, size_t& got);
    int ReadExact(void* buf, size_t n);       // 100 when fewer than n bytes remain
    // Reads up to n bytes from pos on, leaving the file's position as it
    // is: several threads may read one open file so at once.
    int ReadAt(uint32_t pos, void* buf, size_t n, size_t& got) const;
    int Write(const void* buf, size_t n);     // 101 when not all was written
    int Seek(uint32_t pos);
    int Position(uint32_t& pos) const;
    int Size(uint32_t& size) const;
    // Size, packed DOS date and time, and DOS attributes of the open file in
    // one look at the descriptor (what GetFileTime and GetFileAttr give by
    // name, of the very file that is being read).
    int Stamp(uint32_t& size, uint32_t& time, uint8_t& attr) const;
    int Truncate();                           // cut at the current position
    // Sets the modification time to a packed DOS date and time (what
    // SetFileTime does by name), on the open file: no look-up of its name.
    int SetTime(uint32_t packed);
    int Flush();                              // to the host's disk (fsync)

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& HostPath() const { return host_; }

private:
    bool OpenAsSpelt(const std::string& dosPath, bool write);

    int fd_ = -1;
    std::string host_;
    bool readOnly_ = false;  // opened for reading only
    bool regular_ = false;   // a regular file: a short read is its end
    bool unnamed_ = false;   // made by CreateUnnamed, not yet published
    int unnamedDrive_ = 0;   // the DOS drive it was made on
};

}  // namespace dos
