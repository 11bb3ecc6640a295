#pragma once

#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScanRunner.h"
#include "app/model/ScansModel.h"
#include "core/base/PathUtil.h"
#include "tests/app/model/AppModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::test
{

/// Expects the locations part's derived state to be consistent now and after each of its change signals, for the
/// model's life: the signals come after the side effects, so a listener never sees it half made.
inline void watchConsistency(AppModel &model)
{
    LocationsModel &locations = model.locations();
    const Consistency atStart = AppModelTestAccess::isConsistent(locations);
    EXPECT_TRUE(atStart) << "at start: " << atStart.fault.value_or("");
    const auto checkAfter = [&locations](const char *signal) {
        return [&locations, signal] {
            const Consistency after = AppModelTestAccess::isConsistent(locations);
            EXPECT_TRUE(after) << "after " << signal << ": " << after.fault.value_or("");
        };
    };
    QObject::connect(&locations, &LocationsModel::settingsChanged, &locations, checkAfter("settingsChanged"));
    QObject::connect(&locations, &LocationsModel::projectsChanged, &locations, checkAfter("projectsChanged"));
    QObject::connect(&locations, &LocationsModel::knownProjectsChanged, &locations, checkAfter("knownProjectsChanged"));
    QObject::connect(
        &locations, &LocationsModel::locationAnswersChanged, &locations, checkAfter("locationAnswersChanged"));
}

/// 2024-06-01 12:00:00 UTC: the fixed "now" of the model tests.
inline constexpr Date testNow = Date::fromSecondsSince1970(1717243200);

inline constexpr double secondsPerDay = 86400;

inline Date daysAgo(double days)
{
    return testNow.addingSeconds(-days * secondsPerDay);
}

/// An artifact of a catalog rule, sized when `bytes` is given.
inline Artifact makeArtifact(std::string path, std::string ruleID, std::optional<std::int64_t> bytes = std::nullopt)
{
    Artifact artifact;
    artifact.markerDir = PathUtil::parent(path);
    artifact.path = std::move(path);
    artifact.ruleID = std::move(ruleID);
    artifact.fileID = FileID{1, 1};
    if (bytes)
        artifact.size = ArtifactSize{*bytes, 0, 1};
    return artifact;
}

/// A project last active `activeDaysAgo` days before `testNow` (by Git activity).
inline Project makeProject(
    std::string path, std::set<Ecosystem> ecosystems, std::vector<Artifact> artifacts = {}, double activeDaysAgo = 1)
{
    Project project;
    project.scanRoot = PathUtil::parent(path);
    project.path = std::move(path);
    project.ecosystems = std::move(ecosystems);
    project.isGitRepository = true;
    project.lastGitActivity = daysAgo(activeDaysAgo);
    project.lastModified = daysAgo(activeDaysAgo);
    project.artifacts = std::move(artifacts);
    return project;
}

/// A temporary home with a store folder and a scan location ("<home>/dev/code") inside "<home>/dev".
class ModelFixture
{
public:
    ModelFixture()
    {
        makeDirs(root());
        makeDirs(m_home.dev() + "/state");
    }

    const TestHome &home() const { return m_home; }

    /// The scan location every fixture starts with (the folder exists).
    std::string root() const { return m_home.dev() + "/code"; }

    SettingsStore store() const { return SettingsStore{m_home.dev() + "/state"}; }

    /// Services with the fixed clock `testNow`.
    static AppModelServices services()
    {
        AppModelServices services;
        services.now = [] {
            return testNow;
        };
        // The tests read last-scan.json right after the model saved it.
        services.saveLastScanInBackground = false;
        return services;
    }

    /// Settings with `root()` as the only scan location.
    AppSettings settingsWithRoot() const
    {
        AppSettings settings;
        settings.scanRoots = {ScanRoot{root(), std::nullopt}};
        return settings;
    }

    /// Writes settings.json and last-scan.json and starts a model on them, as the application would.
    std::unique_ptr<AppModel> start(const AppSettings &settings, const std::vector<Project> &projects) const
    {
        store().save(settings);
        store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), projects});
        auto model = std::make_unique<AppModel>(store(), services());
        watchConsistency(*model);
        return model;
    }

    std::unique_ptr<AppModel> start(const std::vector<Project> &projects) const
    {
        return start(settingsWithRoot(), projects);
    }

private:
    TestHome m_home;
};

/// The paths of the projects, in order.
inline std::vector<std::string> pathsOf(const std::vector<Project> &projects)
{
    std::vector<std::string> paths;
    for (const Project &project : projects)
        paths.push_back(project.path);
    return paths;
}

/// Runs the event loop until the model has handed over every read of the log and look at the Trash it asked for
/// (they run on the history's own thread); false when that took longer than `milliseconds`.
inline bool waitForHistory(const AppModel &model, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (AppModelTestAccess::isHistoryPending(model)) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace quarnel::test
