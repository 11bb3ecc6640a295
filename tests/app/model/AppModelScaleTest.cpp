// The model's lists kept up to date piece by piece (sized projects in place, ignored paths taken away, moved
// artifacts removed) must always equal what computing them whole gives, and notify exactly when they change.

#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "core/base/PathUtil.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/ScanTestFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The known projects as the plain rule has them: every project in a resolved usable location and outside every
// ignored path, without its artifacts under ignored paths.
std::vector<Project> knownByTheRule(const AppModel &model)
{
    const std::vector<std::string> roots = AppModelTestAccess::resolvedScanRoots(model);
    const auto ignored = [&](const std::string &path) {
        return std::ranges::any_of(model.locations().settings().ignored, [&](const IgnoreEntry &entry) {
            return PathUtil::isSameOrInside(path, entry.path);
        });
    };
    std::vector<Project> known;
    for (const Project &project : AppModelTestAccess::projects(model)) {
        const bool inRoot = std::ranges::any_of(roots, [&](const std::string &root) {
            return PathUtil::isSameOrInside(project.path, root);
        });
        if (!inRoot || ignored(project.path))
            continue;
        Project kept = project;
        std::erase_if(kept.artifacts, [&](const Artifact &artifact) {
            return ignored(artifact.path);
        });
        known.push_back(std::move(kept));
    }
    return known;
}

class AppModelScale : public AppModelScan
{
protected:
    void SetUp() override
    {
        const std::string root = fixture.root();
        makeDirs(root);
        makeDirs(fixture.home().dev() + "/elsewhere");
        web = makeProject(root + "/web",
            {Ecosystem::node},
            {makeArtifact(root + "/web/.next", "node.next"),
                makeArtifact(root + "/web/node_modules", "node.node_modules")});
        nested = makeProject(root + "/web/tools",
            {Ecosystem::node},
            {makeArtifact(root + "/web/tools/node_modules", "node.node_modules")});
        api = makeProject(root + "/api", {Ecosystem::rust}, {makeArtifact(root + "/api/target", "rust.target")});
        outside = makeProject(fixture.home().dev() + "/elsewhere/lib",
            {Ecosystem::rust},
            {makeArtifact(fixture.home().dev() + "/elsewhere/lib/target", "rust.target")});
    }

    void follow(AppModel &model)
    {
        model.browse().setShowEmptyProjects(true);
        m_lastKnown = model.locations().knownProjects();
        m_lastRevision = AppModelTestAccess::knownProjectsRevision(model);
    }

    // After every step: the list equals the rule's, and its signal came exactly when its value changed.
    void expectKnownFollows(AppModel &model, QSignalSpy &spy, const char *step)
    {
        SCOPED_TRACE(step);
        const std::vector<Project> now = model.locations().knownProjects();
        EXPECT_EQ(now, knownByTheRule(model));
        EXPECT_EQ(spy.count(), now == m_lastKnown ? 0 : 1);
        EXPECT_EQ(AppModelTestAccess::knownProjectsRevision(model) != m_lastRevision, spy.count() > 0);
        spy.clear();
        m_lastKnown = now;
        m_lastRevision = AppModelTestAccess::knownProjectsRevision(model);

        // The search runs on keys made when the list changed: they must be those of the list as it is.
        for (std::size_t i = 0; i < now.size(); ++i) {
            model.browse().setSearchText(PathUtil::lastComponent(now[i].path));
            const std::vector<std::size_t> found = model.browse().visibleProjectIndices();
            EXPECT_NE(std::ranges::find(found, i), found.end()) << now[i].path;
        }
        model.browse().setSearchText("");
    }

    Project web, nested, api, outside;

private:
    std::vector<Project> m_lastKnown;
    std::uint64_t m_lastRevision = 0;
};

} // namespace

