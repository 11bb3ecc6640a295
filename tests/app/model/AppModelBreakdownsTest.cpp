/*
 * Checks the figures an AppModel derives from its known projects and its selection: slices by
 * ecosystem, category and activity, shares by project and footprints by category. They are read
 * through `model.totals()` and compared with literal numbers, or with sums that two helpers work
 * out again from the artifacts. Breakdowns are handed out as shared pointers and kept, so equal
 * pointers prove reuse, while calling a helper after a change proves that a stale breakdown was
 * replaced. The longer tests change one model step by step, so a step starts from the state the
 * former one left.
 */
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/ProjectTotals.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Scope = BreakdownScope;

// Keeps the order and any repeats, so comparing the result also checks the order in which the
// artifacts were walked.
std::vector<std::string> artifactPaths(const std::vector<ProjectArtifact> &pairs)
{
    std::vector<std::string> paths;
    for (const ProjectArtifact &pair : pairs)
        paths.push_back(pair.artifact->path);
    return paths;
}

// The kept breakdown of every artifact against one made again from the artifacts themselves.
void expectKeptBreakdownCurrent(const AppModel &model, const char *after)
{
    // The helper is called many times from one test; the trace names the step at which a check
    // failed.
    SCOPED_TRACE(after);
    // The pairs point into the model's own projects, so they hold only until the model changes.
    // Nothing here changes it between taking them and reading them.
    const std::vector<ProjectArtifact> pairs = AppModelTestAccess::breakdownArtifacts(model, Scope::all);
    const std::shared_ptr<const Breakdown> kept = model.totals().breakdown(Scope::all);
    EXPECT_EQ(kept->ecosystems, AppModelTestAccess::ecosystemSlices(model, pairs));
    EXPECT_EQ(kept->categories, AppModelTestAccess::categorySlices(model, pairs));
    std::int64_t bytes = 0;
    std::vector<Breakdown::ProjectShare> shares;
    const std::vector<Project> &known = model.locations().knownProjects();
    for (const ProjectArtifact &pair : pairs) {
        bytes += pair.artifact->reclaimableBytes();
        // A share's index is the project's position in `knownProjects()`, found by subtracting
        // pointers. That works only because the pairs point into that very vector: the first
        // project gives 0, the third gives 2.
        const auto index = static_cast<std::size_t>(pair.project - known.data());
        // The artifacts of one project stand next to each other, so a new index opens a share and
        // later pairs add to it. An unsized artifact still opens one, with 0 bytes.
        if (shares.empty() || shares.back().index != index)
            shares.push_back({index, 0});
        shares.back().bytes += pair.artifact->reclaimableBytes();
    }
    EXPECT_EQ(kept->bytes, bytes);
    EXPECT_EQ(model.totals().totalReclaimableBytes(), bytes);
    EXPECT_EQ(kept->shares, shares);
    // Projects whose share is 0 bytes are left out of the count: shares of 300, 150, 1000 and 0
    // make 3 projects, not 4.
    EXPECT_EQ(kept->projects, std::ranges::count_if(shares, [](const Breakdown::ProjectShare &share) {
        return share.bytes > 0;
    }));
}

// The kept breakdown of the selection, and what is read from it, against the selected artifacts themselves and the
// plan a cleanup would take.
void expectKeptSelectionCurrent(const AppModel &model, const char *after)
{
    SCOPED_TRACE(after);
    const std::vector<ProjectArtifact> pairs = AppModelTestAccess::breakdownArtifacts(model, Scope::selection);
    const std::shared_ptr<const Breakdown> kept = model.totals().breakdown(Scope::selection);
    // The plan is the yardstick for count and bytes, so the figures shown for a selection cannot
    // drift from what a cleanup would move.
    const CleanupPlan plan = model.browse().planForSelection();
    EXPECT_EQ(kept->artifacts, static_cast<std::int64_t>(plan.items.size()));
    EXPECT_EQ(kept->bytes, plan.totalBytes());
    EXPECT_EQ(kept->ecosystems, AppModelTestAccess::ecosystemSlices(model, pairs));
    EXPECT_EQ(kept->categories, AppModelTestAccess::categorySlices(model, pairs));
    std::vector<std::pair<const Project *, std::int64_t>> byProject;
    for (const ProjectArtifact &pair : pairs) {
        if (byProject.empty() || byProject.back().first != pair.project)
            byProject.emplace_back(pair.project, 0);
        byProject.back().second += pair.artifact->reclaimableBytes();
    }
    // This count includes projects whose selected artifacts are all unsized, unlike
    // `Breakdown::projects`, which leaves out those with 0 bytes.
    EXPECT_EQ(model.totals().selectedProjectCount(), static_cast<std::int64_t>(byProject.size()));
    // The sort has to be stable: projects with equal sums keep their known order, and an ordinary
    // sort could swap them and fail the comparison below.
    std::ranges::stable_sort(byProject, [](const auto &a, const auto &b) {
        return a.second > b.second;
    });
    std::vector<std::pair<const Project *, std::int64_t>> rows;
    for (const ProjectBytes &row : model.totals().selectedBytesByProject())
        rows.emplace_back(row.project, row.bytes);
    EXPECT_EQ(rows, byProject);
}

