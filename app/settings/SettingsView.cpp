/*
 * Builds the Settings window's content once, a sidebar list beside a header over a scroll area,
 * and then swaps the pane inside that scroll area. m_pane decides what is shown: a new selection
 * in the list goes to setPane, which stores the pane and calls showPane, and showPane brings the
 * list, the header and the search field into line with m_pane before it makes the pane's widget.
 * The list's signals are blocked while its selection is brought into line, so the two directions
 * do not chase each other. The search text is kept in m_rulesQuery, apart from the pane that uses
 * it.
 */
#include "app/settings/SettingsView.h"

#include "app/settings/GeneralPane.h"
#include "app/settings/PaneIcon.h"
#include "app/settings/RulesPane.h"
#include "app/settings/ScanningPane.h"
#include "app/settings/SearchField.h"
#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/FindField.h"
#include "app/ui/SemanticColor.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

constexpr int sidebarIconSize = 22;
constexpr int headerIconSize = 32;
constexpr int searchFieldWidth = 220;

/// A hairline between the sidebar and the detail column, and under the pane header.
class Divider : public QWidget
{
public:
    explicit Divider(Qt::Orientation orientation, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // Only the thickness is fixed; the layout stretches the line along its other dimension.
        if (orientation == Qt::Vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        // The alpha is chosen anew at each paint, so the line follows a change between light and
        // dark without any state of its own.
        line.setAlphaF(isDarkAppearance(palette()) ? 0.16 : 0.12);
        painter.fillRect(rect(), line);
    }
};

/// The sidebar's column, on a faint fill of its own.
class Sidebar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DynamicColor(SemanticColor::quaternaryFill).withOpacity(0.5).resolved(palette()));
    }
};

/// A sidebar row: the pane's icon and title, on a rounded tint of the accent colour while selected. The title stays
/// in the primary colour, so it reads the same in an active and an inactive window.
class SidebarRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row's shape is inset by 8 at the sides and 1 above and below: an item 220 wide and
        // 34 high gets a shape of 204 by 32, which leaves a gap of 2 between neighbouring rows.
        const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
        if (option.state & QStyle::State_Selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(DynamicColor(SemanticColor::accent).withOpacity(0.22).resolved(option.palette));
            painter->drawRoundedRect(row, 6, 6);
        }
        // The keyboard's row is ringed, as the main window's sidebar rows are: the selection alone does not show
        // where the focus is. The view marks its current row whether or not it has the focus. The ground under the
        // transparent list is the window's, which the item's palette does not know: the ring is in the text's colour,
        // which stands out on every ground a row can have.
        if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
            // A pen 2 wide reaches 1 to either side of its path. Insetting the path by 1 and using
            // a radius of 5 instead of 6 puts the ring's outer edge exactly on the edge of the
            // selection's tint.
            painter->setPen(QPen(semanticColor(SemanticColor::primary, option.palette), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), 5, 5);
        }
        // For an item that starts at 0 and is 220 wide, the icon starts at 8 + 6 = 14.
        // QRect::right() is the last pixel inside, here 35, so the text starts at 44, 8 clear
        // pixels after the icon, and its width of 212 - 35 - 9 = 168 ends it at the row shape's
        // right edge.
        const QRect iconRect(static_cast<int>(row.left()) + 6,
            option.rect.center().y() - sidebarIconSize / 2,
            sidebarIconSize,
            sidebarIconSize);
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, iconRect);
        const QRect textRect(iconRect.right() + 9,
            option.rect.top(),
            static_cast<int>(row.right()) - iconRect.right() - 9,
            option.rect.height());
        painter->setPen(semanticColor(SemanticColor::primary, option.palette));
        painter->setFont(option.font);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

} // namespace

