// zavedit run as the sysop at the console (keys on a pipe) and as a door
// for a caller on a TCP connection: the editing steps with ZAV.DAT compared
// byte for byte, the player list's pages, the session start's exits, the
// refused caller, and the supervision's ends (time, inactivity, carrier,
// sysop keys) with the clock moved through the platform layer.
#include <gtest/gtest.h>

#include <string>

#include "support/door_run.h"
#include "testsupport/testsupport.h"

namespace {

using doortest::DoorRun;
using doortest::DropFile;
using doortest::MakeEmpire;

const std::string kEsc = "\x1b";
const std::string kLetterPrompt = " Please Enter The Letter Of Empire To Edit (ESC To Quit)";
const std::string kMenuPrompt = " Enter Item To Edit ('0' When Done) ";
const std::string kContinue = " [ENTER] to continue";

// A is a live empire and B a deleted one, so both player lists have an entry. MakeEmpire fills the
// remaining bytes with noise, which lets a whole-file comparison catch a stray write.
std::string TwoEmpires() {
    return doortest::Bytes({MakeEmpire('A', "John Smith", "Star Lords"),
                            MakeEmpire('B', "Mary Jones", "Nebula", 1)});
}

// Moves on by one character after each hit, so overlapping matches would count too; the needles
// used here do not overlap themselves.
size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// The file with one 32-bit field of record n changed.
std::string WithLong(std::string file, size_t record, size_t offset, int32_t value) {
    // Records are 616 bytes long and their numbers are stored low byte first. The unsigned copy
    // makes the shifts well defined for negative values: -5 becomes FB FF FF FF.
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) file[record * 616 + offset + i] = char(v >> (8 * i));
    return file;
}

// ---- the sysop at the console ----

TEST(ZavEditLocal, EditConfirmedThenDeclinedChangesOnlyThatField) {
    DoorRun run;
    const std::string before = TwoEmpires();
    run.WriteEmpires(before);
    run.Start({}, false);
    // Keys wait in the pipe until the program reads them; the test waits
    // for whole lines only (a prompt's line reaches the plain copy when it
    // ends).
    run.LocalTypes("\r");  // the banner
    run.LocalTypes("a");    // lower case finds A
    // Backspace removes the menu's default 0, item 1 is Population, -5 is the new value and Y
    // confirms it.
    run.LocalTypes("\b1\r-5\rY");
    ASSERT_TRUE(run.LocalGets(" * New Population : -5  -- Is This Ok? (Y/N) :Yes"));
    ASSERT_TRUE(run.LocalGets(kContinue + "\n"));
    // Population is the 32-bit field at offset 72 of a record, and A is record 0.
    const std::string confirmed = WithLong(before, 0, 72, -5);
    EXPECT_EQ(run.Empires(), confirmed);  // the game's bytes as they were

    // Enter leaves the continue prompt, item 2 is Spys, and the small n declines the 77. The file
    // must still equal the state after the first, confirmed edit.
    run.LocalTypes("\r\b2\r77\rn");
    ASSERT_TRUE(run.LocalGets(" \xFE Variable Not Changed "));
    EXPECT_EQ(run.Empires(), confirmed);

    run.LocalTypes("\r\r\r");  // continue, menu 0, continue: the list again
    run.LocalTypes(kEsc);
    run.CloseLocalKeys();
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(run.Empires(), confirmed);
    // The account screen drawn after the edit has to show the new value, not the one read at the
    // start.
    EXPECT_NE(run.Local().find("Population : -5"), std::string::npos);
}

