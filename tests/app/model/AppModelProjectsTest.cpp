/*
 * Checks what the model derives from a list of scanned projects: which are known, which the
 * project list shows, the counts and bytes, and what the selection would clean. Each test starts a
 * model on projects built for it, then reads the results, often again after changing settings,
 * filters or selection. The stages build on each other: locations and ignored paths decide the
 * known projects, search and filters narrow those to the visible ones, and totals, check states
 * and plans count only artifacts in enabled categories. The fixture supplies the temporary folders
 * and the settings that each model starts from.
 */
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// A node project under `folder` with one sized node_modules.
Project nodeProject(const std::string &path, std::int64_t bytes = 100, double activeDaysAgo = 1)
{
    // The default of one day since the last activity counts as active under the fixture's
    // settings, and the default size is not zero, so a plain node project is cleanable and adds to
    // the totals.
    return makeProject(
        path, {Ecosystem::node}, {makeArtifact(path + "/node_modules", "node.node_modules", bytes)}, activeDaysAgo);
}

// Turns filter rows into comparable text in the same order. A filter without an ecosystem is the
// one for unsupported stacks.
std::vector<std::string> filterNames(const std::vector<EcosystemFilter> &filters)
{
    std::vector<std::string> names;
    for (const EcosystemFilter &filter : filters) {
        if (const auto ecosystem = filter.selectedEcosystem())
            names.emplace_back(rawValue(*ecosystem));
        else
            names.emplace_back("unsupported");
    }
    return names;
}

} // namespace

// Follows one scan list of five projects through changes of settings and disk. The known projects
// change each time while the scan list stays at five.
TEST(AppModelKnownProjects, FollowLocationsAndIgnoredPaths)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const std::string second = fixture.home().dev() + "/more";
    makeDirs(second);
    Project rooted = nodeProject(root); // the location itself is a project
    // ".venv" comes first in the artifact list; the expected version below relies on that when it
    // erases the first one.
    Project web = makeProject(root + "/web",
        {Ecosystem::node, Ecosystem::python},
        {makeArtifact(root + "/web/.venv", "python.dotvenv", 7),
            makeArtifact(root + "/web/node_modules", "node.node_modules", 9)});
    const Project ignoredProject = nodeProject(root + "/old");
    const Project outside = nodeProject(fixture.home().dev() + "/loose/app");
    const Project inSecond = nodeProject(second + "/tool");

    AppSettings settings = fixture.settingsWithRoot();
    settings.scanRoots.push_back(ScanRoot{root + "/web", std::nullopt}); // a project under two locations
    settings.scanRoots.push_back(ScanRoot{second, std::nullopt});
    // The first entry hides a whole project, the second only one artifact of "web". The second
    // must stay last, since it is the one removed with pop_back below.
    settings.ignored = {{root + "/old", IgnoreEntry::Kind::project}, {root + "/web/.venv", IgnoreEntry::Kind::folder}};
    const std::unique_ptr<AppModel> model = fixture.start(settings, {rooted, web, ignoredProject, outside, inSecond});

    Project webWithoutVenv = web;
    webWithoutVenv.artifacts.erase(webWithoutVenv.artifacts.begin());
    // Known projects keep the order of the scan list. "web" appears once although two locations
    // cover it, "old" is ignored, and "loose/app" lies under no location.
    EXPECT_EQ(model->locations().knownProjects(), (std::vector<Project>{rooted, webWithoutVenv, inSecond}));
    EXPECT_EQ(AppModelTestAccess::projects(*model).size(), 5u);

    QSignalSpy known(&model->locations(), &LocationsModel::knownProjectsChanged);
    // Un-ignoring brings a project back, with its artifacts.
    AppModelTestAccess::editSettings(*model, [](AppSettings &s) {
        s.ignored.pop_back();
    });
    EXPECT_EQ(
        pathsOf(model->locations().knownProjects()), (std::vector<std::string>{root, root + "/web", second + "/tool"}));
    // The artifact comes back from the scan list, which still holds the project whole, so no new
    // scan is needed.
    EXPECT_EQ(model->locations().knownProjects()[1], web);
    // One edit of the settings gives one signal, although the edit only changed an artifact inside
    // a project.
    EXPECT_EQ(known.count(), 1);

    // A location whose folder is gone contributes nothing, without a new scan.
    removeTree(second);
    // Deleting a folder changes no setting, so nothing prompts the model to look again; the test
    // has to ask for it.
    AppModelTestAccess::recomputeKnownProjects(*model);
    EXPECT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{root, root + "/web"}));

    // Removing every location empties the known projects at once; the scan list keeps them.
    AppModelTestAccess::editSettings(*model, [](AppSettings &s) {
        s.scanRoots.clear();
    });
    EXPECT_TRUE(model->locations().knownProjects().empty());
    EXPECT_EQ(AppModelTestAccess::projects(*model).size(), 5u);
}

