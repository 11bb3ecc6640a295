/*
 * Drives the project table and its model from the outside and checks what they show: row order,
 * cell texts, tooltips, column widths, menus, focus and painted colours. Each fixture test puts
 * projects into the app model with start(), builds a visible table over that model with
 * makeTable(), then acts through header clicks, mouse and key events, menu actions or edited
 * settings. Views catch up only when settleViews() or flushRefresh() runs, so one of them stands
 * between a change in the app model and the check of the table. The test of the column widths
 * needs no window at all, because it calls the static width calculation directly.
 */
#include "app/main/ProjectTableView.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/Contrast.h"
#include "app/ui/StatusPill.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <numeric>
#include <tuple>

namespace quarnel
{
namespace
{

using namespace test;
using Column = ProjectTableModel::Column;

// Adds a table on top of the window fixture's app model. The table is a member of the derived
// class, so it is destroyed before the members of the base.
class ProjectTableTest : public MainWindowTest
{
protected:
    // Must come after start(), because the table is wired to parts taken from the model. The table
    // has to be shown and given a fixed size, as the tests that click cells or read pixels depend
    // on a real layout. A second call would replace the table and leave earlier references
    // dangling.
    ProjectTableView &makeTable()
    {
        table = std::make_unique<ProjectTableView>(
            model->locations(), model->browse(), model->scans(), model->cleanup(), model->desktop(), model->clock());
        table->resize(900, 600);
        table->show();
        settleViews();
        return *table;
    }

    // Reads one role of a column from top to bottom through the model, so the list also tells the
    // current sort order. A role that yields nothing gives an empty string for that row, which
    // keeps list positions equal to row numbers.
    QStringList column(Column column, int role = Qt::DisplayRole) const
    {
        QStringList texts;
        ProjectTableModel *rows = table->tableModel();
        for (int row = 0; row < rows->rowCount(); ++row)
            texts.append(rows->index(row, column).data(role).toString());
        return texts;
    }

    QStringList names() const { return column(ProjectTableModel::projectColumn); }

    // The rectangle is in viewport coordinates, which is why the mouse events below go to
    // table->viewport() and not to the table itself.
    QRect cellRect(int row, Column column) const { return table->visualRect(table->tableModel()->index(row, column)); }

    std::unique_ptr<ProjectTableView> table;
};

TEST_F(ProjectTableTest, LargestReclaimableFirstAndHeaderClicksReorder)
{
    // The order given here matches neither sort direction, so no expected list can come out right
    // without sorting.
    start({nodeProject("small", 100), nodeProject("large", 9000), nodeProject("medium", 500)});
    makeTable();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("large"), QStringLiteral("medium"), QStringLiteral("small")}));

    // The first click on a column that isn't leading sorts it ascending, and the next click on the
    // same column turns it. The clicks act on the model at once, so the names are read without
    // settling the views.
    table->tableModel()->clickHeader(ProjectTableModel::sizeColumn);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")}));
    table->tableModel()->clickHeader(ProjectTableModel::sizeColumn);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("large"), QStringLiteral("medium"), QStringLiteral("small")}));
    // Earlier comparators stay behind the new first one.
    EXPECT_EQ(table->tableModel()->sortOrder(),
        (std::vector<ProjectTableModel::SortKey>{{ProjectTableModel::sizeColumn, Qt::DescendingOrder},
            {ProjectTableModel::reclaimableColumn, Qt::DescendingOrder}}));
    // The check column sorts nothing.
    table->tableModel()->clickHeader(ProjectTableModel::checkColumn);
    // Still the two keys from before, size and reclaimable: the click neither adds a key nor turns
    // the leading one.
    EXPECT_EQ(table->tableModel()->sortOrder().size(), 2u);
}

TEST_F(ProjectTableTest, NamesSortInFinderOrder)
{
    // A plain comparison of characters would put "Zeta" before "alpha", as capitals come first,
    // and "project10" before "project2", as 1 comes before 2. The expected order ignores case and
    // compares digit runs as numbers.
    start({nodeProject("Zeta"), nodeProject("project10"), nodeProject("alpha"), nodeProject("project2")});
    makeTable();
    table->tableModel()->clickHeader(ProjectTableModel::projectColumn);
    EXPECT_EQ(names(),
        (QStringList{
            QStringLiteral("alpha"), QStringLiteral("project2"), QStringLiteral("project10"), QStringLiteral("Zeta")}));
}