TEST(ZavEditLocal, DeleteThenUndeleteUnderANewName) {
    DoorRun run;
    const std::string before = TwoEmpires();
    run.WriteEmpires(before);
    run.Start({}, false);
    // Here 99 is typed straight after the default 0, further down after a Backspace; both entries
    // must reach the delete question.
    run.LocalTypes("\rA99\rN");
    ASSERT_TRUE(run.LocalGets("ARE YOU SURE YOU WISH TO DELETE THE USER : John Smith (Y/N) : No"));
    ASSERT_TRUE(run.LocalGets("You hear a low voice whisper \"You Are Most Merciful, Oh Great SysGod!\""));
    EXPECT_EQ(run.Empires(), before);
    run.LocalTypes("\r\b99\rY");
    ASSERT_TRUE(run.LocalGets("\xFE User DELETED! "));
    std::string deleted = before;
    // Byte 185 of the record is its Deleted flag. Deleting an empire sets this one byte and keeps
    // the rest, which is what makes the undelete below possible.
    deleted[185] = 1;
    EXPECT_EQ(run.Empires(), deleted);

    run.LocalTypes("\rA");  // straight to the undelete dialog
    run.LocalTypes("Y");
    ASSERT_TRUE(run.LocalGets(" Do You Wish To Undelete The User: Star Lords (Y/N) : Yes"));
    run.LocalTypes(std::string(1, char(25)) + "Jo Hope\r");  // Ctrl-Y clears the default
    run.LocalTypes("y");
    ASSERT_TRUE(run.LocalGets("Change Jo Hope To New Name? (Y/N) : Yes"));
    run.LocalTypes("\r");
    ASSERT_TRUE(run.LocalGets("Account for: Jo Hope"));  // revived: the account screen
    // Read back from the file rather than from the screen, to show that the revival was stored.
    zav::EmpireRecord revived = doortest::RecordAt(run.Empires(), 0);
    EXPECT_EQ(revived.Deleted, 0);
    EXPECT_EQ(revived.RealName, "Jo Hope");
    // Starts from the record as it was before the delete, where Deleted is 0, and changes only the
    // name. Going through ToBytes spares the test from knowing how a name is laid out in the
    // record.
    zav::EmpireRecord expect = doortest::RecordAt(before, 0);
    expect.RealName = "Jo Hope";
    EXPECT_EQ(run.Empires().substr(0, 616),
              std::string(reinterpret_cast<const char*>(expect.ToBytes().data()), 616));
    // The second record, B, starts at byte 616 and must be untouched by what was done to A.
    EXPECT_EQ(run.Empires().substr(616), before.substr(616));

    // The first Enter takes the menu's default 0, the second leaves the continue prompt, and Esc
    // ends the program at the letter prompt.
    run.LocalTypes("\r\r" + kEsc);
    run.CloseLocalKeys();
    EXPECT_EQ(run.ExitCode(), 0);
}

TEST(ZavEditLocal, MenuEntriesOutsideTheMenuAndNonNumbers) {
    DoorRun run;
    const std::string before = TwoEmpires();
    run.WriteEmpires(before);
    run.Start({}, false);
    // 21 is one past the last field editor and, unlike 99, has no action of its own, so it only
    // leads to the continue prompt.
    run.LocalTypes("\rA\b21\r");
    ASSERT_TRUE(run.LocalGets(kContinue));
    run.LocalTypes("\r\b98\r\r");  // the account screen again, twice
    run.LocalTypes("\bx\r");       // not a number: the prompt again
    run.LocalTypes("\b\r");        // empty: again
    run.LocalTypes("\r\r" + kEsc);  // the default 0, continue, Esc
    run.CloseLocalKeys();
    EXPECT_EQ(run.ExitCode(), 0);
    const std::string local = run.Local();
    // The screen is drawn on entry, after 21 and after 98. An entry that is no number repeats the
    // prompt alone, without a new screen.
    EXPECT_EQ(Count(local, "Account for: John Smith"), 3u);
    // The five prompts took 21, 98, x, the empty entry and the final default 0.
    EXPECT_EQ(Count(local, kMenuPrompt), 5u);
    EXPECT_EQ(run.Empires(), before);
}

TEST(ZavEditLocal, LetterWithoutAnEmpireAsksAgain) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    run.Start({}, false);
    // Neither 7 nor Z belongs to an empire. Each brings the letter prompt back, and the third
    // prompt takes the Esc, which gives the count of three below.
    run.LocalTypes("\r7Z");
    ASSERT_TRUE(run.LocalGets("ERROR!! The Letter Specified was NOT found in the userlist!"));
    run.LocalTypes(kEsc);
    run.CloseLocalKeys();
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(Count(run.Local(), kLetterPrompt), 3u);
}

