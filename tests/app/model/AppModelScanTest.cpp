/*
 * Runs the model through scans whose events the tests script by hand, so timing and order are
 * exact. A test starts a model, starts a scan on it, delivers a discovered list, then sized
 * projects and progress, and last a finish, a failure or a bare end. The clock moves only when a
 * test adds to it, which decides whether an event is applied or held back. Results are read from
 * the project list, the scan state, the alert message and the saved last scan. Other tests change
 * the locations during a scan, stop it, or destroy the model under it.
 */
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/ScanTestFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

// Two usable locations and one refused one go in; the running configuration must hold the usable
// two, in settings order, and a second start must leave it alone.
TEST_F(AppModelScan, StartBuildsTheConfigurationFromTheUsableLocations)
{
    AppSettings settings = fixture.settingsWithRoot();
    // Put in front of the usable locations, so the expected roots show both that it is skipped and
    // that the order of the others survives.
    settings.scanRoots.insert(settings.scanRoots.begin(), ScanRoot{fixture.home().home(), std::nullopt}); // refused
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    settings.scanRoots.push_back(ScanRoot{other, std::nullopt});
    // One entry of each kind: both end up as plain paths in the same list of the configuration, in
    // this order.
    settings.ignored = {IgnoreEntry{fixture.root() + "/vendor", IgnoreEntry::Kind::folder},
        IgnoreEntry{fixture.root() + "/old", IgnoreEntry::Kind::project}};
    const std::unique_ptr<AppModel> model = start(settings, std::nullopt);
    model->alert().setErrorMessage("An earlier problem");

    // Made after the model is built, so the count of 1 below belongs to the start of the scan
    // alone.
    QSignalSpy configSpy(&model->scans(), &ScansModel::runningScanConfigChanged);
    ScriptedScan &scan = startScan(*model);

    const ScanConfiguration expected{{fixture.root(), other},
        {fixture.root() + "/vendor", fixture.root() + "/old"},
        {fixture.home().home() + "/Library",
            fixture.home().home() + "/Music",
            fixture.home().home() + "/Movies",
            fixture.home().home() + "/Pictures"},
        4};
    EXPECT_EQ(scan.configuration(), expected);
    EXPECT_EQ(AppModelTestAccess::runningScanConfig(*model), expected);
    EXPECT_EQ(configSpy.count(), 1);
    EXPECT_EQ(model->scans().scanState(), ScanState::scanning());
    // Starting a scan clears the message of an earlier problem; the second start below returns
    // before that step, so its message stays.
    EXPECT_FALSE(model->alert().errorMessage());
    EXPECT_TRUE(AppModelTestAccess::scanTask(*model));
    EXPECT_FALSE(model->scans().runningScanIsStale());

    // A second start while one runs changes nothing, not even a message set since.
    model->alert().setErrorMessage("Shown now");
    // Compared after the second start: an equal state alone would not show that the running scan
    // had been replaced by a new one.
    const std::optional<std::uint64_t> task = AppModelTestAccess::scanTask(*model);
    model->scans().startScan();
    EXPECT_EQ(scanner.count(), 1u);
    EXPECT_EQ(AppModelTestAccess::scanTask(*model), task);
    EXPECT_EQ(model->alert().errorMessage(), "Shown now");
}

// A start with nothing to scan must return before it touches anything: no scan, no state change,
// no configuration, and the message that a real start would clear is kept.
TEST_F(AppModelScan, StartWithoutAUsableLocationDoesNothing)
{
    AppSettings settings;
    settings.scanRoots = {ScanRoot{fixture.home().home(), std::nullopt}};
    // Two ways to have no usable location: none listed at all, and only the home folder, which is
    // refused.
    for (const AppSettings &case_ : {AppSettings(), settings}) {
        const std::unique_ptr<AppModel> model = start(case_, std::nullopt);
        model->alert().setErrorMessage("Kept");
        QSignalSpy stateSpy(&model->scans(), &ScansModel::scanStateChanged);
        model->scans().startScan();
        EXPECT_EQ(scanner.count(), 0u);
        EXPECT_TRUE(model->scans().scanState().isIdle());
        EXPECT_EQ(stateSpy.count(), 0);
        EXPECT_FALSE(AppModelTestAccess::scanTask(*model));
        EXPECT_FALSE(AppModelTestAccess::runningScanConfig(*model));
        EXPECT_EQ(model->alert().errorMessage(), "Kept");
    }
}

