/*
 * Paints list rows with a delegate instead of building widgets for them, and offers optional
 * selection and copying. addRow() stores a row's fields in the item's data roles, and rowOf()
 * reads them back whenever the delegate measures, paints or answers a tooltip. Painting and
 * tooltips share layoutRow(), so the pointer hits what was drawn. The height of a row comes from
 * captionHeight(), which wraps text by the same routine as painting does. That height depends on
 * the viewport's width, so a change of width asks for a new layout.
 */
#include "app/cleanup/CleanupItemList.h"

#include "app/ui/AppFont.h"
#include "app/ui/ArtifactTag.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/TextSafety.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace quarnel
{

namespace
{

// All in pixels. Measuring and drawing both build on these, so changing a value here moves the two
// together.
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 6;
constexpr int lineSpacing = 2;
constexpr int tagGap = 6;
constexpr int sizeGap = 12;

// The inverse of addRow(). A field added to Row needs a role, a line there and a line here; a role
// that was not stored reads back as an empty string or false.
CleanupItemList::Row rowOf(const QModelIndex &index)
{
    CleanupItemList::Row row;
    row.path = index.data(CleanupItemList::pathRole).toString();
    row.detail = index.data(CleanupItemList::detailRole).toString();
    row.size = index.data(CleanupItemList::sizeRole).toString();
    row.tracked = index.data(CleanupItemList::trackedRole).toBool();
    row.trackingUnknown = index.data(CleanupItemList::trackingUnknownRole).toBool();
    return row;
}

// Where the parts of one row go within its rectangle.
struct RowGeometry {
    QRect path;
    // The path as cut to fit, for drawing; the tooltip takes the whole path from the row.
    QString shownPath;
    // This and the rectangles below stay null when the row lacks the part, so users test the row's
    // own field first.
    QRect tracked;
    QRect unknown;
    QRect size;
    QRect detail;
};

int tagWidth(ArtifactTag::Kind kind)
{
    return static_cast<int>(ArtifactTag::size(kind).width());
}

int tagHeight()
{
    // Measured on one kind and used for both tags.
    return static_cast<int>(ArtifactTag::size(ArtifactTag::Kind::gitTracked).height());
}

// The caption laid out in lines of `width`, starting at (0, 0).
void layoutCaption(QTextLayout &layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(AppFont::caption());
    const QFontMetrics metrics(AppFont::caption());
    qreal top = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up, which ends the loop. Each
    // line needs its width before the next is created, because the width decides where the next
    // one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, top));
        // Advances by the font's height, the same measure captionHeight() multiplies by. If the
        // two differed, the text would run out of its row or leave a gap.
        top += metrics.height();
    }
    layout.endLayout();
}

// The width captions are wrapped into in `list`: its viewport less the row's padding.
int captionWidth(const QAbstractItemView *list, const QStyleOptionViewItem &option)
{
    // The viewport's width is preferred, as the row's rectangle need not be final while sizes are
    // still being asked for. It serves as the fallback when the viewport has no width.
    int width = list ? list->viewport()->width() : option.rect.width();
    if (width <= 0)
        width = option.rect.width();
    // Has to agree with the inner width in layoutRow(), where the caption is drawn: for a row that
    // spans a viewport of 600, both give 600 - 2 * 8 = 584.
    return std::max(1, width - 2 * horizontalPadding);
}

// The taller of path and tag, so neither is clipped. Rows without tags use it too, which keeps the
// first lines of all rows equally high.
int firstLineHeight()
{
    return std::max(QFontMetrics(CleanupItemList::pathFont()).height(), tagHeight());
}

// Works inward from the trailing edge: the size takes its width, the tags reserve theirs, and the
// path is cut to what remains. For a row from 0 to 600 with a size 50 wide and one tag 60 wide,
// the size starts at 592 - 50 = 542, the room ends at 542 - 12 = 530, and the path may take 530 -
// 8 - 66 = 456.
RowGeometry layoutRow(const QRect &rect, const QFont &font, const CleanupItemList::Row &row)
{
    RowGeometry geometry;
    const QRect inner = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int lineHeight = firstLineHeight();
    // QRect::right() is the last pixel inside the rectangle, so + 1 gives the edge just past it,
    // here and for the tags below.
    int right = inner.right() + 1;
    if (!row.size.isEmpty()) {
        // `font` must be the one paint() draws the size in; both callers pass option.font.
        const int width = QFontMetrics(font).horizontalAdvance(row.size);
        geometry.size = QRect(right - width, inner.top(), width, lineHeight);
        right = geometry.size.left() - sizeGap;
    }
    int tags = 0;
    if (row.tracked)
        tags += tagGap + tagWidth(ArtifactTag::Kind::gitTracked);
    if (row.trackingUnknown)
        tags += tagGap + tagWidth(ArtifactTag::Kind::gitUnknown);
    const QFontMetrics pathMetrics(CleanupItemList::pathFont());
    // In a very narrow row the difference can be negative; the path then gets no room.
    const int pathRoom = std::max(0, right - inner.left() - tags);
    geometry.shownPath = pathMetrics.elidedText(row.path, Qt::ElideMiddle, pathRoom);
    // A short path takes its own width, not the whole room, so the tags follow directly after the
    // text.
    const int pathWidth = std::min(pathRoom, pathMetrics.horizontalAdvance(geometry.shownPath));
    geometry.path = QRect(inner.left(), inner.top(), pathWidth, lineHeight);
    int x = geometry.path.right() + 1;
    // Centers the tags on the first line. The difference is not negative, because
    // firstLineHeight() is at least the tag's height.
    const int tagTop = inner.top() + (lineHeight - tagHeight()) / 2;
    if (row.tracked) {
        x += tagGap;
        geometry.tracked = QRect(x, tagTop, tagWidth(ArtifactTag::Kind::gitTracked), tagHeight());
        x = geometry.tracked.right() + 1;
    }
    if (row.trackingUnknown) {
        x += tagGap;
        geometry.unknown = QRect(x, tagTop, tagWidth(ArtifactTag::Kind::gitUnknown), tagHeight());
    }
    if (!row.detail.isEmpty()) {
        const int top = inner.top() + lineHeight + lineSpacing;
        geometry.detail =
            QRect(inner.left(), top, inner.width(), CleanupItemList::captionHeight(row.detail, inner.width()));
    }
    return geometry;
}

// Holds no state of its own: each call reads the row from the index, so nothing here can go stale
// when items are added.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CleanupItemList::Row row = rowOf(index);
        // With a first line of 18 and a caption of two lines at 14 each, the height is 6 + 18 + 6
        // + 2 + 28 = 60.
        int height = verticalPadding + firstLineHeight() + verticalPadding;
        if (!row.detail.isEmpty()) {
            // The list passes itself as the delegate's parent. With any other parent the cast
            // gives null, and captionWidth() falls back to the option's rectangle.
            const auto *list = qobject_cast<const QAbstractItemView *>(parent());
            height += lineSpacing + CleanupItemList::captionHeight(row.detail, captionWidth(list, option));
        }
        // The width for the uncut path. The row may well be narrower, as layoutRow() cuts the path
        // to the real rectangle.
        const int width = QFontMetrics(CleanupItemList::pathFont()).horizontalAdvance(row.path) + 2 * horizontalPadding
            + QFontMetrics(option.font).horizontalAdvance(row.size) + sizeGap;
        return QSize(width, height);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CleanupItemList::Row row = rowOf(index);
        const QPalette &palette = option.palette;
        const RowGeometry geometry = layoutRow(option.rect, option.font, row);
        // The view uses the same painter for other rows, so font, pen and render hint are put back
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        QColor primary = semanticColor(SemanticColor::primary, palette);
        QColor secondary = semanticColor(SemanticColor::secondary, palette);
        if (selected) {
            // Filled before any text is drawn. The text colors then switch to the highlight's own,
            // the caption's slightly transparent to keep it weaker than the path.
            painter->fillRect(option.rect, palette.color(QPalette::Highlight));
            primary = palette.color(QPalette::HighlightedText);
            secondary = primary;
            secondary.setAlphaF(0.85);
        }
        const QFontMetrics pathMetrics(CleanupItemList::pathFont());
        const int baseline =
            geometry.path.top() + (geometry.path.height() - pathMetrics.height()) / 2 + pathMetrics.ascent();
        painter->setFont(CleanupItemList::pathFont());
        painter->setPen(primary);
        painter->drawText(QPoint(geometry.path.left(), baseline), geometry.shownPath);
        if (row.tracked) {
            ArtifactTag::paint(*painter, QRectF(geometry.tracked), ArtifactTag::Kind::gitTracked, palette);
        }
        if (row.trackingUnknown) {
            ArtifactTag::paint(*painter, QRectF(geometry.unknown), ArtifactTag::Kind::gitUnknown, palette);
        }
        if (!row.size.isEmpty()) {
            // On the path's baseline, as a row of mixed fonts reads.
            painter->setFont(option.font);
            painter->setPen(primary);
            painter->drawText(QPoint(geometry.size.left(), baseline), row.size);
        }
        if (!row.detail.isEmpty()) {
            painter->setPen(secondary);
            QTextLayout layout(row.detail);
            // The same wrapping at the same width as in layoutRow(), so the lines drawn match the
            // height measured.
            layoutCaption(layout, geometry.detail.width());
            layout.draw(painter, geometry.detail.topLeft());
        }
        // A hairline between rows.
        QColor separator = primary;
        separator.setAlphaF(0.08);
        painter->setPen(separator);
        painter->drawLine(option.rect.bottomLeft() + QPoint(horizontalPadding, 0), option.rect.bottomRight());
        painter->restore();
    }

    bool helpEvent(QHelpEvent *event,
        QAbstractItemView *view,
        const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        // Other help events, and points outside the rows, are left to the base class.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const CleanupItemList::Row row = rowOf(index);
        const RowGeometry geometry = layoutRow(option.rect, option.font, row);
        QString tip;
        if (row.tracked && geometry.tracked.contains(event->pos()))
            tip = ArtifactTag::help(ArtifactTag::Kind::gitTracked);
        else if (row.trackingUnknown && geometry.unknown.contains(event->pos()))
            tip = ArtifactTag::help(ArtifactTag::Kind::gitUnknown);
        else
            tip = row.detail.isEmpty() ? row.path : row.path + QLatin1Char('\n') + row.detail;
        // Qt shows a tooltip that looks like HTML as rich text, and a path can look like that, so
        // the tip goes through plainToolTip() first.
        QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
        return true;
    }
};

} // namespace