TEST(AppModelKnownProjects, RefusedLocationsGiveNone)
{
    ModelFixture fixture;
    // The home folder itself and a hidden folder at its top are never usable, even with cached projects below.
    makeDirs(fixture.home() / ".config/app");
    AppSettings settings;
    settings.scanRoots = {ScanRoot{fixture.home().home(), std::nullopt},
        ScanRoot{fixture.home() / ".config", std::nullopt},
        ScanRoot{fixture.root(), std::nullopt}};
    // Each project lies under one of the three locations, the first only under the home folder.
    // The last one is kept because its own location is accepted, even though that location lies
    // inside the refused home folder.
    const std::unique_ptr<AppModel> model = fixture.start(settings,
        {nodeProject(fixture.home() / "dev/loose"),
            nodeProject(fixture.home() / ".config/app"),
            nodeProject(fixture.root() + "/web")});

    // The usable list keeps locations as they stand in the settings, while the resolved list below
    // holds bare paths.
    EXPECT_EQ(model->locations().usableScanRoots(), (std::vector<ScanRoot>{ScanRoot{fixture.root(), std::nullopt}}));
    EXPECT_EQ(AppModelTestAccess::resolvedScanRoots(*model), (std::vector<std::string>{fixture.root()}));
    EXPECT_EQ(pathsOf(model->locations().knownProjects()), (std::vector<std::string>{fixture.root() + "/web"}));
}

// Usable and resolved locations differ: the first is about what is allowed, the second about what
// can be found on disk.
TEST(AppModelKnownProjects, ResolvedLocationsFollowLinksAndKeepDuplicates)
{
    ModelFixture fixture;
    const std::string link = fixture.home().dev() + "/link";
    makeSymlink(fixture.root(), link);
    AppSettings settings = fixture.settingsWithRoot();
    settings.scanRoots.push_back(ScanRoot{link, std::nullopt});
    settings.scanRoots.push_back(ScanRoot{fixture.home().dev() + "/gone", std::nullopt});
    const std::unique_ptr<AppModel> model = fixture.start(settings, {nodeProject(fixture.root() + "/web")});

    // A location whose folder does not exist still counts as usable, so all three remain here.
    EXPECT_EQ(model->locations().usableScanRoots().size(), 3u);
    // The missing folder drops out, and the link resolves to the same path as the first location.
    // Both entries are kept, so the list may repeat a path.
    EXPECT_EQ(
        AppModelTestAccess::resolvedScanRoots(*model), (std::vector<std::string>{fixture.root(), fixture.root()}));
    // The repeated path does not repeat the project.
    EXPECT_EQ(model->locations().knownProjects().size(), 1u);
}

TEST(AppModelProjectList, DefaultListIsTheCleanableKnownProjects)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const Project a = nodeProject(root + "/a");
    const Project clean = makeProject(root + "/clean", {Ecosystem::node});
    // Its artifact has no size yet. It must still count as cleanable, or the project would stay
    // hidden until it is measured.
    const Project unsized =
        makeProject(root + "/unsized", {Ecosystem::rust}, {makeArtifact(root + "/unsized/target", "rust.target")});
    const Project b = nodeProject(root + "/b");
    const std::unique_ptr<AppModel> model = fixture.start({a, clean, unsized, b});

    EXPECT_EQ(
        pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{a.path, unsized.path, b.path}));
    // The switch adds "clean" in its place in the scan order instead of at the end.
    model->browse().setShowEmptyProjects(true);
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)),
        (std::vector<std::string>{a.path, clean.path, unsized.path, b.path}));
}