// Follows one scan through three flushes. Held events must not signal, and each flush must assign
// the projects once, however many sized ones it carries.
TEST_F(AppModelScan, SizedProjectsAndProgressAreAppliedEveryQuarterSecondAndAtTheEnd)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    QSignalSpy projectsSpy(&model->locations(), &LocationsModel::projectsChanged);
    QSignalSpy stateSpy(&model->scans(), &ScansModel::scanStateChanged);
    std::vector<ScanState> states;
    // The spy only counts; this records the state at each signal, so the order at the end of the
    // scan can be checked too.
    QObject::connect(&model->scans(), &ScansModel::scanStateChanged, [&] {
        states.push_back(model->scans().scanState());
    });

    // The discovered list is applied at once, whatever the time, and the progress counts its projects with it.
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api, tool})));
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{web, api, tool}));
    EXPECT_EQ(projectsSpy.count(), 1);
    // The delivered event carries no progress of its own: the state is made from the list, with 0
    // of 3 projects sized.
    const ScanState discovered = ScanState::scanning(ScanProgress{ScanProgress::Sizing{0, 3}, 0, 3, {}});
    EXPECT_EQ(model->scans().scanState(), discovered);

    // Less than 0.25 s after the start: held back.
    clock += 100ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 2000))));
    clock += 100ms;
    ASSERT_TRUE(deliver(scan, progressEvent(discovering(10, "/a"))));
    clock += 49ms;
    // The clock stands at 100 + 100 + 49 = 249 ms after the start, one millisecond short of the
    // interval, so this is still held.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 1000))));
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{web, api, tool}));
    EXPECT_EQ(projectsSpy.count(), 1);
    EXPECT_EQ(model->scans().scanState(), discovered);
    EXPECT_EQ(stateSpy.count(), 1);

    // The first event 0.25 s after the start applies everything in one assignment, in discovery order, with only
    // the newest progress.
    clock += 1ms;
    const ScanProgress newest = discovering(20, "/b");
    ASSERT_TRUE(deliver(scan, progressEvent(newest)));
    // api was sized before web, yet each sized version takes its project's place in the discovered
    // list. tool has no sized version so far and stays as found.
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{sized(web, 1000), sized(api, 2000), tool}));
    EXPECT_EQ(projectsSpy.count(), 2);
    // The progress with 10 and "/a" was replaced while it was held, so only one state change comes
    // out of this flush.
    EXPECT_EQ(model->scans().scanState(), ScanState::scanning(newest));
    EXPECT_EQ(stateSpy.count(), 2);

    // The interval starts again at that flush; the end applies what is held, however soon it comes.
    clock += 200ms;
    // 450 ms after the start but only 200 ms after the last flush. An interval counted from the
    // start would wrongly let this through.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(tool, 3000))));
    const ScanProgress sizing{ScanProgress::Sizing{3, 3}, 20, 3, tool.path};
    ASSERT_TRUE(deliver(scan, progressEvent(sizing)));
    EXPECT_EQ(AppModelTestAccess::projects(*model)[2], tool);
    EXPECT_EQ(projectsSpy.count(), 2);

    // Made just before the finish, so it counts the one summary this scan delivers.
    QSignalSpy summarySpy(&model->scans(), &ScansModel::lastSummaryChanged);
    const ScanSummary summary{3, 4, 1, {UnreadableFolder{fixture.root() + "/locked", 13}}, 1.5, {}};
    ASSERT_TRUE(deliver(scan, finishedEvent(summary)));
    const std::vector<Project> final = {sized(web, 1000), sized(api, 2000), sized(tool, 3000)};
    EXPECT_EQ(AppModelTestAccess::projects(*model), final);
    EXPECT_EQ(model->locations().knownProjects(), final);
    // The finish flushes the held tool in one further assignment: discovered, quarter second, end.
    EXPECT_EQ(projectsSpy.count(), 3);
    EXPECT_EQ(AppModelTestAccess::lastSummary(*model), summary);
    EXPECT_EQ(summarySpy.count(), 1);
    EXPECT_EQ(model->scans().lastScanDate(), testNow);
    // The held sizing progress was shown before the state went idle.
    EXPECT_EQ(states,
        (std::vector<ScanState>{
            discovered, ScanState::scanning(newest), ScanState::scanning(sizing), ScanState::idle()}));
    EXPECT_FALSE(AppModelTestAccess::scanTask(*model));
    EXPECT_FALSE(AppModelTestAccess::runningScanConfig(*model));
    EXPECT_FALSE(model->alert().errorMessage());

    const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->date, testNow);
    // The file holds the sizes applied at the end, so the save has to come after the last flush.
    EXPECT_EQ(saved->projects, final);
}

