/*
 * Drives a put-back from History end to end: items go to the Trash, come back to their old paths,
 * and the model's lists, totals and saved scan must then match a snapshot taken before. Items
 * reach the Trash either through a real scan and cleanup of the model, or through a helper that
 * moves one and logs it before the model is built. The work goes on in the background, so each
 * step ends with a wait that runs the event loop until a flag or signal tells it is over. The
 * order matters: snapshot, cleanup, history reload, put-back, then measuring. The quitting tests
 * leave out the waits on purpose and look at the disk or at a second model on the same store.
 */
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScansModel.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/ChildProcess.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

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
    // Every entry gets this same date, so where a test expects the newest first, the order of the
    // calls decides: the item logged last comes first.
    entry.date = Date::fromSecondsSince1970(1700000000);
    entry.originalPath = item;
    // The ID has to be read while the item is still at its path, as the next step moves it away.
    entry.fileID = idOf(item);
    entry.trashPath = TrashMover::moveToTrash(item, fixture.home().folders());
    // A nominal figure, not the size of the file written above. Tests add it up: two logged items
    // make 8192 bytes in the Trash, and 4096 once one of them is back.
    entry.bytes = 4096;
    entry.ruleID = "node.node_modules";
    entry.projectPath = project;
    entry.cleanupID = "CLEANUP";
    // The entry goes straight into the store's log, without a model. Callers therefore start their
    // model afterwards and find the record in its history.
    CleanupLog{fixture.store().logURL()}.append({entry});
    return entry;
}

// Covers the moves only: when this returns true, the measuring and the reload of the history may
// still be under way. Gives false after ten seconds.
bool waitUntilDone(const AppModel &model)
{
    return QTest::qWaitFor(
        [&] {
            return !model.history().isPuttingBack();
        },
        10000);
}

// Both flags must be down, since the measuring follows the moves: either flag alone could be read
// as the end while the other part still runs. With nothing in progress it returns true at once.
bool waitUntilMeasured(const AppModel &model)
{
    return QTest::qWaitFor(
        [&] {
            return !model.history().isPuttingBack() && !AppModelTestAccess::isMeasuringPutBack(model);
        },
        30000);
}

bool scanToTheEnd(AppModel &model)
{
    // The wait below would succeed immediately if the state were still idle here, so it counts on
    // startScan() leaving the idle state before it returns.
    model.scans().startScan();
    return QTest::qWaitFor(
        [&] {
            return model.scans().scanState().isIdle();
        },
        30000);
}

// A node project with a measured node_modules and a Python one with a .venv, each with its own source.
void writeProject(const std::string &path, std::size_t bytes)
{
    writeFile(path + "/package.json", "{}");
    writeFile(path + "/index.js", "console.log(1);\n");
    writeFile(path + "/node_modules/.package-lock.json", "{}");
    writeFileOfSize(path + "/node_modules/dep/index.js", bytes);
    writeFile(path + "/requirements.txt", "requests\n");
    writeFile(path + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
    // Half the size of the other artifact keeps the two apart in the breakdowns: 40000 bytes in
    // node_modules go with 20000 here.
    writeFileOfSize(path + "/.venv/lib/site.py", bytes / 2);
}

// What the window shows of the known projects: the list, the totals and the breakdowns.
struct Shown {
    std::vector<Project> projects;
    std::int64_t reclaimable = 0;
    std::vector<BreakdownSlice<Ecosystem>> ecosystems;
    std::vector<BreakdownSlice<RuleCategory>> categories;
    std::vector<BreakdownSlice<ActivityStatus>> activity;

    // Compares member by member, and vectors element by element, so the order of projects and
    // slices has to match as well as their contents.
    bool operator==(const Shown &) const = default;
};

Shown shown(const AppModel &model)
{
    const ProjectTotals &totals = model.totals();
    // Both slice lists below are built from this one list of pairs, so they describe the same
    // artifacts.
    const std::vector<ProjectArtifact> pairs = AppModelTestAccess::breakdownArtifacts(totals, BreakdownScope::all);
    return Shown{model.locations().knownProjects(),
        totals.totalReclaimableBytes(),
        AppModelTestAccess::ecosystemSlices(totals, pairs),
        AppModelTestAccess::categorySlices(totals, pairs),
        totals.activitySlices(BreakdownScope::all)};
}

// Cleans whatever is selected in the browse model, so callers select first. Returns false if the
// request leaves nothing to confirm, if no change is signalled within 30 seconds, or if the change
// leaves no finished cleanup.
bool cleanSelection(AppModel &model)
{
    model.cleanup().requestCleanupOfSelection();
    if (!model.cleanup().pendingCleanup())
        return false;
    // wait() counts only signals that arrive while it runs the event loop. The cleanup must
    // therefore end after confirmPendingCleanup() has returned; a signal sent within that call
    // would leave the wait to time out.
    QSignalSpy finished(&model.cleanup(), &CleanupModel::finishedCleanupChanged);
    model.cleanup().confirmPendingCleanup();
    return finished.wait(30000) && model.cleanup().finishedCleanup();
}

} // namespace

