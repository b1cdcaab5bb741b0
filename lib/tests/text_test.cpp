/*
 * Checks the text helpers against tables of input and expected output: case, trimming, number and
 * date texts, drive letters, and the path and file functions. Case mappings and calendar sums are
 * also compared over whole ranges with a rule or the standard calendar. Date tests pass in a
 * moment or pin the clock, which the whole process shares, and release it afterwards. The path and
 * file tests run in a temporary directory reached through a drive table, and several compare the
 * current drive and directories before and after a call, which must leave them as they were.
 */
#include "zav/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <map>

#include "dos/drives.h"
#include "dos/files.h"
#include "testsupport/testsupport.h"

using namespace zav;
namespace fs = std::filesystem;

namespace {

// Builds text from character codes. A code such as 130 stands apart here, whereas a \x escape in a
// literal would also take in a following letter from A to F as another hex digit.
std::string Chars(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

// Works out the weekday from the date, so that a test cannot pair a date with a wrong one. It
// counts from Sunday as 0: 3 January 1993 gives 0, which WeekdayNumber turns into 1.
dos::DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    dos::DateTime t = testsupport::Moment(year, month, day, hour, minute, second);
    using namespace std::chrono;
    t.dayOfWeek = static_cast<int>(
        weekday(sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                         std::chrono::day(static_cast<unsigned>(day))))
            .c_encoding());
    return t;
}

}  // namespace

// ---------------------------------------------------------------- case

TEST(CaseTest, UpCaseCharMapsEveryByteAsTheCodePageTableSays) {
    // Holds just the characters that change; one that is not listed must map to itself.
    std::map<int, int> expected;
    for (int c = 'a'; c <= 'z'; ++c) expected[c] = c - 32;
    // Some accented letters keep their accent as capitals, such as 132 to 142, while others fall
    // back to the plain letter, such as 130 to E. The mapping therefore cannot be undone: E goes
    // back to e, not to 130.
    for (auto [from, to] : std::initializer_list<std::pair<int, int>>{
             {129, 154}, {132, 142}, {134, 143}, {135, 128}, {148, 153}, {130, 'E'}, {136, 'E'},
             {137, 'E'}, {138, 'E'}, {131, 'A'}, {133, 'A'}, {160, 'A'}, {139, 'I'}, {140, 'I'},
             {141, 'I'}, {161, 'I'}, {147, 'O'}, {149, 'O'}, {162, 'O'}, {150, 'U'}, {151, 'U'},
             {163, 'U'}, {152, 'Y'}})
        expected[from] = to;
    for (int c = 0; c < 256; ++c) {
        // Asks count first, because the index operator would insert a 0 for a missing character.
        const int want = expected.count(c) ? expected[c] : c;
        EXPECT_EQ(UpCaseChar(static_cast<uint8_t>(c)), want) << "character " << c;
    }
}

TEST(CaseTest, LoCaseCharMapsOnlyLettersAndFiveAccentedCapitals) {
    std::map<int, int> expected;
    for (int c = 'A'; c <= 'Z'; ++c) expected[c] = c + 32;
    // These five pairs are the accented ones of the upper-case table turned round, except for 164
    // and others that neither table lists.
    for (auto [from, to] : std::initializer_list<std::pair<int, int>>{
             {128, 135}, {142, 132}, {143, 134}, {153, 148}, {154, 129}})
        expected[from] = to;
    for (int c = 0; c < 256; ++c) {
        const int want = expected.count(c) ? expected[c] : c;
        EXPECT_EQ(LoCaseChar(static_cast<uint8_t>(c)), want) << "character " << c;
    }
    EXPECT_EQ(LoCaseChar(144), 144);  // E acute has no lower-case mapping
}

TEST(CaseTest, UpperAndLowerTextConvertEveryCharacter) {
    // Both sorts of accented letter in one text: 130 becomes a plain E, and 132 becomes 142.
    EXPECT_EQ(UpperText("c:\\game\\" + Chars({130, 132})), "C:\\GAME\\E" + Chars({142}));
    EXPECT_EQ(LowerText("ABC xyz " + Chars({142, 144})), "abc xyz " + Chars({132, 144}));
    EXPECT_EQ(UpperText(""), "");
    EXPECT_EQ(UpperText(std::string(300, 'a')), std::string(255, 'A'));  // bounded text
}

