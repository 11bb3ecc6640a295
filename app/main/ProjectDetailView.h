// The inspector for the focused project.
#pragma once

#include "core/base/Date.h"
#include "core/rules/Project.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel
{

class BrowseModel;
class CleanupModel;
class DesktopActions;
class LocationsModel;
class ScansModel;
class ArtifactRow;
class CoalescedRefresh;
class EcosystemBadges;
class ElidedLabel;
class LinkButton;
class PathLabel;
class SourceComposition;
class StatusPill;
class SymbolButton;
class Workspace;

/// The inspector column for the focused project (`BrowseModel::focusedProject`): its name, activity status, path,
/// ecosystems, dates and sizes, "Clean Project…" and a menu of folder actions, then one card per eligible artifact
/// (largest first) with a checkbox each, or a sentence telling why there is nothing to clean. Follows the model
/// (one refresh per event-loop turn); the cards are updated in place by artifact path, so the scroll position and
/// keyboard focus stay. Shows nothing while no known project is focused.
class ProjectDetailView : public QWidget
{
    Q_OBJECT

public:
    ProjectDetailView(LocationsModel &locationsModel,
        BrowseModel &browseModel,
        ScansModel &scansModel,
        CleanupModel &cleanupModel,
        DesktopActions &desktopActions,
        Workspace &workspace,
        std::function<Date()> now,
        QWidget *parent = nullptr);

    /// Brings the view up to date with the model at once, instead of at the next turn of the event loop.
    void refreshNow();

    /// The project shown; absent while none is focused.
    const std::optional<Project> &project() const { return m_project; }

    /// The artifact cards, in display order.
    const std::vector<ArtifactRow *> &artifactRows() const { return m_rows; }

    /// The project's artifacts of the enabled categories, largest reclaimable size first.
    static std::vector<Artifact> eligibleArtifacts(const Project &project, const std::set<RuleCategory> &enabled);

    /// "Quarnel has no cleanup rules for Elixir and Go projects yet." for the project's stacks, in declaration order.
    static QString unsupportedText(const Project &project);

    /// The project menu ("Open Containing Folder", "Open in Terminal", "Copy Path", "Ignore Project").
    QMenu *projectMenu() const { return m_menu; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QVBoxLayout *stack);
    void buildTitle(QVBoxLayout *header);
    void buildFacts(QVBoxLayout *header);
    void buildActions(QVBoxLayout *header);
    void buildProjectMenu();
    void buildBody(QVBoxLayout *stack);
    void watchModel();
    void refresh();
    void refreshHeader(const Project &project);
    void refreshEcosystems(const Project &project);
    void refreshFacts(const Project &project);
    void refreshCleanButton(const Project &project, bool hasEligible);
    void refreshBody(const Project &project, const std::vector<Artifact> &eligible);

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    std::function<Date()> m_now;
    ScansModel &m_scansModel;
    CleanupModel &m_cleanupModel;
    DesktopActions &m_desktopActions;
    Workspace &m_workspace;
    CoalescedRefresh *m_refresh;
    std::optional<Project> m_project;

    QScrollArea *m_scroll;
    QWidget *m_content;
    LinkButton *m_back;
    ElidedLabel *m_name;
    StatusPill *m_status;
    PathLabel *m_path;
    SourceComposition *m_composition;
    EcosystemBadges *m_badges;
    QLabel *m_lastChange;
    QLabel *m_lastGit;
    QWidget *m_lastGitCell;
    QLabel *m_totalSize;
    QLabel *m_reclaimable;
    QPushButton *m_clean;
    SymbolButton *m_menuButton;
    QMenu *m_menu;
    QLabel *m_unsupported;
    QWidget *m_listHeader;
    LinkButton *m_selectAll;
    QVBoxLayout *m_rowsLayout;
    std::vector<ArtifactRow *> m_rows;
    QLabel *m_nothing;
};

} // namespace quarnel
