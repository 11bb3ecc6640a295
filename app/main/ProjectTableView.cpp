#include "app/main/ProjectTableView.h"

#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/LocationChecks.h"
#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/ui/Announcement.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/Contrast.h"
#include "app/ui/ControlSize.h"
#include "app/ui/EcosystemBadges.h"
#include "app/ui/ReduceMotion.h"
#include "app/ui/RefusedLocations.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/SortMenu.h"
#include "app/ui/Spinner.h"
#include "app/ui/StatusPill.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarnel
{

namespace
{

constexpr int tableRowHeight = 44;
constexpr int cellPadding = 6;
constexpr int checkSide = 18;
constexpr int spinnerSpokes = 12;

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

void paintSpokes(QPainter &painter, const QRectF &rect, int step, const QColor &base)
{
    const qreal extent = std::min(rect.width(), rect.height());
    const QPointF centre = rect.center();
    const qreal outer = extent / 2;
    const qreal inner = outer * 0.5;
    QPen pen(base);
    pen.setWidthF(std::max(1.5, extent / 11));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spinnerSpokes; ++i) {
        const int age = (step - i + spinnerSpokes) % spinnerSpokes;
        QColor color = base;
        color.setAlphaF(0.85f - 0.65f * static_cast<float>(age) / spinnerSpokes);
        pen.setColor(color);
        painter.setPen(pen);
        const qreal angle = 2 * M_PI * i / spinnerSpokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
}

// Paints every cell; the texts come from the model's display role, so what is read aloud is what is shown.
class ProjectCellDelegate : public QStyledItemDelegate
{
public:
    ProjectCellDelegate(
        const LocationsModel &locationsModel, const ScansModel &scansModel, const int &spinnerStep, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_locationsModel(locationsModel)
        , m_scansModel(scansModel)
        , m_spinnerStep(spinnerStep)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active)                                ? QPalette::Active
                                                                                   : QPalette::Inactive;
        // Selected rows draw on the highlight, deepened where the highlighted text would not read on it.
        const AccentFill selection = accentFill(option.palette, group);
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.palette.setColor(group, QPalette::Highlight, selection.fill);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

        const auto *table = static_cast<const ProjectTableModel *>(index.model());
        const Project *project = table->projectAt(index.row());
        if (!project)
            return;
        const QColor under = selected ? selection.fill
            : (background.features & QStyleOptionViewItem::Alternate)
            ? option.palette.color(group, QPalette::AlternateBase)
            : option.palette.color(group, QPalette::Base);
        QPalette palette = option.palette;
        if (selected)
            palette.setColor(QPalette::WindowText, selection.text);
        // Every ink is checked against the row it is drawn on: text at the text floor, symbols at that of graphics.
        const auto ink = [&](SemanticColor role) {
            return Contrast::readable(semanticColor(role, palette), under);
        };
        const auto symbolInk = [&](SemanticColor role) {
            return Contrast::readable(semanticColor(role, palette), under, Contrast::graphic);
        };
        const QRectF cell = QRectF(option.rect).adjusted(cellPadding, 0, -cellPadding, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        switch (index.column()) {
        case ProjectTableModel::checkColumn: {
            const auto state = static_cast<BrowseModel::CheckState>(index.data(ProjectTableModel::checkRole).toInt());
            const QColor color = state == BrowseModel::CheckState::none ? symbolInk(SemanticColor::secondary)
                : selected                                              ? selection.text
                                                                        : accentGraphic(palette, under);
            const QRectF box(QRectF(option.rect).center().x() - checkSide / 2.0,
                QRectF(option.rect).center().y() - checkSide / 2.0,
                checkSide,
                checkSide);
            Symbols::paint(*painter, box, ProjectTableView::checkSymbol(state), color);
            break;
        }
        case ProjectTableModel::projectColumn: {
            const QFont nameFont = withWeight(AppFont::title3(), QFont::Medium);
            const QFont pathFont = AppFont::caption();
            const QFontMetricsF nameMetrics(nameFont);
            const QFontMetricsF pathMetrics(pathFont);
            const qreal total = nameMetrics.height() + 2 + pathMetrics.height();
            qreal y = cell.center().y() - total / 2;
            painter->setFont(nameFont);
            painter->setPen(ink(SemanticColor::primary));
            painter->drawText(QRectF(cell.left(), y, cell.width(), nameMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, cell.width()));
            y += nameMetrics.height() + 2;
            painter->setFont(pathFont);
            painter->setPen(ink(SemanticColor::secondary));
            painter->drawText(QRectF(cell.left(), y, cell.width(), pathMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                pathMetrics.elidedText(
                    index.data(ProjectTableModel::tildePathRole).toString(), Qt::ElideMiddle, cell.width()));
            break;
        }
        case ProjectTableModel::typeColumn:
            EcosystemBadges::paint(*painter,
                cell,
                EcosystemBadges::itemsFor(*project, m_locationsModel.settings().minorEcosystemFraction()),
                palette,
                under);
            break;
        case ProjectTableModel::statusColumn:
            StatusPill::paint(*painter,
                cell,
                static_cast<ActivityStatus>(index.data(ProjectTableModel::statusRole).toInt()),
                palette,
                under,
                selected);
            break;
        case ProjectTableModel::lastActivityColumn:
            painter->setFont(AppFont::body());
            painter->setPen(ink(SemanticColor::primary));
            painter->drawText(cell,
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(AppFont::body()).elidedText(index.data().toString(), Qt::ElideRight, cell.width()));
            break;
        case ProjectTableModel::sizeColumn:
            painter->setFont(AppFont::body());
            painter->setPen(ink(SemanticColor::secondary));
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
            break;
        case ProjectTableModel::reclaimableColumn:
            paintReclaimable(*painter, cell, index, palette, under);
            break;
        default:
            break;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(80, tableRowHeight);
    }

    bool helpEvent(QHelpEvent *event,
        QAbstractItemView *view,
        const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QString text;
        if (index.column() == ProjectTableModel::typeColumn) {
            const auto *table = static_cast<const ProjectTableModel *>(index.model());
            if (const Project *project = table->projectAt(index.row())) {
                text = EcosystemBadges::helpAt(QRectF(option.rect).adjusted(cellPadding, 0, -cellPadding, 0),
                    EcosystemBadges::itemsFor(*project, m_locationsModel.settings().minorEcosystemFraction()),
                    event->pos());
            }
        } else if (index.column() == ProjectTableModel::projectColumn) {
            // The path in full, since the cell may cut it.
            text = index.data(ProjectTableModel::tildePathRole).toString();
        } else {
            text = index.data(Qt::ToolTipRole).toString();
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), plainToolTip(text), view, option.rect);
        return true;
    }

private:
    void paintReclaimable(QPainter &painter,
        const QRectF &cell,
        const QModelIndex &index,
        const QPalette &palette,
        const QColor &under) const
    {
        const auto ink = [&](SemanticColor role, double floor) {
            return Contrast::readable(semanticColor(role, palette), under, floor);
        };
        if (!index.data(ProjectTableModel::fullySizedRole).toBool()) {
            if (m_scansModel.scanState().isScanning()) {
                const qreal side = Spinner::side(ControlSize::mini);
                paintSpokes(painter,
                    QRectF(cell.left(), cell.center().y() - side / 2, side, side),
                    m_spinnerStep,
                    ink(SemanticColor::primary, Contrast::graphic));
            } else {
                painter.setFont(AppFont::body());
                painter.setPen(ink(SemanticColor::secondary, Contrast::text));
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            }
            return;
        }
        const QFont font = withWeight(AppFont::body(), QFont::DemiBold);
        const QString text = index.data().toString();
        painter.setFont(font);
        painter.setPen(ink(SemanticColor::primary, Contrast::text));
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (index.data(ProjectTableModel::sharedRole).toLongLong() >= 1) {
            const qreal x = cell.left() + QFontMetricsF(font).horizontalAdvance(text) + 4;
            const qreal side = QFontMetricsF(AppFont::caption()).height();
            Symbols::paint(painter,
                QRectF(x, cell.center().y() - side / 2, side, side),
                QStringLiteral("link"),
                ink(SemanticColor::secondary, Contrast::graphic));
        }
    }

    const LocationsModel &m_locationsModel;
    const ScansModel &m_scansModel;
    const int &m_spinnerStep;
};

} // namespace

namespace
{

// The width a header's title needs whole, with the sort indicator that any column may show.
int headerWidth(ProjectTableModel::Column column)
{
    const QStyle *style = QApplication::style();
    const QFont font = QApplication::font("QHeaderView");
    // The model's titles; the check column has none.
    QString title;
    switch (column) {
    case ProjectTableModel::projectColumn:
        title = QStringLiteral("Project");
        break;
    case ProjectTableModel::typeColumn:
        title = QStringLiteral("Type");
        break;
    case ProjectTableModel::statusColumn:
        title = QStringLiteral("Status");
        break;
    case ProjectTableModel::lastActivityColumn:
        title = QStringLiteral("Last Activity");
        break;
    case ProjectTableModel::sizeColumn:
        title = QStringLiteral("Size");
        break;
    case ProjectTableModel::reclaimableColumn:
        title = QStringLiteral("Reclaimable");
        break;
    default:
        break;
    }
    // As the header measures a section, with the room its sort indicator takes.
    QStyleOptionHeader option;
    option.fontMetrics = QFontMetrics(font);
    option.text = title;
    option.orientation = Qt::Horizontal;
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QSize size = style->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), nullptr);
    return size.width() + size.height() + style->pixelMetric(QStyle::PM_HeaderMargin, &option, nullptr);
}

// The widest byte count the table can show in `font`: every unit at its widest digits.
int widestFigure(const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const std::int64_t bytes : {std::int64_t{0},
             std::int64_t{888},
             std::int64_t{999},
             std::int64_t{888'000},
             std::int64_t{999'000},
             std::int64_t{888'800'000},
             std::int64_t{999'900'000},
             std::int64_t{888'880'000'000},
             std::int64_t{999'990'000'000},
             std::int64_t{888'880'000'000'000}})
        widest = std::max(widest, metrics.horizontalAdvance(qString(ByteFormat::string(bytes))));
    return widest;
}

ProjectTableView::ColumnWidth atLeast(int minimum, ProjectTableView::ColumnWidth width)
{
    width.minimum = std::max(width.minimum, minimum);
    width.ideal = std::max(width.ideal, width.minimum);
    width.maximum = std::max(width.maximum, width.ideal);
    return width;
}

} // namespace

ProjectTableView::ColumnWidth ProjectTableView::columnWidth(ProjectTableModel::Column column)
{
    // The figures, the pill and the titles beside them are measured in the fonts they are drawn in, so that none is
    // ever cut; the name and the relative date give way with "…", the badges by folding.
    const int padding = 2 * cellPadding;
    switch (column) {
    case ProjectTableModel::checkColumn:
        return {24, 24, 24};
    case ProjectTableModel::projectColumn:
        return atLeast(headerWidth(column), {120, 240, 320});
    case ProjectTableModel::typeColumn:
        // The badges fold into a chip or dots where a capsule does not fit; the title stays whole.
        return atLeast(headerWidth(column), {56, 110, 160});
    case ProjectTableModel::statusColumn: {
        qreal pill = 0;
        for (const ActivityStatus status : {ActivityStatus::active, ActivityStatus::older, ActivityStatus::inactive})
            pill = std::max(pill, StatusPill::size(status).width());
        return atLeast(std::max(headerWidth(column), static_cast<int>(std::ceil(pill)) + padding), {60, 72, 90});
    }
    case ProjectTableModel::lastActivityColumn:
        // A text: it gives way with "…", its title too.
        return {72, 110, 130};
    case ProjectTableModel::sizeColumn:
        return atLeast(std::max(headerWidth(column), widestFigure(AppFont::body()) + padding), {56, 80, 100});
    case ProjectTableModel::reclaimableColumn: {
        // Bold, with the symbol of shared bytes after it.
        const int figure =
            widestFigure(withWeight(AppFont::body(), QFont::DemiBold)) + 4 + QFontMetrics(AppFont::caption()).height();
        return atLeast(std::max(headerWidth(column), figure + padding), {70, 100, 110});
    }
    default:
        return {0, 0, 0};
    }
}

QString ProjectTableView::checkSymbol(BrowseModel::CheckState state)
{
    switch (state) {
    case BrowseModel::CheckState::none:
        return QStringLiteral("square");
    case BrowseModel::CheckState::some:
        return QStringLiteral("minus.square.fill");
    case BrowseModel::CheckState::all:
        return QStringLiteral("checkmark.square.fill");
    }
    return {};
}

ProjectTableView::ProjectTableView(LocationsModel &locationsModel,
    BrowseModel &browseModel,
    ScansModel &scansModel,
    CleanupModel &cleanupModel,
    DesktopActions &desktopActions,
    std::function<Date()> now,
    QWidget *parent)
    : QTableView(parent)
    , m_locationsModel(locationsModel)
    , m_browseModel(browseModel)
    , m_scansModel(scansModel)
    , m_cleanupModel(cleanupModel)
    , m_desktopActions(desktopActions)
    , m_tableModel(new ProjectTableModel(locationsModel, browseModel, scansModel, std::move(now), this))
    , m_emptyState(new ContentUnavailableView(QString(), QString()))
    , m_rowsRefresh(new CoalescedRefresh(this,
          [this] {
              refreshRows();
          }))
    , m_rowsScanKind(scansModel.scanState().kind)
    , m_checksRefresh(new CoalescedRefresh(this,
          [this] {
              refreshChecks();
          }))
    , m_focusRefresh(new CoalescedRefresh(this, [this] {
        syncSelection();
    }))
{
    setUpTable();
    buildHeader();
    connect(this, &QWidget::customContextMenuRequested, this, &ProjectTableView::showContextMenu);

    m_emptyState->setObjectName(QStringLiteral("projectTableEmptyState"));
    m_emptyState->overlay(viewport());
    m_emptyState->hide();

    watchModel();
    setUpSpinner();
    refreshRows();
}

void ProjectTableView::setUpTable()
{
    setObjectName(QStringLiteral("projectTable"));
    setAccessibleName(QStringLiteral("Projects"));
    setModel(m_tableModel);
    setItemDelegate(new ProjectCellDelegate(m_locationsModel, m_scansModel, m_spinnerStep, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows move inside it.
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(tableRowHeight);
}

void ProjectTableView::buildHeader()
{
    QHeaderView *header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(24);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < ProjectTableModel::columnCount_; ++column) {
        const ColumnWidth width = columnWidth(static_cast<ProjectTableModel::Column>(column));
        header->setSectionResizeMode(
            column, column == ProjectTableModel::checkColumn ? QHeaderView::Fixed : QHeaderView::Interactive);
        header->resizeSection(column, width.ideal);
    }
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        sortBy(static_cast<ProjectTableModel::Column>(section));
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_fitting)
            return;
        // The user's width, within the column's limits, is kept from now on; the other columns make room for it.
        const ColumnWidth width = columnWidth(static_cast<ProjectTableModel::Column>(section));
        m_userWidths[static_cast<std::size_t>(section)] = std::clamp(size,
            width.minimum,
            section == ProjectTableModel::projectColumn ? std::max(width.maximum, size) : width.maximum);
        fitColumns();
    });
    header->setSortIndicator(ProjectTableModel::reclaimableColumn, Qt::DescendingOrder);
}

void ProjectTableView::sortBy(ProjectTableModel::Column column)
{
    m_tableModel->clickHeader(column);
    const auto &first = m_tableModel->sortOrder().front();
    horizontalHeader()->setSortIndicator(first.column, first.order);
    syncSelection();
}

SortChoices ProjectTableView::sortChoices()
{
    SortChoices choices;
    choices.objectName = QStringLiteral("projectSortMenu");
    const ProjectTableModel::SortKey first = m_tableModel->sortOrder().front();
    for (int column = ProjectTableModel::projectColumn; column < ProjectTableModel::columnCount_; ++column)
        choices.columns.append(m_tableModel->headerData(column, Qt::Horizontal).toString());
    choices.current = first.column - ProjectTableModel::projectColumn;
    choices.descending = first.order == Qt::DescendingOrder;
    // As header clicks: a column comes first ascending, and a second click on the first column turns it round.
    choices.sortByColumn = [this](int column) {
        sortBy(static_cast<ProjectTableModel::Column>(ProjectTableModel::projectColumn + column));
    };
    choices.sortInDirection = [this](bool) {
        sortBy(m_tableModel->sortOrder().front().column);
    };
    return choices;
}

QMenu *ProjectTableView::makeSortMenu(QWidget *parent)
{
    return quarnel::makeSortMenu(sortChoices(), parent);
}

void ProjectTableView::watchModel()
{
    m_rowsRefresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_rowsRefresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    connect(&m_locationsModel, &LocationsModel::locationAnswersChanged, this, &ProjectTableView::updateEmptyState);
    m_rowsRefresh->watch(&m_browseModel, &BrowseModel::activityFilterChanged);
    m_rowsRefresh->watch(&m_browseModel, &BrowseModel::ecosystemFilterChanged);
    m_rowsRefresh->watch(&m_browseModel, &BrowseModel::searchTextChanged);
    m_rowsRefresh->watch(&m_browseModel, &BrowseModel::showEmptyProjectsChanged);
    m_rowsRefresh->watch(&m_scansModel, &ScansModel::lastScanDateChanged);
    m_rowsRefresh->watch(&m_scansModel, &ScansModel::lastScanLoaded);
    m_rowsRefresh->watch(&m_cleanupModel, &CleanupModel::isCleaningChanged);
    // The rows show whether a scan runs (spinners, the empty state), never its progress: a progress tick changes no
    // row.
    connect(&m_scansModel, &ScansModel::scanStateChanged, this, [this] {
        const ScanState::Kind kind = m_scansModel.scanState().kind;
        if (kind != m_rowsScanKind) {
            m_rowsScanKind = kind;
            m_rowsRefresh->schedule();
        }
    });
    m_checksRefresh->watch(&m_browseModel, &BrowseModel::selectedArtifactsChanged);
    m_focusRefresh->watch(&m_browseModel, &BrowseModel::focusedProjectIDChanged);
}

void ProjectTableView::setUpSpinner()
{
    m_spinnerTimer.setInterval(80);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
        const int x = columnViewportPosition(ProjectTableModel::reclaimableColumn);
        viewport()->update(
            QRect(x, 0, QTableView::columnWidth(ProjectTableModel::reclaimableColumn), viewport()->height()));
    });
}

