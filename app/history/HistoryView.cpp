/*
 * Shows past cleanups with search, filter, totals, warnings, a tree of rows, and buttons that show
 * items in the Trash or put them back. Model changes and user input alter m_state or mark the rows
 * stale and schedule a coalesced refresh, which rebuilds the rows if needed and then brings
 * selection, expansion, banners, empty state and footer in line. m_state is the authority: the
 * table is written from it with m_applying raised, and what the table signals meanwhile is not
 * taken as the user's. m_deferGroupButton likewise holds back the buttons laid over the current
 * group until a change is complete.
 */
#include "app/history/HistoryView.h"

#include "app/history/HistoryItemDelegate.h"
#include "app/history/HistoryTexts.h"
#include "app/history/HistoryTreeModel.h"
#include "app/history/LogWarningBanner.h"
#include "app/model/CleanupModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/HistoryModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/Workspace.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/DateText.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/FindField.h"
#include "app/ui/FocusOrder.h"
#include "app/ui/SegmentedControl.h"
#include "app/ui/SortMenu.h"
#include "app/ui/Spinner.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/TrashMover.h"

#include <QAccessible>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quarnel
{

namespace
{

// In pixels: the least width the column is held to and the width it starts from, which
// configureTable may enlarge for the Cleaned and Status columns.
struct ColumnWidth {
    int minimum;
    int ideal;
};

// Indexed by HistoryTreeModel::Column, so the entries must stay in the order of that enum. A
// column added there without an entry here would get zero for both widths.
constexpr ColumnWidth columnWidths[HistoryTreeModel::columnCount_] = {
    {110, 150},
    {180, 300},
    {80, 140},
    {60, 80},
    {90, 140},
};

QString bytesText(std::int64_t bytes)
{
    return QString::fromStdString(ByteFormat::string(bytes));
}

QLabel *captionLabel(QWidget *parent)
{
    QLabel *label = makePlainLabel(QString(), parent);
    label->setFont(AppFont::caption());
    setForegroundColor(label, SemanticColor::secondary);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    setForegroundColor(line, SemanticColor::tertiary);
    return line;
}

// A path without a status counts as no directory, so watchTrash can ask about folders that do not
// exist yet.
bool isDirectory(const std::string &path)
{
    const std::optional<FileStat> status = FileStat::lstat(path);
    return status && status->kind == FileKind::directory;
}

} // namespace

// The widgets are made from top to bottom and the signals connected after them. configureTable has
// to follow the creation of both the table and its model, as it joins the two and listens to the
// selection model that results.
HistoryView::HistoryView(HistoryModel &historyModel,
    CleanupModel &cleanupModel,
    ProblemReportModel &problemReportModel,
    DesktopActions &desktopActions,
    WindowRouter &router,
    Workspace *workspace,
    std::function<Date()> now,
    QWidget *parent)
    : QWidget(parent)
    , m_historyModel(historyModel)
    , m_cleanupModel(cleanupModel)
    , m_problemReportModel(problemReportModel)
    , m_desktopActions(desktopActions)
    , m_router(router)
    , m_workspace(workspace)
    , m_now(Date::clockOrReal(std::move(now)))
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_trashWatcher(new QFileSystemWatcher(this))
{
    setObjectName(QStringLiteral("historyView"));
    setFont(AppFont::body());
    setMinimumSize(720, 400);
    setMaximumSize(1200, 1000);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSearchBar());
    layout->addWidget(makeHeader());

    // Dismissing a write warning clears it in the model, and the change signal that follows hides
    // the banner through a refresh.
    m_writeBanner = new LogWarningBanner(m_problemReportModel, m_desktopActions, m_router, [this] {
        m_historyModel.setLogWriteWarning(std::nullopt);
    });
    m_writeBanner->setObjectName(QStringLiteral("logWriteBanner"));
    layout->addWidget(m_writeBanner);
    m_readBanner = new LogWarningBanner(m_problemReportModel, m_desktopActions, m_router, [this] {
        // A read warning is not cleared but remembered by its text. The same text stays hidden
        // from then on, while a different one brings the banner back.
        m_historyModel.setDismissedLogReadWarning(m_readBanner->message().toStdString());
    });
    m_readBanner->setObjectName(QStringLiteral("logReadBanner"));
    layout->addWidget(m_readBanner);

    m_table = new QTreeView(this);
    m_treeModel = new HistoryTreeModel(this);
    configureTable();
    layout->addWidget(m_table, 1);
    layout->addWidget(divider(this));
    layout->addWidget(makeFooter());

    connect(&m_historyModel, &HistoryModel::historyChanged, this, [this] {
        // Notes that the records themselves changed, not just their states, which makes
        // rebuildRows consider pruning the selection.
        m_historyChanged = true;
        watchTrash(); // a first cleanup may have made the Trash
        scheduleRows();
    });
    // The states come from the model's look at the Trash, never from the disk here.
    connect(&m_historyModel, &HistoryModel::historyStatesChanged, this, &HistoryView::scheduleRows);
    // These watched signals ask for a refresh without marking the rows stale: they affect the
    // banners, the spinner and the buttons, and the rows are kept.
    m_refresh->watch(&m_cleanupModel, &CleanupModel::isCleaningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::logWriteWarningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::logReadWarningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::dismissedLogReadWarningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::isPuttingBackChanged);
    connect(&m_historyModel, &HistoryModel::putBackOutcomesChanged, this, [this] {
        m_refresh->schedule(); // the items that went back left the Trash
        // Null when everything went back. Otherwise open() returns at once, and the alert deletes
        // itself when it is closed.
        if (QMessageBox *alert = makePutBackAlert(m_historyModel.putBackOutcomes(), this))
            alert->open();
    });
    connect(m_trashWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // The watch list is settled first, as the change may be a folder that appeared or
        // vanished. The model then looks at the Trash again, and a change in what it finds comes
        // back through historyStatesChanged.
        watchTrash();
        m_historyModel.refreshTrashStates();
    });
    watchTrash();

    // Called directly rather than scheduled, so that banners, footer and empty state are settled
    // before the view is first shown.
    refresh();
}

HistoryView::~HistoryView() = default;

// Refers to the model's own rows. The reference and pointers into it hold until the next setRows,
// so code that outlasts a rebuild must copy what it needs.
const std::vector<HistoryRow> &HistoryView::displayedRows() const
{
    return m_treeModel->rows();
}

