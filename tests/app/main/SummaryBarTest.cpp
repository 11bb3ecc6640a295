/*
 * Drives a SummaryBar through the model it is bound to and checks what its labels, buttons and
 * ecosystem strip then show. A fixture test first calls start(), which sets up the model, and then
 * builds the bar from the model's parts. From there it changes the selection, scan, settings or
 * width, calls settleViews() so that the bar catches up, and reads the widgets. Status text, help
 * text and enabled state are checked as results of that shared model state, while the width tests
 * check which parts give way when room is short.
 */
#include "app/main/SummaryBar.h"

#include "app/main/StackedBar.h"
#include "app/ui/KitAccessibility.h"
#include "app/ui/ProminentButton.h"
#include "tests/app/main/MainWindowTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace quarnel
{
namespace
{

using namespace test;

// The three states passed to cleanupHelp(), and the one reason expected from them.
struct HelpCase {
    bool scanning;
    bool cleaning;
    bool planEmpty;
    const char *help;
};

class CleanupHelpTest : public testing::TestWithParam<HelpCase>
{
};

TEST_P(CleanupHelpTest, FirstReasonWins)
{
    const HelpCase &c = GetParam();
    EXPECT_EQ(SummaryBar::cleanupHelp(c.scanning, c.cleaning, c.planEmpty), QString::fromUtf8(c.help));
}

// The order is scan, then cleanup, then empty plan. The first row has all three at once and still
// expects the scan's text; the third has a cleanup and an empty plan and expects the cleanup's.
INSTANTIATE_TEST_SUITE_P(States,
    CleanupHelpTest,
    testing::Values(HelpCase{true, true, true, "Available when the scan finishes"},
        HelpCase{true, false, false, "Available when the scan finishes"},
        HelpCase{false, true, true, "A cleanup is in progress"},
        HelpCase{false, false, true, "Select items to clean up"},
        HelpCase{false, false, false, ""}));

class SummaryBarTest : public MainWindowTest
{
protected:
    // Call start() first: the bar is built from parts of the model. It is shown because the tests
    // ask isVisible(), which is false for children of a hidden window.
    SummaryBar &makeBar()
    {
        bar = std::make_unique<SummaryBar>(model->locations(),
            model->browse(),
            model->totals(),
            model->scans(),
            model->history(),
            model->cleanup(),
            model->clock());
        bar->resize(900, 60);
        bar->show();
        settleViews();
        return *bar;
    }

    // As a member of the derived fixture, the bar is destroyed before the base fixture's own
    // members.
    std::unique_ptr<SummaryBar> bar;
};

TEST_F(SummaryBarTest, BeforeTheFirstScan)
{
    // With nullopt as the time of the last scan, the status line has no "Scanned" part.
    start({}, std::nullopt);
    makeBar();
    EXPECT_TRUE(
        bar->totalsLabel()->text().contains(QStringLiteral("<b>0</b> projects scanned · <b>Zero KB</b> reclaimable")))
        << bar->totalsLabel()->text().toStdString();
    EXPECT_EQ(bar->statusText(), QString());
    EXPECT_FALSE(bar->ecosystemBar()->isVisible());
    EXPECT_FALSE(bar->cleanupButton()->isEnabled());
    EXPECT_EQ(bar->cleanupButton()->toolTip(), plainToolTip(QStringLiteral("Select items to clean up")));
    EXPECT_EQ(bar->cleanupButton()->text(), QStringLiteral("Move Selected Items to Trash…"));

    // With no earlier scan the line reads "Scanning…"; after an earlier one it reads "Updating…"
    // instead. The help changes too, although the plan is still empty, because a running scan is
    // the stronger reason.
    model->scans().startScan();
    settleViews();
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanning…"));
    EXPECT_EQ(bar->cleanupButton()->toolTip(), plainToolTip(QStringLiteral("Available when the scan finishes")));
    model->scans().cancelScan();
}

TEST_F(SummaryBarTest, AfterAScanWithSelectionDryRunAndTrash)
{
    const Project web = nodeProject("web", 3000);
    // 500 bytes here and 3000 in web make 3500, which the totals round to 4 KB.
    Project rust = makeProject(fixture.root() + "/engine",
        {Ecosystem::rust},
        {makeArtifact(fixture.root() + "/engine/target", "rust.target", 500)});
    // 7200 seconds before the test's clock is the "2 hours ago" expected below.
    start({web, rust}, testNow.addingSeconds(-7200));
    makeBar();
    EXPECT_TRUE(
        bar->totalsLabel()->text().contains(QStringLiteral("<b>2</b> projects scanned · <b>4 KB</b> reclaimable")))
        << bar->totalsLabel()->text().toStdString();
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanned 2 hours ago"));
    ASSERT_TRUE(bar->ecosystemBar()->isVisible());
    EXPECT_EQ(bar->ecosystemBar()->slices().size(), 2u);
    EXPECT_EQ(bar->ecosystemBar()->toolTip(), plainToolTip(QStringLiteral("Show the breakdown of reclaimable space")));
    EXPECT_FALSE(bar->selectionLabel()->isVisible());

    // Checking one project reveals the selection label with that project's 3000 bytes, while the
    // strip goes on showing both ecosystems.
    model->browse().toggleProjectSelection(web);
    settleViews();
    ASSERT_TRUE(bar->selectionLabel()->isVisible());
    EXPECT_EQ(bar->selectionLabel()->text(), QStringLiteral("1 selected · 3 KB"));
    EXPECT_TRUE(bar->cleanupButton()->isEnabled());
    EXPECT_TRUE(bar->cleanupButton()->toolTip().isEmpty());
    EXPECT_EQ(bar->ecosystemBar()->toolTip(), plainToolTip(QStringLiteral("Show the summary of the checked items")));
    EXPECT_EQ(bar->ecosystemBar()->slices().size(), 2u) << "the selection does not change the bar";

    model->scans().startScan();
    settleViews();
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanned 2 hours ago · Updating…"));
    // The selection is still there; the running scan alone disables the button.
    EXPECT_FALSE(bar->cleanupButton()->isEnabled());
    model->scans().cancelScan();

    // Dry run changes the button's title and adds a part to the status line. "Updating…" is gone
    // by then because the scan was cancelled.
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.dryRun = true;
    });
    settleViews();
    EXPECT_EQ(bar->cleanupButton()->text(), QStringLiteral("Simulate Cleanup…"));
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanned 2 hours ago · Dry run is on"));

    // The click leaves a pending cleanup in the model. It is cleared by hand so that the deselect
    // step starts without one.
    QTest::mouseClick(bar->cleanupButton(), Qt::LeftButton);
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    model->cleanup().setPendingCleanup(std::nullopt);

    QTest::mouseClick(bar->deselectButton(), Qt::LeftButton);
    settleViews();
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());
    EXPECT_FALSE(bar->selectionLabel()->isVisible());
}

