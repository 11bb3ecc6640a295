/*
 * Drives the sidebar as a user would, by clicking its rows, and compares what the rows show with
 * what the model holds. Most tests start the model with made-up projects, build the sidebar on it,
 * find rows by object name and let the views settle before reading them. Location rows need more
 * care, because their folder checks answer on other threads: tests wait for those answers and
 * flush the refresh before looking. The texts of a location and the counts of the rows also come
 * from static functions, which are tested without a widget. The last test holds the counts against
 * the model's own queries.
 */
#include "app/main/SidebarView.h"

#include "app/main/SidebarRow.h"
#include "core/base/ByteFormat.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/support/HungMount.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <thread>

namespace quarnel
{
namespace
{

using namespace test;

class SidebarViewTest : public MainWindowTest
{
protected:
    // Takes its parts from the model, so a test must have created one first, through start() or by
    // hand. The other helpers use the sidebar made here and can't be called before it.
    SidebarView &makeSidebar()
    {
        sidebar = std::make_unique<SidebarView>(
            model->locations(), model->browse(), model->totals(), model->desktop(), model->clock());
        sidebar->resize(220, 700);
        sidebar->show();
        settleViews();
        return *sidebar;
    }

    SidebarRow *row(const QString &name) const { return sidebar->findChild<SidebarRow *>(name); }

