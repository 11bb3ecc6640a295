/*
 * Lower-cases UTF-8 in one pass. ASCII bytes are mapped by arithmetic, longer sequences are
 * decoded, looked up in a shared locale object and encoded again, and an invalid byte is copied as
 * it stands. The tables are passed explicitly to the lookup, so the process locale is neither read
 * nor changed.
 */
#include "core/base/TextCase.h"

#include "core/base/Utf8.h"

#include <cstdint>
#include <locale.h>
#include <wctype.h>

namespace quarnel
{

namespace
{

// Created once and never freed: a locale object is read-only once made, so all threads may share it.
locale_t unicodeTables()
{
    // Initialising a local static is thread-safe. A failed newlocale leaves null here for good; it
    // is not tried again.
    static const locale_t tables = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return tables;
}

void encode(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: its upper bits give 3, its low six bits 0x29.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string lowercased(std::string_view text)
{
    std::string result;
    // Only an estimate, since a mapping can change the encoded length: the Kelvin sign shrinks
    // from three bytes to one.
    result.reserve(text.size());
    const auto *p = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            result.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p));
            ++p;
            continue;
        }
        char32_t codePoint = 0;
        const int length = decodeUTF8(p, end, codePoint);
        if (length == 0) {
            result.push_back(static_cast<char>(*p));
            // Skips a single byte, so that a valid sequence right after it is still found.
            ++p;
            continue;
        }
        const locale_t tables = unicodeTables();
        if (tables != static_cast<locale_t>(nullptr)) {
            const wint_t mapped = towlower_l(static_cast<wint_t>(codePoint), tables);
            // Only a valid scalar value is written back; anything else keeps the original character.
            if (mapped <= 0x10FFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF))
                codePoint = static_cast<char32_t>(mapped);
        }
        encode(codePoint, result);
        // Advances by the length read, which can differ from the length just written.
        p += length;
    }
    return result;
}

} // namespace quarnel
