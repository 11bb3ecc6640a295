/*
 * Checks how RulesArrangement::make turns the last scan's footprints, the switched-off categories,
 * a search text and the found-only setting into the lists that a rules pane shows. One table
 * compares both ecosystem sections, the second section's header and the no-results flag; another
 * compares the categories that match a search. Plain tests at the end cover the count of
 * categories switched on and the trimming of the search text. No widget or model is needed, as
 * each case is a call with plain values.
 */
#include "app/settings/RulesArrangement.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

using Footprints = std::map<RuleCategory, RuleFootprint>;

const std::vector<Ecosystem> everyEcosystem(allEcosystems.begin(), allEcosystems.end());

// Takes the list by value and erases in place, so everyEcosystem stays whole and the remaining
// entries keep their order, which the vector comparison checks.
std::vector<Ecosystem> without(std::vector<Ecosystem> ecosystems, const std::vector<Ecosystem> &removed)
{
    std::erase_if(ecosystems, [&](Ecosystem e) {
        return std::ranges::find(removed, e) != removed.end();
    });
    return ecosystems;
}

// Each row: the footprints of the last scan, the search text, the found-only setting, and what the pane lists.
struct ArrangementCase {
    // GoogleTest uses this as the test's name suffix, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char *name;
    Footprints footprints;
    const char *query;
    bool onlyFound;
    std::vector<Ecosystem> found;
    std::vector<Ecosystem> other;
    // Follows the footprints alone: "Ecosystems" while there are none, the not-found wording
    // otherwise, even in rows whose second list is empty.
    const char *otherHeader;
    bool noResults;
};

class RulesArrangementTable : public testing::TestWithParam<ArrangementCase>
{
};

TEST_P(RulesArrangementTable, ListsTheEcosystemsInTheirSections)
{
    const ArrangementCase &row = GetParam();
    const RulesArrangement arrangement =
        RulesArrangement::make(row.footprints, {}, QString::fromUtf8(row.query), row.onlyFound);
    EXPECT_EQ(arrangement.found, row.found);
    EXPECT_EQ(arrangement.other, row.other);
    EXPECT_EQ(arrangement.otherHeader(), QString::fromUtf8(row.otherHeader));
    EXPECT_EQ(arrangement.showsNoResults(), row.noResults);
    // Needs no column of its own: it follows the footprints and not the search, so it stays true
    // in nothingMatchesAfterAScan, where both lists are empty.
    EXPECT_EQ(arrangement.foundSomething, !row.footprints.empty());
}

const Footprints onlyNodeModules{{RuleCategory::nodeDependencies, RuleFootprint{5'000'000, 2}}};
// The two dotnet categories add up to 60 + 40 = 100, the same as Node's single one. Ordering by
// the largest category instead of the sum would put Node first.
const Footprints dotnetAndNodeEqual{{RuleCategory::nodeBuildCaches, RuleFootprint{100, 1}},
    {RuleCategory::dotnetIDEState, RuleFootprint{60, 1}},
    {RuleCategory::dotnetBuildOutput, RuleFootprint{40, 1}}};
const Footprints threeFound{{RuleCategory::pythonCaches, RuleFootprint{10, 1}},
    {RuleCategory::rustBuildOutput, RuleFootprint{900, 1}},
    {RuleCategory::unityLibrary, RuleFootprint{0, 1}}};

