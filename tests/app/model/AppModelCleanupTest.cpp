/*
 * Follows cleanups through an AppModel: a request builds a pending cleanup, confirming it starts
 * the moves on a worker thread, and the result is applied to the projects, the selection, the
 * stored last scan, the log and History. `CleanupFixture` puts real node projects on disk, so
 * moves and inodes are checked in the file system as well as in the model. Replacements for
 * `makeTrasher` and `runCleanup` hold the moves at a gate, slow them down or break a run off at a
 * chosen point. Completion reaches a living model through Qt's event loop, so tests wait by
 * running it; a model destroyed in mid-cleanup has to apply the result itself.
 */
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;

// Readable failures.
static void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << url.toString().toStdString();
}

namespace
{

using Kind = CleanupOutcome::Status::Kind;

// Holds every move until the test opens it, so that a cleanup stays running for as long as the test needs.
class Gate
{
public:
    // Runs on the cleanup's thread. It counts the arrival before it waits, so a test can see that
    // a move has begun while that move is still held. Once the gate is open it stays open, and
    // later callers count themselves and pass straight through.
    void enter()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        // Arrivals and the opening share one condition variable, so everyone waiting is woken and
        // checks its own predicate. Waking a single thread could pick one whose condition has not
        // changed.
        m_changed.notify_all();
        m_changed.wait(lock, [&] {
            return m_open;
        });
    }

    // False when fewer moves than `count` began within the time.
    bool waitUntilEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        // The time limit keeps a cleanup that does not start from hanging the whole test run.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return m_entered >= count;
        });
    }

    // Counts moves that have begun, whether or not they have finished.
    int entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

    void open()
    {
        // The flag is set under the lock. Otherwise a thread that had just found the gate shut but
        // was not yet waiting could miss the notification and sleep on.
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Both this count and the flag below are read and written only with `m_mutex` held.
    int m_entered = 0;
    bool m_open = false;
};

// The real Trash, behind a gate.
class GatedTrasher final : public Trasher
{
public:
    explicit GatedTrasher(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }

    std::optional<std::string> trash(const std::string &path) override
    {
        // Waits before the move, so while the gate is shut the folder is still at its old place.
        m_gate->enter();
        return m_system.trash(path);
    }

private:
    // Shared with the test, so neither the trasher nor the test has to outlive the other.
    std::shared_ptr<Gate> m_gate;
    SystemTrasher m_system;
};

// The real Trash, each move taking a while, as on a slow disk.
class SlowTrasher final : public Trasher
{
public:
    std::optional<std::string> trash(const std::string &path) override
    {
        // The delay belongs to each move and not to the run as a whole, so a cleanup of several
        // items keeps making progress while it takes long.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return m_system.trash(path);
    }

private:
    SystemTrasher m_system;
};

// The user's Trash, reachable only through the move that checks the folder first: a cleanup that falls back to
// moving by path alone fails here.
class CheckedOnlyTrasher final : public Trasher
{
public:
    std::optional<std::string> trash(const std::string &) override { throw std::runtime_error("moved by path alone"); }

    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override
    {
        return m_system.trashChecked(item);
    }

private:
    SystemTrasher m_system;
};

// Real node projects in the fixture's scan location, and a model started on them.
class CleanupFixture
{
public:
    const ModelFixture &base() const { return m_base; }

    std::string root() const { return m_base.root(); }

    // Moved folders land here under their own name. When that is taken they get a number, so a
    // second `node_modules` becomes `node_modules.2`.
    std::string trashFiles() const { return m_base.home().dataHome() + "/Trash/files"; }

    std::string logPath() const { return m_base.store().logURL(); }

    // A node project on disk with a node_modules folder, as a scan recorded it.
    Project nodeProject(const std::string &name, std::int64_t bytes = 1000, double activeDaysAgo = 1) const
    {
        const std::string path = root() + "/" + name;
        writeFile(path + "/package.json", "{}");
        makeDirs(path + "/node_modules/.bin");
        writeFile(path + "/node_modules/left-pad/index.js", "module.exports = 1;\n");
        // The size is only recorded, not measured: the folder holds a few bytes whatever `bytes`
        // says, so tests can choose sums that are easy to check.
        Artifact artifact = makeArtifact(path + "/node_modules", "node.node_modules", bytes);
        artifact.markerDir = path;
        // Has to be read once the folder exists, as `value()` throws without an identity. A
        // cleanup compares it with the folder it finds and skips one that was replaced since the
        // scan.
        artifact.fileID = idOf(artifact.path).value();
        return makeProject(path, {Ecosystem::node}, {artifact}, activeDaysAgo);
    }

    std::unique_ptr<AppModel> start(const std::vector<Project> &projects,
        AppSettings settings,
        AppModelServices services = ModelFixture::services())
    {
        // Settings and scan are written before the model is built, because it reads them when it
        // starts. The scan's date of one day ago is also what a test expects to find unchanged
        // after a cleanup.
        m_base.store().save(settings);
        m_base.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), projects});
        auto model = std::make_unique<AppModel>(m_base.store(), std::move(services));
        watchConsistency(*model);
        return model;
    }

    std::unique_ptr<AppModel> start(const std::vector<Project> &projects)
    {
        return start(projects, m_base.settingsWithRoot());
    }

    // Services whose cleanups move through `gate`.
    static AppModelServices gatedServices(const std::shared_ptr<Gate> &gate)
    {
        AppModelServices services = ModelFixture::services();
        // However many trashers the factory makes, they share the one gate, so its count runs on
        // over several cleanups.
        services.makeTrasher = [gate] {
            return std::make_unique<GatedTrasher>(gate);
        };
        return services;
    }

    std::vector<CleanupLogEntry> logged() const { return CleanupLog{logPath()}.read().entries; }

    // The inode of last-scan.json: every save replaces the file, so an unchanged inode means nothing was saved.
    std::optional<FileID> lastScanFile() const { return idOf(m_base.store().lastScanURL()); }

private:
    ModelFixture m_base;
};