// Takes three snapshots: after a scan, after the put-back and after another scan. All three must
// be equal, which shows that measuring only the put-back projects gives the same result as
// scanning everything.
TEST(AppModelPutBack, PutBackProjectsAreMeasuredAgainAsAFreshScanFindsThem)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    const std::string api = fixture.root() + "/api";
    writeProject(web, 40000);
    writeProject(api, 12000);
    // Never cleaned or put back, so it shows that a project beside the measured ones keeps its
    // place and figures.
    writeProject(fixture.root() + "/keep", 8000);
    fixture.store().save(fixture.settingsWithRoot());
    AppModel model(fixture.store(), ModelFixture::services());
    watchConsistency(model);
    ASSERT_TRUE(scanToTheEnd(model));
    const Shown scanned = shown(model);
    ASSERT_EQ(scanned.projects.size(), 3u);

    // Clean two items of web and one of api: their projects keep only what was not moved.
    for (const std::string &item : {web + "/node_modules", web + "/.venv", api + "/node_modules"})
        model.browse().setArtifactSelected(item, true);
    ASSERT_TRUE(cleanSelection(model));
    // The history is reloaded separately from the cleanup's end, so it is waited for before its
    // records are counted or put back.
    ASSERT_TRUE(waitForHistory(model));
    ASSERT_EQ(model.history().history().size(), 3u);
    // Guards the comparison after the put-back: had the cleanup changed nothing on show, that one
    // would hold without any measuring.
    ASSERT_NE(shown(model), scanned);
    // web lost both of its artifacts and yet stays in the list, with none left.
    EXPECT_TRUE(model.locations().knownProjectAtPath(web)->artifacts.empty());

    QSignalSpy measured(&model.history(), &HistoryModel::putBackMeasured);
    model.history().putBack(model.history().history());
    ASSERT_TRUE(waitUntilMeasured(model));
    // Three items of two projects are put back in one call, and the end of the measuring is told
    // once, not per item or project.
    EXPECT_EQ(measured.count(), 1);
    const Shown putBack = shown(model);
    EXPECT_EQ(putBack, scanned);
    // The save follows, as after a cleanup.
    const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    // Read directly from the store, so the measured projects must have been written by the time
    // the measuring is reported as over.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, AppModelTestAccess::projects(model));

    // A scan now finds what the window shows.
    ASSERT_TRUE(scanToTheEnd(model));
    EXPECT_EQ(shown(model), putBack);

    // A put-back item can be cleaned again at once.
    model.browse().setArtifactSelected(web + "/node_modules", true);
    // Only this item is selected now, hence the single outcome below: the selection of the first
    // cleanup must not have survived it.
    ASSERT_TRUE(cleanSelection(model));
    ASSERT_EQ(model.cleanup().finishedCleanup()->report.outcomes.size(), 1u);
    EXPECT_EQ(model.cleanup().finishedCleanup()->report.outcomes[0].status.kind, CleanupOutcome::Status::Kind::trashed);
    EXPECT_TRUE(FileStat::isMissing(web + "/node_modules"));
}

