// Shared set-up of the fuzz targets. Readers that take a file get the fuzz
// input written to a scratch directory: one per process, created under
// $TMPDIR on first use and removed at exit (scripts/fuzz.sh points TMPDIR at
// a folder of its own, so that a crashed run leaves nothing elsewhere).
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if __has_include("dos/drives.h")
#include "dos/drives.h"
#define ZAV_FUZZ_HAVE_DRIVES 1
#endif

namespace fuzzsupport {

class Scratch {
public:
    // The process's scratch directory.
    static Scratch& Get() {
        static Scratch s;
        return s;
    }
    const std::string& Dir() const { return dir_; }

    // Host path of a name in the directory.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Writes the bytes as the file of that name (replacing it) and answers
    // its host path. Give lower-case names: DOS names find them at once.
    std::string Put(const std::string& name, const uint8_t* data, size_t size) const {
        std::string p = Path(name);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Fail("cannot create " + p);
        size_t done = 0;
        while (done < size) {
            ssize_t r = ::write(fd, data + done, size - done);
            if (r <= 0) Fail("cannot write " + p);
            done += static_cast<size_t>(r);
        }
        ::close(fd);
        return p;
    }
    std::string Put(const std::string& name, const std::string& bytes) const {
        return Put(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    // The bytes of the file of that name ("" when it cannot be read).
    std::string Get(const std::string& name) const {
        std::string bytes;
        int fd = ::open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return bytes;
        char buf[65536];
        ssize_t r;
        while ((r = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(r));
        ::close(fd);
        return bytes;
    }

    // Removes everything in the directory (for readers that leave files).
    void Clear() const {
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove_all(e.path(), ec);
    }

#ifdef ZAV_FUZZ_HAVE_DRIVES
    // Makes the directory the root of drive C:, the only drive, and the
    // current directory C:\, so that "C:\NAME" and a bare "NAME" both mean
    // Path("name"). The drive table moves the host's working directory
    // there; it is moved back, since libFuzzer names its corpus, logs and
    // findings relative to it (the platform finds files by absolute host
    // paths).
    void MapAsDriveC() const {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        dos::LoadDriveTable("C=" + dir_);
        if (!ec) std::filesystem::current_path(cwd, ec);
    }
#endif

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

private:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zavfuzz-XXXXXX";
        if (!::mkdtemp(templ.data())) Fail("cannot make a scratch directory from " + templ);
        dir_ = templ;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "fuzz set-up: %s\n", what.c_str());
        std::abort();
    }

    std::string dir_;
};

}  // namespace fuzzsupport