// Names and types sort by collation order kept per list of projects: texts the collator finds equal fall to the next
// comparator, and a change of the projects or of the minor-ecosystem setting orders them again.
TEST_F(ProjectTableTest, CollationTiesFallToTheNextComparatorAndFollowEveryChange)
{
    // The two paths "a/web" and "b/Web" end in names that differ only in case, so they make the
    // tie. Their sizes, 100 and 900, decide it through the default key, reclaimable bytes
    // descending, which puts "Web" first.
    std::vector<Project> projects{nodeProject("a/web", 100),
        nodeProject("b/Web", 900),
        nodeProject("alpha", 500),
        nodeProject("item10", 50),
        nodeProject("item9", 60)};
    start(projects);
    makeTable();
    table->tableModel()->clickHeader(ProjectTableModel::projectColumn);
    EXPECT_EQ(names(),
        (QStringList{QStringLiteral("alpha"),
            QStringLiteral("item9"),
            QStringLiteral("item10"),
            QStringLiteral("Web"),
            QStringLiteral("web")}));
    // Turning the name key must not turn the tie: "Web" with 900 bytes stays above "web" with 100.
    // Simply reversing the ascending list would swap them.
    table->tableModel()->clickHeader(ProjectTableModel::projectColumn);
    EXPECT_EQ(names(),
        (QStringList{QStringLiteral("Web"),
            QStringLiteral("web"),
            QStringLiteral("item10"),
            QStringLiteral("item9"),
            QStringLiteral("alpha")}))
        << "descending by name, equal names still by the reclaimable bytes";

    // The new project takes the slot of "alpha", so the number and positions of the projects stay
    // the same. An order remembered by position would leave "zulu" at the bottom, where "alpha"
    // was; it has to move to the top of the descending list.
    projects[2] = nodeProject("zulu", 500);
    AppModelTestAccess::setProjects(*model, projects);
    settleViews();
    EXPECT_EQ(names(),
        (QStringList{QStringLiteral("zulu"),
            QStringLiteral("Web"),
            QStringLiteral("web"),
            QStringLiteral("item10"),
            QStringLiteral("item9")}));

    // "Node, Python" while Python's share counts, "Node" like the plain node project once it is minor.
    Project mixed = nodeProject("mixed", 800);
    // Python holds 5 of the 100 source bytes, which is 5 percent. That counts under the setting
    // the test starts with and falls below the 10 percent set further down.
    mixed.ecosystems = {Ecosystem::node, Ecosystem::python};
    mixed.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 95}, {Ecosystem::python, 5}};
    const std::string venv = fixture.root() + "/py/.venv";
    const Project python =
        makeProject(fixture.root() + "/py", {Ecosystem::python}, {makeArtifact(venv, "python.dotvenv", 10)});
    AppModelTestAccess::setProjects(*model, {nodeProject("plain", 300), mixed, python});
    settleViews();
    // Ascending by type gives "Node", "Node, Python", "Python". The plain project therefore leads
    // with 300 bytes although the mixed one has 800: the second key matters only between equal
    // types.
    table->tableModel()->setSortOrder({{ProjectTableModel::typeColumn, Qt::AscendingOrder},
        {ProjectTableModel::reclaimableColumn, Qt::DescendingOrder}});
    EXPECT_EQ(names(), (QStringList{QStringLiteral("plain"), QStringLiteral("mixed"), QStringLiteral("py")}));
    // At 10 percent the 5 percent of Python no longer show, so both projects read "Node" and tie.
    // Now the bytes decide, and 800 goes above 300. The projects themselves did not change, so the
    // order has to be renewed by the setting alone.
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.minorEcosystemPercent = 10;
    });
    settleViews();
    EXPECT_EQ(column(ProjectTableModel::typeColumn),
        (QStringList{QStringLiteral("Node"), QStringLiteral("Node"), QStringLiteral("Python")}));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("mixed"), QStringLiteral("plain"), QStringLiteral("py")}))
        << "equal types by the reclaimable bytes";
}

