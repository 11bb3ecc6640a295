#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quarnel
{

/// Places its widgets left to right at their ideal size (`sizeHint`) and wraps them onto further rows, with one
/// spacing between neighbours and between rows; the widgets of a row are top-aligned. A widget wider than the
/// available width stands alone on its row at its full width. Hidden widgets take no room. Nothing is cached: every
/// pass measures the widgets again (its users hold a handful of tags or legend entries).
class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    /// One row of an arrangement: the positions of its items in item order, its width and height.
    struct Row {
        QList<int> indices;
        qreal width = 0;
        qreal height = 0;

        bool operator==(const Row &) const = default;
    };

    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    /// The rows for items of these ideal sizes in an available width (which may be infinite). A row takes the next
    /// item while the row's width with it stays at most `width`; an empty row always takes it.
    static QList<Row> rows(const QList<QSizeF> &sizes, qreal width, qreal spacing);

    /// The size the items need: the widest row, and the rows' heights with the spacing between them. Without a
    /// proposed width every item fits on one row. The width can exceed the proposal when one item is wider.
    static QSizeF size(const QList<QSizeF> &sizes, std::optional<qreal> proposedWidth, qreal spacing);

    /// Where each item's top-left corner goes within `bounds` (rows computed for the bounds' width), in item order.
    static QList<QPointF> positions(const QList<QSizeF> &sizes, const QRectF &bounds, qreal spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    int spacing() const override { return m_spacing; }

    void setSpacing(int spacing) override;

    Qt::Orientations expandingDirections() const override { return {}; }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    /// The ideal sizes of the items that take room, and their positions in `m_items`.
    QList<QSizeF> visibleSizes(QList<int> *itemIndices) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace quarnel
