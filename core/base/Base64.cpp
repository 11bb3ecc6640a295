/*
 * Translates between bytes and Base64 text by way of a 24-bit group that holds three bytes or four
 * 6-bit values. Encoding uses those values as indexes into the alphabet; decoding looks characters
 * up in the inverse table, built from the same alphabet at compile time, and gives up at the first
 * one not found there.
 */
#include "core/base/Base64.h"

#include <array>
#include <cstdint>

namespace quarnel::Base64
{

namespace
{

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable()
{
    std::array<std::int8_t, 256> table{};
    // -1 marks a character outside the alphabet, "=" included; zero could not, being the value of
    // "A".
    for (auto &entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

} // namespace

std::string encode(std::string_view bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16
            | static_cast<std::uint8_t>(bytes[i + 1]) << 8 | static_cast<std::uint8_t>(bytes[i + 2]);
        text.push_back(alphabet[group >> 18 & 63]);
        text.push_back(alphabet[group >> 12 & 63]);
        text.push_back(alphabet[group >> 6 & 63]);
        text.push_back(alphabet[group & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Absent bytes stay zero bits: the single byte "M" (0x4D) gives indexes 19 and 16, hence
        // "TQ==".
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (rest == 2)
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        text.push_back(alphabet[group >> 18 & 63]);
        text.push_back(alphabet[group >> 12 & 63]);
        text.push_back(rest == 2 ? alphabet[group >> 6 & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<std::string> decode(std::string_view text)
{
    // Empty text passes and decodes to an empty string, not to an absent result.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        // Padding is recognised only at the very end; an "=" elsewhere, as in "TQ=A", reaches the
        // table and fails.
        if (last && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (int k = 0; k < 4 - padding; ++k) {
            const std::int8_t value = decodeTable[static_cast<unsigned char>(text[i + k])];
            if (value < 0)
                return std::nullopt;
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * k);
        }
        bytes.push_back(static_cast<char>(group >> 16 & 0xFF));
        if (padding < 2)
            bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (padding < 1)
            bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

} // namespace quarnel::Base64
