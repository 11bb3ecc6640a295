// The main window by keyboard alone and as assistive tools read it.

#include "app/main/MainView.h"
#include "app/main/ProjectTableView.h"
#include "app/main/SidebarRow.h"
#include "app/main/SidebarView.h"
#include "app/main/SummaryBar.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/FocusOrder.h"
#include "app/ui/KeyboardContextMenu.h"
#include "app/ui/KitAccessibility.h"
#include "app/ui/SemanticColor.h"
#include "tests/app/main/MainTestSupport.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/app/ui/AnnouncementRecorder.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace quarnel
{
namespace
{

using namespace test;

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The widgets Tab stops at, from the focused one round to it again.
QList<QWidget *> tabChain(int limit = 200)
{
    QList<QWidget *> chain{QApplication::focusWidget()};
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        if (!focused || focused == chain.front())
            break;
        chain.append(focused);
    }
    return chain;
}

QStringList objectNames(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (QWidget *widget : widgets)
        names << widget->objectName();
    return names;
}

class MainKeyboardTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        installKitAccessibility();
        installVisualFocusOrder();
    }

    // `projects` of the fixture's location, named "p00", "p01", …, the largest first.
    std::vector<Project> manyProjects(int count) const
    {
        std::vector<Project> projects;
        for (int i = 0; i < count; ++i)
            projects.push_back(
                nodeProject(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), 100000 - i * 100));
        return projects;
    }

    void showActive(QWidget &window)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settleViews();
    }
};

TEST_F(MainKeyboardTest, TheTableMovesByRowsAndTabLeavesIt)
{
    start(manyProjects(40));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    before->setObjectName(QStringLiteral("before"));
    auto *table = new ProjectTableView(
        model->locations(), model->browse(), model->scans(), model->cleanup(), model->desktop(), model->clock());
    auto *after = new QLineEdit;
    after->setObjectName(QStringLiteral("after"));
    layout->addWidget(before);
    layout->addWidget(table, 1);
    layout->addWidget(after);
    window.resize(900, 500);
    showActive(window);
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->tableModel()->index(5, ProjectTableModel::sizeColumn));
    const int rows = table->tableModel()->rowCount();
    ASSERT_EQ(rows, 40);

    QTest::keyClick(table, Qt::Key_End);
    EXPECT_EQ(table->currentIndex().row(), rows - 1);
    EXPECT_EQ(table->currentIndex().column(), ProjectTableModel::sizeColumn) << "End stays in its column";
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(table->currentIndex().row(), 0);
    settleViews();
    EXPECT_EQ(model->browse().focusedProjectID(), table->tableModel()->projectAt(0)->path) << "Home selects the row";

    // A page: the rows the viewport shows (44 px each), not one row and not the end.
    const int page = table->viewport()->height() / 44;
    ASSERT_GT(page, 2);
    QTest::keyClick(table, Qt::Key_PageDown);
    const int paged = table->currentIndex().row();
    EXPECT_GE(paged, page - 1);
    EXPECT_LE(paged, page + 1);
    QTest::keyClick(table, Qt::Key_PageUp);
    EXPECT_EQ(table->currentIndex().row(), 0);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentIndex().row(), 1);

    // Tab and Shift+Tab go to the next and previous control; the current row stays.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(table->currentIndex().row(), 1);
}

