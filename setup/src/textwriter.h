// TextWriter: a small file object that writes plain bytes (a file of
// one-byte records), with its operations in a fixed table of virtual
// operations so that a specialised writer can replace any of them. Every
// operation but Position, Size and GetStatus keeps its result in the status
// and never stops the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dos/file.h"

namespace zav::setup {

class TextWriter {
public:
    // Init: remembers the name, status 0; opens nothing.
    explicit TextWriter(std::string fileName);
    virtual ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // The table, in slot order.
    virtual void Done();  // closes the file
    virtual void Create();  // creates the file, or empties an existing one
    virtual void Open();    // an existing file
    virtual void OpenAppend();
    virtual uint16_t GetStatus();
    virtual uint32_t Position();  // a failure stops the program
    virtual uint32_t Size();      // a failure stops the program
    virtual void SeekTo(uint32_t position);
    virtual void Write(const std::string& text);  // the characters, without a length
    virtual void PutLine(const std::string& text);
    virtual void WriteChar(char c);
    virtual void WriteByte(uint8_t b);
    virtual void WriteInt(int16_t value);
    virtual void WriteWord(uint16_t value);
    virtual void WriteLong(int32_t value);
    virtual void NewLine();  // CR LF
    virtual void PutTextLine(const std::string& text);

    const std::string& FileName() const { return fileName_; }

protected:
    std::string fileName_;
    dos::File file_;
    uint16_t status_ = 0;
};

// Writes a small text file whole or not at all: the lines go to a file of
// the same name with the extension "$$$", which takes the place of the
// file once every byte is on the disk. Answers the DOS error of the first
// failure (0 when the file is in place); after a failure the old file is
// as it was and the temporary file is gone.
int WriteTextFileWhole(const std::string& name, const std::vector<std::string>& lines);

// The name with its extension replaced by "$$$".
std::string TemporaryNameFor(const std::string& name);

}  // namespace zav::setup
