/*
 * Draws 16 random bytes, stamps the version and variant bits over them and prints them as
 * hexadecimal groups.
 */
#include "core/base/Uuid.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <sys/random.h>

namespace quarnel
{

namespace
{

void fillRandom(std::array<std::uint8_t, 16> &bytes)
{
    size_t filled = 0;
    while (filled < bytes.size()) {
        // The call may deliver fewer bytes than asked or be interrupted by a signal; the loop then
        // goes on from the first unfilled byte.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // No kernel entropy call: still unique enough for identifiers, never for secrets.
            std::random_device device;
            // Starts again at the first byte, replacing what was already filled.
            for (auto &byte : bytes)
                byte = static_cast<std::uint8_t>(device());
            return;
        }
    }
}

} // namespace

std::string makeUUIDString()
{
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    // The version and variant overwrite random bits: 0xFF becomes 0x4F here and 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace quarnel
