// The pick list in process: lines drawn inside the frame, the bar, the More
// indicator, scrolling by keys, the wheel and the arrows, choosing by Enter
// and by a click, leaving by Esc or at the end of the keys.
#include "zav/tk/picklist.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/harness.h"
#include "zav/io/windows.h"
#include "zav/tk/input.h"

namespace {

using testsupport::UiHarness;
using zav::tk::PickList;
using zav::tk::Rect;
namespace k = zav::io::keys;

// Both corners belong to the inside: columns 7 to 72 make 66, rows 4 to 20 make 17. The frame lies
// one cell further out, at columns 6 and 73 and rows 3 and 21.
constexpr Rect kInside{7, 4, 72, 20};  // 17 rows

std::string LineText(uint32_t i) { return "Line " + std::to_string(i); }

// Each test gets a fresh harness. The lists are locals of the test bodies, so they are gone before
// the screen and key queue they use.
struct TkPickList : ::testing::Test {
    UiHarness ui;
    zav::tk::PickColours colours;
    // Counts the calls of the line callback, across all lists a test makes.
    int built = 0;
    // The callback holds this, so a list must not outlive the fixture. Lines are 65 wide in a
    // 66-column inside, which leaves column 72 free beside them.
    PickList Make(uint32_t lines) {
        return PickList(kInside, " Test ", lines, 65,
                        [this](uint32_t i) {
                            ++built;
                            return LineText(i);
                        },
                        colours);
    }
    // Nine cells of the bottom edge, columns 64 to 72. The arrows stand at columns 70 and 71, the
    // cells the mouse test clicks.
    std::string More() { return ui.Text(64, 21, 9); }
};

TEST_F(TkPickList, LinesSitInsideTheFrameWithTheBarOnTheFirst) {
    PickList list = Make(3);
    // Keys are queued before Run, since Run does not return to the test until it has read its way
    // to an ending.
    ui.Press(k::Esc);
    EXPECT_EQ(list.Run(), PickList::Ending::Escaped);
    EXPECT_EQ(ui.Char(6, 3), 201);   // frame one cell around the inside
    EXPECT_EQ(ui.Char(73, 21), 188);
    // The title centred on the top edge: (68 - 6) div 2 + 1 = column 32 of the frame.
    EXPECT_EQ(ui.Text(36, 3, 8), "\xCD Test \xCD");
    EXPECT_EQ(ui.Text(7, 4, 8), "Line 1  ");
    EXPECT_EQ(ui.Text(7, 6, 6), "Line 3");
    EXPECT_EQ(ui.Attr(7, 4), colours.bar);
    EXPECT_EQ(ui.Attr(71, 4), colours.bar);  // the bar is the line's 65 columns
    EXPECT_EQ(ui.Attr(72, 4), colours.window.inside);
    EXPECT_EQ(ui.Attr(7, 5), colours.line);
    EXPECT_EQ(More(), " More:   ");
    EXPECT_EQ(ui.Attr(64, 21), colours.more);
    EXPECT_EQ(zav::io::WindowDepth(), 1);  // stays open until closed
    list.Close();
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    EXPECT_EQ(ui.Char(6, 3), ' ');
}

TEST_F(TkPickList, MoreIndicatorShowsLinesAboveAndBelow) {
    EXPECT_EQ(PickList::MoreText(false, false), " More:   ");
    EXPECT_EQ(PickList::MoreText(true, true), " More:\x18\x19 ");
    PickList list = Make(20);
    ui.Press(k::Esc);
    list.Run();
    EXPECT_EQ(More(), " More: \x19 ");
    for (int i = 0; i < 17; ++i) ui.Press(k::Down);  // to line 18: one scroll
    ui.Press(k::Esc);
    list.Run();
    EXPECT_EQ(list.Choice(), 18u);
    EXPECT_EQ(list.FirstShown(), 2u);
    EXPECT_EQ(More(), " More:\x18\x19 ");
    EXPECT_EQ(ui.Text(7, 4, 7), "Line 2 ");
    EXPECT_EQ(ui.Attr(7, 20), colours.bar);
    ui.Press(k::End);
    ui.Press(k::Esc);
    list.Run();
    EXPECT_EQ(list.Choice(), 20u);
    EXPECT_EQ(More(), " More:\x18  ");
    EXPECT_EQ(ui.Text(7, 20, 7), "Line 20");
}

TEST_F(TkPickList, PagesHomeAndEnd) {
    PickList list = Make(40);
    // Each step starts where the one before ended, so their order matters. A page moves the bar 17
    // lines and the view just far enough to show it: 1 to 18 needs top 2, and 35 + 17 stops at 40
    // with top 40 - 17 + 1 = 24. PgUp then lands on 23, just above the view, which becomes the new
    // top.
    struct Step {
        zav::io::Key key;
        uint32_t choice, top;
    } steps[] = {
        {k::PgDn, 18, 2},  {k::PgDn, 35, 19}, {k::PgDn, 40, 24}, {k::PgUp, 23, 23},
        {k::Home, 1, 1},   {k::Up, 1, 1},     {k::End, 40, 24},  {k::Down, 40, 24},
    };
    for (const Step& s : steps) {
        ui.Press(s.key);
        ui.Press(k::Esc);
        list.Run();
        EXPECT_EQ(list.Choice(), s.choice);
        EXPECT_EQ(list.FirstShown(), s.top);
    }
}

TEST_F(TkPickList, EnterChoosesTheLineUnderTheBar) {
    PickList list = Make(5);
    ui.Press(k::Down);
    ui.Press(k::Down);
    ui.Press(k::Enter);
    EXPECT_EQ(list.Run(), PickList::Ending::Chosen);
    EXPECT_EQ(list.Choice(), 3u);
}

TEST_F(TkPickList, EveryRunBuildsTheLinesAnew) {
    PickList list = Make(5);
    ui.Press(k::Esc);
    list.Run();
    int first = built;
    // A lower bound, because a run may build a line more than once.
    EXPECT_GE(first, 5);
    ui.Press(k::Esc);
    list.Run();
    EXPECT_GE(built, 2 * first);
}

TEST_F(TkPickList, TheEndOfTheKeysLeavesTheList) {
    PickList list = Make(5);
    ui.Press(k::Down);
    // Down is the one key queued, so Run meets an empty queue next; the move it made still counts.
    EXPECT_EQ(list.Run(), PickList::Ending::Escaped);  // never the endless Enter
    EXPECT_EQ(list.Choice(), 2u);
}

TEST_F(TkPickList, ListsThatCannotBeBuilt) {
    // The status is known from construction, before any Run.
    EXPECT_EQ(Make(0).Status(), zav::tk::kPickNoLines);
    EXPECT_EQ(Make(70000).Status(), zav::tk::kPickTooManyLines);
    EXPECT_EQ(Make(1).Status(), zav::tk::kPickOk);
    PickList none = Make(0);
    EXPECT_EQ(none.Run(), PickList::Ending::Escaped);
    // A list with lines leaves its window open after Run, so a depth of 0 while this one still
    // exists means none was opened.
    EXPECT_EQ(zav::io::WindowDepth(), 0);
}

TEST_F(TkPickList, LongLinesAreCutAtTheWidth) {
    PickList list(kInside, " T ", 1, 65, [](uint32_t) { return std::string(80, 'x'); }, colours);
    ui.Press(k::Esc);
    list.Run();
    // Reads one column past the width: column 72 must stay blank.
    EXPECT_EQ(ui.Text(7, 4, 66), std::string(65, 'x') + " ");
}

TEST_F(TkPickList, AClickOnALineChoosesIt) {
    PickList list = Make(30);
    list.SetMouse(true);
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(20, 9));  // sixth row
    EXPECT_EQ(list.Run(), PickList::Ending::Chosen);
    EXPECT_EQ(list.Choice(), 6u);
}

