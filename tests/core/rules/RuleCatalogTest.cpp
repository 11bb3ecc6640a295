/*
 * Pins the contents of the cleanup rule catalog and the lookups over it. The category test fixes
 * raw names, display texts and the ecosystem behind a category. The table test walks the rules
 * once, checking what holds for each and sorting the special ones into sets that are then compared
 * with exact lists, so a new rule of a special kind has to be entered here as well. The remaining
 * tests cover lookup by ID, category and leading folder name, then recovery texts, markers and the
 * shared CMake template.
 */
#include "core/rules/RuleCatalog.h"

#include <gtest/gtest.h>
#include <set>

using namespace quarnel;

namespace
{

// Turns rule pointers into their IDs, so that comparisons check order too and a failure prints
// readable names instead of addresses.
std::vector<std::string> ids(const std::vector<const CleanupRule *> &rules)
{
    std::vector<std::string> result;
    for (const CleanupRule *rule : rules)
        result.push_back(rule->id);
    return result;
}

// Copies the span into a vector for the overload above, so lookups can be compared the same way
// whether they hand back a vector or a span.
std::vector<std::string> ids(std::span<const CleanupRule *const> rules)
{
    return ids(std::vector<const CleanupRule *>(rules.begin(), rules.end()));
}

// Searches nested validators as well, because a file check could sit several levels down inside a
// combined one. A validator without inner ones ends the recursion.
bool usesFileKind(const Validator &validator)
{
    if (validator.kind == Validator::Kind::regularFile)
        return true;
    for (const Validator &inner : validator.validators) {
        if (usesFileKind(inner))
            return true;
    }
    return false;
}

} // namespace

TEST(RuleCategory, RawValuesTextsAndEcosystems)
{
    ASSERT_EQ(allRuleCategories.size(), 18u);
    EXPECT_EQ(allRuleCategories.front(), RuleCategory::nodeDependencies);
    EXPECT_EQ(allRuleCategories.back(), RuleCategory::unityLibrary);
    // Fixes a position in the middle too, so a reordering that leaves both ends alone can still be
    // noticed.
    EXPECT_EQ(allRuleCategories[8], RuleCategory::cocoaPods);
    // Each category must come back from its own raw name; two categories sharing one would fail
    // here.
    for (RuleCategory category : allRuleCategories)
        EXPECT_EQ(ruleCategoryFromRaw(rawValue(category)), category);
    EXPECT_EQ(ruleCategoryFromRaw("cocoaPods"), RuleCategory::cocoaPods);
    for (const char *bad : {"cocoapods", "", "cocoaPods ", "CocoaPods"})
        EXPECT_FALSE(ruleCategoryFromRaw(bad)) << bad;

    EXPECT_EQ(ecosystem(RuleCategory::dartToolState), Ecosystem::dart);
    EXPECT_EQ(ecosystem(RuleCategory::flutterBuildOutput), Ecosystem::dart);
    EXPECT_EQ(ecosystem(RuleCategory::cocoaPods), Ecosystem::apple);
    EXPECT_EQ(ecosystem(RuleCategory::jvmToolState), Ecosystem::jvm);
    // Several categories can belong to one ecosystem, as the two dart ones do, so the set is
    // counted rather than the categories.
    std::set<Ecosystem> owners;
    for (RuleCategory category : allRuleCategories)
        owners.insert(ecosystem(category));
    EXPECT_EQ(owners.size(), allEcosystems.size()) << "every ecosystem owns a category";

    EXPECT_EQ(title(RuleCategory::nodeBuildCaches), "Node build output & caches");
    EXPECT_EQ(summary(RuleCategory::phpCaches), "PHPUnit's .phpunit.cache and Symfony's var/cache.");
    EXPECT_EQ(title(RuleCategory::appleBuildOutput), "Xcode & SwiftPM build output");

    // The raw name and the display text are separate: regenerableHeavy is what gets parsed, "Needs
    // reinstall" is what gets shown.
    EXPECT_EQ(confidenceFromRaw("regenerableHeavy"), Confidence::regenerableHeavy);
    EXPECT_FALSE(confidenceFromRaw("heavy"));
    EXPECT_EQ(displayName(Confidence::safe), "Safe");
    EXPECT_EQ(displayName(Confidence::regenerableHeavy), "Needs reinstall");
}