ProjectTableView::~ProjectTableView() = default;

void ProjectTableView::flushRefresh()
{
    m_rowsRefresh->flush();
    m_checksRefresh->flush();
    m_focusRefresh->flush();
}

void ProjectTableView::refreshRows()
{
    // A reset forgets the current row and may move the scroll position: keep both by the project's path.
    const int scroll = verticalScrollBar()->value();
    const QModelIndex current = currentIndex();
    const std::string currentPath = m_currentPath;
    const int currentColumn = current.isValid() ? current.column() : ProjectTableModel::checkColumn;
    m_syncing = true;
    m_tableModel->reload();
    // The reset's layout now rather than at a later turn, so that the scroll bar takes the new rows before the
    // repaint: laid out after it, the table was painted a second time.
    executeDelayedItemsLayout();
    if (!currentPath.empty()) {
        const int row = m_tableModel->rowOf(currentPath);
        if (row >= 0)
            selectionModel()->setCurrentIndex(m_tableModel->index(row, currentColumn), QItemSelectionModel::NoUpdate);
    }
    m_syncing = false;
    // Pending checks and focus are part of this refresh.
    m_checksRefresh->flush();
    syncSelection();
    verticalScrollBar()->setValue(scroll);
    updateEmptyState();
    updateSpinner();
}

