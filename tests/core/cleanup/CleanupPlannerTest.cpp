/*
 * Checks how a cleanup plan is put together from scanned projects and how one planned item
 * survives JSON. Hand-built projects go through both forms of CleanupPlanner::plan, one taking a
 * set of selected paths with a project list and the other a single whole project. The resulting
 * items are compared by path, order and total bytes. The paths are plain strings and nothing here
 * creates them on disk. The last test encodes an item, decodes it again, then damages the JSON one
 * piece at a time.
 */
#include "core/cleanup/CleanupPlan.h"
#include "core/cleanup/CleanupPlanJson.h"
#include "core/rules/ProjectJson.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// Takes the marker folder from the path itself: "/home/u/dev/b/.next" gives "/home/u/dev/b". The
// path needs a slash, since without one rfind finds nothing and the whole path becomes the marker
// folder.
Artifact plannedArtifact(std::string path, std::string ruleID, std::optional<std::int64_t> bytes)
{
    Artifact result;
    // Must come before the next line, which moves the path away.
    result.markerDir = path.substr(0, path.rfind('/'));
    result.path = std::move(path);
    result.ruleID = std::move(ruleID);
    // Each artifact gets the same identity, so the tests tell them apart by path.
    result.fileID = FileID{64769, 4242};
    // Without a byte count the size stays unset, which differs from a size of 0.
    if (bytes)
        result.size = ArtifactSize{*bytes, 10, 3};
    return result;
}

Project plannedProject(std::string path, std::vector<Artifact> artifacts)
{
    Project result;
    result.path = std::move(path);
    result.scanRoot = "/home/u/dev";
    result.ecosystems = {Ecosystem::node, Ecosystem::rust};
    result.artifacts = std::move(artifacts);
    return result;
}

// Keeps the plan's order, so comparing the result checks order as well as content.
std::vector<std::string> paths(const CleanupPlan &plan)
{
    std::vector<std::string> result;
    for (const CleanupItem &item : plan.items)
        result.push_back(item.artifact.path);
    return result;
}

const std::set<RuleCategory> allCategories(allRuleCategories.begin(), allRuleCategories.end());

// Two projects, B listed before A, each with artifacts of several categories; one artifact is not sized yet.
struct Fixture {
    Project b = plannedProject("/home/u/dev/b",
        {
            plannedArtifact("/home/u/dev/b/.next", "node.next", 500),
            plannedArtifact("/home/u/dev/b/node_modules", "node.node_modules", 7000),
            plannedArtifact("/home/u/dev/b/target", "rust.target", std::nullopt),
        });
    Project a = plannedProject("/home/u/dev/a",
        {
            plannedArtifact("/home/u/dev/a/node_modules", "node.node_modules", 300),
            plannedArtifact("/home/u/dev/a/target", "rust.target", 20000),
        });
    // Copies b and a, so it has to be declared after them: members are initialised in declaration
    // order.
    std::vector<Project> projects = {b, a};
};

} // namespace

TEST(CleanupPlanner, FollowsProjectOrderThenArtifactOrder)
{
    const Fixture f;
    // The selection's own order plays no part; a path that belongs to no project is ignored.
    const StringSet selected = {"/home/u/dev/a/target",
        "/home/u/dev/b/target",
        "/home/u/dev/a/node_modules",
        "/home/u/dev/b/.next",
        "/home/u/dev/c/node_modules"};

    const CleanupPlan plan = CleanupPlanner::plan(selected, f.projects, allCategories);
    EXPECT_EQ(paths(plan),
        (std::vector<std::string>{
            "/home/u/dev/b/.next", "/home/u/dev/b/target", "/home/u/dev/a/node_modules", "/home/u/dev/a/target"}));
    EXPECT_EQ(plan.items[0], (CleanupItem{f.b.artifacts[0], "/home/u/dev/b", "/home/u/dev"}));
    // Project b supplies items 0 and 1, so index 2 is the first one from a.
    EXPECT_EQ(plan.items[2], (CleanupItem{f.a.artifacts[0], "/home/u/dev/a", "/home/u/dev"}));
    // The unsized b/target is planned and counts 0.
    EXPECT_EQ(plan.totalBytes(), 500 + 300 + 20000);
    EXPECT_FALSE(plan.isEmpty());
}