// Confirms the pending cleanup and waits for its result.
const FinishedCleanup &runPending(AppModel &model)
{
    // The spy exists before the confirmation, so the signal cannot be missed. The returned
    // reference is to the model's current result, which the next cleanup replaces; callers that
    // run several cleanups copy the report.
    QSignalSpy finished(&model.cleanup(), &CleanupModel::finishedCleanupChanged);
    model.cleanup().confirmPendingCleanup();
    EXPECT_TRUE(finished.wait(completionTimeoutMs));
    EXPECT_TRUE(model.cleanup().finishedCleanup());
    // A missing result is noted by the checks above, which do not end the test. The static empty
    // value gives the caller something valid to refer to even then.
    static const FinishedCleanup none;
    return model.cleanup().finishedCleanup() ? *model.cleanup().finishedCleanup() : none;
}

// Keeps the log's order, so comparisons also check the order in which the moves were recorded.
std::vector<std::string> originalPaths(const std::vector<CleanupLogEntry> &entries)
{
    std::vector<std::string> paths;
    for (const CleanupLogEntry &entry : entries)
        paths.push_back(entry.originalPath);
    return paths;
}

std::vector<std::string> itemPaths(const CleanupPlan &plan)
{
    std::vector<std::string> paths;
    for (const CleanupItem &item : plan.items)
        paths.push_back(item.artifact.path);
    return paths;
}

// The expected state after a cleanup: the project stays in the list and loses its artifacts. It
// works on a copy, so the caller still has the original with its paths and file ids.
Project withoutArtifacts(Project project)
{
    project.artifacts.clear();
    return project;
}

} // namespace

TEST(AppModelCleanup, SelectionGoesFromRequestToTheTrashAndIntoHistory)
{
    CleanupFixture f;
    const Project web = f.nodeProject("web", 5000);
    const Project api = f.nodeProject("api", 700);
    const Project keep = f.nodeProject("keep", 30);
    const std::unique_ptr<AppModel> model = f.start({web, api, keep});
    const std::string webModules = web.artifacts[0].path;
    const std::string apiModules = api.artifacts[0].path;
    // Selected in the reverse of the project order, so the plan checked below shows that it does
    // not follow the order of selection.
    model->browse().setArtifactSelected(apiModules, true);
    model->browse().setArtifactSelected(webModules, true);
    model->browse().setArtifactSelected(f.root() + "/elsewhere/node_modules", true); // known to no project: stays
    const std::optional<FileID> lastScanBefore = f.lastScanFile();

    QSignalSpy pendingChanged(&model->cleanup(), &CleanupModel::pendingCleanupChanged);
    QSignalSpy cleaningChanged(&model->cleanup(), &CleanupModel::isCleaningChanged);
    model->cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    const PendingCleanup pending = *model->cleanup().pendingCleanup();
    EXPECT_EQ(pending.title, "Clean 2 selected item(s)");
    EXPECT_EQ(itemPaths(pending.plan), (std::vector<std::string>{webModules, apiModules})); // project order
    EXPECT_FALSE(pending.dryRun);
    EXPECT_FALSE(pending.cleanedProject);
    EXPECT_EQ(pendingChanged.count(), 1);

    model->cleanup().confirmPendingCleanup();
    EXPECT_FALSE(model->cleanup().pendingCleanup());
    EXPECT_TRUE(model->cleanup().isCleaning());
    // One signal for the request and one for the confirmation, which clears the pending cleanup
    // before the moves are done.
    EXPECT_EQ(pendingChanged.count(), 2);
    // Creating the spy after the confirmation loses nothing: the completion is delivered by the
    // event loop, which does not run again before `wait`.
    QSignalSpy finished(&model->cleanup(), &CleanupModel::finishedCleanupChanged);
    ASSERT_TRUE(finished.wait(completionTimeoutMs));
    EXPECT_FALSE(model->cleanup().isCleaning());
    // Once when cleaning began and once when it ended.
    EXPECT_EQ(cleaningChanged.count(), 2);

    // The result: both moved, the second under the next free Trash name.
    ASSERT_TRUE(model->cleanup().finishedCleanup());
    const FinishedCleanup result = *model->cleanup().finishedCleanup();
    EXPECT_FALSE(result.id.empty());
    EXPECT_NE(result.id, pending.id);
    EXPECT_FALSE(result.cleanedProject);
    ASSERT_EQ(result.report.outcomes.size(), 2u);
    EXPECT_FALSE(result.report.dryRun);
    EXPECT_EQ(result.report.outcomes[0].status, CleanupOutcome::Status::trashed(f.trashFiles() + "/node_modules"));
    EXPECT_EQ(result.report.outcomes[1].status, CleanupOutcome::Status::trashed(f.trashFiles() + "/node_modules.2"));
    EXPECT_FALSE(exists(webModules));
    EXPECT_FALSE(exists(apiModules));
    // The folder in the Trash has the inode it had in the project, so it was renamed there and not
    // copied.
    EXPECT_EQ(idOf(f.trashFiles() + "/node_modules"), web.artifacts[0].fileID);
    EXPECT_EQ(idOf(f.trashFiles() + "/node_modules.2"), api.artifacts[0].fileID);
    EXPECT_TRUE(exists(keep.artifacts[0].path));
    EXPECT_EQ(originalPaths(f.logged()), (std::vector<std::string>{webModules, apiModules}));
    for (const CleanupLogEntry &entry : f.logged())
        EXPECT_EQ(entry.date, testNow) << "dated by the model's clock";
    EXPECT_FALSE(model->history().logWriteWarning());

    // The model: the cleaned projects stay without artifacts, the selection keeps only what was not moved, and
    // last-scan.json holds the same.
    const std::vector<Project> expected = {withoutArtifacts(web), withoutArtifacts(api), keep};
    EXPECT_EQ(AppModelTestAccess::projects(*model), expected);
    EXPECT_EQ(model->locations().knownProjects(), expected);
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{f.root() + "/elsewhere/node_modules"});
    EXPECT_NE(f.lastScanFile(), lastScanBefore);
    const std::optional<SettingsStore::CachedScan> saved = f.base().store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, expected);
    // The file was rewritten with other projects but keeps the date of the scan, as a cleanup
    // finds nothing new.
    EXPECT_EQ(saved->date, daysAgo(1));

    // History was reloaded: newest first, both in the Trash.
    ASSERT_EQ(model->history().history().size(), 2u);
    // Both entries carry the date `testNow`, so the date cannot decide. The later line of the log,
    // api's, counts as the newer.
    EXPECT_EQ(model->history().history()[0].entry.originalPath, apiModules);
    // 5000 for web and 700 for api, the recorded sizes.
    EXPECT_EQ(model->history().bytesInTrash(), 5700);
    const std::vector<CleanupRecord> records = model->history().historyRecordsForReport(result.report);
    EXPECT_EQ(records, model->history().history());
    EXPECT_EQ(model->history().trashURLs(records),
        (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(f.trashFiles() + "/node_modules.2")),
            QUrl::fromLocalFile(QString::fromStdString(f.trashFiles() + "/node_modules"))}));

    // A Trash path that now holds another folder is no longer offered (the old one is kept aside, so the new one
    // cannot get its inode).
    ASSERT_EQ(
        std::rename((f.trashFiles() + "/node_modules.2").c_str(), (f.base().home().dev() + "/put-back").c_str()), 0);
    makeDirs(f.trashFiles() + "/node_modules.2");
    EXPECT_EQ(model->history().trashURLs(records),
        std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(f.trashFiles() + "/node_modules"))});
}