// Sizes shown from an earlier scan stay visible until the new measurement arrives, but only for a
// folder that is the same by path and by identity.
TEST_F(AppModelScan, DiscoveredProjectsKeepEarlierSizesOfTheSameFolders)
{
    Project before = sized(web, 5000);
    // These two flags belong to the measured values, so they are carried along with the size; one
    // is set on each artifact to tell them apart.
    before.artifacts[0].trackedFiles = 4;
    before.artifacts[1].gitTrackingUnknown = true;
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{before, sized(api, 800)});
    ScriptedScan &scan = startScan(*model);

    // web: the same folders, found again with fresh facts; api: its target was deleted and recreated (other inode);
    // tool: new.
    Project webAgain = web;
    // Facts from the new discovery, which must win over the older ones while the measured values
    // are carried over.
    webAgain.lastModified = testNow;
    webAgain.artifacts[0].markerDir = web.path + "/app";
    Project apiAgain = api;
    // Same path but another inode, so the 800 measured for the old folder must not be shown for
    // the new one.
    apiAgain.artifacts[0].fileID.inode = 99;
    ASSERT_TRUE(deliver(scan, discoveredEvent({tool, webAgain, apiAgain})));

    // The new facts come from the discovery, the sizes and git values from before. The discovered
    // order counts too: tool comes first.
    Project expectedWeb = webAgain;
    expectedWeb.artifacts[0].size = before.artifacts[0].size;
    expectedWeb.artifacts[0].trackedFiles = 4;
    expectedWeb.artifacts[1].size = before.artifacts[1].size;
    expectedWeb.artifacts[1].gitTrackingUnknown = true;
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{tool, expectedWeb, apiAgain}));

    // A sized project replaces the carried values when it is applied.
    clock += 250ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(webAgain, 10))));
    // The whole project is replaced: the 4 tracked files and the unknown git state carried into it
    // are gone, not merged with the new measurement.
    EXPECT_EQ(AppModelTestAccess::projects(*model)[1], sized(webAgain, 10));
}

// Calls the merge directly with lists that a scan would hardly produce, to pin down its handling
// of duplicates and unsized artifacts.
TEST_F(AppModelScan, MergeRules)
{
    const Artifact a = withIdentity(makeArtifact("/p/a", "node.node_modules", 100), 1);
    // Same path and identity as a, so both match the discovered artifact and only their order can
    // decide between 100 and 300.
    const Artifact aLater = withIdentity(makeArtifact("/p/a", "node.node_modules", 300), 1);
    const Artifact b = withIdentity(makeArtifact("/p/b", "node.next"), 2);
    const Project current1 = makeProject("/p", {Ecosystem::node}, {a, b});
    const Project current2 = makeProject("/q", {Ecosystem::node}, {aLater});
    Artifact aFound = a;
    // A discovered artifact has no size yet; leaving 100 here would hide whether the merge filled
    // it in.
    aFound.size.reset();
    const Project discovered = makeProject("/p", {Ecosystem::node}, {aFound, b});

    // Nothing sized before: the discovered list as it is.
    const std::vector<Project> none = AppModelTestAccess::mergeDiscoveredProjects({discovered}, {unsized(current1)});
    EXPECT_EQ(none, std::vector<Project>{discovered});

    // A path sized twice: the later one wins. Unsized earlier artifacts (b) leave b as discovered.
    const std::vector<Project> merged = AppModelTestAccess::mergeDiscoveredProjects({discovered}, {current1, current2});
    ASSERT_EQ(merged.size(), 1u);
    // The 300 comes from project /q although the artifact was found in /p: earlier sizes are
    // looked up across projects, not just within the one with the same path.
    EXPECT_EQ(merged[0].artifacts[0].size, aLater.size);
    EXPECT_EQ(merged[0].artifacts[1], b);
}

