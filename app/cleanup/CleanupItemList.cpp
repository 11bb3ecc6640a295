#include "app/cleanup/CleanupItemList.h"

#include "app/ui/AppFont.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace quarnel
{

namespace
{

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 6;
constexpr int lineSpacing = 2;
constexpr int tagGap = 6;
constexpr int sizeGap = 12;

QFont tagFont()
{
    QFont font = AppFont::caption2();
    font.setWeight(QFont::Medium);
    return font;
}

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
    QString shownPath;
    QRect tracked;
    QRect unknown;
    QRect size;
    QRect detail;
};

int tagWidth(const QString &text)
{
    const QFontMetrics metrics(tagFont());
    return 5 + metrics.height() + 3 + metrics.horizontalAdvance(text) + 5;
}

int tagHeight()
{
    return QFontMetrics(tagFont()).height() + 2;
}

int firstLineHeight()
{
    return std::max(QFontMetrics(CleanupItemList::pathFont()).height(), tagHeight());
}

RowGeometry layoutRow(const QRect &rect, const QFont &font, const CleanupItemList::Row &row)
{
    RowGeometry geometry;
    const QRect inner = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int lineHeight = firstLineHeight();
    int right = inner.right() + 1;
    if (!row.size.isEmpty()) {
        const int width = QFontMetrics(font).horizontalAdvance(row.size);
        geometry.size = QRect(right - width, inner.top(), width, lineHeight);
        right = geometry.size.left() - sizeGap;
    }
    int tags = 0;
    if (row.tracked)
        tags += tagGap + tagWidth(CleanupItemList::trackedTagText());
    if (row.trackingUnknown)
        tags += tagGap + tagWidth(CleanupItemList::unknownTagText());
    const QFontMetrics pathMetrics(CleanupItemList::pathFont());
    const int pathRoom = std::max(0, right - inner.left() - tags);
    geometry.shownPath = pathMetrics.elidedText(row.path, Qt::ElideMiddle, pathRoom);
    const int pathWidth = std::min(pathRoom, pathMetrics.horizontalAdvance(geometry.shownPath));
    geometry.path = QRect(inner.left(), inner.top(), pathWidth, lineHeight);
    int x = geometry.path.right() + 1;
    const int tagTop = inner.top() + (lineHeight - tagHeight()) / 2;
    if (row.tracked) {
        x += tagGap;
        geometry.tracked = QRect(x, tagTop, tagWidth(CleanupItemList::trackedTagText()), tagHeight());
        x = geometry.tracked.right() + 1;
    }
    if (row.trackingUnknown) {
        x += tagGap;
        geometry.unknown = QRect(x, tagTop, tagWidth(CleanupItemList::unknownTagText()), tagHeight());
    }
    if (!row.detail.isEmpty()) {
        const int top = inner.top() + lineHeight + lineSpacing;
        geometry.detail = QRect(inner.left(), top, inner.width(), QFontMetrics(AppFont::caption()).height());
    }
    return geometry;
}

// A capsule of the foreground colour at 15 % behind a symbol and a text in that colour.
void paintTag(
    QPainter &painter, const QRect &rect, const QString &symbol, const QString &text, const QColor &foreground)
{
    QColor fill = foreground;
    fill.setAlphaF(fill.alphaF() * 0.15);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, fill);
    const QFontMetrics metrics(tagFont());
    const int side = metrics.height();
    const QRect symbolRect(rect.left() + 5, rect.top() + (rect.height() - side) / 2, side, side);
    Symbols::paint(painter, QRectF(symbolRect).adjusted(1, 1, -1, -1), symbol, foreground);
    painter.setFont(tagFont());
    painter.setPen(foreground);
    painter.drawText(QRect(symbolRect.right() + 1 + 3, rect.top(), rect.width(), rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        text);
}

class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CleanupItemList::Row row = rowOf(index);
        int height = verticalPadding + firstLineHeight() + verticalPadding;
        if (!row.detail.isEmpty())
            height += lineSpacing + QFontMetrics(AppFont::caption()).height();
        const int width = QFontMetrics(CleanupItemList::pathFont()).horizontalAdvance(row.path) + 2 * horizontalPadding
            + QFontMetrics(option.font).horizontalAdvance(row.size) + sizeGap;
        return QSize(width, height);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CleanupItemList::Row row = rowOf(index);
        const QPalette &palette = option.palette;
        const RowGeometry geometry = layoutRow(option.rect, option.font, row);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor primary = semanticColor(SemanticColor::primary, palette);
        const QColor secondary = semanticColor(SemanticColor::secondary, palette);
        const QFontMetrics pathMetrics(CleanupItemList::pathFont());
        const int baseline =
            geometry.path.top() + (geometry.path.height() - pathMetrics.height()) / 2 + pathMetrics.ascent();
        painter->setFont(CleanupItemList::pathFont());
        painter->setPen(primary);
        painter->drawText(QPoint(geometry.path.left(), baseline), geometry.shownPath);
        if (row.tracked) {
            paintTag(*painter,
                geometry.tracked,
                QStringLiteral("arrow.triangle.branch"),
                CleanupItemList::trackedTagText(),
                semanticColor(SemanticColor::orange, palette));
        }
        if (row.trackingUnknown) {
            paintTag(*painter,
                geometry.unknown,
                QStringLiteral("questionmark.circle"),
                CleanupItemList::unknownTagText(),
                secondary);
        }
        if (!row.size.isEmpty()) {
            // On the path's baseline, as a row of mixed fonts reads.
            painter->setFont(option.font);
            painter->setPen(primary);
            painter->drawText(QPoint(geometry.size.left(), baseline), row.size);
        }
        if (!row.detail.isEmpty()) {
            painter->setFont(AppFont::caption());
            painter->setPen(secondary);
            const QString shown =
                QFontMetrics(AppFont::caption()).elidedText(row.detail, Qt::ElideRight, geometry.detail.width());
            painter->drawText(geometry.detail, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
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
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const CleanupItemList::Row row = rowOf(index);
        const RowGeometry geometry = layoutRow(option.rect, option.font, row);
        QString tip;
        if (row.tracked && geometry.tracked.contains(event->pos()))
            tip = CleanupItemList::trackedTagHelp();
        else if (row.trackingUnknown && geometry.unknown.contains(event->pos()))
            tip = CleanupItemList::unknownTagHelp();
        else
            tip = row.detail.isEmpty() ? row.path : row.path + QLatin1Char('\n') + row.detail;
        QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
        return true;
    }
};

} // namespace

