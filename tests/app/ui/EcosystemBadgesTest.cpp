/*
 * Checks how a project's ecosystems become badges, how those badges adapt to the width they get,
 * and how the related tags and status pill read and paint. itemsFor turns a project and a minimum
 * share into an item list plus maxShown, pieceWidths measures the items, and arrange picks
 * capsules, dots or a lone chip from those widths. The arrange tests use made-up widths, so they
 * do not depend on fonts. The widget tests need a running QApplication, and the colour tests
 * render into an image and search its pixels for the expected ink.
 */
#include "app/ui/EcosystemBadges.h"

#include "app/ui/ArtifactTag.h"
#include "app/ui/Contrast.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/StatusPill.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace quarnel
{
namespace
{

using Kind = EcosystemBadges::Arrangement::Kind;

// A missing split means that no source sizes are known, which is distinct from an empty map.
Project projectWith(std::set<Ecosystem> ecosystems,
    std::optional<std::map<Ecosystem, std::int64_t>> split = std::nullopt,
    std::set<UnsupportedStack> stacks = {})
{
    Project project;
    project.path = "/home/someone/dev/app";
    project.ecosystems = std::move(ecosystems);
    project.sourceBytesByEcosystem = std::move(split);
    project.unsupportedStacks = std::move(stacks);
    return project;
}

// Lists all items in order, including those past maxShown that the chip would hide.
QStringList labels(const EcosystemBadges::Items &items)
{
    QStringList result;
    for (const auto &item : items.items)
        result.append(item.label);
    return result;
}

TEST(EcosystemBadgesTest, ProjectWithNothingHasNoItemsAndDrawsNothing)
{
    const auto items = EcosystemBadges::itemsFor(projectWith({}), 0.03);
    EXPECT_TRUE(items.items.empty());
    EXPECT_EQ(items.maxShown, 0);
    EcosystemBadges badges;
    badges.setItems(items);
    EXPECT_EQ(badges.sizeHint().width(), 0);
    EXPECT_EQ(badges.arrangement().kind, Kind::nothing);
}

TEST(EcosystemBadgesTest, UnsupportedOnlyProjectShowsOneMutedGreyCapsule)
{
    // Two stacks share one capsule. They are passed as Terraform, Go but named as Go, Terraform,
    // since the set does not keep the order in which they were given.
    const auto items = EcosystemBadges::itemsFor(
        projectWith({}, std::nullopt, {UnsupportedStack::terraform, UnsupportedStack::go}), 0.03);
    ASSERT_EQ(items.items.size(), 1u);
    EXPECT_EQ(items.maxShown, 1);
    EXPECT_EQ(items.items[0].label, QStringLiteral("Unsupported"));
    EXPECT_TRUE(items.items[0].muted);
    EXPECT_EQ(items.items[0].help, QStringLiteral("Go, Terraform — Quarnel has no cleanup rules for this yet."));
    EXPECT_EQ(items.items[0].color, DynamicColor(SemanticColor::grey));
}

TEST(EcosystemBadgesTest, FlutterProjectNamesItsDartCapsuleFlutter)
{
    Project project = projectWith({Ecosystem::dart});
    // The flag changes the wording alone; the project's ecosystem remains dart.
    project.usesFlutter = true;
    const auto items = EcosystemBadges::itemsFor(project, 0.03);
    ASSERT_EQ(items.items.size(), 1u);
    EXPECT_EQ(items.items[0].label, QStringLiteral("Flutter"));
    EXPECT_TRUE(items.items[0].help.startsWith(QStringLiteral("Flutter")));
    EXPECT_FALSE(items.items[0].muted);
}

TEST(EcosystemBadgesTest, SharesAppearInHelpAndMinorEcosystemsFoldIntoTheChip)
{
    // Shares are taken from the byte total: 70 of 100 bytes reads as 70%. Both are above the 0.03
    // minimum, so both count towards maxShown.
    const auto both = EcosystemBadges::itemsFor(
        projectWith({Ecosystem::node, Ecosystem::python},
            std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 70}, {Ecosystem::python, 30}}),
        0.03);
    EXPECT_EQ(labels(both), (QStringList{QStringLiteral("Node"), QStringLiteral("Python")}));
    EXPECT_EQ(both.maxShown, 2);
    EXPECT_EQ(both.items[0].help, QStringLiteral("Node, 70% of source code"));
    EXPECT_EQ(both.items[1].help, QStringLiteral("Python, 30% of source code"));

    // Python has 1 of 100 bytes, a share of 0.01 and below the 0.03 minimum. It stays in the item
    // list, where the chip's help needs it, but maxShown drops to 1.
    const auto minor =
        EcosystemBadges::itemsFor(projectWith({Ecosystem::node, Ecosystem::python},
                                      std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 99}, {Ecosystem::python, 1}}),
            0.03);
    EXPECT_EQ(labels(minor), (QStringList{QStringLiteral("Node"), QStringLiteral("Python")}));
    EXPECT_EQ(minor.maxShown, 1);
    EXPECT_FALSE(minor.items[1].muted) << "minor ecosystems fold into the chip, they are never muted capsules";
    EcosystemBadges badges;
    badges.setItems(minor);
    // At its size hint the widget has just the room for one capsule and the chip, so the
    // arrangement checked next does not come from a lack of space.
    badges.resize(badges.sizeHint() + QSize(0, 0));
    EXPECT_EQ(badges.arrangement(), (EcosystemBadges::Arrangement{Kind::badges, 1}));
    // The chip hides the python item; its help is that item's help.
    const QRectF bounds(badges.rect());
    const std::vector<qreal> widths = EcosystemBadges::pieceWidths(minor.items, EcosystemBadges::font());
    // Pieces run from the left edge: the first capsule, one spacing, then the chip. The extra 2
    // lands the point inside the chip rather than on its border.
    const QPointF onChip(widths[0] + EcosystemBadges::spacing + 2, bounds.center().y());
    EXPECT_EQ(EcosystemBadges::helpAt(bounds, minor, onChip), minor.items[1].help);
    EXPECT_EQ(EcosystemBadges::helpAt(bounds, minor, QPointF(2, bounds.center().y())), minor.items[0].help);
}

