/*
 * Validates, decodes and repairs UTF-8 around one strict decoder. Validation and replacement both
 * walk the bytes by the length it reports; a length of 0 makes the first give up and the second
 * substitute one byte and go on.
 */
#include "core/base/Utf8.h"

#include <cstdint>

namespace quarnel
{

namespace
{

// The length of the valid sequence starting at `p`, or 0 when the bytes there begin no valid sequence.
int sequenceLength(const std::uint8_t *p, const std::uint8_t *end)
{
    // Reads the byte before any bound check, so callers must ensure p < end, as both loops below
    // do.
    if (*p < 0x80)
        return 1;
    char32_t ignored = 0;
    return decodeUTF8(p, end, ignored);
}

} // namespace

int decodeUTF8(const unsigned char *p, const unsigned char *end, char32_t &codePoint)
{
    if (p >= end)
        return 0;
    const unsigned char lead = *p;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong forms, so
    // none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 80 80 would spell U+0000 in three bytes; a second byte from A0 up makes the value at
        // least 0x800.
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so that no byte at or past the end is read here or in the loop.
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (p[i] & 0x3F);
    }
    codePoint = value;
    return length;
}

bool isValidUTF8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const int length = sequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

std::string replacingInvalidUTF8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto *end = begin + bytes.size();
    for (const auto *p = begin; p < end;) {
        const int length = sequenceLength(p, end);
        if (length == 0) {
            // One mark for each byte, so a truncated E2 82 gives two, and the result can grow to
            // three times the input.
            result += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        result.append(bytes.substr(static_cast<size_t>(p - begin), static_cast<size_t>(length)));
        p += length;
    }
    return result;
}

} // namespace quarnel