TEST(CaseTest, ProperText) {
    // The first letter and those after a separator become capitals, the others small. A hyphen is
    // not among the default separators, so g h-i gives G H-i, while a set that names it gives
    // Mary-Ann.
    struct Case {
        std::string in;
        CharSet separators;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"hELLO wORLD", DefaultSeparators(), "Hello World"},
        {"", DefaultSeparators(), ""},
        {"a.b,c!d$e%f*g h-i", DefaultSeparators(), "A.B,C!D$E%F*G H-i"},
        // The full set means "the default separators", not "every character".
        {"a.b,c!d$e%f*g h-i", FullSet(), "A.B,C!D$E%F*G H-i"},
        {"MARY-ANN O'BRIEN", SetOf(" -'"), "Mary-Ann O'Brien"},
        {"JOHN  SMITH", SetOf(" "), "John  Smith"},
        {Chars({130}) + "LAN", DefaultSeparators(), "Elan"},   // first letter via UpCaseChar
        {"X", CharSet(), "X"},
        {"ab cd", CharSet(), "Ab cd"},                           // no separators: first only
    };
    for (const auto& c : cases) EXPECT_EQ(ProperText(c.in, c.separators), c.out) << c.in;
}

// ---------------------------------------------------------------- trimming

TEST(TrimTest, SqueezeText) {
    // Runs of blanks shrink to one and those at both ends go. A tab counts as an ordinary
    // character, so it stays and the blanks on either side of it are squeezed separately.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a   b  ", "a b"}, {"     ", ""},       {"", ""},
        {"a", "a"},           {" a ", "a"},        {"a b", "a b"},
        {"a\tb", "a\tb"},     {" \t a  \t  b ", "\t a \t b"},  // only the space is blank
        {"one  two   three", "one two three"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SqueezeText(in), out) << '"' << in << '"';
}

TEST(TrimTest, PadLeftAndPadRightNeverCut) {
    // The width is a minimum: a text of 8 characters asked for in 7 comes back whole, and one of 2
    // in 5 gets three blanks, in front for PadLeft and behind for PadRight.
    struct Case {
        std::string in;
        uint8_t width;
        std::string left, right;
    };
    const std::vector<Case> cases = {
        {"12345678", 7, "12345678", "12345678"},
        {"12345678", 8, "12345678", "12345678"},
        {"ab", 5, "   ab", "ab   "},
        {"", 3, "   ", "   "},
        {"x", 0, "x", "x"},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadLeft(c.in, c.width), c.left) << c.in << " " << int(c.width);
        EXPECT_EQ(PadRight(c.in, c.width), c.right) << c.in << " " << int(c.width);
    }
    // 255 is the largest width a byte can hold and also the length limit of a bounded text, so the
    // result just fits.
    EXPECT_EQ(PadLeft("a", 255).size(), 255u);
}

TEST(TrimTest, BoundedAndNotice) {
    // Without a second argument the limit is 255, so one character of the 256 is lost. A shorter
    // text is not filled up.
    EXPECT_EQ(Bounded(std::string(256, 'x')).size(), 255u);
    EXPECT_EQ(Bounded("abcdef", 3), "abc");
    EXPECT_EQ(Bounded("ab", 3), "ab");
    EXPECT_EQ(NoticeText("Done."), "\xFE Done.");
}

TEST(TrimTest, ShownTextPrintsControlBytesHarmlessly) {
    EXPECT_EQ(ShownText("G:\\OUT\\ZZZ00101.REP"), "G:\\OUT\\ZZZ00101.REP");
    // A control byte is shown as a caret and the character 64 places higher: 27 + 64 = 91 is [,
    // and 7 + 64 = 71 is G. The bytes therefore reach a terminal as plain characters instead of
    // acting on it. 127 is shown as ^?.
    EXPECT_EQ(ShownText("EVIL\x1B[2J\x07.REP"), "EVIL^[[2J^G.REP");
    // The length of 8 is given because the text holds a zero byte, at which a plain literal would
    // end after the A.
    EXPECT_EQ(ShownText(std::string("A\0B\nC\rD\x7F", 8)), "A^@B^JC^MD^?");
    EXPECT_EQ(ShownText("\xFE \xE9t\xE9"), "\xFE \xE9t\xE9");  // code page 437 text stays
}

