/*
 * Checks which files and folders the cleanup rules accept, by building small real trees in
 * temporary folders and asking the matcher about them. One table holds a tree that is accepted for
 * a catalog rule, a second holds trees that miss by a detail, and both are asked with the marker
 * folder read from disk and with its names handed in. The later tests change a tree or a copied
 * rule step by step and ask again, so what an earlier step left behind is part of the next
 * expectation. The last two tests use the validators and the directory reader without the matcher.
 */
#include "core/rules/RuleMatcher.h"

#include "core/base/DirectoryReader.h"
#include "core/base/PathUtil.h"
#include "core/rules/RuleCatalog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Builds entries below `base`: "a/b/" is a folder, "name -> target" a symbolic link, anything else a file.
void build(const std::string &base, const std::vector<std::string> &items)
{
    // The base is made even when the list is empty. Tests also call this several times on one base
    // to add entries to those already there.
    makeDirs(base);
    for (const std::string &item : items) {
        // The arrow is looked for before the trailing slash, so a link is recognised whatever its
        // target ends with. In "node_modules/.bin -> ../real-bin" the arrow is at 17: the first 17
        // characters are the link and the target starts at 21.
        const size_t arrow = item.find(" -> ");
        if (arrow != std::string::npos) {
            const std::string link = base + "/" + item.substr(0, arrow);
            // Creating a symbolic link does not create missing folders, and a link item may be the
            // first to mention its parent.
            makeDirs(PathUtil::parent(link));
            // The target is stored as written, so a relative one is resolved from the link's own
            // folder and it need not exist: "nowhere" makes a dangling link.
            makeSymlink(item.substr(arrow + 4), link);
        } else if (item.ends_with('/')) {
            makeDirs(base + "/" + item);
        } else {
            // Nothing makes the parent here, so writeFile has to: "bin/notes.txt" comes without a
            // "bin/" item before it.
            writeFile(base + "/" + item, "x");
        }
    }
}

// Throws on an unknown id, so a misspelled one fails the test instead of dereferencing null. The
// reference is to the catalog's own rule, which is const; tests that need a variant copy it first.
const CleanupRule &rule(const std::string &id)
{
    const CleanupRule *found = RuleCatalog::rule(id);
    if (!found)
        throw std::runtime_error("no rule " + id);
    return *found;
}

// Markers and contents are kept apart so that the test can build the same contents a second time
// without the markers.
struct RuleFixture {
    std::string id;
    std::vector<std::string> markers; // entries of the marker folder that qualify the rule
    std::string artifact; // relative to the marker folder
    // Entries beside the artifact are possible too: unity.library adds an empty Temp folder, which
    // must not stop the match.
    std::vector<std::string> contents; // below the marker folder, making the artifact what the rule expects
};

