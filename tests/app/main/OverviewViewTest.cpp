/*
 * Puts an OverviewView on top of a running AppModel and checks what it shows: labels, rows and
 * visible sections, found by object name. Data enters through the model, either at start or later
 * through AppModelTestAccess and the browse state, and the view is expected to follow. A change is
 * followed by settleEvents before the view is read again, so that a refresh still waiting in the
 * event loop has run. Clicks travel the other way: a row or button changes the browse state, and
 * the test reads the outcome from the model.
 */
#include "app/main/OverviewView.h"

#include "app/main/BarRow.h"
#include "app/main/EcosystemLegendRow.h"
#include "app/main/StackedBar.h"
#include "app/ui/TextSafety.h"
#include "tests/app/main/MainTestSupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Supplies three projects that differ in ecosystem, size and idle time, and a way to show the view
// on a model. The view is not a member, because a test chooses its scope and sometimes changes the
// model before the view is built.
class OverviewViewTest : public testing::Test
{
protected:
    /// web: node_modules 4 MB and .next 1 MB, active; engine: target 2 MB, older; tool: .venv 100 bytes, inactive.
    std::vector<Project> projects() const
    {
        // The last argument of makeProject is the idle time in days; 1, 10 and 100 put one project
        // in each activity status. The sizes add up to 7'000'100 bytes, of which 5'000'000 are
        // node, and the expected totals, shares and bar fractions below are worked out from them.
        return {
            makeProject(f.projectPath("web"),
                {Ecosystem::node},
                {makeArtifact(f.artifactPath("web", ".next"), "node.next", 1'000'000),
                    makeArtifact(f.artifactPath("web", "node_modules"), "node.node_modules", 4'000'000)},
                1),
            makeProject(f.projectPath("engine"),
                {Ecosystem::rust},
                {makeArtifact(f.artifactPath("engine", "target"), "rust.target", 2'000'000)},
                10),
            makeProject(f.projectPath("tool"),
                {Ecosystem::python},
                {makeArtifact(f.artifactPath("tool", ".venv"), "python.venv", 100)},
                100),
        };
    }

    // The view keeps following the model it was built from, so a caller holds the result in a
    // local variable, which goes away before the fixture does.
    std::unique_ptr<OverviewView> show(AppModel &model, BreakdownScope scope)
    {
        auto view =
            std::make_unique<OverviewView>(model.locations(), model.browse(), model.totals(), model.scans(), scope);
        // A fixed size and a real show give the rows positions; the tests that compare y() for the
        // sort order depend on that layout.
        view->resize(320, 900);
        view->show();
        settleEvents();
        return view;
    }

    InspectorFixture f;
};

// Row names join a section and a key, as in categoryRow-rustBuildOutput, activityRow-older or
// projectRow-web, so one lookup serves all three kinds of bar row. Legend rows are another type
// and are looked up directly.
BarRow *barRow(const QWidget &view, const char *name)
{
    return child<BarRow>(view, name);
}

TEST_F(OverviewViewTest, BeforeAnyScanItInvitesAScan)
{
    AppModel &model = f.startWithoutScan();
    auto view = show(model, BreakdownScope::all);
    EXPECT_EQ(labelText(*view, "overviewCaption"), "Reclaimable");
    // The expected figure goes through ByteFormat too, so the test pins the amount and not how
    // zero bytes are spelled.
    EXPECT_EQ(labelText(*view, "overviewTotal"), QString::fromStdString(ByteFormat::string(0)));
    EXPECT_EQ(labelText(*view, "overviewSummary"), "across 0 projects");
    // Deselect All belongs to the selection scope and stays hidden here even though the rest of
    // the header is shown.
    EXPECT_FALSE(isShown(child(*view, "overviewDeselectAll"), *view));
    EXPECT_TRUE(isShown(child(*view, "overviewEmpty"), *view));
    EXPECT_EQ(labelText(*view, "overviewEmpty"), "Scan your locations to see where space can be reclaimed.");
    EXPECT_FALSE(isShown(child(*view, "byEcosystem"), *view));
    EXPECT_EQ(labelText(*view, "overviewFooter"),
        "Click an ecosystem or activity to filter the list. Select a project to see exactly what would be removed.");
}

