/*
 * Drives a real MainView over an AppModel on a temporary store, with scanning, folder choosing and
 * the clock faked, and checks what the window then shows. A test starts the model first, builds
 * the view on it, shows it and lets pending events run, because the view follows model changes
 * through queued refreshes. Input goes in either as clicks and keys on the widgets or as direct
 * calls on the model, and the result is read from the other side. Where a test replaces the model,
 * the view goes first, since it was built on a reference to it. The layout tests towards the end
 * measure widgets at several window sizes rather than comparing pictures.
 */
#include "app/main/MainView.h"

#include "app/main/ProjectTableView.h"
#include "app/main/ScanProgressView.h"
#include "app/main/SidebarRow.h"
#include "app/main/SidebarView.h"
#include "app/main/SummaryBar.h"
#include "app/main/UnreadableFoldersBanner.h"
#include "app/ui/AppFont.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/ProminentButton.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/main/MainWindowTestSupport.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace quarnel
{
namespace
{

using namespace test;

// One row of the table for the due check: an age counted back from `testNow`, and the expected
// answer. No age means that there was no last scan, and a negative age puts the last scan after
// `testNow`.
struct DueCase {
    std::optional<double> secondsAgo;
    bool due;
};

class ScanDueTest : public testing::TestWithParam<DueCase>
{
};

TEST_P(ScanDueTest, ScansWhenTheLastScanIsMissingOrOlderThanADay)
{
    const DueCase &c = GetParam();
    // The age is negated to go back in time: 86400 gives `testNow` minus one day, while -3600
    // gives one hour after `testNow`. The empty case has to pass through as an empty optional, not
    // as a date.
    const std::optional<Date> last =
        c.secondsAgo ? std::optional<Date>(testNow.addingSeconds(-*c.secondsAgo)) : std::nullopt;
    EXPECT_EQ(MainView::isScanDue(last, testNow), c.due);
}

// The pair 86400 and 86401 pins the limit: a scan exactly one day old is still fresh, and one
// second more makes it due. A date in the future counts as fresh too, so a clock that was set back
// does not start a scan.
INSTANTIATE_TEST_SUITE_P(Ages,
    ScanDueTest,
    testing::Values(DueCase{std::nullopt, true},
        DueCase{86400, false},
        DueCase{86401, true},
        DueCase{60, false},
        DueCase{-3600, false})); // a last scan in the future

// Zero takes the plural like every other count but 1, and 12000 is written without a group
// separator.
TEST(MainViewTextTest, SubtitleInflectsOneProjectOnly)
{
    EXPECT_EQ(MainView::subtitle(0), QStringLiteral("0 projects"));
    EXPECT_EQ(MainView::subtitle(1), QStringLiteral("1 project"));
    EXPECT_EQ(MainView::subtitle(2), QStringLiteral("2 projects"));
    EXPECT_EQ(MainView::subtitle(12000), QStringLiteral("12000 projects"));
}

// Adds the view to the window fixture. As a member of the derived class it is destroyed before the
// members of the base classes.
class MainViewTest : public MainWindowTest
{
protected:
    // Builds the view on the current model, so a test must have started or assigned `model`
    // before. The view is left hidden, which lets a test change the model or the size before the
    // first show. Assigning builds the new view before the old one goes; a test that swaps the
    // model therefore resets `view` itself.
    MainView &makeView(MainView::Services services)
    {
        view = std::make_unique<MainView>(*model, std::move(services));
        view->resize(MainView::minimumContentSize);
        return *view;
    }

    MainView &makeView() { return makeView(viewServices()); }

    std::unique_ptr<MainView> view;
};

// The table lays its rows out before the window repaints, so it is painted once, not again when its scroll bar
// learns of the new rows.
TEST_F(MainViewTest, AKeystrokePaintsTheTableOnce)
{
    // With 200 numbered names, "project-1" matches 1, 10 to 19 and 100 to 199, which is 111 rows,
    // and the other texts match all 200. The steps thus cover a shrinking list, a growing one and
    // one whose rows stay the same.
    std::vector<Project> projects;
    for (int i = 0; i < 200; ++i)
        projects.push_back(nodeProject("project-" + std::to_string(i), 100 + i));
    start(projects);
    makeView().show();
    settleViews();
    // A scroll area paints its content on the viewport, so the filter has to sit there; on the
    // table itself it would not see the rows being painted.
    QWidget *table = view->table()->viewport();

    // Counts paint events without taking them: the comparison adds 0 or 1, and returning false
    // lets the event go on to the viewport. The counter ends before the view does, which is fine
    // because Qt drops an event filter when its object is destroyed.
    struct PaintCounter : QObject {
        int paints = 0;

        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;

    table->installEventFilter(&counter);
    // Every text leaves more rows than the table shows, so that its scroll bar stays.
    for (const char *text : {"project-1", "project-", "project-1", "project", ""}) {
        SCOPED_TRACE(text);
        // Set back before the text changes, so that only the paints this text causes are counted.
        counter.paints = 0;
        model->browse().setSearchText(text);
        settleViews();
        EXPECT_EQ(counter.paints, 1);
    }
}

TEST_F(MainViewTest, ShowingTheViewScansOnlyWhenTheLastScanIsOlderThanADay)
{
    // The last scan is placed exactly 86400 seconds before the fixture's clock, on the fresh side
    // of the limit.
    start({nodeProject("web")}, testNow.addingSeconds(-86400));
    makeView().show();
    settleViews();
    EXPECT_EQ(scanner.count(), 0u) << "exactly a day old: no scan";
    // The view must be hidden first, because showing a visible widget again does nothing and would
    // not repeat the check.
    view->hide();

    // A second later the same check, run when the view comes on screen again, starts one.
    now = testNow.addingSeconds(1);
    // The clock was moved before this call, since the check reads it as the view is shown. The
    // last scan is now 86401 seconds old.
    view->show();
    settleViews();
    EXPECT_EQ(scanner.count(), 1u);
    EXPECT_TRUE(model->scans().scanState().isScanning());

    // A scan that runs already is left alone.
    view->hide();
    view->show();
    settleViews();
    // The date of the last scan is still too old here, as the running scan has not finished. Only
    // the scan state keeps a second one from starting.
    EXPECT_EQ(scanner.count(), 1u);
}

// Checked in the background, as the application does: the scan that is due waits for the locations' answers, and a
// refused location is never scanned.
TEST_F(MainViewTest, TheScanAtShowWaitsForTheLocationsChecksAndLeavesARefusedOneAlone)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        // The view goes before the model, because it was built on a reference to that model. Both
        // must be gone before the second round writes its own settings and starts over.
        view.reset();
        model.reset();
        AppSettings settings;
        // The home folder itself is the location that gets refused, while the fixture's scan
        // location is accepted. No last scan is saved, so a scan is due in both rounds.
        settings.scanRoots = {ScanRoot{refused ? fixture.home().home() : fixture.root(), std::nullopt}};
        fixture.store().save(settings);
        AppModelServices background = services();
        background.checkLocationsInBackground = true;
        // The answer waits until the window has shown and found no usable location, as on a loaded machine.
        const auto release = std::make_shared<std::atomic<bool>>(false);
        // Holds the location check back until the test releases it, for at most 500 waits of 10
        // ms, or 5 seconds, so a test that ends early cannot block it for good. The flag is shared
        // by value, so it lives as long as the hook, even after this round has ended.
        background.beforeLocationCheck = [release](const std::string &) {
            for (int wait = 0; wait < 500 && !release->load(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        model = std::make_unique<AppModel>(fixture.store(), background);
        // The scanner keeps counting across both rounds: the accepted round adds one, so the
        // refused round starts from 1. Comparing with this value keeps the rounds apart.
        const std::size_t before = scanner.count();
        makeView().show();
        settleViews();
        EXPECT_EQ(scanner.count(), before);
        EXPECT_TRUE(model->scans().scanState().isIdle());
        // Released only after the idle state was checked; earlier, the answer could arrive while
        // the window is still being shown and the waiting would go untested.
        release->store(true);
        ASSERT_TRUE(waitFor([&] {
            return !model->locations().awaitsLocationAnswers();
        }));
        settleViews();
        // The accepted location gets its scan although the view was shown before the answer came,
        // so the decision must be taken again when the answers arrive.
        EXPECT_EQ(scanner.count(), before + (refused ? 0u : 1u));
        if (refused) {
            EXPECT_TRUE(model->scans().scanState().isIdle());
            EXPECT_EQ(view->table()->emptyState()->title(), QStringLiteral("Not Scanned Yet"));
        }
    }
}

// Read in the background, as the application does: until the last scan is known the table says it is loading, and
// whether a scan is due is decided only with the loaded date.
TEST_F(MainViewTest, WhileTheLastScanLoadsTheTableSaysSoAndNoScanIsDecided)
{
    // The store is filled by hand instead of through `start`, because the service that loads in
    // the background has to be set before the model is built.
    fixture.store().save(fixture.settingsWithRoot());
    fixture.store().saveCachedScan(SettingsStore::CachedScan{testNow.addingSeconds(-3600), {nodeProject("web")}});
    AppModelServices background = services();
    background.loadLastScanInBackground = true;
    model = std::make_unique<AppModel>(fixture.store(), background);
    makeView().show();
    // Checked without settling first, since running events could already deliver the loaded scan
    // and end the state under test.
    ASSERT_TRUE(model->scans().isLoadingLastScan());
    ContentUnavailableView *empty = view->table()->emptyState();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("Loading Projects…"));

    ASSERT_TRUE(waitFor([&] {
        return !model->scans().isLoadingLastScan();
    }));
    settleViews();
    EXPECT_EQ(scanner.count(), 0u) << "an hour old: no scan, though no date was known when the window showed";
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(view->table()->tableModel()->rowCount(), 1);

    // An old last scan is due once known.
    view.reset();
    // Again the view before the model. The new scan is saved before the next model is built, so
    // that this model finds it in the store.
    model.reset();
    // Two days, 172800 seconds, is well past the limit of one day.
    fixture.store().saveCachedScan(SettingsStore::CachedScan{testNow.addingSeconds(-2 * 86400), {nodeProject("web")}});
    model = std::make_unique<AppModel>(fixture.store(), background);
    makeView().show();
    EXPECT_EQ(scanner.count(), 0u);
    // Waits for the scan itself, not for the end of loading, because the scan starts as a
    // consequence of the loaded date and may come a moment later.
    ASSERT_TRUE(waitFor([&] {
        return scanner.count() == 1;
    }));
    EXPECT_TRUE(model->scans().scanState().isScanning());
}

TEST_F(MainViewTest, NoLastScanAndNoUsableLocationLeavesScanInTheToolbar)
{
    AppSettings settings;
    settings.scanRoots = {ScanRoot{fixture.home().home(), std::nullopt}}; // refused: the home folder
    // With no projects and no last scan date a scan would be due, so only the lack of a usable
    // location keeps the scanner at 0.
    start(settings, {}, std::nullopt);
    makeView().show();
    settleViews();
    EXPECT_EQ(scanner.count(), 0u);
    EXPECT_TRUE(view->scanButton()->isVisible());
    EXPECT_FALSE(view->stopButton()->isVisible());
}

TEST_F(MainViewTest, ToolbarSwitchesBetweenScanAndStopWithProgress)
{
    start({nodeProject("web")});
    makeView().show();
    settleViews();
    EXPECT_TRUE(view->scanButton()->isVisible());
    EXPECT_TRUE(view->scanButton()->isEnabled());
    EXPECT_FALSE(view->progressView()->isVisible());
    EXPECT_EQ(view->scanButton()->toolTip(), plainToolTip(QStringLiteral("Scan all locations (Ctrl+R)")));
    EXPECT_EQ(view->historyButton()->toolTip(),
        plainToolTip(QStringLiteral("Cleanup history: put items back from the Trash (Ctrl+Y)")));

    // The click goes through the real button, and the fake scanner records the request. The scan
    // then stays open, as the test delivers no events for it.
    QTest::mouseClick(view->scanButton(), Qt::LeftButton);
    settleViews();
    ASSERT_EQ(scanner.count(), 1u);
    EXPECT_FALSE(view->scanButton()->isVisible());
    EXPECT_TRUE(view->stopButton()->isVisible());
    EXPECT_TRUE(view->progressView()->isVisible());
    EXPECT_EQ(view->stopButton()->toolTip(), plainToolTip(QStringLiteral("Stop scanning (Ctrl+.)")));
    // No scan event has arrived yet, so the progress shows its opening text.
    EXPECT_EQ(view->progressView()->shownText(), QStringLiteral("Starting…"));

    // Stopping leaves the model idle at once, without any closing event from the fake scan, and
    // the toolbar goes back to its first state.
    QTest::mouseClick(view->stopButton(), Qt::LeftButton);
    settleViews();
    EXPECT_TRUE(model->scans().scanState().isIdle());
    EXPECT_TRUE(view->scanButton()->isVisible());
    EXPECT_FALSE(view->progressView()->isVisible());
}

TEST_F(MainViewTest, HistoryOpensTheHistoryWindowOnceItHasAScene)
{
    start({nodeProject("web")});
    WindowRouter router;
    MainView::Services services = viewServices();
    // The router is handed over empty, so there is nothing for the History button to open and it
    // starts disabled.
    services.router = &router;
    makeView(std::move(services)).show();
    settleViews();
    EXPECT_FALSE(view->historyButton()->isEnabled());

    int opened = 0;
    // Registered after the window is on screen: the button has to notice the new scene by itself.
    // The maker counts its calls, so 1 shows that registering alone built nothing and that one
    // click built one window.
    router.registerScene(WindowID::history, WindowRouter::Scene{QStringLiteral("Cleanup History"), {}, false, [&] {
                                                                    ++opened;
                                                                    return new QWidget;
                                                                }});
    settleViews();
    ASSERT_TRUE(view->historyButton()->isEnabled());
    QTest::mouseClick(view->historyButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_NE(router.window(WindowID::history), nullptr);
    router.closeAll();
}

TEST_F(MainViewTest, SearchFieldFiltersAndTheSubtitleCountsTheRows)
{
    start({nodeProject("web"), nodeProject("api"), nodeProject("site")});
    makeView().show();
    settleViews();
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("3 projects"));
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("Filter projects"));

    // The model's text is checked before events run, but the subtitle only after: the filter text
    // is passed on at once, the shown rows follow in a later refresh.
    QTest::keyClicks(view->searchField(), QStringLiteral("web"));
    EXPECT_EQ(model->browse().searchText(), "web") << "each edit reaches the model at once";
    settleViews();
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("1 project"));

    // These keys are added to what the field already holds, so the filter becomes "webzzz", which
    // matches no project.
    QTest::keyClicks(view->searchField(), QStringLiteral("zzz"));
    settleViews();
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("0 projects"));

    // A change made elsewhere shows in the field.
    model->browse().setSearchText("");
    settleViews();
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(view->subtitleLabel()->text(), QStringLiteral("3 projects"));
}