TEST(AppModelProjectList, SearchIgnoresCaseButNotDiacriticsOfThePathOnly)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const Project cafe = nodeProject(root + "/Café Menu");
    // The same visible letter as in "Café Menu" but as different bytes, so search has to bring
    // both forms together before comparing.
    const Project decomposed = nodeProject(root + "/Cafe\xCC\x81 Bar"); // é as e and a combining accent
    const Project plain = nodeProject(root + "/cafeteria");
    const Project spaced = nodeProject(root + "/two  spaces");
    const Project api = nodeProject(root + "/api-server");
    const std::unique_ptr<AppModel> model = fixture.start({cafe, decomposed, plain, spaced, api});

    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {cafe.path, decomposed.path, plain.path, spaced.path, api.path}},
        {"CAFE", {plain.path}}, // diacritics are kept apart, also when the accent is a separate mark
        {"CAFÉ", {cafe.path, decomposed.path}},
        {"cafe\xCC\x81 m", {cafe.path}}, // a decomposed search finds the composed name
        {"API-S", {api.path}},
        {"  ", {spaced.path}}, // spaces are a real search, used as typed
        {" api", {}},
        {"node_modules", {}}, // artifacts are not searched
        {PathUtil::lastComponent(fixture.home().dev()),
            {cafe.path, decomposed.path, plain.path, spaced.path, api.path}}, // the full path is
    };
    // The same model serves all cases, so each search must fully replace the one before it.
    for (const auto &[text, expected] : cases) {
        model->browse().setSearchText(text);
        EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), expected) << '"' << text << '"';
        // The positions the windows use name the same projects, in the same order.
        std::vector<std::string> byIndex;
        // The indices are positions in the known projects, not in the scan list. Here the two
        // lists hold the same projects.
        for (std::size_t index : model->browse().visibleProjectIndices())
            byIndex.push_back(model->locations().knownProjects()[index].path);
        EXPECT_EQ(byIndex, expected) << '"' << text << '"';
        // The check for a single project must agree with the full list, so both are held to the
        // same expectation.
        EXPECT_EQ(AppModelTestAccess::isProjectVisible(*model, api, model->locations().settings().enabledCategories()),
            std::ranges::find(expected, api.path) != expected.end());
        EXPECT_EQ(
            AppModelTestAccess::isProjectVisible(*model, plain, model->locations().settings().enabledCategories()),
            std::ranges::find(expected, plain.path) != expected.end());
    }
}

TEST(AppModelProjectList, EcosystemAndActivityFilters)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    // The ages of 2, 10 and 60 days fall one each into active, older and inactive under the
    // fixture's thresholds.
    const Project fresh = nodeProject(root + "/fresh", 1, 2);
    const Project older = nodeProject(root + "/older", 1, 10);
    const Project stale =
        makeProject(root + "/stale", {Ecosystem::rust}, {makeArtifact(root + "/stale/target", "rust.target", 1)}, 60);
    // No ecosystem and no artifact, only an unsupported stack, so the default list leaves it out.
    Project goOnly = makeProject(root + "/go-tool", {});
    goOnly.unsupportedStacks = {UnsupportedStack::go};
    const std::unique_ptr<AppModel> model = fixture.start({fresh, older, stale, goOnly});

    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)),
        (std::vector<std::string>{fresh.path, older.path, stale.path}));

    // Ecosystem filters go by the project's ecosystems; "stale" is a rust project and drops out.
    model->browse().setEcosystemFilter(EcosystemFilter::ecosystem(Ecosystem::node));
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{fresh.path, older.path}));
    // Unsupported-only projects have no artifacts, yet show under their own filter with the switch off.
    model->browse().setEcosystemFilter(EcosystemFilter::unsupported());
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{goOnly.path}));

    // Cleared first, so that the activity filter is tested alone.
    model->browse().setEcosystemFilter(std::nullopt);
    model->browse().setActivityFilter(ActivityFilter::status(ActivityStatus::active));
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{fresh.path}));
    model->browse().setActivityFilter(ActivityFilter::status(ActivityStatus::older));
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{older.path}));
    model->browse().setActivityFilter(ActivityFilter::status(ActivityStatus::inactive));
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{stale.path}));

    EXPECT_EQ(model->totals().cleanableProjectCount(ActivityStatus::active), 1);
    EXPECT_EQ(model->totals().cleanableProjectCount(ActivityStatus::older), 1);
    EXPECT_EQ(model->totals().cleanableProjectCount(ActivityStatus::inactive), 1)
        << "the unsupported project is not cleanable";
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(Ecosystem::node)), 2);
    // This count includes the unsupported project, which matches what its filter shows, whereas
    // the counts by activity above leave it out.
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::unsupported()), 1);

    // The thresholds come from the settings at each call.
    AppSettings settings = model->locations().settings();
    // With limits of 30 and 90 days, the projects of 2 and 10 days are both active and the one of
    // 60 days becomes older. No rescan is involved: the same activity dates are judged again.
    settings.activity = ActivitySettings(30, 90, ActivitySource::gitActivity);
    model->locations().setSettings(settings);
    EXPECT_EQ(model->totals().cleanableProjectCount(ActivityStatus::active), 2);
    EXPECT_EQ(model->totals().cleanableProjectCount(ActivityStatus::older), 1);
}