TEST_F(OverviewViewTest, WhileAScanRunsItDoesNotAskForOne)
{
    AppModel &model = f.startWithoutScan();
    auto view = show(model, BreakdownScope::all);
    // The first scan has listed its projects but measured none: nothing to show yet, and nothing to ask for.
    std::vector<Project> unsized = projects();
    // Resetting the size makes an artifact unmeasured, which is not the same as measured at zero
    // bytes. The projects stay in the list, yet the summary counts none of them.
    for (Project &project : unsized) {
        for (Artifact &artifact : project.artifacts)
            artifact.size.reset();
    }
    // The scanning state is set before the projects, and events run only after both, so the view
    // is first checked with the two together.
    AppModelTestAccess::setScanState(model, ScanState::scanning(ScanProgress{ScanProgress::Sizing{0, 3}, 40, 3, {}}));
    AppModelTestAccess::setProjects(model, unsized);
    settleEvents();
    EXPECT_EQ(labelText(*view, "overviewSummary"), "across 0 projects");
    EXPECT_EQ(labelText(*view, "overviewEmpty"), "Sizes appear here as the scan measures your projects.");

    // Measured projects show at once, whatever the scan does next.
    AppModelTestAccess::setProjects(model, projects());
    settleEvents();
    // The state is still scanning at this point: the hint depends on whether there is anything
    // measured to show, not on the scan having ended.
    EXPECT_FALSE(isShown(child(*view, "overviewEmpty"), *view));
    EXPECT_EQ(labelText(*view, "overviewSummary"), "across 3 projects");

    // A scan that stops before any measurement leaves the invitation as it was.
    AppModelTestAccess::setProjects(model, unsized);
    AppModelTestAccess::setScanState(model, ScanState::idle());
    settleEvents();
    EXPECT_EQ(labelText(*view, "overviewEmpty"), "Scan your locations to see where space can be reclaimed.");
}

TEST_F(OverviewViewTest, WithEveryCategoryThatHoldsArtifactsDisabledNothingIsReclaimable)
{
    AppSettings settings = f.settings();
    // These four categories cover every artifact in projects(): node_modules, .next, target and
    // .venv. Leaving one out would keep its project in the summary.
    settings.disabledCategories = {RuleCategory::nodeDependencies,
        RuleCategory::nodeBuildCaches,
        RuleCategory::rustBuildOutput,
        RuleCategory::pythonVirtualEnvs};
    AppModel &model = f.start(projects(), settings);
    auto view = show(model, BreakdownScope::all);
    // There are measured projects this time, so the text blames the rules instead of inviting a
    // scan or promising sizes.
    EXPECT_EQ(labelText(*view, "overviewEmpty"), "Nothing to reclaim with the enabled cleanup rules.");
    EXPECT_FALSE(isShown(child(*view, "byEcosystem"), *view));
    EXPECT_FALSE(isShown(child(*view, "byActivity"), *view));
    EXPECT_EQ(labelText(*view, "overviewSummary"), "across 0 projects");

    // Enabling one again brings the sections back in place.
    AppModelTestAccess::editSettings(model, [](AppSettings &edited) {
        // With only the Rust category back, engine's target is the one artifact that counts, which
        // also checks the singular "1 project".
        edited.disabledCategories.erase(RuleCategory::rustBuildOutput);
    });
    settleEvents();
    EXPECT_FALSE(isShown(child(*view, "overviewEmpty"), *view));
    EXPECT_TRUE(isShown(child(*view, "byEcosystem"), *view));
    EXPECT_EQ(labelText(*view, "overviewSummary"), "across 1 project");
}

