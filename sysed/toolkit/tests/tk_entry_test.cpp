// The data-entry screen in process: fields and items where they are put,
// tab order, editing, the range check with its message, the ending
// commands and the mouse.
#include "zav/tk/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/harness.h"
#include "zav/io/windows.h"
#include "zav/tk/input.h"

namespace {

using testsupport::UiHarness;
using zav::io::Key;
using zav::tk::EntryScreen;
using zav::tk::Rect;
namespace k = zav::io::keys;
namespace tkk = zav::tk::keys;

// Drives the entry screen through a test harness: keys and clicks are queued first, Run consumes
// them, and the tests then look at the variables, the current field and the screen cells. The
// queue running out also ends Run, so a test whose last key is refused still returns. The form
// stays open after Run, and its current field carries over to the next Run in the same test.
constexpr Rect kInside{5, 3, 73, 22};

// The screen keeps pointers to the variables, so it is declared after them and destroyed before
// them. The harness comes first because everything else draws through it.
struct TkEntry : ::testing::Test {
    UiHarness ui;
    zav::tk::EntryColours colours;
    std::string name = "Alice";
    int32_t count = 42;
    uint8_t flag = 0;
    int32_t big = 7;
    EntryScreen screen{kInside, " Entry ", colours};

    void SetUp() override {
        screen.AddItem(2, 55, "Item", 0x39);
        screen.AddLine(18, 4, 10, 196, 0x17);
        screen.SetMessageLine(19, 4, 63);
        // The order of these calls is the tab order, and the tests use its indexes: name 0, count
        // 1, flag 2, big 3.
        screen.AddTextField("Name :", 2, 4, 2, 16, &name, 35);
        screen.AddNumberField("Count:", 5, 4, 5, 24, &count, 0, 100);
        screen.AddYesNoField("Flag :", 6, 4, 6, 24, &flag);
        screen.AddNumberField("Big  :", 7, 37, 7, 58, &big, 0, 2000000000);
    }
    // Inside (row, col) of the window.
    std::string At(int row, int col, int len) { return ui.Text(kInside.left + col - 1, kInside.top + row - 1, len); }
    // Both coordinate systems count from 1, hence the minus 1: inside row 2, column 55 is screen
    // column 59, row 4.
    uint8_t AttrAt(int row, int col) { return ui.Attr(kInside.left + col - 1, kInside.top + row - 1); }
    void Type(const std::string& s) { ui.Type(s); }
    void Press(std::initializer_list<Key> keys) {
        for (const Key& key : keys) ui.Press(key);
    }
    EntryScreen::Ending Run() { return screen.Run(); }
};

TEST_F(TkEntry, EverythingAtItsPlaceInsideTheFrame) {
    Press({k::Esc});
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(ui.Char(4, 2), 201);  // the frame one cell around the inside
    EXPECT_EQ(ui.Char(74, 23), 188);
    EXPECT_EQ(At(2, 55, 4), "Item");
    EXPECT_EQ(AttrAt(2, 55), 0x39);
    EXPECT_EQ(At(18, 4, 11), std::string(10, char(196)) + " ");
    EXPECT_EQ(At(2, 4, 6), "Name :");
    EXPECT_EQ(AttrAt(2, 4), colours.prompt);
    EXPECT_EQ(At(2, 16, 36), "Alice" + std::string(31, ' '));
    EXPECT_EQ(AttrAt(2, 16), colours.current);  // the first field is current
    // The name field starts at column 16 and has 35 places, so 50 is its last cell and 51 is plain
    // background.
    EXPECT_EQ(AttrAt(2, 50), colours.current);  // its 35 places
    EXPECT_EQ(AttrAt(2, 51), colours.window.inside);
    EXPECT_EQ(At(5, 24, 11), "42         ");  // ten digit places and a sign
    EXPECT_EQ(AttrAt(5, 24), colours.field);
    EXPECT_EQ(AttrAt(5, 34), colours.field);
    EXPECT_EQ(AttrAt(5, 35), colours.window.inside);
    EXPECT_EQ(At(6, 24, 2), "N ");
    EXPECT_EQ(AttrAt(6, 25), colours.window.inside);  // one place
    EXPECT_EQ(At(7, 58, 1), "7");
    // Run has returned, yet its window is still on the stack until Close.
    EXPECT_EQ(zav::io::WindowDepth(), 1);
    screen.Close();
    EXPECT_EQ(zav::io::WindowDepth(), 0);
}

TEST_F(TkEntry, TabOrderWrapsBothWays) {
    struct Step {
        Key key;
        int current;
    } steps[] = {{k::Tab, 1},      {k::Tab, 2},  {k::Down, 3}, {k::Tab, 0},  {k::ShiftTab, 3},
                 {k::Up, 2},       {k::Enter, 3}, {k::PgUp, 0}, {k::PgDn, 3}, {tkk::CtrlHome, 0},
                 {tkk::CtrlEnd, 3}};
    // Each step is a Run of its own that starts where the previous one stopped, so the expected
    // indexes depend on the order of the table.
    for (const Step& s : steps) {
        ui.Press(s.key);
        ui.Press(k::Esc);
        Run();
        EXPECT_EQ(screen.Current(), s.current);
    }
}

TEST_F(TkEntry, EditingAFieldWritesItsVariableOnLeaving) {
    // End comes first so that the typing appends instead of replacing. "Alice B." then loses its A
    // to Del, and the a is inserted at the start.
    Press({k::End});
    Type(" B.");
    Press({k::Home, k::Del});
    Type("a");
    Press({k::Tab});
    Press({k::Esc});
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(name, "alice B.");
}

TEST_F(TkEntry, TheFirstCharacterTypedReplacesTheValue) {
    Type("Bob\t99\t");
    Press({k::Esc});
    Run();
    EXPECT_EQ(name, "Bob");
    EXPECT_EQ(count, 99);
}

TEST_F(TkEntry, AMoveFirstKeepsTheValueForEditing) {
    // End and Backspace turn 42 into 4, and the typed 0 makes 40; without the move the 0 would
    // have replaced the value.
    Press({k::Tab, k::End, k::Backspace});
    Type("0");
    Press({k::Tab, k::Esc});
    Run();
    EXPECT_EQ(count, 40);
}

TEST_F(TkEntry, ANumberOutOfRangeIsRefusedAndTheFieldKept) {
    Press({k::Tab});
    Type("101");
    Press({k::Tab});
    Press({k::Esc});  // refused as well: the value is still out of range
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    // Run ended at the end of the keys, not at the refused Esc, and left the
    // refused value out.
    EXPECT_EQ(screen.Current(), 1);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(At(19, 4, 63), EntryScreen::RangeMessage(0, 100) +
                                 std::string(63 - EntryScreen::RangeMessage(0, 100).size(), ' '));
    EXPECT_EQ(AttrAt(19, 4), colours.message);
    EXPECT_EQ(EntryScreen::RangeMessage(0, 100), "Please enter a number from 0 to 100.");
}

TEST_F(TkEntry, TheMessageGoesWithTheNextKeyAndTheFixDoes) {
    Press({k::Tab});
    // Refused characters leave the field fresh, so the minus that follows still replaces the 42
    // and the text becomes "-5". That is below 0, so Tab brings up the message.
    Type("xyz");  // no characters of a number: refused by the field
    Type("-5");
    Press({k::Tab});
    Press({k::Backspace, k::Backspace});
    Type("55");
    Press({k::Tab});
    Press({k::Esc});
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(count, 55);
    EXPECT_EQ(At(19, 4, 10), std::string(10, ' '));
}

TEST_F(TkEntry, AStoredValueOutOfRangeSurvivesWhenUntouched) {
    count = 5000;
    // Tab passes the count field without editing it, so Leave returns before the range check and
    // 5000 is not refused.
    Press({k::Tab, k::Tab, k::Tab});
    Press({k::Esc});
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(screen.Current(), 3);
    EXPECT_EQ(count, 5000);
}

TEST_F(TkEntry, NumbersAreReadByTheNumberRule) {
    const std::vector<std::pair<std::string, int32_t>> ok = {
        {"0", 0}, {"100", 100}, {"007", 7}, {" 12", 12}, {"+3", 3}, {"$1F", 31}, {"$64", 100}};
    for (const auto& [typed, want] : ok) {
        count = 42;
        // PgUp then Tab reaches the count field wherever the last Run ended. A refused text from
        // the round before does not block PgUp, because Run reloads the field from its variable.
        Press({k::PgUp, k::Tab});
        Type(typed);
        Press({k::Tab, k::Esc});
        Run();
        EXPECT_EQ(count, want) << typed;
        screen.Close();
        ui.Keys().Clear();
    }
    // These fail for different reasons: -1 and $65, which is 101, are out of range, 1F lacks the
    // $, and the eleven nines exceed 32 bits though they fit the field.
    for (std::string bad : {"-1", "1 2", "-", "99999999999", "$65", "1F", "$"}) {
        count = 42;
        Press({k::PgUp, k::Tab});
        Type(bad);
        Press({k::Tab, k::Esc});
        Run();
        EXPECT_EQ(count, 42) << bad;
        screen.Close();
    }
}

TEST_F(TkEntry, AnEmptyNumberIsNoNumber) {
    // Key 25 is Ctrl-Y, which empties the field. That counts as a change, so Leave tries to parse
    // the empty text and refuses to move on.
    Press({k::Tab, Key{25, 21}, k::Tab, k::Esc});
    Run();
    EXPECT_EQ(screen.Current(), 1);
    EXPECT_EQ(count, 42);
}

TEST_F(TkEntry, TheBiggestLimitTakesTenDigits) {
    Press({k::PgDn});
    // The first digit replaces the 7, and all ten fit into the field's eleven cells.
    Type("2000000000");
    Press({k::Esc});
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(big, 2000000000);
}

TEST_F(TkEntry, YesNoTakesYNAndSpace) {
    // Two spaces toggle there and back, while x and 7 are ignored. The start value 5 shows both
    // outcomes: Y alone keeps it, but N followed by Y stores 1.
    struct Case {
        uint8_t start;
        std::string typed;
        uint8_t want;
    } cases[] = {{0, "y", 1}, {1, "n", 0}, {0, " ", 1}, {1, "  ", 1}, {0, "x7", 0},
                 // A stored byte other than 0 and 1 reads as Yes and is kept
                 // unless the answer changes.
                 {2, "", 2},  {2, "y", 2}, {2, "N", 0}, {5, "Y", 5}, {5, "NY", 1}};
    for (const Case& c : cases) {
        flag = c.start;
        Press({k::PgUp, k::Tab, k::Tab});
        Type(c.typed);
        Press({k::Tab, k::Esc});
        Run();
        EXPECT_EQ(flag, c.want) << int(c.start) << " '" << c.typed << "'";
        screen.Close();
    }
}

TEST_F(TkEntry, TheEndingCommands) {
    struct Case {
        std::vector<Key> keys;
        EntryScreen::Ending ending;
    } cases[] = {
        {{k::Esc}, EntryScreen::Ending::Quit},
        {{tkk::CtrlJ}, EntryScreen::Ending::Exit},
        {{tkk::CtrlK, Key{'d', 32}}, EntryScreen::Ending::Exit},
        {{tkk::CtrlK, Key{'Q', 16}}, EntryScreen::Ending::Exit},
        {{tkk::CtrlK, Key{4, 32}}, EntryScreen::Ending::Exit},       // Ctrl-K Ctrl-D
        {{k::PgDn, k::Enter}, EntryScreen::Ending::Done},           // Enter on the last field
    };
    for (const Case& c : cases) {
        for (const Key& key : c.keys) ui.Press(key);
        ui.Press(k::Tab);  // would move on if the screen had not ended
        EXPECT_EQ(Run(), c.ending);
        // The Tab still waiting shows that Run stopped at the ending key and read nothing after
        // it.
        EXPECT_EQ(ui.Keys().Pending(), 1u);
        ui.Keys().Clear();
        screen.Close();
    }
}

TEST_F(TkEntry, CtrlKThenAnotherKeyDoesNothing) {
    Press({tkk::CtrlK, Key{'x', 45}});
    Type("Z");
    Press({k::Tab, k::Esc});
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(name, "Z");  // the x was swallowed, the Z typed
}

TEST_F(TkEntry, EveryEndingKeepsTheEdit) {
    for (Key end : {k::Esc, tkk::CtrlJ}) {
        // Set before Run, which loads the field from the variable on entry; the second round would
        // otherwise begin with the first one's result.
        name = "Alice";
        Type("Carol");
        ui.Press(end);
        Run();
        EXPECT_EQ(name, "Carol");
        screen.Close();
    }
}

TEST_F(TkEntry, EndingIsRefusedWhileTheNumberIsOutOfRange) {
    Press({k::Tab});
    Type("500");
    // Both endings are refused for 500 but leave the text in place, so one Backspace makes it 50
    // and the next Ctrl-J succeeds.
    Press({tkk::CtrlJ});
    Press({tkk::CtrlK, Key{'D', 32}});
    Press({k::Backspace});
    Press({tkk::CtrlJ});
    EXPECT_EQ(Run(), EntryScreen::Ending::Exit);
    EXPECT_EQ(count, 50);
}

TEST_F(TkEntry, InsertModeCarriesAcrossFields) {
    // Home ends the fresh state and Ins switches to overtype, so Z replaces just the A. The mode
    // carries over to the count field, where 9 replaces the 4.
    Press({k::Home, k::Ins});
    Type("Z");  // overtype on the first character: "Zlice"? The first key replaces the value
    Press({k::Tab, k::Home});
    Type("9");  // overtype: 42 -> 92
    Press({k::Tab, k::Esc});
    Run();
    EXPECT_EQ(name, "Zlice");
    EXPECT_EQ(count, 92);
}

TEST_F(TkEntry, AClickInAFieldMovesThere) {
    screen.SetMouse(true);
    // "Big" is at inside (7, 58): screen column 5 + 57, row 3 + 6.
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(kInside.left + 57, kInside.top + 6));
    Type("5");
    // Column 18 in a field starting at 16 is offset 2, so the exclamation mark goes between "Al"
    // and "ice". The click also leaves the big field and thereby stores its 57.
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(kInside.left + 17, kInside.top + 1));  // name, third place
    Type("!");
    Press({k::Esc});
    Run();
    EXPECT_EQ(big, 57);  // the click put the cursor before the 7
    EXPECT_EQ(name, "Al!ice");
}

TEST_F(TkEntry, AClickIsRefusedWhileTheFieldIsOutOfRange) {
    screen.SetMouse(true);
    Press({k::Tab});
    Type("1000");
    // The value 1000 is over the limit of 100, so this click is refused. The next one hits no
    // field and changes nothing, and the keys then run out with field 1 still current.
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(kInside.left + 57, kInside.top + 6));
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(kInside.left + 1, kInside.top + 1));  // no field there
    Run();
    EXPECT_EQ(screen.Current(), 1);
}

TEST_F(TkEntry, WithoutTheMouseClicksAreIgnored) {
    // The event is still read from the queue and then dropped, so the Esc after it is reached.
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(kInside.left + 57, kInside.top + 6));
    Press({k::Esc});
    Run();
    EXPECT_EQ(screen.Current(), 0);
}

TEST_F(TkEntry, TheEndOfTheKeysEndsAsEsc) {
    Type("Dave");
    // No Esc is queued: Run finds the keys used up, stores the pending edit through Leave and
    // returns Quit.
    EXPECT_EQ(Run(), EntryScreen::Ending::Quit);
    EXPECT_EQ(name, "Dave");
}

}  // namespace
