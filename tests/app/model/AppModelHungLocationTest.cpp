/*
 * Checks that an AppModel stays responsive and can be destroyed while a file share has stopped
 * answering. The tests prepare files, log lines and settings first, then mount a hung or slow
 * share over a folder, start work that gets stuck there and destroy the model to play the part of
 * quitting. Afterwards they read the store and the Trash to see that what was saved matches what
 * was moved. In the hung-mount tests a Watchdog thread ends the process if a step blocks; the last
 * test uses a Hold that can be released instead.
 */
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationChecks.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScanSource.h"
#include "app/model/ScansModel.h"
#include "core/base/FileStat.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/HungMount.h"
#include "tests/support/SlowMount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Ends the process with the step it is in when that step does not return within the limit: a call that waits for the
// hung mount never returns at all, so the test could not fail any other way.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_limit(limit)
        , m_thread([this] {
            watch();
        })
    {
    }

    // Wakes the thread at once rather than letting it sleep out its limit. The lock is given up
    // before the join, since watch() needs the mutex to see m_done and return.
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Names the step about to run and starts a new time limit for it. The pointer is stored
    // without copying the text, so it has to outlive the watchdog; the tests pass string literals.
    void step(const char *name)
    {
        const std::lock_guard lock(m_mutex);
        m_step = name;
        m_changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const char *watched = m_step;
            // The wait fails only if the whole limit passes with neither the end nor a new step.
            // Steps are told apart by pointer, not by text. A new step ends the wait, and the loop
            // begins again with a full limit.
            if (!m_changed.wait_for(lock, m_limit, [&] {
                    return m_done || m_step != watched;
                })) {
                std::fprintf(
                    stderr, "Still blocked after %lld s in: %s\n", static_cast<long long>(m_limit.count()), watched);
                // _exit runs no destructors or exit handlers, which could themselves wait for the
                // blocked thread. It does not flush stdio either, so the message is flushed by
                // hand.
                std::fflush(stderr);
                ::_exit(3);
            }
            if (m_done)
                return;
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const char *m_step = "starting";
    bool m_done = false;
    // Declared last, because members are initialised in this order and the thread uses the mutex,
    // the condition and the step as soon as it starts.
    std::thread m_thread;
};