// Widths of three items: capsules 40, 50, 60; chips hiding 1, 2, 3 items 20, 21, 22; dot row 30.
const std::vector<qreal> threeItems = {40, 50, 60, 20, 21, 22, 30};

// One input to arrange and its expected result. The number inside the arrangement counts the
// capsules drawn, so it is 0 for dots and for the lone chip.
struct ArrangeCase {
    int maxShown;
    qreal width;
    EcosystemBadges::Arrangement expected;
};

// Holds no state; it exists to bind the parameter type for TEST_P.
class ArrangeTest : public testing::TestWithParam<ArrangeCase>
{
};

TEST_P(ArrangeTest, ChoosesTheWidestArrangementThatFits)
{
    const ArrangeCase &c = GetParam();
    EXPECT_EQ(EcosystemBadges::arrange(threeItems, c.maxShown, 4, c.width), c.expected)
        << "maxShown " << c.maxShown << " width " << c.width;
}

// The widths step down across each threshold. The lone chip is the last resort and needs no fit:
// it is chosen at width 0, and at 29, where the dot row of 30 no longer fits. Spare room does not
// raise the count above maxShown, as the cases with width 500 show.
INSTANTIATE_TEST_SUITE_P(Widths,
    ArrangeTest,
    testing::Values(
        // Everything fits: all capsules, no chip (40 + 50 + 60 + 2 × 4).
        ArrangeCase{3, 158, {Kind::badges, 3}},
        // Half a point short still shows it.
        ArrangeCase{3, 157.5, {Kind::badges, 3}},
        // Short of that: two capsules and the chip for one (40 + 50 + 20 + 2 × 4).
        ArrangeCase{3, 157.4, {Kind::badges, 2}},
        ArrangeCase{3, 118, {Kind::badges, 2}},
        // One capsule and the chip for two (40 + 21 + 4).
        ArrangeCase{3, 65, {Kind::badges, 1}},
        // Below that: the dots, then the chip for all alone.
        ArrangeCase{3, 64, {Kind::dots, 0}},
        ArrangeCase{3, 30, {Kind::dots, 0}},
        ArrangeCase{3, 29, {Kind::chipOnly, 0}},
        ArrangeCase{3, 0, {Kind::chipOnly, 0}},
        // One significant of three: the chip for the two minor ones.
        ArrangeCase{1, 500, {Kind::badges, 1}},
        // No significant item at all still tries one capsule.
        ArrangeCase{0, 500, {Kind::badges, 1}}));

TEST(EcosystemBadgesTest, ArrangementWidthSumsCapsulesAndTheChip)
{
    // With all three shown there is no chip: 40 + 50 + 60 + 2 × 4 = 158.
    EXPECT_EQ(EcosystemBadges::arrangementWidth(3, 3, threeItems, 4), 158);
    // One shown leaves two hidden, so the second chip width applies: 40 + 4 + 21 = 65.
    EXPECT_EQ(EcosystemBadges::arrangementWidth(1, 3, threeItems, 4), 65);
    // With no items the list holds just the dot row's width, and no spacing is added.
    EXPECT_EQ(EcosystemBadges::arrangementWidth(0, 0, {0}, 4), 0);
    // The ideal width is that of the arrangement maxShown asks for, hence the same 65 as above.
    EXPECT_EQ(EcosystemBadges::idealWidth(threeItems, 1, 4), 65);
}