TEST(AppModelCleanup, RequestsBuildTitlesPlansAndTheDryRunFlag)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const Project app = makeProject(root + "/app",
        {Ecosystem::node, Ecosystem::python},
        {makeArtifact(root + "/app/.venv", "python.dotvenv", 5),
            makeArtifact(root + "/app/node_modules", "node.node_modules", 7)});
    const Project onlyVenv =
        makeProject(root + "/tool", {Ecosystem::python}, {makeArtifact(root + "/tool/.venv", "python.dotvenv", 3)});
    AppSettings settings = fixture.settingsWithRoot();
    // Leaves `app` with one eligible artifact out of two, and `onlyVenv` with none.
    settings.disabledCategories = {RuleCategory::pythonVirtualEnvs};
    const std::unique_ptr<AppModel> model = fixture.start(settings, {app, onlyVenv});
    QSignalSpy pendingChanged(&model->cleanup(), &CleanupModel::pendingCleanupChanged);

    // Nothing selected, or only artifacts of disabled categories: no confirmation at all.
    model->cleanup().requestCleanupOfSelection();
    model->browse().setArtifactSelected(root + "/tool/.venv", true);
    model->cleanup().requestCleanupOfSelection();
    model->cleanup().requestCleanupOfProject(onlyVenv);
    EXPECT_EQ(pendingChanged.count(), 0);
    EXPECT_FALSE(model->cleanup().pendingCleanup());

    // One project: its eligible artifacts, named after its folder.
    model->cleanup().requestCleanupOfProject(app);
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    EXPECT_EQ(model->cleanup().pendingCleanup()->title, "Clean app");
    EXPECT_EQ(itemPaths(model->cleanup().pendingCleanup()->plan), std::vector<std::string>{root + "/app/node_modules"});
    // A request for a project carries that project along; a request for the selection, further
    // down, leaves this empty.
    EXPECT_EQ(model->cleanup().pendingCleanup()->cleanedProject, app);
    EXPECT_FALSE(model->cleanup().pendingCleanup()->dryRun);
    const std::string firstID = model->cleanup().pendingCleanup()->id;

    // A selection of one replaces it, with the same "item(s)" as any count, and takes the dry-run setting.
    AppModelTestAccess::editSettings(*model, [](AppSettings &s) {
        s.dryRun = true;
    });
    model->browse().setArtifactSelected(root + "/app/node_modules", true);
    model->cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    // The .venv of `tool` is still selected from above, yet the title says 1: it counts the items
    // of the plan, which leaves out disabled categories.
    EXPECT_EQ(model->cleanup().pendingCleanup()->title, "Clean 1 selected item(s)");
    EXPECT_TRUE(model->cleanup().pendingCleanup()->dryRun);
    EXPECT_FALSE(model->cleanup().pendingCleanup()->cleanedProject);
    EXPECT_NE(model->cleanup().pendingCleanup()->id, firstID);
    // One signal for each of the two requests that had something to clean, the second replacing
    // the first in a single step. The three requests with an empty plan sent none.
    EXPECT_EQ(pendingChanged.count(), 2);
}

TEST(AppModelCleanup, DryRunMovesNothingSavesNothingAndStillReloadsHistory)
{
    CleanupFixture f;
    const Project web = f.nodeProject("web", 400);
    AppSettings settings = f.base().settingsWithRoot();
    settings.dryRun = true;
    const std::unique_ptr<AppModel> model = f.start({web}, settings);
    model->browse().setArtifactSelected(web.artifacts[0].path, true);
    const std::optional<FileID> lastScanBefore = f.lastScanFile();
    // A line another run wrote meanwhile: the completion's reload must bring it in.
    CleanupLogEntry earlier;
    earlier.date = testNow;
    earlier.originalPath = f.root() + "/old/node_modules";
    earlier.ruleID = "node.node_modules";
    CleanupLog{f.logPath()}.append({earlier});
    // History was read at the start, before the line was appended. It is still empty here, so an
    // entry seen later must come from a reload.
    ASSERT_TRUE(model->history().history().empty());

    model->cleanup().requestCleanupOfSelection();
    const FinishedCleanup &result = runPending(*model);
    EXPECT_TRUE(result.report.dryRun);
    ASSERT_EQ(result.report.outcomes.size(), 1u);
    EXPECT_EQ(result.report.outcomes[0].status, CleanupOutcome::Status::wouldTrash());
    EXPECT_EQ(idOf(web.artifacts[0].path), web.artifacts[0].fileID);
    // A dry run may not even create the Trash folder.
    EXPECT_FALSE(exists(f.base().home().dataHome() + "/Trash"));
    EXPECT_EQ(AppModelTestAccess::projects(*model), std::vector<Project>{web});
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{web.artifacts[0].path});
    EXPECT_EQ(f.lastScanFile(), lastScanBefore);
    // Only the line written by hand above; the dry run added none.
    EXPECT_EQ(originalPaths(f.logged()), std::vector<std::string>{earlier.originalPath});
    EXPECT_EQ(model->history().history().size(), 1u);
    EXPECT_TRUE(model->history().historyRecordsForReport(result.report).empty());
    EXPECT_TRUE(ProblemReportModel::reportProblemLines(result.report).empty());
}

