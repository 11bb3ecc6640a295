/*
 * Converts between moments and UTC text, and supplies the current time from the system clock or a
 * given one. Formatting clamps the moment to a four-digit year, splits it into days and seconds of
 * the day, and turns the days into a calendar date. Parsing goes the other way, but checks layout,
 * digits and ranges first, because the calendar helpers do not check their arguments.
 */
#include "core/base/Date.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quarnel
{

namespace
{

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so a leap day is the last day of its year and shifts no later
    // month. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, or 146097 days, and 719468 is the day count from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the era is 4 and the day of the era 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Inverse of `daysFromCivil`, using the same March-based years and 400-year eras.
Civil civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // `mp` counts months from March as 0, so 10 and 11 are January and February, which fall in the
    // next calendar year.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, since it indexes the table unchecked.
unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly `count` decimal digits at `at`; false when any is not a digit.
bool readDigits(std::string_view text, size_t at, size_t count, unsigned &value)
{
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

} // namespace

Date Date::now()
{
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    return fromSecondsSince1970(duration_cast<duration<double>>(sinceEpoch).count());
}

Date Date::nowFrom(const std::function<Date()> &clock)
{
    return clock ? clock() : now();
}

std::function<Date()> Date::clockOrReal(std::function<Date()> clock)
{
    if (clock)
        return clock;
    return [] {
        return nowFrom({});
    };
}

std::string formatISO8601(Date date)
{
    // The earliest and latest whole seconds of years 1 and 9999.
    constexpr double earliest = -62135596800.0;
    constexpr double latest = 253402300799.0;
    double seconds = std::floor(date.secondsSince1970());
    // Written as a negation so that NaN is caught too and becomes the earliest date; casting NaN
    // to an integer would be undefined.
    if (!(seconds >= earliest))
        seconds = earliest;
    if (seconds > latest)
        seconds = latest;

    const auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t days = whole / 86400;
    std::int64_t secondOfDay = whole % 86400;
    // Integer division rounds toward zero, so moments before 1970 need a borrowed day: -1 becomes
    // day -1, second 86399, which is 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        days -= 1;
    }
    const Civil civil = civilFromDays(days);
    char buffer[64];
    std::snprintf(buffer,
        sizeof buffer,
        "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
        static_cast<long long>(civil.year),
        civil.month,
        civil.day,
        static_cast<long long>(secondOfDay / 3600),
        static_cast<long long>(secondOfDay / 60 % 60),
        static_cast<long long>(secondOfDay % 60));
    return buffer;
}

std::optional<Date> parseISO8601(std::string_view text)
{
    // The length is tested first, which keeps each index here and in `readDigits` within the text.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != 'Z')
        return std::nullopt;
    unsigned year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day)
        || !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // The month range has to be tested before `daysInMonth` is called. Second 60 is refused, so a
    // leap second does not parse.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return Date::fromSecondsSince1970(static_cast<double>(seconds));
}

} // namespace quarnel
