#include "app/model/ProjectFilters.h"

#include <string_view>

namespace
{

size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

} // namespace

size_t std::hash<quarnel::ActivityFilter>::operator()(const quarnel::ActivityFilter &filter) const noexcept
{
    size_t seed = std::hash<int>{}(static_cast<int>(filter.kind()));
    if (const auto status = filter.selectedStatus())
        seed = combine(seed, std::hash<std::string_view>{}(quarnel::rawValue(*status)));
    return seed;
}

size_t std::hash<quarnel::EcosystemFilter>::operator()(const quarnel::EcosystemFilter &filter) const noexcept
{
    size_t seed = std::hash<int>{}(static_cast<int>(filter.kind()));
    if (const auto ecosystem = filter.selectedEcosystem())
        seed = combine(seed, std::hash<std::string_view>{}(quarnel::rawValue(*ecosystem)));
    return seed;
}
