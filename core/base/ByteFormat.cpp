/*
 * Turns a byte count into display text in decimal units. The one-argument overload looks up the
 * decimal point of the current C locale and hands it to the other overload. That one settles sign,
 * unit and rounding on numbers first and edits the digits as text afterwards.
 */
#include "core/base/ByteFormat.h"

#include <charconv>
#include <clocale>
#include <cmath>

namespace quarnel::ByteFormat
{

std::string string(std::int64_t bytes)
{
    const char *separator = std::localeconv()->decimal_point;
    return string(bytes, separator != nullptr && separator[0] != '\0' ? separator : ".");
}

std::string string(std::int64_t bytes, std::string_view decimalSeparator)
{
    if (bytes == 0)
        return "Zero KB";
    const bool negative = bytes < 0;
    // The magnitude as unsigned, so the smallest value does not overflow.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(bytes + 1)) + 1 : static_cast<std::uint64_t>(bytes);
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

    static constexpr const char *units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(magnitude) / 1000.0;
    int unit = 0;
    // The unit is chosen by the rounded value, but the unrounded one is carried on. 999999 bytes
    // is 999.999 KB, which rounds to 1000, so it moves on as 0.999999 MB and prints as "1 MB".
    for (;;) {
        const double scale = std::pow(10.0, decimals[unit]);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || unit == 5) {
            value = rounded;
            break;
        }
        value /= 1000.0;
        ++unit;
    }
    // Formatted without the locale so the trailing zeros can be found, then given the locale's separator.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals[unit]);
    std::string number(buffer, written.ptr);
    if (number.find('.') != std::string::npos) {
        // Runs only when a point is present, so the zeros of a whole number such as 100 stay.
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    if (const size_t point = number.find('.'); point != std::string::npos)
        number.replace(point, 1, decimalSeparator);
    return sign + number + " " + units[unit];
}

} // namespace quarnel::ByteFormat