TEST(AppModelCleanup, ItemsThatChangedOnDiskAreSkippedAndStayInTheProjects)
{
    CleanupFixture f;
    const Project gone = f.nodeProject("gone");
    const Project replaced = f.nodeProject("replaced");
    const Project fine = f.nodeProject("fine");
    const std::unique_ptr<AppModel> model = f.start({gone, replaced, fine});
    removeTree(gone.artifacts[0].path);
    // The old folder is moved aside and not deleted. Deleting it would free its inode, which the
    // new folder might then get, and the replacement would look unchanged.
    ASSERT_EQ(std::rename(replaced.artifacts[0].path.c_str(), (replaced.path + "/old").c_str()), 0);
    makeDirs(replaced.artifacts[0].path + "/.bin"); // same path, another folder
    const std::optional<FileID> lastScanBefore = f.lastScanFile();

    // Every item refused: no project changes and last-scan.json is not written.
    model->cleanup().requestCleanupOfProject(gone);
    // Copied, since the next cleanup replaces the result in the model.
    const CleanupReport refusedGone = runPending(*model).report;
    model->cleanup().requestCleanupOfProject(replaced);
    const CleanupReport refusedReplaced = runPending(*model).report;
    ASSERT_EQ(refusedGone.outcomes.size(), 1u);
    ASSERT_EQ(refusedReplaced.outcomes.size(), 1u);
    EXPECT_EQ(refusedGone.outcomes[0].status, CleanupOutcome::Status::skipped(SafetyViolation::missing));
    EXPECT_EQ(refusedReplaced.outcomes[0].status, CleanupOutcome::Status::skipped(SafetyViolation::identityChanged));
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{gone, replaced, fine}));
    EXPECT_EQ(f.lastScanFile(), lastScanBefore);
    // Skipped items leave no line in the log, which lists moves.
    EXPECT_TRUE(f.logged().empty());
    EXPECT_TRUE(exists(replaced.artifacts[0].path));

    // Mixed with one that is still as scanned: only that one leaves its project.
    for (const Project &project : {gone, replaced, fine})
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    const CleanupReport report = runPending(*model).report;
    ASSERT_EQ(report.outcomes.size(), 3u);
    // Outcomes follow the order of the plan, so gone, replaced and fine are at 0, 1 and 2.
    EXPECT_EQ(report.outcomes[0].status.kind, Kind::skipped);
    EXPECT_EQ(report.outcomes[1].status.kind, Kind::skipped);
    EXPECT_EQ(report.outcomes[2].status.kind, Kind::trashed);
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{gone, replaced, withoutArtifacts(fine)}));
    // What was skipped stays selected, and only the moved item leaves the selection.
    EXPECT_EQ(model->browse().selectedArtifacts(), (StringSet{gone.artifacts[0].path, replaced.artifacts[0].path}));
    EXPECT_NE(f.lastScanFile(), lastScanBefore);
    EXPECT_EQ(originalPaths(f.logged()), std::vector<std::string>{fine.artifacts[0].path});
}

TEST(AppModelCleanup, ItemsMoveThroughTheTrashersCheckedMove)
{
    CleanupFixture f;
    const Project web = f.nodeProject("web");
    AppModelServices services = ModelFixture::services();
    services.makeTrasher = [] {
        return std::make_unique<CheckedOnlyTrasher>();
    };
    const std::unique_ptr<AppModel> model = f.start({web}, f.base().settingsWithRoot(), std::move(services));

    model->cleanup().requestCleanupOfProject(web);
    const CleanupReport report = runPending(*model).report;
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].status.kind, Kind::trashed);
    EXPECT_FALSE(exists(web.artifacts[0].path));
    EXPECT_EQ(originalPaths(f.logged()), std::vector<std::string>{web.artifacts[0].path});
}