TEST_F(TkPickList, ClicksOutsideTheLinesAndOtherButtonsDoNothing) {
    PickList list = Make(3);
    list.SetMouse(true);
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(20, 8));   // a row without a line
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(2, 5));    // outside the window
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(6, 5));    // on the frame
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(72, 5));   // beside the line
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(20, 5, 2));  // right button
    ui.Press(k::Esc);
    EXPECT_EQ(list.Run(), PickList::Ending::Escaped);
    EXPECT_EQ(list.Choice(), 1u);
}

TEST_F(TkPickList, TheWheelAndTheArrowsScroll) {
    PickList list = Make(30);
    list.SetMouse(true);
    for (int i = 0; i < 3; ++i) zav::tk::PushMouse(ui.Keys(), zav::tk::Wheel(true, 30, 10));
    ui.Press(k::Esc);
    list.Run();
    EXPECT_EQ(list.FirstShown(), 4u);
    EXPECT_EQ(list.Choice(), 4u);  // the bar keeps to the view
    EXPECT_EQ(ui.Text(7, 4, 7), "Line 4 ");
    // One line up by the wheel and one by the arrow: top 4 to 3 to 2.
    zav::tk::PushMouse(ui.Keys(), zav::tk::Wheel(false, 30, 10));
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(70, 21));  // the up arrow
    ui.Press(k::Esc);
    list.Run();
    EXPECT_EQ(list.FirstShown(), 2u);
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(71, 21));  // the down arrow
    ui.Press(k::Esc);
    list.Run();
    EXPECT_EQ(list.FirstShown(), 3u);
}

TEST_F(TkPickList, WithoutTheMouseMouseKeysAreIgnored) {
    PickList list = Make(30);
    zav::tk::PushMouse(ui.Keys(), zav::tk::Click(20, 9));
    zav::tk::PushMouse(ui.Keys(), zav::tk::Wheel(true, 20, 9));
    ui.Press(k::Esc);
    EXPECT_EQ(list.Run(), PickList::Ending::Escaped);
    EXPECT_EQ(list.Choice(), 1u);
    EXPECT_EQ(list.FirstShown(), 1u);
}

}  // namespace
