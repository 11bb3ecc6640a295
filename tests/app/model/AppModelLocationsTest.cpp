/*
 * Checks how a change to the scan locations or the ignore list spreads through the model: to the
 * saved settings, the known projects, the selection, the focus and a pending cleanup. Tests
 * usually start a model with three projects under two locations, put a selection, focus or cleanup
 * in place, then make a change through LocationsModel and compare the outcome, often also with the
 * settings loaded again from the store. Signal spies are attached after that setup, so their
 * counts cover only the changes under test. The last test instead damages derived state on purpose
 * and expects the consistency check to name what is wrong.
 */
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Keeps the order of the settings, so a comparison also checks where a location stands. Bookmarks
// are left out.
std::vector<std::string> rootPaths(const AppSettings &settings)
{
    std::vector<std::string> paths;
    for (const ScanRoot &root : settings.scanRoots)
        paths.push_back(root.path);
    return paths;
}

// Builds the cleanup from the project alone, without asking the model, so a test can make one
// pending even for a project the model does not know. The identifier is the same each time;
// nothing here tells two cleanups apart by it.
PendingCleanup pendingCleanupOf(const Project &project)
{
    PendingCleanup cleanup;
    cleanup.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    cleanup.title = "Clean " + PathUtil::lastComponent(project.path);
    // Every artifact is planned, whether or not it is selected or its category is enabled.
    for (const Artifact &artifact : project.artifacts)
        cleanup.plan.items.push_back(CleanupItem{artifact, project.path, project.scanRoot});
    cleanup.cleanedProject = project;
    return cleanup;
}

/// Two projects under the fixture's scan location and one under a second location "<home>/dev/work".
class AppModelLocations : public ::testing::Test
{
protected:
    // The members below are initialised before this body runs, so their paths are ready. The
    // folders are needed on disk because a location whose folder is gone contributes no projects,
    // and because ignoring a folder resolves its path first.
    AppModelLocations()
    {
        makeDirs(work);
        makeDirs(web.path + "/node_modules");
        makeDirs(api.path + "/target");
    }

    // The second location follows the fixture's own, and the projects go in as web, api, tool. The
    // expectations below list known projects in that order.
    std::unique_ptr<AppModel> start()
    {
        AppSettings settings = fixture.settingsWithRoot();
        settings.scanRoots.push_back(ScanRoot{work, std::nullopt});
        return fixture.start(settings, {web, api, tool});
    }

    // Must stay the first member: the initialisers of the paths and projects below read it, and
    // members are initialised in the order they are declared.
    ModelFixture fixture;
    const std::string work = fixture.home().dev() + "/work";
    // Tests refer to the artifacts by position: 0 is ".next" and 1 is "node_modules".
    const Project web = makeProject(fixture.root() + "/web",
        {Ecosystem::node},
        {makeArtifact(fixture.root() + "/web/.next", "node.next"),
            makeArtifact(fixture.root() + "/web/node_modules", "node.node_modules")});
    const Project api = makeProject(
        fixture.root() + "/api", {Ecosystem::rust}, {makeArtifact(fixture.root() + "/api/target", "rust.target")});
    const Project tool =
        makeProject(work + "/tool", {Ecosystem::python}, {makeArtifact(work + "/tool/.venv", "python.venv")});
};

} // namespace

