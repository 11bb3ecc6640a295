// The main window's content: sidebar, project table, summary bar and inspector.
#pragma once

#include "app/model/Breakdown.h"
#include "core/base/Date.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

class QSplitter;
class QToolButton;

namespace quarnel
{

class AppModel;
class BrowseModel;
class LocationsModel;
class ProjectTotals;
class ScansModel;
class CoalescedRefresh;
class FolderChooser;
class ProjectTableView;
class ScanProgressView;
class SidebarView;
class SummaryBar;
class UnreadableFoldersBanner;
class WindowRouter;
class Workspace;

/// The main window's content once a scan location exists: the sidebar, the project table with the unreadable-folders
/// banner above it and the summary bar below, and the inspector column, which is always open and shows the focused
/// project or else the overview (of the selection while something is checked, of everything otherwise). Above them
/// the toolbar: Scan or Stop with the scan's progress, the title with the count of listed projects, the filter field
/// and History. Each time it comes on screen it starts a scan when the last one is missing or more than a day old.
/// Everything shown is read from the model; GUI thread only.
class MainView : public QWidget
{
    Q_OBJECT

public:
    /// The makers of the inspector column's contents. An empty maker shows a plain label in its place.
    struct InspectorFactories {
        std::function<QWidget *(AppModel &, BreakdownScope, QWidget *)> makeOverview;
        std::function<QWidget *(AppModel &, QWidget *)> makeProjectDetail;

        /// The application's own: the overview and the focused project's detail, whose actions go to `workspace`
        /// (which must outlive them).
        static InspectorFactories standard(Workspace &workspace);
    };

    /// What the view uses around it; every member may be left empty (a null chooser adds no locations, a null
    /// router leaves History disabled).
    struct Services {
        FolderChooser *folderChooser = nullptr;
        WindowRouter *router = nullptr;
        InspectorFactories inspector;
    };

    /// What the inspector column shows.
    enum class InspectorContent {
        projectDetail,
        overviewAll,
        overviewSelection,
    };

    /// The least size the design gives the content on a screen with room for it.
    static constexpr QSize minimumContentSize{1140, 520};

    /// The least widths of the three columns and the least size of the content that holds them.
    struct Minimums {
        int sidebar = 0;
        int detail = 0;
        int inspector = 0;
        QSize content;
        /// The screen leaves too little for the inspector beside the table: it folds away behind its toolbar button.
        bool inspectorFolded = false;

        bool operator==(const Minimums &) const = default;
    };

    /// The least sizes for a detail column that needs `detailMinimum` (the table's columns at their least widths,
    /// measured from the fonts) within `available`, the room the screen leaves the content (invalid: no limit): the
    /// designed least size, wider when the detail column needs it; where the screen is smaller the inspector narrows
    /// first, then the sidebar, each down to the least width its rows still read in (`sidebarFloor` for the
    /// sidebar), and then the inspector folds away; the height follows the screen down to a floor.
    static Minimums minimumsFor(int detailMinimum, QSize available, int sidebarFloor = defaultSidebarFloor);

    static constexpr int defaultSidebarFloor = 170;

    /// Applies `minimumsFor` with this table's needs to the columns and the view.
    void fitMinimumWithin(QSize available);
    /// One day: a last scan older than this starts a scan when the view comes on screen.
    static constexpr double automaticScanAge = 86400;

    /// Whether the automatic check scans, given the last scan's date and now (the model's idleness aside).
    static bool isScanDue(const std::optional<Date> &lastScan, Date now);

    /// The subtitle for `count` listed projects: "1 project", "0 projects", "1200 projects".
    static QString subtitle(std::size_t count);

    MainView(AppModel &model, Services services, QWidget *parent = nullptr);
    ~MainView() override;

    /// Runs every pending refresh of the view and its parts now.
    void flushRefresh();

    /// The automatic scan check: starts a scan when it is due and the model is idle.
    void runAutomaticScanCheck();

    /// Opens the folder chooser that adds scan locations (unless it is open already).
    void chooseLocations();

    InspectorContent inspectorContent() const { return m_inspectorContent; }

    QWidget *inspectorColumn() const { return m_inspectorColumn; }

    /// Whether the inspector is folded away behind the toolbar's Inspector button, for want of room.
    bool isInspectorFolded() const { return m_inspectorFolded; }

    QToolButton *inspectorButton() const { return m_inspectorButton; }

    QWidget *inspectorView() const { return m_inspectorView; }

    QSplitter *splitter() const { return m_splitter; }

    SidebarView *sidebar() const { return m_sidebar; }

    ProjectTableView *table() const { return m_table; }

    SummaryBar *summaryBar() const { return m_summary; }

    UnreadableFoldersBanner *banner() const { return m_banner; }

    ScanProgressView *progressView() const { return m_progress; }

    QToolButton *scanButton() const { return m_scanButton; }

    QToolButton *stopButton() const { return m_stopButton; }

    QToolButton *historyButton() const { return m_historyButton; }

    QLineEdit *searchField() const { return m_search; }

    QLabel *subtitleLabel() const { return m_subtitle; }

    /// The folders the last use of the folder chooser did not add; the alert shows while this is not empty.
    const std::vector<std::string> &refusedLocations() const { return m_refusedLocations; }

    QMessageBox *refusedAlert() const { return m_refusedAlert; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Takes the inspector out of the split view into a panel over the table's trailing edge, or puts it back.
    void setInspectorFolded(bool folded);
    void placeFoldedInspector();
    QWidget *makeToolbar();
    void refresh();
    void refreshInspector();
    void refreshBanner();
    void refreshIcons();
    void takeFocusIfLost();
    void showRefusedLocations(std::vector<std::string> refused);

    AppModel &m_model;
    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    ProjectTotals &m_projectTotals;
    ScansModel &m_scansModel;
    Services m_services;
    CoalescedRefresh *m_refresh;
    CoalescedRefresh *m_inspectorRefresh;
    CoalescedRefresh *m_bannerRefresh;
    QSplitter *m_splitter = nullptr;
    SidebarView *m_sidebar = nullptr;
    UnreadableFoldersBanner *m_banner = nullptr;
    ProjectTableView *m_table = nullptr;
    SummaryBar *m_summary = nullptr;
    QWidget *m_inspectorColumn = nullptr;
    QWidget *m_detailColumn = nullptr;
    QWidget *m_inspectorView = nullptr;
    std::optional<InspectorContent> m_shownInspector;
    InspectorContent m_inspectorContent = InspectorContent::overviewAll;
    QToolButton *m_scanButton = nullptr;
    QToolButton *m_stopButton = nullptr;
    ScanProgressView *m_progress = nullptr;
    QToolButton *m_historyButton = nullptr;
    QToolButton *m_inspectorButton = nullptr;
    bool m_inspectorFolded = false;
    QLineEdit *m_search = nullptr;
    QLabel *m_subtitle = nullptr;
    bool m_importerShown = false;
    /// The focus was placed once, when the view first came on screen.
    bool m_focusPlaced = false;
    /// A due scan found no usable location while some had not answered: the check runs again at their answers.
    bool m_scanAwaitsAnswers = false;
    /// A scan ran at the last refresh: the next one without it says that it ended.
    bool m_scanning = false;
    std::vector<std::string> m_refusedLocations;
    QPointer<QMessageBox> m_refusedAlert;
};

} // namespace quarnel
