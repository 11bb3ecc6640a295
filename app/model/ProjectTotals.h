#pragma once

#include "app/model/Breakdown.h"
#include "app/model/ProjectFilters.h"
#include "core/base/ByteFormat.h"
#include "core/rules/Project.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel
{

struct AppModelServices;
class LocationsModel;
class BrowseModel;
struct AppModelTestAccess;

/// Sums and breakdowns over the known projects, with the enabled categories of the settings and the selection of
/// the browse state. Each call recomputes its answer, so it follows those parts' change signals, except the
/// breakdowns and what is read from them: the views that refresh after one change all read them, so each is made
/// once per change of the known projects (their revision) or of the enabled categories, the one of the selection
/// also once per change of the selection (its revision), and kept until the next one.
/// The pairs and rows point into `knownProjects()`: use them before the model changes.
class ProjectTotals
{
public:
    /// The parts given outlive this one.
    ProjectTotals(const AppModelServices &services, const LocationsModel &locations, const BrowseModel &browse);

    /// Reclaimable bytes of the eligible artifacts of the known projects at or below `path` (compared as given).
    std::int64_t reclaimableBytesInRoot(const std::string &path) const;

    /// Reclaimable bytes of the eligible artifacts of all known projects (those of `breakdown(all)`).
    std::int64_t totalReclaimableBytes() const;

    /// The breakdown of the eligible artifacts of the known projects, or of the selected ones. Both are kept (see
    /// above): the same object until the known projects, the enabled categories or, for `selection`, the selection
    /// change.
    std::shared_ptr<const Breakdown> breakdown(BreakdownScope scope) const;

    /// Known projects with at least one eligible artifact and of this activity status at the current date.
    std::int64_t cleanableProjectCount(ActivityStatus status) const;

    /// For `ecosystem(e)`: known projects having e and at least one eligible artifact; for `unsupported`: known
    /// unsupported-only projects.
    std::int64_t cleanableProjectCount(EcosystemFilter filter) const;

    /// The sidebar's ecosystem rows: ecosystems with cleanable known projects, most projects first (ties in
    /// ecosystem order), the current filter's ecosystem kept even without any; then `unsupported` when a known
    /// project is unsupported-only or it is the current filter.
    std::vector<EcosystemFilter> ecosystemFilters() const;

    /// Exactly three slices, active, older, inactive, zero ones included.
    std::vector<BreakdownSlice<ActivityStatus>> activitySlices(BreakdownScope scope) const;
    /// The same by the activity status of each project of `breakdown` at the current date; `breakdown` must be one
    /// made since the known projects last changed.
    std::vector<BreakdownSlice<ActivityStatus>> activitySlices(const Breakdown &breakdown) const;

    /// Known projects with at least one selected eligible artifact and their selected reclaimable bytes (0 when
    /// all are unsized), largest first; equal totals keep the known order. Read from `breakdown(selection)`.
    std::vector<ProjectBytes> selectedBytesByProject() const;

    /// Known projects with at least one selected eligible artifact. Read from `breakdown(selection)`.
    std::int64_t selectedProjectCount() const;

    /// Per rule category, over every artifact of the known projects whatever the enabled categories: the
    /// reclaimable bytes and the number of projects holding one. Categories without artifacts have no entry.
    std::map<RuleCategory, RuleFootprint> ruleFootprints() const;

    // The finer read-only queries the totals are made of.

    /// Every eligible artifact of the known projects with its project, in project then artifact order; for
    /// `selection` only the selected ones.
    std::vector<ProjectArtifact> breakdownArtifacts(BreakdownScope scope) const;

    /// Reclaimable bytes by the ecosystem of each artifact's rule (not the project's ecosystems); slices above 0
    /// bytes only, largest first.
    std::vector<BreakdownSlice<Ecosystem>> ecosystemSlices(const std::vector<ProjectArtifact> &pairs) const;

    /// Reclaimable bytes by rule category; slices above 0 bytes only, largest first.
    std::vector<BreakdownSlice<RuleCategory>> categorySlices(const std::vector<ProjectArtifact> &pairs) const;

    /// Reclaimable bytes by the activity status of each pair's project at the current date; slices above 0 bytes
    /// only, largest first.
    std::vector<BreakdownSlice<ActivityStatus>> statusSlices(const std::vector<ProjectArtifact> &pairs) const;

    /// One slice per entry above 0 bytes, largest first; equal bytes keep the map's (key) order.
    template <typename Key>
    static std::vector<BreakdownSlice<Key>> breakdownSlices(const std::map<Key, std::int64_t> &bytesByKey)
    {
        std::vector<BreakdownSlice<Key>> slices;
        for (const auto &[key, bytes] : bytesByKey) {
            if (bytes > 0)
                slices.push_back(BreakdownSlice<Key>{key, bytes});
        }
        std::ranges::stable_sort(slices, [](const BreakdownSlice<Key> &a, const BreakdownSlice<Key> &b) {
            return a.bytes > b.bytes;
        });
        return slices;
    }

    /// The raw values of the categories, in the set's order.
    static std::vector<std::string> categoryNames(const std::set<RuleCategory> &categories);

private:
    template <typename Key, typename KeyOf>
    static std::vector<BreakdownSlice<Key>> accumulateSlices(const std::vector<ProjectArtifact> &pairs, KeyOf keyOf)
    {
        std::map<Key, std::int64_t> bytesByKey;
        for (const ProjectArtifact &pair : pairs) {
            if (const std::optional<Key> key = keyOf(pair)) {
                std::int64_t &bytes = bytesByKey[*key];
                bytes = saturatingAdd(bytes, pair.artifact->reclaimableBytes());
            }
        }
        return breakdownSlices(bytesByKey);
    }

    /// One walk over every artifact of the known projects.
    Breakdown makeBreakdown(BreakdownScope scope, const std::set<RuleCategory> &enabled) const;

    const AppModelServices &m_services;
    const LocationsModel &m_locations;
    const BrowseModel &m_browse;

    /// A kept breakdown, and what it was made from.
    struct KeptBreakdown {
        std::uint64_t revision = 0;
        /// For the selection's: the selection's revision.
        std::uint64_t selectionRevision = 0;
        std::set<RuleCategory> enabled;
        std::shared_ptr<const Breakdown> breakdown;
    };

    mutable KeptBreakdown m_kept;
    mutable KeptBreakdown m_keptSelection;
};

} // namespace quarnel
