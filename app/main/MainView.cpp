/*
 * Builds the main window's content, a toolbar over a splitter with sidebar, table column and
 * inspector, and keeps it in step with the models. Model signals feed three coalesced refreshes
 * (toolbar, inspector, banner), which read the models' current state and apply it. User actions go
 * to the models, whose signals bring the result back here. Being shown fits the minimum sizes to
 * the screen and then, one event loop turn later, starts a scan if one is due and places the
 * focus. Where the screen is too narrow, the inspector leaves the splitter and becomes an overlay
 * opened from the toolbar.
 */
#include "app/main/MainView.h"

#include "app/main/InspectorCollapseLock.h"
#include "app/main/OverviewView.h"
#include "app/main/ProjectDetailView.h"
#include "app/main/ProjectTableView.h"
#include "app/main/ScanProgressView.h"
#include "app/main/SidebarView.h"
#include "app/main/SummaryBar.h"
#include "app/main/UnreadableFoldersBanner.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScansModel.h"
#include "app/ui/Announcement.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/FindField.h"
#include "app/ui/FolderChooser.h"
#include "app/ui/RefusedLocations.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "app/ui/WindowRouter.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quarnel
{

namespace
{

constexpr int sidebarMinimum = 200;
constexpr int sidebarIdeal = 220;
constexpr int sidebarMaximum = 300;
constexpr int inspectorMinimum = 320;
constexpr int inspectorIdeal = 380;
constexpr int inspectorMaximum = 560;
// The least width the inspector's figures still read in, on a small screen.
constexpr int inspectorFloor = 190;
// The least width of the sidebar at all, where even its names elide, on a screen smaller than any the layout is
// made for.
constexpr int sidebarLeast = 120;
// The least height asked for, even on a screen that offers less.
constexpr int heightFloor = 400;
// The handles between the three panes, counted as 1 px each in the width sums; this must match the
// splitter's handle width.
constexpr int splitterHandles = 2;

QString shortcutText(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

// The toolkit's tool button takes Space only; the focused button is pressed by Return too.
class ToolbarButton : public QToolButton
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The keypad's Enter arrives with the keypad modifier, so that one is let through;
        // combinations with Ctrl, Alt or Shift stay with the base class.
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (isEnabled())
                click();
            // Accepted, so that the key press does not travel on to the parent widgets.
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

QToolButton *makeToolButton(const QString &name, const QString &title, const QString &help)
{
    auto *button = new ToolbarButton;
    button->setObjectName(name);
    button->setText(actionText(title));
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    setPlainToolTip(button, help);
    return button;
}

QWidget *makeDivider(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    setForegroundColor(line, SemanticColor::tertiary);
    return line;
}

} // namespace

// The overview is built from the model passed at the call, while the detail view also uses
// `workspace`, which is captured by reference and so has to outlive the factories.
MainView::InspectorFactories MainView::InspectorFactories::standard(Workspace &workspace)
{
    InspectorFactories factories;
    factories.makeOverview = [](AppModel &model, BreakdownScope scope, QWidget *parent) {
        return new OverviewView(model.locations(), model.browse(), model.totals(), model.scans(), scope, parent);
    };
    factories.makeProjectDetail = [&workspace](AppModel &model, QWidget *parent) {
        return new ProjectDetailView(model.locations(),
            model.browse(),
            model.scans(),
            model.cleanup(),
            model.desktop(),
            workspace,
            model.clock(),
            parent);
    };
    return factories;
}

bool MainView::isScanDue(const std::optional<Date> &lastScan, Date now)
{
    // With no earlier scan one is due. Otherwise the age must exceed the limit: a scan exactly
    // automaticScanAge old is not due yet.
    return !lastScan || now.secondsSince(*lastScan) > automaticScanAge;
}

QString MainView::subtitle(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 project") : QString::number(count) + QStringLiteral(" projects");
}

// The order of construction matters: the panes come before the splitter that takes them, and the
// toolbar, which creates the subtitle, the search field and the buttons, comes before the
// connections and first refreshes that use them.
MainView::MainView(AppModel &model, Services services, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_locationsModel(model.locations())
    , m_browseModel(model.browse())
    , m_projectTotals(model.totals())
    , m_scansModel(model.scans())
    , m_services(std::move(services))
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_inspectorRefresh(new CoalescedRefresh(this,
          [this] {
              refreshInspector();
          }))
    , m_bannerRefresh(new CoalescedRefresh(this, [this] {
        refreshBanner();
    }))
{
    setObjectName(QStringLiteral("mainView"));

    m_sidebar = new SidebarView(model.locations(), model.browse(), model.totals(), model.desktop(), model.clock());
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    connect(m_sidebar, &SidebarView::addLocationRequested, this, &MainView::chooseLocations);

    auto *detail = new QWidget;
    m_detailColumn = detail;
    detail->setObjectName(QStringLiteral("detailColumn"));
    detail->setMinimumSize(0, 0);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_banner = new UnreadableFoldersBanner(model.scans(), model.desktop());
    // Stays hidden until refreshBanner finds a notice to show.
    m_banner->hide();
    m_table = new ProjectTableView(
        model.locations(), model.browse(), model.scans(), model.cleanup(), model.desktop(), model.clock());
    m_summary = new SummaryBar(model.locations(),
        model.browse(),
        model.totals(),
        model.scans(),
        model.history(),
        model.cleanup(),
        model.clock());
    detailLayout->addWidget(m_banner);
    detailLayout->addWidget(m_table, 1);
    detailLayout->addWidget(makeDivider(Qt::Horizontal));
    detailLayout->addWidget(m_summary);

    m_inspectorColumn = new QWidget;
    m_inspectorColumn->setObjectName(QStringLiteral("inspectorColumn"));
    m_inspectorColumn->setMinimumWidth(inspectorMinimum);
    m_inspectorColumn->setMaximumWidth(inspectorMaximum);
    auto *inspectorLayout = new QVBoxLayout(m_inspectorColumn);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);
    // Owned by the column. Its first step is deferred, so by the time it runs the column has been
    // added to the splitter below.
    new InspectorCollapseLock(m_inspectorColumn);
    // The inspector cannot stay closed: whatever hides it, it opens again.
    m_inspectorColumn->installEventFilter(this);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(detail);
    m_splitter->addWidget(m_inspectorColumn);
    m_splitter->setStretchFactor(0, 0);
    // The table column takes the extra width when the window grows; the sidebar and the inspector
    // have no stretch.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    // The sidebar and inspector start at their ideal widths, and the table gets the rest of the
    // minimum content width.
    m_splitter->setSizes({sidebarIdeal, minimumContentSize.width() - sidebarIdeal - inspectorIdeal, inspectorIdeal});
    // An invalid size stands for no screen limit, so the designed minimums apply and the inspector
    // is not folded. The real limit comes with showEvent; the inspector button does not exist yet
    // at this point.
    fitMinimumWithin(QSize());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeToolbar());
    layout->addWidget(makeDivider(Qt::Horizontal));
    layout->addWidget(m_splitter, 1);

    // The project count follows the table model's resets directly. It is also set once below, as
    // the model may have been filled before this connection.
    connect(m_table->tableModel(), &QAbstractItemModel::modelReset, this, [this] {
        m_subtitle->setText(subtitle(static_cast<std::size_t>(m_table->tableModel()->rowCount())));
    });
    m_subtitle->setText(subtitle(static_cast<std::size_t>(m_table->tableModel()->rowCount())));

    m_refresh->watch(&m_scansModel, &ScansModel::scanStateChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::searchTextChanged);
    // Each of these signals has the choice of inspector view worked out again; refreshInspector
    // returns early when the choice is the same, so frequent signals do not rebuild the view.
    m_inspectorRefresh->watch(&m_browseModel, &BrowseModel::focusedProjectIDChanged);
    m_inspectorRefresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_inspectorRefresh->watch(&m_browseModel, &BrowseModel::selectedArtifactsChanged);
    m_inspectorRefresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_bannerRefresh->watch(&m_scansModel, &ScansModel::lastSummaryChanged);
    m_bannerRefresh->watch(&m_scansModel, &ScansModel::dismissedUnreadableFoldersChanged);
    m_bannerRefresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_bannerRefresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    // The History button's enabled state depends on the router's scenes, so their changes run the
    // toolbar refresh.
    if (m_services.router)
        connect(m_services.router, &WindowRouter::scenesChanged, m_refresh, &CoalescedRefresh::schedule);
    // The check made on showing gives up while the last scan is still loading; this runs it again
    // afterwards. A hidden view leaves it to its next showing.
    connect(&m_scansModel, &ScansModel::lastScanLoaded, this, [this] {
        if (isVisible())
            runAutomaticScanCheck();
    });
    connect(&m_locationsModel, &LocationsModel::locationAnswersChanged, this, [this] {
        // The flag is cleared before visibility is tested, so one blocked scan leads to at most
        // one retry here, and a hidden view drops it.
        if (std::exchange(m_scanAwaitsAnswers, false) && isVisible())
            runAutomaticScanCheck();
    });

    // The watches report later changes, so the state the models already have is read once here.
    refresh();
    refreshInspector();
    refreshBanner();
}

MainView::~MainView() = default;

QWidget *MainView::makeToolbar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("mainToolbar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);

    m_scanButton = makeToolButton(QStringLiteral("scanButton"),
        QStringLiteral("Scan"),
        QStringLiteral("Scan all locations (") + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_R)) + QLatin1Char(')'));
    m_stopButton = makeToolButton(QStringLiteral("stopButton"),
        QStringLiteral("Stop"),
        QStringLiteral("Stop scanning (") + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Period)) + QLatin1Char(')'));
    m_historyButton = makeToolButton(QStringLiteral("historyButton"),
        QStringLiteral("History"),
        QStringLiteral("Cleanup history: put items back from the Trash (")
            + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_Y)) + QLatin1Char(')'));
    m_progress = new ScanProgressView(m_scansModel);
    connect(m_scanButton, &QToolButton::clicked, this, [this] {
        m_scansModel.startScan();
    });
    connect(m_stopButton, &QToolButton::clicked, this, [this] {
        m_scansModel.cancelScan();
    });
    connect(m_historyButton, &QToolButton::clicked, this, [this] {
        if (m_services.router)
            m_services.router->open(WindowID::history);
    });

    auto *title = new QLabel(QStringLiteral("Quarnel"));
    title->setObjectName(QStringLiteral("windowTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppFont::headline());
    m_subtitle = makePlainLabel(QString());
    m_subtitle->setObjectName(QStringLiteral("windowSubtitle"));
    m_subtitle->setFont(AppFont::caption());
    setForegroundColor(m_subtitle, SemanticColor::secondary);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(8, 0, 8, 0);
    titles->setSpacing(0);
    titles->addWidget(title);
    titles->addWidget(m_subtitle);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Filter projects"));
    m_search->setAccessibleName(QStringLiteral("Filter projects"));
    markFindField(m_search);
    setPlainToolTip(m_search,
        QStringLiteral("Filter projects (") + shortcutText(QKeySequence(Qt::CTRL | Qt::Key_F)) + QLatin1Char(')'));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Programmatic changes (a refresh) match the model already, so nothing is written back then.
        const std::string value = text.toStdString();
        if (value != m_browseModel.searchText())
            m_browseModel.setSearchText(value);
    });

    // Scan, or Stop with the progress, in a group as wide as the wider of the two, so that the title beside it
    // stays where it is when a scan starts or ends.
    auto *leading = new QWidget;
    leading->setObjectName(QStringLiteral("toolbarLeadingGroup"));
    auto *leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    leadingLayout->setSpacing(layout->spacing());
    leadingLayout->addWidget(m_scanButton);
    leadingLayout->addWidget(m_stopButton);
    leadingLayout->addWidget(m_progress);
    leadingLayout->addStretch(1);

    layout->addWidget(leading);
    layout->addLayout(titles);
    layout->addStretch(1);
    layout->addWidget(m_search);
    layout->addWidget(m_historyButton);
    // Only where the screen leaves no room for the inspector beside the table.
    m_inspectorButton = makeToolButton(QStringLiteral("inspectorButton"),
        QStringLiteral("Inspector"),
        QStringLiteral("Show or hide the project inspector"));
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_inspectorButton->hide();
    // While the inspector is a normal pane the button has no effect. Folded, the column is placed
    // anew before it appears, and raised because it shares its parent with the splitter it covers.
    connect(m_inspectorButton, &QToolButton::toggled, this, [this](bool shown) {
        if (!m_inspectorFolded)
            return;
        placeFoldedInspector();
        m_inspectorColumn->setVisible(shown);
        if (shown)
            m_inspectorColumn->raise();
    });
    layout->addWidget(m_inspectorButton);
    // Comes before the widths are measured below, as the buttons' size hints include their icons.
    refreshIcons();
    // For example, a 70 px Scan against a 65 px Stop, 8 px spacing and 150 px progress gives
    // max(70, 223) = 223 px.
    leading->setFixedWidth(std::max(m_scanButton->sizeHint().width(),
        m_stopButton->sizeHint().width() + leadingLayout->spacing() + m_progress->minimumWidth()));
    return bar;
}