TEST_F(AppModelScale, KnownProjectsFollowEveryChangeAsAWholeComputationWould)
{
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{web, nested, api, outside});
    ASSERT_EQ(model->locations().knownProjects(), knownByTheRule(*model));
    ASSERT_EQ(model->locations().knownProjects().size(), 3u);
    follow(*model);
    QSignalSpy spy(&model->locations(), &LocationsModel::knownProjectsChanged);

    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({unsized(web), unsized(nested), unsized(api), unsized(outside)})));
    expectKnownFollows(*model, spy, "discovered");

    // Sized versions replace their projects in place at the next flush.
    clock += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 100))));
    expectKnownFollows(*model, spy, "api sized");
    EXPECT_EQ(AppModelTestAccess::projects(*model)[2], sized(api, 100));

    // Ignoring a folder inside a project, and one written with a trailing "/" (what is below, not itself).
    model->locations().ignoreFolders({web.artifacts[0].path});
    expectKnownFollows(*model, spy, "web/.next ignored");
    AppModelTestAccess::editSettings(*model, [&](AppSettings &settings) {
        settings.ignored.push_back(IgnoreEntry{nested.path + "/", IgnoreEntry::Kind::folder});
    });
    expectKnownFollows(*model, spy, "below web/tools ignored");

    // A sized version of a project with an artifact under an ignored path.
    clock += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 7))));
    expectKnownFollows(*model, spy, "web sized");
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(nested, 9))));
    clock += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, progressEvent(discovering(5, web.path))));
    expectKnownFollows(*model, spy, "web/tools sized");

    // A sized version equal to the one held changes nothing.
    clock += std::chrono::seconds(1);
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 100))));
    expectKnownFollows(*model, spy, "api sized again, unchanged");

    // Whole projects taken away, then given back.
    model->locations().ignoreProject(api);
    expectKnownFollows(*model, spy, "api ignored");
    model->locations().ignoreFolders({fixture.root() + "/web"});
    expectKnownFollows(*model, spy, "web ignored with what is inside it");
    model->locations().removeIgnoreEntry(fixture.root() + "/web");
    expectKnownFollows(*model, spy, "web back");

    // A cleanup's moved artifact leaves the projects in place.
    AppModelTestAccess::forgetMovedArtifacts(*model, {web.artifacts[1]});
    expectKnownFollows(*model, spy, "web/node_modules moved");
    EXPECT_TRUE(AppModelTestAccess::projects(*model)[0].artifacts.size() == 1);

    ASSERT_TRUE(deliver(scan, finishedEvent()));
    expectKnownFollows(*model, spy, "finished");

    // Everything given back at once, and the location removed.
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.ignored.clear();
    });
    expectKnownFollows(*model, spy, "nothing ignored");
    model->locations().removeScanRoot(fixture.root());
    expectKnownFollows(*model, spy, "no location");
    EXPECT_TRUE(model->locations().knownProjects().empty());
}

TEST_F(AppModelScale, IgnoringSeveralFoldersIsOneChangeOfTheSettings)
{
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{web, nested, api});
    QSignalSpy settingsSpy(&model->locations(), &LocationsModel::settingsChanged);
    QSignalSpy knownSpy(&model->locations(), &LocationsModel::knownProjectsChanged);

    // The same folder twice in one call is ignored once.
    model->locations().ignoreFolders({api.path, nested.path, api.path, web.artifacts[0].path});
    EXPECT_EQ(settingsSpy.count(), 1);
    EXPECT_EQ(knownSpy.count(), 1);
    EXPECT_EQ(model->locations().settings().ignored,
        (std::vector<IgnoreEntry>{{api.path, IgnoreEntry::Kind::folder},
            {nested.path, IgnoreEntry::Kind::folder},
            {web.artifacts[0].path, IgnoreEntry::Kind::folder}}));
    EXPECT_EQ(fixture.store().load().settings, model->locations().settings());
    EXPECT_EQ(model->locations().knownProjects(), knownByTheRule(*model));
    EXPECT_EQ(pathsOf(model->locations().knownProjects()), std::vector<std::string>{web.path});
}