// Replaces the project pointers with paths, so rows can be compared with literals and read in a
// failure message.
std::vector<std::pair<std::string, std::int64_t>> rows(const std::vector<ProjectBytes> &rows)
{
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (const ProjectBytes &row : rows)
        result.emplace_back(row.project->path, row.bytes);
    return result;
}

// A sized version replaces its project in place, as a scan's batch does.
void applyInPlace(AppModel &model, const Project &sized)
{
    StringMap<Project> batch;
    batch.emplace(sized.path, sized);
    // Maps each path to its position in the current list, such as engine to 1 in web, engine, api.
    // It is built anew at every call, since positions from before a list change could point at
    // another project.
    StringMap<std::size_t> index;
    for (std::size_t i = 0; i < AppModelTestAccess::projects(model).size(); ++i)
        index.emplace(AppModelTestAccess::projects(model)[i].path, i);
    AppModelTestAccess::applySizedProjects(model, batch, index);
}

} // namespace

TEST(AppModelBreakdowns, NoKnownProjectsGiveEmptyBreakdowns)
{
    ModelFixture fixture;
    AppModel model(fixture.store(), ModelFixture::services());
    for (Scope scope : {Scope::all, Scope::selection}) {
        const std::vector<ProjectArtifact> pairs = AppModelTestAccess::breakdownArtifacts(model, scope);
        EXPECT_TRUE(pairs.empty());
        EXPECT_TRUE(AppModelTestAccess::ecosystemSlices(model, pairs).empty());
        EXPECT_TRUE(AppModelTestAccess::categorySlices(model, pairs).empty());
        EXPECT_TRUE(AppModelTestAccess::statusSlices(model, pairs).empty());
        // `activitySlices` reports the three statuses even at 0 bytes and in a fixed order, while
        // the slice lists above drop what is empty.
        EXPECT_EQ(model.totals().activitySlices(scope),
            (std::vector<BreakdownSlice<ActivityStatus>>{
                {ActivityStatus::active, 0}, {ActivityStatus::older, 0}, {ActivityStatus::inactive, 0}}));
    }
    EXPECT_TRUE(model.totals().ruleFootprints().empty());
    EXPECT_TRUE(model.totals().selectedBytesByProject().empty());
    EXPECT_EQ(model.totals().selectedProjectCount(), 0);
}