// Typing in the filter field filters rows kept from the keystroke before; after every change they are the rows a
// table made afresh gives, value for value and in order.
TEST_F(ProjectTableTest, RowsKeptWhileTypingAreThoseOfAFullReload)
{
    // Makes a Rust project with a single build artifact, so that disabling the Rust build category
    // later in the test takes away all it has to reclaim.
    const auto rust = [&](const std::string &name, std::int64_t bytes, double daysIdle) {
        const std::string path = fixture.root() + "/" + name;
        return makeProject(path, {Ecosystem::rust}, {makeArtifact(path + "/target", "rust.target", bytes)}, daysIdle);
    };
    // Three projects share 400 bytes, so ties are part of every comparison. The idle days lie on
    // different sides of the status limits, so the moved clock changes some statuses and not
    // others. The last project has no artifacts and shows only while empty projects are switched
    // on.
    std::vector<Project> projects{nodeProject("shop/server", 400, 5),
        rust("shop/search", 400, 30),
        nodeProject("site", 900, 1),
        nodeProject("Sensors", 400, 12),
        rust("engine", 50, 5),
        nodeProject("shop/service-2", 70, 6),
        makeProject(fixture.root() + "/empty-server", {Ecosystem::node})};
    start(projects);
    makeTable();
    BrowseModel &browse = model->browse();
    ProjectTableModel &rows = *table->tableModel();

    // Compares the table's rows with those of a second model built from nothing over the same
    // browse state. It settles the views first, so it checks what the table holds after its own
    // update, not a reload forced by the test.
    const auto expectAsFull = [&](const std::string &after) {
        SCOPED_TRACE(after);
        settleViews();
        // The filtered and searched list is worked out anew on the right side, so a stale result
        // kept from an earlier keystroke shows up here, before any row is compared.
        EXPECT_EQ(browse.visibleProjectIndices(), browse.searchedProjectIndices(browse.filteredProjectIndices()));
        ProjectTableModel full(model->locations(), browse, model->scans(), model->clock());
        // The fresh model starts with the default order. It needs the table's sort keys before the
        // rows can be compared position by position.
        full.setSortOrder(rows.sortOrder());
        full.reload();
        // An assertion that fails here leaves only this lambda, not the test. It has to stop the
        // loop, because rowAt() below would otherwise be asked for rows that one of the models
        // doesn't have.
        ASSERT_EQ(rows.rowCount(), full.rowCount());
        for (int row = 0; row < rows.rowCount(); ++row) {
            const ProjectTableModel::Row &kept = rows.rowAt(row);
            const ProjectTableModel::Row &made = full.rowAt(row);
            // The index is part of the comparison, so rows with equal values in the wrong order
            // fail too. The status and the activity date are included because they depend on the
            // clock and not only on the search.
            EXPECT_EQ(std::tie(kept.index,
                          kept.lastActivity,
                          kept.totalBytes,
                          kept.reclaimable,
                          kept.shared,
                          kept.status,
                          kept.fullySized),
                std::tie(made.index,
                    made.lastActivity,
                    made.totalBytes,
                    made.reclaimable,
                    made.shared,
                    made.status,
                    made.fullySized))
                << "row " << row;
        }
    };
    const auto type = [&](const std::string &text) {
        browse.setSearchText(text);
        expectAsFull("typed \"" + text + "\"");
    };

    // Letters are added, taken away and changed in case. A longer text can only narrow the rows,
    // but a shorter one must bring back rows dropped before, and "S" after the empty text starts
    // the narrowing again.
    for (const char *text : {"s", "se", "ser", "serv", "ser", "s", "", "S", "sE"})
        type(text);
    // The last text typed is "sE", which matches without regard to case. "site" and "engine" don't
    // contain it, and "empty-server" does but is hidden because it has nothing to clean.
    EXPECT_EQ(rows.rowCount(), 4) << "server, search, service-2 and Sensors";

    browse.setEcosystemFilter(EcosystemFilter::ecosystem(Ecosystem::node));
    expectAsFull("an ecosystem filter");
    type("s");
    type("sh");
    // No check of its own follows, so the changed filter and the next text are compared together.
    // The text alone would narrow the rows from "sh" to "ser", while the filter lets
    // "empty-server" in: narrowing the old rows would miss it.
    browse.setShowEmptyProjects(true);
    type("ser");
    browse.setShowEmptyProjects(false);
    browse.setEcosystemFilter(std::nullopt);
    type("se");

    // Status now leads the order, and statuses depend on the clock. The ten days that pass below
    // can therefore move rows as well as change their values.
    rows.clickHeader(ProjectTableModel::statusColumn);
    type("s");
    type("");
    // Days pass with nothing but keystrokes: server and engine become older, Sensors inactive.
    now = now.addingSeconds(86400.0 * 10);
    // After ten days server and engine are 15 days idle, inside the 7 to 21 days of "Older", and
    // Sensors is 22 days idle, just past them. Nothing but this keystroke tells the table, so kept
    // rows must notice that the date has moved.
    type("e");
    type("en");

    projects.push_back(nodeProject("engine-2", 400, -4)); // 6 days idle by the moved clock
    AppModelTestAccess::setProjects(*model, projects);
    expectAsFull("a project added");
    // The added project matches this text as well, so the rows kept for the earlier texts can't be
    // reused for the new list of projects.
    type("eng");
    type("en");
    // Changes what counts as reclaimable without touching the projects or the search text. Rows
    // kept from before this edit would still carry the bytes of the Rust projects.
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories = {RuleCategory::rustBuildOutput};
    });
    type("e");
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories.clear();
    });
    // Under an activity filter the date lets projects in: engine-2 becomes older while every older one stays.
    browse.setActivityFilter(ActivityFilter::status(ActivityStatus::older));
    // engine-2 is 6 days idle at this point, one day short of "Older", so the activity filter
    // keeps it out although the text matches.
    type("en");
    type("e");
    now = now.addingSeconds(86400.0 * 2);
    // Two days later engine-2 is 8 days idle and passes the filter. The text grew from "e" to
    // "en", which alone could only remove rows, so reusing the earlier rows would lose it.
    type("en");
    type("");
}

TEST_F(ProjectTableTest, StatusSortsActiveInactiveOlderAscending)
{
    // All sizes are equal, so only the status can order the rows. The expected order isn't by age:
    // the project idle for 10 days is "Older" and comes after the one idle for 60 days, which is
    // "Inactive".
    start({nodeProject("older", 1000, 10), nodeProject("inactive", 1000, 60), nodeProject("active", 1000, 1)});
    makeTable();
    table->tableModel()->clickHeader(ProjectTableModel::statusColumn);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("active"), QStringLiteral("inactive"), QStringLiteral("older")}));
    EXPECT_EQ(column(ProjectTableModel::statusColumn),
        (QStringList{QStringLiteral("Active"), QStringLiteral("Inactive"), QStringLiteral("Older")}));
    EXPECT_EQ(
        column(ProjectTableModel::statusColumn, Qt::ToolTipRole)[2], QStringLiteral("Last Git activity 7–21 days ago"));
}

TEST_F(ProjectTableTest, TypeSortKeysAndUnsupportedProjects)
{
    // Three kinds of type text: none at all, two ecosystems of which Dart reads as "Flutter", and
    // a stack that is recognised but not supported. Ascending order puts the empty text first.
    Project none = nodeProject("none");
    none.ecosystems.clear();
    Project go = nodeProject("go");
    go.ecosystems.clear();
    go.unsupportedStacks = {UnsupportedStack::go};
    go.artifacts.clear();
    Project flutter = nodeProject("app");
    flutter.ecosystems = {Ecosystem::dart, Ecosystem::node};
    flutter.usesFlutter = true;
    AppSettings settings = fixture.settingsWithRoot();
    start(settings, {none, go, flutter});
    // The Go project has no artifacts, so its row appears only while empty projects are shown.
    model->browse().setShowEmptyProjects(true);
    makeTable();
    table->tableModel()->clickHeader(ProjectTableModel::typeColumn);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("none"), QStringLiteral("app"), QStringLiteral("go")}));
    EXPECT_EQ(column(ProjectTableModel::typeColumn),
        (QStringList{QString(), QStringLiteral("Node, Flutter"), QStringLiteral("Unsupported")}));
}

