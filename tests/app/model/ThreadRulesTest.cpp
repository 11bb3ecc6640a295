// Each rule by which a thread of the model shares something with the GUI thread, exercised with both threads at work
// at once: the ThreadSanitizer build reports a race here as soon as a rule is broken.
#include "app/model/AppModel.h"
#include "app/model/HandOver.h"
#include "app/model/HistorySource.h"
#include "app/model/LeavableThread.h"
#include "app/model/LocationChecks.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestAccess.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QObject>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Gives the project exactly one artifact whose path is derived from the project's own, the
// relation a reader can check to tell a whole project from a half-written one. For "/r/p3-0" the
// scan root is "/r" and the artifact "/r/p3-0/node_modules".
Project projectAt(const std::string &path)
{
    Project project;
    project.path = path;
    project.scanRoot = path.substr(0, path.rfind('/'));
    project.artifacts.push_back(Artifact{});
    project.artifacts.back().path = path + "/node_modules";
    return project;
}

} // namespace

// This thread swaps the list 300 times while `reader` walks it under the lock. The reader judges
// each project inside the callback, as the reference it is given is only protected there.
TEST(ThreadRules, AReaderOfTheProjectsUnderTheirLockSeesWholeListsWhileTheGuiThreadReplacesThem)
{
    ModelFixture fixture;
    fixture.store().save(fixture.settingsWithRoot());
    AppModel model(fixture.store(), ModelFixture::services());
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<bool> torn = false;
    // As the scan worker does while it merges a discovered list with the current sizes.
    std::thread reader([&] {
        // The `reads == 0` half guarantees one read even when all 300 rounds finish before the
        // reader first runs.
        while (!done || reads == 0) {
            AppModelTestAccess::readProjectsLocked(model, [&](const std::vector<Project> &projects, std::uint64_t) {
                for (const Project &project : projects)
                    torn = torn || project.artifacts.size() != 1
                        || project.artifacts[0].path != project.path + "/node_modules";
            });
            ++reads;
        }
    });
    for (int round = 0; round < 300; ++round) {
        std::vector<Project> projects;
        // The bound is inclusive, so a list holds `round % 7 + 1` projects, one to seven and never
        // none. The changing length makes replaced lists differ in size as well as in content.
        for (int i = 0; i <= round % 7; ++i)
            projects.push_back(projectAt(fixture.root() + "/p" + std::to_string(round) + "-" + std::to_string(i)));
        AppModelTestAccess::setProjects(model, std::move(projects));
    }
    // Must come before the join, as the reader loops until it sees this.
    done = true;
    reader.join();
    EXPECT_FALSE(torn);
    // The last round is 299, and 299 % 7 is 5, so six projects remain.
    EXPECT_EQ(AppModelTestAccess::projects(model).size(), 299u % 7 + 1);
}

TEST(ThreadRules, TheLocationChecksAnswersReachTheGuiThreadWhole)
{
    std::atomic<int> calls = 0;
    // Long enough to live on the heap: the answer is written on the check's thread, read on this one.
    LocationChecks checks([&](const std::string &path, const std::string &) {
        // Checks of several paths may run at once, so the counter is atomic. Its value ends the
        // text and makes every answer distinct.
        return LocationChecks::Answer{std::nullopt, path + "/" + std::string(64, 'r') + std::to_string(++calls)};
    });
    const std::vector<std::string> paths{"/a", "/b", "/c", "/d"};
    int changes = 0;
    // Without a receiver object the lambda runs directly on the thread that emits. `changes` is a
    // plain int, so this also relies on the signal coming from the thread that reads it below.
    QObject::connect(&checks, &LocationChecks::answersChanged, [&] {
        ++changes;
    });
    for (int round = 0; round < 40; ++round) {
        const int before = changes;
        // A plain `check` would use the still fresh answers again and, from the second round on,
        // the wait below would time out.
        checks.checkAgain(paths);
        ASSERT_TRUE(eventually(
            [&] {
                // Expects a signal for each of the four paths, so a round that begins at 8 waits
                // for 12. Waiting for all of them also keeps the next round from meeting a check
                // still running, which would not be started again.
                return changes >= before + static_cast<int>(paths.size());
            },
            completionTimeoutMs))
            << "round " << round;
        for (const std::string &path : paths) {
            const std::optional<LocationChecks::Answer> answer = checks.answer(path);
            ASSERT_TRUE(answer && answer->resolved);
            // `rfind` from position 0 is a prefix test. The counter behind the prefix is left out
            // because it depends on which check ran first.
            EXPECT_EQ(answer->resolved->rfind(path + "/" + std::string(64, 'r'), 0), 0u) << *answer->resolved;
        }
    }
}