// The view's own refreshes go first, then those of the child views.
void MainView::flushRefresh()
{
    m_refresh->flush();
    m_inspectorRefresh->flush();
    m_bannerRefresh->flush();
    m_sidebar->flushRefresh();
    m_table->flushRefresh();
    m_summary->flushRefresh();
}

void MainView::refresh()
{
    const bool scanning = m_scansModel.scanState().isScanning();
    // Scan and Stop take turns in one place: the focus on the one that goes passes to the one that comes, rather
    // than to the next control in the chain (the filter field).
    QToolButton *shown = scanning ? m_stopButton : m_scanButton;
    QToolButton *hidden = scanning ? m_scanButton : m_stopButton;
    // The window's focus widget, which it keeps while it is not active too.
    const bool passFocus = window()->focusWidget() == hidden;
    // The order counts: a hidden button cannot take the focus, so the new one is shown first, then
    // given the focus, and only then does the old one go. Hiding the focused button earlier would
    // send the focus down the chain.
    shown->setVisible(true);
    m_progress->setVisible(scanning);
    if (passFocus)
        shown->setFocus(Qt::OtherFocusReason);
    hidden->setVisible(false);
    // Without a router, or without a history scene in it, there is nothing to open.
    m_historyButton->setEnabled(m_services.router && m_services.router->hasScene(WindowID::history));
    const QString search = QString::fromStdString(m_browseModel.searchText());
    // Setting the same text again would move the cursor to the end while the user is typing.
    if (m_search->text() != search)
        m_search->setText(search);
    // The end of a scan is said once, with its result, in whichever of the application's windows has the focus:
    // the table and the filter, where F5 starts one, show it nowhere near the keyboard.
    if (std::exchange(m_scanning, scanning) && !scanning) {
        // Reached just on the step from scanning to not scanning. The summary is flushed first
        // because its accessible name is read out as the scan's result.
        m_summary->flushRefresh();
        QWidget *active = QApplication::activeWindow();
        // Without an active window the announcement is made on this view.
        announce(active ? active : this, QStringLiteral("Scan ended. ") + m_summary->accessibleName());
    }
}