TEST_F(ProjectTableTest, LastActivityTextsHelpAndOrder)
{
    // The three projects cover each source of the date: Git activity, the file date when Git has
    // none, and neither of them.
    Project git = nodeProject("git", 10, 3);
    Project files = nodeProject("files", 20, 3);
    files.lastGitActivity.reset();
    Project never = nodeProject("never", 30);
    never.lastGitActivity.reset();
    never.lastModified.reset();
    start({git, files, never});
    makeTable();
    table->tableModel()->clickHeader(ProjectTableModel::lastActivityColumn);
    EXPECT_EQ(names().front(), QStringLiteral("never")) << "no date sorts as the oldest";
    const QStringList texts = column(ProjectTableModel::lastActivityColumn);
    const QStringList help = column(ProjectTableModel::lastActivityColumn, Qt::ToolTipRole);
    EXPECT_EQ(texts[0], QStringLiteral("\u2014"));
    EXPECT_TRUE(help[0].isEmpty());
    // Two projects are 3 days idle, so their rows are looked up by path. The test then doesn't
    // depend on how that tie is broken.
    const int gitRow = table->tableModel()->rowOf(git.path);
    const int filesRow = table->tableModel()->rowOf(files.path);
    EXPECT_EQ(texts[gitRow], QStringLiteral("3 days ago"));
    EXPECT_TRUE(help[gitRow].startsWith(QStringLiteral("Last Git activity: May 29, 2024")));
    EXPECT_TRUE(help[filesRow].startsWith(QStringLiteral("Last file change: ")));

    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.activity.setSource(ActivitySource::fileModification);
    });
    settleViews();
    // With files as the source, the project that has Git activity must name its file date too. The
    // project without a date keeps its empty tooltip and is passed over.
    for (const QString &text : column(ProjectTableModel::lastActivityColumn, Qt::ToolTipRole)) {
        if (!text.isEmpty()) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Last file change: "))) << text.toStdString();
        }
    }
}

TEST_F(ProjectTableTest, ReclaimableShowsSpinnerWhileScanningDashAfterAndSharedHelp)
{
    Project shared = nodeProject("shared", 5000);
    // One byte is the smallest shared amount and also checks the singular "1 byte" in the tooltip.
    shared.artifacts[0].size->sharedBytes = 1;
    Project exact = nodeProject("exact", 4000);
    Project partly = nodeProject("partly", 3000);
    // Made without a size, so the project is only partly sized: its 3000 known bytes still count
    // for sorting, but the cell must not show them as the final figure.
    partly.artifacts.push_back(makeArtifact(partly.path + "/.pnpm-store", "node.node_modules"));
    start({shared, exact, partly});
    makeTable();
    const int sharedRow = table->tableModel()->rowOf(shared.path);
    const int exactRow = table->tableModel()->rowOf(exact.path);
    const int partlyRow = table->tableModel()->rowOf(partly.path);
    const auto cell = [&](int row, int role) {
        return table->tableModel()->index(row, ProjectTableModel::reclaimableColumn).data(role).toString();
    };
    EXPECT_EQ(cell(sharedRow, Qt::ToolTipRole),
        QStringLiteral("1 byte more is shared with files elsewhere (e.g. a package store) and won't be freed."));
    EXPECT_TRUE(cell(exactRow, Qt::ToolTipRole).isEmpty());
    EXPECT_TRUE(cell(sharedRow, Qt::AccessibleTextRole).endsWith(QStringLiteral(", Partly shared")));
    EXPECT_FALSE(cell(exactRow, Qt::AccessibleTextRole).contains(QStringLiteral("shared")));
    EXPECT_EQ(cell(partlyRow, Qt::DisplayRole), QStringLiteral("\u2014")) << "idle: no spinner for unsized sizes";
    // The flag is read from the first column, not the reclaimable one, so it is available as a
    // property of the whole row.
    EXPECT_FALSE(table->tableModel()->index(partlyRow, 0).data(ProjectTableModel::fullySizedRole).toBool());

    model->scans().startScan();
    settleViews();
    EXPECT_TRUE(cell(partlyRow, Qt::DisplayRole).isEmpty()) << "the spinner stands alone while scanning";
    // It still sorts by its current reclaimable bytes.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("shared"), QStringLiteral("exact"), QStringLiteral("partly")}));
    // Ends the scan started above, so the test doesn't finish with one still running.
    model->scans().cancelScan();
}