// Each input stops at a different wait: the banner, the letter prompt, the menu, a new value, a
// value half typed, and the delete question. A closed input has to end the program there instead
// of being read as endless empty answers.
TEST(ZavEditLocal, InputAtItsEndEndsTheSessionAsEscDoes) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "zav.dat", TwoEmpires());
    for (const char* keys : {"", "\r", "\rA", "\rA\b1\r", "\rA\b1\r12", "\rA99\r"}) {
        testsupport::RunOptions opt;
        opt.cwd = dir.path();
        opt.input = keys;
        opt.timeoutSeconds = 30;
        testsupport::RunResult r = testsupport::Run(testsupport::ProgramPath("zavedit"), {}, opt);
        EXPECT_EQ(r.exitCode, 0) << keys;
        // A loop that kept asking at the end of input would print this prompt many times; two is
        // the most an orderly end may show.
        EXPECT_LE(Count(r.out, kMenuPrompt), 2u) << keys;
    }
    // Neither the unfinished 12 nor the unanswered delete question may have changed the file. The
    // runs share one directory, so one check after the loop covers them.
    EXPECT_EQ(testsupport::ReadFile(dir / "zav.dat"), TwoEmpires());
}

TEST(ZavEditLocal, MissingEmpireFile) {
    testsupport::TempDir dir;
    testsupport::RunOptions opt;
    opt.cwd = dir.path();
    // Two Enters are more than the banner needs, so the program is not waiting for a key when it
    // finds that the file is missing.
    opt.input = "\r\r";
    testsupport::RunResult r = testsupport::Run(testsupport::ProgramPath("zavedit"), {}, opt);
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_NE(r.out.find("ERROR!!!  - ZAV.DAT NOT FOUND! - Report to Author! "), std::string::npos);
}

// A file of zero bytes is valid and holds no records, unlike a missing one, which ends with code
// 11. The lists come out empty, A is not found, and Esc still ends with 0.
TEST(ZavEditLocal, EmptyEmpireFileListsNobody) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "zav.dat", "");
    testsupport::RunOptions opt;
    opt.cwd = dir.path();
    opt.input = "\rA" + kEsc;
    testsupport::RunResult r = testsupport::Run(testsupport::ProgramPath("zavedit"), {}, opt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("  \xED No Deleted User Records Found \xED"), std::string::npos);
    EXPECT_NE(r.out.find("ERROR!! The Letter Specified was NOT found in the userlist!"),
              std::string::npos);
}

// ---- the session start ----

struct StartCase {
    const char* name;
    // Changes the default drop file, which describes a valid remote sysop, in the one point that
    // the case is about.
    std::function<void(DropFile&)> drop;
    // Set for the program only, on top of the environment it inherits from the test.
    std::map<std::string, std::string> env;
    int exitCode;
    const char* localText;  // on the local screen; null: nothing at all after the probe line
};

TEST(ZavEditStart, ExitsOfTheSessionStart) {
    // The port case uses COM3 because no line is set up for it here. Its text is split after \xFE
    // because the F of Fossil is a hex digit and would otherwise be read as part of the escape.
    const std::vector<StartCase> cases = {
        {"no FOSSIL", [](DropFile&) {}, {{"ZAV_FOSSIL", "none"}}, 11,
         "\xFE Fossil Not Installed!!! "},
        {"port does not open", [](DropFile& d) { d.com = "COM3"; }, {}, 11,
         "\xFE" "Fossil Cannot be Initialized At Specified Comport!!!"},
        {"abc minutes", [](DropFile& d) { d.minutes = "abc"; }, {}, 0, nullptr},
        {"bad baud", [](DropFile& d) { d.baud = "fast"; }, {}, 0, nullptr},
    };
    for (const StartCase& c : cases) {
        DoorRun run;
        run.WriteEmpires(TwoEmpires());
        DropFile drop;
        c.drop(drop);
        run.WriteDropFile(drop);
        for (const auto& [k, v] : c.env) run.Env(k, v);
        // No listener is needed, since each case ends before a connection could be made.
        run.Start({run.DropDir()}, false);
        run.CloseLocalKeys();
        EXPECT_EQ(run.ExitCode(), c.exitCode) << c.name;
        const std::string local = run.Local();
        if (c.localText) {
            EXPECT_NE(local.find(c.localText), std::string::npos) << c.name << "\n" << local;
        } else {
            // Exit code 0 is also that of a normal end, so the missing banner is what proves that
            // the program stopped in the session start.
            EXPECT_EQ(local.find("ZAV User Editor"), std::string::npos) << c.name;
        }
        EXPECT_EQ(run.Empires(), TwoEmpires()) << c.name;
    }
}

