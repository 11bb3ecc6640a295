/*
 * Hashes the two project list filters in step with their equality: the kind seeds the hash, and a
 * selected value's raw text is mixed in.
 */
#include "app/model/ProjectFilters.h"

#include "core/base/HashCombine.h"

#include <string_view>

size_t std::hash<quarnel::ActivityFilter>::operator()(const quarnel::ActivityFilter &filter) const noexcept
{
    size_t seed = std::hash<int>{}(static_cast<int>(filter.kind()));
    if (const auto status = filter.selectedStatus())
        seed = quarnel::hashCombine(seed, std::hash<std::string_view>{}(quarnel::rawValue(*status)));
    return seed;
}

size_t std::hash<quarnel::EcosystemFilter>::operator()(const quarnel::EcosystemFilter &filter) const noexcept
{
    size_t seed = std::hash<int>{}(static_cast<int>(filter.kind()));
    // `unsupported` has no selected ecosystem, so its fixed filler value never enters the hash.
    if (const auto ecosystem = filter.selectedEcosystem())
        seed = quarnel::hashCombine(seed, std::hash<std::string_view>{}(quarnel::rawValue(*ecosystem)));
    return seed;
}
