#pragma once

#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel
{

/// A moment in time, kept as seconds since 2001-01-01 00:00:00 UTC (the form last-scan.json stores), so dates read
/// from that file are written back bit for bit.
class Date
{
public:
    /// Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double referenceDateOffset = 978307200;

    constexpr Date() = default;

    static Date now();

    /// The date from `clock`, or from the system clock (`now`) when `clock` is empty: what an injectable clock falls
    /// back to.
    static Date nowFrom(const std::function<Date()> &clock);

    /// `clock`, or the system clock when it is empty, as `nowFrom` reads them.
    static std::function<Date()> clockOrReal(std::function<Date()> clock);

    static constexpr Date fromReferenceSeconds(double secondsSince2001) { return Date(secondsSince2001); }

    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds - referenceDateOffset); }

    constexpr double referenceSeconds() const { return m_referenceSeconds; }

    constexpr double secondsSince1970() const { return m_referenceSeconds + referenceDateOffset; }

    /// Seconds from `other` to this date (positive when this date is later).
    constexpr double secondsSince(Date other) const { return m_referenceSeconds - other.m_referenceSeconds; }

    constexpr Date addingSeconds(double seconds) const { return Date(m_referenceSeconds + seconds); }

    auto operator<=>(const Date &) const = default;

private:
    explicit constexpr Date(double referenceSeconds)
        : m_referenceSeconds(referenceSeconds)
    {
    }

    double m_referenceSeconds = 0;
};

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC; the fraction of a second is dropped (rounded down).
/// Years outside 0001...9999 are clamped to that range.
std::string formatISO8601(Date date);

/// Parses exactly "YYYY-MM-DDTHH:MM:SSZ": no fraction, no other zone, no surrounding space; the date must exist.
std::optional<Date> parseISO8601(std::string_view text);

} // namespace quarnel
