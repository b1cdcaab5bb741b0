#include "dialog_steps.h"

#include <optional>

#include "directories.h"
#include "widgets.h"
#include "zav/console.h"
#include "zav/io/keys.h"
#include "zav/io/sink.h"
#include "zav/io/windows.h"
#include "zav/nodelist.h"

namespace zav::setup {

namespace {

bool gMessagePauses = false;

// The keys of the console editor for the time of one field. An ended
// input would answer Enter there and so give the keys typed so far as the
// answer, the field's own Enter never typed: the field is left instead.
class FieldKeys final : public io::KeySource {
public:
    FieldKeys() : inner_(io::Keys()) { io::SetKeys(this); }
    ~FieldKeys() override { io::SetKeys(&inner_); }
    FieldKeys(const FieldKeys&) = delete;
    FieldKeys& operator=(const FieldKeys&) = delete;

    io::Key Read() override {
        inner_.Wait(-1);
        if (inner_.Exhausted()) throw InputEnded{};
        return inner_.Read();
    }
    bool Wait(int ms) override { return inner_.Wait(ms); }
    bool Exhausted() const override { return inner_.Exhausted(); }
    std::optional<io::Key> Peek() override { return inner_.Peek(); }

private:
    io::KeySource& inner_;
};

// The node list's lines go to the program's sink of the moment; a message's
// pause gets its empty line first.
class DialogLines final : public io::OutputSink {
public:
    void Write(std::string_view cp437) override { io::Sink().Write(cp437); }
    void WriteLine(std::string_view cp437) override { io::Sink().WriteLine(cp437); }
    void SetColour(uint8_t fg, uint8_t bg, bool blink) override { io::Sink().SetColour(fg, bg, blink); }
    void GotoXY(int col, int row) override { io::Sink().GotoXY(col, row); }
    void Pause() override {
        if (gMessagePauses) io::Sink().WriteLine();
        io::Sink().Pause();
    }
};

DialogLines gDialogLines;

}  // namespace

DialogWindow::DialogWindow(int x1, int y1, int x2, int y2, const std::string& title,
                           uint8_t titleAttr, uint8_t frameAttr)
    : depth_(io::WindowDepth()) {
    io::OpenWindow(x1, y1, x2, y2, title, titleAttr, frameAttr);
}

DialogWindow::~DialogWindow() {
    while (io::WindowDepth() > depth_) io::CloseWindow();
}

NodeListInDialog::NodeListInDialog() {
    SetNodeListUser(NodeListUser::Setup);
    SetNodeListLineWriter(gDialogLines);
    SetNodeListPause(gDialogLines);
    gMessagePauses = false;
}

NodeListInDialog::~NodeListInDialog() {
    ResetNodeListOutput();
    gMessagePauses = false;
}

void NodeListInDialog::MessagePauses(bool on) { gMessagePauses = on; }

std::string EditLine(uint8_t maxLen, const CharSet& allowed) {
    const FieldKeys keys;
    return InputText(maxLen, false, false, false, false, ' ', "", allowed);
}

std::string EditLineColour(uint8_t maxLen, bool forceUpper, uint8_t background, uint8_t fillChar,
                           const std::string& initial, const CharSet& allowed) {
    const FieldKeys keys;
    // Upper-case fields also capitalise words and force lower case; the
    // upper-casing wins.
    return InputTextColor(maxLen, forceUpper, forceUpper, forceUpper, false, background, fillChar,
                          ' ', initial, "", allowed);
}

uint8_t ChoiceKey(std::string_view letters, bool echoEachKey) {
    for (;;) {
        const io::Key key = NextKey();
        if (key.Extended()) continue;
        const uint8_t c = UpCaseChar(key.ch);
        if (echoEachKey) SayLine(std::string(1, static_cast<char>(c)));
        if (letters.find(static_cast<char>(c)) != std::string_view::npos) return c;
    }
}

int32_t NumberAnswer(const std::string& answer) {
    int32_t value = 0;
    return ParseNumber(answer, value) ? value : 0;
}

bool AcceptDirectory(std::string& path, DirectoryDialog form) {
    if (CheckPath(path)) return true;
    SayLine();
    if (form == DirectoryDialog::Add) {
        SayLine(" The directory " + path + " does NOT exist. ");
    } else {
        SayLine(" The directory " + path);
        SayLine(" does NOT exist. ");
    }
    Say(" [U]se it any way, [R]e-Enter, [C]reate it : ");
    const uint8_t choice = ChoiceKey("URC", true);
    if (choice == 'U') return true;
    if (choice == 'R') return false;
    std::string made;
    if (MakeDirectoryOnCurrentDrive(path, made) != 0) {
        // The directory question is asked again, as after R.
        SayLine(" Error Creating directory. ");
        return false;
    }
    SayLine(" Directory: " + made + " created. ");
    SayLine(form == DirectoryDialog::Add
                ? " Please check this is correct.  It will not work between drives."
                : " Please check that this is correct.  It will not work between drives.");
    return true;
}

}  // namespace zav::setup
