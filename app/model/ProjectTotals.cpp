/*
 * Computes the sizes, counts and filter choices shown for the known projects, from the projects
 * and settings in `LocationsModel` and the selection and filter in `BrowseModel`. Most size totals
 * go through `breakdown`, which walks the projects once and keeps the result until its inputs
 * change; the activity slices and the selection's rows are derived from its shares. The other
 * queries walk the projects at each call. Shares and returned pointers refer to places in the
 * known project list, so they must be used before that list changes.
 */
#include "app/model/ProjectTotals.h"

#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/LocationsModel.h"
#include "core/base/PathUtil.h"
#include "core/base/StringHash.h"

#include <algorithm>

namespace quarnel
{

ProjectTotals::ProjectTotals(
    const AppModelServices &services, const LocationsModel &locations, const BrowseModel &browse)
    : m_services(services)
    , m_locations(locations)
    , m_browse(browse)
{
}

// A project at `path` itself counts as well as those below it. Sums saturate, so huge sizes stop
// at the limit instead of wrapping to a negative total.
std::int64_t ProjectTotals::reclaimableBytesInRoot(const std::string &path) const
{
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    std::int64_t bytes = 0;
    for (const Project &project : m_locations.knownProjects()) {
        if (PathUtil::isSameOrInside(project.path, path))
            bytes = saturatingAdd(bytes, project.reclaimableBytes(enabled));
    }
    return bytes;
}

std::int64_t ProjectTotals::totalReclaimableBytes() const
{
    return breakdown(BreakdownScope::all)->bytes;
}

// Each scope has its own slot, so asking for one does not push out the other. A slot is filled
// again when the projects, the enabled categories or, for the selection, the selected artifacts
// differ from those it was made with. Callers share ownership, so a breakdown they hold outlives
// its replacement in the slot.
std::shared_ptr<const Breakdown> ProjectTotals::breakdown(BreakdownScope scope) const
{
    std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    // The revision grows at every change of the known projects; an equal list put in their place keeps it, and
    // the kept breakdown, whose places hold for an equal list, stays true of it.
    const std::uint64_t revision = m_locations.knownProjectsRevision();
    const bool selection = scope == BreakdownScope::selection;
    // Fixed at 0 for the whole list, so that ticking an artifact does not discard a breakdown that
    // doesn't depend on the selection.
    const std::uint64_t selectionRevision = selection ? m_browse.selectionRevision() : 0;
    KeptBreakdown &kept = selection ? m_keptSelection : m_kept;
    if (!kept.breakdown || kept.revision != revision || kept.selectionRevision != selectionRevision
        || kept.enabled != enabled) {
        kept.breakdown = std::make_shared<const Breakdown>(makeBreakdown(scope, enabled));
        kept.revision = revision;
        kept.selectionRevision = selectionRevision;
        // Moved last, since `makeBreakdown` above still reads the set.
        kept.enabled = std::move(enabled);
    }
    return kept.breakdown;
}

// One walk fills the total, the shares and both groupings, so they agree with each other. A
// project with selected artifacts of 30 and 20 bytes gives one share of 50 bytes, two artifacts
// and one project.
Breakdown ProjectTotals::makeBreakdown(BreakdownScope scope, const std::set<RuleCategory> &enabled) const
{
    const std::vector<Project> &known = m_locations.knownProjects();
    const StringSet &selected = m_browse.selectedArtifacts();
    std::map<Ecosystem, std::int64_t> byEcosystem;
    std::map<RuleCategory, std::int64_t> byCategory;
    Breakdown breakdown;
    // With nothing selected no artifact could pass the check below, so the walk is spared.
    if (scope == BreakdownScope::selection && selected.empty())
        return breakdown;
    for (std::size_t index = 0; index < known.size(); ++index) {
        bool holds = false;
        std::int64_t projectBytes = 0;
        for (const Artifact &artifact : known[index].artifacts) {
            const CleanupRule *rule = artifact.rule();
            // An artifact whose rule is not found has no category or ecosystem to be counted
            // under, so it is left out of the total as well.
            if (!rule || !enabled.contains(rule->category))
                continue;
            if (scope == BreakdownScope::selection && !selected.contains(artifact.path))
                continue;
            holds = true;
            ++breakdown.artifacts;
            const std::int64_t bytes = artifact.reclaimableBytes();
            projectBytes = saturatingAdd(projectBytes, bytes);
            // `operator[]` starts a new key at zero, and the reference lets the saturating sum be
            // written back without a second lookup.
            std::int64_t &ecosystemBytes = byEcosystem[rule->ecosystem()];
            ecosystemBytes = saturatingAdd(ecosystemBytes, bytes);
            std::int64_t &categoryBytes = byCategory[rule->category];
            categoryBytes = saturatingAdd(categoryBytes, bytes);
        }
        if (!holds)
            continue;
        // A project whose artifacts hold no bytes still gets a share, but is not counted in
        // `projects`: sizes of 40 and 0 give two shares and a count of one.
        breakdown.shares.push_back({index, projectBytes});
        breakdown.bytes = saturatingAdd(breakdown.bytes, projectBytes);
        if (projectBytes > 0)
            ++breakdown.projects;
    }
    breakdown.ecosystems = breakdownSlices(byEcosystem);
    breakdown.categories = breakdownSlices(byCategory);
    return breakdown;
}

std::int64_t ProjectTotals::cleanableProjectCount(ActivityStatus status) const
{
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    // Read once, so that all projects are judged against the same moment.
    const Date date = m_services.currentDate();
    return std::ranges::count_if(m_locations.knownProjects(), [&](const Project &project) {
        return hasEligibleArtifact(project, enabled)
            && project.activityStatus(m_locations.settings().activity, date) == status;
    });
}

std::int64_t ProjectTotals::cleanableProjectCount(EcosystemFilter filter) const
{
    // These projects are counted whatever categories are enabled, as they are listed for their
    // unsupported stack and not for something to clean.
    if (filter.kind() == EcosystemFilter::Kind::unsupported)
        return std::ranges::count_if(m_locations.knownProjects(), &Project::isUnsupportedOnly);
    // Only the kind `ecosystem` is left here, and for that the value is present.
    const Ecosystem ecosystem = *filter.selectedEcosystem();
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    return std::ranges::count_if(m_locations.knownProjects(), [&](const Project &project) {
        return project.ecosystems.contains(ecosystem) && hasEligibleArtifact(project, enabled);
    });
}

// Gives the choices for the filter: ecosystems by falling count, then the unsupported entry, which
// stays last whatever its count.
std::vector<EcosystemFilter> ProjectTotals::ecosystemFilters() const
{
    // Absent when there is no filter or the filter is `unsupported`; it then equals no ecosystem
    // in the comparison below.
    const std::optional<Ecosystem> filtered =
        m_browse.ecosystemFilter() ? m_browse.ecosystemFilter()->selectedEcosystem() : std::nullopt;

    struct Row {
        Ecosystem ecosystem;
        std::int64_t count;
    };

    // The counts of `cleanableProjectCount` for every ecosystem in one walk, rather than one walk per ecosystem.
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    std::map<Ecosystem, std::int64_t> counts;
    for (const Project &project : m_locations.knownProjects()) {
        if (!hasEligibleArtifact(project, enabled))
            continue;
        // A project with two ecosystems counts under both, so the counts can add up to more than
        // the number of projects.
        for (Ecosystem ecosystem : project.ecosystems)
            ++counts[ecosystem];
    }
    // allEcosystems is in display order, so a stable sort by count keeps that order among equal counts.
    std::vector<Row> rows;
    for (Ecosystem ecosystem : allEcosystems) {
        const auto found = counts.find(ecosystem);
        const std::int64_t count = found == counts.end() ? 0 : found->second;
        // The ecosystem now filtered by stays in the list even at a count of zero, so the current
        // choice does not vanish from the filter.
        if (count > 0 || ecosystem == filtered)
            rows.push_back({ecosystem, count});
    }
    std::ranges::stable_sort(rows, [](const Row &a, const Row &b) {
        return a.count > b.count;
    });

    std::vector<EcosystemFilter> filters;
    for (const Row &row : rows)
        filters.push_back(EcosystemFilter::ecosystem(row.ecosystem));
    // The unsupported filter in use is kept in the list for the same reason, also when no such
    // project is left.
    const bool unsupportedFilter =
        m_browse.ecosystemFilter() && m_browse.ecosystemFilter()->kind() == EcosystemFilter::Kind::unsupported;
    if (unsupportedFilter || std::ranges::any_of(m_locations.knownProjects(), &Project::isUnsupportedOnly))
        filters.push_back(EcosystemFilter::unsupported());
    return filters;
}

std::vector<ProjectArtifact> ProjectTotals::breakdownArtifacts(BreakdownScope scope) const
{
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    std::vector<ProjectArtifact> pairs;
    for (const Project &project : m_locations.knownProjects()) {
        for (const Artifact &artifact : project.artifacts) {
            if (!isEligible(artifact, enabled))
                continue;
            if (scope == BreakdownScope::selection && !m_browse.selectedArtifacts().contains(artifact.path))
                continue;
            // The pairs point into the known projects and own nothing, so they are valid only
            // until that list changes.
            pairs.push_back({&project, &artifact});
        }
    }
    return pairs;
}

std::vector<BreakdownSlice<Ecosystem>> ProjectTotals::ecosystemSlices(const std::vector<ProjectArtifact> &pairs) const
{
    return accumulateSlices<Ecosystem>(pairs, [](const ProjectArtifact &pair) -> std::optional<Ecosystem> {
        const CleanupRule *rule = pair.artifact->rule();
        // Without a rule there is no key to group the artifact by.
        return rule ? std::optional(rule->ecosystem()) : std::nullopt;
    });
}

std::vector<BreakdownSlice<RuleCategory>> ProjectTotals::categorySlices(const std::vector<ProjectArtifact> &pairs) const
{
    return accumulateSlices<RuleCategory>(pairs, [](const ProjectArtifact &pair) -> std::optional<RuleCategory> {
        const CleanupRule *rule = pair.artifact->rule();
        return rule ? std::optional(rule->category) : std::nullopt;
    });
}

std::vector<BreakdownSlice<ActivityStatus>> ProjectTotals::statusSlices(const std::vector<ProjectArtifact> &pairs) const
{
    // One date for the whole breakdown: asking the clock for every artifact costs and could split a project's
    // artifacts across a status change.
    const ActivitySettings &activity = m_locations.settings().activity;
    const Date date = m_services.currentDate();
    return accumulateSlices<ActivityStatus>(pairs, [&](const ProjectArtifact &pair) -> std::optional<ActivityStatus> {
        return pair.project->activityStatus(activity, date);
    });
}

std::vector<BreakdownSlice<ActivityStatus>> ProjectTotals::activitySlices(BreakdownScope scope) const
{
    // The temporary pointer lives until the call returns, so the reference handed on stays valid
    // throughout.
    return activitySlices(*breakdown(scope));
}

// The shares carry indexes and not projects, so `breakdown` must have been made from the list as
// it is now; after a change an index could name another project or none.
std::vector<BreakdownSlice<ActivityStatus>> ProjectTotals::activitySlices(const Breakdown &breakdown) const
{
    // One date for the whole breakdown, as in `statusSlices`; one status per project rather than per artifact.
    const ActivitySettings &activity = m_locations.settings().activity;
    const Date date = m_services.currentDate();
    const std::vector<Project> &known = m_locations.knownProjects();
    std::vector<BreakdownSlice<ActivityStatus>> fixed;
    // Every status gets a slice, also at zero bytes, and in a fixed order, so rows neither appear
    // nor move as sizes change.
    for (ActivityStatus status : allActivityStatuses)
        fixed.push_back({status, 0});
    for (const Breakdown::ProjectShare &share : breakdown.shares) {
        const ActivityStatus status = known[share.index].activityStatus(activity, date);
        // The result is used without a check for the end, so `allActivityStatuses` has to contain
        // each status a project can have.
        const auto slice = std::ranges::find(fixed, status, &BreakdownSlice<ActivityStatus>::key);
        slice->bytes = saturatingAdd(slice->bytes, share.bytes);
    }
    return fixed;
}

std::vector<ProjectBytes> ProjectTotals::selectedBytesByProject() const
{
    // The shares are in known order, one per project holding a selected artifact, sized or not.
    const std::vector<Project> &known = m_locations.knownProjects();
    std::vector<ProjectBytes> rows;
    // The loop reads the breakdown that the selection's slot keeps alive, so its body must not do
    // anything that fills that slot again.
    for (const Breakdown::ProjectShare &share : breakdown(BreakdownScope::selection)->shares)
        rows.push_back({&known[share.index], share.bytes});
    // Stable, so projects of equal size keep their order in the known list.
    std::ranges::stable_sort(rows, [](const ProjectBytes &a, const ProjectBytes &b) {
        return a.bytes > b.bytes;
    });
    return rows;
}

// Counts the shares rather than reading the breakdown's `projects`, so a project whose selected
// artifacts hold no bytes is included.
std::int64_t ProjectTotals::selectedProjectCount() const
{
    return static_cast<std::int64_t>(breakdown(BreakdownScope::selection)->shares.size());
}

// Neither the enabled categories nor the selection matter here, so a disabled category also shows
// what it would cover. Categories without an artifact have no entry in the map.
std::map<RuleCategory, RuleFootprint> ProjectTotals::ruleFootprints() const
{
    std::map<RuleCategory, RuleFootprint> footprints;
    for (const Project &project : m_locations.knownProjects()) {
        std::set<RuleCategory> seen;
        for (const Artifact &artifact : project.artifacts) {
            const CleanupRule *rule = artifact.rule();
            if (!rule)
                continue;
            RuleFootprint &footprint = footprints[rule->category];
            footprint.bytes = saturatingAdd(footprint.bytes, artifact.reclaimableBytes());
            // `insert` reports true only for the first artifact of a category in this project. Two
            // artifacts of 10 and 5 bytes in one category add 15 bytes but a single project.
            if (seen.insert(rule->category).second)
                ++footprint.projects;
        }
    }
    return footprints;
}

// The names follow the set's order, which is that of the category values and not alphabetical.
std::vector<std::string> ProjectTotals::categoryNames(const std::set<RuleCategory> &categories)
{
    std::vector<std::string> names;
    for (RuleCategory category : categories)
        names.emplace_back(rawValue(category));
    return names;
}

} // namespace quarnel