QWidget *HistoryView::makeSearchBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("historyToolbar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 10, 20, 0);
    layout->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setPlaceholderText(QStringLiteral("Item or project"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    markFindField(m_search);
    // The filter gives Escape its two steps in this field: clear the text first, then close the
    // window.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_applying)
            return;
        // Typing, the clear button and setSearchText all arrive here, so the query has one way
        // into m_state.
        m_state.searchText = text.toStdString();
        scheduleRows();
    });
    layout->addWidget(m_search);
    return bar;
}

QWidget *HistoryView::makeHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("historyHeader"));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(32);

    // Hands the two changing labels back through its reference parameters, for updateHeader to
    // fill later. The name is a stem: "reclaimed" yields the object names "reclaimedValue" and
    // "reclaimedCaption".
    const auto statBlock = [&](const QString &title, QLabel *&value, QLabel *&caption, const QString &name) {
        auto *block = new QWidget(header);
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QLabel *titleLabel = captionLabel(block);
        titleLabel->setText(title);
        column->addWidget(titleLabel);
        value = makePlainLabel(QString(), block);
        value->setObjectName(name + QStringLiteral("Value"));
        QFont font = AppFont::title2();
        font.setWeight(QFont::DemiBold);
        value->setFont(font);
        column->addWidget(value);
        caption = captionLabel(block);
        caption->setObjectName(name + QStringLiteral("Caption"));
        column->addWidget(caption);
        layout->addWidget(block);
    };
    statBlock(QStringLiteral("Reclaimed all time"), m_reclaimedValue, m_reclaimedCaption, QStringLiteral("reclaimed"));
    statBlock(QStringLiteral("Still in the Trash"), m_trashValue, m_trashCaption, QStringLiteral("stillInTrash"));
    layout->addStretch(1);

    // Segment i stands for allHistoryFilters[i], which is how a click is turned back into a
    // filter. setFilter goes the other way by the enum's number, so the list and the enum must
    // keep the same order.
    QStringList titles;
    for (HistoryFilter filter : allHistoryFilters)
        titles << QString::fromUtf8(rawValue(filter).data(), static_cast<qsizetype>(rawValue(filter).size()));
    m_filter = new SegmentedControl(titles, header);
    m_filter->setObjectName(QStringLiteral("historyFilter"));
    m_filter->setAccessibleName(QStringLiteral("Show"));
    m_filter->setCurrentIndex(0);
    connect(m_filter, &SegmentedControl::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(allHistoryFilters.size()))
            setFilter(allHistoryFilters[index]);
    });
    layout->addWidget(m_filter, 0, Qt::AlignVCenter);
    return header;
}

