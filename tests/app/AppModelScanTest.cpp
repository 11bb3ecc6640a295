/*
 * Tests how the application model runs a scan, from the start through discovered, sized and
 * progress events to its finish, failure or cancellation, and what it then shows and saves. In the
 * scripted tests the test sends the events by hand, lets the event loop bring them to the model,
 * and moves a clock of its own to decide when held-back results are applied. What was saved is
 * checked by reading the last scan back from the store. The last two tests run a real scan over a
 * small tree on disk.
 */
#include "app/AppModel.h"
#include "tests/app/AppModelTestSupport.h"
#include "tests/app/ScriptedScan.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

namespace
{

ScanEvent discoveredEvent(std::vector<Project> projects)
{
    return ScanEvent{ScanEvent::Discovered{std::move(projects)}};
}

ScanEvent sizedEvent(Project project)
{
    return ScanEvent{ScanEvent::Sized{std::move(project)}};
}

ScanProgress discovering(std::int64_t folders, std::string path)
{
    return ScanProgress{ScanProgress::Discovering{}, folders, 0, std::move(path)};
}

ScanEvent progressEvent(ScanProgress progress)
{
    return ScanEvent{std::move(progress)};
}

ScanEvent finishedEvent(ScanSummary summary = {})
{
    return ScanEvent{std::move(summary)};
}

Artifact withIdentity(Artifact artifact, std::uint64_t inode)
{
    // The first part of the identity is 7 throughout, so two artifacts of these tests differ in
    // identity by their inode alone.
    artifact.fileID = FileID{7, inode};
    return artifact;
}

/// The project with every artifact sized at `bytes`.
Project sized(Project project, std::int64_t bytes)
{
    // Each artifact gets the full amount, not a share of it: sized(web, 1000) gives both of web's
    // artifacts 1000 bytes. The other two numbers are fixed, so sizes made here compare equal
    // whenever `bytes` is the same.
    for (Artifact &artifact : project.artifacts)
        artifact.size = ArtifactSize{bytes, 0, 3};
    return project;
}

Project unsized(Project project)
{
    for (Artifact &artifact : project.artifacts)
        artifact.size.reset();
    return project;
}

std::vector<std::string> artifactPaths(const std::vector<Project> &projects)
{
    std::vector<std::string> paths;
    for (const Project &project : projects) {
        for (const Artifact &artifact : project.artifacts)
            paths.push_back(artifact.path);
    }
    return paths;
}

/// Runs the event loop until `condition` holds; false when it still does not after ten seconds.
bool waitFor(const std::function<bool()> &condition)
{
    // The deadline uses the real clock, not the fixture's, which stands still unless a test moves
    // it. The condition is tested before the first turn of the event loop, so one that already
    // holds returns true without handling any event.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool exists(const std::string &path)
{
    struct stat status {
    };

    // lstat makes a link count even when its target is gone. Any failure of the call reads as not
    // there, not just a missing file.
    return ::lstat(path.c_str(), &status) == 0;
}

/// A model on scripted scans and a steady clock the test moves by hand.
class ScanTest : public ::testing::Test
{
protected:
    AppModelServices services()
    {
        AppModelServices services = ModelFixture::services();
        // The lambda reads the fixture's `clock` through `this` at each call, so a test that adds
        // to `clock` changes the time the model sees at its next event. The model must not outlive
        // the fixture for the same reason.
        services.steadyNow = [this] {
            return clock;
        };
        services.makeScan = scanner.factory();
        return services;
    }

    /// A model on these settings and, when given, a stored last scan of `projects`.
    std::unique_ptr<AppModel> start(const AppSettings &settings, const std::optional<std::vector<Project>> &projects)
    {
        // Both files are written before the model is made, since it takes its settings and earlier
        // projects from the store. The stored scan is dated one day back, which tells it apart
        // from a scan that finishes at `testNow`. Without `projects` no scan is written, and a
        // file already there stays.
        fixture.store().save(settings);
        if (projects)
            fixture.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), *projects});
        return std::make_unique<AppModel>(fixture.store(), services());
    }

    std::unique_ptr<AppModel> start(const std::optional<std::vector<Project>> &projects = std::nullopt)
    {
        return start(fixture.settingsWithRoot(), projects);
    }

    /// Starts a scan and expects a scripted scan to have been made for it.
    ScriptedScan &startScan(AppModel &model)
    {
        // The count is taken on both sides of the start, so the helper also works for a second or
        // third scan in one test. It uses EXPECT because the ASSERT macros return without a value
        // and cannot stand in a function that returns one. Callers keep the reference while later
        // scans are made.
        const std::size_t before = scanner.count();
        model.startScan();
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

    // Must stay ahead of `web`, `api` and `tool`: members are initialized in the order of their
    // declaration, and those three build their paths from `fixture.root()`.
    ModelFixture fixture;
    ScriptedScanner scanner;
    // An hour past the clock's zero point. A model that measured its first interval from a default
    // time point would find it long over and apply the first sized event at once, which the tests
    // of held-back events would show.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point{} + 1h;

    // The three sample projects have no sizes yet and carry distinct inodes: 11 and 12 here, 21
    // for api, 31 for tool. Tests refer to web's artifacts by position, 0 for .next and 1 for
    // node_modules, so their order matters.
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

} // namespace