// The stored pane is read before anything is built, because makeDetailHeader already hands m_pane
// to the header's icon.
SettingsView::SettingsView(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_pane(storedSettingsPane())
{
    setObjectName(QStringLiteral("settingsView"));
    setFont(AppFont::body());
    // Its designed size, smaller only where the screen leaves less; the pane then scrolls.
    setMinimumSize(minimumFrameSize);
    setMaximumSize(frameSize);
    resize(frameSize);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    row->addWidget(new Divider(Qt::Vertical, this));

    auto *detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    m_detail->addWidget(makeDetailHeader());
    m_detail->addWidget(new Divider(Qt::Horizontal, detail));
    m_paneScroll = new QScrollArea(detail);
    m_paneScroll->setObjectName(QStringLiteral("settingsPaneScroll"));
    m_paneScroll->setFrameShape(QFrame::NoFrame);
    // The pane is stretched to the viewport, and scroll bars appear only when it cannot shrink far
    // enough to fit.
    m_paneScroll->setWidgetResizable(true);
    // The scroll area takes no focus itself, so it adds no stop of its own on the way to the
    // pane's controls.
    m_paneScroll->setFocusPolicy(Qt::NoFocus);
    m_paneScroll->viewport()->setAutoFillBackground(false);
    m_detail->addWidget(m_paneScroll, 1);
    row->addWidget(detail, 1);

    // Must stay last: it uses the list, the header's widgets and the scroll area made above.
    // m_current is still null here, which its delete allows.
    showPane();
}

// The rows are made without a selection. The first showPane selects one with the signals blocked,
// so opening the window does not go through setPane and store the pane again.
QWidget *SettingsView::makeSidebar()
{
    auto *sidebar = new Sidebar(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The application header. The title bar is the window manager's here, not part of the content, so the header
    // needs no extra room above it for the window's buttons.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 20, 16, 10);
    header->setSpacing(10);
    auto *icon = new QLabel(sidebar);
    icon->setObjectName(QStringLiteral("settingsAppIcon"));
    icon->setFixedSize(36, 36);
    icon->setPixmap(QApplication::windowIcon().pixmap(QSize(36, 36), devicePixelRatioF()));
    // QIcon::pixmap may give a smaller pixmap than asked for when the icon has no large one; it is
    // then stretched to the label's 36 by 36.
    icon->setScaledContents(true);
    header->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *name = new QLabel(QStringLiteral("Quarnel"), sidebar);
    name->setFont(AppFont::headline());
    auto *caption = new QLabel(QStringLiteral("Settings"), sidebar);
    caption->setFont(AppFont::caption());
    setForegroundColor(caption, SemanticColor::secondary);
    names->addWidget(name);
    names->addWidget(caption);
    header->addLayout(names, 1);
    column->addLayout(header);

    m_list = new QListWidget(sidebar);
    m_list->setObjectName(QStringLiteral("settingsPaneList"));
    m_list->setAccessibleName(QStringLiteral("Settings"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(sidebarIconSize, sidebarIconSize));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sidebar's fill shows through the list.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->setItemDelegate(new SidebarRowDelegate(m_list));
    for (SettingsPane pane : allSettingsPanes) {
        // Giving the list as the parent appends the item, so row numbers equal positions in
        // allSettingsPanes. syncSidebarSelection relies on that.
        auto *item = new QListWidgetItem(title(pane), m_list);
        item->setData(Qt::UserRole, rawValue(pane));
        // A row is 22 + 12 = 34 high. The width can be 0 because the list stretches its rows to
        // the viewport.
        item->setSizeHint(QSize(0, sidebarIconSize + 12));
    }
    updateSidebarIcons();
    // Mouse and arrow keys both end up here, since either moves the selection. The row's raw value
    // is turned back into a pane, and setPane does the rest.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = m_list->selectedItems();
        // A Ctrl-click on the selected row clears a single selection too. m_pane has not changed,
        // so the sync selects the same row again. The list fetched above stays empty even then, so
        // the handler has to return before it reaches first().
        if (selected.isEmpty()) {
            // One row always stays selected.
            syncSidebarSelection();
            return;
        }
        if (const std::optional<SettingsPane> pane =
                settingsPaneFromRaw(selected.first()->data(Qt::UserRole).toString()))
            setPane(*pane);
    });
    column->addWidget(m_list, 1);
    return sidebar;
}

// The title and subtitle stay empty here; showPane fills them and decides whether the search field
// is visible.
QWidget *SettingsView::makeDetailHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsPaneHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    m_headerIcon = new PaneIcon(m_pane, headerIconSize, header);
    m_headerIcon->setObjectName(QStringLiteral("settingsPaneIcon"));
    row->addWidget(m_headerIcon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_headerTitle = new QLabel(header);
    m_headerTitle->setObjectName(QStringLiteral("settingsPaneTitle"));
    QFont titleFont = AppFont::title3();
    titleFont.setWeight(QFont::DemiBold);
    m_headerTitle->setFont(titleFont);
    m_headerSubtitle = new QLabel(header);
    m_headerSubtitle->setObjectName(QStringLiteral("settingsPaneSubtitle"));
    m_headerSubtitle->setFont(AppFont::callout());
    setForegroundColor(m_headerSubtitle, SemanticColor::secondary);
    texts->addWidget(m_headerTitle);
    texts->addWidget(m_headerSubtitle);
    row->addLayout(texts);
    // The stretch takes up the free width and pushes the search field to the right edge. The fixed
    // spacing after it keeps a gap when no free width is left.
    row->addStretch(1);
    row->addSpacing(16);

    m_search = new SearchField(QStringLiteral("Ecosystem, rule or folder"), header);
    m_search->setObjectName(QStringLiteral("rulesSearchField"));
    m_search->setFixedWidth(searchFieldWidth);
    markFindField(m_search);
    connect(m_search, &SearchField::edited, this, &SettingsView::setRulesQuery);
    row->addWidget(m_search);
    return header;
}

// The pane is stored even when it is already shown. In that case its widget is kept, with its view
// state, and only the sidebar is brought into line; otherwise m_pane has to change before
// showPane, which reads nothing else to choose the pane.
void SettingsView::setPane(SettingsPane pane)
{
    storeSettingsPane(pane);
    if (pane == m_pane && m_current) {
        syncSidebarSelection();
        return;
    }
    m_pane = pane;
    showPane();
}

void SettingsView::showPane()
{
    syncSidebarSelection();
    m_headerIcon->setPane(m_pane);
    m_headerTitle->setText(title(m_pane));
    m_headerSubtitle->setText(subtitle(m_pane));
    m_search->setVisible(m_pane == SettingsPane::rules);
    // The text is set for a hidden field as well, so the field already agrees with m_rulesQuery
    // when the rules pane comes back.
    m_search->showText(m_rulesQuery);

    // The pane shown before goes with its own view state; the new one starts afresh.
    delete m_current;
    // Each pane needs a case that sets m_current: without one it would still hold the address of
    // the widget just deleted, and that would go to the scroll area below.
    switch (m_pane) {
    case SettingsPane::general:
        m_current = new GeneralPane(m_environment, this);
        break;
    case SettingsPane::scanning:
        m_current = new ScanningPane(m_environment, this);
        break;
    case SettingsPane::rules:
        // The new pane gets the kept search text at once; later edits reach it through
        // setRulesQuery.
        m_current = new RulesPane(m_environment.locations, m_environment.totals, m_rulesQuery, this);
        break;
    }
    // The scroll area takes the pane over from this view and becomes its parent.
    m_paneScroll->setWidget(m_current);
    // Has to follow setWidget, which turns the background filling on for the widget it is given.
    m_current->setAutoFillBackground(false);
}

// The text is kept first, whatever pane is shown. The cast gives null for another pane and for no
// pane at all, and the text then waits for the next rules pane.
void SettingsView::setRulesQuery(const QString &query)
{
    m_rulesQuery = query;
    if (auto *rules = qobject_cast<RulesPane *>(m_current))
        rules->setQuery(query);
}

void SettingsView::syncSidebarSelection()
{
    // The position in the array is the row: rules gives 2. A pane that is not in the array would
    // give 3, for which item() returns null, and nothing is selected.
    const int row = static_cast<int>(std::ranges::find(allSettingsPanes, m_pane) - allSettingsPanes.begin());
    QListWidgetItem *item = m_list->item(row);
    if (item && !item->isSelected()) {
        // Unblocked, the change would run the selection handler and enter setPane in the middle of
        // showPane. During the first showPane, with m_current still null, that would start a
        // second showPane inside the first.
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentItem(item);
        item->setSelected(true);
        m_list->viewport()->update();
    }
}

// The icons are pixmaps painted for one palette and one pixel ratio, so they do not follow a
// change of colours by themselves as the painted fills and lines do.
void SettingsView::updateSidebarIcons()
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (const std::optional<SettingsPane> pane = settingsPaneFromRaw(item->data(Qt::UserRole).toString()))
            item->setIcon(QIcon(PaneIcon::pixmap(*pane, sidebarIconSize, palette(), devicePixelRatioF())));
    }
}

void SettingsView::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier held goes on to the base class. This widget is only the window's
    // content, so it closes window() and not itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSidebarIcons();
}

} // namespace quarnel