TEST_F(AppModelLocations, AddingLocationsRefusesWhatThePolicyRefusesAndSkipsKnownOnes)
{
    const std::string code = fixture.root();
    const std::string more = fixture.home().dev() + "/more";
    const std::string notYet = fixture.home().dev() + "/not-yet";
    makeDirs(more);
    makeSymlink(code, fixture.home().dev() + "/link-to-code");
    // A lone E9 byte is not valid UTF-8. The folder is created all the same, so it is refused for
    // its name and not for being absent.
    const std::string invalid = fixture.home().dev() + "/caf\xE9";
    makeDirs(invalid);
    // The model is built directly on the store here, so the settings with the first location have
    // to be saved before it is constructed.
    fixture.store().save(fixture.settingsWithRoot());
    AppModel model(fixture.store(), ModelFixture::services());
    QSignalSpy settingsSpy(&model.locations(), &LocationsModel::settingsChanged);

    // Of the eight paths, four are refused (the home folder, "/", the name that is not UTF-8 and
    // the relative path), two are added ("more" and "not-yet") and two are skipped as already
    // there (the link and "more/").
    const std::vector<std::string> refused = model.locations().addScanRoots({fixture.home().home(),
        more,
        fixture.home().dev() + "/link-to-code",
        more + "/",
        "/",
        invalid,
        "dev/relative",
        notYet + "/../not-yet"});

    // Refused paths come back as they were given and in the order they were given.
    EXPECT_EQ(refused, (std::vector<std::string>{fixture.home().home(), "/", invalid, "dev/relative"}));
    // The link leads to a location already there, and "more/" is "more" again: neither is added or reported. A
    // folder that does not exist yet is kept by its cleaned path.
    EXPECT_EQ(rootPaths(model.locations().settings()), (std::vector<std::string>{code, more, notYet}));
    // Position 1 is "more", which exists on disk. Nothing is expected here of the bookmark for
    // "not-yet".
    EXPECT_TRUE(model.locations().settings().scanRoots[1].bookmark);
    EXPECT_EQ(settingsSpy.count(), 2); // one change per added folder
    EXPECT_EQ(fixture.store().load().settings, model.locations().settings());
    EXPECT_TRUE(model.locations().addScanRoots({}).empty());
}

// Projects from a scan are held even when no location covers them, so a location added later only
// has to let them through.
TEST_F(AppModelLocations, AnAddedLocationShowsItsProjectsAtOnce)
{
    const std::unique_ptr<AppModel> model = fixture.start({web, tool});
    // "tool" was handed to the model too, but it lies under "work", which is not a location yet.
    ASSERT_EQ(model->locations().knownProjects(), std::vector<Project>{web});
    EXPECT_TRUE(model->locations().addScanRoots({work}).empty());
    EXPECT_EQ(model->locations().knownProjects(), (std::vector<Project>{web, tool}));
    EXPECT_FALSE(model->scans().scanState().isScanning()); // adding never scans
}

TEST_F(AppModelLocations, RemovingALocationDropsOnlyItsArtifactsFromTheSelection)
{
    const std::unique_ptr<AppModel> model = start();
    // One artifact from each location, so the check below can tell pruning from clearing the whole
    // selection.
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[0].path, tool.artifacts[0].path});
    QSignalSpy settingsSpy(&model->locations(), &LocationsModel::settingsChanged);

    model->locations().removeScanRoot(work);
    EXPECT_EQ(rootPaths(model->locations().settings()), std::vector<std::string>{fixture.root()});
    EXPECT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{web.path, api.path}));
    // All three projects remain in the scan's list; only the known projects are narrowed. That is
    // why a location can come back without a new scan.
    EXPECT_EQ(AppModelTestAccess::projects(*model).size(), 3u); // kept until the next scan
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{web.artifacts[0].path});
    EXPECT_EQ(settingsSpy.count(), 1);
    EXPECT_EQ(fixture.store().load().settings, model->locations().settings());

    // A path that is no location: nothing saved or notified.
    model->locations().removeScanRoot(fixture.root() + "/");
    // The trailing slash is enough to miss the location: removal goes by the stored text, unlike
    // adding, where "more/" is recognised as "more".
    EXPECT_EQ(settingsSpy.count(), 1);
    EXPECT_EQ(rootPaths(model->locations().settings()), std::vector<std::string>{fixture.root()});
}

TEST_F(AppModelLocations, IgnoringAProjectHidesItAndClearsWhatPointsAtIt)
{
    const std::unique_ptr<AppModel> model = start();
    AppModelTestAccess::setSelectedArtifacts(
        *model, {web.artifacts[0].path, web.artifacts[1].path, api.artifacts[0].path});
    model->browse().setFocusedProjectID(web.path);
    // The cleanup is for "api" while "web" is ignored first, so it must survive the first call and
    // go with the second.
    model->cleanup().setPendingCleanup(pendingCleanupOf(api));

    model->locations().ignoreProject(web);
    EXPECT_EQ(
        model->locations().settings().ignored, (std::vector<IgnoreEntry>{{web.path, IgnoreEntry::Kind::project}}));
    EXPECT_EQ(fixture.store().load().settings, model->locations().settings());
    EXPECT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{api.path, tool.path}));
    // Both artifacts of "web" leave the selection together, including the one that is not first in
    // its list.
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{api.artifacts[0].path});
    EXPECT_FALSE(model->browse().focusedProjectID());
    EXPECT_TRUE(model->cleanup().pendingCleanup()); // its items are all still known

    // Another project: the focus on a third stays; a pending cleanup of the ignored project goes.
    model->browse().setFocusedProjectID(tool.path);
    model->locations().ignoreProject(api);
    EXPECT_EQ(model->browse().focusedProjectID(), tool.path);
    EXPECT_FALSE(model->cleanup().pendingCleanup());
    // The artifact of "api" was the last one selected, so ignoring that project leaves nothing.
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());
}