TEST_F(MainKeyboardTest, TabFollowsTheWindowsVisualOrderAlsoAfterRowsAreRebuilt)
{
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    const Project web = nodeProject("web", 5000);
    const std::string rustPath = fixture.root() + "/engine";
    const Project engine =
        makeProject(rustPath, {Ecosystem::rust}, {makeArtifact(rustPath + "/target", "rust.target", 3000)});
    start({web, engine});
    MainView view(*model, viewServices());
    // Wide enough for the summary bar's ecosystem strip, which gives way first at the smallest size.
    view.resize(MainView::minimumContentSize.width() + 300, MainView::minimumContentSize.height());
    showActive(view);
    view.scanButton()->setFocus(Qt::TabFocusReason);

    const auto checkChain = [&](const QStringList &locations) {
        const QList<QWidget *> chain = tabChain();
        const QStringList names = objectNames(chain);
        // History is disabled without a router: Tab passes over it.
        QStringList expected = {QStringLiteral("scanButton"),
            QStringLiteral("searchField"),
            QStringLiteral("showRow-all"),
            QStringLiteral("showRow-active"),
            QStringLiteral("showRow-older"),
            QStringLiteral("showRow-inactive"),
            QStringLiteral("ecosystemRow-node"),
            QStringLiteral("ecosystemRow-rust")};
        expected << locations;
        expected << QStringLiteral("addLocationButton") << QStringLiteral("showEmptyProjectsSwitch")
                 << QStringLiteral("projectTable");
        ASSERT_GE(names.size(), expected.size()) << names.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(names.mid(0, expected.size()), expected) << names.join(QLatin1Char(' ')).toStdString();
        // Then the summary bar's controls, and nothing of the sidebar or the toolbar again.
        const QWidget *summary = view.findChild<SummaryBar *>();
        ASSERT_TRUE(summary);
        bool reachedSummary = false;
        for (qsizetype i = expected.size(); i < chain.size(); ++i) {
            reachedSummary = reachedSummary || summary->isAncestorOf(chain[i]);
            EXPECT_FALSE(view.findChild<SidebarView *>()->isAncestorOf(chain[i]))
                << chain[i]->objectName().toStdString();
        }
        EXPECT_TRUE(reachedSummary) << names.join(QLatin1Char(' ')).toStdString();
        for (QWidget *stop : chain)
            EXPECT_FALSE(accessibleName(stop).trimmed().isEmpty())
                << "unnamed stop " << stop->objectName().toStdString() << " (" << stop->metaObject()->className()
                << ")";
    };
    checkChain({QStringLiteral("locationRow-0")});

    // A second location makes the location rows again: they stay before "Add Location…".
    ASSERT_TRUE(model->locations().addScanRoots({other}).empty());
    settleViews();
    view.scanButton()->setFocus(Qt::TabFocusReason);
    checkChain({QStringLiteral("locationRow-0"), QStringLiteral("locationRow-1")});

    // Shift+Tab walks the same chain backwards.
    auto *add = child<QWidget>(view, "addLocationButton");
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("locationRow-1"));
}