// Disabling a category works like removing its artifacts from view: the project stays known, but
// lists, counts, totals and check states stop seeing them.
TEST(AppModelProjectList, DisabledCategoriesHideAndUncountProjects)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const Project rust =
        makeProject(root + "/engine", {Ecosystem::rust}, {makeArtifact(root + "/engine/target", "rust.target", 500)});
    const Project web = nodeProject(root + "/web", 40);
    const std::unique_ptr<AppModel> model = fixture.start({rust, web});
    // 500 from the rust build output and 40 from node_modules.
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 540);

    AppSettings settings = model->locations().settings();
    settings.disabledCategories = {RuleCategory::rustBuildOutput};
    model->locations().setSettings(settings);
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{web.path}));
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(Ecosystem::rust)), 0);
    EXPECT_EQ(model->totals().cleanableProjectCount(ActivityStatus::active), 1);
    // An ecosystem left with no cleanable project loses its row altogether instead of showing a
    // count of 0.
    EXPECT_EQ(filterNames(model->totals().ecosystemFilters()), (std::vector<std::string>{"node"}));
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 40);
    EXPECT_EQ(model->totals().reclaimableBytesInRoot(root), 40);
    // With its only artifact disabled the project has nothing to check, and the state is none, not
    // all.
    EXPECT_EQ(model->browse().checkState(rust), BrowseModel::CheckState::none);

    // The rust project now counts as empty, so it shows again only with the switch on.
    model->browse().setShowEmptyProjects(true);
    EXPECT_EQ(pathsOf(AppModelTestAccess::visibleProjects(*model)), (std::vector<std::string>{rust.path, web.path}));
    // Enabling the category again brings the count back at once, since the artifact was never
    // dropped from the project.
    settings.disabledCategories.clear();
    model->locations().setSettings(settings);
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(Ecosystem::rust)), 1);
}

TEST(AppModelProjectList, EcosystemRowsByCountWithTheActiveOneKept)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    std::vector<Project> projects;
    // Adds `count` projects with one artifact each, at paths such as "rust0" and "rust1". The
    // artifact's folder is plainly "x": the rule passed in decides its category, not its name.
    const auto add = [&](Ecosystem ecosystem, const char *rule, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string path = root + "/" + std::string(rawValue(ecosystem)) + std::to_string(i);
            projects.push_back(makeProject(path, {ecosystem}, {makeArtifact(path + "/x", rule, 1)}));
        }
    };
    add(Ecosystem::node, "node.node_modules", 5);
    add(Ecosystem::python, "python.dotvenv", 5);
    add(Ecosystem::rust, "rust.target", 7);
    // A project counts for each of its ecosystems, whatever the rule of its artifact, and only with an eligible one.
    projects.push_back(makeProject(root + "/both",
        {Ecosystem::node, Ecosystem::python},
        {makeArtifact(root + "/both/node_modules", "node.node_modules", 1)}));
    // A rust project whose only artifact is a node build cache. That category is disabled below,
    // so the project must not raise the rust count.
    projects.push_back(
        makeProject(root + "/web", {Ecosystem::rust}, {makeArtifact(root + "/web/.next", "node.next", 1)}));
    AppSettings settings = fixture.settingsWithRoot();
    settings.disabledCategories = {RuleCategory::nodeBuildCaches};
    const std::unique_ptr<AppModel> model = fixture.start(settings, projects);

    // Rust has 7, then node and python have 6 each: 5 of their own plus "both". The equal counts
    // come out with node first.
    EXPECT_EQ(filterNames(model->totals().ecosystemFilters()), (std::vector<std::string>{"rust", "node", "python"}));
    // "both" adds one to node here and also to python, so the rows can add up to more than the
    // number of projects.
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(Ecosystem::node)), 6);
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(Ecosystem::rust)), 7);

    // An active filter whose ecosystem has no cleanable project keeps its row, last, with a count of 0.
    model->browse().setEcosystemFilter(EcosystemFilter::ecosystem(Ecosystem::dart));
    EXPECT_EQ(
        filterNames(model->totals().ecosystemFilters()), (std::vector<std::string>{"rust", "node", "python", "dart"}));
    EXPECT_EQ(model->totals().cleanableProjectCount(EcosystemFilter::ecosystem(Ecosystem::dart)), 0);
    // The dart row goes as soon as its filter is replaced; only the filter now active is kept,
    // again in last place.
    model->browse().setEcosystemFilter(EcosystemFilter::unsupported());
    EXPECT_EQ(filterNames(model->totals().ecosystemFilters()),
        (std::vector<std::string>{"rust", "node", "python", "unsupported"}));
    model->browse().setEcosystemFilter(std::nullopt);
    EXPECT_EQ(filterNames(model->totals().ecosystemFilters()), (std::vector<std::string>{"rust", "node", "python"}));
}

