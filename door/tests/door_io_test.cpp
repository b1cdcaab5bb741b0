// The door session as key source and sink, in process: a caller on a
// socket pair behind the FOSSIL stand-in, the local side from the harness.
#include <gtest/gtest.h>
#include <unistd.h>

#include "dos/screen.h"
#include "testsupport/harness.h"
#include "zav/console.h"
#include "zav/door.h"
#include "zav/door_keys.h"
#include "zav/door_sink.h"

namespace {

using namespace zav;
using io::Key;
using io::KeyOrigin;
using testsupport::UiHarness;

// A remote session on COM1 in ANSI, as the drop file would set it up.
void StartCaller(UiHarness& h, bool ansi = true) {
    h.ConnectCaller();
    Door().FossilPresent = true;
    Door().LocalMode = false;
    Door().AnsiOn = ansi;
    ASSERT_TRUE(OpenPort(0));
}

// A prompt written once, against whichever keys and screen it is given.
std::string AskName(io::KeySource& in, io::OutputSink& out) {
    out.SetColour(14, 0, false);
    out.Write("Name: ");
    std::string name;
    for (;;) {
        Key k = in.Read();
        if (k.ch == 13) break;
        if (k.ch == 8) {
            if (!name.empty()) {
                name.pop_back();
                out.EraseBack();
            }
            continue;
        }
        name += static_cast<char>(k.ch);
        out.Write(std::string(1, static_cast<char>(k.ch)));
    }
    out.WriteLine();
    return name;
}

TEST(OnePrompt, RunsAtTheConsole) {
    UiHarness h;
    h.Type("Bobx\b\r");
    EXPECT_EQ(AskName(io::Keys(), io::Sink()), "Bob");
    EXPECT_EQ(h.Text(1, 1, 10), "Name: Bob ");
    EXPECT_EQ(h.Attr(1, 1), 0x0E);
    EXPECT_EQ(dos::WhereY(), 2);
}

TEST(OnePrompt, RunsForACallerInAnsiOnBothScreens) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys;
    DoorSink sink;
    h.CallerTypes("Annx\b\r");
    EXPECT_EQ(AskName(keys, sink), "Ann");
    EXPECT_EQ(h.CallerBytes(), "\x1b[0;1;33;40mName: Annx\b \b\r\n");
    EXPECT_EQ(h.Text(1, 1, 10), "Name: Ann ");
    EXPECT_EQ(h.Attr(1, 1), 0x0E);
}

TEST(OneEditor, TheConsoleLineEditorServesTheCaller) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys;
    DoorSink sink;
    h.CallerTypes("joe\bhn smith\r");
    LineEditOptions o;
    o.maxLen = 20;
    o.capitaliseWords = true;
    EXPECT_EQ(EditLine(keys, sink, o), "John Smith");
    EXPECT_EQ(h.CallerBytes(), "Joe\b \bhn Smith");
    EXPECT_EQ(h.Text(1, 1, 11), "John Smith ");
}

TEST(DoorKeys, CallerKeysAreMarkedAndTheLocalSideWinsFirst) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys(h.Keys());
    h.CallerTypes("c");
    h.Type("L");
    EXPECT_EQ(keys.Read(), (Key{'L', 38, KeyOrigin::Local}));
    EXPECT_EQ(keys.Read(), (Key{'c', 46, KeyOrigin::Caller}));
}

TEST(DoorKeys, CallerBytesAsTheyCome) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys;
    h.CallerTypes(std::string("\x1b[A", 3) + std::string("\0H", 2) + "\x7f");
    EXPECT_EQ(keys.Read(), (Key{27, 1, KeyOrigin::Caller}));  // ESC is a key of its own
    EXPECT_EQ(keys.Read(), (Key{'[', 26, KeyOrigin::Caller}));
    EXPECT_EQ(keys.Read(), (Key{'A', 30, KeyOrigin::Caller}));
    EXPECT_EQ(keys.Read(), (Key{0, 'H', KeyOrigin::Caller}));  // a 0-prefixed pair is one key
    EXPECT_EQ(keys.Read().ch, 127);                             // passed on as it came
}

TEST(DoorKeys, InLocalModeTheCallersKeysAreNeverTaken) {
    UiHarness h;
    StartCaller(h);
    Door().LocalMode = true;
    DoorKeys keys(h.Keys());
    h.CallerTypes("x");
    h.Type("a");
    EXPECT_EQ(keys.Read().ch, 'a');
    EXPECT_TRUE(keys.Exhausted());
    EXPECT_EQ(keys.Read(), io::keys::Enter);
    EXPECT_TRUE(RemoteCharWaiting());
    EXPECT_EQ(ReadRemoteChar(), 'x');
}

