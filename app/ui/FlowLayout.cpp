/*
 * Wraps layout items onto rows. The static functions do the geometry on plain sizes: `rows`
 * decides the breaks, and `size` and `positions` both build on it, so the measured height and the
 * placement agree for the same width. The layout overrides feed them the hints of the items that
 * are not empty and add or remove the contents margins around the result.
 */
#include "app/ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace quarnel
{

FlowLayout::FlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and `takeAt` returns null once the list is empty, which ends the
    // loop. Deleting a widget's item leaves the widget itself alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QList<FlowLayout::Row> FlowLayout::rows(const QList<QSizeF> &sizes, qreal width, qreal spacing)
{
    QList<Row> result;
    Row open;
    for (int index = 0; index < sizes.size(); ++index) {
        const QSizeF &item = sizes[index];
        // The spacing counts only between neighbours. With widths 50, 40 and 30, spacing 5 and
        // width 100, the first row grows to 50, then 95; the third item would make 130, so it
        // opens a second row of width 30.
        qreal candidate = open.indices.isEmpty() ? item.width() : open.width + spacing + item.width();
        if (candidate > width && !open.indices.isEmpty()) {
            result.append(open);
            open = Row();
            candidate = item.width();
        }
        open.indices.append(index);
        open.height = std::max(open.height, item.height());
        open.width = candidate;
    }
    if (!open.indices.isEmpty())
        result.append(open);
    return result;
}

QSizeF FlowLayout::size(const QList<QSizeF> &sizes, std::optional<qreal> proposedWidth, qreal spacing)
{
    // An infinite width never forces a break, so without a proposal everything lands on one row.
    const QList<Row> arranged = rows(sizes, proposedWidth.value_or(std::numeric_limits<qreal>::infinity()), spacing);
    qreal width = 0;
    qreal height = 0;
    for (const Row &row : arranged) {
        width = std::max(width, row.width);
        height += row.height;
    }
    // Gaps lie between rows only: two rows of height 20 with spacing 5 need 45.
    if (!arranged.isEmpty())
        height += spacing * static_cast<qreal>(arranged.size() - 1);
    return {width, height};
}

QList<QPointF> FlowLayout::positions(const QList<QSizeF> &sizes, const QRectF &bounds, qreal spacing)
{
    QList<QPointF> result(sizes.size());
    qreal top = bounds.top();
    // The row breaks are computed again from the same sizes. For widths 50, 40 and 30 in bounds
    // 100 wide at the origin, with spacing 5 and heights of 20, the corners are (0, 0), (55, 0)
    // and (0, 25).
    for (const Row &row : rows(sizes, bounds.width(), spacing)) {
        qreal x = bounds.left();
        for (const int index : row.indices) {
            result[index] = QPointF(x, top);
            x += sizes[index].width() + spacing;
        }
        top += row.height + spacing;
    }
    return result;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

QList<QSizeF> FlowLayout::visibleSizes(QList<int> *itemIndices) const
{
    QList<QSizeF> sizes;
    for (int index = 0; index < m_items.size(); ++index) {
        // Skipped items leave no gap, so a place in `sizes` can differ from the place in
        // `m_items`; `itemIndices` keeps the link between them.
        if (m_items[index]->isEmpty())
            continue;
        sizes.append(QSizeF(m_items[index]->sizeHint()));
        if (itemIndices)
            itemIndices->append(index);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right();
    const QSizeF needed = size(visibleSizes(nullptr), inner, m_spacing);
    // Rounded up, so that a fractional height is not cut off.
    return qCeil(needed.height()) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSizeF needed = size(visibleSizes(nullptr), std::nullopt, m_spacing);
    return QSize(qCeil(needed.width()), qCeil(needed.height())).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // Enough for the widest item on a row of its own; the height follows from heightForWidth.
    QSizeF largest;
    for (const QSizeF &item : visibleSizes(nullptr))
        largest = largest.expandedTo(item);
    return QSize(qCeil(largest.width()), qCeil(largest.height())).grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QList<int> itemIndices;
    const QList<QSizeF> sizes = visibleSizes(&itemIndices);
    const QRectF bounds = QRectF(rect.marginsRemoved(contentsMargins()));
    const QList<QPointF> placed = positions(sizes, bounds, m_spacing);
    for (int i = 0; i < itemIndices.size(); ++i) {
        const QSize ideal = sizes[i].toSize();
        // `sizes` and `placed` run in parallel over the visible items; `itemIndices` leads back to
        // the item that each entry belongs to.
        m_items[itemIndices[i]]->setGeometry(QRect(placed[i].toPoint(), ideal));
    }
}

} // namespace quarnel