TEST(ZavEditStart, InformationScreen) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    // The word is handled before StartSession sees it; there it would count as a drop file
    // directory and end with 13.
    run.Start({"information"}, false);
    EXPECT_EQ(run.ExitCode(), 255);
    EXPECT_EQ(run.Local().find("ZAV User Editor"), std::string::npos);
    EXPECT_EQ(run.Empires(), TwoEmpires());
}

TEST(ZavEditStart, WrongPathToTheDropFile) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    // The directory is never created, so StartSession finds no DORINFO1.DEF under the parameter
    // and ends through WrongPath.
    run.Start({run.Temp("nowhere").string()}, false);
    EXPECT_EQ(run.ExitCode(), 13);
    const std::string local = run.Local();
    for (const char* line : {" Invalid Path to Dorinfo1.def defined!!",
                             " To Run Locally, do NOT use any parameters!",
                             " To Run Remotely, Call with Path to DORINFO1.DEF file",
                             "      ie:  ZAVEDIT \\RA\\DORINFO1.DEF"})
        EXPECT_NE(local.find(line), std::string::npos) << line;
}

TEST(ZavEditStart, Com0InTheDropFileIsALocalSession) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    DropFile drop;
    drop.com = "com0";
    drop.userFirst = "Someone";  // local: the sysop at the console, whoever the file names
    run.WriteDropFile(drop);
    // With the FOSSIL switched off, reaching the letter prompt shows that a Com0 session skips the
    // port checks as well as the sysop check.
    run.Env("ZAV_FOSSIL", "none");
    run.Start({run.DropDir()}, false);
    run.LocalTypes("\r" + kEsc);
    run.CloseLocalKeys();
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_NE(run.Local().find(kLetterPrompt), std::string::npos);
}

// ---- a caller ----

void StartRemote(DoorRun& run, const DropFile& drop) {
    // Environment and clock have to be set before this call, because Start hands them over when it
    // forks. A later SetClock still works, as it only replaces the file the program was told to
    // read.
    run.WriteDropFile(drop);
    run.Start({run.DropDir()}, true);
    // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(run.HasCaller()) << run.Local();
}

TEST(ZavEditRemote, AnsiCallerEditsAnEmpire) {
    DoorRun run;
    const std::string before = TwoEmpires();
    run.WriteEmpires(before);
    StartRemote(run, DropFile{});
    ASSERT_TRUE(run.CallerGets(kContinue));
    // Banner in light blue on black.
    EXPECT_NE(run.CallerSeen().find(kEsc + "[0;1;34;40m"), std::string::npos);
    run.CallerTypes("\r");
    ASSERT_TRUE(run.CallerGets(kLetterPrompt));
    run.CallerTypes("A");
    ASSERT_TRUE(run.CallerGets(kMenuPrompt));
    const std::string& seen = run.CallerSeen();
    // Two columns: the right items at column 38 of the left item's row.
    EXPECT_NE(seen.find(kEsc + "[6;1H"), std::string::npos);
    // In ANSI the row comes first, so this is row 6, column 38: the first item of the right
    // column.
    EXPECT_NE(seen.find(kEsc + "[6;38H"), std::string::npos);
    // Row 15 is the tenth row counted from row 6, the bottom of the right column.
    EXPECT_NE(seen.find(kEsc + "[15;38H"), std::string::npos);
    // The field: white on light blue, three fill characters after the
    // default. It is drawn after the prompt, so it may come a little later.
    EXPECT_TRUE(run.CallerGets(kEsc + "[0;1;37;44m0\xB2\xB2"));
    // Item 17 is Money In Bank. As at the console, Backspace clears the default 0 first.
    run.CallerTypes("\b17\r-5\r");
    ASSERT_TRUE(run.CallerGets(" * New Money In Bank : "));
    run.CallerTypes("y");
    ASSERT_TRUE(run.CallerGets("Yes\r\n"));
    ASSERT_TRUE(run.CallerGets(kContinue));
    // The field lies at offset 190, so only bytes 190 to 193 of record A may differ, now holding
    // FB FF FF FF.
    EXPECT_EQ(run.Empires(), WithLong(before, 0, 190, -5));
    run.CallerTypes("\r\r\r" + kEsc);
    EXPECT_EQ(run.ExitCode(), 0);
}