TEST_F(ScanTest, StartBuildsTheConfigurationFromTheUsableLocations)
{
    // Three locations go in and two must come out: the home folder, put first, is refused, while
    // the fixture's root and `other` are kept in their order. The error message set before the
    // start must be gone after it.
    AppSettings settings = fixture.settingsWithRoot();
    settings.scanRoots.insert(settings.scanRoots.begin(), ScanRoot{fixture.home().home(), std::nullopt}); // refused
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    settings.scanRoots.push_back(ScanRoot{other, std::nullopt});
    // The two kinds of ignore entry, a folder and a project, end up side by side in one list of
    // the configuration, in the order of the settings.
    settings.ignored = {IgnoreEntry{fixture.root() + "/vendor", IgnoreEntry::Kind::folder},
        IgnoreEntry{fixture.root() + "/old", IgnoreEntry::Kind::project}};
    const std::unique_ptr<AppModel> model = start(settings, std::nullopt);
    model->setErrorMessage("An earlier problem");

    QSignalSpy configSpy(model.get(), &AppModel::runningScanConfigChanged);
    ScriptedScan &scan = startScan(*model);

    // The four folders under the home folder do not come from the settings made above; the model
    // adds them itself. The comparison covers the whole configuration, so a change to any part of
    // what a start builds shows here.
    const ScanConfiguration expected{{fixture.root(), other},
        {fixture.root() + "/vendor", fixture.root() + "/old"},
        {fixture.home().home() + "/Library",
            fixture.home().home() + "/Music",
            fixture.home().home() + "/Movies",
            fixture.home().home() + "/Pictures"},
        4};
    EXPECT_EQ(scan.configuration(), expected);
    EXPECT_EQ(model->runningScanConfig(), expected);
    EXPECT_EQ(configSpy.count(), 1);
    EXPECT_EQ(model->scanState(), AppModel::ScanState::scanning());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(model->scanTask());
    EXPECT_FALSE(model->runningScanIsStale());

    // A second start while one runs changes nothing, not even a message set since.
    model->setErrorMessage("Shown now");
    // The task's number is compared as well as the count of scans, since a start that replaced the
    // running task would otherwise pass unnoticed if it reused the scan.
    const std::optional<std::uint64_t> task = model->scanTask();
    model->startScan();
    EXPECT_EQ(scanner.count(), 1u);
    EXPECT_EQ(model->scanTask(), task);
    EXPECT_EQ(model->errorMessage(), "Shown now");
}

TEST_F(ScanTest, StartWithoutAUsableLocationDoesNothing)
{
    AppSettings settings;
    settings.scanRoots = {ScanRoot{fixture.home().home(), std::nullopt}};
    // Two ways to have nothing to scan: no location at all, and one that is refused. In both, the
    // message must survive, so the model has to look for a usable location before it clears the
    // message of an earlier problem.
    for (const AppSettings &case_ : {AppSettings(), settings}) {
        const std::unique_ptr<AppModel> model = start(case_, std::nullopt);
        model->setErrorMessage("Kept");
        QSignalSpy stateSpy(model.get(), &AppModel::scanStateChanged);
        model->startScan();
        EXPECT_EQ(scanner.count(), 0u);
        EXPECT_TRUE(model->scanState().isIdle());
        EXPECT_EQ(stateSpy.count(), 0);
        EXPECT_FALSE(model->scanTask());
        EXPECT_FALSE(model->runningScanConfig());
        EXPECT_EQ(model->errorMessage(), "Kept");
    }
}

