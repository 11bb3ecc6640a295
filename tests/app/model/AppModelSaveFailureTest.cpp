#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/ScanTestFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

const std::string settingsFailure = "Quarnel couldn't save its settings: Is a directory.";
const std::string lastScanFailure = "Quarnel couldn't save the last scan: Is a directory.";

// A folder with something in it where the file should be: the atomic replacement cannot rename over it.
void blockWithFolder(const std::string &file)
{
    removeTree(file);
    writeFile(file + "/in-the-way", "x");
}

} // namespace

TEST(AppModelSaveFailure, SettingsSaveFailureIsReportedOnceUntilASaveSucceeds)
{
    ModelFixture fixture;
    const std::unique_ptr<AppModel> model = fixture.start({});
    const std::string file = fixture.store().settingsURL();
    ASSERT_FALSE(model->alert().errorMessage());

    blockWithFolder(file);
    QSignalSpy messages(&model->alert(), &AlertModel::errorMessageChanged);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.dryRun = true;
    });
    EXPECT_EQ(model->alert().errorMessage(), settingsFailure);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_TRUE(model->locations().settings().dryRun); // the change holds for this run

    // The user closed the alert; the file still cannot be written, and saying so at every change would be noise.
    model->alert().setErrorMessage(std::nullopt);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.showMenuBarExtra = false;
    });
    EXPECT_FALSE(model->alert().errorMessage());

    removeTree(file);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.minorEcosystemPercent = 5;
    });
    EXPECT_FALSE(model->alert().errorMessage());
    EXPECT_EQ(fixture.store().load().settings, model->locations().settings()); // every change of the run is on disk now

    // After a success, the next failure is news again; a message already shown stays in front of it.
    blockWithFolder(file);
    model->alert().setErrorMessage("Some scan locations could not be found: ~/dev/gone");
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.dryRun = false;
    });
    EXPECT_EQ(model->alert().errorMessage(), "Some scan locations could not be found: ~/dev/gone\n" + settingsFailure);
}

TEST(AppModelSaveFailure, FailedSaveAtStartUpIsReported)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    AppSettings stored = fixture.settingsWithRoot();
    stored.dryRun = true;
    store.save(stored);
    if (!setImmutable(store.directory, true))
        GTEST_SKIP() << "chattr +i is not available here";

    const AppModel model(store, ModelFixture::services());
    setImmutable(store.directory, false);
    EXPECT_EQ(model.alert().errorMessage(), "Quarnel couldn't save its settings: Operation not permitted.");
    EXPECT_EQ(model.locations().settings(), stored);
}

TEST_F(AppModelScan, LastScanSaveFailureIsReportedAfterTheScanMessages)
{
    const std::unique_ptr<AppModel> model = start();
    const std::string file = fixture.store().lastScanURL();
    blockWithFolder(file);

    // Missing locations and the failed save: both are told.
    ScriptedScan &first = startScan(*model);
    ASSERT_TRUE(deliver(first, discoveredEvent({web})));
    ScanSummary summary;
    summary.missingRoots = {fixture.home().dev() + "/gone"};
    ASSERT_TRUE(deliver(first, finishedEvent(summary)));
    EXPECT_EQ(model->alert().errorMessage(), "Some scan locations could not be found: ~/dev/gone\n" + lastScanFailure);
    EXPECT_EQ(pathsOf(AppModelTestAccess::projects(*model)),
        (std::vector<std::string>{web.path})); // the scan stays in memory

    // Told once: the next failing save says nothing more.
    model->alert().setErrorMessage(std::nullopt);
    ScriptedScan &second = startScan(*model);
    ASSERT_TRUE(deliver(second, discoveredEvent({web, api})));
    ASSERT_TRUE(deliver(second, finishedEvent()));
    EXPECT_FALSE(model->alert().errorMessage());

    // A success ends the failure; the next one is told again, also when the scan's end starts a new scan.
    removeTree(file);
    AppModelTestAccess::persistLastScan(*model);
    EXPECT_FALSE(model->alert().errorMessage());
    ASSERT_TRUE(fixture.store().loadCachedScan());
    blockWithFolder(file);
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    ScriptedScan &third = startScan(*model);
    ASSERT_TRUE(deliver(third, discoveredEvent({web})));
    model->locations().addScanRoots({other});
    ASSERT_TRUE(model->scans().runningScanIsStale());
    ASSERT_TRUE(deliver(third, finishedEvent()));
    EXPECT_TRUE(model->scans().scanState().isScanning()); // the next scan started, clearing earlier messages
    EXPECT_EQ(model->alert().errorMessage(), lastScanFailure);
}