TEST_F(ProjectTableTest, ProgressTicksLeaveTheRowsAloneTheScansStartAndEndRefreshThem)
{
    Project partly = nodeProject("partly", 3000);
    // The unsized artifact makes this row show a spinner during a scan and a dash afterwards, so
    // the start and the end of a scan each change a visible cell.
    partly.artifacts.push_back(makeArtifact(partly.path + "/.pnpm-store", "node.node_modules"));
    start({nodeProject("sized", 5000), partly});
    makeTable();
    const int partlyRow = table->tableModel()->rowOf(partly.path);
    const auto reclaimable = [&] {
        return table->tableModel()->index(partlyRow, ProjectTableModel::reclaimableColumn).data().toString();
    };
    // A refresh may reach the view as a reset or as a layout change. The test adds up both counts,
    // so it doesn't depend on which one the model uses.
    QSignalSpy resets(table->tableModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(table->tableModel(), &QAbstractItemModel::layoutChanged);

    // The state is set directly instead of starting a scan, which lets the test send an exact
    // series of progress steps.
    AppModelTestAccess::setScanState(*model, ScanState::scanning());
    table->flushRefresh();
    EXPECT_TRUE(reclaimable().isEmpty()) << "the spinner while scanning";
    const qsizetype afterStart = resets.count() + layouts.count();
    // Without this check the comparison after the progress steps could pass with spies that never
    // see anything.
    EXPECT_GT(afterStart, 0);

    for (std::int64_t done = 1; done <= 20; ++done) {
        AppModelTestAccess::setScanState(
            *model, ScanState::scanning(ScanProgress{ScanProgress::Sizing{done, 20}, done, 2, partly.path}));
        // Flushing inside the loop gives each of the 20 steps its own chance to touch the rows. A
        // single flush afterwards could merge them into one.
        table->flushRefresh();
    }
    EXPECT_EQ(resets.count() + layouts.count(), afterStart) << "no row changed with the progress";

    AppModelTestAccess::setScanState(*model, ScanState::idle());
    table->flushRefresh();
    EXPECT_GT(resets.count() + layouts.count(), afterStart);
    EXPECT_EQ(reclaimable(), QStringLiteral("\u2014"));
}

TEST_F(ProjectTableTest, CheckBoxTogglesAndClearsTheFocusOnlyWhenSomethingIsSelected)
{
    const Project web = nodeProject("web", 2000);
    const Project api = nodeProject("api", 1000);
    start({web, api});
    makeTable();
    // The focus is on a different project from the one whose box is clicked, so a focus that goes
    // away can't be confused with one that moves to the clicked row.
    model->browse().setFocusedProjectID(api.path);
    settleViews();

    const int webRow = table->tableModel()->rowOf(web.path);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect(webRow, ProjectTableModel::checkColumn).center());
    settleViews();
    EXPECT_EQ(model->browse().checkState(web), BrowseModel::CheckState::all);
    EXPECT_FALSE(model->browse().focusedProjectID()) << "the inspector turns to the selection";
    EXPECT_EQ(table->tableModel()->index(webRow, 0).data().toString(), QStringLiteral("Deselect project artifacts"));

    // The first click cleared the focus, so it is set again. The second click then deselects the
    // only selected project, and the selection becomes empty.
    model->browse().setFocusedProjectID(api.path);
    settleViews();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect(webRow, ProjectTableModel::checkColumn).center());
    settleViews();
    EXPECT_EQ(model->browse().checkState(web), BrowseModel::CheckState::none);
    EXPECT_EQ(model->browse().focusedProjectID(), api.path) << "emptying the selection keeps the focus";
    EXPECT_EQ(table->tableModel()->index(webRow, 0).data().toString(), QStringLiteral("Select project artifacts"));
}

TEST_F(ProjectTableTest, RowSelectionIsTheFocusAndEscapeClearsIt)
{
    const Project web = nodeProject("web", 2000);
    start({web, nodeProject("api", 1000)});
    makeTable();
    const int webRow = table->tableModel()->rowOf(web.path);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellRect(webRow, ProjectTableModel::sizeColumn).center());
    settleViews();
    EXPECT_EQ(model->browse().focusedProjectID(), web.path);

    // Created after the click that set the focus, so it counts only what Escape causes.
    QSignalSpy focusChanges(&model->browse(), &BrowseModel::focusedProjectIDChanged);
    QTest::keyClick(table.get(), Qt::Key_Escape);
    settleViews();
    EXPECT_FALSE(model->browse().focusedProjectID());
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(focusChanges.count(), 1);
    QTest::keyClick(table.get(), Qt::Key_Escape);
    EXPECT_EQ(focusChanges.count(), 1) << "Escape without a focused project notifies no one";
}

TEST_F(ProjectTableTest, ContextMenuActsOnTheProjectThroughTheModel)
{
    // The name holds a semicolon and a space, which a shell would read as the end of a command.
    // The checks below need the path to arrive unchanged as the terminal's folder, as the selected
    // file and on the clipboard.
    const Project odd = nodeProject("a;touch pwned", 2000);
    makeDirs(odd.path);
    start({odd});
    makeTable();
    EXPECT_EQ(table->makeContextMenu(-1), nullptr) << "below the last row: no menu";

    // The caller owns the menu it gets, so each test holds it in a unique_ptr.
    std::unique_ptr<QMenu> menu(table->makeContextMenu(0));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    // Separators are listed too, because the steps below pick actions by position and separators
    // take up positions: "Clean Project…" is 4 and "Ignore Project" is 6.
    for (QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles,
        (QStringList{QStringLiteral("Open Containing Folder"),
            QStringLiteral("Open in Terminal"),
            QStringLiteral("Copy Path"),
            QStringLiteral("-"),
            QStringLiteral("Clean Project…"),
            QStringLiteral("-"),
            QStringLiteral("Ignore Project")}));
    EXPECT_TRUE(menu->actions()[4]->isEnabled());

    // Drops calls recorded so far, so that the last entry surely comes from the action triggered
    // next.
    workspace.calls.clear();
    menu->actions()[1]->trigger();
    ASSERT_FALSE(workspace.calls.empty());
    EXPECT_EQ(workspace.calls.back(), RecordingWorkspace::terminalIn(odd.path))
        << "the folder is the terminal's working directory, nothing else";
    menu->actions()[0]->trigger();
    EXPECT_EQ(workspace.calls.back(), RecordingWorkspace::selected(odd.path));
    menu->actions()[2]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(odd.path));

    // The action only records a cleanup that waits to be confirmed. It is taken back before the
    // next action, so that ignoring the project starts with nothing pending.
    menu->actions()[4]->trigger();
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    model->cleanup().setPendingCleanup(std::nullopt);

    menu->actions()[6]->trigger();
    settleViews();
    EXPECT_TRUE(model->locations().knownProjects().empty());
}