TEST(AppModelCleanup, LogThatCannotBeWrittenLeavesItemsInTheTrashAndWarns)
{
    // Two ways to let the move succeed and the log fail: a folder at the log's path cannot be
    // opened for writing, and an immutable store folder takes no new file. One item and three
    // items cover the singular and the plural of the warning.
    const struct {
        std::string name;
        int items;
        std::function<bool(const CleanupFixture &)> breakLog; // false when it cannot be done here
        std::function<void(const CleanupFixture &)> repairLog;
        std::string countText;
    } cases[] = {
        {"folder in place of the log",
            1,
            [](const CleanupFixture &f) {
                makeDirs(f.logPath());
                return true;
            },
            [](const CleanupFixture &f) {
                removeTree(f.logPath());
            },
            "1 item"},
        {"store folder locked",
            3,
            [](const CleanupFixture &f) {
                return setImmutable(f.base().store().directory, true);
            },
            [](const CleanupFixture &f) {
                setImmutable(f.base().store().directory, false);
            },
            "3 items"},
    };

    // Cases that cannot be set up here are gathered and reported at the end, so that the remaining
    // ones still run in full.
    std::string notPossible;
    for (const auto &c : cases) {
        CleanupFixture f;
        std::vector<Project> projects;
        for (const char *name : {"first", "second", "third"}) {
            if (projects.size() < static_cast<size_t>(c.items))
                projects.push_back(f.nodeProject(name));
        }
        // Set apart for the cleanup that follows the repair of the log. It comes last in the list,
        // so the indexes below `c.items` are the items whose log lines fail.
        const Project later = f.nodeProject("later");
        projects.push_back(later);
        const std::unique_ptr<AppModel> model = f.start(projects);
        // The log is broken only after the start, because starting the model has to write the
        // settings and the last scan into the same store.
        if (!c.breakLog(f)) {
            notPossible += " " + c.name;
            continue;
        }
        // What the log itself says about this breakage.
        std::string error;
        // Appending a line directly yields the system's own reason, which differs between the two
        // cases. The checks below look for that text, so none has to be written into the test.
        try {
            CleanupLog{f.logPath()}.append({CleanupLogEntry{}});
            ADD_FAILURE() << c.name << ": the log took a line";
        } catch (const std::system_error &e) {
            error = errorDescription(e.code().value());
        }

        for (int i = 0; i < c.items; ++i)
            model->browse().setArtifactSelected(projects[i].artifacts[0].path, true);
        model->cleanup().requestCleanupOfSelection();
        QSignalSpy warningChanged(&model->history(), &HistoryModel::logWriteWarningChanged);
        const CleanupReport report = runPending(*model).report;
        ASSERT_EQ(report.outcomes.size(), static_cast<size_t>(c.items)) << c.name;
        for (const CleanupOutcome &outcome : report.outcomes) {
            // A log failure does not undo the move: the item counts as trashed and carries the
            // log's error beside it.
            EXPECT_EQ(outcome.status.kind, Kind::trashed) << c.name;
            EXPECT_EQ(outcome.logError, error) << c.name;
            ASSERT_TRUE(outcome.status.trashPath) << c.name;
            EXPECT_EQ(idOf(*outcome.status.trashPath), outcome.item.artifact.fileID) << c.name;
            EXPECT_FALSE(exists(outcome.item.artifact.path)) << c.name;
        }
        const std::string warning = c.countText + " moved to the Trash couldn't be recorded in the cleanup log ("
            + error + "). History won't list them; restore them from the Trash in your file manager.";
        EXPECT_EQ(model->history().logWriteWarning(), warning) << c.name;
        // One change for the run as a whole; the case with three failed lines also signals once.
        EXPECT_EQ(warningChanged.count(), 1) << c.name;
        // The artifact leaves the project even though the log failed, since its folder is no
        // longer there.
        EXPECT_TRUE(model->locations().knownProjects()[0].artifacts.empty()) << c.name;
        // A line that could not be logged is reported as a problem although the move worked, one
        // for each item.
        EXPECT_EQ(ProblemReportModel::reportProblemLines(report).size(), static_cast<size_t>(c.items)) << c.name;

        // A later cleanup whose lines are written keeps the warning until the History window clears it.
        c.repairLog(f);
        model->cleanup().requestCleanupOfProject(later);
        const CleanupReport fineReport = runPending(*model).report;
        ASSERT_EQ(fineReport.outcomes.size(), 1u) << c.name;
        EXPECT_EQ(fineReport.outcomes[0].logError, std::nullopt) << c.name;
        EXPECT_EQ(model->history().logWriteWarning(), warning) << c.name;
        // The log now holds the later item alone; the lines that failed before are not made up
        // for.
        EXPECT_EQ(originalPaths(f.logged()), std::vector<std::string>{later.artifacts[0].path}) << c.name;
    }
    if (!notPossible.empty())
        GTEST_SKIP() << "chattr +i is not possible here for:" << notPossible;
}

TEST(AppModelCleanup, RequestsAndConfirmationsWhileCleaningAreIgnored)
{
    CleanupFixture f;
    const Project web = f.nodeProject("web");
    const Project api = f.nodeProject("api");
    const auto gate = std::make_shared<Gate>();
    const std::unique_ptr<AppModel> model = f.start({web, api}, f.base().settingsWithRoot(), f.gatedServices(gate));
    // Declared after `model` and so destroyed before it: the gate is open by the time the model's
    // destructor waits for the worker, even when an assertion returns early.
    const auto openAtEnd = qScopeGuard([&] {
        gate->open(); // never leave the worker waiting, or the model's destruction would too
    });

    model->cleanup().requestCleanupOfProject(web);
    model->cleanup().confirmPendingCleanup();
    // The GUI thread got control back while the move is held.
    ASSERT_TRUE(gate->waitUntilEntered(1));
    EXPECT_TRUE(model->cleanup().isCleaning());

    QSignalSpy pendingChanged(&model->cleanup(), &CleanupModel::pendingCleanupChanged);
    model->browse().setArtifactSelected(api.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    model->cleanup().requestCleanupOfProject(api);
    EXPECT_EQ(pendingChanged.count(), 0);
    EXPECT_FALSE(model->cleanup().pendingCleanup());

    // A pending cleanup that is there while cleaning stays, and confirming it starts nothing.
    const PendingCleanup waiting{
        "waiting", "Clean api", CleanupPlanner::plan(api, AppSettings().enabledCategories()), false, api};
    // Set directly, because requests made during a cleanup are ignored, as checked just above.
    model->cleanup().setPendingCleanup(waiting);
    model->cleanup().confirmPendingCleanup();
    EXPECT_EQ(model->cleanup().pendingCleanup(), waiting);
    EXPECT_TRUE(model->cleanup().isCleaning());

    QSignalSpy finished(&model->cleanup(), &CleanupModel::finishedCleanupChanged);
    gate->open();
    ASSERT_TRUE(finished.wait(completionTimeoutMs));
    // Only web's folder reached the trasher, so confirming the waiting cleanup started no second
    // run.
    EXPECT_EQ(gate->entered(), 1);
    ASSERT_TRUE(model->cleanup().finishedCleanup());
    EXPECT_EQ(model->cleanup().finishedCleanup()->cleanedProject, web);
    // The end of the first cleanup neither drops the waiting one nor starts it by itself.
    EXPECT_EQ(model->cleanup().pendingCleanup(), waiting);
    EXPECT_TRUE(exists(api.artifacts[0].path));
    EXPECT_EQ(originalPaths(f.logged()), std::vector<std::string>{web.artifacts[0].path});

    // Once the first has finished, the waiting one runs.
    const FinishedCleanup &second = runPending(*model);
    EXPECT_EQ(second.cleanedProject, api);
    EXPECT_FALSE(exists(api.artifacts[0].path));
    EXPECT_EQ(originalPaths(f.logged()), (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    EXPECT_EQ(
        AppModelTestAccess::projects(*model), (std::vector<Project>{withoutArtifacts(web), withoutArtifacts(api)}));
}

TEST(AppModelCleanup, ProjectsReplacedDuringTheCleanupLoseOnlyTheFoldersItMoved)
{
    CleanupFixture f;
    const Project web = f.nodeProject("web");
    const Project api = f.nodeProject("api");
    const auto gate = std::make_shared<Gate>();
    const std::unique_ptr<AppModel> model = f.start({web, api}, f.base().settingsWithRoot(), f.gatedServices(gate));
    const auto openAtEnd = qScopeGuard([&] {
        gate->open();
    });
    model->browse().setArtifactSelected(web.artifacts[0].path, true);
    model->browse().setArtifactSelected(api.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    model->cleanup().confirmPendingCleanup();
    // The first move is held at this point, so neither folder has left its project, while the
    // cleanup already runs on the plan that was confirmed.
    ASSERT_TRUE(gate->waitUntilEntered(1));

    // Meanwhile new project data arrive (as from a scan): web's folder as it was, and api's folder already
    // regenerated at the same path, with another identity.
    Project apiRegenerated = api;
    // Only the recorded inode changes; on disk the original folder is still in place. The cleanup
    // therefore succeeds with the identity in its own plan, and the new one matters only when the
    // model decides which artifacts to forget.
    apiRegenerated.artifacts[0].fileID = FileID{api.artifacts[0].fileID.device, api.artifacts[0].fileID.inode + 1};
    AppModelTestAccess::setProjects(*model, {web, apiRegenerated});

    QSignalSpy finished(&model->cleanup(), &CleanupModel::finishedCleanupChanged);
    gate->open();
    ASSERT_TRUE(finished.wait(completionTimeoutMs));
    ASSERT_EQ(model->cleanup().finishedCleanup()->report.succeeded().size(), 2u);
    // The moved folder leaves; the new one at the same path is another folder and stays.
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{withoutArtifacts(web), apiRegenerated}));
    const std::optional<SettingsStore::CachedScan> saved = f.base().store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, AppModelTestAccess::projects(*model));
    // The selection goes by path, so api's path leaves it although an artifact with that path
    // stays in the project.
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());
}