TEST(ZavEditRemote, AvatarAndPlainCallers) {
    // 2 is AVATAR alone, 3 is ANSI and AVATAR together, and 0 is plain text.
    for (const char* graphics : {"2", "3", "0"}) {
        DoorRun run;
        run.WriteEmpires(TwoEmpires());
        DropFile drop;
        drop.graphics = graphics;
        StartRemote(run, drop);
        run.CallerTypes("\rA");
        ASSERT_TRUE(run.CallerGets(kMenuPrompt)) << graphics;
        // Taken as a copy, so the checks below look at the output up to the menu prompt.
        const std::string seen = run.CallerSeen();
        const bool plain = std::string(graphics) == "0";
        if (plain) {
            EXPECT_EQ(seen.find(kEsc), std::string::npos);
            // 0x16 introduces an AVATAR command, so a plain caller must not receive it any more
            // than an escape character.
            EXPECT_EQ(seen.find('\x16'), std::string::npos);
            // One item under the other.
            EXPECT_NE(seen.find(" Population : 100\r\n [2]   Spys : 7\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(seen.find(kEsc + "["), std::string::npos) << graphics;  // AVATAR wins
            // AVATAR's cursor command is 0x16 0x08 followed by row and column: 6 and 0x26, which
            // is 38, the same place the ANSI caller is sent to.
            EXPECT_NE(seen.find(std::string("\x16\x08\x06\x26")), std::string::npos) << graphics;
            // The set-attribute command with colour 2, green on black.
            EXPECT_NE(seen.find(std::string("\x16\x01\x02")), std::string::npos) << graphics;
        }
        run.CallerTypes("\r\r" + kEsc);
        EXPECT_EQ(run.ExitCode(), 0) << graphics;
    }
}

TEST(ZavEditRemote, PlayerListPausesBeforeThe21stAndEvery24thMore) {
    DoorRun run;
    std::vector<zav::EmpireBytes> records;
    // Fifty live empires need more than 26 letters, so the letters repeat; the list shows records
    // and does not need them to be unique.
    for (int i = 0; i < 50; ++i)
        records.push_back(MakeEmpire(char('A' + i % 26), "Player " + std::to_string(i + 1),
                                     "Alias " + std::to_string(i + 1)));
    run.WriteEmpires(doortest::Bytes(records));
    DropFile drop;
    drop.graphics = "0";
    StartRemote(run, drop);
    run.CallerTypes("\r");
    ASSERT_TRUE(run.CallerGets("Player 20 "));
    // Searched from Player 20 onwards, because the banner's continue prompt is already in the
    // received text and would match at once.
    ASSERT_TRUE(run.CallerGets(kContinue, run.CallerSeen().find("Player 20 ")));
    // No key has been sent since the pause, so a name from the next page here would mean that the
    // list ran on.
    EXPECT_EQ(run.CallerSeen().find("Player 21 "), std::string::npos);
    EXPECT_EQ(Count(run.CallerSeen(), kContinue), 2u);  // the banner's and the first page's
    run.CallerTypes("\r");
    // The second page holds 24 names, 21 to 44. The last six follow after the next key and lead to
    // the letter prompt without another pause.
    ASSERT_TRUE(run.CallerGets("Player 44 "));
    ASSERT_TRUE(run.CallerGets(kContinue, run.CallerSeen().find("Player 44 ")));
    EXPECT_EQ(run.CallerSeen().find("Player 45 "), std::string::npos);
    EXPECT_EQ(Count(run.CallerSeen(), kContinue), 3u);
    run.CallerTypes("\r");
    ASSERT_TRUE(run.CallerGets(kLetterPrompt));
    run.CallerTypes(kEsc);
    EXPECT_EQ(run.ExitCode(), 0);
}

TEST(ZavEditRemote, DeletedListPausesOnceItsCounterPasses21) {
    DoorRun run;
    std::vector<zav::EmpireBytes> records;
    // The full stop after each alias keeps the searches exact: "Was 1." does not match inside "Was
    // 16.".
    for (int i = 0; i < 20; ++i)
        records.push_back(MakeEmpire(char('A' + i), "Gone " + std::to_string(i + 1),
                                     "Was " + std::to_string(i + 1) + ".", 1));
    run.WriteEmpires(doortest::Bytes(records));
    DropFile drop;
    drop.graphics = "0";
    StartRemote(run, drop);
    run.CallerTypes("\r");
    // 3 lines before the list, 3 for its heading: the 16th deleted empire
    // takes the counter to 22.
    ASSERT_TRUE(run.CallerGets("Was 16."));
    ASSERT_TRUE(run.CallerGets(kContinue, run.CallerSeen().find("Was 16.")));
    EXPECT_EQ(run.CallerSeen().find("Was 17."), std::string::npos);
    run.CallerTypes("\r");
    ASSERT_TRUE(run.CallerGets(kLetterPrompt));
    // The four names left after the pause arrive in one go, so the total stays at two continue
    // prompts, the banner's and this one.
    EXPECT_NE(run.CallerSeen().find("Was 20."), std::string::npos);
    EXPECT_EQ(Count(run.CallerSeen(), kContinue), 2u);
    run.CallerTypes(kEsc);
    EXPECT_EQ(run.ExitCode(), 0);
}

TEST(ZavEditRemote, OnlyTheSysopMayEditRemotely) {
    DoorRun run;  // no ZAV.DAT at all: a refused caller never gets that far
    DropFile drop;
    drop.userFirst = "Joe";
    drop.userLast = "Caller";
    StartRemote(run, drop);
    // The connection was accepted although the caller is refused, because the port opens before
    // the names are compared.
    EXPECT_EQ(run.ExitCode(), 12);
    const std::string refusal = "\xFE Sorry, ZAVEDIT may only be used remotely by the Sysop.";
    // Still readable after the program has ended: what it sent waits in the test's socket until it
    // is read.
    EXPECT_TRUE(run.CallerGets(refusal));
    EXPECT_NE(run.Local().find(refusal), std::string::npos);
    EXPECT_FALSE(testsupport::fs::exists(run.Game() / "zav.dat"));
}

TEST(ZavEditRemote, SysopNamesMatchWithoutRegardToCase) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    // Blanks around the names and the case of the letters differ between sysop and caller, yet
    // both name the same person. Reaching the banner means that the check let the caller in.
    DropFile drop;
    drop.sysopFirst = "  JOHN ";
    drop.sysopLast = "o'brien";
    drop.userFirst = "john";
    drop.userLast = "  O'BRIEN";
    StartRemote(run, drop);
    ASSERT_TRUE(run.CallerGets(kContinue));
    run.CallerTypes("\r" + kEsc);
    EXPECT_EQ(run.ExitCode(), 0);
}

// ---- supervision ----

TEST(ZavEditRemote, CarrierLostWhenTheCallerHangsUp) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    StartRemote(run, DropFile{});
    ASSERT_TRUE(run.CallerGets(kContinue));
    // Closes the test's end of the connection while the program waits at the banner, which must
    // count as a lost carrier even though no key arrives.
    run.CallerHangsUp();
    EXPECT_EQ(run.ExitCode(), 4);
    EXPECT_EQ(run.Empires(), TwoEmpires());
}

TEST(ZavEditRemote, TimeRunsOut) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    // The clock has to be in place before the start, since the time limit runs from the moment the
    // session begins.
    run.SetClock("2026-12-20 23:59:00");
    DropFile drop;
    drop.minutes = "3";  // the end at 00:02:00, after midnight
    StartRemote(run, drop);
    ASSERT_TRUE(run.CallerGets(kContinue));
    run.CallerTypes("\r");
    ASSERT_TRUE(run.CallerGets(kLetterPrompt));
    EXPECT_EQ(run.CallerSeen().find("*WARNING*"), std::string::npos);
    // Ninety seconds are left of the three minutes, which is inside the two-minute warning.
    run.SetClock("2026-12-21 00:00:30");
    ASSERT_TRUE(run.CallerGets(kEsc + "[0;31;5;40m\x07*WARNING* Two minutes remaining.\r\n"));
    run.CallerTypes("1");  // a new key wait: the inactivity clock starts again
    ASSERT_TRUE(run.CallerGets(kLetterPrompt, run.CallerSeen().find("*WARNING*")));
    // One second before the end. The 2 is no empire's letter, so a new prompt shows that the
    // session still answers.
    run.SetClock("2026-12-21 00:01:59");
    run.CallerTypes("2");
    // The mark is taken before the wait, so earlier copies of the prompt do not count.
    ASSERT_TRUE(run.CallerGets(kLetterPrompt, run.CallerMark()));
    run.SetClock("2026-12-21 00:02:00");
    EXPECT_EQ(run.ExitCode(), 5);
    // The warning is due from two minutes before the end, but may be given only once however long
    // the wait goes on.
    EXPECT_EQ(Count(run.CallerSeen(), "Two minutes remaining."), 1u);
}

