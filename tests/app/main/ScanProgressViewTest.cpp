#include "app/main/ScanProgressView.h"

#include "tests/app/main/MainWindowTestSupport.h"

namespace quarnel
{
namespace
{

using namespace test;

TEST(ScanProgressTextTest, StartingDiscoveringAndMeasuring)
{
    EXPECT_EQ(ScanProgressView::text(ScanState::scanning()), QStringLiteral("Starting…"));
    EXPECT_EQ(ScanProgressView::help(ScanState::scanning()), QString());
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
    const std::string longPath = fixture.root() + "/" + std::string(400, 'a');
    ASSERT_TRUE(deliver(scan, progressEvent(ScanProgress{ScanProgress::Discovering{}, 99, 4, longPath})));
    steady += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, progressEvent(ScanProgress{ScanProgress::Discovering{}, 120, 5, longPath})));
    settleViews();
    EXPECT_EQ(view.shownText(), QStringLiteral("5 projects · 120 folders"));
    EXPECT_EQ(view.toolTip(), plainToolTip(QString::fromStdString(longPath)));
    EXPECT_EQ(view.width(), ScanProgressView::contentWidth + 2 * ScanProgressView::sideMargin);
    model->scans().cancelScan();
}

} // namespace
} // namespace quarnel