TEST(EcosystemBadgesTest, SingleItemTooWideShowsItsChip)
{
    // Same layout as threeItems, for one item: capsule 60, chip 20, dot row 8. The dots are
    // narrower than the chip, so they are tried first and hold down to 8; at 7 the chip is chosen
    // although it is wider.
    const std::vector<qreal> one = {60, 20, 8};
    EXPECT_EQ(EcosystemBadges::arrange(one, 1, 4, 7), (EcosystemBadges::Arrangement{Kind::chipOnly, 0}));
    EXPECT_EQ(EcosystemBadges::arrange(one, 1, 4, 8), (EcosystemBadges::Arrangement{Kind::dots, 0}));
}

TEST(EcosystemBadgesTest, HeightDoesNotChangeWithTheArrangement)
{
    const auto items =
        EcosystemBadges::itemsFor(projectWith({Ecosystem::node, Ecosystem::rust, Ecosystem::python}), 0.03);
    EcosystemBadges badges;
    badges.setItems(items);
    const int wide = badges.sizeHint().height();
    badges.resize(10, wide);
    // Makes sure that the narrow width really changed the arrangement; otherwise the height check
    // below would compare like with like.
    EXPECT_NE(badges.arrangement().kind, Kind::badges);
    EXPECT_EQ(badges.sizeHint().height(), wide);
}

TEST(ArtifactTagTest, TagsCarryTheirTextsSymbolsAndTooltips)
{
    // The factories return tags without a parent, so the test has to own and delete them.
    std::unique_ptr<ArtifactTag> safe(ArtifactTag::confidence(Confidence::safe));
    std::unique_ptr<ArtifactTag> heavy(ArtifactTag::confidence(Confidence::regenerableHeavy));
    std::unique_ptr<ArtifactTag> tracked(ArtifactTag::gitTracked());
    std::unique_ptr<ArtifactTag> unknown(ArtifactTag::gitUnknown());
    EXPECT_EQ(safe->text(), QStringLiteral("Safe"));
    EXPECT_EQ(heavy->text(), QStringLiteral("Needs reinstall"));
    EXPECT_TRUE(safe->toolTip().isEmpty());
    EXPECT_TRUE(safe->symbol().isEmpty());
    EXPECT_EQ(tracked->text(), QStringLiteral("Tracked by Git"));
    EXPECT_EQ(tracked->symbol(), QStringLiteral("arrow.triangle.branch"));
    EXPECT_TRUE(tracked->toolTip().contains(QStringLiteral("deletions in git status")));
    EXPECT_EQ(unknown->text(), QStringLiteral("Git status unknown"));
    EXPECT_EQ(unknown->symbol(), QStringLiteral("questionmark.circle"));
    EXPECT_TRUE(unknown->toolTip().contains(QStringLiteral("Git index")));
    // Width follows the text while height does not, which keeps different tags level in one row.
    EXPECT_GT(heavy->sizeHint().width(), safe->sizeHint().width());
    EXPECT_EQ(heavy->sizeHint().height(), safe->sizeHint().height());
}

TEST(ArtifactTagTest, TagsWrapInANarrowFlowInsteadOfShrinking)
{
    QWidget row;
    auto *layout = new FlowLayout(6, &row);
    auto *heavy = ArtifactTag::confidence(Confidence::regenerableHeavy);
    auto *tracked = ArtifactTag::gitTracked();
    layout->addWidget(heavy);
    layout->addWidget(tracked);
    // Wide enough for the tracked tag alone, but 2 spare pixels cannot hold the gap of 6 and a
    // second tag, so the flow has to wrap.
    const int narrow = tracked->sizeHint().width() + 2;
    row.resize(narrow, layout->heightForWidth(narrow));
    // The row is never shown, so the layout is run by hand to give the tags their positions.
    layout->setGeometry(row.rect());
    EXPECT_EQ(tracked->width(), tracked->sizeHint().width());
    EXPECT_GT(tracked->y(), heavy->y());
}

// The Git-tracked tag's orange text on the light test window: readable on the capsule's orange tint.
QColor lightTagInk()
{
    // The tint is translucent, so it is first flattened over the window colour. Contrast is then
    // measured against that opaque ground, the one a reader sees behind the text.
    QColor tint = QColor::fromRgb(0xFF9500);
    tint.setAlphaF(0.15f);
    return Contrast::readable(
        QColor::fromRgb(0xFF9500), Contrast::over(tint, test::lightPalette().color(QPalette::Window)));
}

