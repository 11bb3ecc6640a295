/*
 * Checks how items of given sizes are broken into rows, first as plain arithmetic on sizes and
 * then with real widgets in a layout. The same three items and a spacing of 6 come back
 * throughout, so the static functions and the layout object can be held against the same numbers.
 * The widths sit on or just beside the point where a row breaks.
 */
#include "app/ui/FlowLayout.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>
#include <limits>

using namespace quarnel;

namespace
{

QList<QSizeF> sizes(std::initializer_list<QSizeF> list)
{
    return QList<QSizeF>(list);
}

// Drops the measurements, so that the grouping can be compared by itself.
QList<QList<int>> indices(const QList<FlowLayout::Row> &rows)
{
    QList<QList<int>> result;
    for (const FlowLayout::Row &row : rows)
        result.append(row.indices);
    return result;
}

} // namespace

TEST(FlowLayout, RowsForAnAvailableWidth)
{
    const QList<QSizeF> three = sizes({{50, 20}, {60, 30}, {70, 10}});

    // With a spacing of 6 the first two items need 50 + 6 + 60 = 116, and all three need 116 + 6 +
    // 70 = 192. A row is as high as its tallest item, so the first two make 30.
    const struct {
        const char *name;
        QList<QSizeF> items;
        qreal width;
        QList<QList<int>> rows;
        QList<qreal> widths;
        QList<qreal> heights;
    } cases[] = {
        {"no items", {}, 100, {}, {}, {}},
        {"two fit, the third wraps", three, 120, {{0, 1}, {2}}, {116, 70}, {30, 10}},
        {"a row exactly as wide still fits", three, 116, {{0, 1}, {2}}, {116, 70}, {30, 10}},
        {"one point less: three rows", three, 115, {{0}, {1}, {2}}, {50, 60, 70}, {20, 30, 10}},
        {"everything on one row", three, 192, {{0, 1, 2}}, {192}, {30}},
        {"no width at all", three, std::numeric_limits<qreal>::infinity(), {{0, 1, 2}}, {192}, {30}},
        {"a wide item stands alone at its width",
            sizes({{30, 10}, {200, 12}, {30, 10}}),
            100,
            {{0}, {1}, {2}},
            {30, 200, 30},
            {10, 12, 10}},
        {"a wide first item", sizes({{200, 12}, {30, 10}, {30, 10}}), 100, {{0}, {1, 2}}, {200, 66}, {12, 10}},
        {"zero width", three, 0, {{0}, {1}, {2}}, {50, 60, 70}, {20, 30, 10}},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<FlowLayout::Row> rows = FlowLayout::rows(c.items, c.width, 6);
        EXPECT_EQ(indices(rows), c.rows);
        // The loop indexes the expected widths by row, so a wrong number of rows has to end the
        // test here.
        ASSERT_EQ(rows.size(), c.widths.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_DOUBLE_EQ(rows[i].width, c.widths[i]);
            EXPECT_DOUBLE_EQ(rows[i].height, c.heights[i]);
        }
    }
}

TEST(FlowLayout, SizeIsTheWidestRowAndTheRowsWithTheirSpacing)
{
    const QList<QSizeF> three = sizes({{50, 20}, {60, 30}, {70, 10}});
    EXPECT_EQ(FlowLayout::size({}, 100, 6), QSizeF(0, 0));
    EXPECT_EQ(FlowLayout::size({}, std::nullopt, 6), QSizeF(0, 0));
    EXPECT_EQ(FlowLayout::size(three, 120, 6), QSizeF(116, 30 + 6 + 10));
    // Three rows have two gaps between them and none after the last: 72 in all.
    EXPECT_EQ(FlowLayout::size(three, 115, 6), QSizeF(70, 20 + 6 + 30 + 6 + 10));
    // Without a proposed width nothing wraps, as with the infinite width above.
    EXPECT_EQ(FlowLayout::size(three, std::nullopt, 6), QSizeF(192, 30));
    EXPECT_EQ(FlowLayout::size(sizes({{200, 12}}), 100, 6), QSizeF(200, 12)) << "wider than proposed";
}

TEST(FlowLayout, PlacesRowsTopAlignedFromTheBoundsOrigin)
{
    const QList<QSizeF> three = sizes({{50, 20}, {60, 30}, {70, 10}});
    const QList<QPointF> placed = FlowLayout::positions(three, QRectF(10, 5, 120, 100), 6);
    // The second item starts at 10 + 50 + 6 = 66. The third would end at 202, past the right edge
    // at 130, so it wraps to 5 + 30 + 6 = 41.
    const QList<QPointF> expected = {{10, 5}, {66, 5}, {10, 41}};
    EXPECT_EQ(placed, expected);
}

TEST(FlowLayout, LaysOutRealWidgetsAtTheirIdealSizes)
{
    // The host is never shown: the test hands the layout its rectangles itself.
    QWidget host;
    auto *layout = new FlowLayout(6, &host);
    QWidget *items[3];
    const QSize ideal[3] = {{50, 20}, {60, 30}, {70, 10}};
    for (int i = 0; i < 3; ++i) {
        items[i] = new QWidget;
        items[i]->setFixedSize(ideal[i]);
        layout->addWidget(items[i]);
    }
    EXPECT_EQ(layout->sizeHint(), QSize(192, 30));
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(120), 46);
    EXPECT_EQ(layout->heightForWidth(115), 72);
    // Each dimension is the largest among the items. The height is not what wrapping at 70 would
    // need, which is 72.
    EXPECT_EQ(layout->minimumSize(), QSize(70, 30)) << "room for the widest item";

    layout->setGeometry(QRect(0, 0, 120, 46));
    EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(items[1]->geometry(), QRect(56, 0, 60, 30));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 36, 70, 10));

    // A hidden item takes no room: the third moves up beside the first.
    items[1]->hide();
    // 50 + 6 + 70 = 126 just fits, and the row is now only 20 high. None of these widgets is on
    // screen, so it is the call to hide() that leaves the item out, not a lack of visibility.
    EXPECT_EQ(layout->heightForWidth(126), 20);
    layout->setGeometry(QRect(0, 0, 126, 20));
    EXPECT_EQ(items[2]->geometry(), QRect(56, 0, 70, 10));

    // Margins shrink the room inside.
    items[1]->show();
    layout->setContentsMargins(4, 3, 4, 3);
    // 124 less the side margins of 4 leaves 116, just enough for the first two items. The margins
    // above and below add 3 each to the 46.
    EXPECT_EQ(layout->heightForWidth(124), 46 + 6);
    layout->setGeometry(QRect(0, 0, 124, 52));
    // The left margin moves the second item to 4 + 50 + 6 = 60.
    EXPECT_EQ(items[1]->geometry(), QRect(60, 3, 60, 30));
}