// One real folder per rule that the rule must recognise.
const std::vector<RuleFixture> &ruleFixtures()
{
    // Built once, on the first call. Several rules share an artifact name, such as the four that
    // take "build", so the markers and contents of a row must satisfy its own rule and no other in
    // the catalog. A new catalog rule needs a row here.
    static const std::vector<RuleFixture> fixtures = {
        {"dotnet.bin", {"App.csproj"}, "bin", {"bin/Debug/"}},
        {"dotnet.obj", {"Lib.fsproj"}, "obj", {"obj/project.assets.json"}},
        {"dotnet.vs", {"App.sln"}, ".vs", {".vs/"}},
        {"dotnet.testresults", {"App.slnx"}, "TestResults", {"TestResults/run.trx", "TestResults/notes.txt"}},
        {"node.node_modules", {"package.json"}, "node_modules", {"node_modules/.package-lock.json"}},
        {"node.next", {"package.json"}, ".next", {".next/BUILD_ID", ".next/package.json"}},
        {"node.nuxt", {"package.json"}, ".nuxt", {".nuxt/nuxt.d.ts"}},
        {"node.nuxt-output", {"nuxt.config.ts"}, ".output", {".output/nitro.json"}},
        {"node.coverage", {"package.json"}, "coverage", {"coverage/lcov-report/"}},
        {"node.turbo", {"package.json"}, ".turbo", {".turbo/turbo-build.log"}},
        {"node.nx-cache", {"nx.json"}, ".nx/cache", {".nx/cache/"}},
        {"node.nx-workspace-data", {"nx.json"}, ".nx/workspace-data", {".nx/workspace-data/file-map.json"}},
        {"node.parcel-cache", {"package.json"}, ".parcel-cache", {".parcel-cache/"}},
        {"node.svelte-kit", {"package.json"}, ".svelte-kit", {".svelte-kit/generated/"}},
        {"node.angular-cache", {"angular.json"}, ".angular/cache", {".angular/cache/"}},
        {"python.dotvenv", {"pyproject.toml"}, ".venv", {".venv/pyvenv.cfg", ".venv/lib/"}},
        {"python.venv", {"requirements.txt"}, "venv", {"venv/pyvenv.cfg"}},
        {"python.pycache",
            {"setup.py"},
            "src/pkg/__pycache__",
            {"src/pkg/__pycache__/a.cpython-312.pyc", "src/pkg/__pycache__/b.pyo", "src/pkg/__pycache__/.DS_Store"}},
        {"python.pytest-cache", {"Pipfile"}, "tests/.pytest_cache", {"tests/.pytest_cache/v/"}},
        {"python.mypy-cache", {"setup.cfg"}, ".mypy_cache", {".mypy_cache/3.12/"}},
        {"python.ruff-cache", {"pyproject.toml"}, "a/b/.ruff_cache", {"a/b/.ruff_cache/CACHEDIR.TAG"}},
        {"rust.target", {"Cargo.toml"}, "target", {"target/release/.fingerprint/"}},
        {"apple.build", {"App.xcodeproj/"}, "build", {"build/App.build/"}},
        {"apple.deriveddata", {"App.xcworkspace/"}, "DerivedData", {"DerivedData/Build/Intermediates.noindex/"}},
        {"apple.swiftpm-build", {"Package.swift"}, ".build", {".build/arm64-apple-macosx/"}},
        {"apple.pods", {"Podfile"}, "Pods", {"Pods/Pods.xcodeproj/", "Pods/Target Support Files/"}},
        {"dart.dart-tool", {"pubspec.yaml"}, ".dart_tool", {".dart_tool/package_config.json"}},
        {"flutter.build", {"pubspec.yaml"}, "build", {"build/ios/Release-iphoneos/"}},
        {"cmake.build", {"CMakeLists.txt"}, "build", {"build/CMakeCache.txt", "build/CMakeFiles/"}},
        {"cmake.clion-debug",
            {"CMakeLists.txt"},
            "cmake-build-debug",
            {"cmake-build-debug/CMakeCache.txt", "cmake-build-debug/CMakeFiles/"}},
        {"cmake.clion-release",
            {"CMakeLists.txt"},
            "cmake-build-release",
            {"cmake-build-release/CMakeCache.txt", "cmake-build-release/CMakeFiles/"}},
        {"cmake.clion-relwithdebinfo",
            {"CMakeLists.txt"},
            "cmake-build-relwithdebinfo",
            {"cmake-build-relwithdebinfo/CMakeCache.txt", "cmake-build-relwithdebinfo/CMakeFiles/"}},
        {"cmake.clion-minsizerel",
            {"CMakeLists.txt"},
            "cmake-build-minsizerel",
            {"cmake-build-minsizerel/CMakeCache.txt", "cmake-build-minsizerel/CMakeFiles/"}},
        {"ruby.vendor-bundle", {"Gemfile"}, "vendor/bundle", {"vendor/bundle/ruby/3.3.0/gems/"}},
        {"php.vendor", {"composer.json"}, "vendor", {"vendor/autoload.php", "vendor/composer/installed.json"}},
        {"php.phpunit-cache", {"composer.json"}, ".phpunit.cache", {".phpunit.cache/test-results"}},
        {"php.symfony-cache", {"composer.json"}, "var/cache", {"var/cache/prod/ContainerXy12/"}},
        {"gradle.build", {"build.gradle.kts"}, "build", {"build/kotlin/compileDebugKotlin/"}},
        {"gradle.cxx", {"build.gradle"}, ".cxx", {".cxx/RelWithDebInfo/"}},
        {"maven.target", {"pom.xml"}, "target", {"target/surefire-reports/"}},
        {"gradle.dotgradle", {"settings.gradle.kts"}, ".gradle", {".gradle/file-system.probe"}},
        {"kotlin.dotkotlin", {"settings.gradle"}, ".kotlin", {".kotlin/errors/"}},
        {"unity.library", {"ProjectSettings/ProjectVersion.txt"}, "Library", {"Library/ScriptAssemblies/", "Temp/"}},
    };
    return fixtures;
}

