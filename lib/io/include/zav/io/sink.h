// Where interactive code writes what a person reads. The local form writes
// the 80 x 25 screen through the console of the platform layer; the door
// kit's form (door/include/zav/door_sink.h) writes the local screen and the
// caller at once, in the caller's graphics mode (plain, ANSI or AVATAR).
// Library code that lists or reports (the node list, empire lookups) writes
// its lines and pauses through a sink instead of hooks of its own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zav::io {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Text at the cursor in the current colour; CR, LF, BS and BEL act as
    // on the DOS console. CP437 bytes.
    virtual void Write(std::string_view cp437) = 0;
    // The text, then CR LF.
    virtual void WriteLine(std::string_view cp437 = {});
    // Colour of what follows: foreground 0..15, background 0..7.
    virtual void SetColour(uint8_t fg, uint8_t bg, bool blink) = 0;
    // Moves the cursor, 1-based, relative to the console window.
    virtual void GotoXY(int col, int row) = 0;
    // Back one column, the fill character there, back again.
    virtual void EraseBack(uint8_t fill = ' ');
    // The wait of a long list ("Press [Enter] to Continue: " on the
    // console). A sink given to a library decides what it is; the default
    // is PressEnter of the console helpers on Keys().
    virtual void Pause();
};

class KeySource;

// "Press [Enter] to Continue: " on the sink, then keys from the source until
// Enter (every other key, extended ones too, is dropped), then the line end.
void PressEnterPrompt(OutputSink& out, KeySource& in);

// The local console (dos::ConWrite and friends).
class LocalSink : public OutputSink {
public:
    void Write(std::string_view cp437) override;
    void WriteLine(std::string_view cp437 = {}) override;
    void SetColour(uint8_t fg, uint8_t bg, bool blink) override;
    void GotoXY(int col, int row) override;
};

// A sink that keeps the lines it is given (for tests and for code that
// collects reports); Pause is recorded as the line "<pause>".
class LineCollector final : public OutputSink {
public:
    void Write(std::string_view cp437) override;
    void WriteLine(std::string_view cp437 = {}) override;
    void SetColour(uint8_t, uint8_t, bool) override {}
    void GotoXY(int, int) override {}
    void Pause() override;
    const std::string& Text() const { return text_; }  // everything written, CR LF kept

private:
    std::string text_;
};

// A sink that drops everything, pauses included (fuzz targets, quiet runs).
class DiscardSink final : public OutputSink {
public:
    void Write(std::string_view) override {}
    void WriteLine(std::string_view = {}) override {}
    void SetColour(uint8_t, uint8_t, bool) override {}
    void GotoXY(int, int) override {}
    void EraseBack(uint8_t = ' ') override {}
    void Pause() override {}
};

// The sink the program's interactive code writes to: the local console
// unless a door session or a test has installed another. SetSink(nullptr)
// goes back to the console. The sink is not owned.
OutputSink& Sink();
void SetSink(OutputSink* sink);

}  // namespace zav::io
