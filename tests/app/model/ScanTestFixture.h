#pragma once

#include "app/model/AppModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/ScriptedScan.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quarnel::test
{

inline ScanEvent discoveredEvent(std::vector<Project> projects)
{
    return ScanEvent{ScanEvent::Discovered{std::move(projects)}};
}

inline ScanEvent sizedEvent(Project project)
{
    return ScanEvent{ScanEvent::Sized{std::move(project)}};
}

inline ScanProgress discovering(std::int64_t folders, std::string path)
{
    return ScanProgress{ScanProgress::Discovering{}, folders, 0, std::move(path)};
}

inline ScanEvent progressEvent(ScanProgress progress)
{
    return ScanEvent{std::move(progress)};
}

inline ScanEvent finishedEvent(ScanSummary summary = {})
{
    return ScanEvent{std::move(summary)};
}

inline Artifact withIdentity(Artifact artifact, std::uint64_t inode)
{
    artifact.fileID = FileID{7, inode};
    return artifact;
}

/// The project with every artifact sized at `bytes`.
inline Project sized(Project project, std::int64_t bytes)
{
    for (Artifact &artifact : project.artifacts)
        artifact.size = ArtifactSize{bytes, 0, 3};
    return project;
}

inline Project unsized(Project project)
{
    for (Artifact &artifact : project.artifacts)
        artifact.size.reset();
    return project;
}

inline std::vector<std::string> artifactPaths(const std::vector<Project> &projects)
{
    std::vector<std::string> paths;
    for (const Project &project : projects) {
        for (const Artifact &artifact : project.artifacts)
            paths.push_back(artifact.path);
    }
    return paths;
}

/// Runs the event loop until `condition` holds; false when it still does not after ten seconds.
inline bool waitFor(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline bool pathExists(const std::string &path)
{
    struct stat status {
    };

    return ::lstat(path.c_str(), &status) == 0;
}

/// A model on scripted scans and a steady clock the test moves by hand.
class AppModelScan : public ::testing::Test
{
protected:
    AppModelServices services()
    {
        AppModelServices services = ModelFixture::services();
        services.steadyNow = [this] {
            return clock;
        };
        services.makeScan = scanner.factory();
        return services;
    }

    /// A model on these settings and, when given, a stored last scan of `projects`.
    std::unique_ptr<AppModel> start(const AppSettings &settings, const std::optional<std::vector<Project>> &projects)
    {
        fixture.store().save(settings);
        if (projects)
            fixture.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), *projects});
        auto model = std::make_unique<AppModel>(fixture.store(), services());
        watchConsistency(*model);
        return model;
    }

    std::unique_ptr<AppModel> start(const std::optional<std::vector<Project>> &projects = std::nullopt)
    {
        return start(fixture.settingsWithRoot(), projects);
    }

    /// Starts a scan and expects a scripted scan to have been made for it.
    ScriptedScan &startScan(AppModel &model)
    {
        const std::size_t before = scanner.count();
        model.scans().startScan();
        EXPECT_EQ(scanner.count(), before + 1);
        return scanner.last();
    }

    /// Runs the event loop until the model has joined all but `running` scan workers, which happens when their last
    /// call comes through. False on timeout.
    static bool waitForWorkers(const AppModel &model, std::size_t running)
    {
        return waitFor([&] {
            return AppModelTestAccess::scanWorkerCount(model) == running;
        });
    }

    ModelFixture fixture;
    ScriptedScanner scanner;
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

    Project web = makeProject(fixture.root() + "/web",
        {Ecosystem::node},
        {withIdentity(makeArtifact(fixture.root() + "/web/.next", "node.next"), 11),
            withIdentity(makeArtifact(fixture.root() + "/web/node_modules", "node.node_modules"), 12)});
    Project api = makeProject(fixture.root() + "/api",
        {Ecosystem::rust},
        {withIdentity(makeArtifact(fixture.root() + "/api/target", "rust.target"), 21)});
    Project tool = makeProject(fixture.root() + "/tool",
        {Ecosystem::python},
        {withIdentity(makeArtifact(fixture.root() + "/tool/.venv", "python.venv"), 31)});
};

} // namespace quarnel::test