// Selected paths whose artifacts are gone must be dropped, but only when the scan finishes, so
// that a scan still under way does not take away a selection.
TEST_F(AppModelScan, TheEndPrunesTheSelectionToTheScannedArtifacts)
{
    const std::string elsewhere = fixture.home().dev() + "/elsewhere/app";
    const Project outside =
        makeProject(elsewhere, {Ecosystem::node}, {makeArtifact(elsewhere + "/node_modules", "node.node_modules")});
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{web, api});
    AppModelTestAccess::setSelectedArtifacts(
        *model, {web.artifacts[0].path, api.artifacts[0].path, outside.artifacts[0].path});
    ScriptedScan &scan = startScan(*model);

    // The scan finds web again and a project outside the locations (scanned, though not known); api is gone.
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, outside})));
    EXPECT_EQ(model->browse().selectedArtifacts().size(), 3u); // not before the end
    ASSERT_TRUE(deliver(scan, finishedEvent()));
    // outside is kept although it lies in no location: the pruning goes by the scanned projects
    // and not by the narrower known ones.
    EXPECT_EQ(model->browse().selectedArtifacts(), (StringSet{web.artifacts[0].path, outside.artifacts[0].path}));

    // A scan that finds nothing empties the projects at once and the selection at the end.
    ScriptedScan &empty = startScan(*model);
    // An empty list is a real result, not a missing one, and replaces the projects right away.
    ASSERT_TRUE(deliver(empty, discoveredEvent({})));
    EXPECT_TRUE(AppModelTestAccess::projects(*model).empty());
    EXPECT_FALSE(model->browse().selectedArtifacts().empty());
    ASSERT_TRUE(deliver(empty, finishedEvent()));
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());
    const std::optional<SettingsStore::CachedScan> saved = fixture.store().loadCachedScan();
    ASSERT_TRUE(saved);
    // A finished scan is saved even when it found nothing; otherwise the next start would bring
    // back the projects of the scan before.
    EXPECT_TRUE(saved->projects.empty());
}

TEST_F(AppModelScan, MissingLocationsAreReportedAtTheEnd)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web})));
    ScanSummary summary;
    summary.projectCount = 1;
    // The repeated path shows that the list is passed on as it is, without removing duplicates;
    // only paths under the home folder are shortened to "~".
    summary.missingRoots = {fixture.home().home() + "/dev/gone", "/srv/elsewhere", fixture.home().home() + "/dev/gone"};
    ASSERT_TRUE(deliver(scan, finishedEvent(summary)));

    EXPECT_EQ(model->alert().errorMessage(),
        "Some scan locations could not be found: ~/dev/gone, /srv/elsewhere, ~/dev/gone");
    // Everything else was applied as usual.
    EXPECT_EQ(AppModelTestAccess::lastSummary(*model), summary);
    // A missing location is no failure: the summary is kept and the scan is saved.
    EXPECT_TRUE(fixture.store().loadCachedScan());
}