// A focused project wins over checked ones: with a focus and three checked projects the detail
// view is shown, without the focus the overview of the selection, and with neither the overview of
// everything.
void MainView::refreshInspector()
{
    InspectorContent content = InspectorContent::overviewAll;
    if (m_browseModel.focusedProject())
        content = InspectorContent::projectDetail;
    else if (m_projectTotals.selectedProjectCount() >= 1)
        content = InspectorContent::overviewSelection;
    m_inspectorContent = content;
    // The comparison is by kind of view, not by project. Moving the focus from one project to
    // another keeps the same detail view, which has to follow the models by itself.
    if (m_shownInspector == content)
        return;
    m_shownInspector = content;
    // Deleting the old view also takes it out of the column's layout, so the new one does not end
    // up below it.
    delete m_inspectorView;
    QWidget *view = nullptr;
    const InspectorFactories &factories = m_services.inspector;
    if (content == InspectorContent::projectDetail && factories.makeProjectDetail) {
        view = factories.makeProjectDetail(m_model, m_inspectorColumn);
    } else if (content != InspectorContent::projectDetail && factories.makeOverview) {
        view = factories.makeOverview(m_model,
            content == InspectorContent::overviewSelection ? BreakdownScope::selection : BreakdownScope::all,
            m_inspectorColumn);
    }
    // A factory that is not set, or returns null, leaves a centred caption in place of the view.
    if (!view) {
        const QString text = content == InspectorContent::projectDetail ? QStringLiteral("Project details")
            : content == InspectorContent::overviewSelection            ? QStringLiteral("Checked items")
                                                                        : QStringLiteral("Reclaimable space");
        auto *label = makePlainLabel(text, m_inspectorColumn);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(AppFont::title3());
        setForegroundColor(label, SemanticColor::secondary);
        view = label;
    }
    view->setObjectName(QStringLiteral("inspectorView"));
    view->setMinimumWidth(0);
    m_inspectorView = view;
    // The cast relies on the constructor having given the column a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_inspectorColumn->layout())->addWidget(view, 1);
}