// Runs the event loop for at least this long, so that results queued by background threads get
// delivered. A plain sleep would hold them back.
void processEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(AppModelHungLocation, EveryOperationOfTheWindowsReturnsWhileEveryLocationIsOnAHungShare)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    ModelFixture fixture;
    const std::string share = fixture.home().dev() + "/share";
    const std::string projects = share + "/projects";
    makeDirs(projects);
    AppSettings settings;
    // One with a bookmark, which the start-up follows, and the mount's root itself.
    settings.scanRoots = {ScanRoot::fromPath(projects), ScanRoot{share, std::nullopt}};
    ASSERT_TRUE(settings.scanRoots[0].bookmark);
    const std::string modules = projects + "/web/node_modules";
    const Project web =
        makeProject(projects + "/web", {Ecosystem::node}, {makeArtifact(modules, "node.node_modules", 5000)});
    // Settings and cached scan are saved, and the folders made, before the mount goes over the
    // share; from then on touching these paths would block the test itself.
    fixture.store().save(settings);
    fixture.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), {web}});
    QUARNEL_HUNG_MOUNT(hung, share);

    AppModelServices services = ModelFixture::services();
    // The location checks must run off the main thread here, or building the model would wait for
    // the share.
    services.checkLocationsInBackground = true;
    services.makeScan = [](ScanConfiguration configuration) {
        configuration.rootAnswerBound = std::chrono::milliseconds(1000);
        return ScanSource::scanning(std::move(configuration));
    };
    Watchdog watchdog(std::chrono::seconds(20));

    watchdog.step("the model's construction");
    auto model = std::make_unique<AppModel>(fixture.store(), services);
    LocationsModel &locations = model->locations();

    watchdog.step("reading the locations");
    EXPECT_TRUE(locations.usableScanRoots().empty()) << "not answered: neither may be scanned yet";
    EXPECT_EQ(AppModelTestAccess::resolvedScanRoots(locations), (std::vector<std::string>{projects, share}))
        << "not answered yet: taken as stored";
    EXPECT_EQ(locations.knownProjects(), std::vector<Project>{web}) << "the last scan's projects stay in view";
    // Waits a little beyond the bound given for an answer, so the empty results below mean that
    // the checks gave up waiting, not that they were asked too early.
    processEventsFor(static_cast<int>(LocationChecks::answerBound.count()) + 200);
    EXPECT_FALSE(locations.locationChecks().answer(projects));
    EXPECT_FALSE(locations.locationChecks().answer(share));
    EXPECT_EQ(locations.settings(), settings) << "the bookmark's refresh has not answered either";

    watchdog.step("what the menus and the Settings window read");
    locations.checkLocations(true);
    EXPECT_FALSE(model->scans().runningScanIsStale());
    EXPECT_TRUE(model->scans().currentUnreadableFolders().empty());

    watchdog.step("confirming a cleanup of an artifact on the share");
    model->browse().setArtifactSelected(modules, true);
    model->cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    model->cleanup().confirmPendingCleanup();
    EXPECT_TRUE(model->cleanup().isCleaning());
    // The cleanup gets some time to run into the share, so that the quit further down meets work
    // that is really stuck.
    processEventsFor(200);

    watchdog.step("a scan");
    model->scans().startScan();
    EXPECT_TRUE(model->scans().scanState().isIdle()) << "no location is known to be usable";

    watchdog.step("quitting with the cleanup and the checks stuck on the share");
    // Destroying the model must return although its background work cannot finish. The watchdog is
    // what would end a wait here.
    model.reset();

    watchdog.step("after quitting");
    const SettingsStore::LoadResult saved = fixture.store().load();
    EXPECT_EQ(saved.status, SettingsFileStatus::read);
    EXPECT_EQ(saved.settings, settings);
}

TEST(AppModelHungLocation, QuittingLeavesAPutBackStuckOnAHungShare)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    ModelFixture fixture;
    const std::string share = fixture.home().dev() + "/share";
    const std::string item = share + "/web/node_modules";
    writeFile(item + "/pkg/index.js", "module.exports = 1;\n");
    // Cleaned while the share still answered: the item is in the local Trash, its way back on the share.
    CleanupLogEntry entry;
    entry.date = Date::fromSecondsSince1970(1700000000);
    entry.originalPath = item;
    // The ID is read before the next line moves the item away, since afterwards nothing is left at
    // this path.
    entry.fileID = idOf(item);
    entry.trashPath = TrashMover::moveToTrash(item, fixture.home().folders());
    entry.bytes = 4096;
    entry.ruleID = "node.node_modules";
    entry.projectPath = share + "/web";
    entry.cleanupID = "CLEANUP";
    CleanupLog{fixture.store().logURL()}.append({entry});
    // Kept as raw text, so that the comparison at the end notices any change to the log, even an
    // added line.
    const std::string logBefore = readFile(fixture.store().logURL());
    QUARNEL_HUNG_MOUNT(hung, share);

    Watchdog watchdog(std::chrono::seconds(20));
    watchdog.step("the model's construction");
    auto model = std::make_unique<AppModel>(fixture.store(), ModelFixture::services());
    ASSERT_EQ(model->history().history().size(), 1u);

    watchdog.step("putting back onto the share");
    model->history().putBack(model->history().history());
    ASSERT_TRUE(model->history().isPuttingBack());
    processEventsFor(300);
    EXPECT_TRUE(model->history().isPuttingBack()) << "the rename waits for the share";

    watchdog.step("quitting with the Put Back stuck on the share");
    model.reset();

    watchdog.step("after quitting");
    // The Put Back did not finish, so the log must not say anything about it: the record still
    // points at the Trash, and the item is still there.
    EXPECT_EQ(readFile(fixture.store().logURL()), logBefore);
    EXPECT_TRUE(FileStat::lstat(*entry.trashPath)) << "the item is still in the Trash, where the log says";
}