TEST(DoorKeys, SuperviseRunsOnEveryPassOfTheWait) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys;
    int passes = 0;
    // The caller types only on the third pass: the wait before it sleeps on
    // the line and comes round with the supervision.
    keys.Supervise = [&] {
        if (++passes == 3) h.CallerTypes("k");
    };
    EXPECT_EQ(keys.Read().ch, 'k');
    EXPECT_GE(passes, 3);
    int before = passes;
    EXPECT_FALSE(keys.Wait(0));
    EXPECT_EQ(passes, before + 1);
}

TEST(DoorKeys, AfterTheCallerHangsUpAndTheLocalSideHasEndedReadsAnswerEnter) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys(h.Keys());
    h.CallerTypes("z");
    EXPECT_FALSE(keys.Exhausted());
    h.HangUpCaller();
    EXPECT_EQ(keys.Read().ch, 'z');  // what was sent before is still read
    EXPECT_FALSE(CarrierPresent());
    EXPECT_TRUE(keys.Exhausted());
    EXPECT_TRUE(keys.Wait(-1));
    EXPECT_EQ(keys.Read(), io::keys::Enter);
}

TEST(DoorKeys, AfterTheCarrierIsGoneTheWaitSleepsOnTheKeyboardAlone) {
    UiHarness h;
    StartCaller(h);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dos::SetLocalTerminalForTest(fds[0], -1, -1);  // a sysop at the keyboard, typing nothing yet
    DoorKeys keys;
    int passes = 0;
    keys.Supervise = [&] { ++passes; };
    h.HangUpCaller();
    EXPECT_FALSE(keys.Exhausted());
    // Each pass sleeps its full share: a wait of 300 ms has at most a few.
    EXPECT_FALSE(keys.Wait(300));
    EXPECT_LE(passes, 300 / DoorKeys::kPassMs + 2);
    ASSERT_EQ(write(fds[1], "s", 1), 1);
    EXPECT_EQ(keys.Read(), (Key{'s', 31, KeyOrigin::Local}));
    dos::SetLocalTerminalForTest(-1, -1, -1);
    close(fds[0]);
    close(fds[1]);
}

TEST(DoorKeys, AWaitForNothingRunsOut) {
    UiHarness h;
    StartCaller(h);
    DoorKeys keys;
    EXPECT_FALSE(keys.Wait(0));
    EXPECT_FALSE(keys.Wait(30));
}

TEST(DoorSink, PlainCallerGetsNoColourCodes) {
    UiHarness h;
    StartCaller(h, false);
    DoorSink sink;
    sink.SetColour(12, 1, false);
    sink.WriteLine("Red");
    sink.GotoXY(5, 5);  // no cursor moves without ANSI or AVATAR
    sink.Write("ab");
    sink.EraseBack('.');
    EXPECT_EQ(h.CallerBytes(), "Red\r\nab\b.\b");
    EXPECT_EQ(h.Text(1, 1, 3), "Red");
    EXPECT_EQ(h.Attr(1, 1), 0x1C);
    EXPECT_EQ(h.Text(1, 2, 2), "a.");
}

TEST(DoorSink, AnsiCallerGetsCursorMoves) {
    UiHarness h;
    StartCaller(h);
    DoorSink sink;
    sink.GotoXY(7, 3);
    sink.Write("x");
    EXPECT_EQ(h.CallerBytes(), "\x1b[3;7Hx");
    EXPECT_EQ(h.Char(7, 3), 'x');
}

TEST(DoorSink, AvatarCallerGetsAvatarCodes) {
    UiHarness h;
    StartCaller(h, false);
    Door().AvatarOn = true;
    DoorSink sink;
    sink.SetColour(15, 1, false);
    sink.GotoXY(2, 4);
    sink.Write("A");
    EXPECT_EQ(h.CallerBytes(), std::string("\x16\x01\x1F\x16\x08\x04\x02" "A"));
    EXPECT_EQ(h.Char(2, 4), 'A');
    EXPECT_EQ(h.Attr(2, 4), 0x1F);
}

TEST(DoorSession, TheHarnessStartsAndEndsWithAFreshRecord) {
    {
        UiHarness h;
        EXPECT_TRUE(Door().LocalMode);
        Door().AnsiOn = true;
        Door().Port = 3;
    }
    EXPECT_FALSE(Door().AnsiOn);
    EXPECT_EQ(Door().Port, 255);
}

}  // namespace