// A scan is stale when the settings now ask for something it does not visit. Asking for less does
// not make it stale, since what it finds can be filtered afterwards.
TEST_F(AppModelScan, StalenessFollowsWhatTheRunningScanCovers)
{
    const std::string other = fixture.home().dev() + "/other";
    const std::string inside = fixture.root() + "/sub";
    makeDirs(other);
    makeDirs(inside);
    const std::string vendor = fixture.root() + "/vendor";

    // A change to make while the scan runs, and whether the scan must count as stale after it.
    struct Case {
        const char *name;
        std::function<void(AppModel &)> change;
        bool stale;
    };

    const std::vector<Case> cases = {
        {"location outside the running roots",
            [&](AppModel &model) {
                model.locations().addScanRoots({other});
            },
            true},
        {"location inside a running root",
            [&](AppModel &model) {
                // The running scan already walks the root above this folder, so a new location
                // here adds nothing to visit.
                model.locations().addScanRoots({inside});
            },
            false},
        {"location removed",
            [&](AppModel &model) {
                model.locations().removeScanRoot(fixture.root());
            },
            false},
        {"folder ignored",
            [&](AppModel &model) {
                model.locations().ignoreFolders({fixture.root() + "/web"});
            },
            false},
        {"ignored path no longer ignored",
            [&](AppModel &model) {
                // The scan was started with this path ignored and skips it, so its results would
                // lack what is now wanted.
                model.locations().removeIgnoreEntry(vendor);
            },
            true},
        {"other settings",
            [&](AppModel &model) {
                AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
                    settings.dryRun = true;
                });
            },
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = fixture.settingsWithRoot();
        // Every case starts with vendor ignored; without it the case that takes the entry away
        // would have nothing to remove.
        settings.ignored = {IgnoreEntry{vendor, IgnoreEntry::Kind::folder}};
        // A new model for each case, so that one change does not carry over into the next.
        const std::unique_ptr<AppModel> model = start(settings, std::nullopt);
        EXPECT_FALSE(model->scans().runningScanIsStale()); // idle
        startScan(*model);
        c.change(*model);
        EXPECT_EQ(model->scans().runningScanIsStale(), c.stale);
        model->scans().cancelScan();
        // Staleness belongs to a running scan only: after the stop even the stale cases answer
        // false.
        EXPECT_FALSE(model->scans().runningScanIsStale());
    }
}

// Finishing a stale scan has to apply and save its results first and then start the next one, all
// within the delivery of the same finish event.
TEST_F(AppModelScan, AStaleScanScansAgainAtOnceWhenItFinishes)
{
    const std::string other = fixture.home().dev() + "/other";
    makeDirs(other);
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &first = startScan(*model);
    ASSERT_TRUE(deliver(first, discoveredEvent({web})));
    model->locations().addScanRoots({other});
    ASSERT_TRUE(model->scans().runningScanIsStale());

    std::vector<ScanState> states;
    // Records both states: the model passes through idle between the two scans, which reading the
    // state after the delivery would miss.
    QObject::connect(&model->scans(), &ScansModel::scanStateChanged, [&] {
        states.push_back(model->scans().scanState());
    });
    ScanSummary summary;
    // The first scan's message about this folder is cleared by the restart, so the second scan has
    // to report it again for the user to see it.
    summary.missingRoots = {fixture.root() + "/gone"};
    ASSERT_TRUE(deliver(first, finishedEvent(summary)));

    // The first scan's results are in, and the second scan runs with the new location.
    ASSERT_EQ(scanner.count(), 2u);
    EXPECT_EQ(scanner.last().configuration().roots, (std::vector<std::string>{fixture.root(), other}));
    EXPECT_EQ(AppModelTestAccess::lastSummary(*model), summary);
    EXPECT_TRUE(fixture.store().loadCachedScan());
    EXPECT_EQ(states, (std::vector<ScanState>{ScanState::idle(), ScanState::scanning()}));
    EXPECT_TRUE(model->scans().scanState().isScanning());
    EXPECT_FALSE(model->scans().runningScanIsStale());
    // The new scan cleared the missing-locations message; it reports them again when it finishes.
    EXPECT_FALSE(model->alert().errorMessage());

    ScriptedScan &second = scanner.last();
    ASSERT_TRUE(deliver(second, discoveredEvent({web})));
    ASSERT_TRUE(deliver(second, finishedEvent(summary)));
    EXPECT_TRUE(model->scans().scanState().isIdle());
    // The second scan covers the new location and is not stale, so the chain of restarts ends
    // here.
    EXPECT_EQ(scanner.count(), 2u);
    EXPECT_TRUE(model->alert().errorMessage());
}

