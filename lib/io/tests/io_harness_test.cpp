// The in-process harness itself: a fresh start for every test, the screen
// read-back and the caller's side of the line.
#include "testsupport/harness.h"

#include <gtest/gtest.h>

#include "dos/fossil.h"
#include "dos/screen.h"
#include "zav/io/windows.h"

namespace {

using testsupport::UiHarness;

TEST(UiHarness, EveryHarnessStartsFromABlankScreenAndAnEmptyStack) {
    {
        // The inner harness goes out of scope with an open window, a changed colour and an unread
        // key, so the second one shows that none of these reaches the next test.
        UiHarness h;
        dos::SetTextAttr(0x4F);
        dos::ConWrite("left over");
        zav::io::OpenWindow(10, 10, 30, 15, "x", 1, 2);
        h.Type("unread");
    }
    UiHarness h;
    std::string blank;
    for (int row = 0; row < 25; ++row) blank += std::string(80, ' ') + '\n';
    EXPECT_EQ(h.Screen(), blank);
    EXPECT_EQ(h.Attr(1, 1), 0x07);
    EXPECT_EQ(zav::io::WindowDepth(), 0);
    int x1, y1, x2, y2;
    dos::GetWindow(x1, y1, x2, y2);
    EXPECT_EQ((std::array{x1, y1, x2, y2}), (std::array{1, 1, 80, 25}));
    EXPECT_EQ(dos::TextAttr(), 0x07);
    EXPECT_EQ(h.Keys().Pending(), 0u);
}

TEST(UiHarness, CellsAreReadOneBasedAndOutsideTheScreenIsNothing) {
    UiHarness h;
    dos::GotoXY(79, 25);
    dos::SetTextAttr(0x1E);
    dos::ConWrite("ab");  // the last cell scrolls the screen: 'a' ends on row 24
    EXPECT_EQ(h.Char(79, 24), 'a');
    EXPECT_EQ(h.Char(80, 24), 'b');
    EXPECT_EQ(h.Attr(80, 24), 0x1E);
    // Only columns 78 to 80 are left of the ten asked for, so the blank before the 'a' and the two
    // letters come back.
    EXPECT_EQ(h.Text(78, 24, 10), " ab");  // cut at the right edge
    EXPECT_EQ(h.Row(24).size(), 80u);
    // Column 0, column 81 and row 26 each lie one step off the 80 x 25 screen; the answer is 0,
    // not a neighbouring cell.
    EXPECT_EQ(h.Char(0, 1), 0);
    EXPECT_EQ(h.Char(81, 1), 0);
    EXPECT_EQ(h.Attr(1, 26), 0);
}

TEST(UiHarness, TheCallersBytesAccumulateAndTheCallerCanHangUp) {
    UiHarness h;
    h.ConnectCaller();
    ASSERT_EQ(dos::FossilInitialise(0), dos::kFossilSignature);
    // The transmit call does not wait, so the helper polls until the output buffer is empty;
    // comparing CallerBytes earlier could miss bytes still queued.
    auto send = [](const std::string& s) {
        for (char c : s) dos::FossilTransmitNoWait(0, uint8_t(c));
        while (!(dos::FossilStatus(0) & dos::kFossilOutputEmpty)) {
        }
    };
    send("one ");
    EXPECT_EQ(h.CallerBytes(), "one ");
    send("two");
    EXPECT_EQ(h.CallerBytes(), "one two");
    h.CallerTypes("k");
    EXPECT_EQ(dos::FossilReceive(0), 'k');
    EXPECT_TRUE(dos::FossilStatus(0) & dos::kFossilCarrier);
    h.HangUpCaller();
    EXPECT_FALSE(dos::FossilStatus(0) & dos::kFossilCarrier);
    // Hanging up drops the carrier but keeps what the caller had received.
    EXPECT_EQ(h.CallerBytes(), "one two");
}

}  // namespace