TEST_F(OverviewViewTest, AllScopeShowsTheTotalAndTheThreeBreakdowns)
{
    AppModel &model = f.start(projects());
    auto view = show(model, BreakdownScope::all);
    // 4'000'000 + 1'000'000 + 2'000'000 + 100 = 7'000'100 bytes.
    EXPECT_EQ(labelText(*view, "overviewTotal"), QString::fromStdString(ByteFormat::string(7'000'100)));
    EXPECT_EQ(labelText(*view, "overviewSummary"), "across 3 projects");
    EXPECT_FALSE(isShown(child(*view, "byProject"), *view));

    auto *bar = child<EcosystemStackedBar>(*view, "overviewEcosystemBar");
    ASSERT_NE(bar, nullptr);
    // The bar has an order of its own, not the order by size: python's 100 bytes stand between
    // rust and node. Node's two artifacts are merged into one segment of 5'000'000.
    const std::vector<EcosystemStackedBar::Segment> segments = {
        {Ecosystem::rust, 2'000'000}, {Ecosystem::python, 100}, {Ecosystem::node, 5'000'000}};
    EXPECT_EQ(bar->shownSegments(), segments);

    // Legend: largest first, with shares; the 100-byte share is never shown as nothing.
    auto *node = child<EcosystemLegendRow>(*view, "legendRow-node");
    auto *python = child<EcosystemLegendRow>(*view, "legendRow-python");
    ASSERT_TRUE(node && python);
    // 5'000'000 of 7'000'100 is 71.4 percent, shown as 71%. Python's 100 bytes are about 0.001
    // percent, which plain rounding would show as 0%.
    EXPECT_EQ(node->percentageText(), "71%");
    EXPECT_EQ(python->percentageText(), "<1%");
    EXPECT_EQ(node->toolTip(), plainToolTip(QStringLiteral("Show only Node projects")));
    EXPECT_LT(node->y(), child<EcosystemLegendRow>(*view, "legendRow-rust")->y());
    EXPECT_LT(child<EcosystemLegendRow>(*view, "legendRow-rust")->y(), python->y());

    // Categories: inert rows, the largest bar full, tooltips from the categories.
    BarRow *dependencies = barRow(*view, "categoryRow-nodeDependencies");
    BarRow *caches = barRow(*view, "categoryRow-nodeBuildCaches");
    ASSERT_TRUE(dependencies && caches);
    // A bar is measured against the largest row of its section, not against the total:
    // node_modules with 4 MB fills it, and .next with 1 MB gets 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(dependencies->content().fraction, 1);
    EXPECT_DOUBLE_EQ(caches->content().fraction, 0.25);
    EXPECT_FALSE(dependencies->content().hasAction);
    EXPECT_EQ(dependencies->content().label, QString::fromUtf8(title(RuleCategory::nodeDependencies).data()));
    EXPECT_EQ(dependencies->content().help, QString::fromUtf8(summary(RuleCategory::nodeDependencies).data()));
}

TEST_F(OverviewViewTest, ActivityRowsToggleTheFilterAndKeepEmptyStatuses)
{
    std::vector<Project> list = projects();
    list.pop_back(); // no inactive project any more
    AppModel &model = f.start(list);
    auto view = show(model, BreakdownScope::all);

    BarRow *active = barRow(*view, "activityRow-active");
    BarRow *older = barRow(*view, "activityRow-older");
    BarRow *inactive = barRow(*view, "activityRow-inactive");
    // The inactive row must exist although no project has that status; a missing row would end the
    // test here.
    ASSERT_TRUE(active && older && inactive);
    EXPECT_EQ(inactive->content().label, "Inactive");
    EXPECT_EQ(inactive->content().symbol, "moon.zzz");
    EXPECT_EQ(inactive->content().bytes, 0);
    // Zero bytes must give no bar at all, not a minimum sliver, in the 200 available.
    EXPECT_EQ(BarRow::barWidth(inactive->content().bytes, inactive->content().fraction, 200), 0);
    EXPECT_DOUBLE_EQ(active->content().fraction, 1);
    // The active project holds 5 MB and the older one 2 MB, so 2 / 5 = 0.4 of the longest bar.
    EXPECT_DOUBLE_EQ(older->content().fraction, 0.4);
    EXPECT_EQ(active->content().help,
        QString::fromStdString(rangeDescription(ActivityStatus::active, model.locations().settings().activity)));

    // Three clicks cover the whole toggle: older sets the filter, active replaces it without
    // passing through "all", and active again clears it.
    older->click();
    settleEvents();
    EXPECT_EQ(model.browse().activityFilter(), ActivityFilter::status(ActivityStatus::older));
    EXPECT_TRUE(older->content().isFiltered);
    EXPECT_FALSE(active->content().isFiltered);
    active->click();
    settleEvents();
    EXPECT_EQ(model.browse().activityFilter(), ActivityFilter::status(ActivityStatus::active));
    active->click();
    settleEvents();
    EXPECT_EQ(model.browse().activityFilter(), ActivityFilter::all());
    // The same row widgets throughout: updated in place.
    EXPECT_EQ(barRow(*view, "activityRow-active"), active);
}

