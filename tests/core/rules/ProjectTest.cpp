/*
 * Checks what a project record computes about itself and how it survives a trip through JSON. The
 * builders at the top supply the projects; tests then change fields in place, so the checks within
 * a test depend on the state left by the lines before them. The first half covers source shares,
 * sizes, rule categories and activity. The second half encodes a full project, decodes it again,
 * and separates input the decoder tolerates from input it must refuse with a reason.
 */
#include "core/rules/Project.h"

#include "core/base/FileStatJson.h"
#include "core/rules/ProjectJson.h"
#include "core/rules/RuleCatalog.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace quarnel;

namespace
{

// Fills in the fields most tests don't care about. The fixed file ID is not arbitrary, though: the
// round-trip test expects device 42 and inode 7 in the JSON.
Artifact artifact(std::string path, std::string ruleID, std::optional<ArtifactSize> size = std::nullopt)
{
    Artifact result;
    result.path = std::move(path);
    result.ruleID = std::move(ruleID);
    result.markerDir = "/p";
    result.fileID = FileID{42, 7};
    result.size = size;
    return result;
}

// The 900 and 100 bytes add up to 1000, giving shares of 0.9 and 0.1; the thresholds in the share
// test are chosen around those two values.
Project nodePythonProject()
{
    Project project;
    project.path = "/home/u/dev/app";
    project.scanRoot = "/home/u/dev";
    project.ecosystems = {Ecosystem::node, Ecosystem::python};
    project.sourceBytesByEcosystem =
        std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 900}, {Ecosystem::python, 100}};
    return project;
}

// Sets the optional fields too, so a field lost in encoding or decoding shows up as an inequality.
// The bad-input test also starts from here and needs the first artifact to have a size it can
// damage.
Project fullProject()
{
    Project project = nodePythonProject();
    project.isGitRepository = true;
    // The quarter second has an exact binary form, so the date can be compared for equality after
    // passing through text.
    project.lastModified = Date::fromReferenceSeconds(700'000'000.25);
    project.lastGitActivity = Date::fromReferenceSeconds(700'000'100);
    project.sourceBytes = 123'456;
    project.usesFlutter = true;
    project.unsupportedStacks = {UnsupportedStack::go, UnsupportedStack::terraform};
    project.artifacts = {
        artifact("/home/u/dev/app/.venv", "python.dotvenv", ArtifactSize{4096, 512, 12}),
        artifact("/home/u/dev/app/node_modules", "node.node_modules"),
    };
    // The two artifacts differ on purpose: the first has a size and a tracked count, the second
    // has neither but carries the unknown flag. Both the present and the absent form of the
    // optional fields get encoded.
    project.artifacts[0].trackedFiles = 3;
    project.artifacts[1].gitTrackingUnknown = true;
    return project;
}

} // namespace