TEST_F(MainViewTest, InspectorShowsTheFocusedProjectOrTheOverviewOfTheSelection)
{
    const Project web = nodeProject("web");
    start({web, nodeProject("api")});
    // Records each call of a maker in order. The final comparison therefore also catches a pane
    // that is built twice or built for a state that was only passed through.
    std::vector<std::string> made;
    MainView::Services services = viewServices();
    services.inspector.makeOverview = [&](AppModel &, BreakdownScope scope, QWidget *parent) {
        made.push_back(scope == BreakdownScope::all ? "overview all" : "overview selection");
        return new QLabel(QStringLiteral("overview"), parent);
    };
    services.inspector.makeProjectDetail = [&](AppModel &, QWidget *parent) {
        made.push_back("detail");
        return new QLabel(QStringLiteral("detail"), parent);
    };
    makeView(std::move(services)).show();
    settleViews();
    EXPECT_EQ(view->inspectorContent(), MainView::InspectorContent::overviewAll);

    model->browse().setFocusedProjectID(web.path);
    settleViews();
    EXPECT_EQ(view->inspectorContent(), MainView::InspectorContent::projectDetail);

    // The checkbox and the focus change together before events run. The view may go straight from
    // the detail to the overview of the selection, and `made` would show any stop in between.
    model->browse().toggleProjectSelection(web);
    model->browse().setFocusedProjectID(std::nullopt);
    settleViews();
    EXPECT_EQ(view->inspectorContent(), MainView::InspectorContent::overviewSelection);

    model->browse().clearSelection();
    settleViews();
    EXPECT_EQ(view->inspectorContent(), MainView::InspectorContent::overviewAll);
    EXPECT_EQ(made, (std::vector<std::string>{"overview all", "detail", "overview selection", "overview all"}));
}

