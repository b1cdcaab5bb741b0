// The session supervision in process: the clock is set through the platform
// layer and moved by a key source between the passes of a wait, so the time
// limit and inactivity are tested without waiting for them; the ends of the
// session run in a child process, whose exit code is the session's.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <variant>

#include "dos/clock.h"
#include "dos/runtime.h"
#include "dos/screen.h"
#include "testsupport/harness.h"
#include "testsupport/testsupport.h"
#include "zav/door.h"
#include "zav/door_input.h"
#include "zav/door_keys.h"
#include "zav/door_supervision.h"
#include "zav/screenimage.h"

namespace {

using namespace zav;
using io::Key;
using io::KeyOrigin;
using testsupport::UiHarness;

dos::DateTime At(int hour, int minute, int second) {
    return testsupport::Moment(2026, 12, 20, hour, minute, second);
}

// Keys and clock moves in the order a test scripts them: a wait that finds
// a clock move sets the clock and reports no key, so the next pass of the
// supervision sees the new time.
class ScriptedKeys final : public io::KeySource {
public:
    using Step = std::variant<Key, dos::DateTime>;
    void Then(Key k) { steps_.push_back(k); }
    void Then(const dos::DateTime& t) { steps_.push_back(t); }
    void Type(const std::string& s) {
        for (char c : s) Then(io::KeyOf(uint8_t(c)));
    }

