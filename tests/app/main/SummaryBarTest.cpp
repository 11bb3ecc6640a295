#include "app/main/SummaryBar.h"

#include "tests/app/main/MainWindowTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quarnel
{
namespace
{

using namespace test;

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
    SummaryBar &makeBar()
    {
        bar = std::make_unique<SummaryBar>(*model);
        bar->resize(900, 60);
        bar->show();
        settleViews();
        return *bar;
    }

    std::unique_ptr<SummaryBar> bar;
};

TEST_F(SummaryBarTest, BeforeTheFirstScan)
{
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

    model->startScan();
    settleViews();
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanning…"));
    EXPECT_EQ(bar->cleanupButton()->toolTip(), plainToolTip(QStringLiteral("Available when the scan finishes")));
    model->cancelScan();
}

TEST_F(SummaryBarTest, AfterAScanWithSelectionDryRunAndTrash)
{
    const Project web = nodeProject("web", 3000);
    Project rust = makeProject(fixture.root() + "/engine",
        {Ecosystem::rust},
        {makeArtifact(fixture.root() + "/engine/target", "rust.target", 500)});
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

    model->toggleProjectSelection(web);
    settleViews();
    ASSERT_TRUE(bar->selectionLabel()->isVisible());
    EXPECT_EQ(bar->selectionLabel()->text(), QStringLiteral("1 selected · 3 KB"));
    EXPECT_TRUE(bar->cleanupButton()->isEnabled());
    EXPECT_TRUE(bar->cleanupButton()->toolTip().isEmpty());
    EXPECT_EQ(bar->ecosystemBar()->toolTip(), plainToolTip(QStringLiteral("Show the summary of the checked items")));
    EXPECT_EQ(bar->ecosystemBar()->slices().size(), 2u) << "the selection does not change the bar";

    model->startScan();
    settleViews();
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanned 2 hours ago · Updating…"));
    EXPECT_FALSE(bar->cleanupButton()->isEnabled());
    model->cancelScan();

    model->editSettings([](AppSettings &settings) {
        settings.dryRun = true;
    });
    settleViews();
    EXPECT_EQ(bar->cleanupButton()->text(), QStringLiteral("Simulate Cleanup…"));
    EXPECT_EQ(bar->statusText(), QStringLiteral("Scanned 2 hours ago · Dry run is on"));

    QTest::mouseClick(bar->cleanupButton(), Qt::LeftButton);
    ASSERT_TRUE(model->pendingCleanup());
    model->setPendingCleanup(std::nullopt);

    QTest::mouseClick(bar->deselectButton(), Qt::LeftButton);
    settleViews();
    EXPECT_TRUE(model->selectedArtifacts().empty());
    EXPECT_FALSE(bar->selectionLabel()->isVisible());
}

TEST_F(SummaryBarTest, DryRunBeforeAnyScanStartsWithItsDot)
{
    AppSettings settings = fixture.settingsWithRoot();
    settings.dryRun = true;
    start(settings, {}, std::nullopt);
    makeBar();
    EXPECT_EQ(bar->statusText(), QStringLiteral("· Dry run is on"));
}

TEST_F(SummaryBarTest, SelectionOutsideThePlanCountsNowhere)
{
    const Project web = nodeProject("web", 3000);
    start({web});
    makeBar();
    model->toggleProjectSelection(web);
    model->editSettings([](AppSettings &settings) {
        settings.disabledCategories.insert(RuleCategory::nodeDependencies);
    });
    settleViews();
    EXPECT_FALSE(model->selectedArtifacts().empty());
    EXPECT_FALSE(bar->selectionLabel()->isVisible());
    EXPECT_FALSE(bar->cleanupButton()->isEnabled());
    EXPECT_EQ(bar->cleanupButton()->toolTip(), plainToolTip(QStringLiteral("Select items to clean up")));
}

TEST_F(SummaryBarTest, StackedBarBringsBackTheOverview)
{
    const Project web = nodeProject("web", 3000);
    start({web});
    makeBar();
    model->setFocusedProjectID(web.path);
    bar->ecosystemBar()->click();
    EXPECT_FALSE(model->focusedProjectID());
}

} // namespace
} // namespace quarnel