TEST(ZavEditRemote, InactivityWarningThenEnd) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    run.SetClock("2026-12-20 12:00:00");
    StartRemote(run, DropFile{});
    ASSERT_TRUE(run.CallerGets(kContinue));
    // One second short of two minutes in the banner's wait, so no warning is due yet; the count at
    // the end would show one.
    run.SetClock("2026-12-20 12:01:59");
    run.CallerTypes("\r");  // the banner's wait ends; the letter prompt's begins at 12:01:59
    ASSERT_TRUE(run.CallerGets(kLetterPrompt));
    // Two minutes after the letter prompt's wait began, which is when the warning falls due.
    run.SetClock("2026-12-20 12:03:59");
    ASSERT_TRUE(run.CallerGets("*WARNING* You will be disconnected for inactivity very soon.\r\n"));
    // Three minutes without a key in the same wait end the session. The drop file's 60 minutes are
    // far from used up, so the code is 3 and not 5.
    run.SetClock("2026-12-20 12:04:59");
    EXPECT_EQ(run.ExitCode(), 3);
    EXPECT_EQ(Count(run.CallerSeen(), "for inactivity"), 1u);
}

TEST(ZavEditRemote, AltHAndAltXEndWithExitCode2) {
    for (const char* key : {"h", "x"}) {
        DoorRun run;
        run.WriteEmpires(TwoEmpires());
        StartRemote(run, DropFile{});
        ASSERT_TRUE(run.CallerGets(kContinue));
        // A terminal sends Alt with a letter as Esc followed by that letter. The keys come from
        // the local keyboard and end the session although a caller is on the line.
        run.LocalTypes(kEsc + key);
        EXPECT_EQ(run.ExitCode(), 2) << key;
    }
}