TEST_F(SummaryBarTest, DryRunBeforeAnyScanStartsWithItsDot)
{
    AppSettings settings = fixture.settingsWithRoot();
    settings.dryRun = true;
    start(settings, {}, std::nullopt);
    makeBar();
    // The dot is part of the dry-run label's own text, so it stays even with nothing in front of
    // it.
    EXPECT_EQ(bar->statusText(), QStringLiteral("· Dry run is on"));
}

TEST_F(SummaryBarTest, SelectionOutsideThePlanCountsNowhere)
{
    const Project web = nodeProject("web", 3000);
    start({web});
    makeBar();
    // The project is checked while its category is still enabled. Disabling the category
    // afterwards keeps the selection in the browse model but takes it out of the plan, and the bar
    // goes by the plan: no label, a disabled button and the help for an empty plan.
    model->browse().toggleProjectSelection(web);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories.insert(RuleCategory::nodeDependencies);
    });
    settleViews();
    EXPECT_FALSE(model->browse().selectedArtifacts().empty());
    EXPECT_FALSE(bar->selectionLabel()->isVisible());
    EXPECT_FALSE(bar->cleanupButton()->isEnabled());
    EXPECT_EQ(bar->cleanupButton()->toolTip(), plainToolTip(QStringLiteral("Select items to clean up")));
}