TEST(AppModelBreakdowns, SlicesByTheRuleOfEachArtifact)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    // A node and python project whose only artifact is node_modules counts for node alone.
    const Project mixed = makeProject(root + "/mixed",
        {Ecosystem::node, Ecosystem::python},
        {makeArtifact(root + "/mixed/node_modules", "node.node_modules", 300)},
        2);
    // The last argument is the days since the project was active. Here 2 days count as active, 10
    // as older and 100 as inactive, which gives the 300, 150 and 1000 bytes expected below.
    const Project site = makeProject(root + "/site",
        {Ecosystem::node},
        {makeArtifact(root + "/site/.next", "node.next", 50),
            makeArtifact(root + "/site/node_modules", "node.node_modules", 100)},
        10);
    const Project engine = makeProject(
        root + "/engine", {Ecosystem::rust}, {makeArtifact(root + "/engine/target", "rust.target", 1000)}, 100);
    const Project unsized = makeProject(root + "/ml",
        {Ecosystem::python},
        {makeArtifact(root + "/ml/.venv", "python.dotvenv"), makeArtifact(root + "/ml/__pycache__", "python.pycache")});
    const std::unique_ptr<AppModel> model = fixture.start({mixed, site, engine, unsized});

    const std::vector<ProjectArtifact> all = AppModelTestAccess::breakdownArtifacts(*model, Scope::all);
    EXPECT_EQ(artifactPaths(all),
        (std::vector<std::string>{root + "/mixed/node_modules",
            root + "/site/.next",
            root + "/site/node_modules",
            root + "/engine/target",
            root + "/ml/.venv",
            root + "/ml/__pycache__"}));
    EXPECT_EQ(all[1].project->path, site.path);

    // Unsized artifacts count 0, so python has no slice at all.
    EXPECT_EQ(AppModelTestAccess::ecosystemSlices(*model, all),
        (std::vector<BreakdownSlice<Ecosystem>>{{Ecosystem::rust, 1000}, {Ecosystem::node, 450}}));
    // Node's 450 bytes split by rule: 300 + 100 for the two node_modules folders and 50 for .next.
    // The largest slice comes first.
    EXPECT_EQ(AppModelTestAccess::categorySlices(*model, all),
        (std::vector<BreakdownSlice<RuleCategory>>{{RuleCategory::rustBuildOutput, 1000},
            {RuleCategory::nodeDependencies, 400},
            {RuleCategory::nodeBuildCaches, 50}}));
    // `statusSlices` orders by bytes, whereas `activitySlices` below keeps active, older,
    // inactive: the same three numbers in two orders.
    EXPECT_EQ(AppModelTestAccess::statusSlices(*model, all),
        (std::vector<BreakdownSlice<ActivityStatus>>{
            {ActivityStatus::inactive, 1000}, {ActivityStatus::active, 300}, {ActivityStatus::older, 150}}));
    EXPECT_EQ(model->totals().activitySlices(Scope::all),
        (std::vector<BreakdownSlice<ActivityStatus>>{
            {ActivityStatus::active, 300}, {ActivityStatus::older, 150}, {ActivityStatus::inactive, 1000}}));

    // The same in one walk: the ml project holds eligible artifacts, but no bytes.
    const std::shared_ptr<const Breakdown> breakdown = model->totals().breakdown(Scope::all);
    // The sum of 300, 150 and 1000; the two unsized artifacts of ml add nothing.
    EXPECT_EQ(breakdown->bytes, 1450);
    EXPECT_EQ(breakdown->projects, 3);
    EXPECT_EQ(breakdown->ecosystems, AppModelTestAccess::ecosystemSlices(*model, all));
    EXPECT_EQ(breakdown->categories, AppModelTestAccess::categorySlices(*model, all));
    // The first number is the position among the known projects. Site, at 1, has 50 + 100 = 150
    // bytes, and ml, at 3, keeps a share of 0 although `projects` does not count it.
    EXPECT_EQ(breakdown->shares, (std::vector<Breakdown::ProjectShare>{{0, 300}, {1, 150}, {2, 1000}, {3, 0}}));

    // The selection scope.
    model->browse().setArtifactSelected(root + "/site/.next", true);
    model->browse().setArtifactSelected(root + "/ml/.venv", true);
    const std::shared_ptr<const Breakdown> ofSelection = model->totals().breakdown(Scope::selection);
    EXPECT_EQ(ofSelection->bytes, 50);
    EXPECT_EQ(ofSelection->projects, 1);
    // Positions still refer to the known projects and not to the selected ones, so site is 1 and
    // ml is 3 here too.
    EXPECT_EQ(ofSelection->shares, (std::vector<Breakdown::ProjectShare>{{1, 50}, {3, 0}}));
    // The selection leaves the breakdown of every artifact as it was.
    EXPECT_EQ(model->totals().breakdown(Scope::all), breakdown);
    const std::vector<ProjectArtifact> selected = AppModelTestAccess::breakdownArtifacts(*model, Scope::selection);
    EXPECT_EQ(artifactPaths(selected), (std::vector<std::string>{root + "/site/.next", root + "/ml/.venv"}));
    EXPECT_EQ(AppModelTestAccess::ecosystemSlices(*model, selected),
        (std::vector<BreakdownSlice<Ecosystem>>{{Ecosystem::node, 50}}));
    EXPECT_EQ(model->totals().activitySlices(Scope::selection),
        (std::vector<BreakdownSlice<ActivityStatus>>{
            {ActivityStatus::active, 0}, {ActivityStatus::older, 50}, {ActivityStatus::inactive, 0}}));
    // A project whose selected artifacts are all unsized still has its row, with 0 bytes.
    EXPECT_EQ(rows(model->totals().selectedBytesByProject()),
        (std::vector<std::pair<std::string, std::int64_t>>{{site.path, 50}, {unsized.path, 0}}));
    EXPECT_EQ(model->totals().selectedProjectCount(), 2);
}

