#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel
{

/// A moment in time: seconds since 1970-01-01 00:00:00 UTC, with a fraction.
struct Date {
    double secondsSince1970 = 0;

    /// Seconds between 1970-01-01 and 2001-01-01, the reference date of last-scan.json.
    static constexpr double referenceDateOffset = 978307200;

    static Date now();

    static Date fromReferenceSeconds(double secondsSince2001) { return Date{secondsSince2001 + referenceDateOffset}; }

    double referenceSeconds() const { return secondsSince1970 - referenceDateOffset; }

    /// Seconds from `other` to this date (positive when this date is later).
    double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }

    auto operator<=>(const Date &) const = default;
};

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC; the fraction of a second is dropped (rounded down).
/// Years outside 0001...9999 are clamped to that range.
std::string formatISO8601(Date date);

/// Parses exactly "YYYY-MM-DDTHH:MM:SSZ": no fraction, no other zone, no surrounding space; the date must exist.
std::optional<Date> parseISO8601(std::string_view text);

} // namespace quarnel
