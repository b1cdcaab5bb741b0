// Text files with DOS line handling, buffered in both directions.
#include "dos/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/error.h"
#include "hostpath.h"

namespace dos {

namespace {
constexpr size_t kBufSize = 64 * 1024;
constexpr char kCtrlZ = 26;
}  // namespace

// One buffer serves both directions, so a file is open either for input or for output, and the
// mode decides what pos and len mean. The mode, not fd, tells whether a file is open. OpenHost
// sets every field afresh; Close gives back the descriptor and the buffer's memory.
struct TextFile::Impl {
    enum Mode { kClosed, kInput, kOutput } mode = kClosed;
    int fd = -1;
    // Sized to kBufSize while a file is open; that size is the capacity, and pos and len count the
    // bytes in use.
    std::vector<char> buf;
    size_t pos = 0, len = 0;  // input: unread bytes are buf[pos, len); output: len bytes pending
    bool atEnd = false;       // input: end of the host file or a Ctrl-Z reached
    // Set together with atEnd: a failed read looks like the end to Eof, and ReadLine then reports
    // kDiskReadError.
    bool readFailed = false;

    // Next input byte without taking it, or -1 at the end of the text.
    int Peek() {
        // The end is sticky: until the next OpenHost, later calls return -1 without another read.
        if (atEnd) return -1;
        if (pos == len) {
            pos = len = 0;
            for (;;) {
                ssize_t r = ::read(fd, buf.data(), buf.size());
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) readFailed = true;
                if (r <= 0) {
                    atEnd = true;
                    return -1;
                }
                len = static_cast<size_t>(r);
                break;
            }
        }
        // Unsigned, so that byte 255 comes back as 255 and is not mistaken for the -1 that marks
        // the end.
        unsigned char c = static_cast<unsigned char>(buf[pos]);
        if (c == kCtrlZ) {
            atEnd = true;  // the rest of the file is not text
            return -1;
        }
        return c;
    }

    int FlushOut() {
        size_t done = 0;
        // A write may take only a part: with 65536 bytes pending and 40000 taken, the next turn
        // offers the other 25536.
        while (done < len) {
            ssize_t r = ::write(fd, buf.data() + done, len - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                len = 0;  // what did not fit is lost, as on a full disk
                return kDiskWriteError;
            }
            done += static_cast<size_t>(r);
        }
        len = 0;
        return kOk;
    }

    int OpenHost(const std::string& host, int flags, Mode m) {
        int f;
        do {
            f = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
        } while (f < 0 && errno == EINTR);
        if (f < 0) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
        fd = f;
        mode = m;
        buf.resize(kBufSize);
        pos = len = 0;
        atEnd = readFailed = false;
        return kOk;
    }
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}

TextFile::~TextFile() {
    if (IsOpen()) Close();
}

bool TextFile::IsOpen() const { return impl_->mode != Impl::kClosed; }

int TextFile::Reset(const std::string& dosPath) {
    if (IsOpen()) Close();
    if (dosPath.empty()) return kFileNotFound;
    detail::HostEntry e = detail::Resolve(dosPath, false);
    if (e.error) return e.error;
    if (S_ISDIR(e.st.st_mode)) return kAccessDenied;
    return impl_->OpenHost(e.host, O_RDONLY, Impl::kInput);
}

int TextFile::Rewrite(const std::string& dosPath) {
    if (IsOpen()) Close();
    if (dosPath.empty()) return kFileNotFound;
    detail::Replaceable target;
    if (int err = detail::ResolveReplaceable(dosPath, target)) return err;
    int r = impl_->OpenHost(target.entry.host, O_WRONLY | O_CREAT | O_TRUNC, Impl::kOutput);
    if (r == kOk) target.Created();
    // With O_CREAT a missing file is no error, so "not found" here means that a directory on the
    // way is missing.
    return r == kFileNotFound ? kPathNotFound : r;
}