TEST(Project, SharesAndSignificantEcosystems)
{
    using enum Ecosystem;
    Project project = nodePythonProject();
    const auto shares = project.ecosystemShares();
    // Fatal, because the shares are dereferenced from here on; they come sorted with the largest
    // first.
    ASSERT_TRUE(shares);
    ASSERT_EQ(shares->size(), 2u);
    EXPECT_EQ((*shares)[0].first, node);
    EXPECT_DOUBLE_EQ((*shares)[0].second, 0.9);
    EXPECT_EQ((*shares)[1].first, python);
    EXPECT_DOUBLE_EQ((*shares)[1].second, 0.1);

    // Python's 0.1 clears a threshold of 0.03 but not 0.2, where it moves from the significant
    // list to the minor one. In both cases the two lists together hold the project's ecosystems.
    EXPECT_EQ(project.significantEcosystems(0.03), (std::vector{node, python}));
    EXPECT_TRUE(project.minorEcosystems(0.03).empty());
    EXPECT_EQ(project.significantEcosystems(0.2), std::vector{node});
    EXPECT_EQ(project.minorEcosystems(0.2), std::vector{python});
    // An artifact of python's keeps python significant, sized or not.
    project.artifacts.push_back(artifact("/home/u/dev/app/.venv", "python.dotvenv"));
    EXPECT_EQ(project.significantEcosystems(0.2), (std::vector{node, python}));
    EXPECT_TRUE(project.minorEcosystems(0.2).empty());

    // The artifact has to go first, or it would keep python significant and the threshold checks
    // below would prove nothing. Zero and negative thresholds keep everything.
    project.artifacts.clear();
    EXPECT_EQ(project.significantEcosystems(0), (std::vector{node, python}));
    EXPECT_EQ(project.significantEcosystems(-1), (std::vector{node, python}));
    EXPECT_TRUE(project.minorEcosystems(0).empty());

    // Equal shares: declaration order decides which one is largest.
    project.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{python, 50}, {node, 50}};
    EXPECT_EQ(project.ecosystemShares()->front().first, node);
    // Both shares are 0.5, below 0.9, so just the one that counts as largest stays.
    EXPECT_EQ(project.significantEcosystems(0.9), std::vector{node});

    // The largest is kept even below the threshold; a zero share is still listed.
    project.ecosystems = {node, python, rust};
    // The split has no entry for node, which therefore gets a share of zero rather than being left
    // out. The others are 30/40 = 0.75 for python and 10/40 = 0.25 for rust.
    project.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{rust, 10}, {python, 30}};
    const auto three = project.ecosystemShares();
    ASSERT_EQ(three->size(), 3u);
    EXPECT_EQ((*three)[0].first, python);
    EXPECT_EQ((*three)[2], std::make_pair(node, 0.0));
    EXPECT_EQ(project.significantEcosystems(0.99), std::vector{python});
    // The minor list follows declaration order, not share: node comes before rust although its
    // share is smaller.
    EXPECT_EQ(project.minorEcosystems(0.99), (std::vector{node, rust}));

    // Bytes only outside the project's ecosystems, or only zeros: no shares, everything significant.
    project.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{jvm, 500}, {node, 0}};
    // The 500 jvm bytes don't count, since jvm is not among the project's ecosystems, and node
    // adds zero. With a total of zero there is nothing to divide by, so no shares are given.
    EXPECT_FALSE(project.ecosystemShares());
    EXPECT_EQ(project.significantEcosystems(0.5), (std::vector{node, python, rust}));
    // Having no split at all leads to the same answer as a split that adds up to zero: nothing is
    // called minor without evidence.
    project.sourceBytesByEcosystem.reset();
    EXPECT_FALSE(project.ecosystemShares());
    EXPECT_TRUE(project.minorEcosystems(0.5).empty());

    // A project found through an unsupported stack alone has no ecosystems, and the lists derived
    // from them must come back empty instead of failing on a missing largest entry.
    Project unsupported;
    unsupported.unsupportedStacks = {UnsupportedStack::go};
    EXPECT_TRUE(unsupported.isUnsupportedOnly());
    EXPECT_TRUE(unsupported.sortedEcosystems().empty());
    EXPECT_TRUE(unsupported.significantEcosystems(0.1).empty());
    EXPECT_TRUE(unsupported.minorEcosystems(0.1).empty());
    EXPECT_FALSE(nodePythonProject().isUnsupportedOnly());
}