TEST(AppModelSelection, CheckStatesAndToggles)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    // The sizes 3, 5 and 7 give a different sum for every combination, so a total shows which
    // artifacts were counted.
    const Project project = makeProject(web,
        {Ecosystem::node, Ecosystem::rust},
        {makeArtifact(web + "/.next", "node.next", 3),
            makeArtifact(web + "/node_modules", "node.node_modules", 5),
            makeArtifact(web + "/target", "rust.target", 7)});
    const Project clean = makeProject(fixture.root() + "/clean", {Ecosystem::node});
    AppSettings settings = fixture.settingsWithRoot();
    settings.disabledCategories = {RuleCategory::rustBuildOutput};
    const std::unique_ptr<AppModel> model = fixture.start(settings, {project, clean});
    QSignalSpy selection(&model->browse(), &BrowseModel::selectedArtifactsChanged);

    EXPECT_EQ(model->browse().checkState(project), BrowseModel::CheckState::none);
    model->browse().setArtifactSelected(web + "/node_modules", true);
    // One of two eligible artifacts is selected. The rust target is disabled, so it is not part of
    // "all".
    EXPECT_EQ(model->browse().checkState(project), BrowseModel::CheckState::some);
    model->browse().setArtifactSelected(web + "/target", true); // disabled: counts nowhere
    EXPECT_EQ(model->browse().checkState(project), BrowseModel::CheckState::some);
    EXPECT_EQ(selection.count(), 2);

    // From a partial selection a toggle selects the rest; it clears only when all eligible
    // artifacts are already selected.
    model->browse().toggleProjectSelection(project);
    EXPECT_EQ(model->browse().checkState(project), BrowseModel::CheckState::all);
    EXPECT_EQ(selection.count(), 3);
    EXPECT_EQ(model->browse().planForSelection().items.size(), 2u);
    // 3 and 5 make 8. The target's 7 bytes are left out although it is still selected.
    EXPECT_EQ(model->browse().planForSelection().totalBytes(), 8);

    model->browse().toggleProjectSelection(project);
    EXPECT_EQ(model->browse().checkState(project), BrowseModel::CheckState::none);
    EXPECT_EQ(model->browse().selectedArtifacts(), (StringSet{web + "/target"})) << "disabled artifacts are left alone";
    EXPECT_EQ(selection.count(), 4);

    // Without eligible artifacts a toggle selects nothing, but is still one change.
    model->browse().toggleProjectSelection(clean);
    EXPECT_EQ(model->browse().checkState(clean), BrowseModel::CheckState::none);
    EXPECT_EQ(model->browse().selectedArtifacts().size(), 1u);
    // The toggle sends its signal even though the selection has the same content as before.
    EXPECT_EQ(selection.count(), 5);

    // In-place changes notify even when they change nothing.
    model->browse().setArtifactSelected(web + "/target", true);
    model->browse().clearSelection();
    model->browse().clearSelection();
    EXPECT_TRUE(model->browse().selectedArtifacts().empty());
    // Three more calls on top of 5. The target was selected already, and the second clear found
    // nothing to clear, yet each sends a signal.
    EXPECT_EQ(selection.count(), 8);
}