TEST(SetTest, ConstantSets) {
    EXPECT_TRUE(FullSet().all());
    const CharSet p = PrintableSet();
    // From 32 to 126 inclusive there are 126 - 32 + 1 = 95 characters; the tests below check both
    // edges.
    EXPECT_EQ(p.count(), 95u);
    EXPECT_TRUE(p.test(32) && p.test(126));
    EXPECT_FALSE(p.test(31) || p.test(127));
    EXPECT_EQ(DefaultSeparators(), SetOf(" !$%*,."));
    EXPECT_EQ(DefaultSeparators().count(), 7u);
    // Where char is signed this byte is negative, so it has to be made unsigned before it can
    // serve as an index into the set.
    EXPECT_TRUE(SetOf("\xFE").test(254));
}

// ---------------------------------------------------------------- numbers

TEST(NumberTest, LongText) {
    EXPECT_EQ(LongText(0), "0");
    EXPECT_EQ(LongText(67), "67");
    EXPECT_EQ(LongText(-1), "-1");
    EXPECT_EQ(LongText(INT32_MAX), "2147483647");
    // The smallest value has no positive counterpart in 32 bits, so code that turned the sign
    // round first would overflow.
    EXPECT_EQ(LongText(INT32_MIN), "-2147483648");
}

TEST(NumberTest, HexText) {
    // Leading zeros are dropped and inner ones kept: 0x00F00 gives F00, but 0x10001 stays 10001.
    // Zero itself still gives one digit. The values around 0x10000 check that nothing is lost
    // between the upper and lower 16 bits.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0, "0"},           {0x1F, "1F"},         {0x10000, "10000"}, {0xFFFFF, "FFFFF"},
        {0xABCD, "ABCD"},   {0x10, "10"},         {0x100, "100"},     {0xF0000, "F0000"},
        {0x10001, "10001"}, {0x00F00, "F00"},     {9, "9"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(HexText(v), text) << std::hex << v;
}

TEST(NumberTest, FlagsAndByteAreInverse) {
    // Flag 0 is the lowest bit and flag 7 the highest, so 1 sets the first and 128 the last.
    const auto one = FlagsFromByte(1);
    EXPECT_TRUE(one[0]);
    for (size_t i = 1; i < 8; ++i) EXPECT_FALSE(one[i]);
    const auto top = FlagsFromByte(128);
    EXPECT_TRUE(top[7]);
    EXPECT_FALSE(top[0]);
    // Flags 1 and 7 are set: 2 + 128 = 130.
    EXPECT_EQ(ByteFromFlags({false, true, false, false, false, false, false, true}), 130);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(ByteFromFlags(FlagsFromByte(static_cast<uint8_t>(v))), v);
}

TEST(NumberTest, ParseNumber) {
    // The accepted form is leading blanks, one optional sign, an optional $ for hexadecimal, then
    // digits up to the end of the text. Blanks behind or inside it, and a tab in front, are
    // refused. The range runs from -2147483647 to 2147483647, so the lowest 32-bit value is
    // refused too, and $80000000 does not wrap to a negative number.
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"42", true, 42},
        {"   42", true, 42},
        {"-42", true, -42},
        {"+42", true, 42},
        {"00012", true, 12},
        {"0", true, 0},
        {"-0", true, 0},
        {"$1F", true, 31},
        {"$ff", true, 255},
        {"-$10", true, -16},
        {"+$A", true, 10},
        {"2147483647", true, 2147483647},
        {"-2147483647", true, -2147483647},
        {"$7FFFFFFF", true, 2147483647},
        {"000000000000000000001", true, 1},
        {"2147483648", false, 0},
        {"-2147483648", false, 0},
        {"$80000000", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"$", false, 0},
        {"-$", false, 0},
        {"42 ", false, 0},
        {"4 2", false, 0},
        {"- 4", false, 0},
        {"--1", false, 0},
        {"$-1", false, 0},
        {"0x1F", false, 0},
        {"1F", false, 0},
        {"1e3", false, 0},
        {"\t42", false, 0},
        {"12a", false, 0},
        {"$1G", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case yields. If it is still there after a refused text, the caller's
        // variable was left alone, so a default put in beforehand survives.
        int32_t v = -777;
        EXPECT_EQ(ParseNumber(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        else EXPECT_EQ(v, -777) << "value changed for \"" << c.text << '"';
    }
}

// ---------------------------------------------------------------- dates

TEST(DateTest, IsLeapYearAgreesWithTheCalendar) {
    // 2000 is divisible by 400 and is a leap year; 1900 is divisible by 100 but not by 400 and is
    // not.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(1996));
    EXPECT_FALSE(IsLeapYear(1993));
    for (int y = 1; y <= 9999; ++y)
        ASSERT_EQ(IsLeapYear(static_cast<uint16_t>(y)), std::chrono::year(y).is_leap()) << y;
}

TEST(DateTest, DayOfYearAgreesWithTheCalendarForEveryDay) {
    using namespace std::chrono;
    // The years include century years of both kinds: 1900 and 2100 have 365 days, 2000 and 2400
    // have 366.
    for (int y : {1900, 1980, 1993, 1996, 1999, 2000, 2023, 2024, 2079, 2100, 2400}) {
        const sys_days first = std::chrono::year(y) / January / 1;
        for (sys_days d = first; year_month_day(d).year() == std::chrono::year(y); d += days(1)) {
            const year_month_day ymd(d);
            // The difference from 1 January is 0 on that day itself, and the day of the year
            // counts from 1.
            const int want = static_cast<int>((d - first).count()) + 1;
            // The order of the arguments is day, month, year. Swapping the first two would go
            // unnoticed on dates such as 2 February, so the loop covers the whole year.
            ASSERT_EQ(DayOfYear(static_cast<uint16_t>(unsigned(ymd.day())),
                                static_cast<uint16_t>(unsigned(ymd.month())), static_cast<uint16_t>(y)),
                      want)
                << y << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day());
        }
    }
    // 31 + 28 + 1 = 60; the leap day makes it 61 in 1996.
    EXPECT_EQ(DayOfYear(1, 3, 1993), 60);
    EXPECT_EQ(DayOfYear(1, 3, 1996), 61);
    EXPECT_EQ(DayOfYear(31, 12, 1993), 365);
    EXPECT_EQ(DayOfYear(31, 12, 2000), 366);
    EXPECT_EQ(DayOfYear(31, 12, 1900), 365);
}

TEST(DateTest, TimeTexts) {
    EXPECT_EQ(TimeText(At(1993, 1, 3, 9, 5, 7)), "09:05:07");
    EXPECT_EQ(TimeText(At(1993, 1, 3, 23, 59, 59)), "23:59:59");
    EXPECT_EQ(TimeText(At(1993, 1, 3, 0, 0, 0)), "00:00:00");
    EXPECT_EQ(ShortTimeText(At(1993, 1, 3, 9, 5, 7)), "09:05");
    // The seconds are cut off, not rounded: 59 seconds past midnight is still 00:00.
    EXPECT_EQ(ShortTimeText(At(1993, 1, 3, 0, 0, 59)), "00:00");
}

TEST(DateTest, ClockTextAtTheHourEdges) {
    // Hour 0 is shown as 12am and hour 12 as 12pm, and from 13 on 12 is taken off, so 21:30
    // becomes 9:30pm. A single-digit hour gets a blank in front, which keeps the text at 2 + 1 + 2
    // + 2 = 7 characters for columns that must line up.
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {0, 0, "12:00am"},  {0, 5, "12:05am"},  {0, 59, "12:59am"}, {1, 0, " 1:00am"},
        {9, 7, " 9:07am"},  {11, 59, "11:59am"}, {12, 0, "12:00pm"}, {12, 59, "12:59pm"},
        {13, 0, " 1:00pm"}, {21, 30, " 9:30pm"}, {22, 0, "10:00pm"}, {23, 59, "11:59pm"},
    };
    for (const auto& [h, m, text] : cases) {
        EXPECT_EQ(ClockText(At(1993, 1, 3, h, m)), text) << h << ":" << m;
        EXPECT_EQ(ClockText(At(1993, 1, 3, h, m)).size(), 7u);
    }
}

