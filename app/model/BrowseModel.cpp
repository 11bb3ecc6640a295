/*
 * Holds the user's view state over a project list that belongs to `LocationsModel`, and answers
 * queries by combining the two. Setters store a value and signal only on a real change, while
 * in-place selection edits go through `editSelectedArtifacts` and signal regardless. Both ways of
 * changing the selection raise its revision before the signal. Visibility queries share the
 * `isVisible` test and return positions in the known list, so they must be used before that list
 * changes. Nothing here watches the list: selected paths that vanished stay until `pruneSelection`
 * is called.
 */
#include "app/model/BrowseModel.h"

#include "app/model/AppModelServices.h"
#include "app/model/LocationsModel.h"
#include "app/model/TrackedField.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quarnel
{

// Only references are kept, so each query reads the clock, settings and known projects as they
// stand at that call.
BrowseModel::BrowseModel(const AppModelServices &services, const LocationsModel &locations)
    : m_services(services)
    , m_locations(locations)
{
}

void BrowseModel::setFocusedProjectID(std::optional<std::string> projectPath)
{
    // The path is not checked against the known projects; `focusedProject` looks it up when asked.
    if (assignChanged(m_focusedProjectID, std::move(projectPath)))
        emit focusedProjectIDChanged();
}

void BrowseModel::setActivityFilter(ActivityFilter filter)
{
    if (assignChanged(m_activityFilter, filter))
        emit activityFilterChanged();
}

void BrowseModel::setEcosystemFilter(std::optional<EcosystemFilter> filter)
{
    if (assignChanged(m_ecosystemFilter, filter))
        emit ecosystemFilterChanged();
}

void BrowseModel::setSearchText(std::string text)
{
    if (assignChanged(m_searchText, std::move(text)))
        emit searchTextChanged();
}

void BrowseModel::setShowEmptyProjects(bool show)
{
    if (assignChanged(m_showEmptyProjects, show))
        emit showEmptyProjectsChanged();
}

void BrowseModel::setSelectedArtifacts(StringSet paths)
{
    if (assignChanged(m_selectedArtifacts, std::move(paths))) {
        // Raised before the signal, so a directly connected slot that compares revisions already
        // sees the new one.
        ++m_selectionRevision;
        emit selectedArtifactsChanged();
    }
}

void BrowseModel::editSelectedArtifacts(const std::function<void(StringSet &)> &edit)
{
    // The edit works on the live set, with no copy to compare against afterwards. That is why the
    // revision and the signal follow even when the edit changed nothing.
    edit(m_selectedArtifacts);
    ++m_selectionRevision;
    emit selectedArtifactsChanged();
}

// Drops selected paths that no artifact in `projects` has. Eligibility is not considered, so an
// artifact of a disabled category stays selected and counts again once its category is enabled.
void BrowseModel::pruneSelection(const std::vector<Project> &projects)
{
    if (m_selectedArtifacts.empty())
        return;
    // The views point into the strings of `projects`, which outlives this set, so no path is
    // copied.
    std::unordered_set<std::string_view> present;
    for (const Project &project : projects) {
        for (const Artifact &artifact : project.artifacts)
            present.insert(artifact.path);
    }
    StringSet kept;
    for (const std::string &path : m_selectedArtifacts) {
        if (present.contains(path))
            kept.insert(path);
    }
    // Assigning a rebuilt set, rather than erasing in place, keeps an unneeded prune silent. With
    // a and b selected and only a present, {a} is stored with one signal; with both present, the
    // sets are equal and nothing is emitted.
    setSelectedArtifacts(std::move(kept));
}

bool BrowseModel::isVisible(const Project &project,
    const std::set<RuleCategory> &enabled,
    const std::optional<QString> &searchKey,
    const LocalizedText::FoldedText *folded,
    Date now) const
{
    // All four tests must pass; a search, when there is one, goes first because it turns most projects away for the
    // least work.
    if (searchKey) {
        // Without a prepared key the path is folded here, giving the same answer for more work.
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
        // The dereference relies on a filter of any kind but `unsupported` carrying an ecosystem.
        if (unsupportedFilter ? !project.isUnsupportedOnly()
                              : !project.ecosystems.contains(*m_ecosystemFilter->selectedEcosystem()))
            return false;
    }
    // `now` comes from the caller, so one pass over the list judges all its projects by the same
    // date. Without a selected status, activity hides nothing.
    if (const std::optional<ActivityStatus> status = m_activityFilter.selectedStatus())
        return project.activityStatus(m_locations.settings().activity, now) == *status;
    return true;
}

std::vector<std::size_t> BrowseModel::visibleProjectIndices() const
{
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    std::optional<QString> searchKey;
    if (!m_searchText.empty())
        searchKey = LocalizedText::caseInsensitiveKey(QString::fromStdString(m_searchText));
    const Date date = m_services.currentDate();
    const std::vector<Project> &known = m_locations.knownProjects();
    // The keys follow every change of the known list; should they not, each path is folded here.
    const std::vector<LocalizedText::FoldedText> &keys = m_locations.searchKeys();
    // Keys are matched to projects by position, so one count mismatch rules them all out: with 5
    // projects and 4 keys, each path is folded anew.
    const bool keyed = keys.size() == known.size();
    std::vector<std::size_t> visible;
    for (std::size_t index = 0; index < known.size(); ++index) {
        if (isVisible(known[index], enabled, searchKey, keyed ? &keys[index] : nullptr, date))
            visible.push_back(index);
    }
    return visible;
}

std::vector<std::size_t> BrowseModel::filteredProjectIndices() const
{
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    const Date date = m_services.currentDate();
    const std::vector<Project> &known = m_locations.knownProjects();
    std::vector<std::size_t> filtered;
    for (std::size_t index = 0; index < known.size(); ++index) {
        // No search key means the search test is skipped. If this yields 0, 2, 5 and the text
        // matches projects 2 and 4, `searchedProjectIndices` then leaves only 2, as
        // `visibleProjectIndices` would.
        if (isVisible(known[index], enabled, std::nullopt, nullptr, date))
            filtered.push_back(index);
    }
    return filtered;
}

std::vector<std::size_t> BrowseModel::searchedProjectIndices(const std::vector<std::size_t> &among) const
{
    if (m_searchText.empty())
        return among;
    const QString searchKey = LocalizedText::caseInsensitiveKey(QString::fromStdString(m_searchText));
    const std::vector<Project> &known = m_locations.knownProjects();
    const std::vector<LocalizedText::FoldedText> &keys = m_locations.searchKeys();
    const bool keyed = keys.size() == known.size();
    std::vector<std::size_t> found;
    for (std::size_t index : among) {
        // Positions are used without a bounds check, so `among` must come from the current known
        // list.
        if (keyed ? LocalizedText::containsCaseInsensitiveKey(keys[index], searchKey)
                  : LocalizedText::containsCaseInsensitiveKey(known[index].path, searchKey))
            found.push_back(index);
    }
    return found;
}

std::vector<Project> BrowseModel::visibleProjects() const
{
    const std::vector<Project> &known = m_locations.knownProjects();
    std::vector<Project> visible;
    for (std::size_t index : visibleProjectIndices())
        visible.push_back(known[index]);
    return visible;
}

bool BrowseModel::isProjectVisible(const Project &project, const std::set<RuleCategory> &enabled) const
{
    std::optional<QString> searchKey;
    if (!m_searchText.empty())
        searchKey = LocalizedText::caseInsensitiveKey(QString::fromStdString(m_searchText));
    // Folds the search text and the path on each call; for the whole list, `visibleProjectIndices`
    // folds the text just once.
    return isVisible(project, enabled, searchKey, nullptr, m_services.currentDate());
}

std::optional<Project> BrowseModel::focusedProject() const
{
    if (!m_focusedProjectID)
        return std::nullopt;
    const auto found = std::ranges::find(m_locations.knownProjects(), *m_focusedProjectID, &Project::path);
    if (found == m_locations.knownProjects().end())
        return std::nullopt;
    // Returns a copy, which stays usable after the known list changes. A focused path that is not
    // found is kept, so it can match again later.
    return *found;
}

CleanupPlan BrowseModel::planForSelection() const
{
    return CleanupPlanner::plan(
        m_selectedArtifacts, m_locations.knownProjects(), m_locations.settings().enabledCategories());
}

BrowseModel::CheckState BrowseModel::checkState(const Project &project) const
{
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    std::size_t eligible = 0;
    std::size_t selected = 0;
    for (const Artifact &artifact : project.artifacts) {
        if (!isEligible(artifact, enabled))
            continue;
        ++eligible;
        if (m_selectedArtifacts.contains(artifact.path))
            ++selected;
    }
    // Tested before the comparison below, since a project without eligible artifacts has 0 of 0
    // selected and would otherwise count as `all`. With 3 eligible, 2 selected gives `some`.
    if (selected == 0)
        return CheckState::none;
    return selected == eligible ? CheckState::all : CheckState::some;
}

void BrowseModel::toggleProjectSelection(const Project &project)
{
    // Decided before the edit starts changing the selection. A partly selected project is
    // therefore filled up first, and only the next toggle clears it.
    const bool deselect = checkState(project) == CheckState::all;
    const std::set<RuleCategory> enabled = m_locations.settings().enabledCategories();
    editSelectedArtifacts([&](StringSet &selection) {
        for (const Artifact &artifact : project.artifacts) {
            // Ineligible artifacts keep whatever selection they had, in both directions.
            if (!isEligible(artifact, enabled))
                continue;
            if (deselect)
                selection.erase(artifact.path);
            else
                selection.insert(artifact.path);
        }
    });
}

void BrowseModel::setArtifactSelected(const std::string &artifactPath, bool isSelected)
{
    editSelectedArtifacts([&](StringSet &selection) {
        if (isSelected)
            selection.insert(artifactPath);
        else
            selection.erase(artifactPath);
    });
}

void BrowseModel::clearSelection()
{
    editSelectedArtifacts([](StringSet &selection) {
        selection.clear();
    });
}

} // namespace quarnel