    Key Read() override {
        if (!Wait(0)) return io::keys::Enter;
        Key k = std::get<Key>(steps_.front());
        steps_.pop_front();
        return k;
    }
    bool Wait(int) override {
        if (steps_.empty()) return true;
        if (auto* t = std::get_if<dos::DateTime>(&steps_.front())) {
            dos::SetClockForTest(*t);
            steps_.pop_front();
            return false;
        }
        return true;
    }
    bool Exhausted() const override { return steps_.empty(); }
    std::optional<Key> Peek() override {
        if (steps_.empty() || !std::holds_alternative<Key>(steps_.front())) return std::nullopt;
        return std::get<Key>(steps_.front());
    }

private:
    std::deque<Step> steps_;
};

struct Supervised {
    Supervised() {
        InstallSupervision();
        io::SetKeys(&keys);
    }
    ~Supervised() {
        io::SetKeys(nullptr);
        dos::SetClockForTest(std::nullopt);
    }
    ScriptedKeys keys;
};

// Runs the body in a child; its standard output carries what the body
// printed and the local screen's rows at the end (from an exit handler).
testsupport::ChildResult RunSession(const std::function<void()>& body) {
    return testsupport::RunInChild([&] {
        dos::AddExitHandler([] {
            std::string screen;
            for (int row = 1; row <= dos::kScreenRows; ++row) {
                for (int col = 1; col <= dos::kScreenCols; ++col)
                    screen += char(dos::VideoMemory()[2 * ((row - 1) * 80 + col - 1)]);
                screen += '\n';
            }
            std::fputs(screen.c_str(), stdout);
            std::fflush(stdout);
        });
        body();
        std::exit(0);
    });
}

size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST(TimeLimit, NinetyMinutesAt2300EndsAt0030) {
    UiHarness h;
    dos::SetClockForTest(At(23, 0, 0));
    SetTimeLimit(90);
    EXPECT_EQ(Door().SessionEnd.hour, 0);
    EXPECT_EQ(Door().SessionEnd.minute, 30);
    EXPECT_EQ(MinutesLeft(), 90);
    EXPECT_EQ(MinutesLeft(Door().SessionEnd, At(23, 59, 30)), 31);
    EXPECT_EQ(MinutesLeft(Door().SessionEnd, At(0, 29, 59)), 1);
    EXPECT_EQ(MinutesLeft(Door().SessionEnd, At(0, 30, 0)), 0);
    Door().TimeLimitOn = false;
    EXPECT_EQ(MinutesLeft(), -1);
    dos::SetClockForTest(std::nullopt);
}

TEST(TimeLimit, WarningOnceAndAgainAfterUpArrow) {
    UiHarness h;
    Supervised s;
    Door().InactivitySeconds = 3600;  // the waits here span minutes
    dos::SetClockForTest(At(12, 0, 0));
    SetTimeLimit(5);  // ends 12:05
    s.keys.Then(At(12, 3, 0));  // 2 minutes left: the warning
    s.keys.Then(At(12, 3, 10));
    s.keys.Type("a");
    s.keys.Then(At(12, 3, 20));  // still 2: no second warning
    s.keys.Type("b");
    s.keys.Then(io::keys::Up);   // 3 minutes left: warned no more
    s.keys.Then(At(12, 4, 0));   // 2 left again: the warning again
    s.keys.Type("c");
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(Count(h.Screen(), "*WARNING* Two minutes remaining."), 1u);
    EXPECT_EQ(h.Text(1, 1, 9), "*WARNING*");  // the bell rings, it takes no cell
    EXPECT_EQ(h.Attr(1, 1), 0x84);  // red, blinking
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_EQ(Count(h.Screen(), "Two minutes remaining."), 1u);
    EXPECT_EQ(GetKey(), 'c');
    EXPECT_EQ(Count(h.Screen(), "Two minutes remaining."), 2u);
    EXPECT_EQ(Door().CurFg, 7);  // the colour is put back
}

TEST(TimeLimit, DownArrowWarnsAtThreeAndEndsAtOne) {
    UiHarness h;
    dos::SetClockForTest(At(12, 0, 0));
    SetTimeLimit(3);
    RemoveMinute();
    EXPECT_TRUE(Door().TimeWarned);
    EXPECT_NE(h.Screen().find("*WARNING* Two minutes remaining."), std::string::npos);

    auto r = RunSession([] {
        dos::SetClockForTest(At(12, 0, 0));
        SetTimeLimit(1);
        Door().TimeWarned = true;
        RemoveMinute();
    });
    EXPECT_EQ(r.exitCode, 5);
    dos::SetClockForTest(std::nullopt);
}

TEST(TimeLimit, RunsOutDuringAKeyWait) {
    UiHarness h;
    auto r = RunSession([] {
        static Supervised s;
        dos::SetClockForTest(At(23, 59, 0));
        SetTimeLimit(3);  // ends 00:02 the next day
        s.keys.Then(At(0, 0, 30));
        s.keys.Then(At(0, 2, 0));
        s.keys.Type("never");
        GetKey();
    });
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(Count(r.out, "Two minutes remaining."), 1u);
}

TEST(Inactivity, WarningAfterTwoThirdsEndAfterAll) {
    UiHarness h;
    auto r = RunSession([] {
        static Supervised s;
        s.keys.Type("x");  // the first wait ends; the second begins at 10:00:00
        s.keys.Then(At(10, 1, 59));
        s.keys.Then(At(10, 2, 0));
        s.keys.Then(At(10, 2, 59));
        s.keys.Then(At(10, 3, 0));
        s.keys.Type("never");
        dos::SetClockForTest(At(10, 0, 0));
        GetKey();
        std::printf("first key\n");
        GetKey();
    });
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("first key"), std::string::npos);
    EXPECT_EQ(Count(r.out, "*WARNING* You will be disconnected for inactivity very soon."), 1u);
}

TEST(Inactivity, EveryKeyWaitStartsTheCountAgainAcrossMidnight) {
    UiHarness h;
    Supervised s;
    dos::SetClockForTest(At(23, 59, 0));
    s.keys.Then(At(0, 1, 0));  // 120 s: the warning
    s.keys.Type("a");
    s.keys.Then(At(0, 2, 30));  // 90 s into the next wait: nothing
    s.keys.Type("b");
    EXPECT_EQ(ActivitySecond(At(0, 1, 0)), uint16_t(24 * 3600 + 60));  // modulo 65536
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(Count(h.Screen(), "for inactivity"), 1u);
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_EQ(Count(h.Screen(), "for inactivity"), 1u);
}

