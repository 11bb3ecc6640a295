#pragma once

#include "core/rules/Project.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel
{

/// One row of a breakdown of reclaimable bytes, keyed by an `Ecosystem`, a `RuleCategory` or an `ActivityStatus`.
/// Identified by `key` in lists.
template <typename Key>
struct BreakdownSlice {
    Key key;
    std::int64_t bytes = 0;

    bool operator==(const BreakdownSlice &) const = default;
};

/// Which artifacts a breakdown counts: every eligible artifact of the known projects, or only the selected ones.
enum class BreakdownScope {
    all,
    selection,
};

/// What the known projects hold of one rule category, enabled or not.
struct RuleFootprint {
    std::int64_t bytes = 0;
    /// Known projects with at least one artifact of the category.
    std::int64_t projects = 0;

    bool operator==(const RuleFootprint &) const = default;
};

/// One artifact with the project that holds it. Both point into the model's known projects and stay valid until
/// that list next changes: use the pairs at once (pass them to a slice builder), never keep them.
struct ProjectArtifact {
    const Project *project = nullptr;
    const Artifact *artifact = nullptr;

    bool operator==(const ProjectArtifact &) const = default;
};

/// The eligible artifacts of the known projects in one scope, summed: their reclaimable bytes, the projects holding
/// them and the slices by the ecosystem and the category of each artifact's rule (above 0 bytes only, largest first,
/// equal bytes in key order).
struct Breakdown {
    /// A known project with at least one artifact in the breakdown: its place in `knownProjects()` and the bytes of
    /// those artifacts (0 when all are unsized).
    struct ProjectShare {
        std::size_t index = 0;
        std::int64_t bytes = 0;

        bool operator==(const ProjectShare &) const = default;
    };

    std::int64_t bytes = 0;
    /// Known projects whose artifacts in the breakdown hold more than 0 bytes.
    std::int64_t projects = 0;
    /// The artifacts in the breakdown, sized or not.
    std::int64_t artifacts = 0;
    std::vector<BreakdownSlice<Ecosystem>> ecosystems;
    std::vector<BreakdownSlice<RuleCategory>> categories;
    /// In known order. The places hold only while the known projects are unchanged.
    std::vector<ProjectShare> shares;

    bool operator==(const Breakdown &) const = default;
};

/// A known project with a byte total. `project` points into the model's known projects, as in `ProjectArtifact`.
struct ProjectBytes {
    const Project *project = nullptr;
    std::int64_t bytes = 0;

    bool operator==(const ProjectBytes &) const = default;
};

} // namespace quarnel