CleanupItemList::CleanupItemList(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setTextElideMode(Qt::ElideMiddle);
    setMouseTracking(true);
}

void CleanupItemList::addRow(const Row &row)
{
    auto *item = new QListWidgetItem;
    QStringList texts{row.path};
    if (row.tracked)
        texts << trackedTagText();
    if (row.trackingUnknown)
        texts << unknownTagText();
    if (!row.size.isEmpty())
        texts << row.size;
    if (!row.detail.isEmpty())
        texts << row.detail;
    const QString text = texts.join(QStringLiteral(", "));
    item->setData(Qt::DisplayRole, text);
    item->setData(Qt::AccessibleTextRole, text);
    item->setData(pathRole, row.path);
    item->setData(detailRole, row.detail);
    item->setData(sizeRole, row.size);
    item->setData(trackedRole, row.tracked);
    item->setData(trackingUnknownRole, row.trackingUnknown);
    item->setFlags(Qt::ItemIsEnabled);
    addItem(item);
}

CleanupItemList::Row CleanupItemList::row(int index) const
{
    const QListWidgetItem *item = this->item(index);
    return item ? rowOf(indexFromItem(item)) : Row{};
}

QString CleanupItemList::trackedTagText()
{
    return QStringLiteral("Tracked by Git");
}

QString CleanupItemList::trackedTagHelp()
{
    return QStringLiteral("Contains files committed to Git. Cleaning it shows up as deletions in git status.");
}

QString CleanupItemList::unknownTagText()
{
    return QStringLiteral("Git status unknown");
}

QString CleanupItemList::unknownTagHelp()
{
    return QStringLiteral(
        "Quarnel couldn't read this repository's Git index, so it can't tell whether this contains committed files.");
}

QFont CleanupItemList::pathFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(AppFont::callout().pixelSize());
    return font;
}

} // namespace quarnel