INSTANTIATE_TEST_SUITE_P(Arrangements,
    RulesArrangementTable,
    testing::Values(ArrangementCase{"noScan", {}, "", false, {}, everyEcosystem, "Ecosystems", false},
        // The found-only setting means nothing before a scan found something.
        ArrangementCase{"noScanOnlyFound", {}, "", true, {}, everyEcosystem, "Ecosystems", false},
        ArrangementCase{"oneFound",
            onlyNodeModules,
            "",
            false,
            {Ecosystem::node},
            without(everyEcosystem, {Ecosystem::node}),
            "Not Found in Your Projects",
            false},
        ArrangementCase{
            "oneFoundOnlyFound", onlyNodeModules, "", true, {Ecosystem::node}, {}, "Not Found in Your Projects", false},
        ArrangementCase{"equalSumsKeepEcosystemOrder",
            dotnetAndNodeEqual,
            "",
            true,
            {Ecosystem::dotnet, Ecosystem::node},
            {},
            "Not Found in Your Projects",
            false},
        // A found category of zero bytes still makes its ecosystem found, after the larger ones.
        ArrangementCase{"largestFirst",
            threeFound,
            "",
            true,
            {Ecosystem::rust, Ecosystem::python, Ecosystem::unity},
            {},
            "Not Found in Your Projects",
            false},
        ArrangementCase{"spacesOnlyIsEmpty", {}, " \t  ", false, {}, everyEcosystem, "Ecosystems", false},
        ArrangementCase{"ecosystemName", {}, "python", false, {}, {Ecosystem::python}, "Ecosystems", false},
        ArrangementCase{"folderPath",
            onlyNodeModules,
            "node_modules",
            false,
            {Ecosystem::node},
            {},
            "Not Found in Your Projects",
            false},
        ArrangementCase{"nothingMatches", {}, "zzqx", false, {}, {}, "Ecosystems", true},
        ArrangementCase{
            "nothingMatchesAfterAScan", onlyNodeModules, "zzqx", false, {}, {}, "Not Found in Your Projects", true},
        // Only ecosystems that were not found match while only found ones are shown: an empty list, no placeholder.
        ArrangementCase{
            "onlyUnfoundMatch", onlyNodeModules, "Cargo", true, {}, {}, "Not Found in Your Projects", false}),
    [](const testing::TestParamInfo<ArrangementCase> &info) {
        return std::string(info.param.name);
    });

// Each row: a search text and the matching categories of the ecosystems it leaves.
struct QueryCase {
    const char *name;
    const char *query;
    // The whole map is compared, so an ecosystem without a match must be absent, not present with
    // an empty list, and the order inside each list counts.
    std::map<Ecosystem, std::vector<RuleCategory>> matching;
};

class RulesQueryTable : public testing::TestWithParam<QueryCase>
{
};

TEST_P(RulesQueryTable, MatchesNamesTitlesSummariesAndFolders)
{
    const QueryCase &row = GetParam();
    // With no footprints and nothing switched off, the search text alone decides the result. The
    // row with an accented letter needs the decoding from UTF-8.
    EXPECT_EQ(RulesArrangement::make({}, {}, QString::fromUtf8(row.query), false).matching, row.matching);
}

INSTANTIATE_TEST_SUITE_P(Queries,
    RulesQueryTable,
    testing::Values(
        // The ecosystem's name keeps all its categories.
        QueryCase{"ecosystemName",
            "python",
            {{Ecosystem::python, {RuleCategory::pythonVirtualEnvs, RuleCategory::pythonCaches}}}},
        QueryCase{"folderOnly", "node_modules", {{Ecosystem::node, {RuleCategory::nodeDependencies}}}},
        // Case and diacritics do not count; surrounding spaces are trimmed.
        QueryCase{"caseAndDiacritics", "  CÓCOAPODS ", {{Ecosystem::apple, {RuleCategory::cocoaPods}}}},
        QueryCase{"summaryWord", "vendor/bundle", {{Ecosystem::ruby, {RuleCategory::rubyGems}}}},
        QueryCase{"nestedFolderPath", ".dart_tool", {{Ecosystem::dart, {RuleCategory::dartToolState}}}},
        QueryCase{"titleWord", "Unity Library", {{Ecosystem::unity, {RuleCategory::unityLibrary}}}}),
    [](const testing::TestParamInfo<QueryCase> &info) {
        return std::string(info.param.name);
    });

TEST(RulesArrangement, CountsCategoriesNotRules)
{
    // With nothing switched off the count is 18. Two categories of different ecosystems switched
    // off leave 18 - 2 = 16, while the total stays 18.
    EXPECT_EQ(RulesArrangement::make({}, {}, QString(), false).rulesOn, 18);
    const RulesArrangement arrangement =
        RulesArrangement::make({}, {RuleCategory::phpCaches, RuleCategory::cocoaPods}, QString(), false);
    EXPECT_EQ(arrangement.rulesOn, 16);
    EXPECT_EQ(arrangement.rulesTotal, 18);
}

TEST(RulesArrangement, TrimsSpacesAndTabsButNotLineBreaks)
{
    EXPECT_EQ(trimmedRulesQuery(QStringLiteral(" \tnode\t ")), QStringLiteral("node"));
    // Only the trailing space goes. A text of one line break is therefore not an empty search: it
    // is looked up, matches nothing and brings up the placeholder.
    EXPECT_EQ(trimmedRulesQuery(QStringLiteral("\nnode ")), QStringLiteral("\nnode"));
    EXPECT_TRUE(RulesArrangement::make({}, {}, QStringLiteral("\n"), false).showsNoResults());
}

} // namespace