TEST(AppModelCleanup, DestroyingTheModelWaitsForTheCleanupAndKeepsWhatItMoved)
{
    CleanupFixture f;
    const std::vector<Project> projects = {f.nodeProject("a"), f.nodeProject("b"), f.nodeProject("c")};
    const auto gate = std::make_shared<Gate>();
    std::unique_ptr<AppModel> model = f.start(projects, f.base().settingsWithRoot(), f.gatedServices(gate));
    for (const Project &project : projects)
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    model->cleanup().confirmPendingCleanup();
    ASSERT_TRUE(gate->waitUntilEntered(1));

    // The moves go on only once the model is being destroyed, and the destruction must still be under way then.
    std::atomic<bool> destroying = false;
    std::atomic<bool> destroyed = false;
    std::atomic<bool> openedWhileDestroying = false;
    // The thread waits until the destruction is about to begin, gives it 50 ms to get under way,
    // and notes whether it has returned before letting the moves go on. A destructor that did not
    // wait would very likely have set `destroyed` by then.
    std::thread opener([&] {
        while (!destroying)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        openedWhileDestroying = !destroyed;
        gate->open();
    });
    // Destroying a `std::thread` that can still be joined ends the program, so an early return has
    // to join it. Setting `destroying` first lets the thread out of its loop.
    const auto joinAtEnd = qScopeGuard([&] {
        destroying = true;
        if (opener.joinable())
            opener.join();
    });
    // The first move is still the only one begun, so the other two can only take place during the
    // destruction.
    ASSERT_EQ(gate->entered(), 1);
    destroying = true;
    model.reset();
    destroyed = true;
    // Joined before the result is read, so the thread has made its note by then.
    opener.join();
    EXPECT_TRUE(openedWhileDestroying) << "the destruction returned while the cleanup was held";

    // Every item was moved and logged before the destruction returned.
    EXPECT_EQ(gate->entered(), 3);
    const std::vector<CleanupLogEntry> entries = f.logged();
    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 0; i < projects.size(); ++i) {
        EXPECT_EQ(entries[i].originalPath, projects[i].artifacts[0].path);
        EXPECT_FALSE(exists(projects[i].artifacts[0].path));
        // Asserted before it is dereferenced in the next line, as an entry may have no Trash path.
        ASSERT_TRUE(entries[i].trashPath);
        EXPECT_EQ(idOf(*entries[i].trashPath), projects[i].artifacts[0].fileID);
    }
    // The destruction applied the result itself: the last scan it saved no longer lists them.
    std::vector<Project> expected;
    for (const Project &project : projects)
        expected.push_back(withoutArtifacts(project));
    const std::optional<SettingsStore::CachedScan> saved = f.base().store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, expected);
    // The news posted to the destroyed model is dropped with it.
    QCoreApplication::processEvents();

    // The next start lists them in History, and no longer among the projects' artifacts.
    const AppModel next(f.base().store(), ModelFixture::services());
    EXPECT_EQ(next.history().history().size(), 3u);
    EXPECT_EQ(AppModelTestAccess::projects(next), expected);
}

