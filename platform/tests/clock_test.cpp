/*
 * Checks where dos::Now() takes its time from. A time set with SetClockForTest wins over
 * ZAV_CLOCK, a readable file named by ZAV_CLOCK_FILE also wins over ZAV_CLOCK, and the host's
 * local time serves when ZAV_CLOCK cannot be parsed. Sources change between calls, so Now() has to
 * look at them again each time. The environment belongs to the whole process, so each test unsets
 * its variables at the end.
 */
#include "dos/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <unistd.h>

namespace {

TEST(Clock, FixedByEnvironmentOrTest) {
    setenv("ZAV_CLOCK", "1993-01-03 09:05:07", 1);
    dos::DateTime t = dos::Now();
    EXPECT_EQ(t.year, 1993);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 3);
    EXPECT_EQ(t.dayOfWeek, 0);  // a Sunday
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.hundredths, 0);

    // A date alone means midnight; the day exists because 2000 is a leap year.
    setenv("ZAV_CLOCK", "2000-02-29", 1);
    t = dos::Now();
    EXPECT_EQ(t.dayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(t.hour, 0);

    dos::DateTime fixed;
    fixed.year = 2024;
    fixed.month = 12;
    fixed.day = 31;
    fixed.hour = 23;
    fixed.dayOfWeek = 6;  // wrong on purpose: it is computed
    dos::SetClockForTest(fixed);
    t = dos::Now();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.dayOfWeek, 2);  // a Tuesday
    EXPECT_EQ(t.hour, 23);
    dos::SetClockForTest(std::nullopt);
    // ZAV_CLOCK still holds the 2000 date, which shows again once the fixed time is removed.
    EXPECT_EQ(dos::Now().year, 2000);
    unsetenv("ZAV_CLOCK");
}

TEST(Clock, HostLocalTimeWhenNotFixed) {
    // In turn: a day that February lacks, no date at all, an hour past 23, and text after a valid
    // time.
    for (const char* bad : {"2023-02-30 10:00:00", "yesterday", "2023-01-01 25:00:00", "2023-01-01 10:00:00 x"}) {
        setenv("ZAV_CLOCK", bad, 1);
        time_t now = time(nullptr);
        struct tm tm;
        localtime_r(&now, &tm);
        dos::DateTime t = dos::Now();
        EXPECT_EQ(t.year, tm.tm_year + 1900) << bad;
        EXPECT_EQ(t.month, tm.tm_mon + 1) << bad;
        EXPECT_EQ(t.dayOfWeek, tm.tm_wday) << bad;
        EXPECT_GE(t.hundredths, 0);
        EXPECT_LE(t.hundredths, 99);
    }
    unsetenv("ZAV_CLOCK");
}

}  // namespace

namespace {

TEST(Clock, FileMovesTheClockOfARunningProgram) {
    char path[] = "/tmp/zavclockXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Mode "w" empties the file first, and fclose flushes the text before Now() reads it.
    auto put = [&](const char* text) {
        FILE* f = std::fopen(path, "w");
        std::fputs(text, f);
        std::fclose(f);
    };
    setenv("ZAV_CLOCK", "1993-01-03 09:05:07", 1);
    setenv("ZAV_CLOCK_FILE", path, 1);
    put("2026-12-20 23:59:58\n");
    EXPECT_EQ(dos::Now().minute, 59);
    // No newline this time: the text must parse with or without one.
    put("2026-12-21 00:00:01");
    dos::DateTime t = dos::Now();
    EXPECT_EQ(t.day, 21);
    EXPECT_EQ(t.second, 1);
    put("not a time");  // then ZAV_CLOCK again
    EXPECT_EQ(dos::Now().year, 1993);
    unsetenv("ZAV_CLOCK_FILE");
    unsetenv("ZAV_CLOCK");
    close(fd);
    unlink(path);
}

}  // namespace