// Sets up the table, its column widths, the buttons over group rows and the empty state. setModel
// comes early because it creates the selection model that the connections further down use; the
// header's sections exist from then on as well.
void HistoryView::configureTable()
{
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setAccessibleName(QStringLiteral("Cleanup History"));
    m_table->setModel(m_treeModel);
    auto *delegate = new HistoryItemDelegate(m_table);
    m_table->setItemDelegate(delegate);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table must not sort for itself: rows arrive in the order m_state gives them, and a
    // header click goes to clickHeader.
    m_table->setSortingEnabled(false);
    // Lets the view measure one row and use that height for the rest, which keeps long lists
    // quick. It holds only while the delegate gives the rows one height.
    m_table->setUniformRowHeights(true);
    m_table->setAllColumnsShowFocus(true);
    m_table->setExpandsOnDoubleClick(true);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setTextElideMode(Qt::ElideRight);

    QHeaderView *header = m_table->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The Item column takes the width the others leave. This is why keepGroupRowsWhole can widen
    // it just by narrowing its neighbours.
    header->setSectionResizeMode(HistoryTreeModel::itemColumn, QHeaderView::Stretch);
    for (int column = 0; column < HistoryTreeModel::columnCount_; ++column)
        header->resizeSection(column, columnWidths[column].ideal);
    // The Cleaned column also holds the disclosure triangle: wide enough for the widest date and time after it, a
    // date of any month long past at an afternoon time, in the group rows' bold.
    QFont dateFont = AppFont::body();
    dateFont.setBold(true);
    const QFontMetrics metrics(dateFont);
    int widestDate = metrics.horizontalAdvance(QStringLiteral("Yesterday at 12:00 PM"));
    // This moment lies in May 2033, years after the dates measured below, so they are worded as
    // dates long past.
    const Date now = Date::fromSecondsSince1970(2'000'000'000);
    for (int month = 0; month < 12; ++month) {
        // The 28th of each month of 2026, 12:58 in the afternoon in any time zone's date.
        const Date date = Date::fromSecondsSince1970(1'767'225'600 + month * 30.44 * 86'400 + 27 * 86'400 + 46'680);
        widestDate = std::max(widestDate, metrics.horizontalAdvance(DateText::relativeMediumDateShortTime(date, now)));
    }
    // The indentation is the triangle's room, and 16 pixels are left as margin. With an
    // indentation of 20 and a widest text of 160 the column gets 196, more than its ideal 150; a
    // smaller sum leaves the 150.
    const int dateWidth = m_table->indentation() + widestDate + 16;
    header->resizeSection(
        HistoryTreeModel::cleanedColumn, std::max(columnWidths[HistoryTreeModel::cleanedColumn].ideal, dateWidth));
    // The Status column fits the summary of a group with items in two states.
    const QFontMetrics captionMetrics(AppFont::caption());
    const int summaryWidth = captionMetrics.horizontalAdvance(QStringLiteral("2 in Trash · 1 not in Trash")) + 16;
    header->resizeSection(
        HistoryTreeModel::statusColumn, std::max(columnWidths[HistoryTreeModel::statusColumn].ideal, summaryWidth));
    // A group row's title and buttons stay whole: the project and size columns give way for them down to their
    // least widths, and the window is never narrower than that.
    int least = HistoryItemDelegate::groupCellMinimumWidth(m_table->font())
        + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table);
    // The Item column is passed over because its share, the least width of a group cell, is
    // already in the sum. Project and Size count with their minimums, 80 and 60; Cleaned and
    // Status count with the widths just given to them.
    for (int column = 0; column < HistoryTreeModel::columnCount_; ++column) {
        if (column == HistoryTreeModel::projectColumn || column == HistoryTreeModel::sizeColumn)
            least += columnWidths[column].minimum;
        else if (column != HistoryTreeModel::itemColumn)
            least += header->sectionSize(column);
    }
    // Raises the minimum set in the constructor when the columns need more, and never lowers it.
    setMinimumWidth(std::max(minimumWidth(), least));
    // The stretched column takes its new width at the header's next layout, after the change that caused it.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        QTimer::singleShot(0, this, &HistoryView::keepGroupRowsWhole);
    });
    connect(header, &QHeaderView::geometriesChanged, this, [this] {
        QTimer::singleShot(0, this, &HistoryView::keepGroupRowsWhole);
    });
    connect(header, &QHeaderView::sectionClicked, this, &HistoryView::clickHeader);
    // Pushes a section dragged too narrow back to its minimum. The nested resize reports exactly
    // that minimum, which no longer passes the test, so the handler does not go on calling itself.
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int size) {
        if (column >= 0 && column < HistoryTreeModel::columnCount_ && size < columnWidths[column].minimum)
            header->resizeSection(column, columnWidths[column].minimum);
    });
    updateSortIndicator();

    // While applySelectionAndExpansion writes to the table, its signals merely echo m_state;
    // reading them back would take a half-applied selection for the user's.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_applying)
            takeSelectionFromTable();
    });
    connect(m_table, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        takeExpansion(index, true);
    });
    connect(m_table, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        takeExpansion(index, false);
    });
    connect(m_table, &QTreeView::customContextMenuRequested, this, [this](const QPoint &position) {
        // Below the last row the index is invalid: there are no ids, makeContextMenu returns null,
        // and the sort choices are still passed on.
        const QModelIndex clicked = m_table->indexAt(position);
        // The sort, which the header offers to the mouse only, is here for the keyboard (and anywhere on the table).
        popUpWithSortMenu(makeContextMenu(contextMenuIDs(clicked), this),
            sortChoices(),
            this,
            m_table->viewport()->mapToGlobal(position));
    });
    connect(delegate, &HistoryItemDelegate::groupShowInTrashClicked, this, [this](const QModelIndex &index) {
        // The row is looked up at the moment of the click, so the button acts on what the model
        // holds then.
        if (const HistoryRow *row = m_treeModel->row(index))
            showInTrash(row->rowsInTrash());
    });
    connect(delegate, &HistoryItemDelegate::groupPutBackClicked, this, [this](const QModelIndex &index) {
        if (const HistoryRow *row = m_treeModel->row(index))
            putBack(row->rowsInTrash());
    });

    // Beside the table rather than on its viewport, where assistive tools would not find it among the table's
    // items; Tab goes to it from the table.
    m_groupShowInTrash = new QPushButton(HistoryItemDelegate::groupButtonTitle(), this);
    setFocusFollower(m_table, m_groupShowInTrash);
    m_groupShowInTrash->setObjectName(QStringLiteral("groupShowInTrash"));
    m_groupShowInTrash->setFont(HistoryItemDelegate::groupButtonFont());
    m_groupShowInTrash->setAutoDefault(false);
    m_groupShowInTrash->hide();
    connect(m_groupShowInTrash, &QPushButton::clicked, this, [this] {
        // The button belongs to the current row, where placeGroupButton put it, so that row is
        // asked again rather than remembered.
        if (const HistoryRow *row = m_treeModel->row(m_table->currentIndex()); row && row->isGroup())
            showInTrash(row->rowsInTrash());
    });
    m_groupPutBack = new QPushButton(QStringLiteral("Put Back"), this);
    setFocusFollower(m_table, m_groupPutBack);
    setFocusFollower(m_groupPutBack, m_groupShowInTrash);
    m_groupPutBack->setObjectName(QStringLiteral("groupPutBack"));
    m_groupPutBack->setFont(HistoryItemDelegate::groupButtonFont());
    m_groupPutBack->setAutoDefault(false);
    m_groupPutBack->hide();
    connect(m_groupPutBack, &QPushButton::clicked, this, [this] {
        if (const HistoryRow *row = m_treeModel->row(m_table->currentIndex()); row && row->isGroup())
            putBack(row->rowsInTrash());
    });
    // These buttons lie over the table and do not move with its cells. Another current row,
    // scrolling, new column widths, changed rows and expansion can each shift or hide the cell
    // beneath, so each places the buttons anew.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, &HistoryView::placeGroupButton);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryView::placeGroupButton);
    connect(header, &QHeaderView::sectionResized, this, &HistoryView::placeGroupButton);
    connect(m_treeModel, &QAbstractItemModel::modelReset, this, &HistoryView::placeGroupButton);
    connect(m_treeModel, &QAbstractItemModel::dataChanged, this, &HistoryView::placeGroupButton);
    connect(m_table, &QTreeView::expanded, this, &HistoryView::placeGroupButton);
    connect(m_table, &QTreeView::collapsed, this, &HistoryView::placeGroupButton);
    // Both are filtered for different events: the viewport receives mouse presses and is resized,
    // while the table receives keys and focus.
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);

    m_emptyState = new ContentUnavailableView(QStringLiteral("clock.arrow.circlepath"), QString());
    m_emptyState->setObjectName(QStringLiteral("historyEmptyState"));
    m_emptyState->overlay(m_table->viewport());
    m_emptyState->hide();
}