TEST(AppModelCleanup, QuittingWaitsPastItsBoundForACleanupThatStillMovesItems)
{
    CleanupFixture f;
    std::vector<Project> projects;
    // Eight items at the 400 ms of `SlowTrasher` take at least 3200 ms. The assertion below keeps
    // that above `AppModel::endBound`, so a larger bound needs more items or a longer delay.
    for (int i = 0; i < 8; ++i)
        projects.push_back(f.nodeProject("p" + std::to_string(i)));
    AppModelServices services = ModelFixture::services();
    services.makeTrasher = [] {
        return std::make_unique<SlowTrasher>();
    };
    std::unique_ptr<AppModel> model = f.start(projects, f.base().settingsWithRoot(), services);
    for (const Project &project : projects)
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    model->cleanup().confirmPendingCleanup();

    // The moves take longer than the quit's bound; they go on all the while, so quitting waits for each of them.
    static_assert(8 * 400 > AppModel::endBound.count());
    // Destroyed straight after the confirmation, with nearly the whole run still ahead.
    model.reset();
    EXPECT_EQ(f.logged().size(), projects.size()) << "every item moved, and logged, before the destruction returned";
    const AppModel next(f.base().store(), ModelFixture::services());
    // Collected as paths, so that a failure names the artifacts left behind.
    std::vector<std::string> left;
    for (const Project &project : AppModelTestAccess::projects(next)) {
        for (const Artifact &artifact : project.artifacts)
            left.push_back(artifact.path);
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "the moves are out of last-scan.json too";
}

namespace
{

// Moves every item to the user's Trash, and says of each that it holds a mount there that could not be undone.
class MountLeftInTrashTrasher final : public Trasher
{
public:
    std::optional<std::string> trash(const std::string &path) override { return m_system.trash(path); }

    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override
    {
        // The real move is made first and its Trash path goes into the exception. The folder has
        // thus left its place although the call throws, which is the case a caller could mistake
        // for an item that was not moved.
        throw TrashMover::MountedInTrash(m_system.trashChecked(item).value());
    }

private:
    SystemTrasher m_system;
};

} // namespace

TEST(AppModelCleanup, AnItemLeftInTheTrashWithAMountIsNotForgottenWhenTheRunStops)
{
    CleanupFixture f;
    const std::vector<Project> projects = {f.nodeProject("a"), f.nodeProject("b")};
    AppModelServices services = ModelFixture::services();
    services.makeTrasher = [] {
        return std::make_unique<MountLeftInTrashTrasher>();
    };
    services.runCleanup = [](const CleanupExecutor &executor,
                              const CleanupPlan &plan,
                              const std::vector<std::string> &roots,
                              bool dryRun) -> CleanupReport {
        // Only the first item reaches the executor, and the report of that call is dropped with
        // the exception. The model has to account for both items of the plan without it.
        executor.execute(CleanupPlan{{plan.items[0]}}, roots, dryRun);
        throw std::runtime_error("the safety guard failed");
    };
    const std::unique_ptr<AppModel> model = f.start(projects, f.base().settingsWithRoot(), services);
    for (const Project &project : projects)
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    const FinishedCleanup &finished = runPending(*model);

    const std::vector<CleanupOutcome> &outcomes = finished.report.outcomes;
    ASSERT_EQ(outcomes.size(), 2u);
    // The first reached the Trash: not reported as left where it was, and logged once.
    EXPECT_EQ(outcomes[0].status, CleanupOutcome::Status::trashed(f.trashFiles() + "/node_modules"));
    EXPECT_EQ(
        outcomes[1].status, CleanupOutcome::Status::failed("The cleanup stopped early; this item was not moved."));
    EXPECT_EQ(originalPaths(f.logged()), std::vector<std::string>{projects[0].artifacts[0].path});
    EXPECT_EQ(model->history().history().size(), 1u);
}

TEST(AppModelCleanup, AnExceptionEndsTheCleanupWithWhatItDid)
{
    CleanupFixture f;
    const std::vector<Project> projects = {f.nodeProject("a"), f.nodeProject("b"), f.nodeProject("c")};
    AppModelServices services = ModelFixture::services();
    // The run moves and logs the first two items, then stops as a guard or log failure would.
    services.runCleanup = [](const CleanupExecutor &executor,
                              const CleanupPlan &plan,
                              const std::vector<std::string> &roots,
                              bool dryRun) -> CleanupReport {
        // The returned report is thrown away, so the outcomes checked below cannot be taken from
        // it. The third item is not handed to the executor at all.
        executor.execute(CleanupPlan{{plan.items[0], plan.items[1]}}, roots, dryRun);
        throw std::runtime_error("the safety guard failed");
    };
    const std::unique_ptr<AppModel> model = f.start(projects, f.base().settingsWithRoot(), services);
    for (const Project &project : projects)
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    const FinishedCleanup &finished = runPending(*model);

    EXPECT_FALSE(model->cleanup().isCleaning());
    // The text of the exception is put into the alert, followed by a full stop.
    EXPECT_EQ(model->alert().errorMessage(), "Quarnel couldn't finish the cleanup: the safety guard failed.");
    const std::vector<CleanupOutcome> &outcomes = finished.report.outcomes;
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].status, CleanupOutcome::Status::trashed(f.trashFiles() + "/node_modules"));
    EXPECT_EQ(outcomes[1].status, CleanupOutcome::Status::trashed(f.trashFiles() + "/node_modules.2"));
    // Both were moved and logged before the exception, so stopping the run leaves no log error on
    // them.
    for (int i : {0, 1}) {
        EXPECT_FALSE(outcomes[i].logError);
        EXPECT_FALSE(outcomes[i].unconfirmed);
    }
    EXPECT_EQ(
        outcomes[2].status, CleanupOutcome::Status::failed("The cleanup stopped early; this item was not moved."));
    EXPECT_TRUE(exists(projects[2].artifacts[0].path));

    // Each moved item is logged once, and the model forgot exactly those.
    const std::vector<CleanupLogEntry> entries = f.logged();
    EXPECT_EQ(originalPaths(entries),
        (std::vector<std::string>{projects[0].artifacts[0].path, projects[1].artifacts[0].path}));
    EXPECT_EQ(model->history().history().size(), 2u);
    const std::vector<Project> expected = {withoutArtifacts(projects[0]), withoutArtifacts(projects[1]), projects[2]};
    EXPECT_EQ(AppModelTestAccess::projects(*model), expected);
    EXPECT_EQ(f.base().store().loadCachedScan()->projects, expected);
    // The item that was not moved stays selected, ready for another request.
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{projects[2].artifacts[0].path});
}

TEST(AppModelCleanup, AMoveTheStoppedRunDidNotLogIsLoggedThen)
{
    CleanupFixture f;
    const std::vector<Project> projects = {f.nodeProject("a"), f.nodeProject("b")};
    AppModelServices services = ModelFixture::services();
    // Captured by value below, so the run, which takes place on another thread, does not reach
    // into the fixture for the path.
    const std::string log = f.logPath();
    // The run is cut off between the second move and its log line.
    services.runCleanup = [log](const CleanupExecutor &executor,
                              const CleanupPlan &plan,
                              const std::vector<std::string> &roots,
                              bool dryRun) -> CleanupReport {
        executor.execute(CleanupPlan{{plan.items[0]}}, roots, dryRun);
        // The log is read after the first move and written back after the second. That removes
        // just the second item's line, while its folder stays in the Trash.
        const std::string before = readFile(log);
        executor.execute(CleanupPlan{{plan.items[1]}}, roots, dryRun);
        writeFile(log, before);
        throw 42; // not even a std::exception
    };
    const std::unique_ptr<AppModel> model = f.start(projects, f.base().settingsWithRoot(), services);
    for (const Project &project : projects)
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    const FinishedCleanup &finished = runPending(*model);

    // The thrown int carries no message, so the alert falls back to a general text.
    EXPECT_EQ(model->alert().errorMessage(), "Quarnel couldn't finish the cleanup: Unknown error.");
    ASSERT_EQ(finished.report.outcomes.size(), 2u);
    EXPECT_EQ(finished.report.succeeded().size(), 2u);
    const std::vector<CleanupLogEntry> entries = f.logged();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].originalPath, projects[1].artifacts[0].path);
    // The line added afterwards has to name the place the folder really went to. The first item
    // had taken the plain name, so this one is under `node_modules.2`.
    EXPECT_EQ(entries[1].trashPath, f.trashFiles() + "/node_modules.2");
    EXPECT_EQ(entries[1].fileID, projects[1].artifacts[0].fileID);
    EXPECT_EQ(entries[1].cleanupID, entries[0].cleanupID) << "one run, one cleanup id";
    // The run's own lines are told from older ones by the model's clock, which dates the written line too.
    EXPECT_EQ(entries[0].date, testNow);
    EXPECT_EQ(entries[1].date, testNow);
    EXPECT_EQ(model->history().history().size(), 2u);
}