TEST(ZavEditRemote, ChatBothWaysInTheirColours) {
    DoorRun run;
    run.WriteEmpires(TwoEmpires());
    StartRemote(run, DropFile{});
    ASSERT_TRUE(run.CallerGets(kContinue));
    run.LocalTypes(kEsc + "[21~");  // F10
    ASSERT_TRUE(run.CallerGets("Hi, chat mode has been entered.\r\n"));
    const size_t start = run.CallerMark();
    run.CallerTypes("hello");
    // The colour code is ten bytes long and may have been read together with the greeting, before
    // the mark was taken; starting 20 bytes earlier still finds it.
    ASSERT_TRUE(run.CallerGets(kEsc + "[0;36;40mhello", start - 20));
    run.LocalTypes("hi there");
    // The sysop's text is yellow and the caller's cyan. The colour is sent again when the other
    // side starts typing, which the single ! below checks for the way back.
    ASSERT_TRUE(run.CallerGets(kEsc + "[0;1;33;40mhi there"));
    run.CallerTypes("!");
    ASSERT_TRUE(run.CallerGets(kEsc + "[0;36;40m!"));
    run.LocalTypes(kEsc);
    // The colour put back comes after the chat has emptied the caller's
    // input: keys typed before it would be thrown away.
    ASSERT_TRUE(run.CallerGets("Chat Mode Over.\r\n" + kEsc + "[0;1;37;40m"));
    EXPECT_EQ(run.Local().find("Press ESC to exit chat mode.") != std::string::npos, true);
    // Only the sysop can end the chat with Esc, so the hint is shown on the local screen and kept
    // from the caller.
    EXPECT_EQ(run.CallerSeen().find("Press ESC to exit chat mode."), std::string::npos);
    // The chat interrupted the banner's wait, so that wait still needs its Enter before Esc can
    // end the program at the letter prompt.
    run.CallerTypes("\r" + kEsc);
    EXPECT_EQ(run.ExitCode(), 0);
}

}  // namespace