TEST_F(ScanTest, SizedProjectsAndProgressAreAppliedEveryQuarterSecondAndAtTheEnd)
{
    // The times below count from this start. Events at 100, 200 and 249 ms are held back, the one
    // at 250 ms applies them, and those at 450 ms are held again until the finish.
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    QSignalSpy projectsSpy(model.get(), &AppModel::projectsChanged);
    QSignalSpy stateSpy(model.get(), &AppModel::scanStateChanged);
    std::vector<AppModel::ScanState> states;
    // The spy counts the signals but does not tell which state each one announced. Reading the
    // state inside the slot records the sequence, which the end of the test compares.
    QObject::connect(model.get(), &AppModel::scanStateChanged, [&] {
        states.push_back(model->scanState());
    });

    // The discovered list is applied at once, whatever the time.
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api, tool})));
    EXPECT_EQ(model->projects(), (std::vector<Project>{web, api, tool}));
    EXPECT_EQ(projectsSpy.count(), 1);

    // Less than 0.25 s after the start: held back.
    clock += 100ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 2000))));
    clock += 100ms;
    ASSERT_TRUE(deliver(scan, progressEvent(discovering(10, "/a"))));
    clock += 49ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 1000))));
    // At 100 + 100 + 49 = 249 ms two sized projects and one progress are waiting, and neither the
    // list nor the state has changed.
    EXPECT_EQ(model->projects(), (std::vector<Project>{web, api, tool}));
    EXPECT_EQ(projectsSpy.count(), 1);
    EXPECT_EQ(model->scanState(), AppModel::ScanState::scanning());
    EXPECT_EQ(stateSpy.count(), 0);

    // The first event 0.25 s after the start applies everything in one assignment, in discovery order, with only
    // the newest progress.
    clock += 1ms;
    // One more millisecond makes exactly 250, so the interval is over when it is reached, not when
    // it is passed.
    const ScanProgress newest = discovering(20, "/b");
    ASSERT_TRUE(deliver(scan, progressEvent(newest)));
    // api was sized before web, yet the list keeps the order web, api, tool in which they were
    // discovered. The progress with 10 folders is never shown, because the one with 20 took its
    // place before the flush.
    EXPECT_EQ(model->projects(), (std::vector<Project>{sized(web, 1000), sized(api, 2000), tool}));
    EXPECT_EQ(projectsSpy.count(), 2);
    EXPECT_EQ(model->scanState(), AppModel::ScanState::scanning(newest));
    EXPECT_EQ(stateSpy.count(), 1);

    // The interval starts again at that flush; the end applies what is held, however soon it comes.
    clock += 200ms;
    // This is 450 ms after the start but 200 ms after the flush. Had the interval been counted
    // from the start, the event would be applied here; that it is held shows that the flush began
    // a new one.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(tool, 3000))));
    const ScanProgress sizing{ScanProgress::Sizing{3, 3}, 20, 3, tool.path};
    ASSERT_TRUE(deliver(scan, progressEvent(sizing)));
    EXPECT_EQ(model->projects()[2], tool);
    EXPECT_EQ(projectsSpy.count(), 2);

    QSignalSpy summarySpy(model.get(), &AppModel::lastSummaryChanged);
    const ScanSummary summary{3, 4, 1, {UnreadableFolder{fixture.root() + "/locked", 13}}, 1.5, {}};
    ASSERT_TRUE(deliver(scan, finishedEvent(summary)));
    // The clock has not moved since the last held event, so these values can only have come in
    // through the finish. A single further change of the list shows that they were applied in one
    // assignment.
    const std::vector<Project> final = {sized(web, 1000), sized(api, 2000), sized(tool, 3000)};
    EXPECT_EQ(model->projects(), final);
    EXPECT_EQ(model->knownProjects(), final);
    EXPECT_EQ(projectsSpy.count(), 3);
    EXPECT_EQ(model->lastSummary(), summary);
    EXPECT_EQ(summarySpy.count(), 1);
    EXPECT_EQ(model->lastScanDate(), testNow);
    // The held sizing progress was shown before the state went idle.
    EXPECT_EQ(states,
        (std::vector<AppModel::ScanState>{AppModel::ScanState::scanning(newest),
            AppModel::ScanState::scanning(sizing),
            AppModel::ScanState::idle()}));
    EXPECT_FALSE(model->scanTask());
    EXPECT_FALSE(model->runningScanConfig());
    EXPECT_FALSE(model->errorMessage());

    // Read from disk, not from the model. Loading drops artifacts whose rule is not in the
    // catalog, so this equality also needs the sample artifacts to carry rules that the catalog
    // knows.
    const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->date, testNow);
    EXPECT_EQ(saved->projects, final);
}

TEST_F(ScanTest, DiscoveredProjectsKeepEarlierSizesOfTheSameFolders)
{
    // Each of the two artifacts gets a different fact besides its size, tracked files on the first
    // and an unknown tracking state on the second, so that the test sees both carried over and not
    // mixed up.
    Project before = sized(web, 5000);
    before.artifacts[0].trackedFiles = 4;
    before.artifacts[1].gitTrackingUnknown = true;
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{before, sized(api, 800)});
    ScriptedScan &scan = startScan(*model);

    // web: the same folders, found again with fresh facts; api: its target was deleted and recreated (other inode);
    // tool: new.
    Project webAgain = web;
    // Values that the walk finds itself, the project's date and the marker folder. The stored copy
    // lacks them, so they show that the discovered project is the base and is not replaced by the
    // earlier one.
    webAgain.lastModified = testNow;
    webAgain.artifacts[0].markerDir = web.path + "/app";
    Project apiAgain = api;
    // The path is the same but the inode goes from 21 to 99. The stored 800 bytes belong to the
    // deleted folder, so the new one must appear without a size.
    apiAgain.artifacts[0].fileID.inode = 99;
    ASSERT_TRUE(deliver(scan, discoveredEvent({tool, webAgain, apiAgain})));

    // The expected project is the discovered one plus what measuring had found before: sizes,
    // tracked files and the unknown tracking state. The order of the list comes from the discovery
    // too, with tool first.
    Project expectedWeb = webAgain;
    expectedWeb.artifacts[0].size = before.artifacts[0].size;
    expectedWeb.artifacts[0].trackedFiles = 4;
    expectedWeb.artifacts[1].size = before.artifacts[1].size;
    expectedWeb.artifacts[1].gitTrackingUnknown = true;
    EXPECT_EQ(model->projects(), (std::vector<Project>{tool, expectedWeb, apiAgain}));

    // A sized project replaces the carried values when it is applied.
    clock += 250ms;
    // The interval has passed, so this event is applied as it arrives. `webAgain` holds neither
    // the 4 tracked files nor the unknown state, and both must vanish: the sized project replaces
    // the entry whole, it is not merged into it.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(webAgain, 10))));
    EXPECT_EQ(model->projects()[1], sized(webAgain, 10));
}