TEST(AppModelCleanup, ActiveProjectsAmongItemsAndProjectsByPath)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const auto project = [&](const std::string &name, double activeDaysAgo) {
        return makeProject(root + "/" + name,
            {Ecosystem::node},
            {makeArtifact(root + "/" + name + "/node_modules", "node.node_modules", 1),
                makeArtifact(root + "/" + name + "/.next", "node.next", 1)},
            activeDaysAgo);
    };
    // Activity 1 and 0 days ago counts as active, 10 and 60 days ago does not. That leaves busy
    // and busy-too among the projects inside the scan root.
    const Project busy = project("busy", 1);
    const Project older = project("older", 10);
    const Project quiet = project("quiet", 60);
    const Project busyOutside = makeProject(fixture.home().dev() + "/loose/busy",
        {Ecosystem::node},
        {makeArtifact(fixture.home().dev() + "/loose/busy/node_modules", "node.node_modules", 1)});
    const Project busyToo = project("busy-too", 0);
    const std::unique_ptr<AppModel> model = fixture.start({busy, older, quiet, busyOutside, busyToo});

    EXPECT_EQ(model->locations().knownProjectAtPath(root + "/older"), older);
    EXPECT_EQ(model->locations().knownProjectAtPath(busyOutside.path), std::nullopt); // scanned, but not known
    // Paths are matched exactly as text: the same folder with a trailing slash finds nothing.
    EXPECT_EQ(model->locations().knownProjectAtPath(root + "/older/"), std::nullopt);

    const auto settings = AppSettings().enabledCategories();
    std::vector<CleanupItem> items;
    // Here busy-too comes before busy, the other way round than in the model, so the result shows
    // whether it follows the items or the known projects.
    for (const Project &p : {quiet, busyToo, busy, older, busyOutside}) {
        for (const CleanupItem &item : CleanupPlanner::plan(p, settings).items)
            items.push_back(item);
    }
    // Two items of each project; each active project once, in the order of its first item.
    EXPECT_EQ(pathsOf(model->cleanup().activeProjects(items)), (std::vector<std::string>{busyToo.path, busy.path}));
    EXPECT_TRUE(model->cleanup().activeProjects({}).empty());
}

TEST(AppModelCleanup, HistoryRecordsOfAReportSkipTakenTrashNames)
{
    ModelFixture fixture;
    const std::unique_ptr<AppModel> model = fixture.start({});
    const std::string trash = fixture.home().dev() + "/trash";
    // Plain files will do as trashed items, since the records are matched by path and file
    // identity. They have to exist before `entry` reads their ids.
    writeFile(trash + "/first", "");
    writeFile(trash + "/second", "");
    const auto entry = [&](const std::string &original, const std::string &trashPath) {
        CleanupLogEntry e;
        e.date = testNow;
        e.originalPath = original;
        e.trashPath = trashPath;
        e.bytes = 10;
        e.ruleID = "node.node_modules";
        e.fileID = idOf(trashPath);
        return e;
    };
    // An earlier move to "first" whose name a later move took, then a move to "second".
    CleanupLogEntry older = entry("/x/old/node_modules", trash + "/first");
    // A made-up identity instead of that of the file now at `first`, as if the item moved there
    // earlier had since been taken away.
    older.fileID = FileID{1, 2};
    CleanupLog{fixture.store().logURL()}.append(
        {older, entry("/x/a/node_modules", trash + "/first"), entry("/x/b/node_modules", trash + "/second")});
    model->history().reloadHistory();
    // The reload is not complete when the call returns, so the new entries have to be waited for.
    ASSERT_TRUE(waitForHistory(*model));
    ASSERT_EQ(model->history().history().size(), 3u);

    const auto outcome = [](CleanupOutcome::Status status) {
        CleanupOutcome o;
        o.status = std::move(status);
        return o;
    };
    // The outcome without a Trash path and the skipped one have no record to match, which leaves
    // the moves to `first` and `second`.
    const CleanupReport report{false,
        {outcome(CleanupOutcome::Status::trashed(trash + "/first")),
            outcome(CleanupOutcome::Status::trashed(std::nullopt)),
            outcome(CleanupOutcome::Status::trashed(trash + "/second")),
            outcome(CleanupOutcome::Status::skipped(SafetyViolation::missing))}};
    const std::vector<CleanupRecord> records = model->history().historyRecordsForReport(report);
    // History lists the newest first: b at 0, a at 1 and the older move at 2. The last also names
    // `first`, but the name belongs to the later move, so the report gets b and a.
    EXPECT_EQ(records, (std::vector<CleanupRecord>{model->history().history()[0], model->history().history()[1]}));

    // "second" now holds another file: only "first" is still offered for Put Back. The old file stays alive
    // meanwhile, so the new one cannot get its inode.
    writeFile(trash + "/other", "other");
    ASSERT_EQ(std::rename((trash + "/other").c_str(), (trash + "/second").c_str()), 0);
    EXPECT_EQ(model->history().trashURLs(records),
        std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(trash + "/first"))});
    EXPECT_TRUE(model->history().trashURLs({}).empty());
}
