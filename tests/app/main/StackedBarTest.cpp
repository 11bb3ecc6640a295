/*
 * Checks how EcosystemStackedBar turns byte counts into drawn segments and how it answers the
 * mouse. The static sizing functions come first, with a table of widths and no widget; after that
 * real bars are resized, given slices and read back through their rectangles, texts and opacities.
 * Size and slices have to be set before segmentRects() is read, because the rectangles then supply
 * the points that the mouse and tooltip events are aimed at.
 */
#include "app/main/StackedBar.h"

#include "app/ui/EcosystemColors.h"
#include "app/ui/TextSafety.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace quarnel;

namespace
{

struct WidthCase {
    const char *name;
    std::vector<std::int64_t> bytes;
    double width;
    double minimum;
    std::vector<double> expected;
};

class SegmentWidths : public testing::TestWithParam<WidthCase>
{
};

TEST_P(SegmentWidths, MatchTheTable)
{
    const WidthCase &c = GetParam();
    const std::vector<double> widths = EcosystemStackedBar::segmentWidths(c.bytes, c.width, c.minimum);
    // A size mismatch ends the test here, since the loop below indexes both vectors.
    ASSERT_EQ(widths.size(), c.expected.size());
    // The table rounds to two decimals, hence the 0.005: 53.43 stands for 74.8 * 100 / 140 =
    // 53.4286.
    for (std::size_t i = 0; i < widths.size(); ++i)
        EXPECT_NEAR(widths[i], c.expected[i], 0.005) << "segment " << i;
    // Real segments have bytes; their widths always fill the width.
    const bool allPositive = std::ranges::all_of(c.bytes, [](std::int64_t b) {
        return b > 0;
    });
    // all_of is true for an empty list, so emptiness is tested on its own. Zero, negative and NaN
    // widths fail the comparison with 0. Rows with zero bytes are left out because three minimums
    // of 8.4 make 25.2, not the 60 on offer.
    if (!widths.empty() && c.width > 0 && allPositive) {
        EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), c.width, 1e-9);
    }
}

// Three minimums of 8.4 need 25.2, more than the 20 given, so that row splits the width evenly
// whatever the bytes are.
const double third = 20.0 / 3;

INSTANTIATE_TEST_SUITE_P(StackedBar,
    SegmentWidths,
    testing::Values(WidthCase{"none", {}, 300, 8.4, {}},
        WidthCase{"oneTakesAll", {5}, 300, 8.4, {300}},
        WidthCase{"zeroWidth", {10, 20}, 0, 8.4, {0, 0}},
        WidthCase{"negativeWidth", {10, 20}, -4, 8.4, {0, 0}},
        WidthCase{"notANumber", {10, 20}, std::nan(""), 8.4, {0, 0}},
        WidthCase{"tooNarrowForMinimums", {1000, 10, 5}, 20, 8.4, {third, third, third}},
        WidthCase{"exactlyTheMinimums", {1000, 1}, 16.8, 8.4, {8.4, 8.4}},
        WidthCase{"twoPasses", {1000, 10, 5}, 300, 8.4, {283.2, 8.4, 8.4}},
        WidthCase{"threeSmallFixedInOnePass", {100, 40, 3, 2, 1}, 100, 8.4, {53.43, 21.37, 8.4, 8.4, 8.4}},
        WidthCase{"proportional", {1, 3}, 100, 8.4, {25, 75}},
        // The first pass fixes the three smallest; on what is left the 20 falls below the minimum too.
        WidthCase{"cascade", {100, 20, 1, 1, 1}, 60, 8.4, {26.4, 8.4, 8.4, 8.4, 8.4}},
        WidthCase{"allZeroBytes", {0, 0, 0}, 60, 8.4, {8.4, 8.4, 8.4}}),
    [](const testing::TestParamInfo<WidthCase> &info) {
        // gtest makes this part of the test's name, so the names must be unique and hold just
        // letters, digits and underscores.
        return std::string(info.param.name);
    });

TEST(StackedBar, MinimumWidthAndRadiusFollowTheHeight)
{
    // At height 8 the radius is a third of the height; at 14 a third would be 4.67, but 3 is
    // expected.
    EXPECT_DOUBLE_EQ(EcosystemStackedBar::cornerRadius(14), 3);
    EXPECT_DOUBLE_EQ(EcosystemStackedBar::minimumSegmentWidth(14), 8.4);
    EXPECT_DOUBLE_EQ(EcosystemStackedBar::cornerRadius(8), 8.0 / 3);
    EXPECT_NEAR(EcosystemStackedBar::minimumSegmentWidth(8), 22.0 / 3, 1e-12);
}

TEST(StackedBar, SegmentsFollowTheStackingOrderNotTheSliceOrder)
{
    // Zero and negative slices are dropped, and a second slice for the same ecosystem is not added
    // to the first: Node stays at 900, not 905.
    const std::vector<BreakdownSlice<Ecosystem>> slices = {
        {Ecosystem::node, 900},
        {Ecosystem::dotnet, 0},
        {Ecosystem::python, 300},
        {Ecosystem::node, 5},
        {Ecosystem::rust, 100},
        {Ecosystem::unity, -4},
    };
    const std::vector<EcosystemStackedBar::Segment> expected = {
        {Ecosystem::rust, 100},
        {Ecosystem::python, 300},
        {Ecosystem::node, 900},
    };
    EXPECT_EQ(EcosystemStackedBar::segments(slices), expected);
}

