#pragma once

#include <cstddef>

namespace quarnel
{

/// `seed` with `value` mixed in, for the hash of a value of several fields: the order of the fields counts.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t value) noexcept
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

} // namespace quarnel