TEST_F(MainViewTest, InspectorWithoutMakersShowsAPlainLabel)
{
    start({nodeProject("web")});
    makeView().show();
    settleViews();
    auto *label = qobject_cast<QLabel *>(view->inspectorView());
    ASSERT_NE(label, nullptr);
    // The fallback label must not interpret markup, and it must say something; its wording is left
    // open.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->text().isEmpty());
}

TEST_F(MainViewTest, InspectorColumnCannotCloseOrCollapseAndKeepsItsWidths)
{
    start({nodeProject("web")});
    makeView().show();
    settleViews();
    QSplitter *splitter = view->splitter();
    const int pane = splitter->indexOf(view->inspectorColumn());
    // The panes stand in the order sidebar, table, inspector, so the inspector has index 2. The
    // sizes below rely on this order.
    ASSERT_EQ(pane, 2);
    EXPECT_FALSE(splitter->isCollapsible(pane));
    EXPECT_EQ(view->inspectorColumn()->minimumWidth(), 320);
    EXPECT_EQ(view->inspectorColumn()->maximumWidth(), 560);
    EXPECT_EQ(view->sidebar()->minimumWidth(), 200);
    EXPECT_EQ(view->sidebar()->maximumWidth(), 300);

    // Dragging the divider all the way to the right stops at the minimum width.
    QList<int> sizes = splitter->sizes();
    // Gives the inspector nothing and its width to the middle pane, so the sum stays the same, as
    // when a divider is dragged. The splitter has to push back to the pane's minimum of 320.
    splitter->setSizes({sizes[0], sizes[1] + sizes[2], 0});
    EXPECT_GE(splitter->sizes()[2], 320);
    // Hiding it opens it again at once.
    view->inspectorColumn()->hide();
    settleViews();
    EXPECT_TRUE(view->inspectorColumn()->isVisible());
    // The middle column needs the wider of the table and the summary bar. The empty size stands
    // for no limit on the room, so this is the usual minimum and not one narrowed for a small
    // screen.
    EXPECT_EQ(view->minimumSize(),
        MainView::minimumsFor(
            std::max(view->table()->minimumTableWidth(), view->summaryBar()->minimumContentWidth()), QSize())
            .content);
}