TEST(DateTest, DateText) {
    // Month, day, then the last two digits of the year. 2000 gives 00 and 2005 gives 05, so the
    // year needs its leading zero.
    EXPECT_EQ(DateText(At(1993, 1, 3)), "01-03-93");
    EXPECT_EQ(DateText(At(2000, 12, 31)), "12-31-00");
    EXPECT_EQ(DateText(At(2005, 7, 4)), "07-04-05");
    EXPECT_EQ(DateText(At(1980, 1, 1)), "01-01-80");
}

TEST(DateTest, WeekdayNumberCountsFromSunday) {
    EXPECT_EQ(WeekdayNumber(At(1993, 1, 3)), 1);   // a Sunday
    EXPECT_EQ(WeekdayNumber(At(1993, 1, 9)), 7);   // a Saturday
    EXPECT_EQ(WeekdayNumber(At(2024, 2, 29)), 5);  // a Thursday
}

TEST(DateTest, LongDateText) {
    // The day is written with two digits, and the names have no filling. The dates also check that
    // the weekday agrees with the calendar at the ends of the range 1980 to 2079 and on a leap
    // day.
    const std::vector<std::pair<dos::DateTime, std::string>> cases = {
        {At(1993, 1, 3), "Sunday, January 03, 1993"},
        {At(1980, 1, 1), "Tuesday, January 01, 1980"},
        {At(2079, 12, 31), "Sunday, December 31, 2079"},
        {At(2000, 2, 29), "Tuesday, February 29, 2000"},
        {At(2023, 9, 13), "Wednesday, September 13, 2023"},
        {At(1999, 5, 20), "Thursday, May 20, 1999"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(LongDateText(t), text);
    // Two-digit years below 80 belong to the 2000s, 80 and above to the 1900s.
    dos::DateTime t = At(2079, 6, 1);
    // The year is the last four characters of the text, whatever the length of the weekday and
    // month names.
    EXPECT_EQ(LongDateText(t).substr(LongDateText(t).size() - 4), "2079");
    t = At(1980, 6, 1);
    EXPECT_EQ(LongDateText(t).substr(LongDateText(t).size() - 4), "1980");
}

TEST(DateTest, TextsOfTheClockNow) {
    dos::DateTime fixed = At(1993, 1, 3, 13, 4, 5);
    // The forms without an argument read the clock, so it is pinned to a known moment. The last
    // line of the test releases it, or later tests in the same process would still see 1993.
    dos::SetClockForTest(fixed);
    EXPECT_EQ(TimeText(), "13:04:05");
    EXPECT_EQ(ShortTimeText(), "13:04");
    EXPECT_EQ(ClockText(), " 1:04pm");
    EXPECT_EQ(DateText(), "01-03-93");
    EXPECT_EQ(WeekdayNumber(), 1);
    EXPECT_EQ(LongDateText(), "Sunday, January 03, 1993");
    dos::SetClockForTest(std::nullopt);
}

TEST(DriveTest, LettersAndNumbers) {
    // Letters count from 1 in either case, and 0 stands for no drive. In the other direction,
    // numbers outside 1 to 26 give an empty text.
    EXPECT_EQ(DriveNumber('A'), 1);
    EXPECT_EQ(DriveNumber('C'), 3);
    EXPECT_EQ(DriveNumber('z'), 26);
    EXPECT_EQ(DriveNumber('1'), 0);
    EXPECT_EQ(DriveNumber('\x83'), 0);  // an accented a is no drive
    EXPECT_EQ(DriveText(1), "A:");
    EXPECT_EQ(DriveText(26), "Z:");
    EXPECT_EQ(DriveText(0), "");
    EXPECT_EQ(DriveText(27), "");
    // The name tables are indexed from 1, so the result of WeekdayNumber and the month of a date
    // serve as an index without a shift.
    EXPECT_STREQ(kWeekdayNames[1], "Sunday");
    EXPECT_STREQ(kWeekdayNames[7], "Saturday");
    EXPECT_STREQ(kMonthNames[1], "January");
    EXPECT_STREQ(kMonthNames[12], "December");
}

// ---------------------------------------------------------------- files and directories

namespace {

// The DOS form of a host path with C: as the host root.
std::string Dos(const fs::path& host) { return UpperText(testsupport::DosPath(host)); }

class HostDirTest : public ::testing::Test {
protected:
    // The directory names mix upper and lower case on purpose, so that a DOS name in capitals has
    // to be matched without regard to case.
    void SetUp() override {
        old_ = fs::current_path();
        fs::create_directories(tmp_ / "Other" / "Sub");
        fs::create_directories(tmp_ / "game");
        fs::current_path(tmp_.path());
        dos::LoadDriveTable("C=/");
    }
    // Leaves the temporary directory before it is removed with the fixture, and takes away drives
    // such as D: that a test added.
    void TearDown() override {
        fs::current_path(old_);
        dos::LoadDriveTable("C=/");
    }
    // The current drive and directory as DOS shows them, and the host's
    // working directory itself.
    struct State {
        int drive;
        std::optional<std::string> dir;
        fs::path host;
        // The three members are compared together. The DOS directory alone is not enough, because
        // two host directories that differ in case share one DOS path.
        bool operator==(const State&) const = default;
    };
    // Drive 0 stands for the current drive, as is usual in DOS calls.
    static State Now() { return {dos::CurrentDrive(), dos::CurrentDirectory(0), fs::current_path()}; }

    testsupport::TempDir tmp_;
    fs::path old_;
};

}  // namespace

TEST_F(HostDirTest, CheckPathNormalisesAndTests) {
    const std::string base = Dos(tmp_.path());
    std::string hostFile = (tmp_ / "game" / "zav.cfg").string();
    testsupport::WriteFile(hostFile, "x");
    // 78 characters and a backslash make 79, so the path tested for the last case is just this
    // directory. It therefore counts as existing although there is no EXTRA inside.
    const std::string longName(78, 'a');
    fs::create_directory(tmp_ / longName);

    struct Case {
        std::string in, out;
        bool exists;
    };
    const std::vector<Case> cases = {
        {(tmp_ / "other").string(), base + "\\OTHER\\", true},      // host path, lower case
        {(tmp_ / "other").string() + "/", base + "\\OTHER\\", true},
        {LowerText(base) + "\\other\\sub", base + "\\OTHER\\SUB\\", true},
        {base.substr(2) + "\\Other", base + "\\OTHER\\", true},     // rooted: the drive is put in front
        {"other", "OTHER\\", true},
        {"other\\", "OTHER\\", true},
        {"other/sub", "OTHER\\SUB\\", true},
        {"..", "..\\", true},
        {"missing", "MISSING\\", false},
        {base + "\\MISSING", base + "\\MISSING\\", false},
        {hostFile, Dos(hostFile) + "\\", false},                    // a file is no directory
        {"Q:\\X", "Q:\\X\\", false},                                // no such drive
        {"q:", "Q:\\", false},
        {"1:\\X", "1:\\X\\", false},
        {"C:\\", "C:\\", true},
        {"\\", "C:\\", true},
        {"", "", true},                  // the current directory
        {"x", "X", true},                // one character is not tested
        {longName + "\\extra", UpperText(longName) + "\\EXTRA\\", true},  // tested as cut to 79
    };
    for (const auto& c : cases) {
        const State before = Now();
        // CheckPath changes its argument, so it works on a copy. The text is put into capitals
        // with DOS separators even if the directory is missing, and a path of two or more
        // characters gets a closing backslash.
        std::string path = c.in;
        EXPECT_EQ(CheckPath(path), c.exists) << c.in;
        EXPECT_EQ(path, c.out) << c.in;
        EXPECT_TRUE(Now() == before) << "current drive or directory changed by " << c.in;
    }
}

TEST_F(HostDirTest, CheckPathOfTheCurrentDirectory) {
    std::string path = ".";
    EXPECT_TRUE(CheckPath(path));
    // A single dot is the exception to the rule for short paths: it is replaced by the full
    // current directory, with a backslash added.
    EXPECT_EQ(path, Dos(tmp_.path()) + "\\");

    // At the root of a drive the directory already ends in a backslash.
    dos::LoadDriveTable("C=" + tmp_.path().string());
    path = ".";
    EXPECT_TRUE(CheckPath(path));
    // The temporary directory is now the root of C:, whose DOS form already ends in a backslash;
    // adding another would give two.
    EXPECT_EQ(path, "C:\\");
}

TEST_F(HostDirTest, CheckPathKeepsEveryDrivesDirectory) {
    fs::create_directories(tmp_ / "ddrive" / "sub");
    fs::create_directories(tmp_ / "ddrive" / "sub2");
    dos::LoadDriveTable("C=/;D=" + (tmp_ / "ddrive").string());
    ASSERT_TRUE(dos::DriveExists(4));
    // This sets the directory kept for D: without making D: current, as the check for drive 3
    // below confirms.
    ASSERT_EQ(dos::ChangeDirectory("D:\\SUB"), 0);
    const State before = Now();
    ASSERT_EQ(before.drive, 3);

    for (const auto& [in, out, exists] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"D:\\SUB2", "D:\\SUB2\\", true},
             {"d:\\nothere", "D:\\NOTHERE\\", false},
             {"D:..", "D:..\\", true},
         }) {
        std::string path = in;
        EXPECT_EQ(CheckPath(path), exists) << in;
        EXPECT_EQ(path, out);
        EXPECT_TRUE(Now() == before) << in;
        // D:.. leads from D:\SUB to the root of D:, so a check that enters the directory to test
        // it has to bring D: back as well, not just the current drive.
        EXPECT_EQ(dos::CurrentDirectory(4), "D:\\SUB") << in;
    }

    // With D: current, a rooted path gets D: and C:'s directory stays.
    const auto cDir = dos::CurrentDirectory(3);
    ASSERT_EQ(dos::SetCurrentDrive(4), 0);
    std::string path = "\\sub2";
    EXPECT_TRUE(CheckPath(path));
    EXPECT_EQ(path, "D:\\SUB2\\");
    // The reverse case: the path names C: while D: is current. Afterwards D: must still be
    // current, and both drives must have kept their directories.
    path = Dos(tmp_ / "other");
    EXPECT_TRUE(CheckPath(path));
    EXPECT_EQ(dos::CurrentDrive(), 4);
    EXPECT_EQ(dos::CurrentDirectory(4), "D:\\SUB");
    EXPECT_EQ(dos::CurrentDirectory(3), cDir);
}