// The worker may touch `owned` only inside `reach`. Once `finishBy` has returned, this thread
// writes it without any lock, which is a race unless the gate is closed by then.
TEST(ThreadRules, AWorkerReachesItsOwnerOnlyThroughTheGateAndNeverOnceLeft)
{
    for (int round = 0; round < 50; ++round) {
        // The owner's state, which the GUI thread changes freely once it left the worker.
        std::vector<std::string> owned;
        // The counters and the flag are shared because the worker may outlive the round. `owned`
        // is captured by reference and dies with it, so the gate alone keeps the worker away from
        // it.
        auto reaches = std::make_shared<std::atomic<int>>(0);
        auto afterLeaving = std::make_shared<std::atomic<int>>(0);
        auto left = std::make_shared<std::atomic<bool>>(false);
        LeavableThread thread;
        thread.start([&owned, reaches, afterLeaving, left](LeavableThread::Gate &gate) {
            // The loop has no limit of its own: it ends when `reach` reports that the worker was
            // left.
            for (int i = 0;; ++i) {
                const bool reached = gate.reach([&] {
                    owned.assign(1, "reached " + std::to_string(i));
                    if (*left)
                        ++*afterLeaving;
                });
                if (!reached)
                    return;
                ++*reaches;
            }
        });
        // Leaves after at least one to five reaches (round 7 waits for three), so that the gate
        // closes at different moments of the worker's loop.
        while (*reaches < 1 + round % 5)
            std::this_thread::yield();
        // Not joined: left at once, as a worker stuck on a share is when quitting.
        EXPECT_FALSE(thread.finishBy(std::chrono::steady_clock::now()));
        *left = true;
        owned.assign(3, std::string(40, 'g'));
        EXPECT_EQ(owned.size(), 3u);
        // Counts calls let through the gate after `left` was set, so a gate that stayed open can
        // show up here even without a sanitizer.
        EXPECT_EQ(*afterLeaving, 0);
    }
}

TEST(ThreadRules, AHistorySnapshotHandedToTheGuiThreadIsNeverChangedAfter)
{
    TestHome home;
    const std::string logPath = home.dev() + "/cleanup-log.jsonl";
    std::vector<CleanupLogEntry> entries;
    for (int i = 0; i < 20; ++i) {
        CleanupLogEntry entry;
        entry.date = testNow;
        entry.originalPath = home.dev() + "/p" + std::to_string(i) + "/node_modules";
        // Nothing is created at these paths, which is why every record is expected to be
        // `notInTrash`.
        entry.trashPath = home.dev() + "/trash/gone" + std::to_string(i);
        entry.bytes = 1000 + i;
        entry.ruleID = "node.node_modules";
        entry.cleanupID = "C" + std::to_string(i % 3);
        entries.push_back(std::move(entry));
    }
    CleanupLog{logPath}.append(entries);

    QObject receiver;
    // The callback stays empty: this test reads the snapshots that `passNow` returns.
    HistorySource source(logPath, [](HistorySnapshot) {});
    constexpr int passes = 200;
    int applied = 0;
    std::int64_t bytes = 0;
    // As the cleanup worker does: a pass on its own thread, handed over to the GUI thread, which reads it.
    std::thread worker([&] {
        for (int pass = 0; pass < passes; ++pass) {
            // The capture runs `passNow` on the worker, then the closure carries the snapshot
            // across. The worker goes on to its next pass while earlier snapshots may still be
            // waiting to be read.
            handOver(&receiver, [&, snapshot = source.passNow(pass % 10 == 0)] {
                // `applied` and `bytes` are plain variables because only closures run on the
                // receiver's thread change them.
                ++applied;
                bytes = 0;
                for (std::size_t i = 0; i < snapshot.records->size(); ++i) {
                    EXPECT_EQ((*snapshot.states)[i], CleanupRecord::State::notInTrash);
                    bytes += (*snapshot.records)[i].entry.bytes;
                }
            });
        }
    });
    // Waits for the closures and not just for the thread, which may be done while some are still
    // queued.
    EXPECT_TRUE(eventually(
        [&] {
            return applied == passes;
        },
        completionTimeoutMs));
    worker.join();
    // The entries hold 1000 to 1019 bytes, and 0 to 19 add up to 190. `bytes` restarts with each
    // snapshot, so this is the total of the last one.
    EXPECT_EQ(bytes, 20 * 1000 + 190);
}

TEST(ThreadRules, TheEventsOfARealScanReachTheGuiThreadWhole)
{
    ModelFixture fixture;
    // Every project gets one `node_modules` folder, with a file of 1000 to 24000 bytes in it.
    for (int i = 0; i < 24; ++i) {
        const std::string project = fixture.root() + "/app" + std::to_string(i);
        writeFile(project + "/package.json", "{}");
        writeFile(project + "/node_modules/.package-lock.json", "{}");
        writeFileOfSize(project + "/node_modules/dep/index.js", 1000 * (i + 1));
    }
    fixture.store().save(fixture.settingsWithRoot());
    for (int round = 0; round < 3; ++round) {
        AppModel model(fixture.store(), ModelFixture::services());
        QSignalSpy states(&model.scans(), &ScansModel::scanStateChanged);
        model.scans().startScan();
        // A scan may change state several times, so each wait covers one change and the loop asks
        // again. Waiting also runs the event loop, which delivers the worker's events.
        while (!model.scans().scanState().isIdle())
            ASSERT_TRUE(states.wait(completionTimeoutMs));
        const std::vector<Project> &projects = AppModelTestAccess::projects(model);
        ASSERT_EQ(projects.size(), 24u);
        for (const Project &project : projects) {
            ASSERT_EQ(project.artifacts.size(), 1u);
            ASSERT_TRUE(project.artifacts[0].size);
            // The smallest file has 1000 bytes, so this bound holds for every project, whatever
            // order the list is in.
            EXPECT_GE(project.artifacts[0].size->reclaimableBytes, 1000);
        }
    }
}
