// Day counting in the proleptic Gregorian calendar.
#include "DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mirvex {
namespace {

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Months are counted from March, so a leap day falls at the end of the shifted year. For
    // 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080
    // - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

TDateParts CivilFromDays(std::int64_t z) {
    // 719468 moves the epoch to 0000-03-01. Each era is 400 years, or 146097 days. The adjustment
    // for negative values makes the division round towards minus infinity.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March = 0, so an mp of 10 or 11 is January or February of the next civil
    // year, and the year is raised by 1 for it.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Splits into whole days since the epoch of the format and milliseconds of
// the day. Negative values count the date towards the past and the time
// forward from midnight of that date, as the format defines them.
void Split(TDateTime value, std::int64_t& days, std::int64_t& msec) {
    // A value that is not finite or lies beyond ±3e6 days decodes as 0, which is 30 December 1899
    // at 00:00.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) {
        days = 0;
        msec = 0;
        return;
    }
    if (value >= 0) {
        // Rounding happens before splitting, so 0.9999999999 rounds to a whole day and becomes day
        // 1 at 0 ms.
        const auto total = static_cast<std::int64_t>(std::llround(value * kMSecsPerDay));
        days = total / kMSecsPerDay;
        msec = total % kMSecsPerDay;
    } else {
        // -1.25 becomes day -1 at 6:00. Rounding is clamped at the last millisecond, so a negative
        // value never carries into another day.
        days = static_cast<std::int64_t>(std::trunc(value));
        msec = std::llround(std::fabs(value - std::trunc(value)) * kMSecsPerDay);
        if (msec >= kMSecsPerDay) msec = kMSecsPerDay - 1;
    }
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // For example, 1970-01-01 encodes as 0 + 25569 = 25569.
    out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                              kUnixDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // For example, 12:00:00.000 gives 43,200,000 / 86,400,000 = 0.5.
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

void DecodeDateTime(TDateTime value, TDateParts& date, TTimeParts& time) {
    std::int64_t days = 0, msec = 0;
    Split(value, days, msec);
    date = CivilFromDays(days - kUnixDateDelta);
    time.Hour = static_cast<int>(msec / 3'600'000);
    time.Minute = static_cast<int>(msec / 60'000 % 60);
    time.Second = static_cast<int>(msec / 1000 % 60);
    time.MSec = static_cast<int>(msec % 1000);
}

TDateParts DecodeDate(TDateTime value) {
    TDateParts date;
    TTimeParts time;
    DecodeDateTime(value, date, time);
    return date;
}

TTimeParts DecodeTime(TDateTime value) {
    TDateParts date;
    TTimeParts time;
    DecodeDateTime(value, date, time);
    return time;
}

int DayOfWeek(TDateTime value) {
    std::int64_t days = 0, msec = 0;
    Split(value, days, msec);
    // 30 December 1899 was a Saturday (7).
    const std::int64_t w = ((days % 7) + 7 + 6) % 7;
    return static_cast<int>(w) + 1;
}

TDateTime DateTimeFromUnix(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    TDateTime date = 0, time = 0;
    // A local year outside 1..9999 returns 0. A leap second of 60 is clamped to 59, which keeps
    // the time encodable.
    if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return 0;
    (void)TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, time);
    return date + time;
}

std::time_t DateTimeToUnix(TDateTime value) {
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(value, d, t);
    std::tm local{};
    local.tm_year = d.Year - 1900;
    local.tm_mon = d.Month - 1;
    local.tm_mday = d.Day;
    local.tm_hour = t.Hour;
    local.tm_min = t.Minute;
    local.tm_sec = t.Second;
    // An isdst of -1 lets mktime decide for itself whether daylight saving applies on that date.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

namespace {

std::optional<TDateTime>& FixedNow() {
    // This is a function-local static, so the fixed moment starts out empty.
    static std::optional<TDateTime> moment;
    return moment;
}

}  // namespace

void SetFixedNow(std::optional<TDateTime> moment) { FixedNow() = moment; }

TDateTime Now() {
    if (FixedNow()) return *FixedNow();
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // The milliseconds come from the same clock reading as the seconds, so they are added as a
    // fraction of a day.
    return DateTimeFromUnix(secs) + static_cast<double>(ms) / kMSecsPerDay;
}

TDateTime Date() { return std::floor(Now()); }
TDateTime Time() {
    const TDateTime now = Now();
    // Now is read only once, so the date and the fraction both come from the same moment.
    return now - std::floor(now);
}

}  // namespace mirvex
