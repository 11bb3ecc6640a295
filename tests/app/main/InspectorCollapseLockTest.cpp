/*
 * Checks the object that keeps a splitter pane from being collapsed by the user. It does its work
 * in a step that runs later from the event loop, so the tests build the widgets, call settleViews
 * and only then look at the splitter.
 */
#include "app/main/InspectorCollapseLock.h"

#include "tests/app/main/MainWindowTestSupport.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace quarnel
{
namespace
{

using namespace test;

TEST(InspectorCollapseLockTest, LocksThePaneOfTheNearestSplitter)
{
    QSplitter outer;
    auto *left = new QWidget;
    auto *inner = new QSplitter;
    outer.addWidget(left);
    outer.addWidget(inner);
    auto *first = new QWidget;
    auto *column = new QWidget;
    inner->addWidget(first);
    inner->addWidget(column);
    // The content sits inside the column, not directly in the splitter, so the lock has to climb
    // from its parent to the ancestor that is the pane, index 1 of the inner splitter.
    auto *content = new QWidget(column);
    new QVBoxLayout(column);
    auto *lock = new InspectorCollapseLock(content);
    outer.show();
    settleViews();
    EXPECT_GE(lock->stepsRun(), 1);
    EXPECT_FALSE(inner->isCollapsible(1));
    EXPECT_TRUE(inner->isCollapsible(0));
    EXPECT_TRUE(outer.isCollapsible(1)) << "only the nearest splitter's pane is locked";

    // Moving out of a window and back runs the step again, with the same result.
    const int steps = lock->stepsRun();
    lock->setParent(nullptr);
    lock->setParent(content);
    settleViews();
    EXPECT_GT(lock->stepsRun(), steps);
    EXPECT_FALSE(inner->isCollapsible(1));
}

TEST(InspectorCollapseLockTest, WithoutASplitterNothingHappens)
{
    QWidget window;
    auto *lock = new InspectorCollapseLock(&window);
    window.show();
    settleViews();
    EXPECT_EQ(InspectorCollapseLock::lock(lock), nullptr);
}

TEST(InspectorCollapseLockTest, ALockDeletedBeforeItsStepDoesNothing)
{
    QSplitter splitter;
    auto *pane = new QWidget;
    splitter.addWidget(pane);
    // Deleted before events are processed, so the pane keeps QSplitter's default of being
    // collapsible.
    delete new InspectorCollapseLock(pane);
    settleViews();
    EXPECT_TRUE(splitter.isCollapsible(0));
}

} // namespace
} // namespace quarnel
