/*
 * Runs whole scans over small trees on disk and checks what the models hold during them and
 * afterwards. Each test writes its tree and saves the settings before building a model, since the
 * scan locations come from the store. The scan then runs from the event loop, and the tests wait
 * on scanStateChanged until the state is idle. They cover the result and its reload by a second
 * model, a restart right after a cancel, and the agreement between progress and project list while
 * sizes are measured.
 */
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <QSignalSpy>

#include <filesystem>
#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

// One location exists and one does not. The scan has to deliver the project of the first, report
// the second, and save enough for another model to start with the same list and date.
TEST(AppModelRealScan, ScansATreeSavesItAndStartsFromItNextTime)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    writeFile(web + "/package.json", "{}");
    writeFile(web + "/node_modules/.package-lock.json", "{}");
    writeFileOfSize(web + "/node_modules/dep/index.js", 20000);
    writeFile(fixture.root() + "/notes/readme.txt", "no project here");
    AppSettings settings = fixture.settingsWithRoot();
    // Never created, so the scan meets a location that is not there.
    const std::string gone = fixture.home().dev() + "/gone";
    settings.scanRoots.push_back(ScanRoot{gone, std::nullopt});
    fixture.store().save(settings);

    // Declared outside the block because the result has to outlive the first model, to be compared
    // with what the second one loads.
    std::vector<Project> found;
    {
        AppModel model(fixture.store(), ModelFixture::services());
        // The 30 seconds given to each wait below run from one state change to the next, not over
        // the whole scan.
        QSignalSpy states(&model.scans(), &ScansModel::scanStateChanged);
        model.scans().startScan();
        ASSERT_TRUE(model.scans().scanState().isScanning());
        while (!model.scans().scanState().isIdle())
            ASSERT_TRUE(states.wait(30000));

        ASSERT_EQ(AppModelTestAccess::projects(model).size(), 1u);
        const Project &project = AppModelTestAccess::projects(model)[0];
        EXPECT_EQ(project.path, web);
        EXPECT_EQ(project.scanRoot, fixture.root());
        EXPECT_TRUE(project.ecosystems.contains(Ecosystem::node));
        ASSERT_EQ(project.artifacts.size(), 1u);
        EXPECT_EQ(project.artifacts[0].path, web + "/node_modules");
        ASSERT_TRUE(project.artifacts[0].size);
        // The large file alone has 20000 bytes. The check is a lower bound, as the figure for the
        // whole folder need not be exactly that.
        EXPECT_GE(project.artifacts[0].size->reclaimableBytes, 20000);
        EXPECT_EQ(model.locations().knownProjects(), AppModelTestAccess::projects(model));
        ASSERT_TRUE(AppModelTestAccess::lastSummary(model));
        EXPECT_EQ(AppModelTestAccess::lastSummary(model)->projectCount, 1);
        EXPECT_EQ(AppModelTestAccess::lastSummary(model)->missingRoots, std::vector<std::string>{gone});
        // A missing location does not make the scan fail: the project is found all the same, and
        // the user is told the path with the home folder shortened to a tilde.
        EXPECT_EQ(model.alert().errorMessage(), "Some scan locations could not be found: ~/dev/gone");
        EXPECT_EQ(model.scans().lastScanDate(), testNow);
        // The task must be let go once the scan is over, not kept until the next one.
        EXPECT_FALSE(AppModelTestAccess::scanTask(model));
        found = AppModelTestAccess::projects(model);
    }

    // No scan is started on this model, so its projects and date can only come from the store.
    AppModel next(fixture.store(), ModelFixture::services());
    EXPECT_EQ(AppModelTestAccess::projects(next), found);
    EXPECT_EQ(next.scans().lastScanDate(), testNow);
    EXPECT_EQ(next.locations().knownProjects(), found);
}

