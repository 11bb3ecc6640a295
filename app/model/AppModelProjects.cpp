/*
 * Answers what the known projects show, hold and count under the current filters, and keeps the
 * selection. Most answers rest on isEligible, with the enabled categories fetched once per call
 * and handed down. isVisible is the one visibility test, shared by the list of visible projects
 * and the check of a single project. The selection is a set of artifact paths, so a project's
 * check state is not stored but worked out from it each time, and changes go through
 * editSelectedArtifacts.
 */
#include "app/model/AppModel.h"
#include "app/model/LocalizedText.h"
#include "core/base/PathUtil.h"

#include <algorithm>

namespace quarnel
{

// An artifact without a rule is never eligible, whatever is enabled. Size plays no part, so an
// artifact not yet measured can be eligible.
bool AppModel::isEligible(const Artifact &artifact, const std::set<RuleCategory> &enabled)
{
    const CleanupRule *rule = artifact.rule();
    return rule && enabled.contains(rule->category);
}

bool AppModel::hasEligibleArtifact(const Project &project, const std::set<RuleCategory> &enabled)
{
    return std::ranges::any_of(project.artifacts, [&](const Artifact &artifact) {
        return isEligible(artifact, enabled);
    });
}

// The search key must come from LocalizedText::caseInsensitiveKey. When folded is given it must
// belong to this same project, as the search then looks at it instead of project.path; null means
// the path itself is searched.
bool AppModel::isVisible(const Project &project,
    const std::set<RuleCategory> &enabled,
    const std::optional<QString> &searchKey,
    const LocalizedText::FoldedText *folded,
    Date now) const
{
    // All four tests must pass; a search, when there is one, goes first because it turns most projects away for the
    // least work.
    if (searchKey) {
        const bool found = folded ? LocalizedText::containsCaseInsensitiveKey(*folded, *searchKey)
                                  : LocalizedText::containsCaseInsensitiveKey(project.path, *searchKey);
        if (!found)
            return false;
    }
    const bool unsupportedFilter = m_ecosystemFilter && m_ecosystemFilter->kind() == EcosystemFilter::Kind::unsupported;
    // Unsupported-only projects never have artifacts; under their own filter they show whatever the switch says.
    if (!m_showEmptyProjects && !unsupportedFilter && !hasEligibleArtifact(project, enabled))
        return false;
    if (m_ecosystemFilter) {
        // The unsupported filter takes its own branch because selectedEcosystem() is dereferenced
        // in the other.
        if (unsupportedFilter ? !project.isUnsupportedOnly()
                              : !project.ecosystems.contains(*m_ecosystemFilter->selectedEcosystem()))
            return false;
    }
    // With no status chosen, a project that got this far is visible.
    if (const std::optional<ActivityStatus> status = m_activityFilter.selectedStatus())
        return project.activityStatus(m_settings.activity, now) == *status;
    return true;
}

std::vector<std::size_t> AppModel::visibleProjectIndices() const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    std::optional<QString> searchKey;
    // An empty search text leaves the key unset, which skips the search test.
    if (!m_searchText.empty())
        searchKey = LocalizedText::caseInsensitiveKey(QString::fromStdString(m_searchText));
    // Read once, so that all projects are judged against the same moment.
    const Date date = now();
    const std::vector<Project> &known = knownProjects();
    // The keys follow every change of the known list; should they not, each path is folded here.
    const bool keyed = m_searchKeys.size() == known.size();
    // Holds positions in knownProjects() in ascending order; they mean nothing once that list
    // changes.
    std::vector<std::size_t> visible;
    for (std::size_t index = 0; index < known.size(); ++index) {
        if (isVisible(known[index], enabled, searchKey, keyed ? &m_searchKeys[index] : nullptr, date))
            visible.push_back(index);
    }
    return visible;
}

std::vector<Project> AppModel::visibleProjects() const
{
    const std::vector<Project> &known = knownProjects();
    std::vector<Project> visible;
    for (std::size_t index : visibleProjectIndices())
        visible.push_back(known[index]);
    return visible;
}

bool AppModel::isProjectVisible(const Project &project, const std::set<RuleCategory> &enabled) const
{
    std::optional<QString> searchKey;
    if (!m_searchText.empty())
        searchKey = LocalizedText::caseInsensitiveKey(QString::fromStdString(m_searchText));
    // Passes no folded path: the keys are stored by position in the known list, and the position
    // of this project isn't known here.
    return isVisible(project, enabled, searchKey, nullptr, now());
}

std::optional<Project> AppModel::focusedProject() const
{
    if (!m_focusedProjectID)
        return std::nullopt;
    // The focus is held as a path, so it can outlive its project; the result is then empty
    // although the ID is still set.
    const auto found = std::ranges::find(knownProjects(), *m_focusedProjectID, &Project::path);
    if (found == knownProjects().end())
        return std::nullopt;
    return *found;
}

std::int64_t AppModel::reclaimableBytesInRoot(const std::string &path) const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    std::int64_t bytes = 0;
    for (const Project &project : knownProjects()) {
        // Nested locations each count the projects they share: one in /src/app adds to both /src
        // and /src/app. The sums of several roots can therefore exceed totalReclaimableBytes.
        if (PathUtil::isSameOrInside(project.path, path))
            bytes = saturatingAdd(bytes, project.reclaimableBytes(enabled));
    }
    return bytes;
}

