// The main window by keyboard alone and as assistive tools read it.

#include "app/main/MainView.h"
#include "app/main/ProjectTableView.h"
#include "app/main/SidebarRow.h"
#include "app/main/SidebarView.h"
#include "app/main/SummaryBar.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/FocusOrder.h"
#include "app/ui/KitAccessibility.h"
#include "tests/app/main/MainTestSupport.h"
#include "tests/app/main/MainWindowTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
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
    auto *table =
        new ProjectTableView(model->locations(), model->browse(), model->scans(), model->cleanup(), model->feedback());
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
    SidebarView sidebar(model->locations(), model->browse(), model->totals(), model->feedback());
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
    // Ecosystem and location rows stay plain buttons.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(child<SidebarRow>(sidebar, "ecosystemRow-node"))->role(),
        QAccessible::Button);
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