TEST_F(HostDirTest, CheckPathReturnsToTheSameHostDirectories) {
    // Two host directories whose names differ in case alone: C:'s working
    // directory is the lower-case one and D:'s current directory too. The
    // DOS path of either names both, but after CheckPath the process is
    // where it was, on every drive.
    fs::create_directories(tmp_ / "GAME");
    // These twins need a host that tells case apart. On one that does not, the second call would
    // create nothing new and the test would prove less.
    fs::create_directories(tmp_ / "Other" / "twin");
    fs::create_directories(tmp_ / "Other" / "TWIN");
    fs::current_path(tmp_ / "game");
    dos::LoadDriveTable("C=/;D=" + (tmp_ / "Other").string());
    ASSERT_EQ(dos::ChangeDirectory("D:\\twin"), 0);
    // Gives the host directory behind D:'s current one. The DOS text alone could not show a switch
    // from twin to TWIN.
    const auto dHost = [] { return dos::ResolveExisting("D:.").host; };
    ASSERT_EQ(dHost(), (tmp_ / "Other" / "twin").string());
    const State before = Now();
    const std::vector<std::string> paths = {"..\\OTHER", ".",          "C:\\",   "\\",
                                            "D:\\SUB",   "D:..",       "d:\\twin", "MISSING",
                                            "D:\\MISSING", "Q:\\X", Dos(tmp_ / "GAME")};
    for (const std::string& in : paths) {
        std::string path = in;
        // The answer does not matter here. Existing, missing and rooted paths, both drives and an
        // absent one are run through in turn, and what counts is where the process stands
        // afterwards.
        CheckPath(path);
        EXPECT_TRUE(Now() == before) << in << ": now in " << fs::current_path();
        EXPECT_EQ(dHost(), (tmp_ / "Other" / "twin").string()) << in;
    }
}

