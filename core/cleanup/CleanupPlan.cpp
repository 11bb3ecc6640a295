#include "core/cleanup/CleanupPlan.h"

namespace quarnel
{

namespace
{

// The project's artifacts of the enabled categories, in the project's order, that `isSelected` accepts. Only those
// are copied: the selection is tested against every known project's artifacts at each check.
template <typename Predicate>
void appendItems(
    CleanupPlan &plan, const Project &project, const std::set<RuleCategory> &categories, Predicate isSelected)
{
    for (const Artifact &artifact : project.artifacts) {
        if (isEligible(artifact, categories) && isSelected(artifact))
            plan.items.push_back(CleanupItem{artifact, project.path, project.scanRoot});
    }
}

} // namespace

std::int64_t CleanupPlan::totalBytes() const
{
    std::int64_t total = 0;
    for (const CleanupItem &item : items)
        total += item.artifact.reclaimableBytes();
    return total;
}

namespace CleanupPlanner
{

CleanupPlan plan(
    const StringSet &selected, const std::vector<Project> &projects, const std::set<RuleCategory> &categories)
{
    CleanupPlan result;
    if (selected.empty())
        return result;
    for (const Project &project : projects) {
        appendItems(result, project, categories, [&](const Artifact &artifact) {
            return selected.contains(artifact.path);
        });
    }
    return result;
}

CleanupPlan plan(const Project &project, const std::set<RuleCategory> &categories)
{
    CleanupPlan result;
    appendItems(result, project, categories, [](const Artifact &) {
        return true;
    });
    return result;
}

} // namespace CleanupPlanner

} // namespace quarnel