TEST_F(OverviewViewTest, LegendRowsToggleAndSwitchTheEcosystemFilter)
{
    AppModel &model = f.start(projects());
    // No legend row stands for the unsupported filter, so the first click must replace a filter
    // that came from elsewhere and not mistake it for its own.
    model.browse().setEcosystemFilter(EcosystemFilter::unsupported());
    auto view = show(model, BreakdownScope::all);
    auto *rust = child<EcosystemLegendRow>(*view, "legendRow-rust");
    ASSERT_NE(rust, nullptr);

    rust->click();
    settleEvents();
    EXPECT_EQ(model.browse().ecosystemFilter(), EcosystemFilter::ecosystem(Ecosystem::rust));
    EXPECT_TRUE(rust->isFiltered());
    // The tooltip names what the next click does, so it changes as soon as the row is the filtered
    // one.
    EXPECT_EQ(rust->toolTip(), plainToolTip(QStringLiteral("Show all ecosystems")));

    auto *node = child<EcosystemLegendRow>(*view, "legendRow-node");
    node->click();
    settleEvents();
    EXPECT_EQ(model.browse().ecosystemFilter(), EcosystemFilter::ecosystem(Ecosystem::node));
    EXPECT_FALSE(rust->isFiltered());

    node->click();
    settleEvents();
    // An absent value means no ecosystem filter, whereas the activity filter has an explicit
    // "all".
    EXPECT_EQ(model.browse().ecosystemFilter(), std::nullopt);
}

TEST_F(OverviewViewTest, CategoryRowsDoNothing)
{
    AppModel &model = f.start(projects());
    auto view = show(model, BreakdownScope::all);
    BarRow *row = barRow(*view, "categoryRow-rustBuildOutput");
    ASSERT_NE(row, nullptr);
    row->click();
    settleEvents();
    // The three browse values a click on other rows can change must all keep their starting state.
    EXPECT_EQ(model.browse().activityFilter(), ActivityFilter::all());
    EXPECT_EQ(model.browse().ecosystemFilter(), std::nullopt);
    EXPECT_EQ(model.browse().focusedProjectID(), std::nullopt);
    // Without a focus policy the row cannot be reached by keyboard either, so it does not look
    // operable.
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
}

// A figure as the summary shows it: its number and unit held together by a no-break space.
QString unbroken(const std::string &figure)
{
    return QString::fromStdString(figure).replace(u' ', QChar(0x00A0));
}

TEST_F(OverviewViewTest, SelectionScopeSummarisesTheCheckedItemsAndListsTheirProjects)
{
    AppModel &model = f.start(projects());
    // This item is checked before the view exists, so the first build has to read the selection;
    // the two checked further down test the update of a view already on screen.
    model.browse().setArtifactSelected(f.artifactPath("engine", "target"), true);
    auto view = show(model, BreakdownScope::selection);
    EXPECT_EQ(labelText(*view, "overviewCaption"), "Selected");
    EXPECT_TRUE(isShown(child(*view, "overviewDeselectAll"), *view));
    EXPECT_EQ(labelText(*view, "overviewTotal"), QString::fromStdString(ByteFormat::string(2'000'000)));
    // Only the figure has its spaces replaced; the words around it keep plain spaces, where the
    // line may still wrap. The amount after "of" is everything reclaimable, so it stays the same
    // as more items are checked.
    EXPECT_EQ(labelText(*view, "overviewSummary"),
        QStringLiteral("1 item in 1 project · of ") + unbroken(ByteFormat::string(7'000'100))
            + QStringLiteral(" reclaimable"));
    EXPECT_EQ(labelText(*view, "overviewFooter"), "Click a project to see exactly what is checked in it.");

    model.browse().setArtifactSelected(f.artifactPath("web", ".next"), true);
    model.browse().setArtifactSelected(f.artifactPath("web", "node_modules"), true);
    settleEvents();
    // Both of web's artifacts are checked, so three items come from two projects.
    EXPECT_EQ(labelText(*view, "overviewSummary"),
        QStringLiteral("3 items in 2 projects · of ") + unbroken(ByteFormat::string(7'000'100))
            + QStringLiteral(" reclaimable"));

    ASSERT_TRUE(isShown(child(*view, "byProject"), *view));
    BarRow *first = barRow(*view, "projectRow-web");
    BarRow *second = barRow(*view, "projectRow-engine");
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->y(), second->y()); // largest first
    EXPECT_EQ(first->content().label, "web");
    EXPECT_EQ(second->content().label, "engine");
    // The fractions use checked bytes only: engine has 2 MB against web's 5 MB, hence 0.4.
    EXPECT_DOUBLE_EQ(second->content().fraction, 0.4);
    EXPECT_EQ(first->content().help, QString::fromStdString(PathUtil::abbreviatingWithTilde(f.projectPath("web"))));
    EXPECT_TRUE(first->content().help.startsWith(QStringLiteral("~/")));

    second->click();
    settleEvents();
    EXPECT_EQ(model.browse().focusedProjectID(), f.projectPath("engine"));

    // The main window switches the scope when the selection empties; the same view follows.
    view->setScope(BreakdownScope::all);
    // The three items are still checked, so what is shown follows the scope and not the selection
    // itself.
    settleEvents();
    EXPECT_EQ(labelText(*view, "overviewCaption"), "Reclaimable");
    EXPECT_FALSE(isShown(child(*view, "byProject"), *view));
    EXPECT_FALSE(isShown(child(*view, "overviewDeselectAll"), *view));
    view->setScope(BreakdownScope::selection);
    settleEvents();

    child<QAbstractButton>(*view, "overviewDeselectAll")->click();
    // Read without settling first: the click has to clear the selection before it returns.
    EXPECT_TRUE(model.browse().selectedArtifacts().empty());
}