TEST_F(HostDirTest, FileExistsFindsFilesDirectoriesAndMasks) {
    testsupport::WriteFile(tmp_ / "game" / "Zav.Cfg", "x");
    // A name matches in either case and with either separator, a mask is enough if one file fits
    // it, and a directory counts as existing too. A missing directory or drive on the way is a
    // plain no.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"GAME\\ZAV.CFG", true},  {"game/zav.cfg", true}, {"GAME\\*.CFG", true},
        {"GAME\\Z?V.*", true},    {"GAME", true},         {"OTHER\\SUB", true},
        {"GAME\\NOPE.CFG", false}, {"GAME\\*.MSG", false}, {"NODIR\\ZAV.CFG", false},
        {"Q:\\ZAV.CFG", false},   {Dos(tmp_ / "game" / "zav.cfg"), true},
    };
    for (const auto& [name, exists] : cases) EXPECT_EQ(FileExists(name), exists) << name;
}

TEST_F(HostDirTest, FileExistsAndEraseFileOnASecondDrive) {
    // D: is a mixed-case host directory; names on it are DOS names too.
    testsupport::WriteFile(tmp_ / "Other" / "Sub" / "Pkt0001.Zav", "x");
    testsupport::WriteFile(tmp_ / "Other" / "Keep.Txt", "x");
    dos::LoadDriveTable("C=/;D=" + (tmp_ / "Other").string());
    const State before = Now();
    // The same rules on a drive whose root is not the host root, including D:SUB, which has no
    // backslash after the colon and starts from D:'s current directory. E: is not in the table, so
    // its file is not found.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"D:\\SUB\\PKT0001.ZAV", true}, {"d:\\sub\\pkt0001.zav", true}, {"D:\\SUB\\PKT*.ZAV", true},
        {"D:SUB\\*.*", true},           {"D:\\SUB", true},              {"D:\\KEEP.TXT", true},
        {"D:\\SUB\\NOPE.ZAV", false},   {"D:\\NODIR\\X.ZAV", false},    {"E:\\SUB\\PKT0001.ZAV", false},
    };
    for (const auto& [name, exists] : cases) EXPECT_EQ(FileExists(name), exists) << name;
    // The file is called Pkt0001.Zav on the host, so deleting it by its DOS name has to find that
    // spelling first.
    EraseFile("D:\\SUB\\PKT0001.ZAV");
    EraseFile("E:\\KEEP.TXT");  // no such drive: nothing happens
    EXPECT_EQ(testsupport::ListDir(tmp_ / "Other" / "Sub"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(tmp_ / "Other" / "Keep.Txt"));
    EXPECT_TRUE(Now() == before);
}