TEST_F(ScanTest, MergeRules)
{
    // Calls the merge directly, without a model or a scan. `a` and `aLater` have the same path and
    // identity but 100 and 300 bytes, and they sit in different projects, /p and /q: what counts
    // is the artifact, not the project that held it.
    const Artifact a = withIdentity(makeArtifact("/p/a", "node.node_modules", 100), 1);
    const Artifact aLater = withIdentity(makeArtifact("/p/a", "node.node_modules", 300), 1);
    const Artifact b = withIdentity(makeArtifact("/p/b", "node.next"), 2);
    const Project current1 = makeProject("/p", {Ecosystem::node}, {a, b});
    const Project current2 = makeProject("/q", {Ecosystem::node}, {aLater});
    Artifact aFound = a;
    aFound.size.reset();
    const Project discovered = makeProject("/p", {Ecosystem::node}, {aFound, b});

    // Nothing sized before: the discovered list as it is.
    const std::vector<Project> none = AppModelTestAccess::mergeDiscoveredProjects({discovered}, {unsized(current1)});
    EXPECT_EQ(none, std::vector<Project>{discovered});

    // A path sized twice: the later one wins. Unsized earlier artifacts (b) leave b as discovered.
    const std::vector<Project> merged = AppModelTestAccess::mergeDiscoveredProjects({discovered}, {current1, current2});
    // An ASSERT, because the next lines index the list. The size must be the 300 bytes from /q,
    // which comes after /p in the earlier list, although the discovered project is /p.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].artifacts[0].size, aLater.size);
    EXPECT_EQ(merged[0].artifacts[1], b);
}

TEST_F(ScanTest, TheEndPrunesTheSelectionToTheScannedArtifacts)
{
    // This folder lies beside the scanned root, not in it. A scan that reports it nevertheless
    // makes its artifact a scanned one, and that is enough to keep it selected.
    const std::string elsewhere = fixture.home().dev() + "/elsewhere/app";
    const Project outside =
        makeProject(elsewhere, {Ecosystem::node}, {makeArtifact(elsewhere + "/node_modules", "node.node_modules")});
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{web, api});
    // Sets the selection directly, including a path that is in none of the stored projects, so
    // that the three artifacts meet three cases: found again, no longer found, and found outside
    // the locations.
    AppModelTestAccess::setSelectedArtifacts(
        *model, {web.artifacts[0].path, api.artifacts[0].path, outside.artifacts[0].path});
    ScriptedScan &scan = startScan(*model);

    // The scan finds web again and a project outside the locations (scanned, though not known); api is gone.
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, outside})));
    // The discovered list no longer has api, but its artifact is still selected; the pruning waits
    // for the finish. The result is what was both selected and scanned, so web's second artifact,
    // never selected, does not join.
    EXPECT_EQ(model->selectedArtifacts().size(), 3u); // not before the end
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    EXPECT_EQ(model->selectedArtifacts(), (StringSet{web.artifacts[0].path, outside.artifacts[0].path}));

    // A scan that finds nothing empties the projects at once and the selection at the end.
    ScriptedScan &empty = startScan(*model);
    // An empty discovery is a result like any other: it replaces the two projects shown at once.
    ASSERT_TRUE(deliver(empty, discoveredEvent({})));
    EXPECT_TRUE(model->projects().empty());
    EXPECT_FALSE(model->selectedArtifacts().empty());
    ASSERT_TRUE(deliver(empty, finishedEvent()));
    EXPECT_TRUE(model->selectedArtifacts().empty());
    // The empty list is saved over the earlier scan. The file must exist and hold no projects;
    // keeping the old file would bring vanished projects back at the next start.
    const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->projects.empty());
}

TEST_F(ScanTest, MissingLocationsAreReportedAtTheEnd)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web})));
    ScanSummary summary;
    summary.projectCount = 1;
    // One path is in the home folder, one is elsewhere, and the first comes twice. The message
    // shortens the home folder to ~, leaves /srv as it is, and keeps both the order and the
    // repetition.
    summary.missingRoots = {fixture.home().home() + "/dev/gone", "/srv/elsewhere", fixture.home().home() + "/dev/gone"};
    ASSERT_TRUE(deliver(scan, finishedEvent(summary)));

    EXPECT_EQ(model->errorMessage(), "Some scan locations could not be found: ~/dev/gone, /srv/elsewhere, ~/dev/gone");
    // Everything else was applied as usual.
    EXPECT_EQ(model->lastSummary(), summary);
    EXPECT_TRUE(fixture.store().loadCachedScan());
}

