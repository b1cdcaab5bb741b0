// Keys: terminal byte sequences to BIOS pairs, keys piped in from a file,
// a real terminal with its Esc wait, and the end of input.
#include "dos/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "../src/keydecode.h"
#include "dos/screen.h"
#include "probelog.h"
#include "testsupport/ptyrun.h"
#include "testsupport/testsupport.h"

namespace {

using dos::keys::Decoded;
using dos::keys::DecodeKey;
using dos::keys::DecodeOptions;

struct Row {
    const char* name;
    std::string bytes;
    int ch, scan;
    size_t used;
};

// Sequences as xterm, the Linux console, tmux/screen and rxvt send them.
TEST(KeyDecode, SequencesBecomeBiosPairs) {
    const Row rows[] = {
        {"Up", "\x1b[A", 0, 72, 3},          {"Down", "\x1b[B", 0, 80, 3},
        {"Right", "\x1b[C", 0, 77, 3},       {"Left", "\x1b[D", 0, 75, 3},
        {"Up (application)", "\x1bOA", 0, 72, 3},
        {"Home", "\x1b[H", 0, 71, 3},        {"End", "\x1b[F", 0, 79, 3},
        {"Home (vt)", "\x1b[1~", 0, 71, 4},  {"End (vt)", "\x1b[4~", 0, 79, 4},
        {"Home (rxvt)", "\x1b[7~", 0, 71, 4}, {"End (rxvt)", "\x1b[8~", 0, 79, 4},
        {"Home (app)", "\x1bOH", 0, 71, 3},  {"End (app)", "\x1bOF", 0, 79, 3},
        {"Ins", "\x1b[2~", 0, 82, 4},        {"Del", "\x1b[3~", 0, 83, 4},
        {"PgUp", "\x1b[5~", 0, 73, 4},       {"PgDn", "\x1b[6~", 0, 81, 4},
        {"F1", "\x1bOP", 0, 59, 3},          {"F4", "\x1bOS", 0, 62, 3},
        {"F1 (vt)", "\x1b[11~", 0, 59, 5},   {"F5", "\x1b[15~", 0, 63, 5},
        {"F6", "\x1b[17~", 0, 64, 5},        {"F10", "\x1b[21~", 0, 68, 5},
        {"F11", "\x1b[23~", 0, 133, 5},      {"F12", "\x1b[24~", 0, 134, 5},
        {"F1 (linux)", "\x1b[[A", 0, 59, 4}, {"F5 (linux)", "\x1b[[E", 0, 63, 4},
        {"Shift+F1", "\x1b[1;2P", 0, 84, 6}, {"Ctrl+F2", "\x1b[1;5Q", 0, 95, 6},
        {"Alt+F10", "\x1b[21;3~", 0, 113, 7}, {"Shift+F10", "\x1b[21;2~", 0, 93, 7},
        {"Ctrl+Left", "\x1b[1;5D", 0, 115, 6}, {"Ctrl+Right", "\x1b[1;5C", 0, 116, 6},
        {"Ctrl+Home", "\x1b[1;5H", 0, 119, 6}, {"Ctrl+End", "\x1b[1;5F", 0, 117, 6},
        {"Ctrl+PgUp", "\x1b[5;5~", 0, 132, 6}, {"Ctrl+PgDn", "\x1b[6;5~", 0, 118, 6},
        {"Alt+Up", "\x1b[1;3A", 0, 152, 6},  {"Shift+Up", "\x1b[1;2A", 0, 72, 6},
        {"Shift+Tab", "\x1b[Z", 0, 15, 3},
        {"Alt+A", "\x1b" "a", 0, 30, 2},     {"Alt+Z (shifted)", "\x1bZ", 0, 44, 2},
        {"Alt+X", "\x1bx", 0, 45, 2},        {"Alt+1", "\x1b" "1", 0, 120, 2},
        {"Alt+0", "\x1b" "0", 0, 129, 2},    {"Alt+-", "\x1b-", 0, 130, 2},
        {"Alt+=", "\x1b=", 0, 131, 2},
        {"Esc Esc", "\x1b\x1b", 27, 1, 1},   {"Esc then Enter", "\x1b\r", 27, 1, 1},
        {"Enter", "\r", 13, 28, 1},          {"Ctrl+Enter is Ctrl+J", "\n", 10, 28, 1},
        {"Backspace (BS)", "\b", 8, 14, 1},  {"Backspace (DEL)", "\x7f", 8, 14, 1},
        {"Tab", "\t", 9, 15, 1},             {"Ctrl+A", "\x01", 1, 30, 1},
        {"Ctrl+X", "\x18", 24, 45, 1},       {"Ctrl+Y", "\x19", 25, 21, 1},
        {"Ctrl+C", "\x03", 3, 46, 1},        {"Ctrl+Z", "\x1a", 26, 44, 1},
        {"Ctrl+@", std::string(1, '\0'), 0, 3, 1},
        {"a", "a", 'a', 30, 1},              {"Q", "Q", 'Q', 16, 1},
        {"space", " ", ' ', 57, 1},          {"7", "7", '7', 8, 1},
        {"~", "~", '~', 41, 1},              {"rest stays", "xy", 'x', 45, 1},
    };
    DecodeOptions o;
    for (const Row& r : rows) {
        Decoded d = DecodeKey(r.bytes, false, o);
        ASSERT_EQ(d.kind, Decoded::kKey) << r.name;
        EXPECT_EQ(d.key.ch, r.ch) << r.name;
        EXPECT_EQ(d.key.scan, r.scan) << r.name;
        EXPECT_EQ(d.used, r.used) << r.name;
    }
}

TEST(KeyDecode, UnfinishedSequencesWaitThenCountAsWhatTheyAre) {
    DecodeOptions o;
    for (std::string partial : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[["}) {
        EXPECT_EQ(DecodeKey(partial, false, o).kind, Decoded::kNeedMore) << partial.size();
    }
    // After the wait: a lone ESC is Esc; ESC [ is Esc and then '['; ESC O is Alt+O.
    Decoded esc = DecodeKey("\x1b", true, o);
    EXPECT_EQ(esc.kind, Decoded::kKey);
    EXPECT_EQ(esc.key.ch, 27);
    EXPECT_EQ(esc.key.scan, 1);
    Decoded bracket = DecodeKey("\x1b[", true, o);
    EXPECT_EQ(bracket.key.ch, 27);
    EXPECT_EQ(bracket.used, 1u);
    Decoded altO = DecodeKey("\x1bO", true, o);
    EXPECT_EQ(altO.key.ch, 0);
    EXPECT_EQ(altO.key.scan, 24);
    EXPECT_EQ(DecodeKey("\x1b[1;5", true, o).kind, Decoded::kSkip);
}

TEST(KeyDecode, UnknownSequencesAreSkippedWhole) {
    DecodeOptions o;
    struct {
        std::string bytes;
        size_t used;
    } rows[] = {
        {"\x1b[99~x", 5},      // no such key
        {"\x1b[<0;3;4Mx", 9}, // a mouse report
        {"\x1b[?1;2cx", 7},    // a device attribute answer
        {"\x1bOzx", 3},
        {"\x1b[12\rx", 4},     // broken off: the CR is a key of its own
    };
    for (auto& r : rows) {
        Decoded d = DecodeKey(r.bytes, false, o);
        EXPECT_EQ(d.kind, Decoded::kSkip) << r.bytes;
        EXPECT_EQ(d.used, r.used) << r.bytes;
    }
    EXPECT_EQ(DecodeKey(std::string("\x1b[") + std::string(40, '1'), false, o).kind, Decoded::kSkip)
        << "an endless sequence does not hold the keyboard";
}

TEST(KeyDecode, Utf8AndCp437Input) {
    DecodeOptions utf8{.utf8 = true};
    DecodeOptions raw{};
    Decoded e = DecodeKey("\xC3\xA9", false, utf8);  // é
    EXPECT_EQ(e.key.ch, 130);
    EXPECT_EQ(e.key.scan, 0);
    EXPECT_EQ(e.used, 2u);
    EXPECT_EQ(DecodeKey("\xE2\x96\xA0", false, utf8).key.ch, 254);
    EXPECT_EQ(DecodeKey("\xE2\x82\xAC", false, utf8).key.ch, '?') << "no euro in CP437";
    EXPECT_EQ(DecodeKey("\xC3", false, utf8).kind, Decoded::kNeedMore);
    EXPECT_EQ(DecodeKey("\xC3", true, utf8).key.ch, '?');
    EXPECT_EQ(DecodeKey("\x82", false, raw).key.ch, 130) << "C locale: CP437 as it is";
}

TEST(KeyDecode, LineFeedFromAFileIsEnter) {
    DecodeOptions file{.lfIsEnter = true};
    Decoded d = DecodeKey("\n", false, file);
    EXPECT_EQ(d.key.ch, 13);
    EXPECT_EQ(d.key.scan, 28);
}

// --- Whole keyboard, in this process ---------------------------------------

class Keys : public ::testing::Test {
protected:
    void SetUp() override { dos::SetLocalTerminalForTest(-1, -1, -1); }
};

TEST_F(Keys, PushedKeysThenEndlessEnter) {
    dos::PushKeysForTest("a\x1b[Bz", 5);
    auto peek = dos::PeekBiosKey();
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->ch, 'a');
    EXPECT_EQ(dos::ReadBiosKey().ch, 'a') << "peek leaves the key";
    // Turbo Pascal's ReadKey: 0, then the scan code of an extended key.
    EXPECT_TRUE(dos::KeyPressed());
    EXPECT_EQ(dos::ReadKey(), 0);
    EXPECT_TRUE(dos::KeyPressed());
    EXPECT_EQ(dos::ReadKey(), 80);
    EXPECT_EQ(dos::ReadKey(), 'z');
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(dos::WaitForKey(1000));
        dos::BiosKey k = dos::ReadBiosKey();
        EXPECT_EQ(k.ch, 13);
        EXPECT_EQ(k.scan, 28);
    }
}

// --- Keys from a pipe and from a terminal ----------------------------------------

std::string KeyLog(const std::vector<std::string>& steps, const std::optional<std::string>& input,
                   const std::map<std::string, std::string>& env = {}) {
    testsupport::TempDir dir;
    std::vector<std::string> args = steps;
    args.push_back("keylog:" + (dir / "keys").string());
    testsupport::RunOptions o;
    o.input = input;
    o.env = env;
    auto r = testsupport::Run(SCREENPROBE, args, o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::ReadFile(dir / "keys");
}

TEST(PipedKeys, BytesFromStandardInputAreKeys) {
    EXPECT_EQ(KeyLog({"k:6"}, std::string("ab\x1b[A\r\x7f")), "97,30;98,48;0,72;13,28;8,14;13,28;");
    // From a file CR LF is one Enter and LF alone is Enter too.
    EXPECT_EQ(KeyLog({"k:4"}, std::string("y\r\nn\n")), "121,21;13,28;110,49;13,28;");
    // A UTF-8 locale reads UTF-8; the C locale reads CP437 bytes.
    EXPECT_EQ(KeyLog({"k:1"}, std::string("\xC3\xA4"), {{"LC_ALL", "C.UTF-8"}}), "132,0;");
    EXPECT_EQ(KeyLog({"k:1"}, std::string("\x84")), "132,0;");
}

TEST(PipedKeys, EndOfInputAnswersEnter) {
    // No standard input at all, or input that ran out.
    EXPECT_EQ(KeyLog({"k:3"}, std::nullopt), "13,28;13,28;13,28;");
    // (The wait before the peek lasts until the end of the input shows.)
    EXPECT_EQ(KeyLog({"k:1", "t:10000", "K", "t:5000", "k:2"}, std::string("x")), "120,45;T13,28?T13,28;13,28;");
}

TEST(PipedKeys, LoneEscAtTheEndIsEsc) {
    EXPECT_EQ(KeyLog({"k:2"}, std::string("\x1b")), "27,1;13,28;");
}

TEST(TerminalKeys, TypedKeysWithTheEscWait) {
    testsupport::TempDir dir;
    std::vector<ptyrun::Key> typing = {
        {"\x1b", 400},     // Esc alone: decided after the short wait
        {"\x1bOP", 40},    // F1 arrives as one burst
        {"\x1b" "a", 40},  // Alt+A
        {"\x7f", 40},      // Backspace as most terminals send it
        {"\n", 40},        // Ctrl+J: what stands for Ctrl+Enter
        {"\r", 40},
        {"\xC3\xA9", 40},  // é typed in UTF-8
        {"\x1b[", 20},     // a sequence split in two writes
        {"6~", 40},        // ... is still PgDn
    };
    auto r = ptyrun::Run(SCREENPROBE, {"w:ready", "k:8", "keylog:" + (dir / "keys").string()}, typing,
                         ptyrun::WithEnv({{"LC_ALL", "C.UTF-8"}}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "keys"), "27,1;0,59;0,30;8,14;10,28;13,28;130,0;0,81;");
}

TEST(TerminalKeys, CtrlSAndCtrlZAreKeysNotFlowControl) {
    testsupport::TempDir dir;
    auto r = ptyrun::Run(SCREENPROBE, {"w:ready", "k:3", "keylog:" + (dir / "keys").string()},
                         {{"\x13", 40}, {"\x1a", 40}, {"\x1c", 40}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "keys"), "19,31;26,44;28,43;");
}

TEST(TerminalKeys, WaitingSleepsInsteadOfSpinning) {
    // Half a second of waiting for a key that never comes, then a read that
    // blocks until one does. Each sleeps in a few calls of poll(), however
    // long it lasts and however busy the machine is; a wait that spun would
    // make thousands. (The processor time of such waits is measured by
    // build/bench/wait_bench.)
    testsupport::TempDir dir;
    auto r = ptyrun::Run(SCREENPROBE, {"w:ready", "P", "t:500", "P", "k:1", "P", "keylog:" + (dir / "keys").string()},
                         {{"", 600}, {"x", 50}});
    EXPECT_EQ(r.exitCode, 0);
    std::string log = testsupport::ReadFile(dir / "keys");
    const std::vector<uint64_t> polls = probelog::TakePollCounts(log);
    ASSERT_EQ(polls.size(), 3u) << log;
    EXPECT_TRUE(log == "F120,45;" || log == "T120,45;") << log;
    EXPECT_GE(polls[1], 1u) << "the timed wait polls the terminal";
    EXPECT_LE(polls[1], 10u) << "the timed wait must not spin";
    EXPECT_GE(polls[2], 1u) << "the read polls the terminal";
    EXPECT_LE(polls[2], 10u) << "the read must not spin";
}

}  // namespace