TEST(AppModelBreakdowns, TheKeptBreakdownIsSharedUntilTheProjectsOrTheCategoriesChange)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    // The ecosystem follows the rule and the folder follows the name, so "engine" has to be paired
    // with "rust.target" to get a path that fits its rule.
    const auto project = [&](const std::string &name, const std::string &ruleID, std::int64_t bytes) {
        const std::string folder = name == "engine" ? "target" : "node_modules";
        return makeProject(root + "/" + name,
            {ruleID == "rust.target" ? Ecosystem::rust : Ecosystem::node},
            {makeArtifact(root + "/" + name + "/" + folder, ruleID, bytes)});
    };
    const Project web = project("web", "node.node_modules", 100);
    const Project engine = project("engine", "rust.target", 1000);
    const Project api = project("api", "node.node_modules", 10);
    const std::unique_ptr<AppModel> model = fixture.start({web, engine, api});
    expectKeptBreakdownCurrent(*model, "the start");

    // Asked again with nothing changed: the same breakdown, made once for every view.
    const std::shared_ptr<const Breakdown> first = model->totals().breakdown(Scope::all);
    // Comparing shared pointers tests identity: a breakdown that was built again with equal
    // contents would fail here.
    EXPECT_EQ(model->totals().breakdown(Scope::all), first);
    model->browse().setArtifactSelected(web.artifacts[0].path, true);
    EXPECT_EQ(model->totals().breakdown(Scope::all), first);

    // An equal list in place of the projects changes nothing the breakdown says.
    AppModelTestAccess::setProjects(*model, {web, engine, api});
    // Only the contents are checked, not the pointer, so the model is free to rebuild the
    // breakdown for an equal list.
    expectKeptBreakdownCurrent(*model, "an equal list");

    // A sized version replacing its project in place, as a scan's batch does.
    Project sized = engine;
    // Reaching through `size` needs an artifact that has one; engine was made with 1000 bytes. The
    // same line on an unsized artifact would be undefined behaviour.
    sized.artifacts[0].size->reclaimableBytes = 4000;
    applyInPlace(*model, sized);
    // Makes sure the new version really took position 1. Otherwise the helper would compare two
    // figures from the old project and pass.
    ASSERT_EQ(AppModelTestAccess::projects(*model)[1], sized);
    expectKeptBreakdownCurrent(*model, "a sized project in place");
    // Web's 100, engine's new 4000 and api's 10.
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 4110);

    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories = {RuleCategory::nodeDependencies};
    });
    expectKeptBreakdownCurrent(*model, "a disabled category");
    // Web and api hold only node dependencies, so disabling that category takes 110 from 4110.
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 4000);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories.clear();
    });
    expectKeptBreakdownCurrent(*model, "the category enabled again");

    // A cleanup takes its artifact out of its project in place.
    AppModelTestAccess::forgetMovedArtifacts(*model, {web.artifacts[0]});
    expectKeptBreakdownCurrent(*model, "a cleanup");
    // The cleanup took web's 100 bytes out of 4110, while the emptied project stays at its
    // position. That is why engine is still at index 1 for the next step.
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 4010);

    model->locations().ignoreProject(AppModelTestAccess::projects(*model)[1]);
    expectKeptBreakdownCurrent(*model, "an ignored project");
    // Ignoring engine removes its 4000 bytes as well, which leaves api's 10.
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 10);

    AppModelTestAccess::setProjects(*model, {engine, web});
    expectKeptBreakdownCurrent(*model, "other projects");
    model->locations().removeScanRoot(root);
    expectKeptBreakdownCurrent(*model, "the location removed");
    // Both projects lie under the removed root, so neither counts as known any longer.
    EXPECT_EQ(model->totals().totalReclaimableBytes(), 0);
}