TEST(AppModelHungLocation, QuittingWhileALaterItemHangsOnAShareLeavesEveryMovedItemLogged)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    ModelFixture fixture;
    // 60 projects; the 20th was cleaned before its size arrived, and its node_modules holds a share that stops
    // answering after the scan: measuring it waits for good.
    std::vector<Project> projects;
    for (int i = 0; i < 60; ++i) {
        const std::string path = fixture.root() + "/p" + std::to_string(i);
        writeFile(path + "/package.json", "{}");
        makeDirs(path + "/node_modules/.bin");
        writeFile(path + "/node_modules/left-pad/index.js", "module.exports = 1;\n");
        // Number 20 has no size, so the cleanup has to measure it and runs into the share inside.
        // The others carry a size of 1000 bytes.
        const std::optional<std::int64_t> bytes = i == 20 ? std::nullopt : std::optional<std::int64_t>(1000);
        Artifact artifact = makeArtifact(path + "/node_modules", "node.node_modules", bytes);
        artifact.markerDir = path;
        artifact.fileID = idOf(artifact.path).value();
        projects.push_back(makeProject(path, {Ecosystem::node}, {artifact}, 1));
    }
    const std::string share = fixture.root() + "/p20/node_modules/share";
    makeDirs(share);
    Watchdog watchdog(std::chrono::seconds(20));
    watchdog.step("the model's construction");
    // Started while the share is still an ordinary empty folder, so that start-up is not what gets
    // stuck.
    std::unique_ptr<AppModel> model = fixture.start(projects);
    QUARNEL_HUNG_MOUNT(hung, share);
    for (const Project &project : projects)
        model->browse().setArtifactSelected(project.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    model->cleanup().confirmPendingCleanup();

    watchdog.step("the first items' moves");
    const std::string trashFiles = fixture.home().dataHome() + "/Trash/files";
    QElapsedTimer waited;
    waited.start();
    // Waits until ten items have reached the Trash, checking first that its folder exists. The 15
    // seconds stay below the watchdog's 20, so a slow run fails at the assertion instead of ending
    // the process.
    while ((!exists(trashFiles) || entryNames(trashFiles).size() < 10) && waited.elapsed() < 15000)
        processEventsFor(5);
    ASSERT_GE(entryNames(trashFiles).size(), 10u);

    watchdog.step("quitting with an item stuck on the share");
    QElapsedTimer quitting;
    quitting.start();
    model.reset();
    EXPECT_LT(quitting.elapsed(), 3000) << "quitting is bounded whatever the cleanup waits for";

    watchdog.step("after quitting");
    // No start since: the lines are there because the cleanup wrote them, not because a journal was settled.
    std::set<std::string> logged;
    // A record without a Trash path would add an empty string to the set and upset the comparison
    // of sizes at the end.
    for (const CleanupLogEntry &entry : CleanupLog{fixture.store().logURL()}.read().entries)
        logged.insert(entry.trashPath.value_or(""));
    const std::vector<std::string> moved = entryNames(trashFiles);
    EXPECT_GE(moved.size(), 10u);
    for (const std::string &name : moved)
        EXPECT_TRUE(logged.contains(trashFiles + "/" + name)) << name << " is in the Trash without its line";
    // Together with the loop above, equal sizes mean that the two sets are the same: no moved item
    // lacks a line, and no line names an item that is not in the Trash.
    EXPECT_EQ(logged.size(), moved.size());
}