TEST(Project, SizesAndCategories)
{
    Project project = nodePythonProject();
    // With no artifacts there is nothing left to measure, so the project counts as fully sized.
    EXPECT_TRUE(project.isFullySized());
    project.sourceBytes = 1000;
    // Four different situations: a sized python artifact, a sized node one, a node one not yet
    // measured, and one whose rule the catalog doesn't know. The checks below refer to them by
    // index.
    project.artifacts = {
        artifact("/p/.venv", "python.dotvenv", ArtifactSize{4000, 100, 5}),
        artifact("/p/node_modules", "node.node_modules", ArtifactSize{20000, 3000, 50}),
        artifact("/p/.next", "node.next"),
        artifact("/p/odd", "no.such-rule", ArtifactSize{7, 7, 1}),
    };
    EXPECT_FALSE(project.isFullySized());
    // Reclaimable and shared bytes are both counted. The unmeasured artifact adds nothing, while
    // the unknown rule's 7 + 7 still count, for a sum of 27114; with the sources the total is
    // 28114.
    EXPECT_EQ(project.artifactBytes(), 4000 + 100 + 20000 + 3000 + 14);
    EXPECT_EQ(project.totalBytes(), 1000 + project.artifactBytes());

    const std::set<RuleCategory> node = {RuleCategory::nodeDependencies, RuleCategory::nodeBuildCaches};
    const auto nodeArtifacts = project.artifactsIn(node);
    ASSERT_EQ(nodeArtifacts.size(), 2u);
    // Filtering keeps the order in which the project lists its artifacts, and includes the
    // unmeasured one.
    EXPECT_EQ(nodeArtifacts[0].path, "/p/node_modules");
    EXPECT_EQ(nodeArtifacts[1].path, "/p/.next");
    // Just node_modules contributes, as .next has no size yet. Shared bytes are reported apart, so
    // the 3000 are not part of this figure.
    EXPECT_EQ(project.reclaimableBytes(node), 20000);
    EXPECT_EQ(project.sharedBytes(node), 3000);
    // An empty selection means no category, not all of them.
    EXPECT_EQ(project.reclaimableBytes({}), 0);
    EXPECT_TRUE(project.artifactsIn({}).empty());
    std::set<RuleCategory> all(allRuleCategories.begin(), allRuleCategories.end());
    EXPECT_EQ(project.artifactsIn(all).size(), 3u) << "an unknown rule is in no category";

    // Eligibility: the rule's category decides, an unknown rule is never eligible, a project needs one such artifact.
    EXPECT_TRUE(isEligible(project.artifacts[1], node));
    EXPECT_FALSE(isEligible(project.artifacts[0], node));
    EXPECT_FALSE(isEligible(project.artifacts[3], all));
    EXPECT_TRUE(hasEligibleArtifact(project, node));
    EXPECT_FALSE(hasEligibleArtifact(project, {RuleCategory::rustBuildOutput}));
    EXPECT_FALSE(hasEligibleArtifact(project, {}));
    // Even with all categories selected, a project whose sole artifact has an unknown rule offers
    // nothing to clean.
    Project onlyUnknown = project;
    onlyUnknown.artifacts = {project.artifacts[3]};
    EXPECT_FALSE(hasEligibleArtifact(onlyUnknown, all));

    // Compares pointers: the artifact stores just the rule's ID and looks the rule up in the
    // catalog, which gives null for an ID it doesn't hold.
    EXPECT_EQ(project.artifacts[0].rule(), RuleCatalog::rule("python.dotvenv"));
    EXPECT_EQ(project.artifacts[3].rule(), nullptr);
    EXPECT_EQ(project.artifacts[2].reclaimableBytes(), 0);
    EXPECT_FALSE(project.artifacts[0].hasTrackedFiles());
    // An unset count and a count of zero both mean no tracked files; a positive count is needed
    // for a yes.
    project.artifacts[0].trackedFiles = 0;
    EXPECT_FALSE(project.artifacts[0].hasTrackedFiles());
    project.artifacts[0].trackedFiles = 2;
    EXPECT_TRUE(project.artifacts[0].hasTrackedFiles());

    EXPECT_EQ(project.name(), "app");
    // A trailing slash must not leave the project with an empty name.
    project.path = "/home/u/dev/app/";
    EXPECT_EQ(project.name(), "app");
}