// The matcher told the marker folder's entries as a walk lists them, instead of reading the folder itself.
bool matchesWithListedMarkers(const CleanupRule &rule, const std::string &markerDir, const std::string &path)
{
    // Owns the text the views below point into. It has to be complete before they are made,
    // because a later push_back could move the strings and leave the views dangling.
    std::vector<std::string> names;
    // A folder that cannot be read gives no children, which here means no markers.
    for (const DirectoryReader::Listing::Child &child : DirectoryReader::read(markerDir).children) {
        // The matcher receives bare names without a kind, so an App.sln that is only a link would
        // look the same as a real one if it were passed on.
        if (child.kind != FileKind::symlink)
            names.push_back(child.name);
    }
    const std::vector<std::string_view> views(names.begin(), names.end());
    return RuleMatcher::matches(rule, markerDir, path, views);
}

// A tree that one rule must refuse. Markers need no list of their own, since these cases are not
// rebuilt without them.
struct NearMiss {
    std::string id;
    // Printed with the id when the case matches after all. Several cases share an id, so the id
    // alone would not tell which one failed.
    std::string why;
    std::string artifact;
    std::vector<std::string> items; // markers and contents together
};

} // namespace

// Every rule recognises its fixture, no other rule does, and without the markers nothing does.
TEST(RuleMatcher, EveryRuleMatchesItsFixtureAndOnlyIt)
{
    // Collects the ids that have a fixture, for the check in the other direction after the loop.
    std::set<std::string> covered;
    for (const RuleFixture &fixture : ruleFixtures()) {
        // Adds the fixture's id to failures in this round; the messages below name at most the
        // candidate rule.
        SCOPED_TRACE(fixture.id);
        covered.insert(fixture.id);
        // A new folder for every fixture, so that a package.json from one row cannot qualify a
        // rule in the next.
        TempDir dir;
        const std::string project = dir / "project";
        build(project, fixture.markers);
        build(project, fixture.contents);
        // The artifact may lie several levels down: python.ruff-cache asks about
        // project/a/b/.ruff_cache while the marker folder stays project.
        const std::string path = project + "/" + fixture.artifact;

        // Collects all matches instead of stopping at the first, so that a second rule claiming
        // the same folder shows up.
        std::vector<std::string> matching;
        for (const CleanupRule &candidate : RuleCatalog::all()) {
            const bool matches = RuleMatcher::matches(candidate, project, path);
            if (matches)
                matching.push_back(candidate.id);
            // Both ways of asking must agree for the rules that refuse the folder as well, not
            // just for the one that takes it.
            EXPECT_EQ(matchesWithListedMarkers(candidate, project, path), matches) << candidate.id;
        }
        // Comparing whole lists catches a missing match and an extra one alike: a rust.target tree
        // that maven.target also accepted would give two ids.
        EXPECT_EQ(matching, std::vector<std::string>{fixture.id});

        // The same contents in a separate folder without markers, so that a refusal can be put
        // down to the missing markers.
        TempDir bare;
        const std::string unmarked = bare / "project";
        build(unmarked, fixture.contents);
        EXPECT_FALSE(RuleMatcher::matches(rule(fixture.id), unmarked, unmarked + "/" + fixture.artifact));
    }
    // Fails as soon as the catalog holds a rule without a fixture, which would otherwise go
    // untested unnoticed.
    for (const CleanupRule &catalogRule : RuleCatalog::all())
        EXPECT_TRUE(covered.contains(catalogRule.id)) << "no fixture for " << catalogRule.id;
}