TEST_F(SummaryBarTest, StackedBarBringsBackTheOverview)
{
    const Project web = nodeProject("web", 3000);
    start({web});
    makeBar();
    // A project must be focused first, or the click would have nothing to clear.
    model->browse().setFocusedProjectID(web.path);
    bar->ecosystemBar()->click();
    EXPECT_FALSE(model->browse().focusedProjectID());
}

TEST_F(SummaryBarTest, TheStatusLineIsShortenedWithAnEllipsisNotCutAndGetsItsRoomBack)
{
    AppSettings settings = fixture.settingsWithRoot();
    // Dry run, an earlier scan and a running one together give the status line all three of its
    // parts, the longest it gets in these tests.
    settings.dryRun = true;
    const Project web = nodeProject("project-with-a-long-name", 93'400'000);
    start(settings, {web}, testNow.addingSeconds(-7200));
    makeBar();
    model->browse().toggleProjectSelection(web);
    model->scans().startScan();
    settleViews();
    const QString whole = QStringLiteral("Scanned 2 hours ago · Updating… · Dry run is on");
    ASSERT_EQ(bar->statusText(), whole);
    // The three labels are measured against the widget that holds the first of them, since that is
    // the room the line has.
    auto *column = bar->findChild<QLabel *>(QStringLiteral("scannedLabel"))->parentWidget();
    const QLabel *labels[] = {bar->findChild<QLabel *>(QStringLiteral("scannedLabel")),
        bar->findChild<QLabel *>(QStringLiteral("updatingLabel")),
        bar->findChild<QLabel *>(QStringLiteral("dryRunLabel"))};

    // The least width, a middling one, and room to spare again.
    for (const int width : {bar->minimumContentWidth(), 760, 1600}) {
        SCOPED_TRACE(width);
        bar->resize(width, 60);
        settleViews();
        // Joins the texts as shown and finds where the last drawn one ends, in the column's
        // coordinates. Empty labels draw nothing, so they do not move the end.
        QString shown;
        int end = 0;
        for (const QLabel *label : labels) {
            shown += label->text();
            if (!label->text().isEmpty())
                end = label->mapTo(column, QPoint(label->fontMetrics().horizontalAdvance(label->text()), 0)).x();
        }
        EXPECT_LE(end, column->width()) << "the status line is drawn past its column: " << shown.toStdString();
        // statusText() keeps giving the whole line, however much of it the labels show.
        EXPECT_EQ(bar->statusText(), whole);
        // The 40 px are slack: shortening counts as needless just when the whole line would fit
        // with that much to spare.
        const bool fits = column->fontMetrics().horizontalAdvance(whole) + 40 <= column->width();
        if (shown == whole)
            continue;
        EXPECT_FALSE(fits) << "shortened with room for the whole line";
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        // chopped(1) takes off the ellipsis, and what is left must be the start of the whole line:
        // "Scanned 2 ho…" would pass as "Scanned 2 ho".
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        // A label that ends with the ellipsis must offer the whole line as its tooltip, so the
        // hidden part can still be read.
        const auto cut = std::ranges::find_if(labels, [](const QLabel *label) {
            return label->text().endsWith(QStringLiteral("…"));
        });
        ASSERT_NE(cut, std::end(labels));
        EXPECT_EQ((*cut)->toolTip(), plainToolTip(whole));
    }
    // This reads the labels as the last width, 1600, left them, so the widest case has to stay
    // last in the loop.
    EXPECT_EQ(labels[0]->text() + labels[1]->text() + labels[2]->text(), whole) << "the room is given back";
    model->scans().cancelScan();
}