void ProjectTableView::refreshChecks()
{
    m_tableModel->checksChanged();
    // The row under the keyboard tells that its check changed (a change of the model's data alone says nothing).
    const QModelIndex current = currentIndex();
    const bool announceCheck = std::exchange(m_announceCheck, false);
    if (!hasFocus() || !current.isValid())
        return;
    // Screen readers speak neither the event below nor a cell's new name: the new state is said in words.
    if (announceCheck)
        announce(this, m_tableModel->checkStateText(current.row()));
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *cell = accessibleCell(current.siblingAtColumn(ProjectTableModel::checkColumn))) {
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent event(cell, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QAccessibleInterface *ProjectTableView::accessibleCell(const QModelIndex &index)
{
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
    if (!table || !table->tableInterface() || !index.isValid())
        return nullptr;
    return table->tableInterface()->cellAt(index.row(), index.column());
}

void ProjectTableView::announceCurrent()
{
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid())
        return;
    if (QAccessibleInterface *cell = accessibleCell(current)) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void ProjectTableView::syncSelection()
{
    const std::optional<std::string> &focused = m_browseModel.focusedProjectID();
    const int row = focused ? m_tableModel->rowOf(*focused) : -1;
    const QModelIndexList selected = selectionModel()->selectedRows();
    const int selectedRow = selected.isEmpty() ? -1 : selected.front().row();
    if (row == selectedRow)
        return;
    m_syncing = true;
    if (row < 0) {
        selectionModel()->clearSelection();
    } else {
        const QModelIndex current = currentIndex();
        const QModelIndex index =
            m_tableModel->index(row, current.isValid() ? current.column() : ProjectTableModel::checkColumn);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_currentPath = *focused;
    }
    m_syncing = false;
}

void ProjectTableView::updateEmptyState()
{
    const bool show = m_tableModel->rowCount() == 0 && m_scansModel.scanState().isIdle();
    if (show) {
        if (m_scansModel.isLoadingLastScan()) {
            // For the moment it takes to read a large last scan: neither "not scanned" nor "nothing to clean" yet.
            m_emptyState->setSymbol(QStringLiteral("clock"));
            m_emptyState->setTitle(QStringLiteral("Loading Projects…"));
            m_emptyState->setDescription(QStringLiteral("Reading the last scan."));
        } else if (!m_scansModel.lastScanDate()) {
            m_emptyState->setSymbol(QStringLiteral("magnifyingglass"));
            m_emptyState->setTitle(QStringLiteral("Not Scanned Yet"));
            // Pressing Scan does nothing when the policy refuses every location: then the reasons, not the button.
            const QString refused = refusedLocationsReasons();
            m_emptyState->setDescription(
                refused.isEmpty() ? QStringLiteral("Press Scan to look for cleanable projects.") : refused);
        } else {
            m_emptyState->setSymbol(Symbols::starCluster());
            m_emptyState->setTitle(QStringLiteral("Nothing to Clean"));
            m_emptyState->setDescription(QStringLiteral("No projects match the current filters."));
        }
    }
    m_emptyState->setVisible(show);
}

QString ProjectTableView::refusedLocationsReasons() const
{
    if (!m_locationsModel.usableScanRoots().empty())
        return {};
    QStringList reasons;
    for (const ScanRoot &root : m_locationsModel.settings().scanRoots) {
        const std::optional<LocationChecks::Answer> answer = m_locationsModel.locationChecks().answer(root.path);
        if (answer && answer->refusal)
            reasons << refusalMessage(root.path, *answer->refusal);
    }
    return reasons.join(QLatin1Char(' '));
}

void ProjectTableView::updateSpinner()
{
    bool unsized = false;
    if (m_scansModel.scanState().isScanning()) {
        for (int row = 0; row < m_tableModel->rowCount() && !unsized; ++row)
            unsized = !m_tableModel->rowAt(row).fullySized;
    }
    if (unsized && !ReduceMotion::isOn()) {
        if (!m_spinnerTimer.isActive())
            m_spinnerTimer.start();
    } else {
        m_spinnerTimer.stop();
    }
}

void ProjectTableView::toggleCheck(int row)
{
    const Project *project = m_tableModel->projectAt(row);
    if (!project)
        return;
    const Project copy = *project;
    m_browseModel.toggleProjectSelection(copy);
    if (!m_browseModel.selectedArtifacts().empty() && m_browseModel.focusedProjectID())
        m_browseModel.setFocusedProjectID(std::nullopt);
}

QMenu *ProjectTableView::makeContextMenu(int row)
{
    const Project *shown = m_tableModel->projectAt(row);
    if (!shown)
        return nullptr;
    const std::optional<Project> found = m_locationsModel.knownProjectAtPath(shown->path);
    if (!found)
        return nullptr;
    const Project project = *found;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("projectContextMenu"));
    menu->addAction(QStringLiteral("Open Containing Folder"), this, [this, path = project.path] {
        m_desktopActions.revealInFinder(path);
    });
    QAction *terminal = menu->addAction(QStringLiteral("Open in Terminal"), this, [this, path = project.path] {
        m_desktopActions.openInTerminal(path);
    });
    if (!m_desktopActions.canOpenTerminal()) {
        terminal->setEnabled(false);
        terminal->setToolTip(DesktopActions::noTerminalHelp());
        menu->setToolTipsVisible(true);
    }
    menu->addAction(QStringLiteral("Copy Path"), this, [path = project.path] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(qString(path));
    });
    menu->addSeparator();
    QAction *clean = menu->addAction(QStringLiteral("Clean Project…"), this, [this, project] {
        m_cleanupModel.requestCleanupOfProject(project);
    });
    clean->setEnabled(!project.artifactsIn(m_locationsModel.settings().enabledCategories()).empty()
        && m_scansModel.scanState().isIdle() && !m_cleanupModel.isCleaning());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Ignore Project"), this, [this, project] {
        m_locationsModel.ignoreProject(project);
    });
    return menu;
}