QWidget *HistoryView::makeFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("historyFooter"));
    footer->setAutoFillBackground(true);
    footer->setBackgroundRole(QPalette::Window);
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(16, 10, 16, 10);

    auto *showLog = new QPushButton(QStringLiteral("Show Log File"), footer);
    showLog->setObjectName(QStringLiteral("showLogFile"));
    showLog->setAutoDefault(false);
    connect(showLog, &QPushButton::clicked, this, [this] {
        m_desktopActions.revealCleanupLog();
    });
    layout->addWidget(showLog);
    layout->addStretch(1);

    m_spinner = new Spinner(ControlSize::small, footer);
    m_spinner->setObjectName(QStringLiteral("cleaningSpinner"));
    m_spinner->setAccessibleName(QStringLiteral("Cleaning"));
    layout->addWidget(m_spinner);

    m_selectionText = makePlainLabel(QString(), footer);
    m_selectionText->setObjectName(QStringLiteral("selectionText"));
    setForegroundColor(m_selectionText, SemanticColor::secondary);
    layout->addWidget(m_selectionText);

    m_putBack = new QPushButton(QStringLiteral("Put Back"), footer);
    m_putBack->setObjectName(QStringLiteral("putBack"));
    m_putBack->setAutoDefault(false);
    setPlainToolTip(m_putBack, QStringLiteral("Move these items from the Trash back to where they were."));
    connect(m_putBack, &QPushButton::clicked, this, [this] {
        // The rows are worked out at the click from the present selection. The pointers lead into
        // the model's rows and serve this one call.
        putBack(HistoryViewState::selectedRowsInTrash(displayedRows(), m_state.selection));
    });
    layout->addWidget(m_putBack);

    m_showInTrash = new QPushButton(QStringLiteral("Show in Trash"), footer);
    m_showInTrash->setObjectName(QStringLiteral("showInTrash"));
    m_showInTrash->setDefault(true);
    setPlainToolTip(m_showInTrash,
        QStringLiteral(
            "Show these items in the Trash in your file manager. Its Restore returns them to where they were."));
    connect(m_showInTrash, &QPushButton::clicked, this, [this] {
        showInTrash(HistoryViewState::selectedRowsInTrash(displayedRows(), m_state.selection));
    });
    layout->addWidget(m_showInTrash);
    return footer;
}

// Lays the real buttons over the current group's cell, or hides both. They appear when the current
// row is a group with at least one child in the Trash and there is room for both in the visible
// part of the table.
void HistoryView::placeGroupButton()
{
    // Once for a whole change of the rows or their expansion rather than at each of its signals: in the middle of
    // one, its place would lay out every row again.
    if (m_deferGroupButton) {
        // Remembers that a call came in, so that whoever lowers the flag places the buttons once
        // afterwards.
        m_groupButtonPending = true;
        return;
    }
    const QModelIndex current = m_table->currentIndex();
    const HistoryRow *row = m_treeModel->row(current);
    // Zero for no current row, for an item row and for a group with nothing left in the Trash; in
    // these cases the cell below stays empty and the buttons go.
    const std::size_t inTrash = row && row->isGroup() ? row->rowsInTrash().size() : 0;
    const QRect cell =
        inTrash > 0 ? m_table->visualRect(current.siblingAtColumn(HistoryTreeModel::itemColumn)) : QRect();
    const QRect button = cell.isEmpty() ? QRect() : HistoryItemDelegate::groupButtonRect(cell, m_table->font());
    const QRect putBackButton = cell.isEmpty() ? QRect() : HistoryItemDelegate::groupPutBackRect(cell, m_table->font());
    // Both must fit wholly inside the viewport. They are children of this view, not of the
    // viewport, so nothing would clip them, and a row scrolled halfway out would leave them
    // hanging over the column header or the footer.
    if (cell.isEmpty() || !m_table->viewport()->rect().contains(button)
        || !m_table->viewport()->rect().contains(putBackButton)) {
        // The focus moves before the buttons hide. Hiding a focused widget makes Qt pass the focus
        // along the chain, away from the rows.
        if (m_groupShowInTrash->hasFocus() || m_groupPutBack->hasFocus())
            m_table->setFocus(Qt::OtherFocusReason);
        m_groupShowInTrash->hide();
        m_groupPutBack->hide();
        return;
    }
    setPlainToolTip(m_groupPutBack, HistoryTexts::groupPutBackHelp(static_cast<std::int64_t>(inTrash)));
    m_groupPutBack->setEnabled(!m_historyModel.isPuttingBack());
    // The rectangle is in viewport coordinates, but the button's parent is this view, so its
    // corner is mapped from one to the other.
    m_groupPutBack->setGeometry(QRect(m_table->viewport()->mapTo(this, putBackButton.topLeft()), putBackButton.size()));
    m_groupPutBack->show();
    m_groupPutBack->raise();
    const QString help = HistoryTexts::groupTrashHelp(static_cast<std::int64_t>(inTrash));
    setPlainToolTip(m_groupShowInTrash, help);
    m_groupShowInTrash->setGeometry(QRect(m_table->viewport()->mapTo(this, button.topLeft()), button.size()));
    m_groupShowInTrash->show();
    m_groupShowInTrash->raise();
}

void HistoryView::refreshNow()
{
    m_refresh->flush();
}

void HistoryView::setFilter(HistoryFilter filter)
{
    if (filter == m_state.filter)
        return;
    // The state is set before the control moves: if the control reports the move, the call back
    // into setFilter finds nothing new and returns.
    m_state.filter = filter;
    m_applying = true;
    // The enum's number serves as the segment's index, so the filter numbered 2 lights the third
    // segment.
    m_filter->setCurrentIndex(static_cast<int>(filter));
    m_applying = false;
    scheduleRows();
}

void HistoryView::setSearchText(const QString &text)
{
    m_search->setText(text); // heard back through textChanged, as typing is
}

// Serves both the header and the sort menu, so the two cannot drift apart. The arrow turns at
// once, while the rows follow at the next refresh.
void HistoryView::clickHeader(int column)
{
    m_state.sortOrder = sortOrderAfterClicking(m_state.sortOrder, HistoryTreeModel::sortField(column));
    updateSortIndicator();
    scheduleRows();
}

SortChoices HistoryView::sortChoices()
{
    SortChoices choices;
    choices.objectName = QStringLiteral("historySortMenu");
    // With no sort order set, the first entry of the default order stands in, so the menu still
    // has a column and a direction to mark.
    const HistorySortDescriptor first =
        m_state.sortOrder.empty() ? defaultHistorySortOrder().front() : m_state.sortOrder.front();
    // Titles are added in column order, so the position the menu reports is the column number
    // clickHeader expects.
    for (int column = 0; column < HistoryTreeModel::columnCount_; ++column)
        choices.columns.append(m_treeModel->headerData(column, Qt::Horizontal).toString());
    choices.current = HistoryTreeModel::columnOf(first.field);
    choices.descending = first.reverse;
    // As header clicks: a second click on the first column turns it round.
    choices.sortByColumn = [this](int column) {
        clickHeader(column);
    };
    // The column is captured as it stood when the choices were made. The flag is not read: the
    // click turns the direction round by itself.
    choices.sortInDirection = [this, column = choices.current](bool) {
        clickHeader(column);
    };
    return choices;
}