TEST(ArtifactTagTest, GitTrackedInkFollowsTheAppearance)
{
    std::unique_ptr<ArtifactTag> tag(ArtifactTag::gitTracked());
    tag->resize(tag->sizeHint());
    // Renders afresh on each call, so the palette in force at that moment decides the colours. A
    // pixel matches when each channel is within 7 of the target; the alpha limit leaves out
    // translucent edge pixels.
    const auto inkNear = [&](QRgb target) {
        const QImage image = test::rendered(tag.get());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const QColor t(target);
                if (std::abs(c.red() - t.red()) < 8 && std::abs(c.green() - t.green()) < 8
                    && std::abs(c.blue() - t.blue()) < 8 && c.alpha() > 240)
                    return true;
            }
        }
        return false;
    };
    {
        // On the light window the orange ink deepens until it reads on its tinted capsule.
        test::ScopedPalette light(test::lightPalette());
        EXPECT_TRUE(inkNear(lightTagInk().rgb()));
        // The plain orange must be absent, which proves that the ink was deepened and not merely
        // that some dark pixel exists.
        EXPECT_FALSE(inkNear(0xFF9500));
    }
    {
        // The light palette's block has ended by now, so the two do not overlap. On the dark
        // window the orange is expected at full strength.
        test::ScopedPalette dark(test::darkPalette());
        EXPECT_TRUE(inkNear(0xFF9F0A));
    }
}

TEST(ArtifactTagTest, PaintedTagSitsAtItsIdealSizeAtTheLeadingEdge)
{
    // A list that paints its rows draws the same tag as the widget, at the same size, within a taller, wider cell.
    for (const ArtifactTag::Kind kind : {ArtifactTag::Kind::safe,
             ArtifactTag::Kind::needsReinstall,
             ArtifactTag::Kind::gitTracked,
             ArtifactTag::Kind::gitUnknown}) {
        // The widget and the static functions must agree, since a painted list relies on the
        // latter. For help texts the check is whether they are empty, not what they say.
        const ArtifactTag tag(kind);
        const QSizeF size = ArtifactTag::size(kind);
        EXPECT_EQ(tag.sizeHint(), size.toSize());
        EXPECT_EQ(tag.toolTip().isEmpty(), ArtifactTag::help(kind).isEmpty());
    }
    test::ScopedPalette light(test::lightPalette());
    const ArtifactTag::Kind kind = ArtifactTag::Kind::gitTracked;
    const QSizeF size = ArtifactTag::size(kind);
    // The image is 60 wider and 20 taller than the tag, which leaves room for stray paint to show
    // up.
    QImage image(static_cast<int>(size.width()) + 60, static_cast<int>(size.height()) + 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The cell starts at x = 20, so paint at the image's own left edge would be caught as outside.
    const QRectF cell(20, 0, image.width() - 20, image.height());
    {
        // The painter gets its own block so that it has finished with the image before the pixels
        // are read.
        QPainter painter(&image);
        ArtifactTag::paint(painter, cell, kind, QApplication::palette());
    }
    // The tag starts at the cell's left edge. The cell is 20 taller than the tag, so centring it
    // leaves 10 above.
    const QRect expected(20, 10, static_cast<int>(size.width()), static_cast<int>(size.height()));
    bool orangeInside = false;
    bool paintedOutside = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The margin of one pixel allows for antialiased edges and for the fraction lost when
            // the size is cut to whole pixels.
            if (!expected.adjusted(-1, -1, 1, 1).contains(x, y) && c.alpha() > 0)
                paintedOutside = true;
            const QColor ink = lightTagInk();
            if (expected.contains(x, y) && c.alpha() > 240 && std::abs(c.red() - ink.red()) < 8
                && std::abs(c.green() - ink.green()) < 8 && std::abs(c.blue() - ink.blue()) < 8)
                orangeInside = true;
        }
    }
    EXPECT_TRUE(orangeInside);
    EXPECT_FALSE(paintedOutside);
}

TEST(StatusPillTest, TextsAndTooltipsFollowTheSettings)
{
    // The two numbers bound the "older" range, and the tooltip quotes them as 7–21 days.
    const ActivitySettings settings(7, 21, ActivitySource::gitActivity);
    StatusPill pill(ActivityStatus::older, settings);
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Older"));
    EXPECT_TRUE(pill.toolTip().contains(QStringLiteral("7–21 days ago")));
    // One call replaces status and settings together: the tooltip now quotes the new upper limit
    // of 30 and speaks of file changes, because the source changed too.
    pill.setStatus(ActivityStatus::inactive, ActivitySettings(10, 30, ActivitySource::fileModification));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Inactive"));
    EXPECT_TRUE(pill.toolTip().contains(QStringLiteral("Last file change more than 30 days ago")));
    EXPECT_EQ(StatusPill::text(ActivityStatus::active), QStringLiteral("Active"));
}

} // namespace
} // namespace quarnel