// A dismissal holds for exactly the list that was dismissed. After dismissing folders A and B the
// banner stays away while the list is A and B; once C joins, the lists differ and it may show
// again.
void MainView::refreshBanner()
{
    const std::vector<UnreadableFolder> current = m_scansModel.currentUnreadableFolders();
    const std::optional<std::vector<UnreadableFolder>> &dismissed = m_scansModel.dismissedUnreadableFolders();
    std::optional<UnreadableFoldersNotice> notice;
    if (!(dismissed && *dismissed == current))
        notice = UnreadableFoldersNotice::make(current);
    if (notice)
        m_banner->setNotice(*notice);
    m_banner->setVisible(notice.has_value());
}

// The icons are made in a fixed ink, so they have to be made again when the palette changes. The
// inspector button shows text only and has none.
void MainView::refreshIcons()
{
    const QColor ink = semanticColor(SemanticColor::primary, palette());
    m_scanButton->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), ink));
    m_stopButton->setIcon(Symbols::icon(QStringLiteral("stop.fill"), ink));
    m_historyButton->setIcon(Symbols::icon(QStringLiteral("clock.arrow.circlepath"), ink));
}

// Starts a scan when the last one is too old and none is running. Several events call it (showing
// the view, the last scan being loaded, location answers arriving), so it has to do nothing when
// the conditions are not met.
void MainView::runAutomaticScanCheck()
{
    // Whether a scan is due is known only with the last scan's date; the check runs again once it is loaded.
    if (m_scansModel.isLoadingLastScan())
        return;
    if (!isScanDue(m_scansModel.lastScanDate(), m_model.clock()()))
        return;
    if (!m_scansModel.scanState().isIdle())
        return;
    m_scansModel.startScan();
    // Still idle after startScan means that no scan began. If answers about locations are
    // outstanding, the flag makes locationAnswersChanged try again; a started scan clears it.
    m_scanAwaitsAnswers = m_scansModel.scanState().isIdle() && m_locationsModel.awaitsLocationAnswers();
}

