// The renderer: what it sends to a terminal, checked byte by byte through a
// pipe, on a pseudo-terminal, and in a real terminal (tmux).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "dos/keyboard.h"
#include "dos/screen.h"
#include "dos/stdout.h"
#include "probelog.h"
#include "testsupport/fdread.h"
#include "testsupport/ptyrun.h"
#include "testsupport/testsupport.h"
#include "testsupport/tmux.h"

namespace {

bool Has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The renderer drawing into a pipe, in the C locale of the tests (CP437
// bytes as they are).
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        // Non-blocking, so that Sent() can find the pipe empty and return "" where a plain read
        // would wait forever.
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
        dos::ResetScreenForTest();
        // The middle descriptor receives the drawing. It is attached after the reset, so each test
        // begins with an unused screen and an empty pipe.
        dos::SetLocalTerminalForTest(-1, fds_[1], -1);
    }
    void TearDown() override {
        // Detached before the pipe is closed, so the renderer no longer holds a descriptor number
        // that a later open could reuse.
        dos::SetLocalTerminalForTest(-1, -1, -1);
        close(fds_[0]);
        close(fds_[1]);
    }
    // Empties the pipe, so each call returns only what was sent since the one before. Tests also
    // call it just to drop output they do not check.
    std::string Sent() { return testsupport::ReadAvailable(fds_[0]); }
    int fds_[2];
};

TEST_F(Renderer, NothingIsSentForAProgramThatNeverWrites) {
    dos::RefreshScreen();
    dos::ShutdownScreen();
    EXPECT_EQ(Sent(), "");
}

TEST_F(Renderer, LinesGoOutAsATeletypeWithoutClearingTheTerminal) {
    dos::ConWriteLine("ZAVPACK \xFE");
    std::string s = Sent();  // a line end is shown at once
    EXPECT_TRUE(Has(s, "ZAVPACK \xFE\r\n")) << s;
    EXPECT_FALSE(Has(s, "\x1b[2J"));
    // Without a line end nothing has to go out yet, hence the explicit refresh. The backspaces are
    // passed on as they are, and X overwrites the b.
    dos::ConWrite("abc\b\bX");
    dos::RefreshScreen();
    EXPECT_TRUE(Has(Sent(), "abc\b\bX"));
    dos::ConWrite("\r\n");
    dos::TextColor(14);
    dos::ConWrite("yellow");
    dos::RefreshScreen();
    // Colour 14 on the default black background: bright yellow is 93 and black is 40.
    EXPECT_TRUE(Has(Sent(), "\x1b[0;93;40myellow"));
}

