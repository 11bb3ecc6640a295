#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

namespace quarnel
{

/// The one text form of every byte count shown to the user: decimal units (1 KB = 1000 bytes), "Zero KB",
/// "1 byte", "999 bytes", whole kilobytes, one decimal for megabytes and two from gigabytes up, trailing zeros
/// dropped ("1.5 MB", "2 GB", "1.23 GB"). The decimal separator follows the process's numeric locale: "." until the
/// application has set the user's locale, then theirs ("1,5 MB" for a German user).
namespace ByteFormat
{

std::string string(std::int64_t bytes);

/// The same text with a given decimal separator.
std::string string(std::int64_t bytes, std::string_view decimalSeparator);

} // namespace ByteFormat

/// a + b; a sum beyond the signed 64-bit range stays at its largest (or, for negative values, lowest) value.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

/// Adds `value(element)` over `range` with `saturatingAdd`: a sum that would overflow stays at the largest (or, for
/// negative values, lowest) signed 64-bit value.
template <typename Range, typename Value>
std::int64_t saturatingSum(const Range &range, Value value)
{
    std::int64_t sum = 0;
    for (const auto &element : range)
        sum = saturatingAdd(sum, static_cast<std::int64_t>(value(element)));
    return sum;
}

} // namespace quarnel