TEST_F(AppModelScale, VisibleProjectIndexesPointAtTheVisibleProjects)
{
    Project cafe = makeProject(fixture.root() + "/Caf\xC3\xA9-App",
        {Ecosystem::node},
        {makeArtifact(fixture.root() + "/Caf\xC3\xA9-App/node_modules", "node.node_modules")});
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{web, nested, api, cafe});
    model->locations().ignoreProject(nested);

    for (const char *text : {"", "WEB", "api", "caf\xC3\xA9", "CAF\xC3\x89-", "cafe", "/", "tools", "target "}) {
        SCOPED_TRACE(text);
        model->browse().setSearchText(text);
        std::vector<Project> pointed;
        for (std::size_t index : model->browse().visibleProjectIndices())
            pointed.push_back(model->locations().knownProjects()[index]);
        EXPECT_EQ(pointed, AppModelTestAccess::visibleProjects(*model));
    }
    model->browse().setSearchText("CAF\xC3\x89");
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), std::vector<std::string>{cafe.path});
    model->browse().setSearchText("cafe");
    EXPECT_TRUE(AppModelTestAccess::visibleProjects(*model).empty()) << "diacritics stay apart";
}

TEST_F(AppModelScale, TheLastScanIsWrittenInTheBackgroundAndFailuresStillReported)
{
    AppModelServices background = services();
    background.saveLastScanInBackground = true;
    fixture.store().save(fixture.settingsWithRoot());
    auto model = std::make_unique<AppModel>(fixture.store(), background);

    ScriptedScan &first = startScan(*model);
    ASSERT_TRUE(deliver(first, discoveredEvent({web, api})));
    ASSERT_TRUE(deliver(first, finishedEvent()));
    AppModelTestAccess::waitForLastScanSave(*model);
    std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, AppModelTestAccess::projects(*model));
    EXPECT_EQ(saved->date, model->scans().lastScanDate());

    // Saves handed over in a row: the file ends with the newest.
    for (int i = 0; i < 20; ++i) {
        AppModelTestAccess::setProjects(*model, {sized(web, i), api});
        AppModelTestAccess::persistLastScan(*model);
    }
    AppModelTestAccess::waitForLastScanSave(*model);
    saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, (std::vector<Project>{sized(web, 19), api}));

    // A failed save is told once the writer is done with it.
    const std::string file = fixture.store().lastScanURL();
    removeTree(file);
    writeFile(file + "/in-the-way", "x");
    AppModelTestAccess::persistLastScan(*model);
    EXPECT_FALSE(model->alert().errorMessage()) << "nothing is known yet on the GUI thread";
    AppModelTestAccess::waitForLastScanSave(*model);
    ASSERT_TRUE(waitFor([&] {
        return model->alert().errorMessage().has_value();
    }));
    EXPECT_EQ(model->alert().errorMessage(), "Quarnel couldn't save the last scan: Is a directory.");

    // Told once: handing over the next snapshot is no success, and its failure adds nothing.
    model->alert().setErrorMessage(std::nullopt);
    AppModelTestAccess::persistLastScan(*model);
    AppModelTestAccess::waitForLastScanSave(*model);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(model->alert().errorMessage());
    // After a save that worked, the next failure is told again.
    removeTree(file);
    AppModelTestAccess::persistLastScan(*model);
    AppModelTestAccess::waitForLastScanSave(*model);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(fixture.store().loadCachedScan());
    removeTree(file);
    writeFile(file + "/in-the-way", "x");
    AppModelTestAccess::persistLastScan(*model);
    AppModelTestAccess::waitForLastScanSave(*model);
    ASSERT_TRUE(waitFor([&] {
        return model->alert().errorMessage().has_value();
    }));
    EXPECT_EQ(model->alert().errorMessage(), "Quarnel couldn't save the last scan: Is a directory.");

    // Quitting right after a hand-over still writes it.
    removeTree(file);
    AppModelTestAccess::setProjects(*model, {api});
    AppModelTestAccess::persistLastScan(*model);
    model.reset();
    saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->projects, std::vector<Project>{api});
}
