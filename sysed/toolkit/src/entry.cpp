// The data-entry screen.
#include "zav/tk/entry.h"

#include <algorithm>

#include "dos/screen.h"
#include "zav/console.h"
#include "zav/io/keys.h"
#include "zav/text.h"
#include "zav/tk/input.h"

namespace zav::tk {

// Runs a form of prompts and fields in a framed window. The Add calls record what to draw and
// which of the caller's variables each field edits; Run then opens the window, reads keys and
// mouse events, and returns how the user ended. Typing changes just the field's LineEdit. Leave
// checks that text and writes it to the variable, and both moving to another field and ending go
// through it, so a refused value holds the user where they are. The variables are kept as raw
// pointers and have to outlive their use by the screen.
struct EntryScreen::Field {
    enum class Kind { Text, Number, YesNo } kind;
    std::string prompt;
    int promptRow, promptCol, row, col, width;
    // The add call sets the one pointer that belongs to kind; the other two stay null, so code has
    // to switch on kind before using one.
    std::string* text = nullptr;
    int32_t* number = nullptr;
    int32_t min = 0, max = 0;
    uint8_t* flag = nullptr;
    LineEdit edit{"", 0, nullptr};
    bool modified = false;  // changed since the field was entered
    bool fresh = false;     // entered, no key yet: a typed character replaces the value