TEST_F(SummaryBarTest, OneProjectIsSingularAndEveryDotHasASpaceOnEitherSide)
{
    AppSettings settings = fixture.settingsWithRoot();
    settings.dryRun = true;
    start(settings, {nodeProject("web", 3000)}, testNow.addingSeconds(-7200));
    makeBar();
    EXPECT_TRUE(bar->totalsLabel()->text().contains(QStringLiteral("<b>1</b> project scanned · <b>3 KB</b>")))
        << bar->totalsLabel()->text().toStdString();

    model->scans().startScan();
    settleViews();
    auto *scanned = bar->findChild<QLabel *>(QStringLiteral("scannedLabel"));
    auto *updating = bar->findChild<QLabel *>(QStringLiteral("updatingLabel"));
    auto *dryRun = bar->findChild<QLabel *>(QStringLiteral("dryRunLabel"));
    // The labels are found by object name; a renamed one gives null and ends the test here, before
    // it is used.
    ASSERT_TRUE(scanned && updating && dryRun);

    // Each dot: the room drawn before it (from the end of what stands before it) equals the space after it.
    const struct {
        // The label whose text holds the dot.
        QLabel *label;
        // The widget in front of the dot. Its parent's coordinates are the ones used for
        // measuring.
        QWidget *before;
        // Where the content before the dot ends. For a label that is the end of its text, not of
        // its box; for the container it is right() + 1, because QRect::right() is the last pixel
        // inside: x 10 and width 50 give 59.
        int beforeEnd;
    } dots[] = {
        {updating, scanned, scanned->x() + scanned->fontMetrics().horizontalAdvance(scanned->text())},
        {dryRun, updating->parentWidget(), updating->parentWidget()->geometry().right() + 1},
    };

    for (const auto &dot : dots) {
        const QString text = dot.label->text();
        const qsizetype at = text.indexOf(QStringLiteral("·"));
        ASSERT_GE(at, 0) << text.toStdString();
        const QFontMetrics metrics = dot.label->fontMetrics();
        // Mapped to the same parent that beforeEnd is measured in; otherwise the two could not be
        // subtracted.
        const QPoint origin = dot.label->mapTo(dot.before->parentWidget(), QPoint(0, 0));
        const int dotX = origin.x() + metrics.horizontalAdvance(text.left(at));
        // Takes the two characters after the dot: " D" trims to one, as wanted, while "Dr" would
        // give two and a double space none.
        EXPECT_EQ(text.mid(at + 1, 2).trimmed().size(), 1) << "one space after the dot: " << text.toStdString();
        // Text widths are rounded to whole pixels, so one pixel of difference is allowed.
        EXPECT_NEAR(dotX - dot.beforeEnd, metrics.horizontalAdvance(QLatin1Char(' ')), 1) << text.toStdString();
    }
    model->scans().cancelScan();
}

TEST_F(SummaryBarTest, CleanupButtonIsProminentAndWholeInTheNarrowestDetailColumn)
{
    const Project web = nodeProject("web", 3000);
    start({web, nodeProject("api", 2000)});
    makeBar();
    model->browse().toggleProjectSelection(web);
    settleViews();
    // The detail column of the smallest main window: 1140 less the sidebar's 220 and the inspector's 380.
    bar->resize(540, bar->sizeHint().height());
    settleViews();
    QPushButton *cleanup = bar->cleanupButton();
    EXPECT_TRUE(isProminent(cleanup));
    // At least the size hint, so the title is not squeezed even in the narrow column.
    EXPECT_GE(cleanup->width(), cleanup->sizeHint().width());
    EXPECT_LE(cleanup->geometry().right(), bar->width() - 16) << "inside the bar's right margin";
    EXPECT_GE(bar->deselectButton()->x(), bar->selectionLabel()->geometry().right()) << "nothing overlaps";
    EXPECT_GE(cleanup->x(), bar->deselectButton()->geometry().right());
    EXPECT_FALSE(bar->ecosystemBar()->isVisible()) << "the strip gives way first";

    // Widening the same bar again shows that hiding the strip is not permanent.
    bar->resize(1100, bar->sizeHint().height());
    settleViews();
    EXPECT_TRUE(bar->ecosystemBar()->isVisible()) << "with room it is back";
    EXPECT_LE(cleanup->geometry().right(), bar->width() - 16);
}

