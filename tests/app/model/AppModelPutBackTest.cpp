#include "app/model/AppModel.h"
#include "app/model/HistoryModel.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Moves a small artifact of `project` to the Trash and logs the move as a cleanup does.
CleanupLogEntry trashAndLog(const ModelFixture &fixture, const std::string &project, const std::string &name)
{
    const std::string item = project + "/" + name;
    writeFile(item + "/pkg/index.js", "module.exports = 1;\n");
    CleanupLogEntry entry;
    entry.date = Date::fromSecondsSince1970(1700000000);
    entry.originalPath = item;
    entry.fileID = idOf(item);
    entry.trashPath = TrashMover::moveToTrash(item, fixture.home().folders());
    entry.bytes = 4096;
    entry.ruleID = "node.node_modules";
    entry.projectPath = project;
    entry.cleanupID = "CLEANUP";
    CleanupLog{fixture.store().logURL()}.append({entry});
    return entry;
}

bool waitUntilDone(const AppModel &model)
{
    return QTest::qWaitFor(
        [&] {
            return !model.history().isPuttingBack();
        },
        10000);
}

} // namespace

TEST(AppModelPutBack, PutsBackOnAWorkerThenReloadsTheHistory)
{
    ModelFixture fixture;
    const CleanupLogEntry web = trashAndLog(fixture, fixture.root() + "/web", "node_modules");
    const CleanupLogEntry api = trashAndLog(fixture, fixture.root() + "/api", "node_modules");
    makeDirs(api.originalPath); // made again since: api's stays in the Trash
    const std::unique_ptr<AppModel> model = fixture.start({});
    ASSERT_EQ(model->history().history().size(), 2u);
    EXPECT_EQ(model->history().bytesInTrash(), 8192);
    const std::vector<CleanupRecord> history = model->history().history();

    QSignalSpy busy(&model->history(), &HistoryModel::isPuttingBackChanged);
    QSignalSpy outcomes(&model->history(), &HistoryModel::putBackOutcomesChanged);
    QSignalSpy bytesInTrash(&model->history(), &HistoryModel::bytesInTrashChanged);
    model->history().putBack(history);
    EXPECT_TRUE(model->history().isPuttingBack());
    model->history().putBack(history); // one at a time: ignored
    ASSERT_TRUE(waitUntilDone(*model));
    ASSERT_TRUE(waitForHistory(*model));

    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(outcomes.count(), 1);
    // The records are the log's and stay as they are; what is still in the Trash is read again.
    EXPECT_EQ(bytesInTrash.count(), 1);
    // Newest first: api, then web.
    EXPECT_EQ(model->history().putBackOutcomes(),
        (std::vector<PutBack::Outcome>{{PutBack::Outcome::Status::pathTaken, api.originalPath, 0},
            {PutBack::Outcome::Status::restored, web.originalPath, 0}}));
    EXPECT_EQ(readFile(web.originalPath + "/pkg/index.js"), "module.exports = 1;\n");
    EXPECT_EQ(model->history().bytesInTrash(), 4096);
    for (const CleanupRecord &record : model->history().history()) {
        EXPECT_EQ(record.state(),
            record.entry.originalPath == web.originalPath ? CleanupRecord::State::notInTrash
                                                          : CleanupRecord::State::inTrash);
    }
    // The log is left as it was: only the disk tells that the item is back.
    EXPECT_EQ(CleanupLog{fixture.store().logURL()}.read().entries.size(), 2u);
}

TEST(AppModelPutBack, RecordsNotInTheTrashStartNothing)
{
    ModelFixture fixture;
    const CleanupLogEntry web = trashAndLog(fixture, fixture.root() + "/web", "node_modules");
    removeTree(*web.trashPath); // emptied from the Trash
    const std::unique_ptr<AppModel> model = fixture.start({});
    QSignalSpy busy(&model->history(), &HistoryModel::isPuttingBackChanged);
    QSignalSpy outcomes(&model->history(), &HistoryModel::putBackOutcomesChanged);

    model->history().putBack(model->history().history());
    model->history().putBack({});
    EXPECT_FALSE(model->history().isPuttingBack());
    QCoreApplication::processEvents();
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(outcomes.count(), 0);
    EXPECT_TRUE(FileStat::isMissing(web.originalPath));
}

TEST(AppModelPutBack, TheSameFailureTwiceIsToldTwice)
{
    ModelFixture fixture;
    const CleanupLogEntry web = trashAndLog(fixture, fixture.root() + "/web", "node_modules");
    makeDirs(web.originalPath);
    const std::unique_ptr<AppModel> model = fixture.start({});
    QSignalSpy outcomes(&model->history(), &HistoryModel::putBackOutcomesChanged);
    for (int round = 0; round < 2; ++round) {
        model->history().putBack(model->history().history());
        ASSERT_TRUE(waitUntilDone(*model));
    }
    EXPECT_EQ(outcomes.count(), 2);
    ASSERT_EQ(model->history().putBackOutcomes().size(), 1u);
    EXPECT_EQ(model->history().putBackOutcomes()[0].status, PutBack::Outcome::Status::pathTaken);
}

TEST(AppModelPutBack, QuittingWaitsForTheRenames)
{
    ModelFixture fixture;
    const CleanupLogEntry web = trashAndLog(fixture, fixture.root() + "/web", "node_modules");
    {
        const std::unique_ptr<AppModel> model = fixture.start({});
        model->history().putBack(model->history().history());
    } // destroyed before its event loop ran again
    EXPECT_EQ(readFile(web.originalPath + "/pkg/index.js"), "module.exports = 1;\n");
    QCoreApplication::processEvents(); // the worker's post went with the model
}
