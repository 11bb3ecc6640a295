// A cleanup that finishes while a scan runs: what it moved stays out of the model and of last-scan.json.
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "tests/app/model/ScanTestFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

TEST_F(AppModelScan, ArtifactsMovedByACleanupDuringAScanNeverComeBack)
{
    // Moved while the scan was sizing: the buffered sized project, the later flush, the finish and the save must all
    // leave the moved folder out.
    const Artifact moved = web.artifacts[1]; // node_modules, inode 12
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{sized(web, 500), api});
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api})));
    ASSERT_EQ(AppModelTestAccess::projects(*model)[0].artifacts[1].size, (ArtifactSize{500, 0, 3})); // carried over
    clock += 100ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 700)))); // held back, still holding node_modules

    AppModelTestAccess::forgetMovedArtifacts(*model, {moved});
    EXPECT_EQ(artifactPaths(AppModelTestAccess::projects(*model)),
        (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    EXPECT_EQ(artifactPaths(model->locations().knownProjects()), artifactPaths(AppModelTestAccess::projects(*model)));

    clock += 200ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 50)))); // flushes
    EXPECT_EQ(artifactPaths(AppModelTestAccess::projects(*model)),
        (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 800)))); // measured before the move: comes again
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    EXPECT_EQ(artifactPaths(model->locations().knownProjects()),
        (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(artifactPaths(saved->projects), (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));

    // A later scan that finds a new folder at that path (another identity) shows it, without the old size.
    ScriptedScan &later = startScan(*model);
    Project recreated = web;
    recreated.artifacts[1].fileID.inode = 13;
    ASSERT_TRUE(deliver(later, discoveredEvent({recreated, api})));
    ASSERT_EQ(AppModelTestAccess::projects(*model)[0].artifacts.size(), 2u);
    EXPECT_EQ(AppModelTestAccess::projects(*model)[0].artifacts[1].path, moved.path);
    EXPECT_FALSE(AppModelTestAccess::projects(*model)[0].artifacts[1].size);
    ASSERT_TRUE(deliver(later, finishedEvent()));
    saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects[0].artifacts[1].fileID.inode, 13u);
}

TEST_F(AppModelScan, AMoveBeforeTheDiscoveredListArrivesIsFilteredFromIt)
{
    // The walk may have seen the folder before it was moved (same identity), or a new one made there since (another
    // identity): only the first is the moved folder.
    for (const std::uint64_t inode : {12u, 13u}) {
        SCOPED_TRACE(inode);
        const bool same = inode == web.artifacts[1].fileID.inode;
        const std::unique_ptr<AppModel> model = start(std::vector<Project>{sized(web, 500), api});
        ScriptedScan &scan = startScan(*model);
        AppModelTestAccess::forgetMovedArtifacts(*model, {web.artifacts[1]});

        Project found = web;
        found.artifacts[1].fileID.inode = inode;
        ASSERT_TRUE(deliver(scan, discoveredEvent({found, api})));
        const std::vector<std::string> expected = same
            ? std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}
            : std::vector<std::string>{web.artifacts[0].path, web.artifacts[1].path, api.artifacts[0].path};
        EXPECT_EQ(artifactPaths(AppModelTestAccess::projects(*model)), expected);
        EXPECT_EQ(AppModelTestAccess::projects(*model)[0].artifacts[0].size,
            (ArtifactSize{500, 0, 3})); // not moved: still carried
        if (!same) {
            EXPECT_FALSE(
                AppModelTestAccess::projects(*model)[0].artifacts[1].size); // nothing carried from the moved folder
        }

        clock += 300ms;
        ASSERT_TRUE(deliver(scan, sizedEvent(sized(found, 1))));
        ASSERT_TRUE(deliver(scan, finishedEvent()));
        EXPECT_EQ(artifactPaths(model->locations().knownProjects()), expected);
        const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
        ASSERT_TRUE(saved);
        EXPECT_EQ(artifactPaths(saved->projects), expected);
    }
}

TEST_F(AppModelScan, ForgettingWithoutAScanRemovesOnlyThatIdentity)
{
    Project recreated = sized(web, 500);
    recreated.artifacts[1].fileID.inode = 77; // a new folder at the moved path, already found
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{recreated, sized(api, 5)});
    QSignalSpy projectsSpy(&model->locations(), &LocationsModel::projectsChanged);

    AppModelTestAccess::forgetMovedArtifacts(*model, {web.artifacts[1]});
    EXPECT_EQ(AppModelTestAccess::projects(*model)[0], recreated);
    EXPECT_EQ(projectsSpy.count(), 0);

    AppModelTestAccess::forgetMovedArtifacts(*model, {sized(api, 5).artifacts[0]});
    EXPECT_TRUE(AppModelTestAccess::projects(*model)[1].artifacts.empty()); // the project stays
    EXPECT_EQ(projectsSpy.count(), 1);

    // Nothing is remembered for a later scan.
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api})));
    EXPECT_EQ(artifactPaths(AppModelTestAccess::projects(*model)), artifactPaths({web, api}));
}

TEST_F(AppModelScan, ARealCleanupDuringAScanKeepsItsFoldersOutOfTheScanResults)
{
    // The whole road: the scan found the folder, a real cleanup moves it while the scan is still sizing, and the
    // scan then reports it again as measured before the move.
    const std::string path = fixture.root() + "/site";
    writeFile(path + "/package.json", "{}");
    makeDirs(path + "/node_modules/.bin"); // npm's own folder: what makes it a node_modules folder
    writeFile(path + "/node_modules/left-pad/index.js", "module.exports = 1;\n");
    Artifact modules = makeArtifact(path + "/node_modules", "node.node_modules");
    modules.markerDir = path;

    struct stat status {
    };

    ASSERT_EQ(::lstat(modules.path.c_str(), &status), 0);
    modules.fileID = fileIDOf(status);
    const Project site = makeProject(path, {Ecosystem::node}, {modules});

    const std::unique_ptr<AppModel> model = start(std::vector<Project>{sized(site, 100)});
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({site})));

    model->browse().setArtifactSelected(modules.path, true);
    model->cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model->cleanup().pendingCleanup());
    QSignalSpy finished(&model->cleanup(), &CleanupModel::finishedCleanupChanged);
    model->cleanup().confirmPendingCleanup();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_TRUE(model->cleanup().finishedCleanup());
    ASSERT_EQ(model->cleanup().finishedCleanup()->report.outcomes.size(), 1u);
    EXPECT_EQ(
        model->cleanup().finishedCleanup()->report.outcomes[0].status.kind, CleanupOutcome::Status::Kind::trashed);
    EXPECT_FALSE(pathExists(modules.path));

    clock += 300ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(site, 900))));
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    EXPECT_TRUE(artifactPaths(model->locations().knownProjects()).empty());
    EXPECT_TRUE(artifactPaths(AppModelTestAccess::projects(*model)).empty());
    const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->projects.size(), 1u);
    EXPECT_TRUE(saved->projects[0].artifacts.empty());
}