TEST_F(MainKeyboardTest, ShowRowsAreRadioButtonsWithTheCurrentOneChecked)
{
    start({nodeProject("web", 5000)});
    SidebarView sidebar(model->locations(), model->browse(), model->totals(), model->desktop(), model->clock());
    sidebar.show();
    settleViews();
    const auto showRow = [&](const char *name) {
        return child<SidebarRow>(sidebar, name);
    };
    const auto checkedRows = [&] {
        QStringList checked;
        for (const char *name : {"showRow-all", "showRow-active", "showRow-older", "showRow-inactive"}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(showRow(name));
            EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << name;
            EXPECT_TRUE(accessible->state().checkable) << name;
            if (accessible->state().checked)
                checked << QString::fromUtf8(name);
        }
        return checked;
    };
    EXPECT_EQ(checkedRows(), QStringList{QStringLiteral("showRow-all")});

    // A click chooses; a second click on the chosen row leaves it chosen.
    QTest::mouseClick(showRow("showRow-inactive"), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(model->browse().activityFilter(), ActivityFilter::status(ActivityStatus::inactive));
    EXPECT_EQ(checkedRows(), QStringList{QStringLiteral("showRow-inactive")});
    QTest::mouseClick(showRow("showRow-inactive"), Qt::LeftButton);
    settleViews();
    EXPECT_EQ(checkedRows(), QStringList{QStringLiteral("showRow-inactive")});

    // The press action of assistive tools chooses too.
    QAccessibleInterface *active = QAccessible::queryAccessibleInterface(showRow("showRow-active"));
    ASSERT_TRUE(active->actionInterface());
    active->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settleViews();
    EXPECT_EQ(checkedRows(), QStringList{QStringLiteral("showRow-active")});
    // Ecosystem rows are toggles, on while their filter is; location rows stay plain buttons.
    auto *node = child<SidebarRow>(sidebar, "ecosystemRow-node");
    QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(node);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_TRUE(toggle->state().checkable);
    EXPECT_FALSE(toggle->state().checked);
    QTest::mouseClick(node, Qt::LeftButton);
    settleViews();
    ASSERT_TRUE(model->browse().ecosystemFilter());
    EXPECT_TRUE(toggle->state().checked) << "the filter that is on is a checked toggle";
    // The toggle action of assistive tools switches the filter as a click does.
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settleViews();
    EXPECT_FALSE(model->browse().ecosystemFilter());
    EXPECT_FALSE(toggle->state().checked);
    QAccessibleInterface *location = QAccessible::queryAccessibleInterface(child<SidebarRow>(sidebar, "locationRow-0"));
    EXPECT_EQ(location->role(), QAccessible::Button);
    EXPECT_FALSE(location->state().checkable);
}

TEST_F(MainKeyboardTest, TheKeyboardsRowSaysWhichProjectItIsAndItsCheckIsACheckState)
{
    const std::string pairPath = fixture.root() + "/pair";
    const Project pair = makeProject(pairPath,
        {Ecosystem::node},
        {makeArtifact(pairPath + "/node_modules", "node.node_modules", 9000),
            makeArtifact(pairPath + "/.next", "node.next", 8000)});
    start({pair, nodeProject("web", 5000), nodeProject("api", 3000)});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit;
    auto *table = new ProjectTableView(
        model->locations(), model->browse(), model->scans(), model->cleanup(), model->desktop(), model->clock());
    layout->addWidget(before);
    layout->addWidget(table, 1);
    window.resize(900, 500);
    showActive(window);
    before->setFocus(Qt::TabFocusReason);

    // Tab into the table: the keyboard lands on the first row's check box, and says which row that is.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table);
    ProjectTableModel *rows = table->tableModel();
    ASSERT_EQ(table->currentIndex(), rows->index(0, ProjectTableModel::checkColumn));
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    ASSERT_TRUE(cells);
    const auto cell = [&](int row, int column) {
        return cells->cellAt(row, column);
    };
    EXPECT_TRUE(cell(0, ProjectTableModel::checkColumn)->state().focused);
    QStringList names;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QString name = cell(row, ProjectTableModel::checkColumn)->text(QAccessible::Name);
        const QString project = rows->index(row, ProjectTableModel::projectColumn).data().toString();
        EXPECT_TRUE(name.startsWith(project + QStringLiteral(", "))) << name.toStdString();
        EXPECT_TRUE(name.contains(
            rows->index(row, ProjectTableModel::reclaimableColumn).data().toString() + QStringLiteral(" reclaimable")))
            << name.toStdString();
        EXPECT_TRUE(
            name.contains(QStringLiteral(", ") + rows->index(row, ProjectTableModel::statusColumn).data().toString()))
            << name.toStdString();
        names << name;
        // The other cells keep their own values.
        for (const int column : {ProjectTableModel::projectColumn, ProjectTableModel::sizeColumn})
            EXPECT_EQ(cell(row, column)->text(QAccessible::Name), rows->index(row, column).data().toString());
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "two rows announced alike";

    // The check is a state: unchecked, checked by Space, partly checked with one of two folders.
    const auto state = [&](int row) {
        return cell(row, ProjectTableModel::checkColumn)->state();
    };
    // Screen readers say neither a cell's check state nor its change: the row's name ends with it, and Space says
    // the new state.
    const auto nameOf = [&](int row) {
        return cell(row, ProjectTableModel::checkColumn)->text(QAccessible::Name);
    };
    AnnouncementRecorder recorder;
    EXPECT_TRUE(state(0).checkable);
    EXPECT_FALSE(state(0).checked);
    EXPECT_TRUE(nameOf(0).endsWith(QStringLiteral(", not checked"))) << nameOf(0).toStdString();
    QTest::keyClick(table, Qt::Key_Space);
    settleViews();
    EXPECT_EQ(model->browse().checkState(pair), BrowseModel::CheckState::all);
    EXPECT_TRUE(state(0).checked);
    EXPECT_TRUE(nameOf(0).endsWith(QStringLiteral(", checked"))) << nameOf(0).toStdString();
    EXPECT_EQ(recorder.said(), QStringList{QStringLiteral("checked")});
    // A check made elsewhere (the mouse, the inspector) is not said: the user did not ask here.
    recorder.clear();
    model->browse().setArtifactSelected(pairPath + "/.next", false);
    settleViews();
    EXPECT_TRUE(recorder.said().isEmpty()) << recorder.said().join(u'|').toStdString();
    // Partly checked: the item views' cells have no mixed state, so their name says it.
    EXPECT_FALSE(state(0).checked);
    EXPECT_EQ(rows->index(0, ProjectTableModel::checkColumn).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_TRUE(nameOf(0).endsWith(QStringLiteral(", partly checked"))) << nameOf(0).toStdString();
    // Space on a partly checked row checks all of it, and again none.
    QTest::keyClick(table, Qt::Key_Space);
    settleViews();
    QTest::keyClick(table, Qt::Key_Space);
    settleViews();
    EXPECT_EQ(recorder.said(), (QStringList{QStringLiteral("checked"), QStringLiteral("not checked")}));
    for (int row = 1; row < rows->rowCount(); ++row)
        EXPECT_FALSE(state(row).checked || state(row).checkStateMixed) << row;
}

TEST_F(MainKeyboardTest, TheKeyboardsRowIsFramedWhetherOrNotItIsSelected)
{
    start({nodeProject("web", 5000), nodeProject("api", 3000)});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new ProjectTableView(
        model->locations(), model->browse(), model->scans(), model->cleanup(), model->desktop(), model->clock());
    auto *after = new QLineEdit;
    layout->addWidget(table, 1);
    layout->addWidget(after);
    window.resize(900, 500);
    showActive(window);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Down); // the second row, selected: the focused project
    settleViews();
    ASSERT_EQ(table->currentIndex().row(), 1);
    ASSERT_TRUE(model->browse().focusedProjectID());

    // The frame's left edge, on the row's first pixel column inside the rounding, and a pixel of the row above.
    const QRect row = table->visualRect(table->tableModel()->index(1, ProjectTableModel::checkColumn));
    const QPoint edge(row.left() + 1, row.center().y());
    const auto frameAt = [&] {
        return test::rendered(table->viewport()).pixelColor(edge).name();
    };
    const QColor plain = table->palette().color(QPalette::Base);
    EXPECT_EQ(frameAt(),
        ProjectTableView::focusRowColor(table->palette(), accentFill(table->palette(), QPalette::Active).fill).name())
        << "on the selection";

    // Space checks the row and clears the focused project, and so the selection: the frame stays.
    QTest::keyClick(table, Qt::Key_Space);
    settleViews();
    ASSERT_FALSE(model->browse().focusedProjectID());
    ASSERT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    const QColor ring = ProjectTableView::focusRowColor(table->palette(), plain);
    EXPECT_NE(ring.name(), plain.name());
    EXPECT_EQ(frameAt(), ring.name()) << "unselected";

    // Without the keyboard focus, no frame.
    QTest::keyClick(table, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), after);
    EXPECT_NE(frameAt(), ring.name());
}