void ProjectTableView::showContextMenu(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    // The sort, which the header offers to the mouse only, is here for the keyboard (and anywhere on the table).
    popUpWithSortMenu(
        makeContextMenu(index.isValid() ? index.row() : -1), sortChoices(), this, viewport()->mapToGlobal(position));
}

void ProjectTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_browseModel.focusedProjectID())
            m_browseModel.setFocusedProjectID(std::nullopt);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        m_announceCheck = true;
        toggleCheck(currentIndex().row());
        event->accept();
        return;
    }
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // Home on the first row (End on the last) moves nothing, but says where the keyboard is rather than nothing.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && currentIndex() == before)
        announceCurrent();
}

void ProjectTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Entering the table says the row the keyboard is on, not only the table: after the table's own focus event,
    // which comes once this handler is done.
    QTimer::singleShot(0, this, &ProjectTableView::announceCurrent);
}

void ProjectTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // The keyboard's row is framed whether or not it is selected: Space can check a row and clear the selection.
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    const QRect first = visualRect(current.siblingAtColumn(0));
    const QRect last = visualRect(current.siblingAtColumn(ProjectTableModel::columnCount_ - 1));
    const QRect row = first.united(last) & viewport()->rect();
    if (row.isEmpty())
        return;
    const bool selected = selectionModel()->isRowSelected(current.row(), current.parent());
    const QColor under = selected ? accentFill(palette(), QPalette::Active).fill : palette().color(QPalette::Base);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRowColor(palette(), under), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 4, 4);
}