// Fixes the order in which listeners hear of one ignored project, because a view that reads the
// model inside a slot sees whatever has been updated by then.
TEST_F(AppModelLocations, WhatPointsAtAnIgnoredProjectFollowsAfterTheKnownProjectsHaveChanged)
{
    const std::unique_ptr<AppModel> model = start();
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[0].path, api.artifacts[0].path});
    model->browse().setFocusedProjectID(web.path);
    model->cleanup().setPendingCleanup(pendingCleanupOf(web));
    std::vector<std::string> heard;
    // The state is evaluated when the signal arrives, not when the connection is made, so each
    // entry records what a listener could have read at that moment. The name and the check are
    // copied because the slot outlives this call.
    const auto record = [&](const auto *sender, auto signal, std::string name, auto state) {
        QObject::connect(sender, signal, model.get(), [&heard, name, state] {
            heard.push_back(name + (state() ? " done" : " not done"));
        });
    };
    // Each signal is heard with the state of the follow-ups at that moment.
    const auto selectionPruned = [&] {
        return !model->browse().selectedArtifacts().contains(web.artifacts[0].path);
    };
    // Three projects were known at the start, so a size of 2 means that "web" is already gone when
    // the signal is sent.
    record(&model->locations(), &LocationsModel::knownProjectsChanged, "known", [&] {
        return model->locations().knownProjects().size() == 2;
    });
    record(&model->locations(), &LocationsModel::settingsChanged, "settings", selectionPruned);
    record(&model->browse(), &BrowseModel::selectedArtifactsChanged, "selection", selectionPruned);
    record(&model->browse(), &BrowseModel::focusedProjectIDChanged, "focus", [&] {
        return !model->browse().focusedProjectID();
    });
    record(&model->cleanup(), &CleanupModel::pendingCleanupChanged, "pending", [&] {
        return !model->cleanup().pendingCleanup();
    });

    model->locations().ignoreProject(web);
    // A listener to settingsChanged still finds the ignored project's artifact selected, hence
    // "not done". Selection, focus and pending cleanup follow in that order, each already updated
    // when its own signal is sent.
    EXPECT_EQ(heard,
        (std::vector<std::string>{"known done", "settings not done", "selection done", "focus done", "pending done"}));
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{api.artifacts[0].path});
    EXPECT_TRUE(AppModelTestAccess::isConsistent(*model));
}

// When the entry already exists, ignoreProject leaves everything alone, even a stale selection and
// focus. ignoreFolders differs: it prunes even when it adds nothing.
TEST_F(AppModelLocations, IgnoringAProjectThatIsAlreadyIgnoredChangesNothing)
{
    const std::unique_ptr<AppModel> model = start();
    model->locations().ignoreFolders({web.path});
    // Set after the folder is ignored; set earlier, the selection would have been pruned by that
    // call.
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[0].path}); // stale, as a view may leave it
    model->browse().setFocusedProjectID(web.path);
    QSignalSpy settingsSpy(&model->locations(), &LocationsModel::settingsChanged);
    QSignalSpy selectionSpy(&model->browse(), &BrowseModel::selectedArtifactsChanged);

    model->locations().ignoreProject(web);
    // The path alone decides that it is already ignored: the entry keeps its folder kind and no
    // project entry is added beside it.
    EXPECT_EQ(model->locations().settings().ignored, (std::vector<IgnoreEntry>{{web.path, IgnoreEntry::Kind::folder}}));
    EXPECT_EQ(settingsSpy.count(), 0);
    EXPECT_EQ(selectionSpy.count(), 0);
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{web.artifacts[0].path});
    EXPECT_EQ(model->browse().focusedProjectID(), web.path);
}

