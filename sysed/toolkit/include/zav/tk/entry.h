// A data-entry screen in a framed window: fixed items (texts and lines of
// a repeated character), and fields with a prompt, in tab order: text
// fields, number fields with a range, and yes/no fields. Each field is
// bound to a variable of the caller; a field's value goes to its variable
// when the field is left and when the screen ends, and only a valid value
// ever does.
//
// Keys: Tab, Down and Enter go to the next field, Shift-Tab and Up to the
// previous one (both wrap); PgUp and PgDn (Ctrl-Home, Ctrl-End) to the
// first and the last; within a field Left, Right, Home, End, Backspace,
// Del, Ins (insert or overtype, for all fields) and Ctrl-Y (clear); the
// first character typed into a field just entered replaces its value.
// Numbers are read by the number rule (decimal, or "$" and hex digits). A
// number outside its range, or no number at all, is refused with a
// one-line message and the field is kept; a value the sysop did not touch
// is never checked, so a stored value outside the range survives.
//
// Ending commands: Esc (Quit), Ctrl-Enter, which terminals send as Ctrl-J,
// or Ctrl-K followed by D or Q (either case, or Ctrl-D, Ctrl-Q) (Exit), and
// Enter on the last field (Done). Every ending stores the current field
// first, and none is taken while its value is refused.
// With the mouse (when allowed) a click in a field moves there. Once no key
// can come any more the screen ends as Esc would, leaving a refused value
// out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zav/tk/lineedit.h"
#include "zav/tk/window.h"

namespace zav::tk {

struct EntryColours {
    FrameColours window;
    uint8_t prompt = 0x1F;
    uint8_t field = 0x30;
    uint8_t current = 0x70;
    uint8_t message = 0x4F;
};

class EntryScreen {
public:
    EntryScreen(Rect inside, std::string title, EntryColours colours);
    ~EntryScreen();

    // Fixed items, inside coordinates (row first, as the layouts are given).
    void AddItem(int row, int col, std::string cp437, uint8_t attr);
    void AddLine(int row, int col, int count, uint8_t ch, uint8_t attr);

    // Fields, in tab order. The bound variables must outlive the screen.
    void AddTextField(std::string prompt, int promptRow, int promptCol, int row, int col,
                      std::string* value, size_t maxLen);
    // 'places' digit places, plus one column for a sign.
    void AddNumberField(std::string prompt, int promptRow, int promptCol, int row, int col,
                        int32_t* value, int32_t min, int32_t max, int places = 10);
    // Y or N in one place; the byte reads as Yes when it is not 0. Set to
    // 1 or 0 only when the sysop changes the field.
    void AddYesNoField(std::string prompt, int promptRow, int promptCol, int row, int col,
                       uint8_t* value);

    // Where the one-line messages go (inside coordinates); by default the
    // inside's last row, from column 1, the whole width.
    void SetMessageLine(int row, int col, int width);
    void SetMouse(bool on) { mouse_ = on; }

    enum class Ending { Quit, Exit, Done };
    // Opens the window (unless open), draws it and runs until an ending
    // command. The window stays open until Close or the end of the screen.
    Ending Run();
    void Close();

    // The refusal text of a number field's range.
    static std::string RangeMessage(int32_t min, int32_t max);

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    int Current() const { return current_; }  // 0-based, during and after Run

private:
    struct Field;
    struct Item {
        int row, col;
        std::string text;
        uint8_t attr;
    };

    void DrawAll();
    void DrawField(int index);
    void PlaceCursor();
    bool Leave();               // validates and stores the current field
    void Enter(int index);      // makes 'index' current (its editor from its variable)
    bool MoveTo(int index);     // Leave, then Enter; false when refused
    void ShowMessage(const std::string& text);
    void ClearMessage();
    int FieldAt(int col, int row) const;
    bool HandleKeyInField(const io::Key& key);

    FramedWindow window_;
    EntryColours colours_;
    std::vector<Item> items_;
    std::vector<std::unique_ptr<Field>> fields_;
    int current_ = 0;
    bool inserting_ = true;
    bool mouse_ = false;
    bool messageShown_ = false;
    int msgRow_ = 0, msgCol_ = 1, msgWidth_ = 0;
};

}  // namespace zav::tk
