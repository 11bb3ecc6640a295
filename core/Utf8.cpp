/*
 * Walks the bytes once, sequence by sequence: the lead byte fixes the length and the range of the
 * second byte, and the first violation returns false; empty input is valid.
 */
#include "core/Utf8.h"

#include <cstdint>

namespace quarnel
{

bool isValidUTF8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
        // Leads 0x80 to 0xC1 match no branch: continuation bytes cannot start a sequence, and C0
        // or C1 would be overlong.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads below, which could otherwise pass the end: a final E2 82 leaves 2
        // < 3.
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

} // namespace quarnel