CleanupItemList::CleanupItemList(QWidget *parent)
    : QListWidget(parent)
{
    // A view does not take ownership of its delegate; as the parent, the list deletes it and lets
    // sizeHint() find the viewport.
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Captions wrap to different heights, so the view must ask for each row's size.
    setUniformItemSizes(false);
    setTextElideMode(Qt::ElideMiddle);
    setMouseTracking(true);
}

void CleanupItemList::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    // The captions wrap into the new width: every row's height is asked for again.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

// Works before or after rows are added: the loop updates the existing ones, and addRow() sets the
// flags of later ones from m_copyable.
void CleanupItemList::setCopyable(bool copyable)
{
    m_copyable = copyable;
    setSelectionMode(copyable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
    for (int i = 0; i < count(); ++i)
        item(i)->setFlags(copyable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
}

QString CleanupItemList::selectedText() const
{
    QStringList lines;
    // Going by index gives list order, whatever order the rows were selected in.
    for (int i = 0; i < count(); ++i) {
        if (!item(i)->isSelected())
            continue;
        const Row shown = row(i);
        lines << (shown.detail.isEmpty() ? shown.path : shown.detail);
    }
    return lines.join(QLatin1Char('\n'));
}

void CleanupItemList::copySelection() const
{
    const QString text = selectedText();
    // Without a selection the clipboard keeps what it holds instead of being cleared.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void CleanupItemList::keyPressEvent(QKeyEvent *event)
{
    // Has to come before the base class, which handles the copy key itself by taking the current
    // item's display text. The key counts as handled even when nothing is selected.
    if (m_copyable && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CleanupItemList::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_copyable) {
        QListWidget::contextMenuEvent(event);
        return;
    }
    // The row under the pointer joins the selection, as in every list.
    if (QListWidgetItem *under = itemAt(viewport()->mapFromGlobal(event->globalPos())); under && !under->isSelected())
        setCurrentItem(under);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("itemListMenu"));
    QAction *copy = menu.addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    // Read after the row under the pointer has been selected, so a right-click on a row can enable
    // "Copy".
    copy->setEnabled(!selectedText().isEmpty());
    connect(copy, &QAction::triggered, this, &CleanupItemList::copySelection);
    menu.exec(event->globalPos());
}

// Three lines at 14 pixels give 42. An empty caption counts as one line, so the callers here test
// for that first and reserve nothing.
int CleanupItemList::captionHeight(const QString &caption, int width)
{
    QTextLayout layout(caption);
    layoutCaption(layout, width);
    return std::max(1, layout.lineCount()) * QFontMetrics(AppFont::caption()).height();
}

void CleanupItemList::addRow(const Row &row)
{
    // Created without a parent, so that it enters the list complete; addItem() then takes
    // ownership.
    auto *item = new QListWidgetItem;
    QStringList texts{row.path};
    if (row.tracked)
        texts << ArtifactTag::text(ArtifactTag::Kind::gitTracked);
    if (row.trackingUnknown)
        texts << ArtifactTag::text(ArtifactTag::Kind::gitUnknown);
    if (!row.size.isEmpty())
        texts << row.size;
    if (!row.detail.isEmpty())
        texts << row.detail;
    // Joined in the order path, tags, size, caption, with absent parts left out. The delegate does
    // not paint this text; it draws from the roles set below.
    const QString text = texts.join(QStringLiteral(", "));
    item->setData(Qt::DisplayRole, text);
    item->setData(Qt::AccessibleTextRole, text);
    item->setData(pathRole, row.path);
    item->setData(detailRole, row.detail);
    item->setData(sizeRole, row.size);
    item->setData(trackedRole, row.tracked);
    item->setData(trackingUnknownRole, row.trackingUnknown);
    item->setFlags(m_copyable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
    addItem(item);
}

CleanupItemList::Row CleanupItemList::row(int index) const
{
    // item() returns null for an index out of range, which gives a default Row. `this->` is needed
    // because the local variable has the same name.
    const QListWidgetItem *item = this->item(index);
    return item ? rowOf(indexFromItem(item)) : Row{};
}

QFont CleanupItemList::pathFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFont::pixelSize() is -1 for a font sized in points, so this relies on the callout font
    // being sized in pixels.
    font.setPixelSize(AppFont::callout().pixelSize());
    return font;
}

} // namespace quarnel