namespace
{

// Holds every request of a slow mount while held, as a share that stopped answering and came back.
class Hold
{
public:
    // Called for the mount's requests. It returns at once while nothing is held; otherwise it
    // reports itself and sleeps until release().
    void wait()
    {
        std::unique_lock lock(m_mutex);
        if (!m_held)
            return;
        // This counts up and is not lowered on release, so it tells whether anything has waited so
        // far, not how many wait now.
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] {
            return !m_held;
        });
    }

    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_held = true;
    }

    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

    // False when nothing waited within the time.
    bool waitForAWaiter(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            return m_waiting > 0;
        });
    }

private:
    std::mutex m_mutex;
    // Serves two kinds of sleepers, held requests and the test waiting for one, so each change
    // wakes all of them and they check their own condition.
    std::condition_variable m_changed;
    bool m_held = false;
    int m_waiting = 0;
};

} // namespace

TEST(AppModelHungLocation, QuittingNeverWaitsForTheHistoryPassAfterACleanup)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    ModelFixture fixture;
    // An older line whose place lies on a mount that can be held: every History pass looks at it there.
    const std::string source = fixture.home().home() + "/share-source";
    const std::string share = fixture.home().home() + "/share";
    writeFile(source + "/old/index.js", "x");
    makeDirs(share);
    // Shared, because the mount's callback and the releasing thread each keep a copy, and the hold
    // must last as long as either can use it.
    auto hold = std::make_shared<Hold>();
    SlowMount::Options options;
    options.delay = std::chrono::microseconds(100);
    options.watch = [hold](const SlowMount::Call &) {
        hold->wait();
    };
    QUARNEL_SLOW_MOUNT(mount, source, share, options);
    CleanupLogEntry old;
    old.date = daysAgo(3);
    old.originalPath = fixture.root() + "/gone/node_modules";
    old.trashPath = share + "/old";
    old.bytes = 1;
    old.ruleID = "node.node_modules";
    CleanupLog{fixture.store().logURL()}.append({old});

    const std::string path = fixture.root() + "/web";
    writeFile(path + "/package.json", "{}");
    makeDirs(path + "/node_modules/.bin");
    Artifact artifact = makeArtifact(path + "/node_modules", "node.node_modules", 1000);
    artifact.markerDir = path;
    artifact.fileID = idOf(artifact.path).value();
    std::unique_ptr<AppModel> model = fixture.start({makeProject(path, {Ecosystem::node}, {artifact}, 1)});
    // The hold is still off here, so the model's first look at the history gets through and the
    // old record is in place before the cleanup.
    ASSERT_EQ(model->history().history().size(), 1u);

    // The share stops answering: the pass that follows the cleanup waits for it.
    hold->hold();
    // Released after a while all the same, so that a quit that waits for the pass ends and fails.
    std::atomic<bool> quit = false;
    std::thread releaser([hold, &quit] {
        // Eight seconds is well above the four allowed for quitting. A quit that waits for the
        // pass is let go in the end and shows up as a failed time check instead of a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!quit && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hold->release();
    });
    model->browse().setArtifactSelected(artifact.path, true);
    model->cleanup().requestCleanupOfSelection();
    model->cleanup().confirmPendingCleanup();
    // Proves that the pass is really stuck before the quit is timed; otherwise a quick quit would
    // show nothing.
    EXPECT_TRUE(hold->waitForAWaiter(std::chrono::seconds(6))) << "the pass after the cleanup looked at the share";

    QElapsedTimer quitting;
    quitting.start();
    model.reset();
    const qint64 elapsed = quitting.elapsed();
    // Set only after the time is taken, so the early release cannot help the quit. The thread is
    // joined before the ASSERT below, because leaving the test with a joinable thread would
    // terminate the process.
    quit = true;
    releaser.join();
    EXPECT_LT(elapsed, 4000) << "quitting waited for the history pass";
    const std::vector<CleanupLogEntry> entries = CleanupLog{fixture.store().logURL()}.read().entries;
    // The old record and the cleanup's own, in file order with the newest last. The cleanup was
    // therefore logged although the pass after it had not finished.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].originalPath, artifact.path);
}