TEST_F(AppModelLocations, IgnoringFoldersResolvesThemAndClosesACleanupTheyTouch)
{
    const std::unique_ptr<AppModel> model = start();
    makeSymlink(web.path, fixture.home().dev() + "/web-link");
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[1].path, api.artifacts[0].path});
    model->cleanup().setPendingCleanup(pendingCleanupOf(api));
    QSignalSpy pendingSpy(&model->cleanup(), &CleanupModel::pendingCleanupChanged);

    // An unrelated folder keeps the confirmation open; a folder that does not resolve is kept as given.
    const std::string gone = fixture.root() + "/gone";
    // Three paths give two entries. The link resolves to the "node_modules" of "web", the same
    // folder as the third path, so that one is a duplicate.
    model->locations().ignoreFolders({fixture.home().dev() + "/web-link/node_modules", gone, web.artifacts[1].path});
    EXPECT_EQ(model->locations().settings().ignored,
        (std::vector<IgnoreEntry>{
            {web.artifacts[1].path, IgnoreEntry::Kind::folder}, {gone, IgnoreEntry::Kind::folder}}));
    // "web" itself stays known and loses only the artifact in the ignored folder.
    EXPECT_EQ(model->locations().knownProjects()[0].artifacts, std::vector<Artifact>{web.artifacts[0]});
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{api.artifacts[0].path});
    EXPECT_TRUE(model->cleanup().pendingCleanup());
    EXPECT_EQ(pendingSpy.count(), 0);

    // A folder holding an artifact of the pending cleanup closes it.
    model->locations().ignoreFolders({fixture.root() + "/api"});
    EXPECT_FALSE(model->cleanup().pendingCleanup());
    EXPECT_EQ(pendingSpy.count(), 1);
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());

    // A name that is not UTF-8 cannot be stored, so it is not ignored; nothing else is lost.
    const std::vector<IgnoreEntry> before = model->locations().settings().ignored;
    model->locations().ignoreFolders({fixture.root() + "/caf\xE9"});
    EXPECT_EQ(model->locations().settings().ignored, before);
    EXPECT_EQ(fixture.store().load().settings, model->locations().settings());
}

// Pruning compares against what is known now, not against what the call has just ignored, so
// leftovers of an earlier state go as well.
TEST_F(AppModelLocations, IgnoringNothingNewStillPrunesToWhatIsKnown)
{
    const std::unique_ptr<AppModel> model = start();
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[0].path, fixture.root() + "/gone/target"});
    // This project was never given to the model, so none of the planned items is known and the
    // cleanup has to close.
    model->cleanup().setPendingCleanup(pendingCleanupOf(makeProject(
        fixture.root() + "/gone", {Ecosystem::rust}, {makeArtifact(fixture.root() + "/gone/target", "rust.target")})));
    QSignalSpy settingsSpy(&model->locations(), &LocationsModel::settingsChanged);

    model->locations().ignoreFolders({});
    EXPECT_EQ(settingsSpy.count(), 0);
    EXPECT_EQ(model->browse().selectedArtifacts(), StringSet{web.artifacts[0].path});
    EXPECT_FALSE(model->cleanup().pendingCleanup());
}