TEST(RuleCatalog, TableInvariants)
{
    const auto &rules = RuleCatalog::all();
    ASSERT_EQ(rules.size(), 43u);
    EXPECT_EQ(rules.front().id, "dotnet.bin");
    EXPECT_EQ(rules.back().id, "unity.library");

    std::set<std::string> seenIDs;
    std::set<RuleCategory> usedCategories;
    std::set<std::string> heavy, ancestors, twoComponents, withAllowedEntries;
    for (const CleanupRule &rule : rules) {
        // Inserting into a set reports false for a value already there, which exposes a repeated
        // ID.
        EXPECT_TRUE(seenIDs.insert(rule.id).second) << "repeated id " << rule.id;
        usedCategories.insert(rule.category);
        EXPECT_EQ(rule.kind, ArtifactKind::directory) << rule.id;
        // Rules describe directories, so a check for a regular file anywhere in the validator
        // would contradict the kind tested above.
        EXPECT_FALSE(usesFileKind(rule.validator)) << rule.id;
        EXPECT_FALSE(rule.reason.empty()) << rule.id;
        EXPECT_FALSE(rule.recovery.empty()) << rule.id;
        EXPECT_EQ(rule.ecosystem(), ecosystem(rule.category));
        if (rule.confidence == Confidence::regenerableHeavy)
            heavy.insert(rule.id);
        // A rule needs marker patterns to recognise its project, unless it looks to an ancestor
        // folder; those rules name an ecosystem instead, which is checked after the loop.
        if (rule.markers.kind == MarkerScope::Kind::ancestor)
            ancestors.insert(rule.id);
        else
            EXPECT_FALSE(rule.markers.patterns.empty()) << rule.id;
        // Collected by path, unlike the other sets, which hold rule IDs.
        if (rule.artifactPath.find('/') != std::string::npos)
            twoComponents.insert(rule.artifactPath);
        if (!rule.allowedProtectedEntries.empty())
            withAllowedEntries.insert(rule.id);
        // Compares addresses: the lookup must return the entry in the table itself, not an equal
        // copy.
        EXPECT_EQ(RuleCatalog::rule(rule.id), &rule);
    }
    EXPECT_EQ(usedCategories.size(), allRuleCategories.size()) << "every category has a rule";
    // These rules remove things that need a reinstall. The set is exact, so changing a rule's
    // confidence in either direction fails here.
    EXPECT_EQ(heavy,
        (std::set<std::string>{"node.node_modules",
            "python.dotvenv",
            "python.venv",
            "apple.pods",
            "ruby.vendor-bundle",
            "php.vendor",
            "unity.library"}));
    EXPECT_EQ(ancestors,
        (std::set<std::string>{"python.pycache", "python.pytest-cache", "python.mypy-cache", "python.ruff-cache"}));
    for (const std::string &id : ancestors)
        EXPECT_EQ(RuleCatalog::rule(id)->markers.ecosystem, Ecosystem::python);
    EXPECT_EQ(twoComponents,
        (std::set<std::string>{".nx/cache", ".nx/workspace-data", ".angular/cache", "vendor/bundle", "var/cache"}));
    // Pods.xcodeproj is generated inside Pods; Next.js writes package.json into .next.
    EXPECT_EQ(withAllowedEntries, (std::set<std::string>{"apple.pods", "node.next"}));
    EXPECT_EQ(RuleCatalog::rule("apple.pods")->allowedProtectedEntries, (std::set<std::string>{"Pods.xcodeproj"}));
    EXPECT_EQ(RuleCatalog::rule("node.next")->allowedProtectedEntries, (std::set<std::string>{"package.json"}));
}

