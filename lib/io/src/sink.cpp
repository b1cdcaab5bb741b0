// The default operations of a sink, the local console and the line
// collector as sinks, and the program's current sink.
#include "zav/io/sink.h"

#include "dos/screen.h"
#include "zav/io/keys.h"

namespace zav::io {

void PressEnterPrompt(OutputSink& out, KeySource& in) {
    out.Write("Press [Enter] to Continue: ");
    for (;;) {
        Key k = in.Read();
        if (!k.Extended() && k.ch == 13) break;
    }
    out.WriteLine();
}

void OutputSink::WriteLine(std::string_view cp437) {
    std::string line(cp437);
    line += "\r\n";
    Write(line);
}

void OutputSink::EraseBack(uint8_t fill) { Write(std::string{'\b', static_cast<char>(fill), '\b'}); }

void OutputSink::Pause() { PressEnterPrompt(*this, Keys()); }

// ---- the local console ----

void LocalSink::Write(std::string_view cp437) { dos::ConWrite(std::string(cp437)); }

void LocalSink::WriteLine(std::string_view cp437) { dos::ConWriteLine(std::string(cp437)); }

void LocalSink::SetColour(uint8_t fg, uint8_t bg, bool blink) {
    // As Turbo Pascal's TextColor takes a byte: bit 7 blinks.
    dos::TextColor(fg + (blink ? 128 : 0));
    dos::TextBackground(bg);
}

void LocalSink::GotoXY(int col, int row) { dos::GotoXY(col, row); }

// ---- collected lines ----

void LineCollector::Write(std::string_view cp437) { text_.append(cp437); }

void LineCollector::WriteLine(std::string_view cp437) {
    text_.append(cp437);
    text_ += "\r\n";
}

void LineCollector::Pause() { text_ += "<pause>\r\n"; }

// ---- the current sink ----

namespace {

OutputSink* gCurrent = nullptr;

}  // namespace

OutputSink& Sink() {
    static LocalSink* local = new LocalSink;
    return gCurrent ? *gCurrent : *local;
}

void SetSink(OutputSink* sink) { gCurrent = sink; }

}  // namespace zav::io