TEST_F(MainViewTest, FolderChooserAddsAcceptedFoldersAndNamesTheRefusedOnes)
{
    start({nodeProject("web")});
    makeView().show();
    settleViews();
    QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("addLocationButton")), Qt::LeftButton);
    ASSERT_TRUE(chooser.isOpen());
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    // One answer holds both kinds of folder: the home folder, which is refused, and a new one,
    // which is accepted. A refused folder must not hold back the others.
    ASSERT_TRUE(chooser.answer({QString::fromStdString(fixture.home().home()), QString::fromStdString(other)}));
    settleViews();

    // The fixture's own location comes first and the accepted folder second. The size is asserted
    // before index 1 is read.
    ASSERT_EQ(model->locations().settings().scanRoots.size(), 2u);
    EXPECT_EQ(model->locations().settings().scanRoots[1].path, other);
    EXPECT_EQ(view->refusedLocations(), std::vector<std::string>{fixture.home().home()});
    QMessageBox *alert = view->refusedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Choose a Folder That Holds Projects"));
    // The home folder is named in its short form "~". The text looked for stops before the
    // apostrophe, so it does not depend on which character is used there.
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("~ wasn")));
    EXPECT_FALSE(alert->informativeText().contains(QStringLiteral("other")));

    // Closing the alert is what clears the list of refused folders.
    alert->button(QMessageBox::Ok)->click();
    settleViews();
    EXPECT_TRUE(view->refusedLocations().empty());

    // A cancelled chooser changes nothing and shows nothing.
    view->chooseLocations();
    // Cancelling also has to leave no alert behind, neither the one closed above nor an empty one.
    ASSERT_TRUE(chooser.cancel());
    settleViews();
    EXPECT_EQ(model->locations().settings().scanRoots.size(), 2u);
    EXPECT_EQ(view->refusedAlert(), nullptr);
}