QColor ProjectTableView::focusRowColor(const QPalette &palette, const QColor &under)
{
    return accentGraphic(palette, under);
}

QModelIndex ProjectTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Rows are what the table lists: Home and End go to the first and last row, not to the first and last column.
    const int rows = m_tableModel->rowCount();
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && rows > 0) {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() ? current.column() : ProjectTableModel::checkColumn;
        return m_tableModel->index(cursorAction == MoveHome ? 0 : rows - 1, column);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void ProjectTableView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.column() == ProjectTableModel::checkColumn) {
        // The check box acts on its own: it neither selects nor focuses the row.
        m_pressedCheckRow = index.row();
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    m_pressedCheckRow = -1;
    if (event->button() == Qt::RightButton) {
        // A right click opens the row's menu (through the context-menu event) and leaves the focused project alone.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void ProjectTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedCheckRow >= 0) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const int pressed = m_pressedCheckRow;
        m_pressedCheckRow = -1;
        if (index.isValid() && index.row() == pressed && index.column() == ProjectTableModel::checkColumn)
            toggleCheck(pressed);
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void ProjectTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == ProjectTableModel::checkColumn) {
        // A quick second click on the box is a second toggle, not a double click.
        m_pressedCheckRow = index.row();
        event->accept();
        return;
    }
    // A double click does nothing beyond what a single press does.
    mousePressEvent(event);
}

void ProjectTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

int ProjectTableView::minimumTableWidth() const
{
    int width = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    for (int column = 0; column < ProjectTableModel::columnCount_; ++column)
        width += columnWidth(static_cast<ProjectTableModel::Column>(column)).minimum;
    return width;
}

std::vector<int> ProjectTableView::fittedWidths(int available, const std::vector<int> &userWidths)
{
    const auto count = static_cast<std::size_t>(ProjectTableModel::columnCount_);
    std::vector<int> widths(count);
    std::vector<int> minimums(count);
    std::vector<bool> chosen(count);
    int total = 0;
    for (std::size_t column = 0; column < count; ++column) {
        const ColumnWidth width = columnWidth(static_cast<ProjectTableModel::Column>(column));
        chosen[column] = column < userWidths.size() && userWidths[column] > 0;
        widths[column] = chosen[column] ? userWidths[column] : width.ideal;
        minimums[column] = width.minimum;
        total += widths[column];
    }
    if (total > available) {
        // Too narrow: the columns give way one after the other down to their minimums, first those that elide or fold
        // their contents (the name, the badges), then those whose contents fit their minimums (the pill, the sizes),
        // the relative date, the longest text, last; the columns the user sized only after all the others. Only
        // below the sum of the minimums is a column cut.
        constexpr ProjectTableModel::Column order[] = {ProjectTableModel::projectColumn,
            ProjectTableModel::typeColumn,
            ProjectTableModel::statusColumn,
            ProjectTableModel::reclaimableColumn,
            ProjectTableModel::sizeColumn,
            ProjectTableModel::lastActivityColumn};
        int deficit = total - available;
        for (const bool userSized : {false, true}) {
            for (const ProjectTableModel::Column column : order) {
                const auto index = static_cast<std::size_t>(column);
                if (chosen[index] != userSized || deficit <= 0)
                    continue;
                const int give = std::min(deficit, widths[index] - minimums[index]);
                widths[index] -= give;
                deficit -= give;
            }
        }
        return widths;
    }
    // Room to spare: the columns the user left alone widen towards their maxima, and the rest goes to the Project
    // column unless the user sized it, so that the table fills its column without a horizontal scroll bar.
    int extra = available - total;
    for (std::size_t column = 1; column < count && extra > 0; ++column) {
        if (chosen[column])
            continue;
        const ColumnWidth width = columnWidth(static_cast<ProjectTableModel::Column>(column));
        const int grow = std::min(extra, width.maximum - widths[column]);
        widths[column] += grow;
        extra -= grow;
    }
    if (extra > 0 && !chosen[ProjectTableModel::projectColumn])
        widths[ProjectTableModel::projectColumn] += extra;
    return widths;
}

