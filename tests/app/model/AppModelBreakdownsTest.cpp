#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/ProjectTotals.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Scope = BreakdownScope;

std::vector<std::string> artifactPaths(const std::vector<ProjectArtifact> &pairs)
{
    std::vector<std::string> paths;
    for (const ProjectArtifact &pair : pairs)
        paths.push_back(pair.artifact->path);
    return paths;
}

std::vector<std::pair<std::string, std::int64_t>> rows(const std::vector<ProjectBytes> &rows)
{
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (const ProjectBytes &row : rows)
        result.emplace_back(row.project->path, row.bytes);
    return result;
}

} // namespace

TEST(AppModelBreakdowns, NoKnownProjectsGiveEmptyBreakdowns)
{
    ModelFixture fixture;
    AppModel model(fixture.store(), ModelFixture::services());
    for (Scope scope : {Scope::all, Scope::selection}) {
        const std::vector<ProjectArtifact> pairs = model.totals().breakdownArtifacts(scope);
        EXPECT_TRUE(pairs.empty());
        EXPECT_TRUE(model.totals().ecosystemSlices(pairs).empty());
        EXPECT_TRUE(model.totals().categorySlices(pairs).empty());
        EXPECT_TRUE(AppModelTestAccess::statusSlices(model, pairs).empty());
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

    const std::vector<ProjectArtifact> all = model->totals().breakdownArtifacts(Scope::all);
    EXPECT_EQ(artifactPaths(all),
        (std::vector<std::string>{root + "/mixed/node_modules",
            root + "/site/.next",
            root + "/site/node_modules",
            root + "/engine/target",
            root + "/ml/.venv",
            root + "/ml/__pycache__"}));
    EXPECT_EQ(all[1].project->path, site.path);

    // Unsized artifacts count 0, so python has no slice at all.
    EXPECT_EQ(model->totals().ecosystemSlices(all),
        (std::vector<BreakdownSlice<Ecosystem>>{{Ecosystem::rust, 1000}, {Ecosystem::node, 450}}));
    EXPECT_EQ(model->totals().categorySlices(all),
        (std::vector<BreakdownSlice<RuleCategory>>{{RuleCategory::rustBuildOutput, 1000},
            {RuleCategory::nodeDependencies, 400},
            {RuleCategory::nodeBuildCaches, 50}}));
    EXPECT_EQ(AppModelTestAccess::statusSlices(*model, all),
        (std::vector<BreakdownSlice<ActivityStatus>>{
            {ActivityStatus::inactive, 1000}, {ActivityStatus::active, 300}, {ActivityStatus::older, 150}}));
    EXPECT_EQ(model->totals().activitySlices(Scope::all),
        (std::vector<BreakdownSlice<ActivityStatus>>{
            {ActivityStatus::active, 300}, {ActivityStatus::older, 150}, {ActivityStatus::inactive, 1000}}));

    // The selection scope.
    model->browse().setArtifactSelected(root + "/site/.next", true);
    model->browse().setArtifactSelected(root + "/ml/.venv", true);
    const std::vector<ProjectArtifact> selected = model->totals().breakdownArtifacts(Scope::selection);
    EXPECT_EQ(artifactPaths(selected), (std::vector<std::string>{root + "/site/.next", root + "/ml/.venv"}));
    EXPECT_EQ(
        model->totals().ecosystemSlices(selected), (std::vector<BreakdownSlice<Ecosystem>>{{Ecosystem::node, 50}}));
    EXPECT_EQ(model->totals().activitySlices(Scope::selection),
        (std::vector<BreakdownSlice<ActivityStatus>>{
            {ActivityStatus::active, 0}, {ActivityStatus::older, 50}, {ActivityStatus::inactive, 0}}));
    // A project whose selected artifacts are all unsized still has its row, with 0 bytes.
    EXPECT_EQ(rows(model->totals().selectedBytesByProject()),
        (std::vector<std::pair<std::string, std::int64_t>>{{site.path, 50}, {unsized.path, 0}}));
    EXPECT_EQ(model->totals().selectedProjectCount(), 2);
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

    EXPECT_TRUE(model->totals().categorySlices(model->totals().breakdownArtifacts(Scope::all)).empty());
    EXPECT_EQ(artifactPaths(model->totals().breakdownArtifacts(Scope::all)),
        (std::vector<std::string>{root + "/engine/target"}));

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
    EXPECT_EQ(AppModelTestAccess::categoryNames({RuleCategory::unityLibrary, RuleCategory::cocoaPods}),
        (std::vector<std::string>{"cocoaPods", "unityLibrary"}));
    EXPECT_TRUE(AppModelTestAccess::categoryNames({}).empty());
}