    /// The checks of the locations answer on threads of their own: runs the event loop until every location is known.
    bool waitForLocationChecks()
    {
        // Gives up after 500 turns. Each sleeps for at least 10 ms, so a location that stays
        // silent costs no less than 5 s before the result is false.
        for (int turn = 0; turn < 500; ++turn) {
            bool known = true;
            // An empty answer means that the check is still out, whatever the folder is like; a
            // missing folder counts as known once that has been answered. With no locations at all
            // the wait ends on the first turn.
            for (const ScanRoot &root : model->locations().settings().scanRoots)
                known = known && sidebar->locationChecks().answer(root.path).has_value();
            if (known) {
                settleViews();
                // Brings the rows up to date with the answers before returning, so that callers
                // can read captions and symbols at once.
                sidebar->flushRefresh();
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::unique_ptr<SidebarView> sidebar;
};

TEST_F(SidebarViewTest, ShowRowsCountCleanableProjectsAndSelectTheActivityFilter)
{
    // A project without artifacts has nothing to clean and is left out of the badges: five
    // projects are started, four are counted.
    Project clean = nodeProject("clean", 0, 1);
    clean.artifacts.clear();
    // The last number is the age of the activity in days. 1 and 2 fall under active, 10 under
    // older (7–21 days) and 60 under inactive, which gives the badges 2, 1 and 1.
    start(
        {nodeProject("a", 10, 1), nodeProject("b", 10, 10), nodeProject("c", 10, 60), nodeProject("d", 10, 2), clean});
    makeSidebar();
    const std::int64_t all = row(QStringLiteral("showRow-all"))->badge();
    EXPECT_EQ(all, 4);
    EXPECT_EQ(row(QStringLiteral("showRow-active"))->badge(), 2);
    EXPECT_EQ(row(QStringLiteral("showRow-older"))->badge(), 1);
    EXPECT_EQ(row(QStringLiteral("showRow-inactive"))->badge(), 1);
    // The three statuses must split the whole without overlap or gap: 2 + 1 + 1 = 4.
    EXPECT_EQ(all,
        row(QStringLiteral("showRow-active"))->badge() + row(QStringLiteral("showRow-older"))->badge()
            + row(QStringLiteral("showRow-inactive"))->badge());
    EXPECT_TRUE(row(QStringLiteral("showRow-all"))->isSelected());
    EXPECT_EQ(row(QStringLiteral("showRow-older"))->toolTip(),
        plainToolTip(QStringLiteral("Last Git activity 7–21 days ago")));

    QTest::mouseClick(row(QStringLiteral("showRow-inactive")), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(model->browse().activityFilter(), ActivityFilter::status(ActivityStatus::inactive));
    EXPECT_TRUE(row(QStringLiteral("showRow-inactive"))->isSelected());
    EXPECT_FALSE(row(QStringLiteral("showRow-all"))->isSelected());
    QTest::mouseClick(row(QStringLiteral("showRow-all")), Qt::LeftButton);
    EXPECT_EQ(model->browse().activityFilter(), ActivityFilter::all());
}

TEST_F(SidebarViewTest, EcosystemSectionIsAbsentWithoutCleanableEcosystems)
{
    // The project still has its ecosystem, but no artifacts. An ecosystem that is merely present
    // must not bring up the section.
    Project clean = nodeProject("clean");
    clean.artifacts.clear();
    start({clean});
    makeSidebar();
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("ecosystemSection"))->isVisible());
}

TEST_F(SidebarViewTest, EcosystemRowsToggleTheFilterAndTheActiveOneStaysListed)
{
    Project rust = makeProject(fixture.root() + "/engine",
        {Ecosystem::rust},
        {makeArtifact(fixture.root() + "/engine/target", "rust.target", 500)});
    start({nodeProject("web"), rust});
    makeSidebar();
    SidebarRow *node = row(QStringLiteral("ecosystemRow-node"));
    ASSERT_NE(node, nullptr);
    QPushButton *reset = sidebar->findChild<QPushButton *>(QStringLiteral("resetEcosystemFilterButton"));
    EXPECT_FALSE(reset->isVisible());
    EXPECT_EQ(node->toolTip(), plainToolTip(QStringLiteral("Show only Node projects")));
    EXPECT_EQ(node->badge(), 1);

    QTest::mouseClick(node, Qt::LeftButton);
    settleViews();
    EXPECT_EQ(model->browse().ecosystemFilter(), EcosystemFilter::ecosystem(Ecosystem::node));
    // Looked up again by name, so that the check doesn't depend on whether the refresh kept the
    // old row widget.
    node = row(QStringLiteral("ecosystemRow-node"));
    EXPECT_TRUE(node->isEmphasized());
    EXPECT_EQ(node->toolTip(), plainToolTip(QStringLiteral("Show all ecosystems")));
    EXPECT_TRUE(reset->isVisible());

    // Another row switches directly.
    QTest::mouseClick(row(QStringLiteral("ecosystemRow-rust")), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(model->browse().ecosystemFilter(), EcosystemFilter::ecosystem(Ecosystem::rust));

    // The active row stays while its count is 0, with no badge.
    model->locations().ignoreProject(rust);
    settleViews();
    SidebarRow *stale = row(QStringLiteral("ecosystemRow-rust"));
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->badge(), 0);
    EXPECT_TRUE(stale->isEmphasized());

    // Clicking the active row clears the filter; Reset does too.
    QTest::mouseClick(stale, Qt::LeftButton);
    settleViews();
    EXPECT_FALSE(model->browse().ecosystemFilter());
    EXPECT_FALSE(reset->isVisible());
    // Set through the model this time, not by a click. The button was hidden a moment ago, so the
    // views must settle and show it again before it can be clicked.
    model->browse().setEcosystemFilter(EcosystemFilter::ecosystem(Ecosystem::node));
    settleViews();
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_FALSE(model->browse().ecosystemFilter());
}

TEST_F(SidebarViewTest, LocationRowsShowSizesWarningsAndWhy)
{
    const std::string empty = fixture.home().dev() + "/empty";
    makeDirs(empty);
    const std::string link = fixture.home().dev() + "/link";
    makeSymlink(fixture.root(), link);
    AppSettings settings;
    // The position in this list becomes the number in the row's name: locationRow-0 is the scanned
    // folder, 1 the home folder, 2 the missing one. Reordering the list breaks the row checks at
    // the end.
    settings.scanRoots = {ScanRoot{fixture.root(), std::nullopt},
        ScanRoot{fixture.home().home(), std::nullopt},
        ScanRoot{fixture.home().dev() + "/gone", std::nullopt},
        ScanRoot{empty, std::nullopt},
        ScanRoot{link, std::nullopt}};
    // The 1500 bytes of this one project are what the captions round to "2 KB".
    start(settings, {nodeProject("web", 1500)});

    const auto code = SidebarView::locationTexts(model->totals(), fixture.root());
    EXPECT_EQ(code.title, QStringLiteral("code"));
    EXPECT_EQ(code.caption, QStringLiteral("2 KB"));
    EXPECT_FALSE(code.warning);
    EXPECT_EQ(code.help, QStringLiteral("~/dev/code"));

    const auto home = SidebarView::locationTexts(model->totals(), fixture.home().home());
    EXPECT_EQ(home.caption, QStringLiteral("Not scanned"));
    EXPECT_TRUE(home.warning);
    EXPECT_EQ(home.help,
        QStringLiteral("~ is too broad to scan: it's a whole disk, a home folder or a system folder. Right-click to "
                       "remove it."));

    // A missing folder gets a warning but no caption, and its help spells out the full path where
    // the other helps shorten the home folder to ~.
    const auto gone = SidebarView::locationTexts(model->totals(), fixture.home().dev() + "/gone");
    EXPECT_TRUE(gone.caption.isEmpty());
    EXPECT_TRUE(gone.warning);
    EXPECT_EQ(gone.help, QStringLiteral("Folder not found: ") + QString::fromStdString(fixture.home().dev() + "/gone"));

    // A folder that exists but holds no projects shows a size of zero, which keeps it apart from
    // one that is missing or wasn't scanned.
    EXPECT_EQ(
        SidebarView::locationTexts(model->totals(), empty).caption, QString::fromStdString(ByteFormat::string(0)));
    EXPECT_EQ(SidebarView::locationTexts(model->totals(), link).caption, QStringLiteral("2 KB"))
        << "a location stored through a link counts the projects under its real path";

    // Not known yet (its check has not answered): said so, as a folder, without size or warning.
    const auto unknown = SidebarView::locationTexts(model->totals(), fixture.home().home(), std::nullopt);
    // This is the same home folder that was refused as too broad above. While its answer is out,
    // only the title may be the same: neither the refusal nor the warning may be shown yet.
    EXPECT_EQ(unknown.title, home.title);
    EXPECT_EQ(unknown.caption, QStringLiteral("Not known yet"));
    EXPECT_FALSE(unknown.warning);
    EXPECT_EQ(unknown.help, QStringLiteral("Not known yet: ~ isn't answering."));

    makeSidebar();
    // The rows take their state from checks on other threads, so reading them before all five have
    // answered would be a race.
    ASSERT_TRUE(waitForLocationChecks());
    EXPECT_EQ(row(QStringLiteral("locationRow-1"))->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(row(QStringLiteral("locationRow-1"))->caption(), QStringLiteral("Not scanned"));
    EXPECT_EQ(row(QStringLiteral("locationRow-2"))->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(row(QStringLiteral("locationRow-0"))->symbol(), QStringLiteral("folder"));
    EXPECT_EQ(row(QStringLiteral("locationRow-0"))->caption(), QStringLiteral("2 KB"));
}

TEST_F(SidebarViewTest, ALocationRenamedAwayRightAfterAScanFollowsWhatTheNextScanFound)
{
    // The model is built by hand here to turn the background checks on, so the settings have to be
    // in the store before it loads them.
    fixture.store().save(fixture.settingsWithRoot());
    AppModelServices background = services();
    background.checkLocationsInBackground = true;
    model = std::make_unique<AppModel>(fixture.store(), background);
    makeSidebar();
    ASSERT_TRUE(waitForLocationChecks());
    // This pointer is read again after both scans, so a refresh has to update the row in place and
    // not replace it.
    SidebarRow *location = row(QStringLiteral("locationRow-0"));
    ASSERT_EQ(location->symbol(), QStringLiteral("folder"));

    // A scan ends, the folder is renamed away within the second, and the next scan finds it missing.
    model->scans().startScan();
    ASSERT_TRUE(deliver(scanner.last(), finishedEvent()));
    // The sidebar has already been told that this folder exists. The rename makes that answer
    // stale, and the row must not keep it.
    ASSERT_EQ(::rename(fixture.root().c_str(), (fixture.root() + "-renamed").c_str()), 0);
    model->scans().startScan();
    ScanSummary summary;
    // The scanner is scripted and doesn't look at the disk, so the test names the missing folder
    // itself, in line with the rename above.
    summary.missingRoots = {fixture.root()};
    ASSERT_TRUE(deliver(scanner.last(), finishedEvent(summary)));
    EXPECT_EQ(model->alert().errorMessage(), "Some scan locations could not be found: ~/dev/code");

    const QString notFound = QStringLiteral("Folder not found: ") + QString::fromStdString(fixture.root());
    // The new answer comes from another thread at no fixed moment, so each try flushes the refresh
    // and compares again.
    EXPECT_TRUE(waitFor([&] {
        sidebar->flushRefresh();
        return location->toolTip() == plainToolTip(notFound);
    })) << location->toolTip().toStdString();
    EXPECT_EQ(location->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
}

TEST_F(SidebarViewTest, ALocationOnAShareThatStoppedAnsweringShowsAsNotKnownYet)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    const std::string share = fixture.home().dev() + "/share";
    // The directory has to be made before the hung mount covers it, since file calls on the share
    // may block from then on.
    makeDirs(share);
    AppSettings settings = fixture.settingsWithRoot();
    settings.scanRoots.push_back(ScanRoot{share + "/projects", std::nullopt});
    fixture.store().save(settings);
    QUARNEL_HUNG_MOUNT(hung, share);
    AppModelServices background = services();
    background.checkLocationsInBackground = true;
    model = std::make_unique<AppModel>(fixture.store(), background);
    makeSidebar();

    SidebarRow *code = row(QStringLiteral("locationRow-0"));
    SidebarRow *onShare = row(QStringLiteral("locationRow-1"));
    // Waits for the healthy folder alone. waitForLocationChecks() wants an answer for every
    // location, and the one on the share doesn't give any, so it would run through all its turns
    // and fail.
    EXPECT_TRUE(waitFor([&] {
        sidebar->flushRefresh();
        return sidebar->locationChecks().answer(fixture.root()).has_value();
    }));
    // Lets the time allowed for an answer run out, with 100 ms to spare, so that the silent
    // location is now treated as not answering.
    QTest::qWait(static_cast<int>(LocationChecks::answerBound.count()) + 100);
    sidebar->flushRefresh();
    // One silent share must not hold up its neighbours: the healthy folder shows its size, zero as
    // no projects were found, while the share's row keeps a plain folder symbol without a warning.
    EXPECT_EQ(code->caption(), QString::fromStdString(ByteFormat::string(0)));
    EXPECT_EQ(onShare->caption(), QStringLiteral("Not known yet"));
    EXPECT_EQ(onShare->symbol(), QStringLiteral("folder"));
    EXPECT_EQ(onShare->toolTip(), plainToolTip(QStringLiteral("Not known yet: ~/dev/share/projects isn't answering.")));
    model.reset();
}

TEST_F(SidebarViewTest, LocationMenuRevealsAndRemovesWithoutAsking)
{
    start({nodeProject("web")});
    makeSidebar();
    // The caller owns the menu, hence the smart pointer. Its actions are triggered directly, so
    // the menu is never opened and no event loop of its own blocks the test.
    std::unique_ptr<QMenu> menu(sidebar->makeLocationMenu(0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open Containing Folder"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Remove Location"));
    menu->actions()[0]->trigger();
    ASSERT_FALSE(workspace.calls.empty());
    EXPECT_EQ(workspace.calls.back(), RecordingWorkspace::selected(fixture.root()));
    // The location is gone as soon as the action returns, with no question in between.
    menu->actions()[1]->trigger();
    EXPECT_TRUE(model->locations().settings().scanRoots.empty());
}

TEST_F(SidebarViewTest, AddLocationAsksTheWindowAndTheFooterSwitchesEmptyProjects)
{
    start({nodeProject("web")});
    makeSidebar();
    // The sidebar only reports the wish to add a location. Choosing the folder is left to whoever
    // listens to the signal, so the settings still hold one location after the click.
    QSignalSpy asked(sidebar.get(), &SidebarView::addLocationRequested);
    QTest::mouseClick(row(QStringLiteral("addLocationButton")), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(model->locations().settings().scanRoots.size(), 1u) << "nothing changes before the chooser answers";

    auto *footer = sidebar->findChild<QCheckBox *>(QStringLiteral("showEmptyProjectsSwitch"));
    EXPECT_EQ(footer->text(), QStringLiteral("Show already-clean projects"));
    EXPECT_EQ(footer->toolTip(), plainToolTip(QStringLiteral("Also list projects that have nothing to clean")));
    footer->click();
    EXPECT_TRUE(model->browse().showEmptyProjects());
}

TEST_F(SidebarViewTest, LocationNamesShowVerbatim)
{
    // A folder name may look like markup, and Qt renders tooltips that look like rich text. The
    // title keeps the name as it is, the tooltip must escape it.
    const std::string odd = fixture.home().dev() + "/<img src=x>";
    makeDirs(odd);
    AppSettings settings;
    settings.scanRoots = {ScanRoot{odd, std::nullopt}};
    start(settings, {});
    makeSidebar();
    SidebarRow *location = row(QStringLiteral("locationRow-0"));
    EXPECT_EQ(location->title(), QStringLiteral("<img src=x>"));
    EXPECT_EQ(location->toolTip(), plainToolTip(QStringLiteral("~/dev/<img src=x>")));
    // The check above runs both sides through plainToolTip() and would pass even if that escaped
    // nothing. This one looks for the escaped character itself.
    EXPECT_TRUE(location->toolTip().contains(QStringLiteral("&lt;img")));
}

} // namespace
} // namespace quarnel

namespace quarnel
{
namespace
{

using namespace test;

class SidebarCountsTest : public MainWindowTest
{
};

// The sidebar's counts and the model's queries reach the same numbers by separate ways. The
// projects are picked so that the two could differ: nothing to clean, an unsupported stack, two
// ecosystems, a disabled category.
TEST_F(SidebarCountsTest, OnePassCountsMatchTheModelQueries)
{
    Project clean = nodeProject("clean");
    clean.artifacts.clear();
    Project go = nodeProject("go");
    go.ecosystems.clear();
    go.artifacts.clear();
    go.unsupportedStacks = {UnsupportedStack::go};
    // Belongs to two ecosystems, so it counts under Node and under Python but once in the total.
    // The ecosystem counts can therefore add up to more than all.
    Project both = nodeProject("both", 10, 30);
    both.ecosystems.insert(Ecosystem::python);
    Project disabled = makeProject(fixture.root() + "/engine",
        {Ecosystem::rust},
        {makeArtifact(fixture.root() + "/engine/target", "rust.target", 500)},
        12);
    AppSettings settings = fixture.settingsWithRoot();
    // The Rust project has an artifact of 500 bytes, but with its category switched off it no
    // longer counts as cleanable.
    settings.disabledCategories.insert(RuleCategory::rustBuildOutput);
    start(settings, {nodeProject("a", 10, 1), nodeProject("b", 10, 10), both, clean, go, disabled});
    const SidebarView::Counts counts = SidebarView::counts(model->locations(), testNow);
    // The counts by status are an array indexed by the enum's value, hence the cast.
    for (ActivityStatus status : allActivityStatuses)
        EXPECT_EQ(counts.byStatus[static_cast<std::size_t>(status)], model->totals().cleanableProjectCount(status));
    for (Ecosystem ecosystem : allEcosystems)
        EXPECT_EQ(counts.of(EcosystemFilter::ecosystem(ecosystem)),
            model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(ecosystem)))
            << rawValue(ecosystem);
    EXPECT_EQ(counts.of(EcosystemFilter::unsupported()),
        model->totals().cleanableProjectCount(EcosystemFilter::unsupported()));
    // Pins the real number, since the comparisons above would also hold if both sides were wrong
    // alike. Only a, b and both are left.
    EXPECT_EQ(counts.all, 3);
}

} // namespace
} // namespace quarnel