TEST(Project, ActivityBySource)
{
    // A fixed moment passed in as now, so the outcome doesn't depend on the day the test runs.
    const Date now = Date::fromSecondsSince1970(1'700'000'000);
    const Date recent = now.addingSeconds(-86400);
    const Date old = now.addingSeconds(-100 * 86400);
    Project project;
    project.lastModified = old;
    project.lastGitActivity = recent;
    // Default settings, which judge by git activity; the second set judges by file dates. The same
    // project is then active by its day-old git date and inactive by its hundred-day-old files.
    const ActivitySettings git;
    const ActivitySettings files(7, 21, ActivitySource::fileModification);
    EXPECT_EQ(project.activityStatus(git, now), ActivityStatus::active);
    EXPECT_EQ(project.activityStatus(files, now), ActivityStatus::inactive);
    EXPECT_EQ(project.lastActivity(ActivitySource::fileModification), old);

    // Without a git date the git source falls back to the file date, here ten days old, which
    // lands in the status between active and inactive.
    project.lastGitActivity.reset();
    project.lastModified = now.addingSeconds(-10 * 86400);
    EXPECT_EQ(project.lastActivity(ActivitySource::gitActivity), project.lastModified);
    EXPECT_EQ(project.activityStatus(git, now), ActivityStatus::older);

    // With no date from either source the project counts as inactive, not as recently used.
    project.lastModified.reset();
    EXPECT_EQ(project.activityStatus(git, now), ActivityStatus::inactive);
    EXPECT_EQ(project.activityStatus(files, now), ActivityStatus::inactive);
}

TEST(ProjectJson, RoundTripKeepsEveryField)
{
    const Project project = fullProject();
    const Json json = toJson(project);
    // Dates are written as plain numbers of seconds from the reference date, fraction included.
    EXPECT_EQ(json.at("lastModified"), 700'000'000.25);
    EXPECT_EQ(json.at("ecosystems"), Json::parse(R"(["node", "python"])"));
    EXPECT_EQ(json.at("sourceBytesByEcosystem"), Json::parse(R"({"node": 900, "python": 100})"));
    EXPECT_EQ(json.at("artifacts")[0].at("size"),
        Json::parse(R"({"reclaimableBytes": 4096, "sharedBytes": 512, "itemCount": 12})"));
    EXPECT_EQ(json.at("artifacts")[0].at("fileID"), Json::parse(R"({"device": 42, "inode": 7})"));
    // An unset optional leaves its key out instead of writing null.
    EXPECT_FALSE(json.at("artifacts")[1].contains("size"));
    EXPECT_FALSE(json.at("artifacts")[1].contains("trackedFiles"));
    EXPECT_EQ(json.at("artifacts")[1].at("gitTrackingUnknown"), true);

    // Through text, as the file holds it.
    const auto reparsed = JsonRead::parse(json.dump(2));
    ASSERT_TRUE(reparsed);
    const auto decoded = decodeProject(*reparsed);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.value, project);

    // The opposite extreme, a project with little more than its two paths. Unset optionals vanish
    // from the JSON, yet empty collections and false flags are still written.
    Project bare;
    bare.path = "/x";
    bare.scanRoot = "/";
    const Json bareJson = toJson(bare);
    for (const char *absent : {"lastModified", "lastGitActivity", "sourceBytesByEcosystem"})
        EXPECT_FALSE(bareJson.contains(absent)) << absent;
    EXPECT_EQ(bareJson.at("unsupportedStacks"), Json::array());
    EXPECT_EQ(bareJson.at("usesFlutter"), false);
    EXPECT_EQ(*decodeProject(bareJson).value, bare);
}

TEST(ProjectJson, LenientReading)
{
    const auto decode = [](const char *text) {
        const auto json = JsonRead::parse(text);
        // A fatal assertion can't be used in a lambda that returns a value. Should the text fail
        // to parse, the decoder gets a null Json, so the empty optional is not dereferenced.
        EXPECT_TRUE(json) << text;
        return decodeProject(json ? *json : Json());
    };
    // Holds the six keys a record can't do without; leaving out any of them is an error in the
    // bad-input test. Other known keys fall back to defaults, and an unknown key is skipped,
    // nested content included.
    const char *minimal = R"({"path": "/p", "scanRoot": "/", "ecosystems": ["node"], "isGitRepository": false,
        "sourceBytes": 5, "artifacts": [], "unknownKey": {"deep": [1, 2]}})";
    auto decoded = decode(minimal);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_FALSE(decoded.value->usesFlutter);
    EXPECT_TRUE(decoded.value->unsupportedStacks.empty());
    EXPECT_FALSE(decoded.value->sourceBytesByEcosystem);
    EXPECT_FALSE(decoded.value->lastModified);

    // Null counts as absent for an optional key, 5.0 passes as the whole number 5, and repeated
    // names merge. Unknown names are dropped from the stacks and the split, so cobol and fortran
    // disappear without failing the record.
    decoded = decode(R"({"path": "/p", "scanRoot": "/", "ecosystems": ["node", "node"], "isGitRepository": true,
        "sourceBytes": 5.0, "artifacts": [], "usesFlutter": null, "lastModified": null, "lastGitActivity": -5.5,
        "unsupportedStacks": ["go", "cobol", "go"], "sourceBytesByEcosystem": {"node": 10, "fortran": 3}})");
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->ecosystems, std::set<Ecosystem>{Ecosystem::node});
    EXPECT_EQ(decoded.value->sourceBytes, 5);
    EXPECT_EQ(decoded.value->unsupportedStacks, std::set<UnsupportedStack>{UnsupportedStack::go});
    EXPECT_EQ(decoded.value->sourceBytesByEcosystem, (std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 10}}));
    // Negative seconds are valid and stand for a moment before the reference date.
    EXPECT_EQ(decoded.value->lastGitActivity, Date::fromReferenceSeconds(-5.5));

    decoded = decode(R"({"path": "/p", "scanRoot": "/", "ecosystems": [], "isGitRepository": false,
        "sourceBytes": 0, "artifacts": [{"path": "/p/x", "ruleID": "gone.rule", "markerDir": "/p",
        "fileID": {"device": 1, "inode": 2}, "size": null, "trackedFiles": null}]})");
    ASSERT_TRUE(decoded) << decoded.error;
    ASSERT_EQ(decoded.value->artifacts.size(), 1u);
    EXPECT_EQ(decoded.value->artifacts[0].ruleID, "gone.rule") << "dropping unknown rules is the loader's call";
    EXPECT_FALSE(decoded.value->artifacts[0].size);
    EXPECT_FALSE(decoded.value->artifacts[0].trackedFiles);
    EXPECT_FALSE(decoded.value->artifacts[0].gitTrackingUnknown);
}

