// The key queue, the current key source and sink, the console sink and the
// line collector, and the session records' reset.
#include <gtest/gtest.h>

#include "dos/screen.h"
#include "testsupport/harness.h"
#include "zav/io/keys.h"
#include "zav/io/session.h"
#include "zav/io/sink.h"

namespace {

using namespace zav::io;
using testsupport::UiHarness;

TEST(QueuedKeys, TextBecomesTheKeysThatTypeIt) {
    QueuedKeys q;
    q.PushText("a\r\x1b\b\tZ1", KeyOrigin::Caller);
    // Each pair is a character and its scan code. The scan code belongs to the physical key, so
    // the capital 'Z' has the same 44 as a small one.
    const Key expected[] = {{'a', 30}, {13, 28}, {27, 1}, {8, 14}, {9, 15}, {'Z', 44}, {'1', 2}};
    ASSERT_EQ(q.Pending(), 7u);
    for (Key e : expected) {
        // The table gives no origin, so it is filled in here to match the one passed to PushText.
        e.origin = KeyOrigin::Caller;
        EXPECT_TRUE(q.Wait(0));
        EXPECT_EQ(q.Read(), e);
    }
}

TEST(QueuedKeys, AnEmptyQueueIsExhaustedAndAnswersEnter) {
    QueuedKeys q;
    EXPECT_TRUE(q.Exhausted());
    EXPECT_TRUE(q.Wait(1000));  // a read would answer at once
    // Because Enter is the answer, a prompt that reads until Enter ends when a test has queued too
    // few keys, instead of hanging.
    EXPECT_EQ(q.Read(), keys::Enter);
    q.Push(keys::F(10));
    EXPECT_FALSE(q.Exhausted());
    EXPECT_EQ(q.Read(), (Key{0, 68}));
    EXPECT_EQ(q.Read(), keys::Enter);
}

TEST(NamedKeys, BiosPairs) {
    EXPECT_EQ(keys::F(1), (Key{0, 59}));
    // F1 to F10 run from 59 to 68, but F11 and F12 continue at 133, so one addition cannot serve
    // the whole range.
    EXPECT_EQ(keys::F(11), (Key{0, 133}));
    EXPECT_EQ(keys::F(12), (Key{0, 134}));
    // An Alt key has character 0 and the scan code of its letter: 30 for 'A', the same as for the
    // plain 'a' above.
    EXPECT_EQ(keys::Alt('X'), (Key{0, 45}));
    EXPECT_EQ(keys::Alt('A'), (Key{0, 30}));
    EXPECT_TRUE(keys::Up.Extended());
    EXPECT_FALSE(keys::Enter.Extended());
}

TEST(CurrentSource, TheHarnessQueueUntilPutBack) {
    {
        UiHarness h;
        h.Type("x");
        h.Press(keys::Down);
        EXPECT_EQ(Keys().Read(), KeyOf('x'));
        EXPECT_EQ(Keys().Read(), keys::Down);
        EXPECT_TRUE(Keys().Exhausted());
        QueuedKeys other;
        other.PushText("o");
        SetKeys(&other);
        EXPECT_EQ(Keys().Read().ch, 'o');
        // The current source is a pointer to a local queue, so it is set back before that queue
        // goes out of scope.
        SetKeys(&h.Keys());
    }
    // The type is checked without reading a key, since a read from the real keyboard could block.
    EXPECT_NE(dynamic_cast<LocalKeys*>(&Keys()), nullptr);
    EXPECT_NE(dynamic_cast<LocalSink*>(&Sink()), nullptr);
}

TEST(LocalSink, WritesTheConsoleInTheColourSet) {
    UiHarness h;
    OutputSink& out = Sink();
    // Background 1 goes in the high four bits and foreground 14 in the low four, giving 0x1E;
    // below, 12 on 0 with blink is 0x0C plus 0x80, or 0x8C.
    out.SetColour(14, 1, false);
    out.Write("Hi");
    out.SetColour(12, 0, true);
    out.WriteLine("!");
    out.GotoXY(10, 5);
    out.Write("abc");
    // After "abc" the cursor is in column 13; erasing puts the dot over the 'c' in column 12 and
    // leaves the cursor there.
    out.EraseBack('.');
    EXPECT_EQ(h.Text(1, 1, 3), "Hi!");
    EXPECT_EQ(h.Attr(1, 1), 0x1E);
    EXPECT_EQ(h.Attr(3, 1), 0x8C);
    EXPECT_EQ(dos::WhereY(), 5);
    EXPECT_EQ(h.Text(10, 5, 3), "ab.");
    EXPECT_EQ(dos::WhereX(), 12);
}

TEST(Pause, PressEnterOnTheSinkWithKeysFromTheSource) {
    UiHarness h;
    h.Type("x");
    h.Press(keys::F(1));
    h.Type("\ry");
    Sink().Pause();
    EXPECT_EQ(h.Row(1).substr(0, 27), "Press [Enter] to Continue: ");
    EXPECT_EQ(dos::WhereY(), 2);
    EXPECT_EQ(h.Keys().Pending(), 1u);  // only up to the Enter
}

TEST(LineCollector, KeepsLinesAndPauses) {
    LineCollector c;
    c.Write("a");
    c.WriteLine("b");
    c.Pause();
    c.WriteLine();
    c.SetColour(1, 2, true);
    c.GotoXY(3, 4);
    // The pause leaves a line of its own and the empty WriteLine a blank one; colour and cursor
    // calls leave no trace in the text.
    EXPECT_EQ(c.Text(), "ab\r\n<pause>\r\n\r\n");
}

struct Counter {
    int value = 0;
};
// Declared ahead because the two functions need each other: the reset goes through the accessor,
// and the accessor hands over the reset.
Counter& TheCounter();
void ResetCounter() { TheCounter() = Counter{}; }
Counter& TheCounter() { return SessionRecord<Counter>(&ResetCounter); }

TEST(SessionRecords, AResetPutsEveryUsedRecordBack) {
    TheCounter().value = 5;
    EnrolSessionReset(&ResetCounter);  // twice changes nothing
    ResetSessionRecords();
    EXPECT_EQ(TheCounter().value, 0);
    // The 3 is cleared when the harness starts and the 4 when it ends, so a record leaks neither
    // into a test nor out of it.
    TheCounter().value = 3;
    { UiHarness h; EXPECT_EQ(TheCounter().value, 0); TheCounter().value = 4; }
    EXPECT_EQ(TheCounter().value, 0);
}

}  // namespace