// The model starts with a list that holds neither of the two projects whose items are put back.
// The one under a scan location has to be found again, while the other only gets its files back.
TEST(AppModelPutBack, AProjectTheListLostComesBackAndNothingOutsideTheLocationsIsMeasured)
{
    ModelFixture fixture;
    const std::string api = fixture.root() + "/api";
    writeFile(api + "/package.json", "{}");
    writeFile(api + "/node_modules/.package-lock.json", "{}");
    const CleanupLogEntry modules = trashAndLog(fixture, api, "node_modules");
    // Lies beside the fixture's root rather than in it, so no scan location covers it.
    const std::string outside = fixture.home().dev() + "/elsewhere";
    writeFile(outside + "/package.json", "{}");
    const CleanupLogEntry elsewhere = trashAndLog(fixture, outside, "node_modules");
    const Project keep = makeProject(fixture.root() + "/keep", {Ecosystem::node}, {}, 1);
    // The model is given only keep, though the log already names an item of api and one of
    // elsewhere.
    const std::unique_ptr<AppModel> model = fixture.start({keep});

    model->history().putBack(model->history().history());
    ASSERT_TRUE(waitUntilMeasured(*model));
    ASSERT_EQ(model->history().putBackOutcomes().size(), 2u);
    // Being outside the locations does not stop the put-back itself; it only keeps the project out
    // of the list checked next.
    EXPECT_FALSE(FileStat::isMissing(elsewhere.originalPath));
    // api joins the list after the projects it had; the folder outside every location is not looked at.
    ASSERT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{keep.path, api}));
    const Project &found = model->locations().knownProjects()[1];
    EXPECT_EQ(found.scanRoot, fixture.root());
    ASSERT_EQ(found.artifacts.size(), 1u);
    EXPECT_EQ(found.artifacts[0].path, modules.originalPath);
    ASSERT_TRUE(found.artifacts[0].size);
    // The artifact must come back with a real measurement, not just as a path with its size still
    // open.
    EXPECT_GT(found.artifacts[0].size->reclaimableBytes, 0);
}

// Puts back two records of which one must fail, and counts the signals on the way: one item
// failing neither stops the other nor adds a signal.
TEST(AppModelPutBack, PutsBackOnAWorkerThenReloadsTheHistory)
{
    ModelFixture fixture;
    const CleanupLogEntry web = trashAndLog(fixture, fixture.root() + "/web", "node_modules");
    const CleanupLogEntry api = trashAndLog(fixture, fixture.root() + "/api", "node_modules");
    makeDirs(api.originalPath); // made again since: api's stays in the Trash
    const std::unique_ptr<AppModel> model = fixture.start({});
    ASSERT_EQ(model->history().history().size(), 2u);
    EXPECT_EQ(model->history().bytesInTrash(), 8192);
    // A copy, so both calls below pass the same records whatever the model does to its own list
    // meanwhile.
    const std::vector<CleanupRecord> history = model->history().history();

    QSignalSpy busy(&model->history(), &HistoryModel::isPuttingBackChanged);
    QSignalSpy outcomes(&model->history(), &HistoryModel::putBackOutcomesChanged);
    QSignalSpy bytesInTrash(&model->history(), &HistoryModel::bytesInTrashChanged);
    model->history().putBack(history);
    EXPECT_TRUE(model->history().isPuttingBack());
    model->history().putBack(history); // one at a time: ignored
    ASSERT_TRUE(waitUntilDone(*model));
    // The end of the moves does not yet mean that the records' states are read again; the checks
    // below need the reloaded history.
    ASSERT_TRUE(waitForHistory(*model));

    // One change to busy and one back. A second call that was accepted would have added to this
    // count and to that of the outcomes.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(outcomes.count(), 1);
    // The records are the log's and stay as they are; what is still in the Trash is read again.
    EXPECT_EQ(bytesInTrash.count(), 1);
    // Newest first: api, then web.
    EXPECT_EQ(model->history().putBackOutcomes(),
        (std::vector<PutBack::Outcome>{{PutBack::Outcome::Status::pathTaken, api.originalPath, 0},
            {PutBack::Outcome::Status::restored, web.originalPath, 0}}));
    EXPECT_EQ(readFile(web.originalPath + "/pkg/index.js"), "module.exports = 1;\n");
    // Only api's item is left in the Trash: 8192 less the 4096 of web.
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
    // Done before the model starts, so its first look at the record already finds nothing in the
    // Trash.
    removeTree(*web.trashPath); // emptied from the Trash
    const std::unique_ptr<AppModel> model = fixture.start({});
    QSignalSpy busy(&model->history(), &HistoryModel::isPuttingBackChanged);
    QSignalSpy outcomes(&model->history(), &HistoryModel::putBackOutcomesChanged);

    model->history().putBack(model->history().history());
    // An empty request must be as quiet as one whose records cannot be put back.
    model->history().putBack({});
    EXPECT_FALSE(model->history().isPuttingBack());
    // Lets signals queued by the two calls arrive; without this the counts of zero would prove
    // only that nothing was sent directly.
    QCoreApplication::processEvents();
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(outcomes.count(), 0);
    EXPECT_TRUE(FileStat::isMissing(web.originalPath));
}

