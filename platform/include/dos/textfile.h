// Text files as DOS programs read and write them: lines end with CR LF when
// written; reading accepts CR LF, LF or CR alone, stops at a Ctrl-Z, and cuts
// every line at 255 characters (the rest of a longer line is skipped).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace dos {

class TextFile {
public:
    TextFile();
    ~TextFile();                    // closes (flushing) when still open
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    int Reset(const std::string& dosPath);    // open for reading
    int Rewrite(const std::string& dosPath);  // create or replace, for writing
    int Append(const std::string& dosPath);   // open for writing at the end
    int Close();

    // One line without its end. At the end of the file: the empty text and 0
    // (Turbo Pascal's ReadLn); callers test Eof() first. 104 when not open for input.
    int ReadLine(std::string& line);
    bool Eof();                      // no more characters (or a Ctrl-Z next)

    int Write(const std::string& text);       // 105 when not open for output
    int WriteLine(const std::string& text);   // text and CR LF

    bool IsOpen() const;

    static constexpr size_t kMaxLine = 255;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dos