// Folders that look close to an artifact but fail one validator or entry kind.
TEST(RuleMatcher, NearMissesDoNotMatch)
{
    // A case is close to a tree the rule accepts, and its second field says what is off. The GUID
    // case ends in 11 digits, 70867728950, where a GUID has 12; the Ruby case has ruby/gems where
    // the fixture has ruby/3.3.0/gems. Keep the rest of a case acceptable, or it is refused for
    // another reason and tests nothing.
    const NearMiss cases[] = {
        {"dotnet.bin", "containsAny: nothing expected", "bin", {"App.csproj", "bin/notes.txt"}},
        {"rust.target", "file entry given a folder", "target", {"Cargo.toml", "target/CACHEDIR.TAG/"}},
        {"rust.target", "dirContaining: inner folder is a file", "target", {"Cargo.toml", "target/debug/.fingerprint"}},
        {"ruby.vendor-bundle",
            "dirContaining: one level short",
            "vendor/bundle",
            {"Gemfile", "vendor/bundle/ruby/gems/"}},
        {"node.node_modules",
            "dir entry given a symbolic link",
            "node_modules",
            {"package.json", "real-bin/", "node_modules/.bin -> ../real-bin"}},
        {"cmake.build", "containsAll: one of two", "build", {"CMakeLists.txt", "build/CMakeCache.txt"}},
        {"php.vendor", "containsAll: the autoloader alone", "vendor", {"composer.json", "vendor/autoload.php"}},
        {"node.node_modules",
            "anyChildDirContains: no package.json",
            "node_modules",
            {"package.json", "node_modules/lodash/index.js"}},
        {"node.node_modules",
            "anyChildDirContains: package.json is a folder",
            "node_modules",
            {"package.json", "node_modules/lodash/package.json/"}},
        {"node.node_modules",
            "anyChildDirContains: the child is a link",
            "node_modules",
            {"package.json", "elsewhere/lodash/package.json", "node_modules/lodash -> ../elsewhere/lodash"}},
        {"python.pycache",
            "onlyEntries: a stranger",
            "__pycache__",
            {"pyproject.toml", "__pycache__/a.pyc", "__pycache__/notes.txt"}},
        {"python.pycache", "onlyEntries: nothing required", "__pycache__", {"pyproject.toml", "__pycache__/b.pyo"}},
        {"python.pycache", "onlyEntries: empty", "__pycache__", {"pyproject.toml", "__pycache__/"}},
        {"python.pycache", "onlyEntries: only .DS_Store", "__pycache__", {"pyproject.toml", "__pycache__/.DS_Store"}},
        {"dotnet.testresults",
            "onlyEntries: no GUID folder",
            "TestResults",
            {"App.sln", "TestResults/Deploy_user 2024/"}},
        {"dotnet.testresults",
            "onlyEntries: GUID with a wrong length",
            "TestResults",
            {"App.sln", "TestResults/0f8fad5b-d9cb-469f-a165-70867728950/"}},
        {"unity.library", "sibling missing", "Library", {"ProjectSettings/", "Library/ArtifactDB"}},
        {"unity.library",
            "sibling is a link",
            "Library",
            {"ProjectSettings/ProjectVersion.txt -> ../version.txt", "version.txt", "Library/ArtifactDB"}},
        {"unity.library",
            "noSibling: Unity is running",
            "Library",
            {"ProjectSettings/ProjectVersion.txt", "Library/ArtifactDB", "Temp/UnityLockfile"}},
        {"unity.library",
            "noSibling: the lockfile is a link",
            "Library",
            {"ProjectSettings/ProjectVersion.txt", "Library/ArtifactDB", "Temp/UnityLockfile -> nowhere"}},
        {"dotnet.vs", "markerOnly: the marker is a link", ".vs", {"solution.txt", "App.sln -> solution.txt", ".vs/"}},
        {"python.mypy-cache",
            "ancestor: the project is not python",
            ".mypy_cache",
            {"package.json", ".mypy_cache/3.12/"}},
        {"python.pycache", "ancestor: the name differs", "pycache", {"setup.py", "pycache/a.pyc"}},
        {"dotnet.bin", "a protected entry inside", "bin", {"App.csproj", "bin/Debug/", "bin/.env"}},
        {"apple.pods", "a lockfile inside", "Pods", {"Podfile", "Pods/Manifest.lock", "Pods/Podfile.lock"}},
        {"node.next",
            "an allowed name elsewhere is still protected",
            ".next",
            {"package.json", ".next/BUILD_ID", ".next/yarn.lock"}},
        {"node.node_modules",
            "the artifact is a link to a real one",
            "node_modules",
            {"package.json", "real/.package-lock.json", "node_modules -> real"}},
    };
    for (const NearMiss &c : cases) {
        TempDir dir;
        const std::string project = dir / "p";
        // The order of the items is free: a link may be listed before its target, as
        // ProjectVersion.txt is before version.txt, because making a link does not look at the
        // target.
        build(project, c.items);
        EXPECT_FALSE(RuleMatcher::matches(rule(c.id), project, project + "/" + c.artifact)) << c.id << ": " << c.why;
        // Asked again with listed names, because handing over the markers must not bypass the
        // checks on the artifact and its siblings.
        EXPECT_FALSE(matchesWithListedMarkers(rule(c.id), project, project + "/" + c.artifact))
            << c.id << ": " << c.why;
    }
}

