/*
 * Groups the artifacts of the known projects into byte totals, split by ecosystem, rule category,
 * activity status or project. breakdownArtifacts builds the filtered list of project and artifact
 * pairs, and the slice methods hand such a list to accumulateSlices with a function that picks the
 * key for a pair. The pairs hold pointers into knownProjects(), so use them before that list
 * changes. ruleFootprints goes its own way: it counts artifacts of switched-off categories too.
 */
#include "app/model/AppModel.h"

#include <algorithm>

namespace quarnel
{

std::vector<ProjectArtifact> AppModel::breakdownArtifacts(BreakdownScope scope) const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    std::vector<ProjectArtifact> pairs;
    for (const Project &project : knownProjects()) {
        for (const Artifact &artifact : project.artifacts) {
            if (!isEligible(artifact, enabled))
                continue;
            if (scope == BreakdownScope::selection && !m_selectedArtifacts.contains(artifact.path))
                continue;
            pairs.push_back({&project, &artifact});
        }
    }
    return pairs;
}

std::vector<BreakdownSlice<Ecosystem>> AppModel::ecosystemSlices(const std::vector<ProjectArtifact> &pairs) const
{
    return accumulateSlices<Ecosystem>(pairs, [](const ProjectArtifact &pair) -> std::optional<Ecosystem> {
        // Pairs from breakdownArtifacts have a rule already; the null test covers lists put
        // together elsewhere.
        const CleanupRule *rule = pair.artifact->rule();
        return rule ? std::optional(rule->ecosystem()) : std::nullopt;
    });
}

std::vector<BreakdownSlice<RuleCategory>> AppModel::categorySlices(const std::vector<ProjectArtifact> &pairs) const
{
    return accumulateSlices<RuleCategory>(pairs, [](const ProjectArtifact &pair) -> std::optional<RuleCategory> {
        const CleanupRule *rule = pair.artifact->rule();
        return rule ? std::optional(rule->category) : std::nullopt;
    });
}

std::vector<BreakdownSlice<ActivityStatus>> AppModel::statusSlices(const std::vector<ProjectArtifact> &pairs) const
{
    return accumulateSlices<ActivityStatus>(pairs, [&](const ProjectArtifact &pair) -> std::optional<ActivityStatus> {
        return pair.project->activityStatus(m_settings.activity, now());
    });
}

std::vector<BreakdownSlice<ActivityStatus>> AppModel::activitySlices(BreakdownScope scope) const
{
    const std::vector<BreakdownSlice<ActivityStatus>> slices = statusSlices(breakdownArtifacts(scope));
    std::vector<BreakdownSlice<ActivityStatus>> fixed;
    // Gives one slice per known status in a fixed order, where statusSlices may leave a status
    // out. If the slices hold just one status with 300 bytes, that one gets 300 and the others 0.
    for (ActivityStatus status : allActivityStatuses) {
        const auto found = std::ranges::find(slices, status, &BreakdownSlice<ActivityStatus>::key);
        fixed.push_back({status, found == slices.end() ? 0 : found->bytes});
    }
    return fixed;
}

std::vector<ProjectBytes> AppModel::selectedBytesByProject() const
{
    StringMap<std::int64_t> totals;
    for (const ProjectArtifact &pair : breakdownArtifacts(BreakdownScope::selection)) {
        std::int64_t &bytes = totals[pair.project->path]; // an unsized artifact still makes the row
        bytes = saturatingAdd(bytes, pair.artifact->reclaimableBytes());
    }
    std::vector<ProjectBytes> rows;
    // Walking the known list again, rather than the map, puts the rows in project order, which the
    // stable sort keeps among equal totals: A 5, B 9, C 5 comes out as B, A, C.
    for (const Project &project : knownProjects()) {
        if (const auto found = totals.find(project.path); found != totals.end())
            rows.push_back({&project, found->second});
    }
    std::ranges::stable_sort(rows, [](const ProjectBytes &a, const ProjectBytes &b) {
        return a.bytes > b.bytes;
    });
    return rows;
}

std::int64_t AppModel::selectedProjectCount() const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    // Uses the same test as breakdownArtifacts has for a selection, so a project counts once
    // however many of its artifacts are selected.
    return std::ranges::count_if(knownProjects(), [&](const Project &project) {
        return std::ranges::any_of(project.artifacts, [&](const Artifact &artifact) {
            return isEligible(artifact, enabled) && m_selectedArtifacts.contains(artifact.path);
        });
    });
}

std::map<RuleCategory, RuleFootprint> AppModel::ruleFootprints() const
{
    std::map<RuleCategory, RuleFootprint> footprints;
    for (const Project &project : knownProjects()) {
        // Starts empty for each project, so three artifacts of one category add three sizes to the
        // footprint but only one to its project count.
        std::set<RuleCategory> seen;
        for (const Artifact &artifact : project.artifacts) {
            const CleanupRule *rule = artifact.rule();
            if (!rule)
                continue;
            RuleFootprint &footprint = footprints[rule->category];
            footprint.bytes = saturatingAdd(footprint.bytes, artifact.reclaimableBytes());
            if (seen.insert(rule->category).second)
                ++footprint.projects;
        }
    }
    return footprints;
}

std::vector<std::string> AppModel::categoryNames(const std::set<RuleCategory> &categories)
{
    std::vector<std::string> names;
    for (RuleCategory category : categories)
        names.emplace_back(rawValue(category));
    return names;
}

} // namespace quarnel
