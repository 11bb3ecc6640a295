#include "app/model/AppModel.h"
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
    std::unique_ptr<AppModel> startInBackground(const std::optional<std::vector<Project>> &projects)
    {
        fixture.store().save(fixture.settingsWithRoot());
        if (projects)
            fixture.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), *projects});
        AppModelServices background = services();
        background.loadLastScanInBackground = true;
        return std::make_unique<AppModel>(fixture.store(), background);
    }

    static bool waitForLoad(const AppModel &model)
    {
        return waitFor([&] {
            return !model.isLoadingLastScan();
        });
    }
};

} // namespace

TEST_F(AppModelBackgroundLoad, HandsTheLastScanOverWholeAfterTheConstructor)
{
    const std::vector<Project> projects = {sized(web, 4096), sized(api, 8192), unsized(tool)};
    const std::unique_ptr<AppModel> model = startInBackground(projects);
    QSignalSpy projectsChanged(model.get(), &AppModel::projectsChanged);
    QSignalSpy knownChanged(model.get(), &AppModel::knownProjectsChanged);
    QSignalSpy dateChanged(model.get(), &AppModel::lastScanDateChanged);
    QSignalSpy loaded(model.get(), &AppModel::lastScanLoaded);
    // Each signal sees the state of everything loaded before it: the date and the projects before `lastScanLoaded`.
    std::vector<std::string> order;
    for (auto [signal, name] : {std::pair{&AppModel::projectsChanged, "projects"},
             std::pair{&AppModel::lastScanDateChanged, "date"},
             std::pair{&AppModel::lastScanLoaded, "loaded"}}) {
        QObject::connect(model.get(), signal, model.get(), [&order, name = std::string(name), &model] {
            order.push_back(name + (model->isLoadingLastScan() ? " while loading" : ""));
        });
    }

    // Nothing is known before the event loop runs: no projects, no date, so no scan can be judged due yet.
    EXPECT_TRUE(model->isLoadingLastScan());
    EXPECT_TRUE(model->projects().empty());
    EXPECT_EQ(model->lastScanDate(), std::nullopt);

    ASSERT_TRUE(waitForLoad(*model));
    EXPECT_EQ(model->projects(), projects);
    EXPECT_EQ(model->knownProjects(), projects);
    EXPECT_EQ(model->lastScanDate(), daysAgo(1));
    EXPECT_EQ(projectsChanged.count(), 1);
    EXPECT_EQ(knownChanged.count(), 1);
    EXPECT_EQ(dateChanged.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"projects", "date", "loaded"}));

    // The search keys made on the loader's thread are those of the list.
    model->setSearchText("API");
    EXPECT_EQ(pathsOf(model->visibleProjects()), std::vector<std::string>{api.path});
}

TEST_F(AppModelBackgroundLoad, WithoutAUsableFileTheLoadEndsWithNoProjects)
{
    for (const char *damaged : {static_cast<const char *>(nullptr), "{\"date\": 1, \"projects\": ["}) {
        removeTree(fixture.store().lastScanURL());
        if (damaged)
            writeFile(fixture.store().lastScanURL(), damaged);
        const std::unique_ptr<AppModel> model = startInBackground(std::nullopt);
        QSignalSpy loaded(model.get(), &AppModel::lastScanLoaded);
        ASSERT_TRUE(waitForLoad(*model)) << (damaged ? damaged : "absent");
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_TRUE(model->projects().empty());
        EXPECT_EQ(model->lastScanDate(), std::nullopt);
    }
}

// A scan asked for while loading waits for the last scan, so that its discovered list takes the stored sizes.
TEST_F(AppModelBackgroundLoad, AScanAskedForWhileLoadingStartsOnceLoadedAndKeepsTheSizes)
{
    const std::unique_ptr<AppModel> model = startInBackground(std::vector<Project>{sized(web, 4096), sized(api, 8192)});
    model->startScan();
    EXPECT_EQ(scanner.count(), 0U);
    EXPECT_TRUE(model->scanState().isIdle());

    ASSERT_TRUE(waitForLoad(*model));
    ASSERT_EQ(scanner.count(), 1U);
    EXPECT_TRUE(model->scanState().isScanning());
    scanner.last().send(discoveredEvent({unsized(web), unsized(api)}));
    ASSERT_TRUE(waitFor([&] {
        return model->projects().size() == 2 && model->projects()[0].artifacts[0].size.has_value();
    }));
    EXPECT_EQ(model->projects(), (std::vector<Project>{sized(web, 4096), sized(api, 8192)}));
}

TEST_F(AppModelBackgroundLoad, AScanCancelledWhileLoadingDoesNotStart)
{
    const std::unique_ptr<AppModel> model = startInBackground(std::vector<Project>{sized(web, 4096)});
    model->startScan();
    model->cancelScan();
    ASSERT_TRUE(waitForLoad(*model));
    QCoreApplication::processEvents();
    EXPECT_EQ(scanner.count(), 0U);
    EXPECT_TRUE(model->scanState().isIdle());
}

TEST_F(AppModelBackgroundLoad, DestroyingTheModelWhileLoadingKeepsTheStoredScan)
{
    std::vector<Project> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(makeProject(fixture.root() + "/p" + std::to_string(i), {Ecosystem::node}));
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<AppModel> model = startInBackground(many);
        model->startScan();
        model.reset(); // waits for the loader; nothing it posts may reach the model that is gone
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(scanner.count(), 0U);
    // Nothing was saved over the stored scan by a model that never knew it.
    const std::optional<SettingsStore::CachedScan> stored = fixture.store().loadCachedScan();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->projects, many);
}