TEST(RuleMatcher, CandidateMustLieStrictlyBelowTheMarkerFolder)
{
    TempDir dir;
    build(dir / "a", {"package.json", ".vs/", "App.sln"});
    // "ab" begins with "a", so a plain text prefix test would wrongly place ab/.vs below a.
    build(dir / "ab", {".vs/"});
    // This rule accepts an empty .vs folder, so the refusals below come from the position of the
    // path and not from missing contents.
    const CleanupRule &vs = rule("dotnet.vs");
    EXPECT_TRUE(RuleMatcher::matches(vs, dir / "a", dir / "a/.vs"));
    // A trailing slash on the marker folder changes nothing.
    EXPECT_TRUE(RuleMatcher::matches(vs, dir / "a/", dir / "a/.vs"));
    EXPECT_FALSE(RuleMatcher::matches(vs, dir / "a", dir / "a"));
    // With the slash, the path is longer than the marker folder's but still names the same folder,
    // so it is not below it.
    EXPECT_FALSE(RuleMatcher::matches(vs, dir / "a", dir / "a/"));
    EXPECT_FALSE(RuleMatcher::matches(vs, dir / "a", dir / "ab/.vs"));
    EXPECT_FALSE(RuleMatcher::matches(vs, dir / "a", dir.path()));
    EXPECT_FALSE(RuleMatcher::matches(vs, dir / "a", dir / "a/x/.vs"));
}

TEST(RuleMatcher, ProtectedNamesAreNeverArtifacts)
{
    // A rule that would take any folder of these names: only the name test can refuse them.
    TempDir dir;
    const std::string project = dir / "p";
    build(project, {"pyproject.toml"});
    // All these folders collect in one project. That does no harm, since a rule is asked only
    // about the path it is given.
    for (const char *name : {".git", ".env", ".env.local", "yarn.lock", "ProjectSettings", "package.json", "go.mod"}) {
        // The added slash makes build create a folder, even for names that usually belong to
        // files, because the copied rule expects a folder.
        build(project, {std::string(name) + "/"});
        // A copy, so the catalog stays as it is. It keeps the marker condition of python.pycache,
        // which pyproject.toml satisfies, and gets a new name and validator.
        CleanupRule anyFolder = rule("python.pycache");
        anyFolder.artifactPath = name;
        // Passes whatever the folder holds, so the validator cannot be the one to refuse.
        anyFolder.validator = Validator::markerOnly();
        EXPECT_FALSE(RuleMatcher::matches(anyFolder, project, project + "/" + name)) << name;
    }
    // The counterpart: the same altered rule with an unprotected name must match, otherwise the
    // refusals above could come from the alteration itself.
    CleanupRule control = rule("python.pycache");
    control.artifactPath = "plain";
    control.validator = Validator::markerOnly();
    build(project, {"plain/"});
    EXPECT_TRUE(RuleMatcher::matches(control, project, project + "/plain"));
}