// Every way a project record can be bad fails cleanly with a reason; none throws or crashes.
TEST(ProjectJson, BadInputFailsCleanly)
{
    // Built from the full project so that the nested fields the edits reach into exist.
    const Json good = toJson(fullProject());

    struct Edit {
        const char *what;
        std::function<void(Json &)> apply;
    };

    // Each edit spoils one thing in an otherwise good record. Together they mark where leniency
    // ends: a missing optional is fine, but one with the wrong type fails the whole record instead
    // of being replaced by its default.
    const Edit edits[] = {
        {"not an object",
            [](Json &j) {
                j = Json::array();
            }},
        {"path missing",
            [](Json &j) {
                j.erase("path");
            }},
        {"scanRoot missing",
            [](Json &j) {
                j.erase("scanRoot");
            }},
        {"ecosystems missing",
            [](Json &j) {
                j.erase("ecosystems");
            }},
        {"isGitRepository missing",
            [](Json &j) {
                j.erase("isGitRepository");
            }},
        {"sourceBytes missing",
            [](Json &j) {
                j.erase("sourceBytes");
            }},
        {"artifacts missing",
            [](Json &j) {
                j.erase("artifacts");
            }},
        {"path null",
            [](Json &j) {
                // Null is accepted for optional keys, but not for a required one.
                j["path"] = nullptr;
            }},
        {"path a number",
            [](Json &j) {
                j["path"] = 3;
            }},
        {"path not UTF-8",
            [](Json &j) {
                // The byte 0xff can't occur in UTF-8. The value is set in memory and doesn't pass
                // through the parser, so the decoder has to check the encoding itself.
                j["path"] = std::string("/p/\xff");
            }},
        {"artifact path not UTF-8",
            [](Json &j) {
                // A lead byte with no continuation byte after it: text cut off in the middle of a
                // character.
                j["artifacts"][0]["path"] = std::string("/\xc3");
            }},
        {"unknown ecosystem",
            [](Json &j) {
                // Stricter than for unsupported stacks, where an unknown name is merely dropped.
                j["ecosystems"].push_back("fortran");
            }},
        {"ecosystem not a string",
            [](Json &j) {
                j["ecosystems"].push_back(1);
            }},
        {"ecosystems an object",
            [](Json &j) {
                j["ecosystems"] = Json::object();
            }},
        {"isGitRepository a number",
            [](Json &j) {
                j["isGitRepository"] = 1;
            }},
        {"sourceBytes fractional",
            [](Json &j) {
                // 5.0 is accepted elsewhere because it is whole; 1.5 would have to be rounded, so
                // it is refused.
                j["sourceBytes"] = 1.5;
            }},
        {"sourceBytes too large",
            [](Json &j) {
                j["sourceBytes"] = 1e300;
            }},
        {"sourceBytes beyond int64",
            [](Json &j) {
                // This is 2 to the power 63, one more than the largest int64. It fits an unsigned
                // integer, so the decoder must check the range before converting.
                j["sourceBytes"] = 9223372036854775808ull;
            }},
        {"sourceBytes a string",
            [](Json &j) {
                j["sourceBytes"] = "5";
            }},
        {"lastModified a string",
            [](Json &j) {
                j["lastModified"] = "2024-01-01";
            }},
        {"lastModified infinite",
            [](Json &j) {
                // JSON text has no way to write infinity, so this value can be made in memory
                // alone.
                j["lastModified"] = std::numeric_limits<double>::infinity();
            }},
        {"usesFlutter a string",
            [](Json &j) {
                j["usesFlutter"] = "yes";
            }},
        {"unsupportedStacks a string",
            [](Json &j) {
                j["unsupportedStacks"] = "go";
            }},
        {"unsupportedStacks with a number",
            [](Json &j) {
                // Unknown strings are dropped from this list, but an entry that isn't a string is
                // an error.
                j["unsupportedStacks"] = Json::array({"go", 5});
            }},
        {"split an array",
            [](Json &j) {
                j["sourceBytesByEcosystem"] = Json::array();
            }},
        {"split value a string",
            [](Json &j) {
                j["sourceBytesByEcosystem"]["node"] = "900";
            }},
        {"split value for an unknown name a string",
            [](Json &j) {
                // The name would be ignored if its value were a number; the value's type is
                // checked even so.
                j["sourceBytesByEcosystem"]["cobol"] = "x";
            }},
        {"artifacts an object",
            [](Json &j) {
                j["artifacts"] = Json::object();
            }},
        {"artifact not an object",
            [](Json &j) {
                j["artifacts"][0] = "x";
            }},
        {"artifact ruleID missing",
            [](Json &j) {
                j["artifacts"][0].erase("ruleID");
            }},
        {"artifact markerDir missing",
            [](Json &j) {
                j["artifacts"][0].erase("markerDir");
            }},
        {"artifact fileID missing",
            [](Json &j) {
                j["artifacts"][0].erase("fileID");
            }},
        {"artifact fileID inode negative",
            [](Json &j) {
                j["artifacts"][0]["fileID"]["inode"] = -1;
            }},
        {"artifact size incomplete",
            [](Json &j) {
                // A size is all or nothing: null means not measured, whereas two of the three
                // numbers is an error.
                j["artifacts"][0]["size"].erase("itemCount");
            }},
        {"artifact size a number",
            [](Json &j) {
                j["artifacts"][0]["size"] = 5;
            }},
        {"artifact trackedFiles a string",
            [](Json &j) {
                j["artifacts"][0]["trackedFiles"] = "3";
            }},
        {"artifact gitTrackingUnknown a number",
            [](Json &j) {
                j["artifacts"][0]["gitTrackingUnknown"] = 0;
            }},
    };
    for (const Edit &edit : edits) {
        // A fresh copy each time, so the edits don't pile up and a failure belongs to one edit.
        Json json = good;
        edit.apply(json);
        const auto decoded = decodeProject(json);
        EXPECT_FALSE(decoded) << edit.what;
        EXPECT_FALSE(decoded.error.empty()) << edit.what;
    }
    // The control: the unedited record still decodes, so the failures above come from the edits
    // and not from the starting record.
    ASSERT_TRUE(decodeProject(good));

    // Text that never becomes JSON: the parser refuses it before the decoder runs.
    const std::string text = good.dump();
    // In turn: a record cut in half, a number too large for a double, a raw byte that isn't UTF-8,
    // an escaped low surrogate without its partner, and 300 opening brackets that are never
    // closed.
    for (const std::string &bad : {text.substr(0, text.size() / 2),
             std::string(R"({"path": "/p", "sourceBytes": 1e400})"),
             std::string("{\"path\": \"/p/\xff\"}"),
             std::string(R"({"path": "\udc80"})"),
             std::string(300, '[')}) {
        std::string error;
        EXPECT_FALSE(JsonRead::parse(bad, &error)) << bad.substr(0, 60);
        EXPECT_FALSE(error.empty());
    }
}