void MainView::takeFocusIfLost()
{
    // The view may replace the one that had the focus (the first run's), and the scan at start hides Scan before
    // the window gives the focus to its first control (the filter field): the focus goes to Scan or Stop, where the
    // toolbar starts, rather than to nothing or the filter.
    const QWidget *focused = window()->focusWidget();
    // Read and set in one step: the first call is judged by a stricter rule than later ones.
    const bool placed = std::exchange(m_focusPlaced, true);
    // After the first placement, a visible and enabled focus widget keeps the focus, the search
    // field included.
    if (placed && focused && focused->isVisible() && focused->isEnabled())
        return;
    // On the first call a focus on the search field does not count, since the window may have put
    // it there by default; another usable widget keeps it.
    if (!placed && focused && focused != m_search && focused->isVisible() && focused->isEnabled())
        return;
    // A scan started just before may not have swapped the buttons yet; flushing makes the choice
    // below see the current one.
    m_refresh->flush();
    QToolButton *button = m_stopButton->isVisibleTo(this) ? m_stopButton : m_scanButton;
    button->setFocus(Qt::OtherFocusReason);
}

// One chooser at a time: further requests are ignored until its callback has run. Without a folder
// chooser nothing happens.
void MainView::chooseLocations()
{
    if (m_importerShown || !m_services.folderChooser)
        return;
    m_importerShown = true;
    m_services.folderChooser->chooseFolders(
        this, QStringLiteral("Add Location"), QString(), [this](const QStringList &folders) {
            // Cleared before the test for an empty answer, so that a cancelled chooser can be
            // opened again.
            m_importerShown = false;
            if (folders.isEmpty())
                return; // cancelled: nothing changes, nothing is shown
            std::vector<std::string> paths;
            for (const QString &folder : folders)
                paths.push_back(folder.toStdString());
            // The locations that were not taken come back from the model and are shown; an empty
            // list opens no alert and closes an earlier one.
            showRefusedLocations(m_locationsModel.addScanRoots(paths));
        });
}