TEST_F(Renderer, FullScreenOnceTheProgramMovesAround) {
    // Starts as a teletype; the clear and the cursor move below are what switch it to a full
    // screen.
    dos::ConWriteLine("line");
    Sent();
    dos::TextBackground(1);
    dos::TextColor(15);
    dos::ClrScr();
    dos::GotoXY(10, 3);
    dos::ConWrite("\xC9\xCD\xBB");
    dos::RefreshScreen();
    std::string s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[2J")) << "cleared once";
    EXPECT_TRUE(Has(s, "\x1b[?7l")) << "no autowrap while drawing";
    // White 15 on blue 1 becomes 97;44. The PC and ANSI palettes swap red and blue, so blue 1 is
    // ANSI colour 4.
    EXPECT_TRUE(Has(s, "\x1b[0;97;44m"));
    EXPECT_TRUE(Has(s, "\xC9\xCD\xBB"));
    // Three characters written from column 10 leave the cursor in column 13 of row 3. The sequence
    // gives the row first, the reverse of GotoXY.
    EXPECT_TRUE(Has(s, "\x1b[3;13H")) << "cursor after the text";

    dos::RefreshScreen();
    EXPECT_EQ(Sent(), "") << "nothing changed, nothing sent";

    dos::GotoXY(40, 20);
    dos::ConWrite("Q");
    dos::RefreshScreen();
    s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[20;40HQ")) << s;
    // The position and one letter take 9 bytes; the limit leaves room for a colour or cursor
    // sequence but not for a redrawn row.
    EXPECT_LT(s.size(), 40u) << "only the changed cell";
    EXPECT_FALSE(Has(s, "\x1b[2J"));
}

TEST_F(Renderer, DirectVideoWritesTurnATeletypeIntoAFullScreen) {
    dos::ConWriteLine("text");
    Sent();
    uint8_t* mem = dos::VideoMemory();
    // Two bytes per cell, character then attribute: row 10, column 5, both counted from 0, is cell
    // 805, so bytes 1610 and 1611. No console call announces the write, so the refresh has to find
    // it in the memory.
    mem[2 * (10 * 80 + 5)] = 'D';
    mem[2 * (10 * 80 + 5) + 1] = 0x4F;
    dos::RefreshScreen();
    std::string s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[2J"));
    EXPECT_TRUE(Has(s, "\x1b[0;97;41mD"));
    // The earlier line must be sent again, because the clear has wiped it from the terminal.
    EXPECT_TRUE(Has(s, "text"));
}

TEST_F(Renderer, CursorShapeAndBlink) {
    dos::ClrScr();
    // In a start line of 0x28 the bit 0x20 is set, which on a PC hides the cursor.
    dos::SetCursorShape(0x28, 7);
    // Blink is added as 128 and lands in the top bit of the attribute: 0x8C, sent as 5 for blink,
    // 91 for light red and 40 for black.
    dos::TextColor(12 + 128);
    dos::ConWrite("alarm");
    dos::RefreshScreen();
    std::string s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[0;5;91;40malarm"));
    EXPECT_TRUE(Has(s, "\x1b[?25l"));
    EXPECT_FALSE(Has(s, "\x1b[?25h")) << "hidden cursor";
    dos::SetCursorShape(0, 7);  // a block
    dos::RefreshScreen();
    s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[2 q"));
    EXPECT_TRUE(Has(s, "\x1b[?25h"));
}

// In video mode 7 the attribute no longer means colours: 0x70 is reverse, 0x01 underlined and 0x0F
// bright, and the expected sequences carry no colour numbers.
TEST_F(Renderer, MonochromeAttributes) {
    dos::SetBiosVideoMode(7);
    dos::ClrScr();
    dos::SetTextAttr(0x70);
    dos::ConWrite("rev");
    dos::SetTextAttr(0x01);
    dos::ConWrite("under");
    dos::SetTextAttr(0x0F);
    dos::ConWrite("bright");
    dos::RefreshScreen();
    std::string s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[0;7mrev"));
    EXPECT_TRUE(Has(s, "\x1b[0;4munder"));
    EXPECT_TRUE(Has(s, "\x1b[0;1mbright"));
}

TEST_F(Renderer, ShutdownGivesTheTerminalBackAndTakesItAgain) {
    dos::ClrScr();
    dos::ConWrite("hello");
    dos::RefreshScreen();
    Sent();
    dos::ShutdownScreen();
    std::string s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[0m"));
    EXPECT_TRUE(Has(s, "\x1b[?7h"));
    // "hello" stands in row 1, so the cursor is left at the start of row 2.
    EXPECT_TRUE(Has(s, "\x1b[2;1H")) << "the shell goes on below the text: " << s;
    dos::ShutdownScreen();
    EXPECT_EQ(Sent(), "") << "a second shutdown (exit handlers twice) sends nothing";
    dos::ConWrite(" again");  // a late exit handler's text
    dos::RefreshScreen();
    s = Sent();
    EXPECT_FALSE(Has(s, "\x1b[2J")) << "the last frame is still on the terminal";
    // "hello" fills columns 1 to 5. The blank in column 6 is already on the terminal, so drawing
    // starts at column 7 with "again".
    EXPECT_TRUE(Has(s, "\x1b[1;7H\x1b[0;37;40magain")) << "only what changed: " << s;
    EXPECT_TRUE(Has(s, "\x1b[?7l"));
    dos::ShutdownScreen();
    Sent();
    // Another program may have drawn over the terminal meanwhile, so the last frame cannot be
    // taken as still there and everything is sent again.
    dos::RedrawScreen();  // back from a DOS shell
    s = Sent();
    EXPECT_TRUE(Has(s, "\x1b[2J"));
    EXPECT_TRUE(Has(s, "hello again"));
}

// --- On a pseudo-terminal -----------------------------------------------------

TEST(RendererPty, Utf8LocaleDrawsGlyphsAndCLocaleRawBytes) {
    // The last byte, 0x01, is a control code with a picture in CP437. The UTF-8 run must show that
    // picture and the C run the letter O; sent raw, it would reach the terminal as a control
    // character.
    std::vector<std::string> steps{"c", "w:\\xC9\\xCD\\xBB \\xFE \\x01", "r"};
    auto u = ptyrun::Run(SCREENPROBE, steps, {}, ptyrun::WithEnv({{"LC_ALL", "C.UTF-8"}}));
    EXPECT_EQ(u.exitCode, 0);
    EXPECT_TRUE(Has(u.output, "\u2554\u2550\u2557 \u25A0 \u263A")) << u.output;
    auto c = ptyrun::Run(SCREENPROBE, steps, {}, ptyrun::WithEnv({{"LC_ALL", "C"}}));
    EXPECT_TRUE(Has(c.output, "\xC9\xCD\xBB \xFE O")) << "control pictures as ASCII look-alikes";
}

TEST(RendererPty, StandardOutputOnATerminalGoesOntoTheScreen) {
    testsupport::TempDir dir;
    auto r = ptyrun::Run(SCREENPROBE, {"S:\\xFE first", "s:second", "dump:" + (dir / "d").string()}, {});
    size_t first = r.output.find("\xFE first\r");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("second", first), std::string::npos) << r.output;
    std::string d = testsupport::ReadFile(dir / "d");
    // The first 7 cells as pairs of character and attribute 7, 14 bytes in all. The letter f is
    // written as \x66 because an f straight after \x07 would be read as a further hex digit.
    EXPECT_EQ(d.substr(0, 2 * 7), std::string("\xFE\x07 \x07\x66\x07i\x07r\x07s\x07t\x07", 14));
    // The cursor follows the screen bytes, counted from 0: the six letters of "second" in the
    // second row leave it at column 6, row 1.
    EXPECT_EQ(d.substr(dos::kScreenBytes), "6,1");
}

TEST(RendererPty, SignalRestoresTheTerminal) {
    termios during{}, after{};
    bool gotDuring = false;
    int status = 0;
    ptyrun::Options o;
    o.afterTyping = [&](pid_t pid, int master) {
        // The program waits for a key in raw mode; then it is told to stop.
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        // Read before the signal is sent, while the program is still waiting for its key.
        gotDuring = slave >= 0 && tcgetattr(slave, &during) == 0;
        kill(pid, SIGTERM);
        // Waits for the end here, so that the settings read next are those the program left
        // behind. This also collects the child, so the test uses this status and not the exit code
        // from ptyrun.
        waitpid(pid, &status, 0);
        if (slave >= 0) {
            tcgetattr(slave, &after);
            close(slave);
        }
    };
    auto r = ptyrun::Run(SCREENPROBE, {"c", "w:waiting", "k:1"}, {}, o);
    ASSERT_TRUE(gotDuring);
    // The program must die by the signal and not exit with a code, so that its parent can tell
    // what ended it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ends by the signal";
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while reading keys";
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << "restored";
    EXPECT_TRUE(Has(r.output, "\x1b[?25h")) << "cursor shown again";
    EXPECT_TRUE(Has(r.output, "\x1b[?7h")) << "autowrap back on";
}

TEST(RendererPty, AStopRequestLeavesTheProgramWorking) {
    // The program here leads its own session, so the system discards the
    // stop itself; what matters is that the handler hands the terminal back,
    // lets the stop happen, and afterwards the program reads keys in raw mode
    // again without spinning.
    const std::string handBack = "\x1b[0m\x1b[?25h\x1b[?7h", drawnAnew = "\x1b[2J";
    bool handedBack = false, redrawn = false;
    std::string seen;
    termios resumed{};
    ptyrun::Options o;
    o.afterTyping = [&](pid_t pid, int master) {
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        // The continue signal is sent once the stop was handled (sent at
        // once, it would discard the stop still pending).
        kill(pid, SIGTSTP);
        // Looks for the clear only after the hand-back sequence. The program's first drawing may
        // contain a clear too, and finding that one would let the continue signal go out too
        // early.
        seen = testsupport::ReadUntil(master, [&](const std::string& s) {
                         const size_t at = s.find(handBack);
                         return at != std::string::npos && s.find(drawnAnew, at) != std::string::npos;
                     }).bytes;
        handedBack = Has(seen, handBack);
        kill(pid, SIGCONT);
        // The earlier read has already taken its bytes from the terminal, so the clear found here
        // belongs to the continue.
        redrawn = Has(testsupport::ReadUntil(master, [&](const std::string& s) { return Has(s, drawnAnew); }).bytes,
                      drawnAnew);
        if (slave >= 0) {
            // Taken before the key is sent, while the program is still waiting and has to be in
            // raw mode.
            tcgetattr(slave, &resumed);
            close(slave);
        }
        // Ends the wait of "k:1"; without a key the program would never finish.
        ASSERT_EQ(write(master, "q", 1), 1);
    };
    testsupport::TempDir dir;
    // One "P" stands on each side of the wait for a key, so the second count covers the time of
    // the two signals.
    auto r = ptyrun::Run(SCREENPROBE, {"c", "w:waiting", "P", "k:1", "P", "keylog:" + (dir / "k").string()}, {}, o);
    EXPECT_TRUE(handedBack) << "the terminal handed back at the stop: " << testing::PrintToString(seen);
    EXPECT_TRUE(redrawn) << "the screen drawn anew when continued";
    EXPECT_EQ(resumed.c_lflag & (ICANON | ECHO), 0u) << "raw again";
    EXPECT_EQ(r.exitCode, 0);
    std::string log = testsupport::ReadFile(dir / "k");
    // Takes the counts out of the log as well, so that only the key remains: 113 is "q" and 16 its
    // scan code.
    const std::vector<uint64_t> polls = probelog::TakePollCounts(log);
    EXPECT_EQ(log, "113,16;");
    ASSERT_EQ(polls.size(), 2u);
    // A few calls for each signal that interrupted the wait; a spinning
    // read would make thousands.
    EXPECT_GE(polls[1], 1u);
    EXPECT_LE(polls[1], 20u) << "the read must not spin";
}

// --- A remote session's line is never the local screen or keyboard ------------

TEST(CallerLine, APseudoTerminalThatIsTheCallersLineIsLeftAlone) {
    testsupport::TempDir dir;
    auto r = ptyrun::Run(SCREENPROBE,
                         {"caller:0,1", "c", "w:local only", "r", "K", "t:100", "keylog:" + (dir / "k").string()},
                         {{"x", 50}}, [] {
                             ptyrun::Options o;
                             // The program must show nothing on this terminal, so waiting for
                             // output before typing would be waiting for something that should not
                             // come.
                             o.waitForOutput = false;
                             return o;
                         }());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.find("local only"), std::string::npos) << r.output;
    EXPECT_EQ(testsupport::ReadFile(dir / "k"), "none?F") << "the caller's keys are not local keys";
}

TEST(CallerLine, NoPlainCopyOntoTheCallersStandardOutput) {
    // Descriptors 0 and 1 are declared the caller's. The console line must then vanish, while the
    // program's own standard output still goes there.
    auto r = testsupport::Run(SCREENPROBE, {"caller:0,1", "l:local only", "S:program output"});
    EXPECT_EQ(r.out, "program output\n");
}

TEST(CallerLine, EndOfLocalInputIsNoKeyInARemoteSession) {
    dos::SetLocalTerminalForTest(-1, -1, -1);
    // Even without real descriptors this call makes the session a remote one, and missing local
    // input then means no key instead of an endless Enter.
    dos::SetCallerLine(-1, -1);
    EXPECT_FALSE(dos::PeekBiosKey().has_value());
    EXPECT_FALSE(dos::WaitForKey(20));
    // Setting the local terminal also ends the remote session, as the next check shows. It must
    // stay at the end, or later tests in this process would run as remote ones.
    dos::SetLocalTerminalForTest(-1, -1, -1);
    EXPECT_TRUE(dos::PeekBiosKey().has_value()) << "a local session again: endless Enter";
}

// --- In a real terminal -------------------------------------------------------

class Tmux : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp, so tmux_ stays empty, and the test body, which uses it
        // unchecked, is not run.
        if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        // Named after the running test, so that two tests of this fixture do not share a session.
        tmux_.emplace(std::string("zavtest-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void Start(const std::string& shellCommand) { tmux_->Start(shellCommand); }
    std::string CaptureUntil(const std::string& want, bool escapes) { return tmux_->CaptureUntil(want, escapes); }
    std::optional<testsupport::TmuxSession> tmux_;
};

TEST_F(Tmux, TeletypeLinesFollowTheShellsOwnOutput) {
    Start("echo from-the-shell; " + std::string(SCREENPROBE) +
          " 'S:\\xFE ZAVCLEAN 1.0' 'S:\\xFE 3 files removed'; echo shell-again");
    std::string pane = CaptureUntil("shell-again", false);
    // The four lines must follow each other directly: the program neither clears the pane nor adds
    // an empty line before the shell goes on.
    EXPECT_TRUE(Has(pane, "from-the-shell\n\u25A0 ZAVCLEAN 1.0\n\u25A0 3 files removed\nshell-again")) << pane;
}

TEST_F(Tmux, FullScreenBoxInColours) {
    // The attributes are decimal: 30 is 0x1E, yellow on blue, and 79 is 0x4F, white on red. The
    // wait for a key keeps the box on the screen while it is captured.
    Start(std::string(SCREENPROBE) +
          " a:30 c g:3,2 'w:\\xC9\\xCD\\xCD\\xCD\\xBB' g:3,3 'w:\\xBA' a:79 'w:\\xFEok' a:30 'w:\\xBA'"
          " g:3,4 'w:\\xC8\\xCD\\xCD\\xCD\\xBC' k:1 l:done");
    // The lower right corner is written last, so once it is visible the whole box is there. Column
    // 3 accounts for the two blanks before each row.
    std::string plain = CaptureUntil("\u255D", false);
    EXPECT_TRUE(Has(plain, "\n  \u2554\u2550\u2550\u2550\u2557")) << plain;
    EXPECT_TRUE(Has(plain, "\n  \u2551\u25A0ok\u2551")) << plain;
    EXPECT_TRUE(Has(plain, "\n  \u255A\u2550\u2550\u2550\u255D")) << plain;
    std::string coloured = CaptureUntil("\u255D", true);
    // Yellow on blue for the frame, white on red for the text.
    EXPECT_TRUE(Has(coloured, "\x1b[93m\x1b[44m")) << coloured;
    EXPECT_TRUE(Has(coloured, "\x1b[97m\x1b[41m\u25A0ok")) << coloured;
    // "done" is written only after the wait for a key has ended, so seeing it proves that the key
    // arrived.
    tmux_->SendKeys("Enter");
    std::string after = CaptureUntil("done", false);
    EXPECT_TRUE(Has(after, "done")) << "the key reached the program: " << after;
}

}  // namespace