TEST(Carrier, LostWhenTheCallerHangsUp) {
    UiHarness h;
    h.ConnectCaller();
    Door().FossilPresent = true;
    Door().LocalMode = false;
    OpenPort(0);
    h.HangUpCaller();
    auto r = RunSession([] {
        InstallSupervision();
        static DoorKeys keys;
        keys.Supervise = SuperviseKeyWait;
        io::SetKeys(&keys);
        GetKey();
    });
    EXPECT_EQ(r.exitCode, 4);
}

TEST(Carrier, ALocalSessionNeverEndsOnCarrier) {
    UiHarness h;
    Door().FossilPresent = true;
    InstallSupervision();
    for (int i = 0; i < 25; ++i) KitPoll();  // the check runs on every tenth
    h.Type("k");
    EXPECT_EQ(GetKey(), 'k');
}

TEST(SysopKeys, AltHAndAltXEndWithCode2) {
    for (char letter : {'H', 'X'}) {
        UiHarness h;
        h.Press(io::keys::Alt(letter));
        auto r = RunSession([] {
            InstallSupervision();
            GetKey();
        });
        EXPECT_EQ(r.exitCode, 2) << letter;
    }
}

TEST(SysopKeys, HooksCanBeReplacedAndKeysSwitchedOff) {
    UiHarness h;
    int calls = 0;
    Door().SysopKeyHooks[0x1E] = [&] { ++calls; };  // Alt-A
    EXPECT_EQ(Door().SysopKeyHooks.size(), 38u);
    HandleSysopKey(0x1E);
    Door().SysopKeysOn = false;
    HandleSysopKey(0x1E);
    HandleSysopKey(scan::AltX);  // ignored too
    EXPECT_EQ(calls, 1);
}

TEST(SysopKeys, DuringOutputThePollTakesThem) {
    UiHarness h;
    InstallSupervision();
    SetTimeLimit(10);
    const int before = Door().SessionEnd.hour * 60 + Door().SessionEnd.minute;
    h.Press(io::keys::Up);
    h.Type("q");
    WriteText("some output");
    EXPECT_EQ((Door().SessionEnd.hour * 60 + Door().SessionEnd.minute) % 1440, (before + 1) % 1440);
    EXPECT_EQ(h.Keys().Pending(), 1u);  // the ordinary key stays for the next wait
}

TEST(HotKeys, StopTheOutput) {
    UiHarness h;
    InstallSupervision();
    Door().HotKeyWatch = true;
    Door().HotKeySet.set('S');
    h.Type("s");
    WriteText("ab");
    EXPECT_TRUE(Door().OutputAborted);
    EXPECT_EQ(Door().HotKey, 'S');
}

TEST(StatusBar, TokensAndFunctionKeys) {
    const dos::DateTime t = At(14, 5, 0);
    EXPECT_EQ(StatusBarLine("at *time!", t, 9), "at  2:05pm!");
    EXPECT_EQ(StatusBarLine("Time:*Mn left", t, 42), "Time:42  left");
    EXPECT_EQ(StatusBarLine("*MN", t, 7), "7   ");

    UiHarness h;
    dos::SetClockForTest(t);
    SetTimeLimit(30);
    Door().StatusBarOn = true;
    Door().StatusBars[2] = {"bar three *MN here", "second line *TIME"};
    DrawStatusBar();
    EXPECT_EQ(h.Text(1, 24, 13), "             ");  // bar 1 is empty
    HandleSysopKey(0x3D);  // F3
    EXPECT_EQ(Door().StatusBarNumber, 3);
    EXPECT_EQ(h.Text(1, 24, 18), "bar three 30  here");
    EXPECT_EQ(h.Text(1, 25, 19), "second line  2:05pm");
    EXPECT_EQ(h.Attr(1, 24), 0x1F);  // white on blue
    EXPECT_EQ(h.Attr(80, 25), 0x1F);
    WriteLine("text");  // the text window stops above the bars
    for (int i = 0; i < 30; ++i) WriteLine("more");
    EXPECT_EQ(h.Text(1, 24, 9), "bar three");
    HandleSysopKey(0x3E);  // F4: the kit's own help
    EXPECT_EQ(h.Text(1, 24, 11), "Sysop Keys:");
    EXPECT_EQ(h.Char(14, 25), 24);
    dos::SetClockForTest(std::nullopt);
}