TEST_F(SummaryBarTest, TotalsStayWholeAndTheActionsMoveBelowThemWhereTheRowIsShort)
{
    // Figures as wide as they come: a three-digit count and a size of several hundred gigabytes, three checked.
    std::vector<Project> projects;
    // 120 projects of 7.4 GB make 888 GB. Adding i gives each project a size of its own.
    for (int i = 0; i < 120; ++i)
        projects.push_back(nodeProject("project-" + std::to_string(i), 7'400'000'000 + i));
    start(projects);
    makeBar();
    for (int i = 0; i < 3; ++i)
        model->browse().toggleProjectSelection(projects[static_cast<std::size_t>(i)]);
    settleViews();
    QLabel *totals = bar->totalsLabel();
    // The accessible name carries the figures without the bold tags of text(), so it can be
    // measured as plain text below.
    const QString whole = totals->accessibleName();
    ASSERT_TRUE(whole.startsWith(QStringLiteral("120 projects scanned · "))) << whole.toStdString();
    QPushButton *cleanup = bar->cleanupButton();
    QPushButton *deselect = bar->deselectButton();

    // The widths at which the actions are expected below the totals, and one with room for a
    // single row.
    const struct {
        int width;
        bool wrapped;
    } cases[] = {{bar->minimumContentWidth(), true}, {640, true}, {1400, false}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        bar->resize(c.width, bar->sizeHint().height());
        settleViews();
        // Wrapping changes the height the bar asks for. The first resize settles whether it wraps,
        // and the second gives it the height that fits that state.
        bar->resize(c.width, bar->sizeHint().height());
        settleViews();
        EXPECT_EQ(bar->isWrapped(), c.wrapped);
        EXPECT_FALSE(totals->text().contains(QStringLiteral("…"))) << totals->text().toStdString();
        EXPECT_GE(totals->width(), QFontMetrics(totals->font()).horizontalAdvance(whole)) << "the figures are cut";
        // The element type is spelled out because a label and buttons have different pointer
        // types, from which none could be deduced.
        for (QWidget *control : std::initializer_list<QWidget *>{bar->selectionLabel(), deselect, cleanup}) {
            EXPECT_TRUE(control->isVisible());
            EXPECT_GE(control->width(), control->sizeHint().width());
            // Both boxes are mapped to the bar, so they can be compared even where the widgets
            // have different parents.
            const QRect box(control->mapTo(bar.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(bar->rect().contains(box)) << "outside the bar";
            EXPECT_FALSE(box.intersects(QRect(totals->mapTo(bar.get(), QPoint(0, 0)), totals->size())))
                << "over the totals";
        }
        EXPECT_GE(cleanup->x(), deselect->geometry().right());
        if (c.wrapped) {
            // The top of the button must lie below the bottom edge of the totals.
            EXPECT_GT(
                cleanup->mapTo(bar.get(), QPoint(0, 0)).y(), totals->mapTo(bar.get(), QPoint(0, totals->height())).y());
        }
    }
}

TEST_F(SummaryBarTest, EcosystemStripIsTheSharedStackedBar)
{
    // A tiny Rust share next to a large Node one: still a segment of the minimum width, with its own tooltip.
    const Project web = nodeProject("web", 4'000'000'000);
    // By its bytes alone Rust would get about 0.000035 of the strip's 140 px, so a visible segment
    // can come from the minimum width alone.
    const Project engine = makeProject(fixture.root() + "/engine",
        {Ecosystem::rust},
        {makeArtifact(fixture.root() + "/engine/target", "rust.target", 1000)});
    start({web, engine});
    makeBar();
    // ecosystemBar() is a control around the stacked bar, which is looked up as its child.
    EcosystemStackedBar *stacked = bar->ecosystemBar()->findChild<EcosystemStackedBar *>();
    ASSERT_NE(stacked, nullptr);
    EXPECT_EQ(stacked->height(), 8);
    EXPECT_EQ(bar->ecosystemBar()->width(), 140);
    ASSERT_EQ(stacked->shownSegments().size(), 2u);
    const std::vector<QRectF> rects = stacked->segmentRects();
    EXPECT_EQ(stacked->shownSegments().front().ecosystem, Ecosystem::rust) << "the stacking order";
    EXPECT_GE(rects.front().width(), EcosystemStackedBar::minimumSegmentWidth(8) - 0.01);
    EXPECT_TRUE(stacked->segmentToolTip(stacked->shownSegments().front()).startsWith(QStringLiteral("Rust: ")));

    // Hovering the Rust segment dims the other; a press there still brings back the overview.
    QTest::mouseMove(stacked, rects.front().center().toPoint());
    settleViews();
    EXPECT_EQ(stacked->hovered(), std::optional<Ecosystem>(Ecosystem::rust));
    // Focus is set so that the click has an overview to bring back. The click goes to the inner
    // bar, so it passes just when the press gets through to the control around it.
    model->browse().setFocusedProjectID(web.path);
    QTest::mouseClick(stacked, Qt::LeftButton, {}, rects.back().center().toPoint());
    EXPECT_FALSE(model->browse().focusedProjectID());
}

TEST_F(SummaryBarTest, IsTheWindowsStatusBarForAssistiveToolsAndItsNameFollowsTheScan)
{
    installKitAccessibility();
    start({nodeProject("web", 5000)}, std::nullopt);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Built here and not with makeBar(), which would show the bar as a window of its own before it
    // is placed.
    bar = std::make_unique<SummaryBar>(model->locations(),
        model->browse(),
        model->totals(),
        model->scans(),
        model->history(),
        model->cleanup(),
        model->clock());
    // Made before it is placed, as the main view makes it: a window then, a status bar once placed.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(bar.get());
    layout->addWidget(bar.get());
    window.resize(900, 60);
    window.show();
    settleViews();
    // The interface was fetched before the bar had a parent, so its role has to follow the bar's
    // present place and not the one it was made in.
    EXPECT_EQ(accessible->role(), QAccessible::StatusBar);
    // With no status yet, the name is the totals alone, without the ". " that joins the two later.
    EXPECT_EQ(accessible->text(QAccessible::Name), bar->totalsLabel()->accessibleName());

    model->scans().startScan();
    settleViews();
    EXPECT_EQ(
        accessible->text(QAccessible::Name), bar->totalsLabel()->accessibleName() + QStringLiteral(". Scanning…"));
    // The scripted scan finishes when its event is delivered. The model then goes idle and the
    // status turns from "Scanning…" to "Scanned …", which the name must follow.
    ScriptedScan &scan = scanner.last();
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isIdle());
    EXPECT_TRUE(accessible->text(QAccessible::Name).endsWith(QStringLiteral(". ") + bar->statusText()))
        << accessible->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(bar->statusText().startsWith(QStringLiteral("Scanned "))) << bar->statusText().toStdString();
    // The window on the stack would delete its children, and the fixture's unique_ptr would then
    // delete the bar a second time. Taking it out of the window first leaves one owner.
    layout->removeWidget(bar.get());
    bar->setParent(nullptr);
}

// A desktop whose font grows while Quarnel runs: the button's title stays whole.
TEST_F(SummaryBarTest, TheCleanupButtonsTitleStaysWholeWhenTheFontChanges)
{
    start({nodeProject("web", 3000)});
    makeBar();
    QPushButton *cleanup = bar->cleanupButton();
    // Asks for more than 16 px beyond the text, so a title that just touches the button's edges
    // does not count as whole.
    const auto titleFits = [&] {
        return cleanup->width() > cleanup->fontMetrics().horizontalAdvance(cleanup->text()) + 16;
    };
    EXPECT_TRUE(titleFits());
    const QFont before = QApplication::font();
    QFont larger = before;
    // QFontInfo gives the size really used; QFont::pixelSize() is -1 when the font was set in
    // points. In whole numbers 13 becomes 19.
    larger.setPixelSize(QFontInfo(before).pixelSize() * 3 / 2);
    QApplication::setFont(larger);
    settleViews();
    // Shows that the button did take the larger font; without that, the check after it would prove
    // nothing.
    EXPECT_GT(cleanup->fontMetrics().height(), QFontMetrics(before).height());
    EXPECT_TRUE(titleFits()) << cleanup->width() << " for "
                             << cleanup->fontMetrics().horizontalAdvance(cleanup->text());
    // The font is set for the whole application, so the old one is put back for later tests. The
    // checks in between are EXPECTs, which do not end the test before this line.
    QApplication::setFont(before);
    settleViews();
    EXPECT_TRUE(titleFits());
}

} // namespace
} // namespace quarnel
