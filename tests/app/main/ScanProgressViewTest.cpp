/*
 * Checks how the state of a scan becomes the short text, the tooltip and the accessible value of
 * the progress view. The static functions are fed hand-built states and need neither widget nor
 * model. The fixture tests put a real view on the model's scans, start a scan, deliver scripted
 * events to it and read the view once it has settled, so that order matters. No finishing event is
 * delivered there, so those tests cancel the scan themselves.
 */
#include "app/main/ScanProgressView.h"

#include "tests/app/main/MainWindowTestSupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

namespace quarnel
{
namespace
{

using namespace test;

TEST(ScanProgressTextTest, StartingDiscoveringAndMeasuring)
{
    EXPECT_EQ(ScanProgressView::text(ScanState::scanning()), QStringLiteral("Starting…"));
    EXPECT_EQ(ScanProgressView::help(ScanState::scanning()), QString());
    // The values run phase, folders, projects, path, while the text puts the projects first: 3400
    // and 12 become "12 projects · 3400 folders". The path goes to the help, not to the text.
    ScanProgress discovering{ScanProgress::Discovering{}, 3400, 12, "/home/a/dev/x"};
    EXPECT_EQ(ScanProgressView::text(ScanState::scanning(discovering)), QStringLiteral("12 projects · 3400 folders"));
    EXPECT_EQ(ScanProgressView::help(ScanState::scanning(discovering)), QStringLiteral("/home/a/dev/x"));
    ScanProgress sizing{ScanProgress::Sizing{3, 40}, 3400, 40, "/home/a/dev/y"};
    EXPECT_EQ(ScanProgressView::text(ScanState::scanning(sizing)), QStringLiteral("Measuring 3/40"));
}

class ScanProgressViewTest : public MainWindowTest
{
};

TEST_F(ScanProgressViewTest, FollowsTheModelAndKeepsItsWidth)
{
    start({nodeProject("web")});
    ScanProgressView view(model->scans());
    view.show();
    model->scans().startScan();
    settleViews();
    EXPECT_EQ(view.shownText(), QStringLiteral("Starting…"));
    EXPECT_TRUE(view.toolTip().isEmpty());

    ScriptedScan &scan = scanner.last();
    // A folder name of 400 characters would stretch a view that laid the path out. It has to end
    // up in the tooltip while the width stays the content width plus both margins.
    const std::string longPath = fixture.root() + "/" + std::string(400, 'a');
    ASSERT_TRUE(deliver(scan, progressEvent(ScanProgress{ScanProgress::Discovering{}, 99, 4, longPath})));
    // Moves the test clock on so that the two events are a second apart. The view must end on the
    // second one, 5 and 120, not on 4 and 99.
    steady += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, progressEvent(ScanProgress{ScanProgress::Discovering{}, 120, 5, longPath})));
    settleViews();
    EXPECT_EQ(view.shownText(), QStringLiteral("5 projects · 120 folders"));
    EXPECT_EQ(view.toolTip(), plainToolTip(QString::fromStdString(longPath)));
    EXPECT_EQ(view.width(), ScanProgressView::contentWidth + 2 * ScanProgressView::sideMargin);
    model->scans().cancelScan();
}

TEST_F(ScanProgressViewTest, IsAProgressBarWithTheMeasuredProjectsAsItsValue)
{
    start({nodeProject("web")});
    ScanProgressView view(model->scans());
    view.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_TRUE(value);
    model->scans().startScan();
    settleViews();
    // Busy while the locations are walked: no range.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Starting…"));
    EXPECT_EQ(value->maximumValue().toLongLong(), 0);
    ScriptedScan &scan = scanner.last();
    ASSERT_TRUE(deliver(scan, progressEvent(ScanProgress{ScanProgress::Sizing{2, 40}, 3400, 40, "/x"})));
    steady += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, progressEvent(ScanProgress{ScanProgress::Sizing{3, 40}, 3400, 40, "/x"})));
    settleViews();
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Measuring 3/40"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Measuring 3/40"));
    EXPECT_EQ(value->minimumValue().toLongLong(), 0);
    EXPECT_EQ(value->currentValue().toLongLong(), 3);
    EXPECT_EQ(value->maximumValue().toLongLong(), 40);
    model->scans().cancelScan();
}

TEST(ScanProgressValueTest, StaysInItsRange)
{
    using Value = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(ScanProgressView::progressValue(ScanState::scanning()), Value(0, 0));
    EXPECT_EQ(ScanProgressView::progressValue(ScanState::scanning(ScanProgress{ScanProgress::Discovering{}, 9, 2, ""})),
        Value(0, 0));
    EXPECT_EQ(ScanProgressView::progressValue(ScanState::scanning(ScanProgress{ScanProgress::Sizing{0, 0}, 9, 0, ""})),
        Value(0, 0));
    // A count past its total is held at the total: 41 of 40 is reported as 40 of 40, so the value
    // doesn't exceed its maximum.
    EXPECT_EQ(
        ScanProgressView::progressValue(ScanState::scanning(ScanProgress{ScanProgress::Sizing{41, 40}, 9, 40, ""})),
        Value(40, 40));
}

} // namespace
} // namespace quarnel
