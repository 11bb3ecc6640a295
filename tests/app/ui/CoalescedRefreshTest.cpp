/*
 * Checks that CoalescedRefresh folds the changes of one event loop turn into a single callback in
 * the next. Changes are made by renaming plain QObjects, whose objectNameChanged signal the
 * refresh watches, and processEvents plays the next turn. The callback counts its runs, so each
 * test compares that count before and after a turn or a flush.
 */
#include "app/ui/CoalescedRefresh.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// Two signals to watch: one with an argument, one without.
struct Source {
    QObject object;
    QObject second;

    void changed(int value) { object.setObjectName(QString::number(value)); }

    // Appending makes the name differ on every call; setObjectName emits nothing when the name
    // stays the same.
    void other() { second.setObjectName(second.objectName() + QLatin1Char('x')); }
};

} // namespace

TEST(CoalescedRefresh, ManySignalsInOneTurnGiveOneRefreshAtTheNext)
{
    QObject view;
    Source model;
    int refreshes = 0;
    // Owned by the view it is given, hence no delete.
    auto *refresh = new CoalescedRefresh(&view, [&] {
        ++refreshes;
    });
    refresh->watch(&model.object, &QObject::objectNameChanged);
    refresh->watch(&model.second, &QObject::objectNameChanged);

    for (int i = 0; i < 50; ++i)
        model.changed(i);
    model.other();
    EXPECT_EQ(refreshes, 0) << "nothing during the turn that changed the model";
    EXPECT_TRUE(refresh->isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(refresh->isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1) << "no change, no refresh";

    model.other();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}

TEST(CoalescedRefresh, FlushRefreshesNowAndOnlyOnce)
{
    QObject view;
    int refreshes = 0;
    auto *refresh = new CoalescedRefresh(&view, [&] {
        ++refreshes;
    });
    refresh->flush();
    EXPECT_EQ(refreshes, 0) << "nothing pending";
    refresh->schedule();
    refresh->flush();
    EXPECT_EQ(refreshes, 1);
    refresh->schedule();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2) << "the earlier timer found nothing left to do";
}

TEST(CoalescedRefresh, ARefreshThatChangesTheModelRefreshesAgainNextTurn)
{
    QObject view;
    Source model;
    int refreshes = 0;
    // Declared ahead of the callback that changes the model, then watched once built.
    CoalescedRefresh *refresh = nullptr;
    refresh = new CoalescedRefresh(&view, [&] {
        // Only the first run changes the model; without this condition each refresh would schedule
        // another, without end.
        if (++refreshes == 1)
            model.other();
    });
    refresh->watch(&model.second, &QObject::objectNameChanged);
    model.other();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}

TEST(CoalescedRefresh, NeverRunsAfterItsViewIsGone)
{
    Source model;
    int refreshes = 0;
    {
        QObject view;
        auto *refresh = new CoalescedRefresh(&view, [&] {
            ++refreshes;
        });
        refresh->watch(&model.second, &QObject::objectNameChanged);
        // Leaves a refresh pending as the view goes out of scope and takes the refresh with it.
        model.other();
    }
    // The model outlives the view, so this signal comes when the view's watcher is gone.
    model.other();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}
