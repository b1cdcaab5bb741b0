// The system clock: the host's local time, or a moment set for tests
// (SetClockForTest, else the file named by ZAV_CLOCK_FILE, else the
// environment variable ZAV_CLOCK).
#include "dos/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace dos {

namespace {

std::optional<DateTime> g_fixed;

// 0 = Sunday .. 6 = Saturday, for the Gregorian calendar.
int DayOfWeek(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 1 || m > 12) return 0;
    if (m < 3) y -= 1;
    int r = (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
    return r < 0 ? r + 7 : r;
}

int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    return m == 2 && leap ? 29 : days[m - 1];
}

// "YYYY-MM-DD HH:MM:SS" (the time may be left out).
std::optional<DateTime> Parse(const char* s) {
    DateTime t;
    int n = 0;
    int got = std::sscanf(s, " %d-%d-%d%n", &t.year, &t.month, &t.day, &n);
    if (got != 3) return std::nullopt;
    const char* rest = s + n;
    int m = 0;
    if (std::sscanf(rest, " %d:%d:%d%n", &t.hour, &t.minute, &t.second, &m) == 3) rest += m;
    while (*rest == ' ') ++rest;
    if (*rest) return std::nullopt;
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysIn(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59)
        return std::nullopt;
    t.dayOfWeek = DayOfWeek(t.year, t.month, t.day);
    return t;
}

// The moment written in the file (read on every call, so that a test can
// move the clock of a running program forward).
std::optional<DateTime> FromFile(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return std::nullopt;
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    return Parse(buf);
}

}  // namespace

DateTime Now() {
    if (g_fixed) return *g_fixed;
    if (const char* file = std::getenv("ZAV_CLOCK_FILE")) {
        if (auto t = FromFile(file)) return *t;
    }
    if (const char* env = std::getenv("ZAV_CLOCK")) {
        if (auto t = Parse(env)) return *t;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    DateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.dayOfWeek = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
}

void SetClockForTest(std::optional<DateTime> fixed) {
    if (fixed) fixed->dayOfWeek = DayOfWeek(fixed->year, fixed->month, fixed->day);
    g_fixed = fixed;
}

}  // namespace dos