TEST(RuleCatalog, LookupsAndIndexes)
{
    ASSERT_NE(RuleCatalog::rule("node.node_modules"), nullptr);
    EXPECT_EQ(RuleCatalog::rule("node.node_modules")->artifactPath, "node_modules");
    EXPECT_EQ(RuleCatalog::rule(""), nullptr);
    EXPECT_EQ(RuleCatalog::rule("node.node-modules"), nullptr);
    // As many entries as there are rules in the table, so no rule is lost in the index.
    EXPECT_EQ(RuleCatalog::rulesByID().size(), 43u);

    EXPECT_EQ(ids(RuleCatalog::rules(RuleCategory::cmakeBuildOutput)),
        (std::vector<std::string>{"cmake.build",
            "cmake.clion-debug",
            "cmake.clion-release",
            "cmake.clion-relwithdebinfo",
            "cmake.clion-minsizerel"}));
    EXPECT_EQ(ids(RuleCatalog::rules(RuleCategory::jvmBuildOutput)),
        (std::vector<std::string>{"gradle.build", "gradle.cxx", "maven.target"}));

    const auto &byName = RuleCatalog::rulesByLeadingName();
    // 43 rules share 37 names: "build" has four rules and "target", "vendor" and ".nx" two each,
    // so ten rules fall under four names and the other 33 have one to themselves.
    EXPECT_EQ(byName.size(), 37u);
    // Rules under one name keep the order of the table, so these comparisons fix that order as
    // well.
    EXPECT_EQ(ids(RuleCatalog::rulesWithLeadingName("build")),
        (std::vector<std::string>{"apple.build", "flutter.build", "cmake.build", "gradle.build"}));
    EXPECT_EQ(
        ids(RuleCatalog::rulesWithLeadingName("target")), (std::vector<std::string>{"rust.target", "maven.target"}));
    EXPECT_EQ(ids(RuleCatalog::rulesWithLeadingName("vendor")),
        (std::vector<std::string>{"ruby.vendor-bundle", "php.vendor"}));
    EXPECT_EQ(ids(RuleCatalog::rulesWithLeadingName(".nx")),
        (std::vector<std::string>{"node.nx-cache", "node.nx-workspace-data"}));
    EXPECT_EQ(ids(RuleCatalog::rulesWithLeadingName(".angular")), (std::vector<std::string>{"node.angular-cache"}));
    EXPECT_EQ(ids(RuleCatalog::rulesWithLeadingName("var")), (std::vector<std::string>{"php.symfony-cache"}));
    // Just the first component of a path is a key: ".nx/cache" is found under ".nx", not under
    // "cache". Case matters, and an unknown name gives an empty list.
    for (const char *notAKey : {"cache", "bundle", "workspace-data", "Build", "src", ""})
        EXPECT_TRUE(RuleCatalog::rulesWithLeadingName(notAKey).empty()) << notAKey;
    size_t multi = 0;
    // The comparison adds one for each name that has more than one rule.
    for (const auto &[key, rules] : byName)
        multi += rules.size() > 1;
    EXPECT_EQ(multi, 4u);
}

TEST(RuleCatalog, TextsMarkersAndTheCMakeTemplate)
{
    // The folder in the command comes from the rule's own path, so these two texts differ in
    // nothing else.
    EXPECT_EQ(RuleCatalog::rule("cmake.clion-minsizerel")->recovery,
        "Re-run `cmake -S . -B cmake-build-minsizerel` and build again. CLion does this automatically.");
    EXPECT_EQ(RuleCatalog::rule("cmake.build")->recovery,
        "Re-run `cmake -S . -B build` and build again. CLion does this automatically.");
    EXPECT_EQ(RuleCatalog::rule("python.dotvenv")->recovery,
        "Recreate with `python -m venv .venv` and reinstall (`pip install -r requirements.txt`, `uv sync`, "
        "`poetry install`).");
    EXPECT_EQ(RuleCatalog::rule("node.node_modules")->recovery,
        "Restored with the project's package manager (`npm install`, `pnpm install`, `yarn`).");
    EXPECT_EQ(
        RuleCatalog::rule("unity.library")->reason, "Unity's imported assets, compiled scripts and package cache.");
    EXPECT_EQ(RuleCatalog::rule("ruby.vendor-bundle")->recovery,
        "Restored with `bundle install` (pinned by Gemfile.lock; the install path stays in .bundle/config).");

    // A rule made up for the test shows what the template fills in from an ID and a folder name:
    // category, markers, validator and reason are the same for all its rules.
    const CleanupRule made = RuleCatalog::cmakeRule("cmake.x", "out");
    EXPECT_EQ(made.artifactPath, "out");
    EXPECT_EQ(made.category, RuleCategory::cmakeBuildOutput);
    EXPECT_EQ(made.markers, MarkerScope::sameDirectory({"CMakeLists.txt"}));
    // Both the cache file and the CMakeFiles folder are required, so a folder that merely has a
    // fitting name doesn't pass as a build tree.
    EXPECT_EQ(made.validator, Validator::containsAll({Entry::file("CMakeCache.txt"), Entry::dir("CMakeFiles")}));
    EXPECT_EQ(made.reason, "CMake build tree (configure cache, object files, binaries).");

    // The jvm markers without pom.xml. Gradle and Maven share an ecosystem, but a Gradle rule must
    // not fire on a Maven project, nor the reverse.
    EXPECT_EQ(RuleCatalog::gradleMarkers(),
        (std::vector<std::string>{"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}));
    EXPECT_EQ(RuleCatalog::rule("gradle.dotgradle")->markers.patterns, RuleCatalog::gradleMarkers());
    EXPECT_EQ(RuleCatalog::rule("maven.target")->markers.patterns, (std::vector<std::string>{"pom.xml"}));
    // This rule takes all dotnet markers, solution files included, while bin needs a project file:
    // a folder holding just a *.sln doesn't qualify for it.
    EXPECT_EQ(RuleCatalog::rule("dotnet.vs")->markers.patterns, markers(Ecosystem::dotnet));
    EXPECT_EQ(RuleCatalog::rule("dotnet.bin")->markers.patterns,
        (std::vector<std::string>{"*.csproj", "*.fsproj", "*.vbproj"}));
}