TEST_F(MainKeyboardTest, ShiftF10OpensTheFocusedRowsMenuWithTheSort)
{
    installKeyboardContextMenu();
    start({nodeProject("web", 5000), nodeProject("api", 3000)});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new ProjectTableView(
        model->locations(), model->browse(), model->scans(), model->cleanup(), model->desktop(), model->clock());
    layout->addWidget(table, 1);
    window.resize(900, 500);
    showActive(window);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(table->currentIndex().row(), 1);
    const QString second = table->tableModel()->index(1, 0).data(ProjectTableModel::pathRole).toString();

    QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = table->findChild<QMenu *>(QStringLiteral("projectContextMenu"));
    ASSERT_TRUE(menu) << "Shift+F10 opened no menu";
    EXPECT_TRUE(menu->isVisible());
    // Opened from the keyboard, it starts on its first item, which a screen reader then says.
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->activeAction());
    EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("Open Containing Folder"));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Sort By"))) << titles.join(QLatin1Char('|')).toStdString();
    // The menu is the focused row's: its Copy Path copies the second project's path.
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Copy Path"))
            action->trigger();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
    menu->close();
    delete menu;

    // Shift alone with another key, or F10 alone, opens nothing.
    QTest::keyClick(table, Qt::Key_F10);
    QTest::keyClick(table, Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_FALSE(table->findChild<QMenu *>(QStringLiteral("projectContextMenu")));
}

