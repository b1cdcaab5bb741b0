// The transfer files that pending game netmail still attaches. Built once,
// before anything is deleted; a file whose name is on the list is never
// removed, in whatever directory it is found.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zav::clean {

// The attached file's name and extension, taken from a message subject:
// upper-cased, blanks collapsed, one leading "^" (the kill-file mark)
// dropped, then everything after the last directory separator ("\", "/"
// or the drive colon). The result is in DOS short form (see ShortName), so
// a subject naming several files yields only the last of them.
std::string AttachmentName(std::string_view subject);

// A file name reduced to what DOS makes of it: at most 8 characters of name
// and 3 of extension (after the last "."), upper case. Names that are
// already 8.3 come back unchanged (upper-cased); at most 12 characters.
std::string ShortName(std::string_view name);

class PendingAttachments {
public:
    // Adds a name as AttachmentName gives it (empty names are dropped:
    // they cannot match a file).
    void Add(std::string name);
    // Whether a file found in a directory (its name as the search reports
    // it) is one of the pending attachments. Compared in DOS short form
    // without regard to case.
    bool Contains(std::string_view fileName) const;

    size_t size() const { return names_.size(); }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

}  // namespace zav::clean