TEST_F(OverviewViewTest, CheckedButUnsizedItemsLeaveNothingToReclaim)
{
    std::vector<Project> list = {makeProject(f.projectPath("web"),
        {Ecosystem::node},
        {makeArtifact(f.artifactPath("web", "node_modules"), "node.node_modules")})};
    AppModel &model = f.start(list);
    model.browse().setArtifactSelected(f.artifactPath("web", "node_modules"), true);
    auto view = show(model, BreakdownScope::selection);
    EXPECT_EQ(labelText(*view, "overviewCaption"), "Selected");
    EXPECT_TRUE(isShown(child(*view, "overviewDeselectAll"), *view));
    EXPECT_EQ(labelText(*view, "overviewEmpty"), "Nothing to reclaim with the enabled cleanup rules.");
    EXPECT_FALSE(isShown(child(*view, "byProject"), *view));
}

TEST_F(OverviewViewTest, RefreshesKeepTheScrollPosition)
{
    std::vector<Project> list;
    for (int i = 0; i < 20; ++i) {
        std::string name = "p";
        name += std::to_string(i); // not "p" + …: GCC 12 warns falsely (-Wrestrict) on that concatenation
        // Sizes run from 1000 for p0 to 1019 for p19, so no two rows tie and p19 is the largest.
        list.push_back(makeProject(f.projectPath(name),
            {Ecosystem::node},
            {makeArtifact(f.artifactPath(name, "node_modules"), "node.node_modules", 1000 + i)}));
    }
    AppModel &model = f.start(list);
    for (const Project &project : list)
        model.browse().setArtifactSelected(project.artifacts.front().path, true);
    auto view = show(model, BreakdownScope::selection);
    view->resize(320, 300);
    settleEvents();
    QScrollBar *scroll = child<QScrollArea>(*view, "overviewScroll")->verticalScrollBar();
    // A scroll bar clamps its value to the maximum; with a shorter range the later comparison with
    // 100 would fail for the wrong reason.
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    BarRow *row = barRow(*view, "projectRow-p3");
    row->setFocus();

    // p19 is the first row, so unchecking it moves the others up. That is the hard case for
    // keeping the scroll value, the focus and the row widgets.
    model.browse().setArtifactSelected(list.back().artifacts.front().path, false);
    settleEvents();
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_EQ(barRow(*view, "projectRow-p3"), row);
    EXPECT_EQ(QApplication::focusWidget(), row);
    // findChildren also finds hidden widgets, so a count of 19 means the row is gone from the view
    // and not merely hidden.
    EXPECT_EQ(view->findChildren<BarRow *>(QRegularExpression(QStringLiteral("^projectRow-"))).size(), 19);
}

} // namespace