// Cancels and starts again without running the event loop in between, so anything the first scan
// still delivers arrives during the second. The result must be that of one undisturbed scan.
TEST(AppModelRealScan, StopAndScanAgain)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    writeFile(web + "/package.json", "{}");
    writeFile(web + "/node_modules/.package-lock.json", "{}");
    writeFileOfSize(web + "/node_modules/dep/index.js", 8192);
    // Spreads 300 empty folders over ten parents, 30 in each: 0 to 29 go to d0, and 299 goes to
    // d9/e299. They add to the walk without adding projects.
    for (int i = 0; i < 300; ++i)
        makeDirs(fixture.root() + "/src/d" + std::to_string(i / 30) + "/e" + std::to_string(i));
    fixture.store().save(fixture.settingsWithRoot());

    AppModel model(fixture.store(), ModelFixture::services());
    model.scans().startScan();
    model.scans().cancelScan();
    // The cancel takes effect within the call: the state is idle before any event is handled.
    EXPECT_TRUE(model.scans().scanState().isIdle());
    model.scans().startScan();
    // Made after the start, which loses nothing: the loop reads the state itself and needs only
    // the changes that come while it waits.
    QSignalSpy states(&model.scans(), &ScansModel::scanStateChanged);
    while (!model.scans().scanState().isIdle())
        ASSERT_TRUE(states.wait(30000));
    // Stopping a scan is no error, so neither the cancel nor the restart may leave a message.
    EXPECT_FALSE(model.alert().errorMessage());
    ASSERT_EQ(AppModelTestAccess::projects(model).size(), 1u);
    EXPECT_TRUE(AppModelTestAccess::projects(model)[0].artifacts.at(0).size);
    EXPECT_TRUE(AppModelTestAccess::lastSummary(model));
}

// Watches a scan from within. Once the project list is on show, the progress must give the same
// number, both as projects found and as the total to be sized.
TEST(AppModelRealScan, TheProgressCountsTheListedProjectsFromTheMomentTheyAreListed)
{
    ModelFixture fixture;
    for (int i = 0; i < 12; ++i) {
        const std::string project = fixture.root() + "/p" + std::to_string(i);
        writeFile(project + "/package.json", "{}");
        writeFile(project + "/node_modules/.package-lock.json", "{}");
        writeFileOfSize(project + "/node_modules/dep/index.js", 4096);
    }
    fixture.store().save(fixture.settingsWithRoot());

    // A scan this small may end in the event that lists its projects, leaving no moment in between to look at: the
    // scan is run again (a few times at most) until one is seen with its list in place.
    std::vector<std::string> disagreements;
    // Kept outside the loop, so an attempt that saw the list during its scan ends the repetition.
    bool listed = false;
    for (int attempt = 0; attempt < 5 && !listed; ++attempt) {
        // Each attempt starts as the first scan does, without the projects of the last one.
        std::filesystem::remove(fixture.store().lastScanURL());
        AppModel model(fixture.store(), ModelFixture::services());

        // After every change of the list or the progress, once the event that made it is handled (as the windows
        // refresh), the progress counts the listed projects, from the list's arrival on.
        const auto check = [&](const char *when) {
            const ScanState &state = model.scans().scanState();
            // A queued check may run after the scan has ended, when there is no progress left to
            // compare.
            if (!state.isScanning())
                return;
            const auto count = static_cast<std::int64_t>(model.locations().knownProjects().size());
            // Stays true once a project was seen, so a list that later fell back to empty would
            // still be checked, against a count of 0.
            listed = listed || count > 0;
            if (!listed)
                return;
            // The order protects the reads: the progress and its sizing part are looked into only
            // after both are known to exist. With 12 projects listed, total and projectsFound must
            // both be 12; a missing sizing part counts as a disagreement too.
            if (!state.progress || !state.progress->sizing() || state.progress->sizing()->total != count
                || state.progress->projectsFound != count)
                disagreements.push_back(std::string(when) + " with " + std::to_string(count) + " listed");
        };
        QObject::connect(&model.locations(), &LocationsModel::knownProjectsChanged, [&] {
            // Queued rather than called directly, because list and progress change one after the
            // other: a check within the first signal could see the new list beside the old
            // progress. With the model as context, a call still pending is dropped when the model
            // goes.
            QMetaObject::invokeMethod(
                &model,
                [&] {
                    check("list changed");
                },
                Qt::QueuedConnection);
        });
        QObject::connect(&model.scans(), &ScansModel::scanStateChanged, [&] {
            QMetaObject::invokeMethod(
                &model,
                [&] {
                    check("progress changed");
                },
                Qt::QueuedConnection);
        });
        model.scans().startScan();
        QSignalSpy states(&model.scans(), &ScansModel::scanStateChanged);
        while (!model.scans().scanState().isIdle())
            ASSERT_TRUE(states.wait(30000));
        // Holds for every attempt, also for one that went by too fast for its list to be seen
        // during the scan.
        EXPECT_EQ(model.locations().knownProjects().size(), 12u);
    }
    // Without this, an empty list of disagreements could also mean that no check ever got as far
    // as comparing.
    EXPECT_TRUE(listed);
    EXPECT_EQ(disagreements, std::vector<std::string>{});
}