int TextFile::Append(const std::string& dosPath) {
    if (IsOpen()) Close();
    if (dosPath.empty()) return kFileNotFound;
    detail::HostEntry e = detail::Resolve(dosPath, false);
    if (e.error) return e.error;
    if (S_ISDIR(e.st.st_mode) || detail::IsReadOnly(e.st)) return kAccessDenied;
    // The pread below needs read access. O_APPEND puts each write at the current end, so after a
    // truncation new text starts where the Ctrl-Z stood.
    int r = impl_->OpenHost(e.host, O_RDWR | O_APPEND, Impl::kOutput);
    if (r) return r;
    // A Ctrl-Z that ends the text is dropped so that the new lines follow
    // the old ones instead of hiding behind the end mark.
    off_t size = ::lseek(impl_->fd, 0, SEEK_END);
    if (size > 0) {
        // Only the last 128 bytes are searched, and the first Ctrl-Z among them cuts the file:
        // with size 1000, from is 872, and a Ctrl-Z at tail index 100 leaves 972 bytes.
        off_t from = size > 128 ? size - 128 : 0;
        char tail[128];
        ssize_t n = ::pread(impl_->fd, tail, static_cast<size_t>(size - from), from);
        if (n > 0) {
            const void* z = std::memchr(tail, kCtrlZ, static_cast<size_t>(n));
            if (z && ::ftruncate(impl_->fd, from + (static_cast<const char*>(z) - tail)) != 0) {
                Close();
                return kDiskWriteError;
            }
        }
    }
    return kOk;
}

int TextFile::Close() {
    Impl& m = *impl_;
    if (m.mode == Impl::kClosed) return kFileNotOpen;
    int r = kOk;
    if (m.mode == Impl::kOutput) r = m.FlushOut();
    // A failed close matters only for output, and an earlier flush error is kept. After EINTR
    // there is no retry, since on Linux the descriptor is already released.
    if (::close(m.fd) != 0 && errno != EINTR && r == kOk && m.mode == Impl::kOutput) r = kDiskWriteError;
    m.fd = -1;
    m.mode = Impl::kClosed;
    m.buf.clear();
    m.buf.shrink_to_fit();
    return r;
}

// CR, LF or CR LF ends a line and is not stored. At the end of the text the result is an empty
// line with kOk, so a caller needs Eof to tell it from a real empty line.
int TextFile::ReadLine(std::string& line) {
    line.clear();
    Impl& m = *impl_;
    if (m.mode != Impl::kInput) return m.mode == Impl::kClosed ? kFileNotOpen : kFileNotOpenForInput;
    for (;;) {
        int c = m.Peek();
        if (c < 0) break;
        // Take the run of ordinary bytes in the buffer at once.
        const char* start = m.buf.data() + m.pos;
        size_t avail = m.len - m.pos;
        size_t n = 0;
        while (n < avail && start[n] != '\r' && start[n] != '\n' && start[n] != kCtrlZ) ++n;
        if (n > 0) {
            // Bytes beyond kMaxLine are dropped but still consumed, so the next call starts at the
            // next line and not in the rest of this one.
            if (line.size() < kMaxLine) line.append(start, std::min(n, kMaxLine - line.size()));
            m.pos += n;
            continue;
        }
        ++m.pos;  // the line end
        // Peek may refill the buffer here, so a CR LF pair split between two reads still counts as
        // one line end.
        if (c == '\r' && m.Peek() == '\n') ++m.pos;
        break;
    }
    return m.readFailed ? kDiskReadError : kOk;
}

bool TextFile::Eof() {
    Impl& m = *impl_;
    if (m.mode != Impl::kInput) return true;
    return m.Peek() < 0;
}

// Text goes to the file only when the buffer is full or on Close, so a disk error may surface in a
// later call. For 70000 bytes and an empty buffer, 65536 are copied and flushed, and 4464 stay
// pending.
int TextFile::Write(const std::string& text) {
    Impl& m = *impl_;
    if (m.mode != Impl::kOutput) return m.mode == Impl::kClosed ? kFileNotOpen : kFileNotOpenForOutput;
    size_t done = 0;
    while (done < text.size()) {
        if (m.len == m.buf.size()) {
            int r = m.FlushOut();
            if (r) return r;
        }
        size_t n = std::min(text.size() - done, m.buf.size() - m.len);
        std::memcpy(m.buf.data() + m.len, text.data() + done, n);
        m.len += n;
        done += n;
    }
    return kOk;
}

int TextFile::WriteLine(const std::string& text) {
    int r = Write(text);
    if (r) return r;
    return Write("\r\n");
}

}  // namespace dos