TEST(AppModelBreakdowns, TheSelectionsBreakdownIsKeptUntilTheSelectionTheProjectsOrTheCategoriesChange)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    // Two artifacts, so that checking one of them differs from checking the whole project.
    const Project web = makeProject(root + "/web",
        {Ecosystem::node},
        {makeArtifact(root + "/web/.next", "node.next", 50),
            makeArtifact(root + "/web/node_modules", "node.node_modules", 100)});
    const Project engine =
        makeProject(root + "/engine", {Ecosystem::rust}, {makeArtifact(root + "/engine/target", "rust.target", 1000)});
    // It has no size: checking it adds a project row but no bytes.
    const Project ml =
        makeProject(root + "/ml", {Ecosystem::python}, {makeArtifact(root + "/ml/.venv", "python.dotvenv")});
    const std::unique_ptr<AppModel> model = fixture.start({web, engine, ml});
    BrowseModel &browse = model->browse();
    expectKeptSelectionCurrent(*model, "nothing selected");
    EXPECT_EQ(model->totals().breakdown(Scope::selection)->artifacts, 0);

    browse.setArtifactSelected(web.artifacts[1].path, true);
    expectKeptSelectionCurrent(*model, "one artifact checked");
    const std::shared_ptr<const Breakdown> first = model->totals().breakdown(Scope::selection);
    EXPECT_EQ(model->totals().breakdown(Scope::selection), first);
    // The focus and the filters are not the selection.
    browse.setFocusedProjectID(engine.path);
    browse.setSearchText("web");
    EXPECT_EQ(model->totals().breakdown(Scope::selection), first);

    // Every kind of change of the selection, each as the window makes it.
    browse.toggleProjectSelection(web);
    expectKeptSelectionCurrent(*model, "a project checked whole");
    browse.toggleProjectSelection(engine);
    browse.setArtifactSelected(ml.artifacts[0].path, true);
    expectKeptSelectionCurrent(*model, "three projects checked, one unsized");
    browse.toggleProjectSelection(web);
    expectKeptSelectionCurrent(*model, "a project unchecked whole");
    // Paths that are not artifacts of known projects count nowhere.
    browse.setArtifactSelected(root + "/gone/node_modules", true);
    expectKeptSelectionCurrent(*model, "an unknown path checked");
    AppModelTestAccess::setSelectedArtifacts(*model, {web.artifacts[0].path, engine.artifacts[0].path});
    expectKeptSelectionCurrent(*model, "a selection assigned");

    // The projects and the categories change under the same selection.
    Project sized = engine;
    sized.artifacts[0].size->reclaimableBytes = 4000;
    applyInPlace(*model, sized);
    expectKeptSelectionCurrent(*model, "a sized project in place");
    // The .next folder gives 50 and the resized target 4000. The selection holds paths, so it
    // still covers engine after the project object was replaced.
    EXPECT_EQ(model->totals().breakdown(Scope::selection)->bytes, 4050);
    AppModelTestAccess::editSettings(*model, [](AppSettings &settings) {
        settings.disabledCategories = {RuleCategory::rustBuildOutput};
    });
    expectKeptSelectionCurrent(*model, "a disabled category");
    // Web is gone from the list and the rust category is still disabled, so neither of the two
    // assigned paths counts any more.
    AppModelTestAccess::setProjects(*model, {engine, ml});
    expectKeptSelectionCurrent(*model, "other projects");

    browse.clearSelection();
    expectKeptSelectionCurrent(*model, "the selection cleared");
}