TEST_F(MainViewTest, BannerStaysDismissedUntilTheUnreadableFoldersChange)
{
    start({nodeProject("web")});
    makeView().show();
    settleViews();
    EXPECT_FALSE(view->banner()->isVisible());

    const UnreadableFolder locked{fixture.root() + "/locked", 13};
    ScanSummary summary;
    summary.unreadableFolders = {locked};
    // Puts the summary into the model directly, without running a scan. The banner then follows as
    // it would for a real summary.
    AppModelTestAccess::setLastSummary(*model, summary);
    settleViews();
    ASSERT_TRUE(view->banner()->isVisible());
    EXPECT_FALSE(view->banner()->privacyButton()->isVisible()) << "this platform has no privacy pane";
    EXPECT_EQ(view->banner()->dismissButton()->accessibleName(), QStringLiteral("Dismiss"));

    QTest::mouseClick(view->banner()->dismissButton(), Qt::LeftButton);
    settleViews();
    EXPECT_FALSE(view->banner()->isVisible());
    // Asserted before the next line reads the value; an empty optional must not be dereferenced.
    ASSERT_TRUE(model->scans().dismissedUnreadableFolders());
    EXPECT_EQ(*model->scans().dismissedUnreadableFolders(), summary.unreadableFolders);

    // The same folders after another scan: still hidden.
    AppModelTestAccess::setLastSummary(*model, ScanSummary{});
    // The empty summary set just before stands between two equal ones. The dismissal has to
    // outlast it, since it is tied to the set of folders and not to one summary.
    AppModelTestAccess::setLastSummary(*model, summary);
    settleViews();
    EXPECT_FALSE(view->banner()->isVisible());

    // One more folder: shown again.
    summary.unreadableFolders.push_back(UnreadableFolder{fixture.root() + "/secret", 1});
    // The dismissed set held only the first folder, so the set of two no longer equals it and the
    // notice returns with both folders, one per line in the tool tip.
    AppModelTestAccess::setLastSummary(*model, summary);
    settleViews();
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_EQ(view->banner()->findChild<QWidget *>(QStringLiteral("unreadableFoldersCard"))->toolTip(),
        plainToolTip(QStringLiteral("~/dev/code/locked\n~/dev/code/secret")));

    // None: no notice, no banner.
    AppModelTestAccess::setLastSummary(*model, ScanSummary{});
    settleViews();
    EXPECT_FALSE(view->banner()->isVisible());
}

TEST_F(MainViewTest, BannerShowsFolderNamesVerbatim)
{
    start({nodeProject("web")});
    makeView().show();
    ScanSummary summary;
    // As rich text this name would lose its "<b>" and show a bold "x". The check for the literal
    // tag only makes sense together with the plain text format.
    summary.unreadableFolders = {UnreadableFolder{fixture.root() + "/<b>x", 13}};
    AppModelTestAccess::setLastSummary(*model, summary);
    settleViews();
    QLabel *message = view->banner()->messageLabel();
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_TRUE(message->text().contains(QStringLiteral("<b>x")));
}

TEST_F(MainViewTest, SelectionFocusScrollAndKeyboardFocusSurviveABatchOfScanResults)
{
    std::vector<Project> projects;
    // Sizes run from 1000 to 1059, so no two projects are equal and the order by size is fixed.
    // Sixty rows give the table something to scroll.
    for (int i = 0; i < 60; ++i)
        projects.push_back(nodeProject(QStringLiteral("p%1").arg(i).toStdString(), 1000 + i));
    start(projects);
    makeView().show();
    settleViews();
    ProjectTableView *table = view->table();
    const Project &focused = projects[20];
    const Project &checked = projects[40];
    // The focused project and the checked one differ on purpose: the two states are kept apart,
    // and mixing them up would show below.
    model->browse().setFocusedProjectID(focused.path);
    model->browse().toggleProjectSelection(checked);
    settleViews();
    table->setFocus();
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    const int scroll = table->verticalScrollBar()->value();
    // At position 0 the later comparison would hold even if the table had jumped back to the top.
    ASSERT_GT(scroll, 0);

    // A scan delivers a new batch: every project, sizes changed but order kept.
    ScriptedScan &scan = (model->scans().startScan(), scanner.last());
    std::vector<Project> discovered = projects;
    for (Project &project : discovered)
        project.sourceBytes += 4096;
    ASSERT_TRUE(deliver(scan, discoveredEvent(discovered)));
    // A second kind of event follows before the events settle, so the table has to take both
    // changes in one go.
    ASSERT_TRUE(deliver(scan, sizedEvent(discovered[5])));
    settleViews();

    EXPECT_EQ(model->browse().focusedProjectID(), focused.path);
    // The table's selection stands for the focused project only, so exactly one row is expected
    // although another project is checked.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().data(ProjectTableModel::pathRole).toString().toStdString(), focused.path);
    EXPECT_EQ(table->verticalScrollBar()->value(), scroll);
    EXPECT_TRUE(table->hasFocus());
    // The row is looked up by path, as the position in the table follows the sort order and not
    // the index in `projects`.
    const int checkedRow = table->tableModel()->rowOf(checked.path);
    EXPECT_EQ(table->tableModel()->index(checkedRow, 0).data(ProjectTableModel::checkRole).toInt(),
        static_cast<int>(BrowseModel::CheckState::all));
    // The fake scan was never finished, so it is ended here before the fixture is torn down.
    model->scans().cancelScan();
}

