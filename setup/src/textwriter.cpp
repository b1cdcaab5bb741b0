/*
 * Writes text and bytes through one dos::File and can replace a whole text file by way of a
 * temporary one. The status holds only the latest result, so a caller must read it before the next
 * operation overwrites it. WriteTextFileWhole does this after creating, after each line and after
 * closing, and puts the new file in place only when all of them succeeded.
 */
#include "textwriter.h"

#include "dos/replace.h"
#include "dos/runtime.h"
#include "zav/text.h"

namespace zav::setup {

TextWriter::TextWriter(std::string fileName) : fileName_(Bounded(fileName)) {}

TextWriter::~TextWriter() {
    // The result of this close is lost. A caller that must know whether closing worked calls Done
    // first.
    if (file_.IsOpen()) file_.Close();
}

// 103 is the Pascal run-time error for a file that is not open.
void TextWriter::Done() { status_ = static_cast<uint16_t>(file_.IsOpen() ? file_.Close() : 103); }

void TextWriter::Create() {
    if (file_.IsOpen()) file_.Close();
    status_ = static_cast<uint16_t>(file_.Create(fileName_));
}

void TextWriter::Open() {
    if (file_.IsOpen()) file_.Close();
    status_ = static_cast<uint16_t>(file_.Open(fileName_));
}

void TextWriter::OpenAppend() {
    Open();
    if (status_ != 0) return;
    uint32_t size = 0;
    status_ = static_cast<uint16_t>(file_.Size(size));
    // Moves to the end, so the next Write adds after the last byte.
    if (status_ == 0) status_ = static_cast<uint16_t>(file_.Seek(size));
}

uint16_t TextWriter::GetStatus() { return status_; }

uint32_t TextWriter::Position() {
    uint32_t pos = 0;
    dos::CheckIo(file_.IsOpen() ? file_.Position(pos) : 103);
    return pos;
}

uint32_t TextWriter::Size() {
    uint32_t size = 0;
    dos::CheckIo(file_.IsOpen() ? file_.Size(size) : 103);
    return size;
}

void TextWriter::SeekTo(uint32_t position) {
    status_ = static_cast<uint16_t>(file_.IsOpen() ? file_.Seek(position) : 103);
}

void TextWriter::Write(const std::string& text) {
    if (!file_.IsOpen()) {
        status_ = 103;
        return;
    }
    // Empty text writes nothing but still sets the status to 0, clearing an earlier error.
    status_ = static_cast<uint16_t>(text.empty() ? 0 : file_.Write(text.data(), text.size()));
}

void TextWriter::PutLine(const std::string& text) {
    Write(text);
    // A line end after a failed write could succeed and hide the error.
    if (status_ == 0) NewLine();
}

void TextWriter::WriteChar(char c) { Write(std::string(1, c)); }

// Writes the raw byte, whereas WriteWord writes digits: 65 gives "A" here and "65" there.
void TextWriter::WriteByte(uint8_t b) { Write(std::string(1, static_cast<char>(b))); }

void TextWriter::WriteInt(int16_t value) { Write(std::to_string(value)); }

void TextWriter::WriteWord(uint16_t value) { Write(std::to_string(value)); }

void TextWriter::WriteLong(int32_t value) { Write(std::to_string(value)); }

void TextWriter::NewLine() { Write("\r\n"); }

void TextWriter::PutTextLine(const std::string& text) { PutLine(text); }

std::string TemporaryNameFor(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:");
    const size_t dot = name.find_last_of('.');
    // A dot before the last separator belongs to a directory. C:\ZAV.D\NEWS becomes
    // C:\ZAV.D\NEWS.$$$, while NEWS.DAT becomes NEWS.$$$.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? name.substr(0, dot) : name) + ".$$$";
}

int WriteTextFileWhole(const std::string& name, const std::vector<std::string>& lines) {
    const std::string temp = TemporaryNameFor(name);
    int first = 0;
    {
        // The inner block ends the writer's life, so the temporary file is closed before it is
        // reopened, moved or erased.
        TextWriter writer(temp);
        writer.Create();
        first = writer.GetStatus();
        for (size_t i = 0; first == 0 && i < lines.size(); ++i) {
            writer.PutLine(lines[i]);
            first = writer.GetStatus();
        }
        if (first == 0) {
            writer.Done();
            first = writer.GetStatus();
        }
    }
    if (first == 0) {
        // On the disk before it takes the old file's place.
        dos::File written;
        first = written.Open(temp, false);
        if (first == 0) first = written.Flush();
        // The close is made even after a failure, but its error counts only when nothing failed
        // earlier.
        if (const int rc = written.Close(); first == 0) first = rc;
    }
    if (first == 0) first = dos::ReplaceFile(temp, name);
    if (first != 0) EraseFile(temp);
    return first;
}

}  // namespace zav::setup