TEST_F(ProjectTableTest, OpenInTerminalSaysWhyItIsDisabledWithoutATerminal)
{
    const Project web = nodeProject("web", 2000);
    makeDirs(web.path);
    start({web});
    makeTable();
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available);
        workspace.terminalAvailable = available;
        // A new menu is made for each round, because whether a terminal is available is looked at
        // when the menu is built.
        std::unique_ptr<QMenu> menu(table->makeContextMenu(0));
        ASSERT_NE(menu, nullptr);
        QAction *terminal = menu->actions()[1];
        ASSERT_EQ(terminal->text(), QStringLiteral("Open in Terminal"));
        EXPECT_EQ(terminal->isEnabled(), available);
        if (available) {
            // Qt returns an action's own text as its tooltip when none was set, so equal texts
            // mean that no explanation was added.
            EXPECT_EQ(terminal->toolTip(), terminal->text()) << "no tooltip of its own";
        } else {
            EXPECT_EQ(terminal->toolTip(), DesktopActions::noTerminalHelp());
            // QMenu doesn't show the tooltips of its actions by default. Without this switch the
            // reason would be set but never seen.
            EXPECT_TRUE(menu->toolTipsVisible());
        }
    }
}

TEST_F(ProjectTableTest, CleanProjectIsDisabledWhileScanningOrWithOnlyDisabledCategories)
{
    start({nodeProject("web")});
    makeTable();
    // The project has something to clean, so the running scan is the only reason for the disabled
    // entry.
    model->scans().startScan();
    {
        std::unique_ptr<QMenu> menu(table->makeContextMenu(0));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->actions()[4]->isEnabled());
    }
    model->scans().cancelScan();
    // With its only category disabled the project has nothing left to clean and would drop out of
    // the table. Showing empty projects keeps row 0, for which the menu is made.
    model->browse().setShowEmptyProjects(true);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories.insert(RuleCategory::nodeDependencies);
    });
    settleViews();
    std::unique_ptr<QMenu> menu(table->makeContextMenu(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[4]->isEnabled());
}

TEST_F(ProjectTableTest, EmptyStateBeforeTheFirstScanAfterItAndNoneDuringOne)
{
    // No projects and no date of a last scan: the missing date, not the empty list, makes the
    // table say that nothing was scanned yet.
    start({}, std::nullopt);
    makeTable();
    ASSERT_TRUE(table->emptyState()->isVisible());
    EXPECT_EQ(table->emptyState()->title(), QStringLiteral("Not Scanned Yet"));
    EXPECT_EQ(table->emptyState()->description(), QStringLiteral("Press Scan to look for cleanable projects."));

    model->scans().startScan();
    settleViews();
    EXPECT_FALSE(table->emptyState()->isVisible());
    ScriptedScan &scan = scanner.last();
    // Finishing the scan sets the last scan date. The list is as empty as before, but from now on
    // the other title applies.
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    settleViews();
    ASSERT_TRUE(model->scans().lastScanDate());
    ASSERT_TRUE(table->emptyState()->isVisible());
    EXPECT_EQ(table->emptyState()->title(), QStringLiteral("Nothing to Clean"));
    EXPECT_EQ(table->emptyState()->description(), QStringLiteral("No projects match the current filters."));
}

TEST_F(ProjectTableTest, BeforeTheFirstScanTheEmptyStateSaysWhyNoLocationCanBeScanned)
{
    AppSettings settings;
    // The home folder is the only location, and it is refused as too broad. The description names
    // it as "~".
    settings.scanRoots = {ScanRoot{fixture.home().home(), std::nullopt}};
    start(settings, {}, std::nullopt);
    makeTable();
    ASSERT_TRUE(table->emptyState()->isVisible());
    EXPECT_EQ(table->emptyState()->title(), QStringLiteral("Not Scanned Yet"));
    EXPECT_EQ(table->emptyState()->description(),
        QStringLiteral("~ is too broad to scan: it's a whole disk, a home folder or a system folder."))
        << "pressing Scan would do nothing: the reason, not the button";

    // One location that can be scanned is enough for the usual words.
    AppModelTestAccess::editSettings(*model, [&](AppSettings &edited) {
        // The home folder stays in the list, so the usual text comes back although one location is
        // still refused.
        edited.scanRoots.push_back(ScanRoot{fixture.root(), std::nullopt});
    });
    settleViews();
    EXPECT_EQ(table->emptyState()->description(), QStringLiteral("Press Scan to look for cleanable projects."));
}

TEST_F(ProjectTableTest, NamesAndPathsShowVerbatim)
{
    // Text widgets in Qt may take strings like these for rich text and swallow the tags. Both the
    // name and the path must keep every character.
    start({nodeProject("<b>x"), nodeProject("<img src=x>", 500)});
    makeTable();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("<b>x"), QStringLiteral("<img src=x>")}));
    EXPECT_EQ(column(ProjectTableModel::projectColumn, ProjectTableModel::tildePathRole)[1],
        QStringLiteral("~/dev/code/<img src=x>"));
}

TEST_F(ProjectTableTest, ColumnsKeepTheirWidthLimits)
{
    start({nodeProject("web")});
    makeTable();
    // A width outside a column's limits is pulled back to the nearest one: 500 becomes the status
    // column's maximum of 90, and 10 becomes the size column's minimum. The check column keeps its
    // fixed 24.
    table->horizontalHeader()->resizeSection(ProjectTableModel::statusColumn, 500);
    EXPECT_EQ(table->horizontalHeader()->sectionSize(ProjectTableModel::statusColumn), 90);
    table->horizontalHeader()->resizeSection(ProjectTableModel::sizeColumn, 10);
    EXPECT_EQ(table->horizontalHeader()->sectionSize(ProjectTableModel::sizeColumn),
        ProjectTableView::columnWidth(ProjectTableModel::sizeColumn).minimum);
    EXPECT_EQ(table->horizontalHeader()->sectionSize(ProjectTableModel::checkColumn), 24);
}