// A plan is worked out from the known projects, not by walking through the selection, so paths
// that are ignored, disabled or unknown simply never turn up in it.
TEST(AppModelSelection, PlanTakesEligibleSelectedArtifactsOfKnownProjects)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const Project first = nodeProject(root + "/first", 10);
    const Project second = makeProject(root + "/second",
        {Ecosystem::python},
        {makeArtifact(root + "/second/.venv", "python.dotvenv", 20),
            makeArtifact(root + "/second/__pycache__", "python.pycache", 1)});
    const Project ignored = nodeProject(root + "/ignored", 30);
    AppSettings settings = fixture.settingsWithRoot();
    settings.ignored = {{ignored.path, IgnoreEntry::Kind::project}};
    settings.disabledCategories = {RuleCategory::pythonCaches};
    const std::unique_ptr<AppModel> model = fixture.start(settings, {first, second, ignored});

    // Selected in an order unlike that of the projects, with one path of each kind that must not
    // reach the plan: a disabled category, an ignored project and a path that no project has.
    for (const std::string &path : {root + "/second/__pycache__",
             root + "/ignored/node_modules",
             root + "/second/.venv",
             root + "/first/node_modules",
             root + "/nowhere"})
        model->browse().setArtifactSelected(path, true);

    const CleanupPlan plan = model->browse().planForSelection();
    ASSERT_EQ(plan.items.size(), 2u);
    // "first" leads because the plan follows the order of the projects; its artifact was selected
    // after the one from "second".
    EXPECT_EQ(plan.items[0].artifact.path, root + "/first/node_modules");
    EXPECT_EQ(plan.items[0].projectPath, first.path);
    EXPECT_EQ(plan.items[1].artifact.path, root + "/second/.venv");
    // 10 and 20 make 30. The disabled cache would add 1 and the ignored project 30, so either one
    // slipping in would show in the sum.
    EXPECT_EQ(plan.totalBytes(), 30);
    EXPECT_EQ(model->browse().selectedArtifacts().size(), 5u) << "the selection keeps paths that count nowhere";
}

TEST(AppModelSelection, FocusedProjectIsLookedUpAmongTheKnown)
{
    ModelFixture fixture;
    const Project web = nodeProject(fixture.root() + "/web");
    const Project api = nodeProject(fixture.root() + "/api");
    const std::unique_ptr<AppModel> model = fixture.start({web, api});

    EXPECT_FALSE(model->browse().focusedProject());
    model->browse().setFocusedProjectID(api.path);
    // The lookup gives the whole project, while only its path was stored.
    EXPECT_EQ(model->browse().focusedProject(), api);
    // An identifier that matches no project is accepted and simply gives no focused project.
    model->browse().setFocusedProjectID(fixture.root() + "/nothing");
    EXPECT_FALSE(model->browse().focusedProject());

    model->browse().setFocusedProjectID(web.path);
    // This edits the settings directly. LocationsModel::ignoreProject would clear the focus as
    // well, so the stale identifier can only be tested this way.
    AppModelTestAccess::editSettings(*model, [&](AppSettings &s) {
        s.ignored.push_back({web.path, IgnoreEntry::Kind::project});
    });
    EXPECT_FALSE(model->browse().focusedProject());
    EXPECT_EQ(model->browse().focusedProjectID(), web.path) << "the identifier itself stays";
}

TEST(AppModelSelection, BytesPerLocationCompareThePathAsGiven)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    // The sizes 10, 20 and 40 make each sum show which projects were counted. "ab" is there to
    // catch a plain prefix comparison with "a", and "b" has an artifact without a size.
    const std::unique_ptr<AppModel> model = fixture.start({nodeProject(root + "/a", 10),
        nodeProject(root + "/a/inner", 20),
        nodeProject(root + "/ab", 40),
        makeProject(root + "/b", {Ecosystem::rust}, {makeArtifact(root + "/b/target", "rust.target")})});

    EXPECT_EQ(model->totals().reclaimableBytesInRoot(root), 70);
    // The project at the path itself (10) and the one inside it (20). "ab" starts with the same
    // letters but is another folder.
    EXPECT_EQ(model->totals().reclaimableBytesInRoot(root + "/a"), 30);
    // With the trailing slash the path no longer equals that of project "a", so only "a/inner"
    // counts.
    EXPECT_EQ(model->totals().reclaimableBytesInRoot(root + "/a/"), 20) << "compared unchanged, by whole components";
    // An artifact that has not been measured adds nothing, so the result is 0.
    EXPECT_EQ(model->totals().reclaimableBytesInRoot(root + "/b"), 0);
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 70);
}