TEST_F(AppModelLocations, RemovingAnIgnoreEntryBringsTheProjectsBackUnselected)
{
    const std::unique_ptr<AppModel> model = start();
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[0].path});
    model->locations().ignoreProject(web);
    // Ignores the only artifact of "api". The project stays known with no artifacts, so it is
    // still listed below.
    model->locations().ignoreFolders({api.artifacts[0].path});
    model->cleanup().setPendingCleanup(pendingCleanupOf(tool));
    ASSERT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{api.path, tool.path}));
    ASSERT_TRUE(model->browse().selectedArtifacts().empty());
    QSignalSpy settingsSpy(&model->locations(), &LocationsModel::settingsChanged);

    model->locations().removeIgnoreEntry(web.path);
    EXPECT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{web.path, api.path, tool.path}));
    EXPECT_EQ(model->locations().knownProjects()[0], web);
    // The selection dropped when "web" was ignored is not restored: nothing becomes selected for
    // cleanup merely because an entry was removed.
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());
    EXPECT_TRUE(model->cleanup().pendingCleanup());
    EXPECT_EQ(settingsSpy.count(), 1);
    EXPECT_EQ(fixture.store().load().settings, model->locations().settings());

    model->locations().removeIgnoreEntry(api.artifacts[0].path);
    EXPECT_EQ(model->locations().knownProjects()[1], api);
    model->locations().removeIgnoreEntry(api.artifacts[0].path); // no longer there
    // One change for each entry really removed. The repeated call finds no entry and sends
    // nothing.
    EXPECT_EQ(settingsSpy.count(), 2);
    EXPECT_TRUE(model->locations().settings().ignored.empty());
}

// Each row damages one piece of state the model derives, and the check must both fail and say
// which piece it was. A check that merely fails could be reacting to something else.
TEST_F(AppModelLocations, TheConsistencyCheckSeesEachPieceOfDerivedStateSpoiledAndSaysWhich)
{
    enum class List {
        shared, // every project known whole: the known list is the projects themselves, without slots
        own,
        either,
    };

    // One way to damage the model, the kind of known list it applies to, and the text the check
    // must then contain.
    struct Spoil {
        const char *name;
        void (*spoil)(AppModel &);
        List list;
        const char *fault; // a part of what the check says
    };

    const Spoil spoils[] = {
        {"a search key", AppModelTestAccess::spoilSearchKey, List::either, "the search key of "},
        {"a search key's shortcut", AppModelTestAccess::spoilSearchKeyShortcut, List::either, "the search key of "},
        {"a missing search key", AppModelTestAccess::dropSearchKey, List::either, "search keys for"},
        {"a known project", AppModelTestAccess::spoilKnownProject, List::own, "the known version of "},
        {"a project missing from the list", AppModelTestAccess::dropKnownProject, List::own, "the known list holds"},
        {"a slot", AppModelTestAccess::spoilKnownSlot, List::own, "the slots"},
        {"the shared list claimed", AppModelTestAccess::claimWholeList, List::own, "is not known whole"},
        {"slots beside the shared list", AppModelTestAccess::keepOwnSlots, List::shared, "of its own are kept"},
        {"the ignored paths in force", AppModelTestAccess::forgetIgnoredFolders, List::either, "ignored folders"},
    };
    // The shared list (every project known whole) and one of its own (an artifact ignored, a location gone).
    for (const bool ownList : {false, true}) {
        for (const Spoil &spoil : spoils) {
            // Rows marked "either" run for both kinds of list. That makes 5 runs with the shared
            // list (4 either, 1 shared) and 8 with an own one (4 either, 4 own).
            if (spoil.list != List::either && (spoil.list == List::own) != ownList)
                continue;
            SCOPED_TRACE(std::string(spoil.name) + (ownList ? ", own list" : ", shared list"));
            // A fresh model for each run, so damage from one row cannot cause the failure expected
            // of the next.
            const std::unique_ptr<AppModel> model = start();
            // The shared list has nothing ignored to forget: give it an entry that takes nothing.
            model->locations().ignoreFolders({ownList ? web.artifacts[0].path : fixture.root() + "/elsewhere"});
            // Ignoring an artifact alters one known project and removing the location drops
            // another, so the own list differs from the scan's in both content and length.
            if (ownList)
                model->locations().removeScanRoot(work);
            // Confirms that the setup gave the intended kind of list and that the model was
            // consistent beforehand, so a fault found below comes from the damage alone.
            ASSERT_EQ(AppModelTestAccess::knownIsProjects(*model), !ownList);
            ASSERT_TRUE(AppModelTestAccess::isConsistent(*model));

            spoil.spoil(*model);
            const Consistency spoiled = AppModelTestAccess::isConsistent(*model);
            EXPECT_FALSE(spoiled);
            // With no fault text the search runs on an empty string and fails as an ordinary
            // expectation, instead of reading an empty optional.
            EXPECT_NE(spoiled.fault.value_or("").find(spoil.fault), std::string::npos) << spoiled.fault.value_or("");
        }
    }
}