TEST(ProjectTableColumns, ShrinkTowardTheirMinimumsBeforeAnyIsCutAndKeepTheUsersWidths)
{
    using W = ProjectTableView::ColumnWidth;
    std::vector<W> limits;
    int minimums = 0;
    int ideals = 0;
    for (int column = 0; column < ProjectTableModel::columnCount_; ++column) {
        limits.push_back(ProjectTableView::columnWidth(static_cast<Column>(column)));
        minimums += limits.back().minimum;
        ideals += limits.back().ideal;
    }
    const auto sum = [](const std::vector<int> &widths) {
        return std::accumulate(widths.begin(), widths.end(), 0);
    };
    // A zero means that the user has not set a width for that column.
    const std::vector<int> none(limits.size(), 0);
    // The detail column of the smallest window leaves the relative date its ideal width.
    const W &dates = limits[ProjectTableModel::lastActivityColumn];
    // All columns at their minimum except the date, which gets its ideal width. This is exactly
    // enough room for that one column to grow fully and no other.
    const int smallestDetail = minimums + dates.ideal - dates.minimum;
    std::vector<int> typeDragged(limits.size(), 0);
    // 150 lies above the type column's ideal width of 110, so a calculation that forgot the user's
    // width would show it.
    typeDragged[ProjectTableModel::typeColumn] = 150;

    const struct {
        const char *what;
        int available;
        std::vector<int> user;
    } cases[] = {
        {"the detail column of the smallest window", smallestDetail, none},
        {"just above the sum of the minimums", minimums + 3, none},
        {"between the minimums and the ideals, with a dragged column", minimums + 100, typeDragged},
        {"room to spare, with a dragged column", 1400, typeDragged},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> widths = ProjectTableView::fittedWidths(c.available, c.user);
        ASSERT_EQ(widths.size(), limits.size());
        // The widths must add up to the pixel. With minimums + 3, for example, the three spare
        // pixels have to go to some column and not get lost in rounding.
        EXPECT_EQ(sum(widths), c.available) << "every column whole, no room left unused";
        for (std::size_t column = 0; column < widths.size(); ++column) {
            EXPECT_GE(widths[column], limits[column].minimum) << column;
            // The project column takes up whatever room is left, so its maximum isn't checked. The
            // other columns stay within theirs even at 1400.
            if (column != static_cast<std::size_t>(ProjectTableModel::projectColumn)) {
                EXPECT_LE(widths[column], limits[column].maximum) << column;
            }
        }
        EXPECT_EQ(widths[ProjectTableModel::checkColumn], 24);
    }

    // In the smallest window the name and the badges give way first; the relative date, the longest text, keeps
    // its ideal width.
    const std::vector<int> smallest = ProjectTableView::fittedWidths(smallestDetail, none);
    EXPECT_EQ(smallest[ProjectTableModel::projectColumn], limits[ProjectTableModel::projectColumn].minimum);
    EXPECT_EQ(smallest[ProjectTableModel::typeColumn], limits[ProjectTableModel::typeColumn].minimum);
    EXPECT_EQ(smallest[ProjectTableModel::lastActivityColumn], limits[ProjectTableModel::lastActivityColumn].ideal);

    // The dragged width holds while the others can still give way, and with room to spare.
    EXPECT_EQ(ProjectTableView::fittedWidths(minimums + 100, typeDragged)[ProjectTableModel::typeColumn], 150);
    EXPECT_EQ(ProjectTableView::fittedWidths(1400, typeDragged)[ProjectTableModel::typeColumn], 150);
    EXPECT_EQ(ProjectTableView::fittedWidths(ideals, none)[ProjectTableModel::typeColumn], 110);
    // Below the sum of the minimums the columns stay at their minimums (the last ones are cut).
    const std::vector<int> tooNarrow = ProjectTableView::fittedWidths(minimums - 50, none);
    // Here the widths add up to 50 pixels more than there is room for. No column goes below its
    // minimum to make them fit.
    for (std::size_t column = 0; column < limits.size(); ++column) {
        EXPECT_EQ(tooNarrow[column], limits[column].minimum);
    }
}

TEST_F(ProjectTableTest, ADraggedWidthSurvivesAResizeAndTheOthersMakeRoom)
{
    start({nodeProject("web"), nodeProject("api", 500)});
    makeTable();
    QHeaderView *header = table->horizontalHeader();
    // Resizing the section has the same effect as dragging its edge: the width counts as the
    // user's choice from then on.
    header->resizeSection(ProjectTableModel::typeColumn, 150);
    // The table first grows, then shrinks below its starting width of 900, then returns to it. The
    // set width must hold through all three, while the right edge of the last column stays inside
    // the viewport.
    for (const int width : {1200, 700, 900}) {
        table->resize(width, 600);
        settleViews();
        EXPECT_EQ(header->sectionSize(ProjectTableModel::typeColumn), 150) << width;
        const int last = ProjectTableModel::reclaimableColumn;
        EXPECT_LE(table->columnViewportPosition(last) + header->sectionSize(last), table->viewport()->width()) << width;
    }
}