QMenu *HistoryView::makeSortMenu(QWidget *parent)
{
    // The qualified name is needed, as the member function of the same name hides the free one.
    return quarnel::makeSortMenu(sortChoices(), parent);
}

void HistoryView::updateSortIndicator()
{
    // Without a sort order the arrow stays where it was.
    if (m_state.sortOrder.empty())
        return;
    const HistorySortDescriptor &first = m_state.sortOrder.front();
    QHeaderView *header = m_table->header();
    // setSortIndicator emits a signal of its own; the blocker keeps a mere redraw of the arrow
    // from looking like a request to sort.
    const QSignalBlocker blocker(header);
    header->setSortIndicator(
        HistoryTreeModel::columnOf(first.field), first.reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Shows the selection in the table at once and leaves the footer, which depends on it, to the
// scheduled refresh. Ids that match no shown row are kept in m_state without effect on the table.
void HistoryView::setSelection(const std::set<std::string> &ids)
{
    m_state.selection = ids;
    applySelectionAndExpansion();
    m_refresh->schedule();
}

// Several calls before the next refresh end in one rebuild, since they set the same flag.
void HistoryView::scheduleRows()
{
    m_rowsStale = true;
    m_refresh->schedule();
}

void HistoryView::refresh()
{
    // The selection, the expansion, the banners and the spinner change no row: the rows are kept.
    if (m_rowsStale) {
        // Lowered before the rebuild, so that a request made while it runs raises it again and is
        // not lost.
        m_rowsStale = false;
        rebuildRows();
    }
    // rebuildRows has already done this if it ran; the call is for refreshes that keep the rows.
    // It touches the table just where it differs from m_state, so doing it twice costs little.
    applySelectionAndExpansion();
    updateBanners();
    updateEmptyState();
    updateFooter();
    announceCurrentRowChange();
}

void HistoryView::announceCurrentRowChange()
{
    // The row the keyboard is on says when its state changes under it: the outcome of a Put Back, which shows once
    // the history is read again after it, or the Trash emptied meanwhile.
    const QModelIndex current = m_table->currentIndex().siblingAtColumn(HistoryTreeModel::cleanedColumn);
    const std::string id = current.data(HistoryTreeModel::rowIDRole).toString().toStdString();
    const QString text = current.data(Qt::AccessibleTextRole).toString();
    // It is a change when the same row reads differently, not when the keyboard moved to another
    // row. The text includes the relative date, so a date that turns from today's into yesterday's
    // wording counts as well.
    const bool changed = current.isValid() && id == m_announcedRowID && text != m_announcedRowText;
    // Remembered whether or not anything was announced, so the next refresh compares with what the
    // row says now.
    m_announcedRowID = id;
    m_announcedRowText = text;
    if (changed)
        announceCurrentRow(QAccessible::NameChanged);
}

void HistoryView::announceCurrentRow(QAccessible::Event type)
{
    QModelIndex current = m_table->currentIndex();
    // A change of name is the first cell's, which names the row.
    if (type == QAccessible::NameChanged)
        current = current.siblingAtColumn(HistoryTreeModel::cleanedColumn);
    // Stays silent when no assistive tool listens, when the focus is elsewhere or when there is no
    // current row.
    if (!QAccessible::isActive() || !m_table->hasFocus() || !current.isValid())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(m_table);
    if (!table || !table->tableInterface())
        return;
    // A tree's table interface counts the rows as shown, the children of expanded groups among them.
    int row = 0;
    // Counts by walking up the visible rows. If top-level row 0 is expanded with two children and
    // the current row is top-level row 1, three rows lie above it and its table row is 3.
    for (QModelIndex above = m_table->indexAbove(current); above.isValid(); above = m_table->indexAbove(above))
        ++row;
    if (QAccessibleInterface *cell = table->tableInterface()->cellAt(row, current.column())) {
        QAccessibleEvent event(cell, type);
        QAccessible::updateAccessibility(&event);
    }
}

// Takes records and states from the model, builds rows for them, updates the totals and hands the
// filtered and sorted rows to the tree model. Expansion, selection and, after a reset, the scroll
// position are then put back.
void HistoryView::rebuildRows()
{
    // Read once, so that the Cleaned texts of one rebuild share the same present moment.
    const Date now = m_now();
    // The model's states belong to its records: both are taken together, shared rather than copied.
    m_history = m_historyModel.historyRecords();
    const std::shared_ptr<const std::vector<CleanupRecord::State>> states = m_historyModel.historyStateList();
    if (m_historyChanged || !m_checkedHistory) {
        m_historyChanged = false;
        // The list found on the first rebuild prunes nothing; only a later change of the records does.
        if (m_checkedHistory && m_checkedHistory != m_history
            && !std::ranges::equal(*m_checkedHistory, *m_history, {}, &CleanupRecord::id, &CleanupRecord::id))
            m_state.pruneSelection(*m_history);
        m_checkedHistory = m_history;
    }

    std::vector<HistoryRow> itemRows = m_rowCache.itemRows(m_history, *states);
    // The totals are taken before displayedRows applies filter and search, so they cover the full
    // history whatever the table shows. It also has to come before `itemRows` is moved from.
    updateHeader(itemRows);

    // Read before setRows, since a reset throws the table's scroll position away.
    const int scroll = m_table->verticalScrollBar()->value();
    // The old value is kept and restored, so a nested section such as applySelectionAndExpansion
    // does not lower the flag for the outer one.
    const bool deferring = std::exchange(m_deferGroupButton, true);
    const HistoryTreeModel::Update update =
        m_treeModel->setRows(m_state.displayedRows(std::move(itemRows), m_rowCache), now, m_history);
    applySelectionAndExpansion();
    // Restored after the groups are expanded again. A reset leaves them collapsed, and the shorter
    // scroll range would cut the value down. The other two kinds of update keep the position
    // without help.
    if (update == HistoryTreeModel::Update::reset)
        m_table->verticalScrollBar()->setValue(scroll);
    m_deferGroupButton = deferring;
    // Only the outermost section gets past this test, and the exchange clears the mark, so a batch
    // of signals ends in one placement.
    if (!deferring && std::exchange(m_groupButtonPending, false))
        placeGroupButton();
}

// Sums one pass over the item rows into two totals. Each row passed in must carry a record, which
// is read here without a test, so group rows have no place in this list.
void HistoryView::updateHeader(const std::vector<HistoryRow> &itemRows)
{
    std::int64_t reclaimed = 0;
    std::int64_t reclaimedCount = 0;
    std::int64_t inTrash = 0;
    std::int64_t inTrashCount = 0;
    for (const HistoryRow &row : itemRows) {
        // An item marked cleanedAgain is left out of the all-time figure and its count, but it
        // still counts towards the Trash figure if it is there.
        if (!row.record->record->cleanedAgain) {
            // The sum stops at the limit of the type instead of overflowing when the recorded
            // sizes are extreme.
            reclaimed = saturatingAdd(reclaimed, row.bytes);
            ++reclaimedCount;
        }
        if (row.record->state == CleanupRecord::State::inTrash) {
            inTrash = saturatingAdd(inTrash, row.bytes);
            ++inTrashCount;
        }
    }
    setPlainLabelText(m_reclaimedValue, bytesText(reclaimed));
    setPlainLabelText(m_reclaimedCaption, HistoryTexts::itemsCaption(reclaimedCount));
    setPlainLabelText(m_trashValue, bytesText(inTrash));
    setPlainLabelText(m_trashCaption,
        inTrashCount > 0 ? QStringLiteral("Can be put back from Cleanup History")
                         : QStringLiteral("Nothing left in the Trash"));
}

void HistoryView::updateBanners()
{
    const std::optional<std::string> &write = m_historyModel.logWriteWarning();
    if (write)
        m_writeBanner->setMessage(QString::fromStdString(*write));
    m_writeBanner->setVisible(write.has_value());

    const std::optional<std::string> &read = m_historyModel.logReadWarning();
    // Hidden only while the dismissed text equals the present one: after "A" is dismissed, "A"
    // stays away and "B" shows.
    const bool showRead = read && m_historyModel.dismissedLogReadWarning() != read;
    if (showRead)
        m_readBanner->setMessage(QString::fromStdString(*read));
    m_readBanner->setVisible(showRead);
}

// The cases are tried in order of what explains the emptiness best: no history at all, then a
// search without matches, then a filter without matches. Rows in the table end the search for a
// reason at once.
void HistoryView::updateEmptyState()
{
    const std::string query = m_state.trimmedQuery();
    bool show = true;
    // Asks the model's history, not the shown rows, so an active search or filter cannot pass for
    // a history without cleanups.
    if (m_historyModel.history().empty()) {
        m_emptyState->setSymbol(QStringLiteral("clock.arrow.circlepath"));
        m_emptyState->setTitle(QStringLiteral("No Cleanups Yet"));
        m_emptyState->setDescription(QStringLiteral(
            "Items you move to the Trash with Quarnel appear here. Until you empty the Trash, Put Back returns "
            "them to where they were."));
    } else if (!displayedRows().empty()) {
        show = false;
    } else if (!query.empty()) {
        // The search is named before the filter when both are active, as the query is what the
        // user typed.
        m_emptyState->setSearchQuery(QString::fromStdString(query));
    } else if (m_state.filter == HistoryFilter::inTrash || m_state.filter == HistoryFilter::notInTrash) {
        m_emptyState->setSymbol(QStringLiteral("line.3.horizontal.decrease.circle"));
        m_emptyState->setTitle(m_state.filter == HistoryFilter::inTrash
                ? QStringLiteral("Nothing in the Trash")
                : QStringLiteral("Nothing Gone from the Trash"));
        m_emptyState->setDescription(QString());
    } else {
        // No rows, no query and no filter by state: there is no message for this, so the overlay
        // stays hidden.
        show = false;
    }
    m_emptyState->setVisible(show);
    if (show)
        m_emptyState->raise();
}

void HistoryView::updateFooter()
{
    m_spinner->setVisible(m_cleanupModel.isCleaning());
    // These pointers lead into the model's rows and are not kept beyond this call.
    const std::vector<const HistoryRow *> selected =
        HistoryViewState::selectedRowsInTrash(displayedRows(), m_state.selection);
    if (selected.empty()) {
        m_selectionText->clear();
        m_selectionText->hide();
    } else {
        const std::int64_t bytes = saturatingSum(selected, [](const HistoryRow *row) {
            return row->bytes;
        });
        // The number counts the rows found in the Trash, not the ids in the selection, so it
        // matches what the two buttons act on.
        setPlainLabelText(m_selectionText,
            QStringLiteral("%1 selected · %2").arg(static_cast<qlonglong>(selected.size())).arg(bytesText(bytes)));
        m_selectionText->show();
    }
    m_showInTrash->setEnabled(!selected.empty());
    // Put Back waits until a running one has ended. Show in Trash moves nothing and stays
    // available meanwhile.
    m_putBack->setEnabled(!selected.empty() && !m_historyModel.isPuttingBack());
}

// Writes m_state's expansion and selection into the table, one way. Both flags are raised for the
// duration: m_applying mutes the handlers that would read the table back, and m_deferGroupButton
// gathers the placements that expanding would set off.
void HistoryView::applySelectionAndExpansion()
{
    m_applying = true;
    const bool deferring = std::exchange(m_deferGroupButton, true);
    const std::vector<HistoryRow> &rows = displayedRows();
    for (int top = 0; top < static_cast<int>(rows.size()); ++top) {
        if (!rows[top].isGroup() || rows[top].children.empty())
            continue;
        const QModelIndex index = m_treeModel->index(top, 0);
        const bool expanded = m_state.isExpanded(rows[top]);
        // Set only where it differs, as each change of expansion emits a signal and makes the
        // table lay out its rows again.
        if (m_table->isExpanded(index) != expanded)
            m_table->setExpanded(index, expanded);
    }

    QItemSelection selection;
    const int lastColumn = HistoryTreeModel::columnCount_ - 1;
    const auto select = [&](const QModelIndex &index) {
        // One range from the first to the last column, since the table selects whole rows.
        selection.select(index, index.siblingAtColumn(lastColumn));
    };
    for (int top = 0; top < static_cast<int>(rows.size()); ++top) {
        const QModelIndex parent = m_treeModel->index(top, 0);
        if (m_state.selection.contains(rows[top].id))
            select(parent);
        // Children of a collapsed group are selected as well, so they show as selected once the
        // group is opened.
        for (int child = 0; child < static_cast<int>(rows[top].children.size()); ++child) {
            if (m_state.selection.contains(rows[top].children[child].id))
                select(m_treeModel->index(child, 0, parent));
        }
    }
    QItemSelectionModel *model = m_table->selectionModel();
    // Skipped when nothing differs, which spares a signal at each refresh. The comparison goes
    // range by range, so the same rows held as one tall range compare unequal and are set again,
    // harmlessly while m_applying is up.
    if (model->selection() != selection)
        model->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
    m_deferGroupButton = deferring;
    if (!deferring && std::exchange(m_groupButtonPending, false))
        placeGroupButton();
}

// Removes ids that filter or search keep out of the list. Children of a collapsed group are still
// in the displayed rows and count as shown.
void HistoryView::dropHiddenSelection()
{
    std::set<std::string> shown;
    for (const HistoryRow &row : displayedRows()) {
        shown.insert(row.id);
        for (const HistoryRow &child : row.children)
            shown.insert(child.id);
    }
    std::erase_if(m_state.selection, [&shown](const std::string &id) {
        return !shown.contains(id);
    });
    m_refresh->schedule();
}

void HistoryView::takeSelectionFromTable()
{
    // Selected ids of rows that are not shown now stay selected; the shown ones follow the table.
    std::set<std::string> shown;
    for (const HistoryRow &row : displayedRows()) {
        shown.insert(row.id);
        for (const HistoryRow &child : row.children)
            shown.insert(child.id);
    }
    std::set<std::string> selection;
    // Starts from the hidden part of the old selection. With a and b selected, b hidden by the
    // search and the user now choosing c, the result is b and c.
    for (const std::string &id : m_state.selection) {
        if (!shown.contains(id))
            selection.insert(id);
    }
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows(0)) {
        if (const HistoryRow *row = m_treeModel->row(index))
            selection.insert(row->id);
    }
    // An unchanged set schedules nothing, so an echo from the table does not keep refreshes going.
    if (selection == m_state.selection)
        return;
    m_state.selection = std::move(selection);
    m_refresh->schedule();
}

void HistoryView::takeExpansion(const QModelIndex &index, bool expanded)
{
    // Expansion set from m_state is not the user's choice and must not be written back as one.
    if (m_applying)
        return;
    if (const HistoryRow *row = m_treeModel->row(index); row && row->isGroup()) {
        m_state.setExpanded(*row, expanded);
        m_refresh->schedule();
    }
}

// A click inside the selection acts on the whole of it, a click on another row on that row alone,
// and a click on no row on nothing.
std::set<std::string> HistoryView::contextMenuIDs(const QModelIndex &clicked) const
{
    const HistoryRow *row = m_treeModel->row(clicked);
    if (!row)
        return {};
    if (m_state.selection.contains(row->id))
        return m_state.selection;
    return {row->id};
}

// Returns null when there is nothing to offer: no item in the Trash and no single original
// location. Otherwise the menu belongs to `parent`, and its actions carry copies of the data, so
// they work even if the rows are rebuilt while it is open.
QMenu *HistoryView::makeContextMenu(const std::set<std::string> &ids, QWidget *parent)
{
    const std::vector<HistoryRow> &rows = displayedRows();
    std::vector<const HistoryRow *> inTrash = HistoryViewState::selectedRowsInTrash(rows, ids);

    std::optional<std::string> originalPath;
    if (ids.size() == 1) {
        // The first row carrying the id, looking through the rows as the table lists them.
        const HistoryRow *found = nullptr;
        for (const HistoryRow &row : rows) {
            if (ids.contains(row.id)) {
                found = &row;
                break;
            }
            for (const HistoryRow &child : row.children) {
                if (ids.contains(child.id)) {
                    found = &child;
                    break;
                }
            }
            if (found)
                break;
        }
        // A group carries no record and so has no original location; for it the menu holds at most
        // the two Trash actions.
        if (found && found->record)
            originalPath = found->record->record->entry.originalPath;
    }
    if (inTrash.empty() && !originalPath)
        return nullptr;

    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("historyContextMenu"));
    if (!inTrash.empty()) {
        // Copies: the rows may be rebuilt before the user chooses.
        std::vector<CleanupRecord> chosen;
        for (const HistoryRow *row : inTrash)
            chosen.push_back(*row->record->record);
        QAction *putBack = menu->addAction(QStringLiteral("Put Back"));
        putBack->setObjectName(QStringLiteral("contextPutBack"));
        putBack->setEnabled(!m_historyModel.isPuttingBack());
        // This action copies `chosen`, because the next one moves it away. Swapping the two would
        // leave Put Back with an empty list.
        connect(putBack, &QAction::triggered, this, [this, chosen] {
            m_historyModel.putBack(chosen);
        });
        QAction *action = menu->addAction(QStringLiteral("Show in Trash"));
        action->setObjectName(QStringLiteral("contextShowInTrash"));
        connect(action, &QAction::triggered, this, [this, chosen = std::move(chosen)] {
            showRecordsInTrash(chosen);
        });
    }
    if (originalPath) {
        QAction *action = menu->addAction(QStringLiteral("Show Original Location"));
        action->setObjectName(QStringLiteral("contextShowOriginalLocation"));
        connect(action, &QAction::triggered, this, [this, path = *originalPath] {
            m_desktopActions.revealInFinder(path);
        });
    }
    return menu;
}