// The second round gives the same outcome list as the first. Its signal must still be sent, so a
// setter that keeps quiet about equal values would fail here.
TEST(AppModelPutBack, TheSameFailureTwiceIsToldTwice)
{
    ModelFixture fixture;
    const CleanupLogEntry web = trashAndLog(fixture, fixture.root() + "/web", "node_modules");
    // A folder already at the original path makes the put-back fail. It stays there, and so does
    // the item in the Trash, so the next round meets the same conditions.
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

// Nothing runs the event loop between the call and the end of the scope, so the item can be back
// afterwards only if destroying the model waited for the move.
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

// Quits at three moments of a put-back and then starts a second model without scanning. It can
// match the snapshot only if the store was left with the measured artifacts, even when the first
// model had no time to show them.
TEST(AppModelPutBack, QuittingRightAfterAPutBackKeepsTheMeasuredProjectsForTheNextStart)
{
    // Before the renames end, once the outcomes are in and the measuring runs, and a moment into it.
    const struct {
        const char *name;
        bool waitForOutcomes;
        // Milliseconds to let pass before quitting, on top of the wait for the outcomes if there
        // is one.
        int moreMs;
    } moments[] = {{"during the renames", false, 0}, {"as measuring starts", true, 0}, {"while measuring", true, 5}};

    for (const auto &moment : moments) {
        SCOPED_TRACE(moment.name);
        ModelFixture fixture;
        std::vector<std::string> modules;
        // Six projects of 200000 bytes in node_modules and 100000 in .venv give the moves and the
        // measuring some work to be interrupted in.
        for (int i = 0; i < 6; ++i) {
            const std::string project = fixture.root() + "/p" + std::to_string(i);
            writeProject(project, 200000);
            modules.push_back(project + "/node_modules");
        }
        fixture.store().save(fixture.settingsWithRoot());
        AppModelServices services = ModelFixture::services();
        services.saveLastScanInBackground = true; // as the application saves
        Shown scanned;
        {
            AppModel model(fixture.store(), services);
            ASSERT_TRUE(scanToTheEnd(model));
            scanned = shown(model);
            for (const std::string &item : modules)
                model.browse().setArtifactSelected(item, true);
            ASSERT_TRUE(cleanSelection(model));
            ASSERT_TRUE(waitForHistory(model));
            // All six items must be in the history, or the put-back below would cover only some of
            // them.
            ASSERT_EQ(model.history().history().size(), modules.size());

            model.history().putBack(model.history().history());
            if (moment.waitForOutcomes) {
                ASSERT_TRUE(waitUntilDone(model));
            }
            // Even with 0 this handles pending events once, so the first case too gives the model
            // a brief turn before it is destroyed.
            QTest::qWait(moment.moreMs);
        } // quit
        for (const std::string &item : modules)
            ASSERT_FALSE(FileStat::isMissing(item));

        // Built on the same store and never told to scan, so what it shows comes from what the
        // first model saved.
        AppModel next(fixture.store(), ModelFixture::services());
        EXPECT_EQ(shown(next), scanned) << "the next start lists the measured artifacts";
    }
}

// The item returns without HistoryModel::putBack(). The model learns of it only from a refresh of
// the Trash states, which then has to lead to the same measuring and saving as its own put-back.
TEST(AppModelPutBack, AnItemAnotherProgramPutsBackIsMeasuredAgainWhenHistorySeesIt)
{
    const bool trashCli = ::access("/usr/bin/trash-restore", X_OK) == 0;
    for (const bool byTrashCli : {false, true}) {
        SCOPED_TRACE(byTrashCli ? "trash-restore" : "a plain rename");
        if (byTrashCli && !trashCli) {
            std::printf("[  SKIPPED ] trash-restore is not installed (trash-cli)\n");
            // Goes on with the loop instead of using GTEST_SKIP, which would mark the whole test
            // as skipped although the plain rename was checked.
            continue;
        }
        ModelFixture fixture;
        const std::string web = fixture.root() + "/web";
        writeProject(web, 40000);
        writeProject(fixture.root() + "/keep", 8000);
        fixture.store().save(fixture.settingsWithRoot());
        AppModel model(fixture.store(), ModelFixture::services());
        watchConsistency(model);
        ASSERT_TRUE(scanToTheEnd(model));
        const Shown scanned = shown(model);
        model.browse().setArtifactSelected(web + "/node_modules", true);
        ASSERT_TRUE(cleanSelection(model));
        ASSERT_TRUE(waitForHistory(model));
        ASSERT_EQ(model.history().history().size(), 1u);
        // Copied before the item leaves the Trash, as the plain rename needs it as its source.
        const std::string trashPath = *model.history().history()[0].entry.trashPath;
        ASSERT_NE(shown(model), scanned);

        if (byTrashCli) {
            // trash-restore lists the items trashed from that path by number and reads the choice
            // from its input. One was cleaned, so it is number 0.
            ChildProcess restore({"/bin/sh", "-c", "echo 0 | trash-restore '" + web + "/node_modules'"});
            ASSERT_EQ(restore.waitForExit(std::chrono::seconds(30)), std::optional<int>(0)) << restore.output();
        } else {
            ASSERT_EQ(::rename(trashPath.c_str(), (web + "/node_modules").c_str()), 0);
        }
        ASSERT_FALSE(FileStat::isMissing(web + "/node_modules/dep/index.js"));
        // Set up after the item is back and before the refresh, so the signal it waits for can
        // only follow from the refresh.
        QSignalSpy measured(&model.history(), &HistoryModel::putBackMeasured);
        // What the History window's watch of the Trash asks for when something leaves it.
        model.history().refreshTrashStates();
        ASSERT_TRUE(measured.wait(10000)) << "the project was not measured again";
        EXPECT_EQ(AppModelTestAccess::historyStates(model)[0], CleanupRecord::State::notInTrash);
        EXPECT_EQ(shown(model), scanned);
        const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->projects, AppModelTestAccess::projects(model));

        // Emptied from the Trash instead, nothing comes back and nothing is measured.
        model.browse().setArtifactSelected(web + "/node_modules", true);
        ASSERT_TRUE(cleanSelection(model));
        ASSERT_TRUE(waitForHistory(model));
        // The history has the newest record first, so index 0 is the item cleaned just now, not
        // the one put back earlier.
        removeTree(*model.history().history()[0].entry.trashPath);
        model.history().refreshTrashStates();
        ASSERT_TRUE(waitForHistory(model));
        EXPECT_FALSE(AppModelTestAccess::isMeasuringPutBack(model));
        // Still the one signal from the first half: a record that leaves the Trash without its
        // item returning to the original path starts no measuring.
        EXPECT_EQ(measured.count(), 1);
    }
}