TEST_F(ProjectTableTest, RightClickOpensTheRowsMenuWithoutMovingTheFocus)
{
    start({nodeProject("web", 3000), nodeProject("api", 500)});
    makeTable();
    const std::string web = fixture.root() + "/web";
    // web is in row 0 and the right click goes to row 1, so a click that moved the focus would
    // change it to api.
    model->browse().setFocusedProjectID(web);
    settleViews();
    ASSERT_EQ(names().front(), QStringLiteral("web"));

    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, cellRect(1, ProjectTableModel::projectColumn).center());
    // Some platforms open the menu on the press, others on the release: send the request as they would.
    QContextMenuEvent request(
        QContextMenuEvent::Mouse, cellRect(1, ProjectTableModel::projectColumn).center(), QCursor::pos());
    // Sent to the viewport, since a scroll area receives its context menu events there, with a
    // position in viewport coordinates.
    QCoreApplication::sendEvent(table->viewport(), &request);
    settleViews();
    EXPECT_EQ(model->browse().focusedProjectID(), std::optional<std::string>(web)) << "the focus stays on web";
    // On some platforms the click above has already opened a menu, so more than one may be found.
    // The last one belongs to the request just sent.
    const QList<QMenu *> menus = table->findChildren<QMenu *>(QStringLiteral("projectContextMenu"));
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_TRUE(menus.back()->isVisible());
    menus.back()->close();
}

TEST_F(ProjectTableTest, ASelectedRowKeepsItsTextAndItsPillReadable)
{
    // A pale accent that white text cannot read on as it is.
    QPalette pale = lightPalette();
    // White on this blue has a contrast of only about 2.2 to 1, so the selected row can pass only
    // if the table deepens the fill before painting on it.
    pale.setColor(QPalette::Highlight, QColor(0x7F, 0xB2, 0xF0));
    pale.setColor(QPalette::HighlightedText, Qt::white);
    ScopedPalette scope(pale);
    // The palette is already in place when the table is built, so the table paints with it from
    // the start.
    start({nodeProject("web", 3000), nodeProject("api", 500)});
    makeTable();
    model->browse().setFocusedProjectID(fixture.root() + "/web");
    settleViews();
    const QImage image = rendered(table->viewport());

    // The row's fill, right of the size text: deep enough for the highlighted text.
    const QRect size = cellRect(0, ProjectTableModel::sizeColumn);
    // Taken 3 pixels in from the top right corner of the cell, where only the fill is painted and
    // no letter can be hit.
    const QColor fill = image.pixelColor(size.right() - 3, size.top() + 3);
    EXPECT_GE(Contrast::ratio(Qt::white, fill), Contrast::text) << fill.name().toStdString();

    // The "Active" pill: its capsule in the status colour itself, not a tint lost in the selection.
    const QRect status = cellRect(0, ProjectTableModel::statusColumn);
    const QSizeF pill = StatusPill::size(ActivityStatus::active);
    // The point lies near the upper left end of the pill, inside the capsule but clear of its
    // label.
    const QColor capsule =
        image.pixelColor(status.left() + 6 + 4, status.center().y() - static_cast<int>(pill.height()) / 2 + 3);
    // The accent has far more blue than red. More red than blue therefore shows that the capsule
    // has its own colour and not the selection shining through.
    EXPECT_GT(capsule.red(), capsule.blue()) << capsule.name().toStdString();
    EXPECT_GE(Contrast::ratio(Qt::black, capsule), Contrast::text) << capsule.name().toStdString();
}

TEST_F(ProjectTableTest, TheSortMenuSortsAsTheHeaderDoes)
{
    start({nodeProject("small", 100), nodeProject("large", 9000), nodeProject("medium", 500)});
    makeTable();
    const auto entries = [&] {
        // Each call builds a new menu without a parent, so the checks reflect the order at that
        // moment and the unique_ptr is its only owner.
        std::unique_ptr<QMenu> menu(table->makeSortMenu(nullptr));
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << (action->isChecked() ? QStringLiteral("*") : QString()) + action->text();
        }
        return texts;
    };
    // Picks the entry by its text, as a user would. A text that isn't in the menu triggers
    // nothing, and the checks after the call then fail on the unchanged order.
    const auto choose = [&](const QString &text) {
        std::unique_ptr<QMenu> menu(table->makeSortMenu(nullptr));
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        settleViews();
    };
    EXPECT_EQ(entries(),
        (QStringList{QStringLiteral("Project"),
            QStringLiteral("Type"),
            QStringLiteral("Status"),
            QStringLiteral("Last Activity"),
            QStringLiteral("Size"),
            QStringLiteral("*Reclaimable"),
            QStringLiteral("Ascending"),
            QStringLiteral("*Descending")}));

    // "Descending" was checked before, but a newly chosen column starts ascending, as it does with
    // a first header click. The header's indicator has to follow the menu.
    choose(QStringLiteral("Project"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("large"), QStringLiteral("medium"), QStringLiteral("small")}));
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), ProjectTableModel::projectColumn);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    choose(QStringLiteral("Project")); // chosen again: no turn
    EXPECT_EQ(names().front(), QStringLiteral("large"));
    // Here the direction is an entry of its own: it turns the leading column, and choosing it
    // again below changes nothing. A second header click, by contrast, would turn the order back.
    choose(QStringLiteral("Descending"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")}));
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    choose(QStringLiteral("Descending"));
    EXPECT_EQ(names().front(), QStringLiteral("small"));
    EXPECT_TRUE(entries().contains(QStringLiteral("*Project")));
    // Earlier comparators stay behind, as after header clicks.
    EXPECT_EQ(table->tableModel()->sortOrder(),
        (std::vector<ProjectTableModel::SortKey>{{ProjectTableModel::projectColumn, Qt::DescendingOrder},
            {ProjectTableModel::reclaimableColumn, Qt::DescendingOrder}}));
}

} // namespace
} // namespace quarnel