TEST_F(HostDirTest, EraseFileDeletesQuietly) {
    testsupport::WriteFile(tmp_ / "game" / "Old.Rep", "x");
    testsupport::WriteFile(tmp_ / "game" / "locked.rep", "x");
    // Takes the write permission away, which stands for the DOS read-only attribute.
    fs::permissions(tmp_ / "game" / "locked.rep", fs::perms::owner_read | fs::perms::group_read);
    EraseFile("GAME\\OLD.REP");
    EraseFile("GAME\\LOCKED.REP");  // read-only: its attributes are cleared first
    EraseFile("GAME\\NOTHERE.REP");
    EraseFile("NODIR\\X.REP");
    EraseFile("GAME");  // a directory: nothing is deleted, nothing is reported
    // Both files are gone, the read-only one too, and the calls on missing names did no harm.
    EXPECT_EQ(testsupport::ListDir(tmp_ / "game"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(tmp_ / "game"));
}

// Whether no file of the name is left: the caller that must not go on with
// one still there can tell.
TEST_F(HostDirTest, EraseFileTellsWhetherTheNameIsGone) {
    testsupport::WriteFile(tmp_ / "game" / "Old.Rep", "x");
    testsupport::WriteFile(tmp_ / "game" / "locked.rep", "x");
    fs::permissions(tmp_ / "game" / "locked.rep", fs::perms::owner_read | fs::perms::group_read);
    // A name that was not there to begin with counts as gone, whether the file, its directory or
    // the whole drive is missing. The result tells about the state afterwards, not about whether
    // something was deleted.
    for (const char* gone : {"GAME\\OLD.REP", "GAME\\LOCKED.REP", "GAME\\NOTHERE.REP", "NODIR\\X.REP", "Q:\\X.REP"})
        EXPECT_TRUE(EraseFile(gone)) << gone;
    EXPECT_FALSE(EraseFile("GAME"));  // a directory stays
}