TEST_F(ScanTest, StalenessFollowsWhatTheRunningScanCovers)
{
    const std::string other = fixture.home().dev() + "/other";
    const std::string inside = fixture.root() + "/sub";
    makeDirs(other);
    makeDirs(inside);
    const std::string vendor = fixture.root() + "/vendor";

    // Each case changes the settings while a scan runs. The scan is stale when the new settings
    // ask for something it does not cover, and not when they ask for less or the same.
    struct Case {
        const char *name;
        std::function<void(AppModel &)> change;
        bool stale;
    };

    const std::vector<Case> cases = {
        {"location outside the running roots",
            [&](AppModel &model) {
                // `other` lies beside the running root, so the scan will not reach it.
                model.addScanRoots({other});
            },
            true},
        {"location inside a running root",
            [&](AppModel &model) {
                // The walk of the root above it already covers this folder, so the added location
                // needs no second scan.
                model.addScanRoots({inside});
            },
            false},
        {"location removed",
            [&](AppModel &model) {
                model.removeScanRoot(fixture.root());
            },
            false},
        {"folder ignored",
            [&](AppModel &model) {
                model.ignoreFolders({fixture.root() + "/web"});
            },
            false},
        {"ignored path no longer ignored",
            [&](AppModel &model) {
                // The running scan was started with `vendor` ignored and leaves it out, so its
                // results will lack a folder that the settings now want.
                model.removeIgnoreEntry(vendor);
            },
            true},
        {"other settings",
            [&](AppModel &model) {
                model.editSettings([](AppSettings &settings) {
                    settings.dryRun = true;
                });
            },
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = fixture.settingsWithRoot();
        settings.ignored = {IgnoreEntry{vendor, IgnoreEntry::Kind::folder}};
        // A fresh model for each case. `start` writes the settings again, which undoes on disk
        // whatever the case before it changed.
        const std::unique_ptr<AppModel> model = start(settings, std::nullopt);
        EXPECT_FALSE(model->runningScanIsStale()); // idle
        startScan(*model);
        c.change(*model);
        EXPECT_EQ(model->runningScanIsStale(), c.stale);
        // The settings still differ from what the scan covered, but staleness belongs to a running
        // scan, so it ends with the cancel.
        model->cancelScan();
        EXPECT_FALSE(model->runningScanIsStale());
    }
}

TEST_F(ScanTest, AStaleScanScansAgainAtOnceWhenItFinishes)
{
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &first = startScan(*model);
    ASSERT_TRUE(deliver(first, discoveredEvent({web})));
    model->addScanRoots({other});
    ASSERT_TRUE(model->runningScanIsStale());

    // Connected after the first start, so the list begins with the finish and holds just the
    // changes that follow from it.
    std::vector<AppModel::ScanState> states;
    QObject::connect(model.get(), &AppModel::scanStateChanged, [&] {
        states.push_back(model->scanState());
    });
    ScanSummary summary;
    summary.missingRoots = {fixture.root() + "/gone"};
    ASSERT_TRUE(deliver(first, finishedEvent(summary)));

    // The first scan's results are in, and the second scan runs with the new location.
    ASSERT_EQ(scanner.count(), 2u);
    // The second scan is made while the first one's finish is handled, without another call from
    // the test. Its roots come from the settings as they are now, with `other` after the first
    // root.
    EXPECT_EQ(scanner.last().configuration().roots, (std::vector<std::string>{fixture.root(), other}));
    EXPECT_EQ(model->lastSummary(), summary);
    EXPECT_TRUE(fixture.store().loadCachedScan());
    // The state passes through idle between the scans instead of staying at scanning, so an
    // observer sees the first one end.
    EXPECT_EQ(states, (std::vector<AppModel::ScanState>{AppModel::ScanState::idle(), AppModel::ScanState::scanning()}));
    EXPECT_TRUE(model->scanState().isScanning());
    EXPECT_FALSE(model->runningScanIsStale());
    // The new scan cleared the missing-locations message; it reports them again when it finishes.
    EXPECT_FALSE(model->errorMessage());

    ScriptedScan &second = scanner.last();
    ASSERT_TRUE(deliver(second, discoveredEvent({web})));
    ASSERT_TRUE(deliver(second, finishedEvent(summary)));
    EXPECT_TRUE(model->scanState().isIdle());
    // The second scan covers the current settings and is not stale, so its finish starts no third;
    // otherwise the model would scan without end. Its message about the missing folder stays, as
    // no start follows to clear it.
    EXPECT_EQ(scanner.count(), 2u);
    EXPECT_TRUE(model->errorMessage());
}

TEST_F(ScanTest, CancelReturnsToIdleAtOnceAndSavesNothing)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api})));
    clock += 300ms;
    // At 300 ms the first event is applied and begins a new interval. The clock does not move
    // before the second one, which is therefore still held when the scan is cancelled.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 100)))); // applied
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 100)))); // held back

    QSignalSpy configSpy(model.get(), &AppModel::runningScanConfigChanged);
    model->cancelScan();
    EXPECT_TRUE(model->scanState().isIdle());
    EXPECT_FALSE(model->scanTask());
    EXPECT_FALSE(model->runningScanConfig());
    EXPECT_EQ(configSpy.count(), 1);
    EXPECT_TRUE(scan.isCancelled());
    // Cancelling keeps what was applied and drops what was held: web has its size, api does not. A
    // finish would have applied both.
    EXPECT_EQ(model->projects(), (std::vector<Project>{sized(web, 100), api}));
    EXPECT_FALSE(model->lastSummary());
    EXPECT_FALSE(model->lastScanDate());
    // The test began without a stored scan, so the missing file proves that cancelling wrote
    // nothing, and the absent date that it does not count as a scan.
    EXPECT_FALSE(exists(fixture.store().lastScanURL()));
    EXPECT_FALSE(model->errorMessage());

    // The worker ends on its own and is joined once its end has come through.
    QSignalSpy never(model.get(), &AppModel::errorMessageChanged);
    // The cancel returns before the worker has ended, so the test runs the event loop until the
    // model has joined it. The spy set up just before shows that this late end is not reported as
    // an error.
    ASSERT_TRUE(waitForWorkers(*model, 0));
    EXPECT_TRUE(scan.isReleased());
    EXPECT_EQ(never.count(), 0);
    EXPECT_TRUE(model->scanState().isIdle());

    // Cancelling while idle only clears what is already clear.
    model->cancelScan();
    EXPECT_TRUE(model->scanState().isIdle());
}