TEST(StackedBar, GapsTakeTheirShareAndTextsNameEachSegment)
{
    EcosystemStackedBar bar(14, QStringLiteral("Reclaimable space by ecosystem"));
    bar.resize(304, 14);
    bar.setSlices({{Ecosystem::node, 1'200'000'000}, {Ecosystem::rust, 300'000'000}});
    const std::vector<QRectF> rects = bar.segmentRects();
    ASSERT_EQ(rects.size(), 2u);
    // Rust comes first; 302 px are shared after one gap of 2.
    EXPECT_NEAR(rects[0].left(), 0, 1e-9);
    // Rust has 300 MB of 1.5 GB, a fifth, so it is 60.4 px wide and Node starts at 62.4.
    EXPECT_NEAR(rects[0].width(), 302 * 0.2, 1e-9);
    EXPECT_NEAR(rects[1].left(), rects[0].right() + 2, 1e-9);
    EXPECT_NEAR(rects[1].right(), 304, 1e-9);
    EXPECT_EQ(bar.segmentToolTip(bar.shownSegments()[1]), QStringLiteral("Node: 1.2 GB (80%)"));
    EXPECT_EQ(bar.accessibilityValue(), QStringLiteral("Rust 300 MB, Node 1.2 GB"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Reclaimable space by ecosystem"));

    bar.setSlices({});
    EXPECT_TRUE(bar.segmentRects().empty());
    EXPECT_EQ(bar.accessibilityValue(), QString());
    EXPECT_EQ(bar.height(), 14);

    // Narrower than the gaps: every segment is 0 wide.
    bar.setSlices({{Ecosystem::node, 1}, {Ecosystem::rust, 1}, {Ecosystem::python, 1}});
    bar.resize(4, 14);
    for (const QRectF &rect : bar.segmentRects())
        EXPECT_EQ(rect.width(), 0);
}

// Sends the move straight to the widget, without the real cursor. sendEvent returns after the
// event is handled and does not take ownership, so the event can live on the stack and the hover
// can be read at once.
void moveTo(QWidget &widget, QPointF point)
{
    QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

TEST(StackedBar, HoverDimsTheOthersAndMovesStraightToTheNeighbour)
{
    EcosystemStackedBar bar(14, QStringLiteral("bar"));
    // 202 less the gap of 2 leaves 100 px for each half: 0 to 100 and 102 to 202.
    bar.resize(202, 14);
    bar.setSlices({{Ecosystem::rust, 100}, {Ecosystem::node, 100}});
    bar.show();
    const std::vector<QRectF> rects = bar.segmentRects();
    moveTo(bar, rects[0].center());
    EXPECT_EQ(bar.hovered(), Ecosystem::rust);
    // The dimming fades in (unless motion is reduced) and settles at 0.35.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return bar.opacity(Ecosystem::node) == 0.35;
    }));
    EXPECT_DOUBLE_EQ(bar.opacity(Ecosystem::rust), 1);
    moveTo(bar, rects[1].center());
    EXPECT_EQ(bar.hovered(), Ecosystem::node);
    moveTo(bar, QPointF(rects[0].right() + 1, 7)); // the gap
    EXPECT_EQ(bar.hovered(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return bar.opacity(Ecosystem::rust) == 1 && bar.opacity(Ecosystem::node) == 1;
    }));
}

TEST(StackedBar, OverAGapTheParentsTooltipShows)
{
    QWidget parent;
    parent.setToolTip(QStringLiteral("the surrounding control"));
    // The parent owns the bar and deletes it at the end of the test.
    auto *bar = new EcosystemStackedBar(14, QStringLiteral("bar"), &parent);
    bar->resize(202, 14);
    bar->setSlices({{Ecosystem::rust, 100}, {Ecosystem::node, 100}});
    parent.show();
    const std::vector<QRectF> rects = bar->segmentRects();

    const QPoint onSegment = rects[0].center().toPoint();
    QHelpEvent segmentHelp(QEvent::ToolTip, onSegment, bar->mapToGlobal(onSegment));
    QCoreApplication::sendEvent(bar, &segmentHelp);
    EXPECT_EQ(QToolTip::text(), plainToolTip(QStringLiteral("Rust: 100 bytes (50%)")));

    const QPoint inGap(static_cast<int>(rects[0].right()) + 1, 7);
    QHelpEvent gapHelp(QEvent::ToolTip, inGap, bar->mapToGlobal(inGap));
    QCoreApplication::sendEvent(bar, &gapHelp);
    // Ignored by the bar, so QApplication hands it on to the parent, whose own tooltip then shows.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("the surrounding control"));
    // The tooltip belongs to the whole application, so it is not left up for later tests.
    QToolTip::hideText();
}

} // namespace