    // The field's variable as the text the field shows.
    std::string ValueText() const {
        switch (kind) {
            case Kind::Text: return *text;
            case Kind::Number: return LongText(*number);
            // Any nonzero byte reads as Y, so a stored 5 shows as Y without being changed.
            case Kind::YesNo: return *flag ? "Y" : "N";
        }
        return {};
    }
};

// Until SetMessageLine is called the message line is the last inside row over the full width: an
// inside from row 3 to 22 gives row 20.
EntryScreen::EntryScreen(Rect inside, std::string title, EntryColours colours)
    : window_(inside, std::move(title), colours.window), colours_(colours) {
    msgRow_ = inside.Height();
    msgWidth_ = inside.Width();
}

EntryScreen::~EntryScreen() { window_.Close(); }

// Run leaves the window open when it returns, so what it drew stays visible until this call or the
// destructor.
void EntryScreen::Close() { window_.Close(); }

// Items are drawn in the order they were added, before prompts and fields, so a later one covers
// an earlier one. Row comes first here, whereas the window's Put takes the column first.
void EntryScreen::AddItem(int row, int col, std::string cp437, uint8_t attr) {
    items_.push_back({row, col, std::move(cp437), attr});
}

void EntryScreen::AddLine(int row, int col, int count, uint8_t ch, uint8_t attr) {
    // A negative count becomes 0 before the cast; as a size_t it would ask for an enormous string.
    items_.push_back({row, col, std::string(static_cast<size_t>(std::max(0, count)), static_cast<char>(ch)), attr});
}

// A stored string longer than maxLen is shown cut, but the variable keeps its full length unless
// the user edits the field.
void EntryScreen::AddTextField(std::string prompt, int promptRow, int promptCol, int row, int col,
                               std::string* value, size_t maxLen) {
    auto f = std::make_unique<Field>();
    f->kind = Field::Kind::Text;
    f->prompt = std::move(prompt);
    f->promptRow = promptRow;
    f->promptCol = promptCol;
    f->row = row;
    f->col = col;
    f->width = static_cast<int>(maxLen);
    f->text = value;
    f->edit = LineEdit("", maxLen, [](uint8_t c) { return c >= 32 && c != 127; });
    fields_.push_back(std::move(f));
}

void EntryScreen::AddNumberField(std::string prompt, int promptRow, int promptCol, int row, int col,
                                 int32_t* value, int32_t min, int32_t max, int places) {
    auto f = std::make_unique<Field>();
    f->kind = Field::Kind::Number;
    f->prompt = std::move(prompt);
    f->promptRow = promptRow;
    f->promptCol = promptCol;
    f->row = row;
    f->col = col;
    // One cell more than the digits, for the sign: ten places give a field of eleven cells.
    f->width = places + 1;
    f->number = value;
    f->min = min;
    f->max = max;
    // The filter judges single characters, not their order: "1 2" can be typed and is turned down
    // when Leave parses it.
    f->edit = LineEdit("", static_cast<size_t>(places + 1),
                       // What the number rule reads: a sign, decimal digits, or "$" and hex digits.
                       [](uint8_t c) {
                           return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || c == '$' ||
                                  (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
                       });
    fields_.push_back(std::move(f));
}

void EntryScreen::AddYesNoField(std::string prompt, int promptRow, int promptCol, int row, int col,
                                uint8_t* value) {
    auto f = std::make_unique<Field>();
    f->kind = Field::Kind::YesNo;
    f->prompt = std::move(prompt);
    f->promptRow = promptRow;
    f->promptCol = promptCol;
    f->row = row;
    f->col = col;
    f->width = 1;
    f->flag = value;
    fields_.push_back(std::move(f));
}

void EntryScreen::SetMessageLine(int row, int col, int width) {
    msgRow_ = row;
    msgCol_ = col;
    msgWidth_ = width;
}

std::string EntryScreen::RangeMessage(int32_t min, int32_t max) {
    return "Please enter a number from " + LongText(min) + " to " + LongText(max) + ".";
}

// The current field shows the text being edited and the others their variables. Padding to the
// full width wipes what a longer text left behind and colours the whole field.
void EntryScreen::DrawField(int index) {
    Field& f = *fields_[static_cast<size_t>(index)];
    bool current = index == current_;
    std::string shown = current ? f.edit.Text() : f.ValueText();
    shown.resize(static_cast<size_t>(f.width), ' ');
    window_.Put(f.col, f.row, shown, current ? colours_.current : colours_.field);
}

void EntryScreen::DrawAll() {
    window_.Clear();
    for (const Item& it : items_) window_.Put(it.col, it.row, it.text, it.attr);
    for (const auto& f : fields_) window_.Put(f->promptCol, f->promptRow, f->prompt, colours_.prompt);
    for (int i = 0; i < FieldCount(); ++i) DrawField(i);
}

void EntryScreen::PlaceCursor() {
    if (fields_.empty()) return;
    Field& f = *fields_[static_cast<size_t>(current_)];
    // A yes/no edit has its cursor after the letter, at 1, which would lie outside the one-cell
    // field.
    size_t pos = f.kind == Field::Kind::YesNo ? 0 : f.edit.Cursor();
    window_.PlaceCursor(f.col + static_cast<int>(pos), f.row);
    // Insert shows the usual cursor, overtype a block.
    if (inserting_) CursorOn();
    else dos::SetCursorShape(0, 7);
}

// The text is cut or padded to the message width, so a shorter message fully replaces a longer
// one. It stays up until Run has read the next input.
void EntryScreen::ShowMessage(const std::string& text) {
    std::string line = text;
    line.resize(static_cast<size_t>(std::max(0, msgWidth_)), ' ');
    window_.Put(msgCol_, msgRow_, line, colours_.message);
    messageShown_ = true;
}

void EntryScreen::ClearMessage() {
    if (!messageShown_) return;
    messageShown_ = false;
    DrawAll();  // what the message covered
}

// Loads the field from its variable and drops any edit not yet stored, so MoveTo calls Leave
// first.
void EntryScreen::Enter(int index) {
    current_ = index;
    Field& f = *fields_[static_cast<size_t>(index)];
    f.modified = false;
    f.fresh = true;
    if (f.kind == Field::Kind::YesNo) {
        // The edit a yes/no field starts with has length 0, and SetText would cut the letter away,
        // so a new one of length 1 is made.
        f.edit = LineEdit(f.ValueText(), 1, nullptr);
    } else {
        f.edit.SetText(f.ValueText());
        f.edit.SetCursor(0);
    }
    // Insert mode belongs to the screen, not the field: Ins pressed in one field still holds in
    // the next.
    f.edit.SetInserting(inserting_);
}

// False means the value was refused, the message is up and the variable is unchanged; the caller
// must then stay on this field. With limits 0 to 100, "101" parses but exceeds the maximum, so a
// stored 42 remains.
bool EntryScreen::Leave() {
    if (fields_.empty()) return true;
    Field& f = *fields_[static_cast<size_t>(current_)];
    if (!f.modified) return true;  // what was not touched stays as it was stored
    switch (f.kind) {
        case Field::Kind::Text:
            *f.text = f.edit.Text();
            break;
        case Field::Kind::Number: {
            int32_t v = 0;
            if (!ParseNumber(f.edit.Text(), v) || v < f.min || v > f.max) {
                ShowMessage(RangeMessage(f.min, f.max));
                return false;
            }
            *f.number = v;
            break;
        }
        case Field::Kind::YesNo:
            *f.flag = f.edit.Text() == "Y" ? 1 : 0;
            break;
    }
    f.modified = false;
    return true;
}

// With a single field Tab leads back to the same index, which stores the text and enters the field
// afresh.
bool EntryScreen::MoveTo(int index) {
    if (!Leave()) return false;
    Enter(index);
    return true;
}

int EntryScreen::FieldAt(int col, int row) const {
    for (int i = 0; i < FieldCount(); ++i) {
        const Field& f = *fields_[static_cast<size_t>(i)];
        // The right end is exclusive: a field at column 24 with width 11 takes clicks on columns
        // 24 to 34.
        if (row == f.row && col >= f.col && col < f.col + f.width) return i;
    }
    return -1;
}

bool EntryScreen::HandleKeyInField(const io::Key& key) {
    Field& f = *fields_[static_cast<size_t>(current_)];
    if (f.kind == Field::Kind::YesNo) {
        uint8_t c = UpCaseChar(key.ch);
        std::string now = f.edit.Text();
        if (!key.Extended() && (c == 'Y' || c == 'N')) {
            f.edit = LineEdit(std::string(1, static_cast<char>(c)), 1, nullptr);
        } else if (!key.Extended() && c == ' ') {
            f.edit = LineEdit(now == "Y" ? "N" : "Y", 1, nullptr);
        } else {
            return SameKey(key, io::keys::Left) || SameKey(key, io::keys::Right) ||
                   SameKey(key, io::keys::Home) || SameKey(key, io::keys::End);
        }
        // Compared with the stored value, so Y typed over a stored 2 changes nothing and the 2 is
        // kept. Once N has been typed the mark stays, and a following Y stores 1.
        if (f.edit.Text() != f.ValueText() || f.modified) f.modified = true;
        return true;
    }
    // The first character typed into a field just entered starts it anew,
    // as entry screens do; a key that moves or deletes first keeps it.
    // A refused key changes nothing, so the field stays fresh.
    if (f.fresh && !key.Extended() && key.ch >= 32 && key.ch != 127) {
        // Tried on a copy, so that a refused character, such as x in a number field, does not wipe
        // the value shown.
        LineEdit trial = f.edit;
        trial.SetText("");
        if (trial.Handle(key) == LineEdit::Result::Changed) {
            f.edit = trial;
            f.modified = true;
            f.fresh = false;
            return true;
        }
    }
    LineEdit::Result r = f.edit.Handle(key);
    if (r == LineEdit::Result::NotMine) return false;
    // Home counts as a move even at the start, while Left there is refused and the next character
    // still replaces the value.
    if (r != LineEdit::Result::Refused) f.fresh = false;
    if (r == LineEdit::Result::Changed) f.modified = true;
    inserting_ = f.edit.Inserting();
    return true;
}

// Returns Quit for Esc or the end of the keys, Exit for Ctrl-J or Ctrl-K with D or Q, and Done for
// Enter on the last field. A further call resumes at the field where the last one stopped.
EntryScreen::Ending EntryScreen::Run() {
    window_.Open();
    messageShown_ = false;
    // Without fields the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (!fields_.empty()) Enter(std::clamp(current_, 0, FieldCount() - 1));
    DrawAll();
    const int last = FieldCount() - 1;
    bool ctrlK = false;  // Ctrl-K was the last key: D or Q ends
    Ending ending = Ending::Quit;
    for (;;) {
        for (int i = 0; i < FieldCount(); ++i) DrawField(i);
        PlaceCursor();
        if (io::Keys().Exhausted()) {
            // No key can come: end as Esc, without a value that was refused
            // or never checked.
            if (!fields_.empty()) {
                Field& f = *fields_[static_cast<size_t>(current_)];
                if (!Leave()) f.modified = false;
            }
            ending = Ending::Quit;
            break;
        }
        Input in = ReadInput();
        const io::Key& k = in.key;
        // Has to come before the input is handled, so that a refusal caused by this very key
        // leaves its message on screen.
        ClearMessage();
        if (in.isMouse) {
            int col, row;
            if (mouse_ && in.mouse.action == dos::MouseAction::Press && in.mouse.button == 0 &&
                window_.ToInside(in.mouse.col, in.mouse.row, col, row)) {
                int target = FieldAt(col, row);
                // A click within the current field skips Leave, so the cursor can be set even
                // while the value is out of range.
                if (target >= 0 && (target == current_ || MoveTo(target))) {
                    Field& f = *fields_[static_cast<size_t>(target)];
                    f.edit.SetCursor(static_cast<size_t>(col - f.col));
                    f.fresh = false;  // placed in the text: typing edits it
                }
            }
            continue;
        }
        // Mouse events are dealt with above, so one arriving between Ctrl-K and D does not cancel
        // the prefix. A refused Leave does use it up, and Ctrl-K must be pressed again.
        if (ctrlK) {
            ctrlK = false;
            uint8_t c = UpCaseChar(k.ch);
            if (!k.Extended() && (c == 'D' || c == 'Q' || c == 4 || c == 17)) {
                if (Leave()) {
                    ending = Ending::Exit;
                    break;
                }
            }
            continue;  // any other key after Ctrl-K does nothing
        }
        // The code below indexes the current field, so an empty form stops here; Esc ends it with
        // the initial Quit.
        if (fields_.empty()) {
            if (SameKey(k, io::keys::Esc)) break;
            continue;
        }
        // Esc stores the edit like the other endings; the caller can tell them apart by the
        // returned value alone.
        if (SameKey(k, io::keys::Esc)) {
            if (Leave()) {
                ending = Ending::Quit;
                break;
            }
            continue;
        }
        if (!k.Extended() && k.ch == keys::CtrlJ.ch) {
            if (Leave()) {
                ending = Ending::Exit;
                break;
            }
            continue;
        }
        if (!k.Extended() && k.ch == keys::CtrlK.ch) {
            ctrlK = true;
            continue;
        }
        if (SameKey(k, io::keys::Enter)) {
            if (current_ == last) {
                if (Leave()) {
                    ending = Ending::Done;
                    break;
                }
            } else {
                MoveTo(current_ + 1);
            }
            continue;
        }
        if (SameKey(k, io::keys::Tab) || SameKey(k, io::keys::Down)) {
            MoveTo(current_ == last ? 0 : current_ + 1);
        } else if (SameKey(k, io::keys::ShiftTab) || SameKey(k, io::keys::Up)) {
            MoveTo(current_ == 0 ? last : current_ - 1);
        } else if (SameKey(k, io::keys::PgUp) || SameKey(k, keys::CtrlHome)) {
            MoveTo(0);
        } else if (SameKey(k, io::keys::PgDn) || SameKey(k, keys::CtrlEnd)) {
            MoveTo(last);
        } else {
            HandleKeyInField(k);
        }
    }
    CursorOff();
    return ending;
}

}  // namespace zav::tk