TEST_F(ScanTest, LateEventsOfAStoppedScanNeverReachTheNextOne)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &old = startScan(*model);
    ASSERT_TRUE(deliver(old, discoveredEvent({web})));

    // The old scan's worker has already posted these when Stop is pressed.
    clock += 1s;
    // The clock has moved a whole second, so these events would be applied at once if the model
    // took them for its current scan; the interval cannot hide a mistake. The finish names a
    // missing folder, so it would also leave a message.
    old.send(sizedEvent(sized(web, 999)));
    old.send(progressEvent(discovering(5, "/old")));
    old.send(finishedEvent(ScanSummary{1, 2, 0, {}, 0.1, {"/gone"}}));
    // Waits until the worker has taken the events, without running the model's event loop. They
    // are then on their way when the scan is cancelled and the next one started, and
    // `deliverPosted` brings them in while the new scan runs.
    ASSERT_TRUE(old.waitUntilTaken());
    model->cancelScan();
    ScriptedScan &current = startScan(*model);
    const std::optional<std::uint64_t> task = model->scanTask();
    ASSERT_TRUE(task);

    deliverPosted();
    // Each event would have left its own trace: 999 bytes on web, a progress in the state, and
    // from the finish a summary, a message, a saved file and the end of the task.
    EXPECT_EQ(model->projects(), std::vector<Project>{web});
    EXPECT_EQ(model->scanState(), AppModel::ScanState::scanning());
    EXPECT_EQ(model->scanTask(), task);
    EXPECT_TRUE(model->runningScanConfig());
    EXPECT_FALSE(model->lastSummary());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(exists(fixture.store().lastScanURL()));

    // A failure of a stopped scan is dropped too.
    model->cancelScan();
    // The third scan starts before the second one fails, so the failure reaches a model that is
    // scanning again and must not end that scan or show its text.
    ScriptedScan &third = startScan(*model);
    current.fail("The disk went away.");
    QSignalSpy errors(model.get(), &AppModel::errorMessageChanged);
    ASSERT_TRUE(waitForWorkers(*model, 1)); // the old ends have come through; only the running scan is left
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(model->scanState().isScanning());

    // The current scan is untouched and finishes normally.
    ASSERT_TRUE(deliver(third, discoveredEvent({api})));
    // The earlier ends were joined while this scan ran. That it still takes a list and finishes
    // shows that handling them touched none of its state.
    ASSERT_TRUE(deliver(third, finishedEvent()));
    EXPECT_EQ(model->projects(), std::vector<Project>{api});
    EXPECT_TRUE(model->scanState().isIdle());
    EXPECT_EQ(model->lastScanDate(), testNow);
}

TEST_F(ScanTest, AFailedScanReportsItsErrorAndKeepsWhatWasApplied)
{
    // The stored scan holds api and the running one finds web, so the checks below can tell what
    // came from the disk and what from the failed scan.
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{api});
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web})));
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 100)))); // held back, never applied
    const std::optional<std::uint64_t> task = model->scanTask();
    const std::optional<ScanConfiguration> configuration = model->runningScanConfig();

    // The spy is set up before the failure, since `wait` returns true only for a signal that
    // arrives while it runs the event loop. The model has handled the failure once it returns.
    QSignalSpy errors(model.get(), &AppModel::errorMessageChanged);
    scan.fail("Measuring the projects failed unexpectedly.");
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_EQ(model->errorMessage(), "Measuring the projects failed unexpectedly.");
    EXPECT_TRUE(model->scanState().isIdle());
    // web is shown because the discovered list was applied at once, but without its 100 bytes,
    // which were still held. The date and the saved file remain those of the last scan that
    // finished.
    EXPECT_EQ(model->projects(), std::vector<Project>{web});
    EXPECT_FALSE(model->lastSummary());
    EXPECT_EQ(model->lastScanDate(), daysAgo(1));
    EXPECT_EQ(fixture.store().loadCachedScan()->projects, std::vector<Project>{api});
    // The task and configuration stay until the next start; the scan counts as not running.
    EXPECT_EQ(model->scanTask(), task);
    EXPECT_EQ(model->runningScanConfig(), configuration);
    EXPECT_FALSE(model->runningScanIsStale());

    // A failed scan starts no other by itself; the next start works and clears the message.
    EXPECT_EQ(scanner.count(), 1u);
    // The configuration and task left by the failed scan must not block a new start, which gets a
    // task with another number.
    ScriptedScan &next = startScan(*model);
    EXPECT_NE(model->scanTask(), task);
    EXPECT_FALSE(model->errorMessage());

    // A stream that just ends, without summary or error, is a stop: idle, nothing reported.
    QSignalSpy states(model.get(), &AppModel::scanStateChanged);
    // No summary and no error come before this end, so the model cannot treat it as finished or
    // failed. It still has to return to idle, or the scan would appear to run forever.
    next.end();
    ASSERT_TRUE(states.wait(10000));
    EXPECT_TRUE(model->scanState().isIdle());
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(ScanTest, AScanThatCannotStartFailsAtOnce)
{
    const std::unique_ptr<AppModel> model = start();
    scanner.failStarts("Resource temporarily unavailable");
    // Called directly, as the `startScan` helper expects a scan to have been made. The message and
    // the idle state are tested without running the event loop, so the failure has to be handled
    // within the call itself, and no worker may be left to join.
    model->startScan();
    EXPECT_EQ(model->errorMessage(), "Resource temporarily unavailable");
    EXPECT_TRUE(model->scanState().isIdle());
    EXPECT_EQ(AppModelTestAccess::scanWorkerCount(*model), 0u);
}

TEST_F(ScanTest, DestroyingTheModelStopsAndJoinsItsScan)
{
    std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web})));
    scan.send(sizedEvent(sized(web, 1))); // posted, never handled
    // The event has left the script but the model has not seen it, as the event loop has not run
    // since. The model is thus destroyed with an event still queued for it.
    ASSERT_TRUE(scan.waitUntilTaken());
    model.reset();
    // Tested straight after the reset with no waiting in between, so the destructor itself must
    // cancel the scan and stay until the worker has let go of it.
    EXPECT_TRUE(scan.isCancelled());
    EXPECT_TRUE(scan.isReleased()); // the worker was done with it before the model went
    deliverPosted(); // nothing is left to run against the destroyed model
}