TEST_F(MainKeyboardTest, ScanAndStopPassTheFocusOnAsTheyTakeTurns)
{
    start({nodeProject("web", 5000)});
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    showActive(view);
    view.scanButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.scanButton(), Qt::Key_Space);
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isScanning());
    EXPECT_EQ(QApplication::focusWidget(), view.stopButton()) << "not the filter field";
    QTest::keyClick(view.stopButton(), Qt::Key_Space);
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isIdle());
    EXPECT_EQ(QApplication::focusWidget(), view.scanButton());
}

TEST_F(MainKeyboardTest, TheScanAtStartPutsTheFocusOnStopThenScanNotOnTheFilter)
{
    start({nodeProject("web", 5000)}, std::nullopt); // never scanned: a scan starts when the view shows
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    showActive(view);
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isScanning());
    EXPECT_EQ(QApplication::focusWidget(), view.stopButton());
    ASSERT_TRUE(deliver(scanner.last(), finishedEvent()));
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isIdle());
    EXPECT_EQ(QApplication::focusWidget(), view.scanButton());
}

// Return activates the focused button, as Space does: the toolbar's tool buttons take Space only of themselves.
TEST_F(MainKeyboardTest, ReturnPressesTheFocusedToolbarButton)
{
    start({nodeProject("web", 5000)});
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    showActive(view);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        view.scanButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.scanButton(), key);
        settleViews();
        ASSERT_TRUE(model->scans().scanState().isScanning()) << key;
        QTest::keyClick(view.stopButton(), key);
        settleViews();
        EXPECT_TRUE(model->scans().scanState().isIdle()) << key;
    }
    // With a modifier it is not the button's key.
    view.scanButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.scanButton(), Qt::Key_Return, Qt::ControlModifier);
    settleViews();
    EXPECT_TRUE(model->scans().scanState().isIdle());
}

// A scan's end is said once, with the status line, wherever the focus is in the window (the table here, where F5
// starts one); a scan's progress is not.
TEST_F(MainKeyboardTest, TheEndOfAScanIsSaidOnceWithItsResult)
{
    start({nodeProject("web", 5000)});
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    showActive(view);
    view.table()->setFocus(Qt::TabFocusReason);
    AnnouncementRecorder recorder;
    model->scans().startScan(); // as F5 does, a command of the application's menus
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isScanning());
    ASSERT_TRUE(deliver(scanner.last(), discoveredEvent({nodeProject("web", 5000)})));
    settleViews();
    EXPECT_TRUE(recorder.said().isEmpty()) << recorder.said().join(u'|').toStdString();
    ASSERT_TRUE(deliver(scanner.last(), finishedEvent()));
    settleViews();
    settleViews();
    ASSERT_TRUE(model->scans().scanState().isIdle());
    ASSERT_EQ(recorder.said().size(), 1) << recorder.said().join(u'|').toStdString();
    const QString said = recorder.said().front();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Scan ended. 1 project scanned"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("reclaimable"))) << said.toStdString();
}

TEST_F(MainKeyboardTest, TheTablesEmptyStatesAreInTheAccessibilityTree)
{
    start({nodeProject("web", 5000)});
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    view.show();
    settleViews();
    const std::function<bool(QAccessibleInterface *, const QString &)> holds = [&](QAccessibleInterface *node,
                                                                                   const QString &text) {
        if (!node)
            return false;
        if (node->text(QAccessible::Name) == text && !node->state().invisible)
            return true;
        for (int i = 0; i < node->childCount(); ++i) {
            if (holds(node->child(i), text))
                return true;
        }
        return false;
    };
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
    EXPECT_FALSE(holds(root, QStringLiteral("Nothing to Clean")));
    model->browse().setSearchText("no such project");
    settleViews();
    EXPECT_TRUE(holds(root, QStringLiteral("Nothing to Clean")));
    EXPECT_TRUE(holds(root, QStringLiteral("No projects match the current filters.")));
    // Over the table, where it is drawn.
    auto *table = view.findChild<ProjectTableView *>();
    const ContentUnavailableView *empty = table->emptyState();
    EXPECT_EQ(QRect(empty->mapTo(&view, QPoint(0, 0)), empty->size()),
        QRect(table->viewport()->mapTo(&view, QPoint(0, 0)), table->viewport()->size()));
    EXPECT_TRUE(empty->isVisible());
}

} // namespace
} // namespace quarnel