TEST(RuleMatcher, SymbolicLinksAreNeverFollowedBelowTheMarkerFolder)
{
    TempDir dir;
    const std::string p = dir / "p";
    // Through the link, .nx/cache leads to a real folder, so only the link in the middle of the
    // path can cause the refusal.
    build(p, {"nx.json", "elsewhere/cache/", ".nx -> elsewhere"});
    EXPECT_FALSE(RuleMatcher::matches(rule("node.nx-cache"), p, p + "/.nx/cache"));
    removeTree(p + "/.nx");
    // The same path built from real folders is accepted, which shows that the link was the reason.
    build(p, {".nx/cache/"});
    EXPECT_TRUE(RuleMatcher::matches(rule("node.nx-cache"), p, p + "/.nx/cache"));

    const std::string q = dir / "q";
    // Here the marker is the link. It points to a regular file and node_modules is acceptable, so
    // nothing else is wrong.
    build(q, {"real-package.json", "package.json -> real-package.json", "node_modules/.bin/"});
    EXPECT_FALSE(RuleMatcher::matches(rule("node.node_modules"), q, q + "/node_modules"));
    // The link has to go first: opening package.json for writing would follow it, change
    // real-package.json and leave the link in place.
    removeTree(q + "/package.json");
    writeFile(q + "/package.json", "{}");
    EXPECT_TRUE(RuleMatcher::matches(rule("node.node_modules"), q, q + "/node_modules"));
}

TEST(RuleMatcher, PycacheAndTestResultsContents)
{
    TempDir dir;
    const std::string p = dir / "p";
    // The .pyc file is what qualifies the folder; the .pyo beside it is tolerated but would not be
    // enough alone, as the near misses show.
    build(p, {"pyproject.toml", "src/pkg/__pycache__/a.cpython-312.pyc", "src/pkg/__pycache__/b.pyo"});
    const std::string cache = p + "/src/pkg/__pycache__";
    EXPECT_TRUE(RuleMatcher::matches(rule("python.pycache"), p, cache));
    // One foreign file is enough to turn an accepted folder into a refused one.
    writeFile(cache + "/notes.txt", "x");
    EXPECT_FALSE(RuleMatcher::matches(rule("python.pycache"), p, cache));

    build(p, {"TestResults/Deploy_user 2024/"});
    const std::string results = p + "/TestResults";
    // The marker is in place before the first question, so the refusal is about the contents: a
    // Deploy_ folder may be present but does not qualify TestResults.
    writeFile(p + "/App.csproj", "");
    EXPECT_FALSE(RuleMatcher::matches(rule("dotnet.testresults"), p, results));
    // The folder with a full GUID name, 8-4-4-4-12 digits, is what qualifies now; the Deploy_
    // folder, the .coverage file and .DS_Store are accepted beside it.
    build(
        p, {"TestResults/0f8fad5b-d9cb-469f-a165-70867728950e/", "TestResults/cov.coverage", "TestResults/.DS_Store"});
    EXPECT_TRUE(RuleMatcher::matches(rule("dotnet.testresults"), p, results));
    // An unknown file undoes the match although the GUID folder is still there.
    writeFile(results + "/other.log", "");
    EXPECT_FALSE(RuleMatcher::matches(rule("dotnet.testresults"), p, results));
    // other.log stays, so this match cannot come from the check of allowed entries; the .trx file
    // is a separate way to qualify.
    writeFile(results + "/run.trx", "");
    EXPECT_TRUE(RuleMatcher::matches(rule("dotnet.testresults"), p, results)) << "a .trx file qualifies by itself";
}

TEST(RuleMatcher, UnityLibraryAndItsLockfile)
{
    TempDir dir;
    const std::string u = dir / "u";
    // No Temp folder exists at this point, and that counts as no lockfile.
    build(u, {"ProjectSettings/ProjectVersion.txt", "Library/ScriptAssemblies/"});
    const CleanupRule &library = rule("unity.library");
    EXPECT_TRUE(RuleMatcher::matches(library, u, u + "/Library"));
    // An empty lockfile is enough, since its presence decides and not its contents.
    writeFile(u + "/Temp/UnityLockfile", "");
    EXPECT_FALSE(RuleMatcher::matches(library, u, u + "/Library"));
    // Removes the whole folder and not just the lockfile, because the next line needs the name
    // Temp for a file.
    removeTree(u + "/Temp");
    writeFile(u + "/Temp", "a file where the folder would be"); // ENOTDIR: the lockfile cannot exist
    EXPECT_TRUE(RuleMatcher::matches(library, u, u + "/Library"));
}

