/*
 * Starts an AppModel with `loadLastScanInBackground` set and checks what it shows before and after
 * the stored scan arrives. A test saves settings and perhaps a cached scan through the fixture's
 * store, builds the model, then runs the event loop until `isLoadingLastScan()` turns false. Spies
 * must be attached between construction and that wait, because the result is handed over only once
 * events are processed. The fixture's `scanner` counts started scans, which shows whether a scan
 * requested during the load was held back, started or dropped.
 */
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/ScanTestFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

class AppModelBackgroundLoad : public AppModelScan
{
protected:
    // Passing nullopt writes no scan and leaves whatever file is at the store's path, so a test
    // can plant a damaged one first. The saves must precede the model, whose constructor begins
    // the load.
    std::unique_ptr<AppModel> startInBackground(const std::optional<std::vector<Project>> &projects)
    {
        fixture.store().save(fixture.settingsWithRoot());
        if (projects)
            fixture.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), *projects});
        AppModelServices background = services();
        background.loadLastScanInBackground = true;
        auto model = std::make_unique<AppModel>(fixture.store(), background);
        watchConsistency(*model);
        return model;
    }

    static bool waitForLoad(const AppModel &model)
    {
        return waitFor([&] {
            return !model.scans().isLoadingLastScan();
        });
    }
};

} // namespace

TEST_F(AppModelBackgroundLoad, HandsTheLastScanOverWholeAfterTheConstructor)
{
    // The unsized project checks that a missing size survives storing and reading back, instead of
    // turning into 0.
    const std::vector<Project> projects = {sized(web, 4096), sized(api, 8192), unsized(tool)};
    const std::unique_ptr<AppModel> model = startInBackground(projects);
    QSignalSpy projectsChanged(&model->locations(), &LocationsModel::projectsChanged);
    QSignalSpy knownChanged(&model->locations(), &LocationsModel::knownProjectsChanged);
    QSignalSpy dateChanged(&model->scans(), &ScansModel::lastScanDateChanged);
    QSignalSpy loaded(&model->scans(), &ScansModel::lastScanLoaded);
    // Each signal sees the state of everything loaded before it: the date and the projects before `lastScanLoaded`.
    std::vector<std::string> order;
    // The suffix tells whether the model still reported loading when the signal fired. The
    // expected list has no suffix, so the flag must be cleared before the first of the three
    // signals.
    const auto note = [&order, &model](std::string name) {
        return [&order, name = std::move(name), &model] {
            order.push_back(name + (model->scans().isLoadingLastScan() ? " while loading" : ""));
        };
    };
    QObject::connect(&model->locations(), &LocationsModel::projectsChanged, model.get(), note("projects"));
    QObject::connect(&model->scans(), &ScansModel::lastScanDateChanged, model.get(), note("date"));
    QObject::connect(&model->scans(), &ScansModel::lastScanLoaded, model.get(), note("loaded"));

    // Nothing is known before the event loop runs: no projects, no date, so no scan can be judged due yet.
    EXPECT_TRUE(model->scans().isLoadingLastScan());
    EXPECT_TRUE(AppModelTestAccess::projects(*model).empty());
    EXPECT_EQ(model->scans().lastScanDate(), std::nullopt);

    ASSERT_TRUE(waitForLoad(*model));
    EXPECT_EQ(AppModelTestAccess::projects(*model), projects);
    EXPECT_EQ(model->locations().knownProjects(), projects);
    EXPECT_EQ(model->scans().lastScanDate(), daysAgo(1));
    // One signal for three projects: the list arrives in one piece, not project by project.
    EXPECT_EQ(projectsChanged.count(), 1);
    EXPECT_EQ(knownChanged.count(), 1);
    EXPECT_EQ(dateChanged.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"projects", "date", "loaded"}));

    // The search keys made on the loader's thread are those of the list.
    model->browse().setSearchText("API");
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), std::vector<std::string>{api.path});
}

TEST_F(AppModelBackgroundLoad, WithoutAUsableFileTheLoadEndsWithNoProjects)
{
    // The null entry stands for no file; the other is JSON cut off inside its array. Without the
    // cast the braced list would mix two types and not compile.
    for (const char *damaged : {static_cast<const char *>(nullptr), "{\"date\": 1, \"projects\": ["}) {
        removeTree(fixture.store().lastScanURL());
        if (damaged)
            writeFile(fixture.store().lastScanURL(), damaged);
        const std::unique_ptr<AppModel> model = startInBackground(std::nullopt);
        QSignalSpy loaded(&model->scans(), &ScansModel::lastScanLoaded);
        ASSERT_TRUE(waitForLoad(*model)) << (damaged ? damaged : "absent");
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_TRUE(AppModelTestAccess::projects(*model).empty());
        EXPECT_EQ(model->scans().lastScanDate(), std::nullopt);
    }
}

// A scan asked for while loading waits for the last scan, so that its discovered list takes the stored sizes.
TEST_F(AppModelBackgroundLoad, AScanAskedForWhileLoadingStartsOnceLoadedAndKeepsTheSizes)
{
    const std::unique_ptr<AppModel> model = startInBackground(std::vector<Project>{sized(web, 4096), sized(api, 8192)});
    model->scans().startScan();
    EXPECT_EQ(scanner.count(), 0U);
    EXPECT_TRUE(model->scans().scanState().isIdle());

    ASSERT_TRUE(waitForLoad(*model));
    // Checked right after the wait, so the held scan must have started by the time the load counts
    // as over.
    ASSERT_EQ(scanner.count(), 1U);
    EXPECT_TRUE(model->scans().scanState().isScanning());
    // The event carries no sizes, so 4096 and 8192 can only come from the stored scan.
    scanner.last().send(discoveredEvent({unsized(web), unsized(api)}));
    ASSERT_TRUE(waitFor([&] {
        return AppModelTestAccess::projects(*model).size() == 2
            && AppModelTestAccess::projects(*model)[0].artifacts[0].size.has_value();
    }));
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{sized(web, 4096), sized(api, 8192)}));
}

TEST_F(AppModelBackgroundLoad, AScanCancelledWhileLoadingDoesNotStart)
{
    const std::unique_ptr<AppModel> model = startInBackground(std::vector<Project>{sized(web, 4096)});
    model->scans().startScan();
    model->scans().cancelScan();
    ASSERT_TRUE(waitForLoad(*model));
    // One more pass of the event loop catches a start that was posted instead of made at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(scanner.count(), 0U);
    EXPECT_TRUE(model->scans().scanState().isIdle());
}

TEST_F(AppModelBackgroundLoad, DestroyingTheModelWhileLoadingKeepsTheStoredScan)
{
    std::vector<Project> many;
    // A long list gives the loader real work, so the destruction is likelier to fall within the
    // load; three rounds repeat the race.
    for (int i = 0; i < 2000; ++i)
        many.push_back(makeProject(fixture.root() + "/p" + std::to_string(i), {Ecosystem::node}));
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<AppModel> model = startInBackground(many);
        model->scans().startScan();
        model.reset(); // waits for the loader; nothing it posts may reach the model that is gone
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(scanner.count(), 0U);
    // Nothing was saved over the stored scan by a model that never knew it.
    const std::optional<SettingsStore::CachedScan> stored = fixture.store().loadCachedScan();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->projects, many);
}
