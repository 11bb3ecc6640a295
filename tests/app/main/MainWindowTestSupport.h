#pragma once

#include "app/main/MainView.h"
#include "app/model/AppModel.h"
#include "app/ui/TextSafety.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/model/ScanTestFixture.h"
#include "tests/app/model/ScriptedScan.h"
#include "tests/app/ui/FakeFolderChooser.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace quarnel::test
{

/// Runs what the views scheduled for the next event-loop turns (coalesced refreshes, deferred steps).
inline void settleViews()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// A model on a temporary store with a clock the test sets, scripted scans and a recording desktop.
class MainWindowTest : public ::testing::Test
{
protected:
    AppModelServices services()
    {
        AppModelServices services = ModelFixture::services();
        services.now = [this] {
            return now;
        };
        services.steadyNow = [this] {
            return steady;
        };
        services.makeScan = scanner.factory();
        services.workspace = &workspace;
        return services;
    }

    /// Starts the model on `settings` with `projects` as the last scan of `lastScan` (no last-scan.json without a
    /// date).
    AppModel &start(
        const AppSettings &settings, const std::vector<Project> &projects, std::optional<Date> lastScan = daysAgo(0.5))
    {
        fixture.store().save(settings);
        if (lastScan)
            fixture.store().saveCachedScan(SettingsStore::CachedScan{*lastScan, projects});
        model = std::make_unique<AppModel>(fixture.store(), services());
        return *model;
    }

    AppModel &start(const std::vector<Project> &projects, std::optional<Date> lastScan = daysAgo(0.5))
    {
        return start(fixture.settingsWithRoot(), projects, lastScan);
    }

    /// A project of the fixture's location with one sized node_modules.
    Project nodeProject(const std::string &name, std::int64_t bytes = 1000, double daysIdle = 1) const
    {
        const std::string path = fixture.root() + "/" + name;
        return makeProject(
            path, {Ecosystem::node}, {makeArtifact(path + "/node_modules", "node.node_modules", bytes)}, daysIdle);
    }

    MainView::Services viewServices()
    {
        MainView::Services services;
        services.folderChooser = &chooser;
        return services;
    }

    Date now = testNow;
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    ModelFixture fixture;
    ScriptedScanner scanner;
    RecordingWorkspace workspace;
    FakeFolderChooser chooser;
    std::unique_ptr<AppModel> model;
};

} // namespace quarnel::test