void HistoryView::showInTrash(const std::vector<const HistoryRow *> &rows)
{
    // Whole records are copied out, so nothing depends on the row pointers once this loop is done.
    // Rows without a record are passed over.
    std::vector<CleanupRecord> records;
    for (const HistoryRow *row : rows) {
        if (row->record)
            records.push_back(*row->record->record);
    }
    showRecordsInTrash(records);
}

void HistoryView::putBack(const std::vector<const HistoryRow *> &rows)
{
    // The Put Back buttons are disabled or hidden while and after it runs, and the focus would leave for the next
    // control (the search field, round the chain): it goes to the rows it acted on instead.
    if (m_putBack->hasFocus() || m_groupPutBack->hasFocus())
        m_table->setFocus(Qt::OtherFocusReason);
    // Copied before the model is called, since its signals may lead to a rebuild that leaves the
    // row pointers dangling.
    std::vector<CleanupRecord> records;
    for (const HistoryRow *row : rows) {
        if (row->record)
            records.push_back(*row->record->record);
    }
    // The model looks at each item again and leaves those that left the Trash meanwhile.
    m_historyModel.putBack(records);
}

// Gathers a line for each item that was not restored and returns null if there is none. With three
// outcomes, one of them restored, the text is "2 items weren't put back." followed by two lines of
// path and reason. The caller opens it and need not keep it.
QMessageBox *HistoryView::makePutBackAlert(const std::vector<PutBack::Outcome> &outcomes, QWidget *parent)
{
    QStringList lines;
    for (const PutBack::Outcome &outcome : outcomes) {
        if (outcome.status != PutBack::Outcome::Status::restored)
            lines << QString::fromStdString(
                PathUtil::abbreviatingWithTilde(outcome.originalPath) + ": " + PutBack::reasonText(outcome));
    }
    if (lines.isEmpty())
        return nullptr;
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("putBackAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    // Paths can hold characters that look like markup; as plain text they appear as they are.
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(QStringLiteral("Put Back"));
    const QString summary = lines.size() == 1 ? QStringLiteral("1 item wasn't put back.")
                                              : QStringLiteral("%1 items weren't put back.").arg(lines.size());
    alert->setText(summary + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
    alert->setStandardButtons(QMessageBox::Ok);
    return alert;
}

void HistoryView::showRecordsInTrash(const std::vector<CleanupRecord> &records)
{
    // Checked again now: what left the Trash since the rows were built is passed over.
    const std::vector<QUrl> urls = m_historyModel.trashURLs(records);
    // Does nothing if no item is left in the Trash or the view was given no workspace.
    if (urls.empty() || !m_workspace)
        return;
    QStringList paths;
    for (const QUrl &url : urls)
        paths << url.toLocalFile();
    // Only ever a selection in the file manager: the log is a file the user can edit, and nothing it names is
    // opened or run.
    m_workspace->showInTrash(paths);
}

QStringList HistoryView::watchedFolders() const
{
    return m_trashWatcher->directories();
}

// Brings the watcher in line with the folders that exist now. Calling it again without a change on
// disk adds and removes nothing, so it can run at each hint of a change.
void HistoryView::watchTrash()
{
    // The Trash's files folder tells of every item put back or emptied; its parent tells when that folder appears.
    QStringList wanted;
    const UserFolders folders = UserFolders::current();
    for (const std::string &folder : {TrashMover::filesDirectory(folders), TrashMover::trashDirectory(folders)}) {
        // The watcher can take only an existing path, so a missing folder waits for a later call.
        if (isDirectory(folder))
            wanted << QString::fromStdString(folder);
    }
    // One snapshot serves both loops. A folder removed by the first is not in `wanted`, so the
    // second cannot add it back.
    const QStringList watched = m_trashWatcher->directories();
    for (const QString &folder : watched) {
        if (!wanted.contains(folder))
            m_trashWatcher->removePath(folder);
    }
    for (const QString &folder : wanted) {
        if (!watched.contains(folder))
            m_trashWatcher->addPath(folder);
    }
}

bool HistoryView::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // The Trash may have changed while another window was in front. The rows are scheduled
        // apart from this, since their dates age even if no state changed.
        m_historyModel.refreshTrashStates();
        scheduleRows(); // the Cleaned texts are relative to now
    }
    return QWidget::event(event);
}

