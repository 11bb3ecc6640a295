/*
 * Gives categories and confidence levels their raw names and display texts, and categories their
 * ecosystem, and reads raw names back. Category lookups go through one constant table indexed by
 * enum position, so the enum and the table have to keep the same order. Reading a raw name back
 * walks the list of values and compares with the forward conversion, which keeps both directions
 * in agreement. Nothing here changes state, so any thread may call it.
 */
#include "core/rules/RuleCategory.h"

namespace quarnel
{

namespace
{

// The views point at string literals, so what the accessors return stays valid for the whole run.
struct CategoryRow {
    std::string_view raw;
    std::string_view title;
    std::string_view summary;
    Ecosystem ecosystem;
};

// Indexed by the category's position.
constexpr CategoryRow categoryRows[] = {
    {"nodeDependencies", "Node dependencies", "Installed npm, pnpm and Yarn packages.", Ecosystem::node},
    {"nodeBuildCaches",
        "Node build output & caches",
        "Framework build output, bundler caches and coverage reports.",
        Ecosystem::node},
    {"dotnetBuildOutput", ".NET build output", "Compiled assemblies and MSBuild intermediates.", Ecosystem::dotnet},
    {"dotnetIDEState", ".NET IDE & test state", "Visual Studio and Rider state, plus test results.", Ecosystem::dotnet},
    {"pythonVirtualEnvs",
        "Python virtual environments",
        "Virtual environments, recognized by their pyvenv.cfg.",
        Ecosystem::python},
    {"pythonCaches", "Python caches", "Bytecode and tool caches from pytest, mypy and Ruff.", Ecosystem::python},
    {"rustBuildOutput",
        "Rust build output",
        "Cargo build artifacts and incremental compilation data.",
        Ecosystem::rust},
    {"appleBuildOutput",
        "Xcode & SwiftPM build output",
        "Project-local Xcode build products and SwiftPM builds.",
        Ecosystem::apple},
    {"cocoaPods", "CocoaPods dependencies", "Installed pods, recognized by Pods/Manifest.lock.", Ecosystem::apple},
    {"dartToolState",
        "Dart tool state",
        "Package resolution, build_runner output and tool caches in .dart_tool.",
        Ecosystem::dart},
    {"flutterBuildOutput",
        "Flutter build output",
        "Compiled app bundles and intermediates from flutter build and flutter run.",
        Ecosystem::dart},
    {"cmakeBuildOutput",
        "CMake build output",
        "Build trees from cmake and CLion, recognized by their CMakeCache.txt.",
        Ecosystem::cpp},
    {"rubyGems",
        "Bundled Ruby gems",
        "Gems Bundler installed into the project with a local path (vendor/bundle).",
        Ecosystem::ruby},
    {"phpDependencies",
        "Composer dependencies",
        "Installed Composer packages, recognized by vendor/autoload.php.",
        Ecosystem::php},
    {"phpCaches", "PHP tool & framework caches", "PHPUnit's .phpunit.cache and Symfony's var/cache.", Ecosystem::php},
    {"jvmBuildOutput",
        "Gradle & Maven build output",
        "Gradle build folders, Maven target folders and Android NDK builds.",
        Ecosystem::jvm},
    {"jvmToolState", "Gradle & Kotlin project caches", "Per-project .gradle and .kotlin caches.", Ecosystem::jvm},
    {"unityLibrary",
        "Unity Library",
        "Imported assets, compiled scripts and package cache, rebuilt when the project is opened.",
        Ecosystem::unity},
};

// Catches a row missing or left over, but not two rows swapped: that compiles and gives each
// category the other's texts. The count comes from the list, not the enum, so a new category goes
// into all three.
static_assert(std::size(categoryRows) == allRuleCategories.size());

// No bounds check: the value has to be a declared enumerator. For example, cocoaPods is at
// position 8 and so reads the ninth row.
const CategoryRow &row(RuleCategory category)
{
    return categoryRows[static_cast<size_t>(category)];
}

} // namespace

std::string_view rawValue(RuleCategory category)
{
    return row(category).raw;
}

// Compares with up to 18 raw names; an unknown string matches none and gives nullopt.
std::optional<RuleCategory> ruleCategoryFromRaw(std::string_view raw)
{
    for (RuleCategory category : allRuleCategories) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

std::string_view title(RuleCategory category)
{
    return row(category).title;
}

std::string_view summary(RuleCategory category)
{
    return row(category).summary;
}

Ecosystem ecosystem(RuleCategory category)
{
    return row(category).ecosystem;
}

// A two-way choice: a further level would come out as "regenerableHeavy" until it gets a branch
// here.
std::string_view rawValue(Confidence confidence)
{
    return confidence == Confidence::safe ? "safe" : "regenerableHeavy";
}

std::optional<Confidence> confidenceFromRaw(std::string_view raw)
{
    for (Confidence confidence : allConfidences) {
        if (rawValue(confidence) == raw)
            return confidence;
    }
    return std::nullopt;
}

// For display only: confidenceFromRaw compares exact bytes, so "Safe" does not read back while
// "safe" does.
std::string_view displayName(Confidence confidence)
{
    return confidence == Confidence::safe ? "Safe" : "Needs reinstall";
}

} // namespace quarnel