// Stopping keeps what was already applied and drops what is held; summary, date and file stay as
// they were before the scan.
TEST_F(AppModelScan, CancelReturnsToIdleAtOnceAndSavesNothing)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web, api})));
    clock += 300ms;
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 100)))); // applied
    // The clock has not moved since the flush just before, so this waits for a next one that the
    // stop prevents.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(api, 100)))); // held back

    QSignalSpy configSpy(&model->scans(), &ScansModel::runningScanConfigChanged);
    model->scans().cancelScan();
    EXPECT_TRUE(model->scans().scanState().isIdle());
    EXPECT_FALSE(AppModelTestAccess::scanTask(*model));
    EXPECT_FALSE(AppModelTestAccess::runningScanConfig(*model));
    EXPECT_EQ(configSpy.count(), 1);
    EXPECT_TRUE(scan.isCancelled());
    // web has its size from the flush, api is still as discovered: a stop does not flush, unlike a
    // finish.
    EXPECT_EQ(AppModelTestAccess::projects(*model), (std::vector<Project>{sized(web, 100), api}));
    EXPECT_FALSE(AppModelTestAccess::lastSummary(*model));
    EXPECT_FALSE(model->scans().lastScanDate());
    EXPECT_FALSE(pathExists(fixture.store().lastScanURL()));
    EXPECT_FALSE(model->alert().errorMessage());

    // The worker ends on its own and is joined once its end has come through.
    QSignalSpy never(&model->alert(), &AlertModel::errorMessageChanged);
    // The model is idle at once, but the worker thread takes its own time. Waiting for zero
    // workers also handles the events it posted at its end.
    ASSERT_TRUE(waitForWorkers(*model, 0));
    EXPECT_TRUE(scan.isReleased());
    EXPECT_EQ(never.count(), 0);
    EXPECT_TRUE(model->scans().scanState().isIdle());

    // Cancelling while idle only clears what is already clear.
    model->scans().cancelScan();
    EXPECT_TRUE(model->scans().scanState().isIdle());
}

// Events already posted cannot be called back, so the model has to tell by their scan that they
// are stale. Here they arrive while another scan is running, where mixing them up would do harm.
TEST_F(AppModelScan, LateEventsOfAStoppedScanNeverReachTheNextOne)
{
    const std::unique_ptr<AppModel> model = start();
    ScriptedScan &old = startScan(*model);
    ASSERT_TRUE(deliver(old, discoveredEvent({web})));

    // The old scan's worker has already posted these when Stop is pressed.
    clock += 1s;
    // The second added to the clock makes a flush due: if this event were accepted it would show
    // at once, not be hidden by the quarter-second rule.
    old.send(sizedEvent(sized(web, 999)));
    old.send(progressEvent(discovering(5, "/old")));
    // If accepted, this would end the new scan, set a summary, write the file and report "/gone";
    // each of these is checked below.
    old.send(finishedEvent(ScanSummary{1, 2, 0, {}, 0.1, {"/gone"}}));
    // Makes sure the worker has taken the events before the stop; otherwise they might not be
    // posted yet and the test would pass without trying anything.
    ASSERT_TRUE(old.waitUntilTaken());
    model->scans().cancelScan();
    ScriptedScan &current = startScan(*model);
    const std::optional<std::uint64_t> task = AppModelTestAccess::scanTask(*model);
    ASSERT_TRUE(task);

    // Only now are the old scan's events handled, with the new scan already running.
    deliverPosted();
    EXPECT_EQ(AppModelTestAccess::projects(*model), std::vector<Project>{web});
    // Scanning without any progress is the state of a scan just started; the old progress with
    // "/old" would have changed it.
    EXPECT_EQ(model->scans().scanState(), ScanState::scanning());
    EXPECT_EQ(AppModelTestAccess::scanTask(*model), task);
    EXPECT_TRUE(AppModelTestAccess::runningScanConfig(*model));
    EXPECT_FALSE(AppModelTestAccess::lastSummary(*model));
    EXPECT_FALSE(model->alert().errorMessage());
    EXPECT_FALSE(pathExists(fixture.store().lastScanURL()));

    // A failure of a stopped scan is dropped too.
    model->scans().cancelScan();
    ScriptedScan &third = startScan(*model);
    // current was stopped two lines before, so its error belongs to no running scan.
    current.fail("The disk went away.");
    QSignalSpy errors(&model->alert(), &AlertModel::errorMessageChanged);
    ASSERT_TRUE(waitForWorkers(*model, 1)); // the old ends have come through; only the running scan is left
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(model->scans().scanState().isScanning());

    // The current scan is untouched and finishes normally.
    ASSERT_TRUE(deliver(third, discoveredEvent({api})));
    ASSERT_TRUE(deliver(third, finishedEvent()));
    EXPECT_EQ(AppModelTestAccess::projects(*model), std::vector<Project>{api});
    EXPECT_TRUE(model->scans().scanState().isIdle());
    EXPECT_EQ(model->scans().lastScanDate(), testNow);
}