TEST(RuleMatcher, AllowedProtectedEntries)
{
    TempDir dir;
    const std::string p = dir / "p";
    // Pods.xcodeproj has a protected name, but apple.pods makes an exception for it; without that
    // the rule would refuse its own artifact.
    build(p, {"Podfile", "Pods/Pods.xcodeproj/", "Pods/Target Support Files/"});
    EXPECT_TRUE(RuleMatcher::matches(rule("apple.pods"), p, p + "/Pods"));

    build(p, {"App.csproj", "bin/Release/"});
    EXPECT_TRUE(RuleMatcher::matches(rule("dotnet.bin"), p, p + "/bin"));
    // bin was accepted a moment ago, so the new .env is the only reason for the refusal.
    writeFile(p + "/bin/.env", "SECRET=1");
    EXPECT_FALSE(RuleMatcher::matches(rule("dotnet.bin"), p, p + "/bin"));
}

TEST(RuleMatcher, AnswerFollowsTheDiskOnEveryCall)
{
    TempDir dir;
    const std::string p = dir / "p";
    // CACHEDIR.TAG must be a file to qualify the folder; the near misses hold the same name as a
    // folder.
    build(p, {"Cargo.toml", "target/CACHEDIR.TAG"});
    EXPECT_TRUE(RuleMatcher::matches(rule("rust.target"), p, p + "/target"));
    // The target folder is untouched, so an answer remembered for it would still be true here.
    removeTree(p + "/Cargo.toml");
    EXPECT_FALSE(RuleMatcher::matches(rule("rust.target"), p, p + "/target"));
    // An empty Cargo.toml qualifies the project again: the marker's contents do not matter.
    writeFile(p + "/Cargo.toml", "");
    EXPECT_TRUE(RuleMatcher::matches(rule("rust.target"), p, p + "/target"));
    // Now the marker is there and the artifact is gone, which must give a plain false and not an
    // error.
    removeTree(p + "/target");
    EXPECT_FALSE(RuleMatcher::matches(rule("rust.target"), p, p + "/target"));
}

TEST(RuleMatcher, UnlistableArtifactCountsAsProtected)
{
    TempDir dir;
    const std::string p = dir / "p";
    build(p, {"App.sln", ".vs/"});
    const std::string vs = p + "/.vs";
    // Searchable but not readable: lstat works, listing does not.
    ASSERT_EQ(chmod(vs.c_str(), 0311), 0);
    // Root may list a folder whatever its mode, so the question has to be asked without privileges
    // to meet the failure.
    const auto result = runUnprivileged([&] {
        return RuleMatcher::matches(rule("dotnet.vs"), p, vs) ? 1 : 0;
    });
    if (!result)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*result, 0);
    // With reading allowed again the same question must give 1, which shows that the mode alone
    // caused the refusal.
    ASSERT_EQ(chmod(vs.c_str(), 0755), 0);
    EXPECT_EQ(runUnprivileged([&] {
        return RuleMatcher::matches(rule("dotnet.vs"), p, vs) ? 1 : 0;
    }),
        1);
}

TEST(RuleMatcher, FileRules)
{
    TempDir dir;
    const std::string p = dir / "p";
    build(p, {"Cargo.toml", "out.bin", "out.dir/", "real.bin", "link.bin -> real.bin"});
    // A copy of a folder rule turned into a file rule; it keeps the Cargo.toml marker, and the
    // kind, validator and path are replaced.
    CleanupRule fileRule = rule("rust.target");
    fileRule.kind = ArtifactKind::file;
    fileRule.validator = Validator::regularFile();
    fileRule.artifactPath = "out.bin";
    EXPECT_TRUE(RuleMatcher::matches(fileRule, p, p + "/out.bin"));
    // The rule's path changes together with the path asked about, so the refusal is due to the
    // kind of entry and not to its name.
    fileRule.artifactPath = "out.dir";
    EXPECT_FALSE(RuleMatcher::matches(fileRule, p, p + "/out.dir"));
    // real.bin is a regular file, but the link to it is judged as a link.
    fileRule.artifactPath = "link.bin";
    EXPECT_FALSE(RuleMatcher::matches(fileRule, p, p + "/link.bin"));
}