// Narrows Project and then Size until the stretched Item column can hold a group's title and
// buttons. If 50 pixels are missing, Project at 100 gives 20 and Size at 80 gives 20; both are
// then at their minimums and 10 stay missing. Each resize schedules another run through
// sectionResized, and that ends once nothing is missing or neither column has more to give.
void HistoryView::keepGroupRowsWhole()
{
    QHeaderView *header = m_table->header();
    int missing =
        HistoryItemDelegate::groupCellMinimumWidth(m_table->font()) - header->sectionSize(HistoryTreeModel::itemColumn);
    for (const int column : {HistoryTreeModel::projectColumn, HistoryTreeModel::sizeColumn}) {
        if (missing <= 0)
            return;
        const int size = header->sectionSize(column);
        const int given = std::min(missing, size - columnWidths[column].minimum);
        if (given > 0) {
            missing -= given;
            header->resizeSection(column, size - given);
        }
    }
}

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a window restored from its
    // minimized state. Only a show by the program itself moves the focus to the table and reads
    // the history again.
    if (!event->spontaneous()) {
        m_table->setFocus(Qt::OtherFocusReason);
        m_historyModel.reloadHistory();
        scheduleRows();
    }
}

void HistoryView::keyPressEvent(QKeyEvent *event)
{
    // Reached when the focused child leaves Escape unhandled; the search field deals with the key
    // in eventFilter and does not let it through.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A plain click selects its row alone: rows the search hides lose their selection too, or they would
            // come back selected and Show in Trash would act on them.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const bool extending = mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
            // Runs before the table handles the press, so the hidden ids are gone by the time its
            // new selection is merged in takeSelectionFromTable. With Control or Shift held the
            // user is adding to the selection, and hidden ids stay.
            if (mouse->button() == Qt::LeftButton && !extending
                && m_table->indexAt(mouse->position().toPoint()).isValid())
                dropHiddenSelection();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            placeGroupButton();
        }
        return QWidget::eventFilter(watched, event);
    }
    // A banner that appears or goes shifts the table within this view. The cell keeps its place in
    // the viewport, but the buttons are positioned in this view and have to follow.
    if (watched == m_table && event->type() == QEvent::Move)
        placeGroupButton();
    if (watched == m_table && event->type() == QEvent::FocusIn) {
        // Entering the table says the row the keyboard is on, after the table's own focus event.
        QTimer::singleShot(0, this, [this] {
            announceCurrentRow(QAccessible::Focus);
        });
    }
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && key->modifiers() == Qt::NoModifier) {
            // Home on the first row (End on the last) moves nothing, but says where the keyboard is.
            QTimer::singleShot(0, this, [this, before = QPersistentModelIndex(m_table->currentIndex())] {
                // By now the table has handled the key. If the current index moved, there is
                // nothing to add here; if it is still the same, its row is announced so that the
                // key does not go unanswered.
                if (m_table->currentIndex() == before)
                    announceCurrentRow(QAccessible::Focus);
            });
        }
    }
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!m_search->text().isEmpty())
                m_search->clear();
            else
                window()->close();
            // Consumed, so the same key press does not travel on to keyPressEvent and close the
            // window right after clearing the text.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quarnel