TEST(CleanupPlanner, DisabledCategoriesAreLeftOutAndNotCounted)
{
    const Fixture f;
    const StringSet selected = {"/home/u/dev/b/.next", "/home/u/dev/b/node_modules", "/home/u/dev/a/target"};

    // All three paths are selected, but only node_modules belongs to the enabled category, so the
    // total is 7000 and not 27500.
    const CleanupPlan plan = CleanupPlanner::plan(selected, f.projects, {RuleCategory::nodeDependencies});
    EXPECT_EQ(paths(plan), std::vector<std::string>{"/home/u/dev/b/node_modules"});
    EXPECT_EQ(plan.totalBytes(), 7000);

    // An empty category set, selection or project list is each enough to leave the plan empty.
    EXPECT_TRUE(CleanupPlanner::plan(selected, f.projects, {}).isEmpty());
    EXPECT_TRUE(CleanupPlanner::plan({}, f.projects, allCategories).isEmpty());
    EXPECT_TRUE(CleanupPlanner::plan(selected, {}, allCategories).isEmpty());
    EXPECT_EQ(CleanupPlan{}.totalBytes(), 0);
}

TEST(CleanupPlanner, WholeProjectTakesEveryEligibleArtifact)
{
    const Fixture f;
    EXPECT_EQ(paths(CleanupPlanner::plan(f.b, allCategories)),
        (std::vector<std::string>{"/home/u/dev/b/.next", "/home/u/dev/b/node_modules", "/home/u/dev/b/target"}));
    // The Rust category is named first, yet .next still leads: the order comes from the project's
    // artifacts.
    EXPECT_EQ(paths(CleanupPlanner::plan(f.b, {RuleCategory::rustBuildOutput, RuleCategory::nodeBuildCaches})),
        (std::vector<std::string>{"/home/u/dev/b/.next", "/home/u/dev/b/target"}));
    // 500 + 7000, with the unsized target adding 0.
    EXPECT_EQ(CleanupPlanner::plan(f.b, allCategories).totalBytes(), 7500);

    // Only disabled categories, no artifacts at all, or a rule id outside the catalog: nothing to plan.
    EXPECT_TRUE(CleanupPlanner::plan(f.b, {RuleCategory::unityLibrary}).isEmpty());
    EXPECT_TRUE(CleanupPlanner::plan(plannedProject("/home/u/dev/empty", {}), allCategories).isEmpty());
    EXPECT_TRUE(CleanupPlanner::plan(
        plannedProject("/home/u/dev/old", {plannedArtifact("/home/u/dev/old/x", "gone.rule", 1)}), allCategories)
                    .isEmpty());
}

TEST(CleanupItem, JsonRoundTripAndRequiredKeys)
{
    Artifact sized = plannedArtifact("/home/u/dev/a/node_modules", "node.node_modules", 300);
    sized.trackedFiles = 2;
    sized.gitTrackingUnknown = true;
    const CleanupItem item{sized, "/home/u/dev/a", "/home/u/dev"};

    const Json json = toJson(item);
    EXPECT_EQ(json.at("projectPath"), "/home/u/dev/a");
    EXPECT_EQ(json.at("scanRoot"), "/home/u/dev");
    EXPECT_EQ(json.at("artifact"), toJson(sized));
    const Decoded<CleanupItem> decoded = decodeCleanupItem(json);
    // Stops the test here on failure, because the next line dereferences the decoded value.
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.value, item);

    for (const char *key : {"artifact", "projectPath", "scanRoot"}) {
        // A fresh copy for each key, so that just one key is wrong at a time.
        Json missing = json;
        missing.erase(key);
        EXPECT_FALSE(decodeCleanupItem(missing)) << key;
        Json null = json;
        // A key that is present but null must be refused just like a missing one.
        null[key] = nullptr;
        EXPECT_FALSE(decodeCleanupItem(null)) << key;
    }
    // The item's own keys are all present here; the fault inside the nested artifact must fail the
    // whole item.
    Json badArtifact = json;
    badArtifact["artifact"].erase("fileID");
    EXPECT_FALSE(decodeCleanupItem(badArtifact));
    EXPECT_FALSE(decodeCleanupItem(Json::array()));
}