TEST_F(MainViewTest, FocusStaysWhileAFilterHidesItsRow)
{
    const Project web = nodeProject("web");
    start({web, nodeProject("api")});
    makeView().show();
    settleViews();
    model->browse().setFocusedProjectID(web.path);
    settleViews();
    model->browse().setSearchText("api");
    settleViews();
    EXPECT_EQ(model->browse().focusedProjectID(), web.path);
    // The table cannot select a row it does not show, yet losing that selection must not clear the
    // focus in the model. The inspector keeps the project, and the row is selected again once the
    // filter is gone.
    EXPECT_TRUE(view->table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(view->inspectorContent(), MainView::InspectorContent::projectDetail);
    model->browse().setSearchText("");
    settleViews();
    ASSERT_EQ(view->table()->selectionModel()->selectedRows().size(), 1);
}

} // namespace

// Lays the window out at its smallest size for several screens and measures every part. It stands
// outside the unnamed namespace, whose names, such as `MainViewTest`, stay visible in the rest of
// this source file.
TEST_F(MainViewTest, AtTheSmallestSizeEveryFigureTitleAndButtonIsWhole)
{
    // Wide figures in every unit, a project of several ecosystems, three checked.
    std::vector<Project> projects;
    // In decimal units these are 888.88 GB, 93.4 MB, 999 KB and 12 bytes. Many wide digits make
    // the narrowest columns fail first.
    const std::int64_t sizes[] = {888'880'000'000, 93'400'000, 999'000, 12};
    for (int i = 0; i < 4; ++i)
        projects.push_back(nodeProject("project-with-a-long-name-" + std::to_string(i), sizes[i]));
    // Three badges in one row press on the width of the badge column.
    projects[0].ecosystems = {Ecosystem::node, Ecosystem::rust, Ecosystem::python};
    start(projects);
    // More locations than the smallest window's sidebar shows at once.
    AppModelTestAccess::editSettings(*model, [this](AppSettings &settings) {
        for (int i = 0; i < 5; ++i)
            settings.scanRoots.push_back(ScanRoot{fixture.root() + "/location-" + std::to_string(i), std::nullopt});
        settings.scanRoots.push_back(ScanRoot{fixture.home().home(), std::nullopt}); // refused: "Not scanned"
    });
    makeView();
    // Three of four projects are checked, so the summary bar has to hold its totals beside the
    // cleanup and deselect buttons.
    for (int i = 0; i < 3; ++i)
        model->browse().toggleProjectSelection(projects[static_cast<std::size_t>(i)]);

    // With room to spare, and in the room a 1920 × 1080 screen gives the content at a scale factor of 2 (960 × 540
    // logical pixels, less a title bar).
    const struct {
        const char *what;
        // An invalid size means no limit. The others are screen sizes in logical pixels: 1366 ×
        // 768 at 1.25 is 1092.8 × 614.4, taken as 1092 × 614, and 614 less 45 leaves a height of
        // 569.
        QSize room;
        // Whether the inspector is expected to fold. In these cases a width of 1022 still holds
        // it, while 958 and 851 do not.
        bool folded;
    } rooms[] = {
        {"a large screen", QSize(), false},
        // Logical sizes less a title bar of 25 and a menu bar of 20 pixels.
        {"1366 × 768 at scale 1.25", QSize(1092, 614 - 45), false},
        {"1024 × 768 at scale 1", QSize(1022, 768 - 45), false},
        {"1920 × 1080 at scale 2", QSize(958, 540 - 45), true},
        {"1280 × 800 at scale 1.5", QSize(851, 533 - 45), true},
    };

    for (const auto &room : rooms) {
        SCOPED_TRACE(room.what);
        // Must come before the resize, which reads the minimum size this call sets.
        view->fitMinimumWithin(room.room);
        view->resize(view->minimumSize());
        view->show();
        settleViews();
        // If the layout asked for more than the minimum, the window would be larger here and the
        // measurements below would be taken at the wrong size.
        ASSERT_EQ(view->size(), view->minimumSize());
        if (room.room.isValid()) {
            EXPECT_LE(view->width(), room.room.width());
            EXPECT_LE(view->height(), room.room.height());
        }
        // The inspector narrows first, then folds away behind its button; the sidebar keeps its designed width.
        EXPECT_EQ(view->isInspectorFolded(), room.folded);
        EXPECT_EQ(view->inspectorButton()->isVisible(), room.folded);
        EXPECT_EQ(view->inspectorColumn()->isVisible(), !room.folded);
        EXPECT_EQ(view->sidebar()->width(), 200);
        if (!room.folded) {
            // A column that is narrowed may go below its usual minimum of 320, but not below 190.
            EXPECT_GE(view->inspectorColumn()->width(), 190);
        }
        if (room.folded) {
            // Its button shows it over the table's trailing edge, inside the window, and hides it again.
            view->inspectorButton()->click();
            settleViews();
            QWidget *inspector = view->inspectorColumn();
            EXPECT_TRUE(inspector->isVisible());
            // Widget positions are relative to their parent, so they are mapped into the view
            // before they are compared.
            const QRect box(inspector->mapTo(view.get(), QPoint(0, 0)), inspector->size());
            EXPECT_TRUE(view->rect().contains(box));
            // The unfolded inspector may cover the table but must begin at or after the sidebar's
            // right edge. Lying over the table, it gets its full 320 again.
            EXPECT_GE(box.left(), view->sidebar()->mapTo(view.get(), QPoint(view->sidebar()->width(), 0)).x());
            EXPECT_GE(box.width(), 320);
            view->inspectorButton()->click();
            settleViews();
            EXPECT_FALSE(inspector->isVisible()) << "the button hides it again";
        }
        // The toolbar's controls whole: the filter field at its width, History and the Inspector button.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 view->searchField(), view->historyButton(), view->scanButton(), view->inspectorButton()}) {
            // Some controls are hidden by design, such as the inspector's button while the
            // inspector is not folded, and a hidden one has no layout to check.
            if (!control->isVisible())
                continue;
            const QRect box(control->mapTo(view.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(view->rect().contains(box)) << control->objectName().toStdString();
            EXPECT_GE(control->width(), control->sizeHint().width()) << control->objectName().toStdString();
        }

        ProjectTableView *table = view->table();
        ProjectTableModel *rows = table->tableModel();
        const int shown = table->viewport()->width();
        QHeaderView *header = table->horizontalHeader();
        for (int column = 0; column < ProjectTableModel::columnCount_; ++column) {
            const auto limits = ProjectTableView::columnWidth(static_cast<ProjectTableModel::Column>(column));
            const int width = header->sectionSize(column);
            EXPECT_GE(width, limits.minimum) << column;
            // A column whose right edge lies within the viewport needs no sideways scrolling. This
            // checks the sum of the widths, while the line above checks each alone.
            EXPECT_LE(table->columnViewportPosition(column) + width, shown) << column << " is cut";
            // The titles beside figures, and that of the badges, whole; the texts' may give way.
            if (column != ProjectTableModel::checkColumn && column != ProjectTableModel::projectColumn
                && column != ProjectTableModel::lastActivityColumn) {
                EXPECT_LE(header->sectionSizeHint(column), width) << "the title of " << column << " is cut";
            }
        }
        // Every figure fits its cell, in the font it is drawn in (the reclaimable one in bold).
        QFont bold = AppFont::body();
        // The bold font is wider, so measuring the reclaimable figure in the body font would let a
        // cut figure pass.
        bold.setWeight(QFont::DemiBold);
        for (int row = 0; row < rows->rowCount(); ++row) {
            for (const auto &[column, font] : {std::pair{ProjectTableModel::sizeColumn, AppFont::body()},
                     std::pair{ProjectTableModel::reclaimableColumn, bold}}) {
                const QString figure = rows->data(rows->index(row, column)).toString();
                // Leaves 12 pixels beside the text: a figure 60 pixels wide needs a column of at
                // least 72.
                EXPECT_LE(QFontMetrics(font).horizontalAdvance(figure) + 12, header->sectionSize(column))
                    << figure.toStdString();
            }
        }

        // The summary bar keeps its totals and the whole cleanup button.
        SummaryBar *summary = view->summaryBar();
        // Brings the summary bar up to date at once, so that the totals are not read before a
        // pending refresh.
        summary->flushRefresh();
        const QLabel *totalsLabel = summary->findChild<QLabel *>(QStringLiteral("summaryTotals"));
        const QString totals = totalsLabel->text();
        EXPECT_TRUE(totals.contains(QStringLiteral("projects"))) << totals.toStdString();
        EXPECT_FALSE(totals.contains(QStringLiteral("…"))) << "the totals are cut: " << totals.toStdString();
        // The accessible name holds the totals in full, so the label's width is measured against
        // it and not against a text that may have been shortened to fit.
        EXPECT_GE(totalsLabel->width(), totalsLabel->fontMetrics().horizontalAdvance(totalsLabel->accessibleName()));
        QPushButton *cleanup = summary->cleanupButton();
        EXPECT_TRUE(cleanup->isVisible());
        EXPECT_GE(cleanup->width(), cleanup->sizeHint().width());
        EXPECT_LE(cleanup->mapTo(summary, QPoint(cleanup->width(), 0)).x(), summary->width()) << "not clipped";
        EXPECT_TRUE(isProminent(cleanup));
        QPushButton *deselect = summary->findChild<QPushButton *>(QStringLiteral("deselectButton"));
        EXPECT_GE(deselect->width(), deselect->sizeHint().width());
        // The right edge of the deselect button must not pass the left edge of the cleanup button,
        // so the two never overlap.
        EXPECT_LE(
            deselect->mapTo(summary, QPoint(deselect->width(), 0)).x(), cleanup->mapTo(summary, QPoint(0, 0)).x());
        // No button with a title of its own is narrower than that title asks.
        for (const QPushButton *button : view->findChildren<QPushButton *>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
        for (const QToolButton *button : view->findChildren<QToolButton *>()) {
            // A button that shows only its icon has no title that could be cut.
            if (button->isVisible() && button->toolButtonStyle() != Qt::ToolButtonIconOnly) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }

        // The status line fits its column, shortened if need be.
        const QWidget *column = summary->findChild<QLabel *>(QStringLiteral("scannedLabel"))->parentWidget();
        // An empty status would pass the width check below without testing anything.
        ASSERT_FALSE(summary->statusText().isEmpty());
        for (const QLabel *label : column->findChildren<QLabel *>()) {
            if (label->isVisible() && label->objectName() != QStringLiteral("summaryTotals")) {
                // The end of the text, not of the label: the label's left edge in the column plus
                // the width of its text. A label can be narrower than the text it draws, so its
                // own width would not tell.
                const int end =
                    label->mapTo(column, QPoint(label->fontMetrics().horizontalAdvance(label->text()), 0)).x();
                EXPECT_LE(end, column->width()) << label->text().toStdString();
            }
        }

        // The sidebar: its switch whole in height and inside it, shortened only where a small screen leaves the
        // sidebar narrower than its title; every row of the list reachable whole by scrolling.
        SidebarView *sidebar = view->sidebar();
        auto *showEmpty = sidebar->findChild<QCheckBox *>(QStringLiteral("showEmptyProjectsSwitch"));
        const QString switchTitle = QStringLiteral("Show already-clean projects");
        EXPECT_GE(showEmpty->height(), showEmpty->sizeHint().height());
        EXPECT_TRUE(sidebar->rect().contains(QRect(showEmpty->mapTo(sidebar, QPoint(0, 0)), showEmpty->size())));
        // The accessible name keeps the whole title even where the shown text is shortened.
        EXPECT_EQ(showEmpty->accessibleName(), switchTitle);
        if (!room.room.isValid()) {
            EXPECT_EQ(showEmpty->text(), switchTitle) << "shortened at the usual least width";
        } else if (showEmpty->text() != switchTitle) {
            // A shortened title must end in an ellipsis, so that it does not look complete.
            EXPECT_TRUE(showEmpty->text().endsWith(QStringLiteral("…"))) << showEmpty->text().toStdString();
        }
        // Whatever text is shown, full or shortened, has to fit the switch.
        EXPECT_LE(showEmpty->fontMetrics().horizontalAdvance(showEmpty->text()), showEmpty->width());
        auto *list = sidebar->findChild<QScrollArea *>(QStringLiteral("sidebarScroll"));
        const QList<SidebarRow *> sidebarRows = list->widget()->findChildren<SidebarRow *>();
        // At least 14 rows, six of them from the locations added above. This makes sure that the
        // loop below does not run over an empty or half-filled list.
        ASSERT_GE(sidebarRows.size(), 4 + 3 + 6 + 1);
        for (SidebarRow *row : sidebarRows) {
            // Scrolls just far enough for this row, without a margin. A row taller or wider than
            // the viewport would still stick out, which the next check finds.
            list->ensureWidgetVisible(row, 0, 0);
            const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
            EXPECT_TRUE(list->viewport()->rect().contains(shown)) << row->objectName().toStdString();
            EXPECT_GE(row->height(), row->sizeHint().height()) << row->objectName().toStdString();
            // The Show and Ecosystems rows, and short folder names beside a size or "Not scanned", read whole.
            if (!row->title().startsWith(QStringLiteral("project-with"))) {
                EXPECT_EQ(row->shownTitle(), row->title()) << row->objectName().toStdString();
            }
        }
        // Back to the top and hidden, so that the next room starts from the same state and is laid
        // out by a new show.
        list->verticalScrollBar()->setValue(0);
        view->hide();
    }
}

TEST_F(MainViewTest, ADraggedColumnWidthSurvivesWindowResizes)
{
    start({nodeProject("web"), nodeProject("api", 500)});
    makeView().resize(1500, 700);
    view->show();
    settleViews();
    QHeaderView *header = view->table()->horizontalHeader();
    // Four pixels over the minimum, so that a column put back to its minimum differs from the
    // dragged one.
    const int dragged = ProjectTableView::columnWidth(ProjectTableModel::lastActivityColumn).minimum + 4;
    header->resizeSection(ProjectTableModel::lastActivityColumn, dragged);
    // Grows, shrinks, goes down to the minimum and returns to the first size, because a width
    // could be lost in either direction.
    for (const QSize size : {QSize(1700, 700), QSize(1300, 600), view->minimumSize(), QSize(1500, 700)}) {
        view->resize(size);
        settleViews();
        EXPECT_EQ(header->sectionSize(ProjectTableModel::lastActivityColumn), dragged) << size.width();
    }
}

TEST_F(MainViewTest, TheTitleStaysPutWhenTheScanProgressAppears)
{
    start({nodeProject("web")});
    makeView().show();
    settleViews();
    auto *title = view->findChild<QLabel *>(QStringLiteral("windowTitle"));
    ASSERT_NE(title, nullptr);
    // The place without progress is kept as the reference for both later checks: while the scan
    // runs and after it was cancelled.
    const QPoint idle = title->mapTo(view.get(), QPoint(0, 0));
    model->scans().startScan();
    settleViews();
    ASSERT_TRUE(view->progressView()->isVisible());
    EXPECT_EQ(title->mapTo(view.get(), QPoint(0, 0)), idle);
    // Compares the right edge of the progress with the left edge of the title, both in the view's
    // coordinates.
    EXPECT_LE(view->progressView()->mapTo(view.get(), QPoint(view->progressView()->width(), 0)).x(), idle.x())
        << "the progress stands before the title, not over it";
    model->scans().cancelScan();
    settleViews();
    EXPECT_EQ(title->mapTo(view.get(), QPoint(0, 0)), idle);
}

} // namespace quarnel