void MainView::showRefusedLocations(std::vector<std::string> refused)
{
    m_refusedLocations = std::move(refused);
    if (m_refusedAlert) {
        // Disconnected before closing, as the old alert's `finished` would otherwise clear the
        // list stored just above.
        m_refusedAlert->disconnect(this);
        m_refusedAlert->close();
    }
    if (m_refusedLocations.empty())
        return;
    m_refusedAlert = openRefusedLocationsAlert(this, m_refusedLocations);
    connect(m_refusedAlert, &QDialog::finished, this, [this] {
        m_refusedLocations.clear();
    });
}

// Works out the least widths for the space available. With a 500 px table and a 150 px sidebar
// floor, full widths need 200 + 500 + 320 + 2 = 1022 px. On 950 px the room beside the table is
// 448: the inspector shrinks to 248 and the sidebar keeps 200. On 860 px the inspector stops at
// 190 and the sidebar gets 168. On 780 px both floors (340) exceed the room of 278, so the
// inspector folds and the sidebar has 200 again.
MainView::Minimums MainView::minimumsFor(int detailMinimum, QSize available, int sidebarFloor)
{
    Minimums minimums{sidebarMinimum, detailMinimum, inspectorMinimum, minimumContentSize};
    minimums.content.setWidth(
        std::max(minimumContentSize.width(), sidebarMinimum + detailMinimum + inspectorMinimum + splitterHandles));
    // Without a known screen the designed widths stand.
    if (!available.isValid())
        return minimums;
    // The floor may not exceed the designed width, since std::clamp needs its lower bound to be no
    // greater than the upper one.
    sidebarFloor = std::min(sidebarFloor, sidebarMinimum);
    if (minimums.content.width() > available.width()) {
        // The inspector gives way first, then the sidebar; where even both at their floors leave the table too
        // little, the inspector folds away and the sidebar takes what is left, up to its designed width.
        const int room = available.width() - detailMinimum - splitterHandles;
        minimums.inspector = std::clamp(room - sidebarMinimum, inspectorFloor, inspectorMinimum);
        minimums.sidebar = std::clamp(room - minimums.inspector, sidebarFloor, sidebarMinimum);
        if (minimums.sidebar + minimums.inspector > room) {
            minimums.inspectorFolded = true;
            minimums.inspector = 0;
            // Below the room of its whole names only where the screen leaves nothing else: they elide then.
            minimums.sidebar = std::clamp(room + 1, std::min(sidebarLeast, sidebarFloor), sidebarMinimum);
        }
        // A folded inspector takes its handle with it, which is also why the sidebar could use
        // `room + 1` above: on 650 px it gets 149, and 149 + 500 + 1 fills the width exactly.
        const int handles = minimums.inspectorFolded ? splitterHandles - 1 : splitterHandles;
        minimums.content.setWidth(minimums.sidebar + detailMinimum + minimums.inspector + handles);
    }
    // Between the floor and the designed height: 300 px available still asks for 400.
    minimums.content.setHeight(std::clamp(available.height(), heightFloor, minimumContentSize.height()));
    return minimums;
}

void MainView::fitMinimumWithin(QSize available)
{
    // The table and the summary bar share one column, so the wider of their needs counts.
    const Minimums minimums = minimumsFor(std::max(m_table->minimumTableWidth(), m_summary->minimumContentWidth()),
        available,
        m_sidebar->readableWidth());
    // Comes before the inspector's minimum is set, because unfolding resets that to the designed
    // width and would overwrite a reduced one.
    setInspectorFolded(minimums.inspectorFolded);
    m_sidebar->setMinimumWidth(minimums.sidebar);
    m_detailColumn->setMinimumWidth(minimums.detail);
    if (!minimums.inspectorFolded)
        m_inspectorColumn->setMinimumWidth(minimums.inspector);
    setMinimumSize(minimums.content);
}