// A failure ends the scan without the steps of a finish: held events are not applied, and summary,
// date and file keep their earlier values.
TEST_F(AppModelScan, AFailedScanReportsItsErrorAndKeepsWhatWasApplied)
{
    const std::unique_ptr<AppModel> model = start(std::vector<Project>{api});
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web})));
    // The clock has not moved since the start, so no flush is due.
    ASSERT_TRUE(deliver(scan, sizedEvent(sized(web, 100)))); // held back, never applied
    const std::optional<std::uint64_t> task = AppModelTestAccess::scanTask(*model);
    const std::optional<ScanConfiguration> configuration = AppModelTestAccess::runningScanConfig(*model);

    QSignalSpy errors(&model->alert(), &AlertModel::errorMessageChanged);
    scan.fail("Measuring the projects failed unexpectedly.");
    ASSERT_TRUE(errors.wait(10000));
    EXPECT_EQ(model->alert().errorMessage(), "Measuring the projects failed unexpectedly.");
    EXPECT_TRUE(model->scans().scanState().isIdle());
    // web stands without the size of 100, which was dropped with the failure.
    EXPECT_EQ(AppModelTestAccess::projects(*model), std::vector<Project>{web});
    EXPECT_FALSE(AppModelTestAccess::lastSummary(*model));
    EXPECT_EQ(model->scans().lastScanDate(), daysAgo(1));
    // The file still has the earlier api while the model shows web: a scan that failed does not
    // overwrite the last complete one.
    EXPECT_EQ(fixture.store().loadCachedScan()->projects, std::vector<Project>{api});
    // The task and configuration stay until the next start; the scan counts as not running.
    EXPECT_EQ(AppModelTestAccess::scanTask(*model), task);
    EXPECT_EQ(AppModelTestAccess::runningScanConfig(*model), configuration);
    // The configuration is still there, so staleness has to look at the scan state as well.
    EXPECT_FALSE(model->scans().runningScanIsStale());

    // A failed scan starts no other by itself; the next start works and clears the message.
    EXPECT_EQ(scanner.count(), 1u);
    ScriptedScan &next = startScan(*model);
    EXPECT_NE(AppModelTestAccess::scanTask(*model), task);
    EXPECT_FALSE(model->alert().errorMessage());

    // A stream that just ends, without summary or error, is a stop: idle, nothing reported.
    QSignalSpy states(&model->scans(), &ScansModel::scanStateChanged);
    // The worker's end comes through the event loop, hence the wait for the state signal below.
    next.end();
    ASSERT_TRUE(states.wait(10000));
    EXPECT_TRUE(model->scans().scanState().isIdle());
    EXPECT_FALSE(model->alert().errorMessage());
}

TEST_F(AppModelScan, AScanThatCannotStartFailsAtOnce)
{
    const std::unique_ptr<AppModel> model = start();
    scanner.failStarts("Resource temporarily unavailable");
    // Called on the model directly: the error is reported before this returns, so no events need
    // to be delivered before the checks.
    model->scans().startScan();
    EXPECT_EQ(model->alert().errorMessage(), "Resource temporarily unavailable");
    EXPECT_TRUE(model->scans().scanState().isIdle());
    // No worker may be left in the list, as no end would come through to remove it.
    EXPECT_EQ(AppModelTestAccess::scanWorkerCount(*model), 0u);
}

TEST_F(AppModelScan, DestroyingTheModelStopsAndJoinsItsScan)
{
    std::unique_ptr<AppModel> model = start();
    ScriptedScan &scan = startScan(*model);
    ASSERT_TRUE(deliver(scan, discoveredEvent({web})));
    scan.send(sizedEvent(sized(web, 1))); // posted, never handled
    // The event must be on its way to the model before the model goes; this is the case the last
    // line depends on.
    ASSERT_TRUE(scan.waitUntilTaken());
    // Cancels the scan and waits for its thread. The checks below follow without any waiting of
    // their own, so a destructor that did not join would fail them.
    model.reset();
    EXPECT_TRUE(scan.isCancelled());
    EXPECT_TRUE(scan.isReleased()); // the worker was done with it before the model went
    deliverPosted(); // nothing is left to run against the destroyed model
}