TEST_F(ScanTest, ArtifactsMovedByACleanupDuringAScanNeverComeBack)
{
    // Moved while the scan was sizing: the buffered sized project, the later flush, the finish and the save must all
    // leave the moved folder out.
    const Artifact moved = web.artifacts[1]; // node_modules, inode 12
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{sized(web, 500), api});
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api})));
    // The size comes from the stored scan. It makes sure that the artifact is present with all its
    // values before it is moved, so that its later absence means something.
    ASSERT_EQ(model->projects()[0].artifacts[1].size, (ArtifactSize{500, 0, 3})); // carried over
    clock += 100ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 700)))); // held back, still holding node_modules

    // Takes effect at once, in the middle of an interval, on both the shown and the known
    // projects. web stays in the list with its other artifact.
    AppModelTestAccess::forgetMovedArtifacts(*model, {moved});
    EXPECT_EQ(
        artifactPaths(model->projects()), (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    EXPECT_EQ(artifactPaths(model->knownProjects()), artifactPaths(model->projects()));

    // 100 + 200 = 300 ms since the start, so the next event flushes. The flush brings in web as
    // measured earlier, still with node_modules, and the moved folder has to be taken out of it
    // again.
    clock += 200ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 50)))); // flushes
    EXPECT_EQ(
        artifactPaths(model->projects()), (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    // Held until the finish, as the interval has just begun again. The finish applies it and then
    // saves, so both the list and the file depend on the moved folder being left out there as
    // well.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 800)))); // measured before the move: comes again
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    EXPECT_EQ(artifactPaths(model->knownProjects()),
        (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));
    std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(artifactPaths(saved->projects), (std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}));

    // A later scan that finds a new folder at that path (another identity) shows it, without the old size.
    ScriptedScan &later = startScan(*model);
    // Inode 13 in place of 12 at the same path. What is left out goes by identity and path, so the
    // new folder is shown; and since its contents were not measured, it has no size.
    Project recreated = web;
    recreated.artifacts[1].fileID.inode = 13;
    ASSERT_TRUE(deliver(later, discoveredEvent({recreated, api})));
    ASSERT_EQ(model->projects()[0].artifacts.size(), 2u);
    EXPECT_EQ(model->projects()[0].artifacts[1].path, moved.path);
    EXPECT_FALSE(model->projects()[0].artifacts[1].size);
    ASSERT_TRUE(deliver(later, finishedEvent()));
    saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    // The saved artifact must be the new folder with its own identity, not the moved one with
    // inode 12.
    EXPECT_EQ(saved->projects[0].artifacts[1].fileID.inode, 13u);
}

TEST_F(ScanTest, AMoveBeforeTheDiscoveredListArrivesIsFilteredFromIt)
{
    // The walk may have seen the folder before it was moved (same identity), or a new one made there since (another
    // identity): only the first is the moved folder.
    for (const std::uint64_t inode : {12u, 13u}) {
        SCOPED_TRACE(inode);
        const bool same = inode == web.artifacts[1].fileID.inode;
        const std::unique_ptr<AppModel> model = start(std::vector<Project>{sized(web, 500), api});
        ScriptedScan &scan = startScan(*model);
        // The move comes before any discovered list, when the model still shows the stored
        // projects. It must remember the move for this scan, because the list that arrives next
        // may name the folder again.
        AppModelTestAccess::forgetMovedArtifacts(*model, {web.artifacts[1]});

        Project found = web;
        found.artifacts[1].fileID.inode = inode;
        ASSERT_TRUE(deliver(scan, discoveredEvent({found, api})));
        // With inode 12 the found folder is the moved one and two paths are left; with 13 it is a
        // new folder and all three are shown.
        const std::vector<std::string> expected = same
            ? std::vector<std::string>{web.artifacts[0].path, api.artifacts[0].path}
            : std::vector<std::string>{web.artifacts[0].path, web.artifacts[1].path, api.artifacts[0].path};
        EXPECT_EQ(artifactPaths(model->projects()), expected);
        EXPECT_EQ(model->projects()[0].artifacts[0].size, (ArtifactSize{500, 0, 3})); // not moved: still carried
        if (!same) {
            EXPECT_FALSE(model->projects()[0].artifacts[1].size); // nothing carried from the moved folder
        }

        clock += 300ms;
        // The interval is over, so this sized project is applied on arrival. With inode 12 it
        // names the moved folder once more, which must be left out at this step and at the save
        // too.
        ASSERT_TRUE(deliver(scan, sizedEvent(sized(found, 1))));
        ASSERT_TRUE(deliver(scan, finishedEvent()));
        EXPECT_EQ(artifactPaths(model->knownProjects()), expected);
        const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
        ASSERT_TRUE(saved);
        EXPECT_EQ(artifactPaths(saved->projects), expected);
    }
}