std::int64_t AppModel::totalReclaimableBytes() const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    return saturatingSum(knownProjects(), [&](const Project &project) {
        return project.reclaimableBytes(enabled);
    });
}

std::int64_t AppModel::cleanableProjectCount(ActivityStatus status) const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    const Date date = now();
    return std::ranges::count_if(knownProjects(), [&](const Project &project) {
        return hasEligibleArtifact(project, enabled) && project.activityStatus(m_settings.activity, date) == status;
    });
}

std::int64_t AppModel::cleanableProjectCount(EcosystemFilter filter) const
{
    // Counted without asking for an eligible artifact, since unsupported-only projects have none.
    // Returning here also keeps the dereference below away from this filter.
    if (filter.kind() == EcosystemFilter::Kind::unsupported)
        return std::ranges::count_if(knownProjects(), &Project::isUnsupportedOnly);
    const Ecosystem ecosystem = *filter.selectedEcosystem();
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    return std::ranges::count_if(knownProjects(), [&](const Project &project) {
        // A project with two ecosystems counts under both, so these counts can add up to more than
        // the number of projects.
        return project.ecosystems.contains(ecosystem) && hasEligibleArtifact(project, enabled);
    });
}

std::vector<EcosystemFilter> AppModel::ecosystemFilters() const
{
    const std::optional<Ecosystem> filtered = m_ecosystemFilter ? m_ecosystemFilter->selectedEcosystem() : std::nullopt;

    struct Row {
        Ecosystem ecosystem;
        std::int64_t count;
    };

    // allEcosystems is in display order, so a stable sort by count keeps that order among equal counts.
    std::vector<Row> rows;
    for (Ecosystem ecosystem : allEcosystems) {
        const std::int64_t count = cleanableProjectCount(EcosystemFilter::ecosystem(ecosystem));
        // The ecosystem being filtered keeps its row at zero, so the current choice doesn't vanish
        // from the list. With counts A 2, B 0, C 5, D 2 the result is C, A, D, and with B as the
        // filter C, A, D, B.
        if (count > 0 || ecosystem == filtered)
            rows.push_back({ecosystem, count});
    }
    std::ranges::stable_sort(rows, [](const Row &a, const Row &b) {
        return a.count > b.count;
    });

    std::vector<EcosystemFilter> filters;
    for (const Row &row : rows)
        filters.push_back(EcosystemFilter::ecosystem(row.ecosystem));
    // Added after the sort, so the unsupported filter comes last whatever the counts. Like an
    // ecosystem, it stays while it is the current filter.
    const bool unsupportedFilter = m_ecosystemFilter && m_ecosystemFilter->kind() == EcosystemFilter::Kind::unsupported;
    if (unsupportedFilter || std::ranges::any_of(knownProjects(), &Project::isUnsupportedOnly))
        filters.push_back(EcosystemFilter::unsupported());
    return filters;
}

CleanupPlan AppModel::planForSelection() const
{
    return CleanupPlanner::plan(m_selectedArtifacts, knownProjects(), m_settings.enabledCategories());
}

AppModel::CheckState AppModel::checkState(const Project &project) const
{
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    std::size_t eligible = 0;
    std::size_t selected = 0;
    for (const Artifact &artifact : project.artifacts) {
        if (!isEligible(artifact, enabled))
            continue;
        ++eligible;
        if (m_selectedArtifacts.contains(artifact.path))
            ++selected;
    }
    // Tested before the comparison, because a project with no eligible artifacts has 0 of 0
    // selected and would otherwise count as all. With three eligible, two selected give some and
    // three give all.
    if (selected == 0)
        return CheckState::none;
    return selected == eligible ? CheckState::all : CheckState::some;
}

void AppModel::toggleProjectSelection(const Project &project)
{
    // Decided before the edit, as the selection changes under the loop. A partly selected project
    // becomes fully selected; only a full one is cleared. Artifacts that aren't eligible keep the
    // state they had.
    const bool deselect = checkState(project) == CheckState::all;
    const std::set<RuleCategory> enabled = m_settings.enabledCategories();
    editSelectedArtifacts([&](StringSet &selection) {
        for (const Artifact &artifact : project.artifacts) {
            if (!isEligible(artifact, enabled))
                continue;
            if (deselect)
                selection.erase(artifact.path);
            else
                selection.insert(artifact.path);
        }
    });
}

// Stores the path as given. Whether it counts is decided by the readers, such as checkState and
// breakdownArtifacts, which test eligibility themselves.
void AppModel::setArtifactSelected(const std::string &artifactPath, bool isSelected)
{
    editSelectedArtifacts([&](StringSet &selection) {
        if (isSelected)
            selection.insert(artifactPath);
        else
            selection.erase(artifactPath);
    });
}

void AppModel::clearSelection()
{
    editSelectedArtifacts([](StringSet &selection) {
        selection.clear();
    });
}

} // namespace quarnel