TEST(StatusBar, NeverShownWhenOff) {
    UiHarness h;
    HandleSysopKey(0x3B);
    EXPECT_EQ(h.Text(1, 24, 80), std::string(80, ' '));
    EXPECT_EQ(h.Attr(1, 24), 0x07);
}

TEST(Chat, ALocalChatSendsNothingAndKeepsItsColour) {
    UiHarness h;
    h.Press(io::keys::F(10));
    h.Type("hi there\r" "\x1b" "z");
    EXPECT_EQ(GetKey(), 'z');
    const std::string screen = h.Screen();
    EXPECT_NE(screen.find("Hi, chat mode has been entered."), std::string::npos);
    EXPECT_NE(screen.find("Press ESC to exit chat mode."), std::string::npos);
    EXPECT_NE(screen.find("hi there"), std::string::npos);
    EXPECT_NE(screen.find("Chat Mode Over."), std::string::npos);
    EXPECT_EQ(Door().CurFg, 7);
    EXPECT_FALSE(Door().InChat);
}

// The sysop's Esc at the local keyboard, once the caller's "yo" was echoed.
struct EscAfterCaller final : io::KeySource {
    explicit EscAfterCaller(UiHarness& h) : h(h) {}
    UiHarness& h;
    bool sent = false;
    bool Ready() { return !sent && h.CallerBytes().find("yo") != std::string::npos; }
    Key Read() override {
        sent = true;
        return io::keys::Esc;
    }
    bool Wait(int) override { return Ready(); }
    bool Exhausted() const override { return false; }
    std::optional<Key> Peek() override {
        if (!Ready()) return std::nullopt;
        return io::keys::Esc;
    }
};

// A chat in which the caller types "yo" and the sysop then ends it: what
// the caller's terminal got.
std::string CallersChat(UiHarness& h, bool ansi) {
    h.ConnectCaller();
    Door().FossilPresent = true;
    Door().LocalMode = false;
    Door().AnsiOn = ansi;
    OpenPort(0);
    EscAfterCaller local(h);
    DoorKeys keys(local);
    io::SetKeys(&keys);
    h.CallerTypes("yo");
    Chat();
    io::SetKeys(nullptr);
    return h.CallerBytes();
}

TEST(Chat, BothSidesInTheirColoursForAnAnsiCaller) {
    UiHarness h;
    const std::string bytes = CallersChat(h, true);
    EXPECT_NE(bytes.find("\x1b[0;1;31;40m\r\nHi, chat mode has been entered.\r\n\x1b[0;36;40m"),
              std::string::npos);
    EXPECT_EQ(bytes.find("Press ESC"), std::string::npos);
    EXPECT_NE(bytes.find("yo"), std::string::npos);
    EXPECT_NE(bytes.find("Chat Mode Over."), std::string::npos);
}

TEST(Chat, APlainCallerGetsNoColourCodes) {
    UiHarness h;
    const std::string bytes = CallersChat(h, false);
    EXPECT_EQ(bytes, "\r\nHi, chat mode has been entered.\r\nyo\r\nChat Mode Over.\r\n");
}

TEST(Chat, WordsWrapAtColumn77) {
    UiHarness h;
    h.Type(std::string(70, 'a') + " wrapping\x1b");
    Chat();
    // The word that reached column 77 went to the next line whole.
    EXPECT_EQ(h.Row(4), std::string(70, 'a') + std::string(10, ' '));
    EXPECT_EQ(h.Row(5).substr(0, 9), "wrapping ");
}

}  // namespace