TEST(AppModelBreakdowns, ProjectRowsWithEqualBytesKeepTheKnownOrder)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const auto project = [&](const std::string &name, std::int64_t bytes) {
        return makeProject(root + "/" + name,
            {Ecosystem::node},
            {makeArtifact(root + "/" + name + "/node_modules", "node.node_modules", bytes)});
    };
    // The known order is neither alphabetical nor the order in which the artifacts are selected
    // below, so a tie broken by name or by selection would show in the result.
    const std::unique_ptr<AppModel> model =
        fixture.start({project("zeta", 10), project("alpha", 30), project("mid", 10), project("beta", 10)});
    for (const char *name : {"beta", "zeta", "alpha", "mid"})
        model->browse().setArtifactSelected(root + "/" + name + "/node_modules", true);

    EXPECT_EQ(rows(model->totals().selectedBytesByProject()),
        (std::vector<std::pair<std::string, std::int64_t>>{
            {root + "/alpha", 30}, {root + "/zeta", 10}, {root + "/mid", 10}, {root + "/beta", 10}}));
}

TEST(AppModelBreakdowns, DisabledCategoriesKeepTheirFootprints)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    // Two artifacts of one category in one project count once in its project count.
    const Project monorepo = makeProject(root + "/mono",
        {Ecosystem::node},
        {makeArtifact(root + "/mono/apps/a/node_modules", "node.node_modules", 100),
            makeArtifact(root + "/mono/node_modules", "node.node_modules", 200)});
    const Project engine =
        makeProject(root + "/engine", {Ecosystem::rust}, {makeArtifact(root + "/engine/target", "rust.target")});
    const Project web = makeProject(
        root + "/web", {Ecosystem::node}, {makeArtifact(root + "/web/node_modules", "node.node_modules", 5)});
    AppSettings settings = fixture.settingsWithRoot();
    settings.disabledCategories = {RuleCategory::nodeDependencies};
    const std::unique_ptr<AppModel> model = fixture.start(settings, {monorepo, engine, web});

    // Only the rust artifact is left, and it has no size. The category therefore gets no slice,
    // although the artifact itself is still listed.
    EXPECT_TRUE(
        AppModelTestAccess::categorySlices(*model, AppModelTestAccess::breakdownArtifacts(*model, Scope::all)).empty());
    EXPECT_EQ(artifactPaths(AppModelTestAccess::breakdownArtifacts(*model, Scope::all)),
        (std::vector<std::string>{root + "/engine/target"}));

    // Footprints pay no heed to disabled categories: 100 + 200 + 5 = 305 bytes in 2 projects. The
    // unsized target counts its project too, with 0 bytes.
    const std::map<RuleCategory, RuleFootprint> footprints = model->totals().ruleFootprints();
    EXPECT_EQ(footprints,
        (std::map<RuleCategory, RuleFootprint>{
            {RuleCategory::nodeDependencies, {305, 2}}, {RuleCategory::rustBuildOutput, {0, 1}}}));

    // A selected artifact of a disabled category counts nowhere.
    model->browse().setArtifactSelected(root + "/web/node_modules", true);
    EXPECT_EQ(model->totals().selectedProjectCount(), 0);
    EXPECT_TRUE(model->totals().selectedBytesByProject().empty());
}

TEST(AppModelBreakdowns, SliceBuildersAndCategoryNames)
{
    // Covers a tie, a zero and a negative sum. The entries with 0 and -1 get no slice, and the two
    // with 5 come out as nodeDependencies before phpCaches.
    const std::map<RuleCategory, std::int64_t> bytes = {
        {RuleCategory::nodeDependencies, 5},
        {RuleCategory::pythonCaches, 0},
        {RuleCategory::rustBuildOutput, 9},
        {RuleCategory::cocoaPods, -1},
        {RuleCategory::phpCaches, 5},
    };
    EXPECT_EQ(AppModelTestAccess::breakdownSlices(bytes),
        (std::vector<BreakdownSlice<RuleCategory>>{
            {RuleCategory::rustBuildOutput, 9}, {RuleCategory::nodeDependencies, 5}, {RuleCategory::phpCaches, 5}}));
    // The names come out in alphabetical order, although unityLibrary is passed first.
    EXPECT_EQ(AppModelTestAccess::categoryNames({RuleCategory::unityLibrary, RuleCategory::cocoaPods}),
        (std::vector<std::string>{"cocoaPods", "unityLibrary"}));
    EXPECT_TRUE(AppModelTestAccess::categoryNames({}).empty());
}