TEST_F(ScanTest, ForgettingWithoutAScanRemovesOnlyThatIdentity)
{
    Project recreated = sized(web, 500);
    // The stored project has inode 77 at the path where web.artifacts[1] has 12. Forgetting the
    // folder with 12 must therefore leave it alone, and with nothing removed no change is
    // signalled.
    recreated.artifacts[1].fileID.inode = 77; // a new folder at the moved path, already found
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{recreated, sized(api, 5)});
    QSignalSpy projectsSpy(model.get(), &AppModel::projectsChanged);

    AppModelTestAccess::forgetMovedArtifacts(*model, {web.artifacts[1]});
    EXPECT_EQ(model->projects()[0], recreated);
    EXPECT_EQ(projectsSpy.count(), 0);

    AppModelTestAccess::forgetMovedArtifacts(*model, {sized(api, 5).artifacts[0]});
    EXPECT_TRUE(model->projects()[1].artifacts.empty()); // the project stays
    EXPECT_EQ(projectsSpy.count(), 1);

    // Nothing is remembered for a later scan.
    ScriptedScan &scan = startScan(*model);
    // Inodes 12 and 21 were both forgotten above, yet the scan shows them: what was moved while no
    // scan ran says nothing about a folder that a later walk really finds.
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api})));
    EXPECT_EQ(artifactPaths(model->projects()), artifactPaths({web, api}));
}

TEST(AppModelRealScan, ScansATreeSavesItAndStartsFromItNextTime)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    // A manifest with a node_modules folder beside it makes the one project of this tree. The
    // notes folder has neither and must not be listed.
    writeFile(web + "/package.json", "{}");
    writeFile(web + "/node_modules/.package-lock.json", "{}");
    writeFileOfSize(web + "/node_modules/dep/index.js", 20000);
    writeFile(fixture.root() + "/notes/readme.txt", "no project here");
    AppSettings settings = fixture.settingsWithRoot();
    // Never made on disk, so the scan has one location that works and one that is missing, and has
    // to report the second without failing.
    const std::string gone = fixture.home().dev() + "/gone";
    settings.scanRoots.push_back(ScanRoot{gone, std::nullopt});
    fixture.store().save(settings);

    std::vector<Project> found;
    {
        AppModel model(fixture.store(), ModelFixture::services());
        QSignalSpy states(&model, &AppModel::scanStateChanged);
        model.startScan();
        ASSERT_TRUE(model.scanState().isScanning());
        // Each signal ends one wait, and the loop goes on until the state is idle. The 30 seconds
        // therefore limit the gap between two changes of state, not the whole scan.
        while (!model.scanState().isIdle())
            ASSERT_TRUE(states.wait(30000));

        ASSERT_EQ(model.projects().size(), 1u);
        const Project &project = model.projects()[0];
        EXPECT_EQ(project.path, web);
        EXPECT_EQ(project.scanRoot, fixture.root());
        EXPECT_TRUE(project.ecosystems.contains(Ecosystem::node));
        ASSERT_EQ(project.artifacts.size(), 1u);
        EXPECT_EQ(project.artifacts[0].path, web + "/node_modules");
        ASSERT_TRUE(project.artifacts[0].size);
        // A lower bound, since index.js alone has 20,000 bytes, the folder holds another file, and
        // the space taken on disk can be larger than the contents.
        EXPECT_GE(project.artifacts[0].size->reclaimableBytes, 20000);
        EXPECT_EQ(model.knownProjects(), model.projects());
        ASSERT_TRUE(model.lastSummary());
        EXPECT_EQ(model.lastSummary()->projectCount, 1);
        EXPECT_EQ(model.lastSummary()->missingRoots, std::vector<std::string>{gone});
        EXPECT_EQ(model.errorMessage(), "Some scan locations could not be found: ~/dev/gone");
        EXPECT_EQ(model.lastScanDate(), testNow);
        EXPECT_FALSE(model.scanTask());
        // Copied out because the model ends with this block. The next one is made on the same
        // store and never scans, so its projects and date can come only from the saved file.
        found = model.projects();
    }

    AppModel next(fixture.store(), ModelFixture::services());
    EXPECT_EQ(next.projects(), found);
    EXPECT_EQ(next.lastScanDate(), testNow);
    EXPECT_EQ(next.knownProjects(), found);
}

TEST(AppModelRealScan, StopAndScanAgain)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    writeFile(web + "/package.json", "{}");
    writeFile(web + "/node_modules/.package-lock.json", "{}");
    writeFileOfSize(web + "/node_modules/dep/index.js", 8192);
    // Ten folders of thirty, from d0/e0 to d9/e299 since i / 30 picks the outer one. They hold no
    // project but add to the walk.
    for (int i = 0; i < 300; ++i)
        makeDirs(fixture.root() + "/src/d" + std::to_string(i / 30) + "/e" + std::to_string(i));
    fixture.store().save(fixture.settingsWithRoot());

    AppModel model(fixture.store(), ModelFixture::services());
    model.startScan();
    // The start, the cancel and the second start follow each other without a turn of the event
    // loop. Whatever the first worker posts is handled while the second scan runs, and must not
    // end it or show an error.
    model.cancelScan();
    EXPECT_TRUE(model.scanState().isIdle());
    model.startScan();
    QSignalSpy states(&model, &AppModel::scanStateChanged);
    while (!model.scanState().isIdle())
        ASSERT_TRUE(states.wait(30000));
    EXPECT_FALSE(model.errorMessage());
    ASSERT_EQ(model.projects().size(), 1u);
    // A size proves that the second scan went on to measure the project and did not end with the
    // discovery. `at` throws if the project has no artifact, so the test fails instead of reading
    // past the end.
    EXPECT_TRUE(model.projects()[0].artifacts.at(0).size);
    EXPECT_TRUE(model.lastSummary());
}
