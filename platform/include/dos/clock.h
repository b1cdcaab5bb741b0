// The system clock and date. Tests may fix the clock: the environment
// variable ZAV_CLOCK="YYYY-MM-DD HH:MM:SS" or SetClockForTest; and move it
// while a program runs: ZAV_CLOCK_FILE names a file holding such a moment,
// read at every call (it wins over ZAV_CLOCK while it holds a valid one).
#pragma once
#include <optional>

namespace dos {

struct DateTime {
    int year = 1980, month = 1, day = 1;   // full year
    int dayOfWeek = 2;                     // 0 = Sunday .. 6 = Saturday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

DateTime Now();
void SetClockForTest(std::optional<DateTime> fixed);  // dayOfWeek is computed

}  // namespace dos