TEST(Validator, EmptyListsAndSiblings)
{
    TempDir dir;
    build(dir.path(), {"c/x", "sibling.txt", "sibling-link -> sibling.txt", "closed/"});
    // The folder under test. Its siblings are the entries of the temporary folder around it.
    const std::string c = dir / "c";
    // With an empty list, the two "any" forms are false and the two "all" forms are true.
    EXPECT_FALSE(Validator::containsAny({}).evaluate(c));
    EXPECT_TRUE(Validator::containsAll({}).evaluate(c));
    EXPECT_FALSE(Validator::any({}).evaluate(c));
    EXPECT_TRUE(Validator::all({}).evaluate(c));
    // True even for a path that does not exist, so this validator says nothing about the artifact
    // itself.
    EXPECT_TRUE(Validator::markerOnly().evaluate(dir / "missing"));
    // The required x is present, but with no allowed pattern x itself is a stranger; "*" on the
    // next line lets it in.
    EXPECT_FALSE(Validator::onlyEntries({}, "x").evaluate(c));
    EXPECT_TRUE(Validator::onlyEntries({"*"}, "x").evaluate(c));
    EXPECT_FALSE(Validator::containsAll({Entry::file("x")}).evaluate(dir / "missing"));

    // A sibling has to be a regular file: the link and the folder below are refused although their
    // names exist.
    EXPECT_TRUE(Validator::sibling("sibling.txt").evaluate(c));
    EXPECT_FALSE(Validator::sibling("sibling-link").evaluate(c));
    EXPECT_FALSE(Validator::sibling("closed").evaluate(c));
    // This is not the opposite of sibling: a link or a folder fails both, because here anything of
    // that name counts as present.
    EXPECT_FALSE(Validator::noSibling("sibling-link").evaluate(c));
    EXPECT_FALSE(Validator::noSibling("closed").evaluate(c));
    EXPECT_TRUE(Validator::noSibling("absent").evaluate(c));
    EXPECT_TRUE(Validator::noSibling("sibling.txt/inside").evaluate(c)); // ENOTDIR

    build(dir.path(), {"closed/inside"});
    // With mode 0700, another user's lookup of closed/inside fails with EACCES. The file really
    // exists, so false is the right answer even where the lookup is allowed.
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0700), 0);
    const auto permission = runUnprivileged([&] {
        return Validator::noSibling("closed/inside").evaluate(c) ? 1 : 0;
    });
    if (!permission)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*permission, 0) << "a permission error is not absence";
}

TEST(DirectoryReader, ListingKindsNamesAndFailures)
{
    TempDir dir;
    build(dir.path(), {"d/", ".hidden", "f", "l -> d", "dangling -> nowhere"});
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The byte 0xff does not occur in valid UTF-8, so the name has to come back byte for byte.
    const std::string odd = std::string("bad\xff") + "name";
    writeFile(dir / odd, "");

    const DirectoryReader::Listing listing = DirectoryReader::read(dir.path());
    EXPECT_EQ(listing.path, dir.path());
    // A map, because directory entries come in no guaranteed order.
    std::map<std::string, FileKind> kinds;
    for (const auto &child : listing.children)
        kinds[child.name] = child.kind;
    // Links keep their own kind whether or not the target exists, and the exact comparison also
    // rules out "." and "..".
    EXPECT_EQ(kinds,
        (std::map<std::string, FileKind>{{"d", FileKind::directory},
            {".hidden", FileKind::regularFile},
            {"f", FileKind::regularFile},
            {"l", FileKind::symlink},
            {"dangling", FileKind::symlink},
            {"fifo", FileKind::other},
            {odd, FileKind::regularFile}}));

    // read gives an empty list both for a missing folder and for a file, so callers cannot tell
    // failure from emptiness; entryNames below can, by returning no value.
    EXPECT_TRUE(DirectoryReader::read(dir / "missing").children.empty());
    EXPECT_TRUE(DirectoryReader::read(dir / "f").children.empty());
    EXPECT_FALSE(DirectoryReader::entryNames(dir / "missing"));
    EXPECT_FALSE(DirectoryReader::entryNames(dir / "f"));
    // Asserted, because the next line dereferences the result.
    ASSERT_TRUE(DirectoryReader::entryNames(dir / "d"));
    EXPECT_TRUE(DirectoryReader::entryNames(dir / "d")->empty());
    EXPECT_EQ(DirectoryReader::entryNames(dir.path())->size(), 7u);
}
