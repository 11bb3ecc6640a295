/*
 * Takes one cleanup from selection to result through a main window built with the application's
 * own factories. The model holds the pending and the finished cleanup, and the sheets follow
 * these: a request brings up the confirmation, and the end of the run brings up the result. Events
 * have to settle after each step before the sheets are looked at.
 */
#include "app/cleanup/CleanupConfirmSheet.h"
#include "app/cleanup/CleanupResultSheet.h"
#include "app/shell/ContentView.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

// The application's own factories put the real sheets over the main window: Escape on the confirmation and Return on
// the result each close their sheet and clear only the model's field; Return on the confirmation runs the cleanup.
TEST(CleanupSheetsWiring, TheMainWindowPresentsTheRealSheetsFromTheModel)
{
    ModelFixture base;
    std::unique_ptr<AppModel> model = base.start({nodeProject(base, "web")});
    WindowRouter router;
    RecordingWorkspace workspace;
    auto *content = new ContentView(*model, router, QuarnelApp::contentFactories(router, workspace, nullptr));
    std::unique_ptr<QWidget> window(QuarnelApp::makeMainWindow(content, new QMenuBar));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();

    model->browse().toggleProjectSelection(model->locations().knownProjects().at(0));
    model->cleanup().requestCleanupOfSelection();
    settle();
    // QPointer turns null when the sheet is destroyed, so the later checks for null prove that it
    // was deleted and not merely hidden.
    QPointer<CleanupConfirmSheet> confirm = qobject_cast<CleanupConfirmSheet *>(content->confirmSheet());
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->windowModality(), Qt::WindowModal);
    EXPECT_EQ(confirm->pending(), *model->cleanup().pendingCleanup());
    // Taken before Escape, to show that cancelling leaves the selection as it was; the second
    // request below relies on it.
    const StringSet selection = model->browse().selectedArtifacts();
    QTest::keyClick(confirm, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->cleanup().pendingCleanup());
    EXPECT_FALSE(confirm);
    EXPECT_EQ(model->browse().selectedArtifacts(), selection);
    EXPECT_FALSE(model->cleanup().isCleaning());

    model->cleanup().requestCleanupOfSelection();
    settle();
    confirm = qobject_cast<CleanupConfirmSheet *>(content->confirmSheet());
    ASSERT_TRUE(confirm);
    // The spy has to exist before Return starts the run, or it could miss the signal.
    QSignalSpy finished(&model->cleanup(), &CleanupModel::finishedCleanupChanged);
    QTest::keyClick(confirm, Qt::Key_Return);
    // Checked without settling: the key press itself starts the cleanup.
    EXPECT_TRUE(model->cleanup().isCleaning());
    // Runs the event loop until the signal arrives and gives up after 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return finished.count() > 0;
        },
        30000));
    settle();
    EXPECT_FALSE(confirm);
    QPointer<CleanupResultSheet> result = qobject_cast<CleanupResultSheet *>(content->resultSheet());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isVisible());
    // The fixture's folder does not exist: the guard skipped it.
    EXPECT_EQ(result->finished().report.problems().size(), 1u);
    QTest::keyClick(result, Qt::Key_Return);
    settle();
    EXPECT_FALSE(model->cleanup().finishedCleanup());
    EXPECT_FALSE(result);
    EXPECT_TRUE(workspace.calls.empty());
}