void ProjectTableView::fitColumns()
{
    const std::vector<int> widths = fittedWidths(viewport()->width(), m_userWidths);
    m_fitting = true;
    for (int column = 0; column < ProjectTableModel::columnCount_; ++column)
        horizontalHeader()->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    m_fitting = false;
}

void ProjectTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The table view's own handler tells assistive tools that the new current cell has the focus, whether or not
    // the table has it: a refresh of the rows behind another window (History's Put Back) would take the screen
    // reader away from that window. Without the focus only the item view's part runs.
    if (hasFocus())
        QTableView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
    // The keyboard's frame goes round the whole row, which the view would repaint only in the current cell.
    for (const QModelIndex &index : {previous, current}) {
        if (index.isValid())
            viewport()->update(QRect(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row())));
    }
    if (m_syncing)
        return;
    const QString path = current.data(ProjectTableModel::pathRole).toString();
    if (current.isValid() && !path.isEmpty())
        m_currentPath = path.toStdString();
}

void ProjectTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (m_syncing)
        return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    std::optional<std::string> focused;
    if (!rows.isEmpty()) {
        const QString path = rows.front().data(ProjectTableModel::pathRole).toString();
        if (path.isEmpty())
            return; // the rows are being replaced; the refresh restores the selection
        focused = path.toStdString();
    }
    if (focused != m_browseModel.focusedProjectID())
        m_browseModel.setFocusedProjectID(focused);
}

} // namespace quarnel
