// The model's part for filters, search, the focused project and the checked artifacts.
#pragma once

#include "app/model/LocalizedText.h"
#include "app/model/ProjectFilters.h"
#include "app/model/SelectionEditor.h"
#include "core/base/Date.h"
#include "core/base/StringHash.h"
#include "core/cleanup/CleanupPlan.h"
#include "core/rules/Project.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel
{

struct AppModelServices;
class LocationsModel;
struct AppModelTestAccess;

/// The model's part that holds how the user looks at the known projects: the filters, the search text, the project
/// the inspector shows and the checked artifacts.
class BrowseModel : public QObject, public SelectionEditor
{
    Q_OBJECT

public:
    /// How many of a project's eligible artifacts are selected.
    enum class CheckState {
        none,
        some,
        all,
    };

    /// The parts given outlive this one.
    BrowseModel(const AppModelServices &services, const LocationsModel &locations);

    /// Paths of the checked artifacts. May hold paths that are no longer eligible or known; they count nowhere.
    const StringSet &selectedArtifacts() const { return m_selectedArtifacts; }

    /// Grows at every change of `selectedArtifacts`, so that what is made from the selection can be kept until then.
    std::uint64_t selectionRevision() const { return m_selectionRevision; }

    /// The path of the project the inspector shows; absent when none is.
    const std::optional<std::string> &focusedProjectID() const { return m_focusedProjectID; }

    ActivityFilter activityFilter() const { return m_activityFilter; }

    /// Absent: no ecosystem filter.
    std::optional<EcosystemFilter> ecosystemFilter() const { return m_ecosystemFilter; }

    const std::string &searchText() const { return m_searchText; }

    bool showEmptyProjects() const { return m_showEmptyProjects; }

    // Equal values are stored without notifying.
    void setFocusedProjectID(std::optional<std::string> projectPath);
    void setActivityFilter(ActivityFilter filter);
    void setEcosystemFilter(std::optional<EcosystemFilter> filter);
    void setSearchText(std::string text);
    void setShowEmptyProjects(bool show);

    /// The positions in `knownProjects()` of the known projects, in order, that the filters, the search text and
    /// the empty-projects switch let through (the visible projects), without copying them. Valid until the known
    /// projects change.
    std::vector<std::size_t> visibleProjectIndices() const;

    /// `visibleProjectIndices` in two halves, so that a view can keep the first across keystrokes: the positions the
    /// filters and the empty-projects switch let through, the search text aside; then those of `among` (positions in
    /// `knownProjects()`, in any order) that hold the search text, in their order (all of them without one).
    std::vector<std::size_t> filteredProjectIndices() const;
    std::vector<std::size_t> searchedProjectIndices(const std::vector<std::size_t> &among) const;

    /// The first known project whose path is `focusedProjectID`; absent when there is none.
    std::optional<Project> focusedProject() const;

    /// The selected eligible artifacts of the known projects, project by project in known order.
    CleanupPlan planForSelection() const;

    /// `none` also for a project without eligible artifacts.
    CheckState checkState(const Project &project) const;

    // In-place changes of the selection: each is one change and notifies, changed or not.

    /// Deselects the project's eligible artifacts when all are selected, else selects them all.
    void toggleProjectSelection(const Project &project);

    /// Inserts or removes the path, without looking it up.
    void setArtifactSelected(const std::string &artifactPath, bool isSelected);

    /// Empties the selection; notifies also when it was empty.
    void clearSelection();

    /// The known projects, in order, that `visibleProjectIndices` lets through.
    std::vector<Project> visibleProjects() const;
    /// The filter of the visible projects, with `enabled` the enabled rule categories: emptiness, ecosystem,
    /// activity (at the current date), then the search text (the path must contain it, ignoring letter case in the
    /// user's locale but not diacritics).
    bool isProjectVisible(const Project &project, const std::set<RuleCategory> &enabled) const;

signals:
    void selectedArtifactsChanged();
    void focusedProjectIDChanged();
    void activityFilterChanged();
    void ecosystemFilterChanged();
    void searchTextChanged();
    void showEmptyProjectsChanged();

private:
    // Tests set the selection whole.
    friend struct AppModelTestAccess;

    // The selection's writing side for the parts given it as `SelectionEditor`.
    void editSelectedArtifacts(const std::function<void(StringSet &)> &edit) override;
    void pruneSelection(const std::vector<Project> &projects) override;

    /// An assignment: notifies only when the set differs.
    void setSelectedArtifacts(StringSet paths);

    /// `searchKey` is the search text's key, `folded` the project path's (absent: folded here).
    bool isVisible(const Project &project,
        const std::set<RuleCategory> &enabled,
        const std::optional<QString> &searchKey,
        const LocalizedText::FoldedText *folded,
        Date now) const;

    const AppModelServices &m_services;
    const LocationsModel &m_locations;
    StringSet m_selectedArtifacts;
    std::uint64_t m_selectionRevision = 0;
    std::optional<std::string> m_focusedProjectID;
    ActivityFilter m_activityFilter;
    std::optional<EcosystemFilter> m_ecosystemFilter;
    std::string m_searchText;
    bool m_showEmptyProjects = false;
};

} // namespace quarnel