// Moves the inspector column between two places: a pane of the splitter, or a hidden overlay that
// is a direct child of this view. The same widget is kept, along with the view inside it.
void MainView::setInspectorFolded(bool folded)
{
    if (folded == m_inspectorFolded)
        return;
    // Set before the column is hidden: eventFilter reads it and would otherwise open the column
    // again.
    m_inspectorFolded = folded;
    m_inspectorButton->setVisible(folded);
    if (folded) {
        m_inspectorButton->setChecked(false);
        m_inspectorColumn->hide();
        // A new parent takes the column out of the splitter, so the sidebar and the table share
        // the whole width.
        m_inspectorColumn->setParent(this);
        // The overlay may be narrower than the designed minimum, which would otherwise override
        // the geometry it is given.
        m_inspectorColumn->setMinimumWidth(0);
        // The overlay covers the table, so it must paint its own background; back in the splitter
        // this is switched off.
        m_inspectorColumn->setAutoFillBackground(true);
        placeFoldedInspector();
    } else {
        m_inspectorColumn->setAutoFillBackground(false);
        m_inspectorColumn->setMinimumWidth(inspectorMinimum);
        // Index 2 puts the column back at the trailing end, after the sidebar and the table.
        m_splitter->insertWidget(2, m_inspectorColumn);
        m_splitter->setStretchFactor(2, 0);
        m_inspectorColumn->show();
    }
}

void MainView::placeFoldedInspector()
{
    if (!m_inspectorFolded)
        return;
    // Over the table's trailing edge, as wide as the designed inspector where the table is wide enough.
    const QRect area = m_splitter->geometry();
    // At most the ideal width, and no further than the sidebar's handle: a 700 px area with a 200
    // px sidebar leaves 499, so 380 is used; a 500 px area leaves 299, which is used whole.
    const int width = std::min(inspectorIdeal, std::max(area.width() - m_sidebar->width() - 1, 0));
    // QRect::right() is one less than the true edge, hence the + 1: an area from 0 with width 700
    // and a 380 px overlay gives a left edge of 320.
    m_inspectorColumn->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlay, so it is placed by hand when the view's size changes.
    placeFoldedInspector();
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Applies while the view sits inside another window; shown as a window of its own, it keeps
    // the minimums it has.
    if (!isWindow()) {
        // In its window: no larger than the room the screen leaves it, less the window's frame and other parts.
        QWidget *window = this->window();
        if (const QScreen *screen = window->screen()) {
            const QSize frame = window->frameGeometry().size() - window->geometry().size();
            // What the window holds besides this view, cut off at 0 if the view is larger at the
            // moment. With 1280 x 720 available, a 30 px title bar and 24 px of other parts, 1280
            // x 666 is left for the content.
            const QSize around = (window->size() - size()).expandedTo(QSize(0, 0));
            fitMinimumWithin(screen->availableGeometry().size() - frame - around);
        }
    }
    // Shows that come from the window system, such as restoring a minimised window, do not start a
    // check or move the focus.
    if (!event->spontaneous()) {
        // After this turn, so that the window is on screen before the scan's first refreshes.
        QTimer::singleShot(0, this, [this] {
            // The check runs first, so that the focus can go to Stop if it starts a scan.
            runAutomaticScanCheck();
            takeFocusIfLost();
        });
    }
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    // isHidden tells the column being hidden itself from an ancestor being hidden, which also
    // sends it a hide event but needs no action. A folded inspector may stay hidden.
    if (watched == m_inspectorColumn && event->type() == QEvent::Hide && m_inspectorColumn->isHidden()
        && !m_inspectorFolded) {
        // Shown from the event loop, once the current hiding is over; with the column as context
        // the call is dropped if the column is destroyed first.
        QTimer::singleShot(0, m_inspectorColumn, [column = m_inspectorColumn] {
            column->show();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void MainView::changeEvent(QEvent *event)
{
    // A palette change can arrive before the toolbar is built, when there are no buttons to give
    // icons to.
    if (event->type() == QEvent::PaletteChange && m_scanButton)
        refreshIcons();
    QWidget::changeEvent(event);
}

} // namespace quarnel
