// The main window's sidebar: filters and scan locations.
#pragma once

#include "app/model/LocationChecks.h"
#include "app/model/ProjectFilters.h"
#include "app/ui/DynamicColor.h"
#include "core/base/Date.h"
#include "core/store/AppSettings.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel
{

class BrowseModel;
class DesktopActions;
class LocationsModel;
class ProjectTotals;
class CoalescedRefresh;
class SidebarRow;

/// The main window's leading column: "Show" (all projects or one activity status, each with its count of cleanable
/// projects), "Ecosystems" (one row per ecosystem with cleanable projects, and the unsupported stacks), "Locations"
/// (each scan location with its reclaimable size or a warning, and "Add Location…"), and below the list the switch
/// that also lists already-clean projects. Everything is read from the model at each refresh, and what the disk says
/// of each location from checks that run on threads of their own. GUI thread only.
class SidebarView : public QWidget
{
    Q_OBJECT

public:
    /// What a location row shows.
    struct LocationTexts {
        QString title;
        /// Why the policy refuses the location ("On another drive, not scanned", …), "Not known yet", the reclaimable
        /// size, or empty for a missing folder.
        QString caption;
        /// The warning icon instead of the folder.
        bool warning = false;
        QString help;

        bool operator==(const LocationTexts &) const = default;
    };

    /// The badges of the "Show" and "Ecosystems" rows, counted in one pass over the known projects: the same
    /// numbers as `ProjectTotals::cleanableProjectCount`, which would walk every project once per row.
    struct Counts {
        std::int64_t all = 0;
        std::array<std::int64_t, 3> byStatus{};
        std::array<std::int64_t, allEcosystems.size()> byEcosystem{};
        std::int64_t unsupported = 0;

        std::int64_t of(const EcosystemFilter &filter) const;
    };

    static Counts counts(const LocationsModel &locationsModel, Date now);

    /// The row of a stored scan location at `path`. Reads the disk (realpath) and the home folder.
    static LocationTexts locationTexts(const ProjectTotals &totals, const std::string &path);

    /// The row of a stored scan location from what its check found; absent: not known yet (a check that has not
    /// answered), shown with its name, "Not known yet" and its folder, neither size nor warning.
    static LocationTexts locationTexts(
        const ProjectTotals &totals, const std::string &path, const std::optional<LocationChecks::Answer> &answer);

    /// The checks of the locations on disk, which run off the GUI thread: the model's.
    const LocationChecks &locationChecks() const;

    explicit SidebarView(LocationsModel &locationsModel,
        BrowseModel &browseModel,
        ProjectTotals &projectTotals,
        DesktopActions &desktopActions,
        std::function<Date()> now,
        QWidget *parent = nullptr);

    /// Runs a pending refresh now.
    /// The least width at which the Show and Ecosystems rows read whole, with their badges.
    int readableWidth() const;

    void flushRefresh();

    /// The context menu of the location row at `index` (of the stored order); the caller owns it.
    QMenu *makeLocationMenu(std::size_t index);

signals:
    /// "Add Location…" was pressed: the main window opens its folder chooser.
    void addLocationRequested();

private:
    void buildShowSection(QVBoxLayout *list);
    void buildEcosystemSection(QVBoxLayout *list);
    void buildLocationSection(QVBoxLayout *list);
    QScrollArea *buildScroll(QWidget *content);
    QWidget *buildFooter();
    void watchModel();
    void refresh();
    void rebuildEcosystemRows(const std::vector<EcosystemFilter> &filters);
    void rebuildLocationRows(std::size_t count);

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    std::function<Date()> m_now;
    ProjectTotals &m_projectTotals;
    DesktopActions &m_desktopActions;
    CoalescedRefresh *m_refresh;
    std::vector<SidebarRow *> m_showRows;
    QWidget *m_ecosystemSection;
    QPushButton *m_resetButton;
    QVBoxLayout *m_ecosystemRowsLayout;
    std::vector<SidebarRow *> m_ecosystemRows;
    std::vector<EcosystemFilter> m_ecosystemFilters;
    QVBoxLayout *m_locationRowsLayout;
    std::vector<SidebarRow *> m_locationRows;
    std::vector<std::string> m_locationPaths;
    QCheckBox *m_showEmpty;
};

} // namespace quarnel
