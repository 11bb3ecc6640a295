/*
 * Builds small folder trees on disk, runs project discovery on them and compares the projects,
 * artifacts, byte counts, progress reports and errors that come back. Marker combinations sit in a
 * table whose rows pair a builder function with the expected projects, and one parameterized test
 * runs them. The separate tests cover what a table row cannot express, such as hard links,
 * cancellation, permissions, failing listings and mount points, and a few call the static helpers
 * without a walk. Trees must be complete before the run starts, and expected projects are given in
 * path order because results are compared by position.
 */
#include "core/scan/ProjectDiscovery.h"

#include "core/base/FileStat.h"
#include "core/rules/RuleCatalog.h"
#include "tests/support/FaultInjection.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using enum Ecosystem;

// Runs a walk that must not be cancelled. The expectation does not abort the test, so a cancelled
// run is recorded as a failure and the caller then goes on with an empty result instead of reading
// an empty optional. The ignored list comes before the excluded one, and both have the same type,
// so the compiler will not catch a swap.
ProjectDiscovery::Result discover(const std::string &root,
    std::vector<std::string> ignored = {},
    std::vector<std::string> excluded = {},
    ProjectDiscovery::ProgressCallback onProgress = {})
{
    const ProjectDiscovery discovery{root, std::move(ignored), std::move(excluded), std::move(onProgress)};
    auto result = discovery.run();
    EXPECT_TRUE(result) << "the run was not cancelled";
    return result.value_or(ProjectDiscovery::Result{});
}

// Hands back the optional untouched, for tests in which an empty value, meaning a cancelled run,
// is a legitimate outcome. The default stop token has no source behind it and so can never ask for
// a stop.
std::optional<ProjectDiscovery::Result> runOn(const std::string &root, std::stop_token stop = {})
{
    return ProjectDiscovery{root, {}, {}, {}}.run(std::move(stop));
}

// Matches the whole path exactly. The pointer leads into the vector of the given result, so that
// result must outlive it, and callers must check for null before use.
const Project *projectAt(const ProjectDiscovery::Result &result, const std::string &path)
{
    for (const Project &project : result.projects) {
        if (project.path == path)
            return &project;
    }
    return nullptr;
}

// --- artifact contents that satisfy the rules' validators ---

void nodeModules(const std::string &folder)
{
    // This lock file is what makes the folder count as an artifact; the UnmatchedNodeModules row
    // has a node_modules without it and expects none. Parent folders are created along the way, so
    // callers need no makeDirs first.
    writeFile(folder + "/node_modules/.package-lock.json", "{}");
}

void cmakeTree(const std::string &buildFolder)
{
    writeFile(buildFolder + "/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n");
    makeDirs(buildFolder + "/CMakeFiles");
}

void composerVendor(const std::string &folder)
{
    writeFile(folder + "/vendor/autoload.php", "<?php\n");
    writeFile(folder + "/vendor/composer/installed.json", "{}");
}

void bundlerGems(const std::string &folder)
{
    // The gems folder stays empty, since its presence is enough for the rule.
    // GemfileVendorWithoutGems is the counterpart where it is absent.
    makeDirs(folder + "/vendor/bundle/ruby/3.3.0/gems");
}

void fakeGitFolder(const std::string &folder)
{
    // A real folder named .git is enough to anchor a project, so no git command is needed here.
    // Tests that read git activity create a true repository instead.
    writeFile(folder + "/.git/HEAD", "ref: refs/heads/main\n");
}

const std::string flutterPubspec = "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n";

// --- the table of marker combinations ---

struct ExpectedProject {
    std::string path; // relative to the root; "" is the root
    // Compared as a whole set, so an ecosystem picked up from a folder that should not have been
    // walked fails the row just as a missing one does.
    std::set<Ecosystem> ecosystems;
    // The keys are relative to this project's own folder, not to the scan root: the nested
    // repository libs/inner lists "target", not "libs/inner/target".
    std::map<std::string, std::string> artifacts; // relative path → rule id
    bool usesFlutter = false;
    // The defaults on the last two fields let a row stop after its artifacts. Rows are filled in
    // by position, so reordering the fields would change their meaning.
    std::set<UnsupportedStack> stacks = {};
};

struct MarkerCase {
    std::string name;
    // Receives a root that already exists and is empty, and may also put things beside it, as the
    // symbolic link row does.
    std::function<void(const std::string &root)> build;
    // Must be in the order in which discovery returns projects, which is by path here, because the
    // test pairs them by index. An empty list means that nothing may be found.
    std::vector<ExpectedProject> projects;
};

// GoogleTest uses this to print a failing parameter. Without it the struct, which holds a
// std::function, would be shown as raw bytes.
std::ostream &operator<<(std::ostream &out, const MarkerCase &c)
{
    return out << c.name;
}

// The path must be the root itself or lie below it. The extra one skips the slash: with root
// "/t/root", "/t/root/apps/web" loses 8 characters and becomes "apps/web". The root itself is
// handled first, since there is no slash to skip.
std::string relativeTo(const std::string &root, const std::string &path)
{
    return path == root ? std::string() : path.substr(root.size() + 1);
}

// Many rows plant a marker of some other ecosystem inside a folder that must stay unwalked. If the
// walk went in, that ecosystem would appear in the project's set or a further project would turn
// up, and the row would fail.
const std::vector<MarkerCase> markerCases = {
    {"RootPackageJson",
        [](const std::string &r) {
            // The Cargo.toml below node_modules is the bait: walking the artifact would add rust
            // to the project.
            writeFile(r + "/package.json", "{}");
            nodeModules(r);
            writeFile(r + "/node_modules/left-pad/Cargo.toml", "");
        },
        {{"", {node}, {{"node_modules", "node.node_modules"}}}}},
    // The first of the "build" rules that accepts the folder wins, and its contents are never walked.
    {"XcodePlusCMakeBuild",
        [](const std::string &r) {
            // The build folder is made to satisfy both the Apple and the CMake rule, yet it may be
            // listed only once, under apple.build.
            writeFile(r + "/App.xcodeproj/project.pbxproj", "");
            writeFile(r + "/CMakeLists.txt", "");
            makeDirs(r + "/build/XCBuildData");
            cmakeTree(r + "/build");
            writeFile(r + "/build/deep/Cargo.toml", "");
        },
        {{"", {apple, cpp}, {{"build", "apple.build"}}}}},
    {"CMakeBuildTrees",
        [](const std::string &r) {
            // Two folders with the same contents end up under different rules, so the folder name
            // takes part in choosing the rule.
            writeFile(r + "/CMakeLists.txt", "");
            cmakeTree(r + "/build");
            cmakeTree(r + "/cmake-build-debug");
        },
        {{"", {cpp}, {{"build", "cmake.build"}, {"cmake-build-debug", "cmake.clion-debug"}}}}},
    // "vendor/bundle" wins over Composer's "vendor", and the reserved "vendor" is not walked either.
    {"GemfilePlusComposerVendor",
        [](const std::string &r) {
            // Both vendor rules could be satisfied here. Only the inner folder is expected,
            // because listing "vendor" as well would count the gems within it twice.
            writeFile(r + "/Gemfile", "");
            writeFile(r + "/composer.json", "{}");
            bundlerGems(r);
            composerVendor(r);
            writeFile(r + "/vendor/lib/Cargo.toml", "");
        },
        {{"", {ruby, php}, {{"vendor/bundle", "ruby.vendor-bundle"}}}}},
    {"ComposerVendor",
        [](const std::string &r) {
            writeFile(r + "/composer.json", "{}");
            composerVendor(r);
        },
        {{"", {php}, {{"vendor", "php.vendor"}}}}},
    // Without gems "vendor/bundle" is no artifact but still reserved; the rest of "vendor" is walked.
    {"GemfileVendorWithoutGems",
        [](const std::string &r) {
            // The two baits tell the walked part from the reserved one: package.json below
            // vendor/tools adds node, while Cargo.toml below vendor/bundle must not add rust.
            writeFile(r + "/Gemfile", "");
            writeFile(r + "/vendor/bundle/x/Cargo.toml", "");
            writeFile(r + "/vendor/tools/package.json", "{}");
        },
        {{"", {ruby, node}, {}}}},
    {"MonorepoWithNestedRepository",
        [](const std::string &r) {
            // The outer .git gathers both apps into one project at the root, so neither becomes a
            // project of its own. The inner .git starts a separate project, whose rust marker and
            // target folder must not leak into the outer one.
            fakeGitFolder(r);
            writeFile(r + "/apps/web/package.json", "{}");
            nodeModules(r + "/apps/web");
            writeFile(r + "/apps/api/package.json", "{}");
            nodeModules(r + "/apps/api");
            fakeGitFolder(r + "/libs/inner");
            writeFile(r + "/libs/inner/Cargo.toml", "");
            writeFile(r + "/libs/inner/target/CACHEDIR.TAG", "");
        },
        {{"", {node}, {{"apps/api/node_modules", "node.node_modules"}, {"apps/web/node_modules", "node.node_modules"}}},
            {"libs/inner", {rust}, {{"target", "rust.target"}}}}},
    {"GitWithoutMarkersIsNoProject",
        [](const std::string &r) {
            // A repository is an anchor for markers found in or below it, not a marker itself, so
            // plain C source without a build file gives no project.
            fakeGitFolder(r + "/plain");
            writeFile(r + "/plain/src/main.c", "int main(void) { return 0; }\n");
        },
        {}},
    {"GitAnchorsMarkersBelowIt",
        [](const std::string &r) {
            // The marker lies two folders below the repository, but the project is placed at
            // "repo" and not at "repo/tools/x".
            fakeGitFolder(r + "/repo");
            writeFile(r + "/repo/docs/readme", "");
            writeFile(r + "/repo/tools/x/package.json", "{}");
        },
        {{"repo", {node}, {}}}},
    {"GitAsSymbolicLinkIsNoAnchor",
        [](const std::string &r) {
            // "elsewhere" lies beside the scan root but still inside the temporary folder, so the
            // walk does not meet it directly. Since the linked .git does not anchor "project", the
            // project falls to the folder that holds package.json.
            fakeGitFolder(r + "/../elsewhere");
            makeDirs(r + "/project");
            makeSymlink(r + "/../elsewhere/.git", r + "/project/.git");
            writeFile(r + "/project/sub/package.json", "{}");
        },
        {{"project/sub", {node}, {}}}},
    {"UnityProject",
        [](const std::string &r) {
            // Unity takes the place of dotnet although a .csproj is present. Temp is not walked,
            // or its package.json would add node, and as the expected map shows it is not listed
            // as an artifact either.
            writeFile(r + "/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3.1f1\n");
            writeFile(r + "/Game.csproj", "");
            writeFile(r + "/Library/ArtifactDB", "");
            writeFile(r + "/Temp/x/package.json", "{}");
            writeFile(r + "/Assets/Player.cs", "class Player {}\n");
        },
        {{"", {unity}, {{"Library", "unity.library"}}}}},
    {"ProjectSettingsWithoutVersionIsDotnet",
        [](const std::string &r) {
            // The folder alone does not make a Unity project; without the version file the .csproj
            // marks dotnet as usual.
            makeDirs(r + "/ProjectSettings");
            writeFile(r + "/Game.csproj", "");
        },
        {{"", {dotnet}, {}}}},
    {"FlutterAppRepository",
        [](const std::string &r) {
            // The Podfile and build.gradle in the platform folders belong to the Flutter app and
            // add no ecosystem. The cpp entry is due to the CMakeLists.txt in the root, so it
            // would be expected even without the one in linux.
            fakeGitFolder(r);
            writeFile(r + "/pubspec.yaml", flutterPubspec);
            writeFile(r + "/CMakeLists.txt", "");
            writeFile(r + "/ios/Podfile", "");
            writeFile(r + "/android/build.gradle", "");
            writeFile(r + "/linux/CMakeLists.txt", "");
            writeFile(r + "/.dart_tool/package_config.json", "{}");
            writeFile(r + "/build/.last_build_id", "1");
        },
        {{"", {dart, cpp}, {{".dart_tool", "dart.dart-tool"}, {"build", "flutter.build"}}, true}}},
    {"FlutterAppWithoutGit",
        [](const std::string &r) {
            // With no repository to hold things together, the platform folders must still not turn
            // into projects beside the app.
            writeFile(r + "/pubspec.yaml", flutterPubspec);
            writeFile(r + "/ios/Podfile", "");
            writeFile(r + "/android/build.gradle", "");
        },
        {{"", {dart}, {}, true}}},
    {"DartWithoutFlutterKeepsPlatforms",
        [](const std::string &r) {
            // Here the sdk line names a version and not flutter, so the ios folder is treated like
            // any other and its Podfile adds apple to the same project.
            writeFile(r + "/pubspec.yaml", "name: cli\nenvironment:\n  sdk: ^3.0.0\n");
            writeFile(r + "/ios/Podfile", "");
        },
        {{"", {dart, apple}, {}}}},
    {"VirtualEnvironmentsAreNeverWalked",
        [](const std::string &r) {
            // Both environments contain bait and neither is walked, but only .venv is listed as an
            // artifact. Being skipped and being an artifact are thus separate decisions.
            writeFile(r + "/requirements.txt", "");
            writeFile(r + "/env/pyvenv.cfg", "home = /usr/bin\n");
            writeFile(r + "/env/lib/Cargo.toml", "");
            writeFile(r + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
            writeFile(r + "/.venv/lib/package.json", "{}");
        },
        {{"", {python}, {{".venv", "python.dotvenv"}}}}},
    {"PythonCachesBelowTheMarker",
        [](const std::string &r) {
            // The cache lies two folders below the marker and neither folder between them has a
            // marker of its own, so the rule has to look upwards to find the python project.
            writeFile(r + "/pyproject.toml", "");
            writeFile(r + "/pkg/mod/x.py", "");
            writeFile(r + "/pkg/mod/__pycache__/x.cpython-312.pyc", "");
        },
        {{"", {python}, {{"pkg/mod/__pycache__", "python.pycache"}}}}},
    {"UnsupportedStackOnly",
        [](const std::string &r) {
            // A project can exist with no known ecosystem when an unsupported stack is recognized.
            // That stack's folders, deps and _build, are skipped so that packages inside them do
            // not add node or rust.
            writeFile(r + "/mix.exs", "");
            writeFile(r + "/deps/x/package.json", "{}");
            writeFile(r + "/_build/y/Cargo.toml", "");
        },
        {{"", {}, {}, false, {UnsupportedStack::elixir}}}},
    {"SkippedFolders",
        [](const std::string &r) {
            // There is no marker outside the skipped folders, so a single one entered by mistake
            // would produce a project. The root has no package.json either, which shows that
            // node_modules is skipped even without a node project around it.
            writeFile(r + "/Tool.app/Contents/Info.plist", "");
            writeFile(r + "/Tool.app/Contents/Resources/package.json", "{}");
            writeFile(r + "/.Trash/old/package.json", "{}");
            writeFile(r + "/.hg/store/Cargo.toml", "");
            writeFile(r + "/node_modules/x/package.json", "{}");
        },
        {}},
    // A "node_modules" that no rule accepts is still never walked.
    {"UnmatchedNodeModules",
        [](const std::string &r) {
            writeFile(r + "/package.json", "{}");
            writeFile(r + "/node_modules/x/Cargo.toml", "");
        },
        {{"", {node}, {}}}},
};

class MarkerCombinations : public testing::TestWithParam<MarkerCase>
{
};

TEST_P(MarkerCombinations, FindTheProjectsAndArtifacts)
{
    TempDir dir;
    // A subfolder of the temporary folder serves as the root so that a row can place things
    // outside the scanned tree.
    const std::string root = dir / "root";
    makeDirs(root);
    GetParam().build(root);

    const auto result = discover(root);
    std::vector<ExpectedProject> found;
    for (const Project &project : result.projects) {
        ExpectedProject actual{relativeTo(root, project.path), project.ecosystems, {}, project.usesFlutter};
        actual.stacks = project.unsupportedStacks;
        // Artifact paths become map keys, so the order in which discovery lists them does not
        // matter in this test.
        for (const Artifact &artifact : project.artifacts)
            actual.artifacts[relativeTo(project.path, artifact.path)] = artifact.ruleID;
        EXPECT_EQ(project.scanRoot, root);
        found.push_back(std::move(actual));
    }
    // Has to stop the test, since the loop below indexes the expected list with positions taken
    // from the found one.
    ASSERT_EQ(found.size(), GetParam().projects.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const ExpectedProject &expected = GetParam().projects[i];
        SCOPED_TRACE("project \"" + expected.path + "\"");
        EXPECT_EQ(found[i].path, expected.path);
        EXPECT_EQ(found[i].ecosystems, expected.ecosystems);
        EXPECT_EQ(found[i].artifacts, expected.artifacts);
        EXPECT_EQ(found[i].usesFlutter, expected.usesFlutter);
        EXPECT_EQ(found[i].stacks, expected.stacks);
    }
    // Holds for every row: skipping a folder on purpose must not be counted as failing to read it.
    EXPECT_EQ(result.unreadableCount, 0);
}

INSTANTIATE_TEST_SUITE_P(ProjectDiscovery,
    MarkerCombinations,
    testing::ValuesIn(markerCases),
    [](const testing::TestParamInfo<MarkerCase> &info) {
        // GoogleTest makes this part of the test's name, so row names must be unique and consist
        // of letters, digits and underscores.
        return info.param.name;
    });

} // namespace

// Uses a rule that needs its marker right beside the artifact and one that searches upwards,
// within one repository, to show that the marker folder can differ from the project folder.
TEST(ProjectDiscovery, ArtifactsRecordTheirMarkerFolderAndIdentity)
{
    TempDir dir;
    const std::string root = dir / "repo";
    fakeGitFolder(root);
    writeFile(root + "/apps/web/package.json", "{}");
    nodeModules(root + "/apps/web");
    writeFile(root + "/pyproject.toml", "");
    writeFile(root + "/src/pkg/__pycache__/m.cpython-312.pyc", "");

    const auto result = discover(root);
    ASSERT_EQ(result.projects.size(), 1u);
    const Project &project = result.projects[0];
    EXPECT_TRUE(project.isGitRepository);
    ASSERT_EQ(project.artifacts.size(), 2u);
    const Artifact &modules = project.artifacts[0];
    EXPECT_EQ(modules.path, root + "/apps/web/node_modules");
    EXPECT_EQ(modules.markerDir, root + "/apps/web");
    // The identity is compared with that of the folder on disk, read by lstat, so a link would not
    // be followed.
    EXPECT_EQ(modules.fileID, FileStat::lstat(modules.path)->fileID);
    // Discovery finds artifacts but does not measure them or look up tracked files, so these
    // values must still be unset and not zero.
    EXPECT_FALSE(modules.size);
    EXPECT_FALSE(modules.trackedFiles);
    EXPECT_FALSE(modules.gitTrackingUnknown);
    // An ancestor-scoped rule takes the nearest folder that marks its ecosystem.
    EXPECT_EQ(project.artifacts[1].path, root + "/src/pkg/__pycache__");
    // Neither src/pkg nor src holds a python marker, so the search climbs to the pyproject.toml in
    // the root.
    EXPECT_EQ(project.artifacts[1].markerDir, root);
}

// The order in which a file system lists entries is not fixed, so either project may meet the
// shared file first. The test accepts both outcomes but ties the two projects together: the shared
// bytes must show up in exactly one of them.
TEST(ProjectDiscovery, SourceBytesAreSplitByExtensionAndHardLinksCountOnce)
{
    TempDir dir;
    const std::string root = dir / "root";
    const std::string app = root + "/app";
    writeFile(app + "/package.json", "{}");
    writeFile(app + "/CMakeLists.txt", "");
    writeFileOfSize(app + "/src/a.ts", 10000);
    writeFileOfSize(app + "/src/b.h", 20000);
    writeFileOfSize(app + "/notes.txt", 3000);
    nodeModules(app);
    // These bytes are inside an artifact and appear in none of the sums below, so counting them as
    // source would fail the test.
    writeFileOfSize(app + "/node_modules/big.js", 50000);
    // Two links inside the project, and one in a second project of the same root.
    writeFileOfSize(app + "/src/shared.ts", 30000);
    makeHardLink(app + "/src/shared.ts", app + "/src/again.ts");
    writeFile(root + "/other/Cargo.toml", "");
    makeHardLink(app + "/src/shared.ts", root + "/other/linked.ts");

    const auto result = discover(root);
    const Project *project = projectAt(result, app);
    const Project *other = projectAt(result, root + "/other");
    ASSERT_TRUE(project && other);

    // Sizes are allocated blocks rather than file lengths, so they are read back from the disk
    // instead of being taken from the numbers above. The second link, again.ts, is left out
    // because it is the same file.
    const std::int64_t ts = allocatedBytes(app + "/src/a.ts") + allocatedBytes(app + "/src/shared.ts");
    const std::int64_t h = allocatedBytes(app + "/src/b.h");
    // These files count towards the project's total but belong to no ecosystem, so they are
    // missing from the split by ecosystem.
    const std::int64_t rest = allocatedBytes(app + "/package.json") + allocatedBytes(app + "/CMakeLists.txt")
        + allocatedBytes(app + "/notes.txt");
    const std::int64_t cargo = allocatedBytes(root + "/other/Cargo.toml");
    // Whichever link the walk meets first counts; the others are ignored, in this project or the other.
    const std::int64_t linked = allocatedBytes(app + "/src/shared.ts");
    EXPECT_TRUE(project->sourceBytes == ts + h + rest || project->sourceBytes == ts - linked + h + rest)
        << project->sourceBytes;
    // Records which outcome took place, so that the checks that follow demand the matching one and
    // not just either.
    const bool counted = project->sourceBytes == ts + h + rest;
    EXPECT_EQ(project->sourceBytesByEcosystem,
        (std::map<Ecosystem, std::int64_t>{{node, counted ? ts : ts - linked}, {cpp, h}}));
    EXPECT_EQ(other->sourceBytes, cargo + (counted ? 0 : linked));
    // A .ts file is not rust source, so even when its bytes land in this project they raise the
    // total only. Rust keeps an entry with zero.
    EXPECT_EQ(other->sourceBytesByEcosystem, (std::map<Ecosystem, std::int64_t>{{rust, 0}}));
    ASSERT_TRUE(project->lastModified);
}

TEST(ProjectDiscovery, LastModifiedFallsBackToTheFolderAndGitActivityIsRead)
{
    TempDir dir;
    const std::string root = dir / "root";
    // A folder marker and no file: the folder's own time is taken.
    makeDirs(root + "/empty/App.xcodeproj");
    // The two entries are access and modification time. They are set after App.xcodeproj is
    // created, because adding an entry to a folder updates its modification time.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/empty").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    makeDirs(root + "/repo");
    writeFile(root + "/repo/package.json", "{}");
    // A real commit is needed here, since the hand-made .git folder of the other tests has no
    // activity to read.
    git(root + "/repo", {"init", "-q"});
    git(root + "/repo", {"add", "package.json"});
    git(root + "/repo", {"commit", "-q", "-m", "first"});

    const auto result = discover(root);
    const Project *repo = projectAt(result, root + "/repo");
    ASSERT_TRUE(repo);
    EXPECT_TRUE(repo->isGitRepository);
    ASSERT_TRUE(repo->lastGitActivity);
    // Allows an hour either way, so the test depends neither on its own speed nor on small clock
    // differences.
    EXPECT_LT(std::abs(repo->lastGitActivity->secondsSince(Date::now())), 3600);
    const Project *empty = projectAt(result, root + "/empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->lastModified, Date::fromSecondsSince1970(1000000000));
    EXPECT_FALSE(empty->lastGitActivity);
}

TEST(ProjectDiscovery, IgnoredExcludedAndSkippedFolders)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/kept/package.json", "{}");
    writeFile(root + "/ignored/package.json", "{}");
    writeFile(root + "/Library/app/package.json", "{}");
    writeFile(root + "/deep/Library/app/package.json", "{}");

    // Only the exact path root/Library is excluded, which is why the app below deep/Library is
    // still found. The ignored folder loses everything beneath it.
    const auto result = discover(root, {root + "/ignored"}, {root + "/Library"});
    std::vector<std::string> paths;
    for (const Project &project : result.projects)
        paths.push_back(project.path);
    // Excluded folders match by exact path only.
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/deep/Library/app", root + "/kept"}));

    // An excluded root is walked; an ignored one is not, and reports once at the end.
    EXPECT_EQ(discover(root + "/Library", {}, {root + "/Library"}).projects.size(), 1u);
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> reports;
    const auto ignored =
        discover(root, {root}, {}, [&](std::int64_t folders, std::int64_t projects, const std::string &path) {
            reports.emplace_back(folders, projects, path);
        });
    EXPECT_TRUE(ignored.projects.empty());
    EXPECT_EQ(ignored.directoriesVisited, 0);
    // A single report with zero folders and zero projects shows that the root was not even counted
    // as visited, yet the final report is still sent.
    EXPECT_EQ(reports, (std::vector<std::tuple<std::int64_t, std::int64_t, std::string>>{{0, 0, root}}));
}

TEST(ProjectDiscovery, ProgressAtEvery64thFolderAndAtTheEnd)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/p/package.json", "{}");
    // The count is chosen to pass two multiples of 64 and end between them: 1 root + 1 project +
    // 140 folders = 142, so the reports come at 64, 128 and finally 142.
    for (int i = 0; i < 140; ++i)
        makeDirs(root + "/p/d" + std::to_string(i));

    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    std::vector<std::string> paths;
    const auto result =
        discover(root, {}, {}, [&](std::int64_t folders, std::int64_t projects, const std::string &path) {
            reports.emplace_back(folders, projects);
            paths.push_back(path);
        });
    EXPECT_EQ(result.directoriesVisited, 142); // the root, p and its 140 folders
    // The project count is already 1 at the first report, because p and its marker must be seen
    // before any of its subfolders.
    EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{64, 1}, {128, 1}, {142, 1}}));
    ASSERT_EQ(paths.size(), 3u);
    // Which subfolder is the 64th depends on the listing order, so only the common start of the
    // path is checked. The last report names the root instead of the folder visited last.
    EXPECT_TRUE(paths[0].starts_with(root + "/p/d")) << paths[0];
    EXPECT_EQ(paths[2], root);

    std::vector<std::int64_t> small;
    discover(root + "/p/d0", {}, {}, [&](std::int64_t folders, std::int64_t, const std::string &) {
        small.push_back(folders);
    });
    // A walk that never reaches 64 folders still sends its final report.
    EXPECT_EQ(small, (std::vector<std::int64_t>{1}));
}

TEST(ProjectDiscovery, CancellationIsSeenAtThe512thEntry)
{
    TempDir dir;
    const std::string files = dir / "files";
    writeFile(files + "/package.json", "{}");
    // Together with package.json and src this makes 602 entries, enough to pass the 512th, where
    // the stop request is looked at.
    for (int i = 0; i < 600; ++i)
        writeFile(files + "/src/f" + std::to_string(i) + ".ts", "");
    std::stop_source before;
    before.request_stop();
    EXPECT_FALSE(runOn(files, before.get_token()));

    // Asked from the progress callback, in the middle of the walk.
    const std::string folders = dir / "folders";
    writeFile(folders + "/package.json", "{}");
    for (int i = 0; i < 1000; ++i)
        makeDirs(folders + "/d" + std::to_string(i));
    std::stop_source midway;
    int reports = 0;
    // Built directly because discover() passes no stop token and treats cancellation as a failure.
    // The callback holds references to the counter and the stop source, so both are declared
    // before it.
    const ProjectDiscovery discovery{folders, {}, {}, [&](std::int64_t visited, std::int64_t, const std::string &) {
                                         ++reports;
                                         if (visited == 64)
                                             midway.request_stop();
                                     }};
    EXPECT_FALSE(discovery.run(midway.get_token()));
    // A full walk covers 1,001 folders and would report 15 times on the way and once at the end.
    // Fewer than 1000 / 64 = 15 reports therefore means that it broke off early.
    EXPECT_LT(reports, 1000 / 64) << "the walk went on";

    // A tree smaller than 512 entries never reaches a check.
    makeDirs(dir / "small/a/b");
    // The token has already been stopped, and still the run returns a result: cancellation is
    // noticed at intervals, not guaranteed.
    EXPECT_TRUE(runOn(dir / "small", before.get_token()));
}

TEST(ProjectDiscovery, BadEntriesNeverStopTheWalk)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/p/package.json", "{}");
    ASSERT_EQ(mkfifo((root + "/p/fifo").c_str(), 0644), 0);
    // Points to its own folder, so following it would lead round in circles.
    makeSymlink(".", root + "/p/loop");
    makeSymlink(root + "/missing", root + "/p/dangling");
    // A socket in the tree.
    const std::string socketPath = root + "/p/socket";
    // Stays open until the walk is over, so discovery meets a socket that is still bound.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, which leaves room for the terminating zero. The zeroed structure already
    // supplies it, so only the characters are copied.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // A newline in a folder name is only a byte.
    writeFile(root + "/line\nbreak/Cargo.toml", "");

    const auto result = discover(root);
    close(fd);
    ASSERT_EQ(result.projects.size(), 2u);
    EXPECT_EQ(result.projects[0].path, root + "/line\nbreak");
    EXPECT_EQ(result.projects[1].path, root + "/p");
    // The FIFO, the links and the socket add no bytes, and the count of unreadable folders below
    // shows that they are not treated as errors either.
    EXPECT_EQ(result.projects[1].sourceBytes, allocatedBytes(root + "/p/package.json"));
    EXPECT_EQ(result.unreadableCount, 0);
}

TEST(ProjectDiscovery, FolderNamesThatAreNotUTF8AreReportedAndSkipped)
{
    TempDir dir;
    const std::string root = dir / "root";
    // The single byte E9 is not valid UTF-8. It is used in a folder name here and in a file name
    // below, because the two are treated differently.
    writeFile(root + "/caf\xE9/package.json", "{}");
    writeFile(root + "/ok/package.json", "{}");
    writeFile(root + "/ok/r\xE9sum\xE9.ts", "x");

    const auto result = discover(root);
    ASSERT_EQ(result.projects.size(), 1u);
    EXPECT_EQ(result.projects[0].path, root + "/ok");
    EXPECT_GT(result.projects[0].sourceBytes, allocatedBytes(root + "/ok/package.json")); // files still count
    EXPECT_EQ(result.unreadableCount, 1);
    // The reported path has the bad byte replaced by U+FFFD, whose UTF-8 form is EF BF BD, so the
    // path can be shown but does not lead back to the folder.
    EXPECT_EQ(result.unreadableFolders, (std::vector<UnreadableFolder>{{root + "/caf\xEF\xBF\xBD", EILSEQ}}));
    // The root and ok. The badly named folder is reported but not visited, unlike one whose
    // listing fails, which is counted.
    EXPECT_EQ(result.directoriesVisited, 2);
}

TEST(ProjectDiscovery, UnreadableFoldersAreCountedAndListed)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/p/package.json", "{}");
    writeFile(root + "/p/closed/inside/Cargo.toml", "");
    // Comes after the contents are written, since an ordinary user could not create anything
    // inside afterwards. Root ignores these permission bits, hence the unprivileged run below.
    ASSERT_EQ(chmod((root + "/p/closed").c_str(), 0), 0);

    auto code = runUnprivileged([&] {
        const auto result = runOn(root);
        if (!result)
            return 1;
        const bool listed = result->unreadableFolders == std::vector<UnreadableFolder>{{root + "/p/closed", EACCES}};
        // The three folders are the root, p and the closed one, which counts as visited although
        // its listing fails.
        const bool counted = result->unreadableCount == 1 && result->directoriesVisited == 3;
        const bool project = result->projects.size() == 1 && result->projects[0].ecosystems == std::set{node};
        // Packs the checks into one number, a bit for each failure: 6 would mean not listed and
        // wrong counts. The code 1 is left for a cancelled run.
        return (listed ? 0 : 2) | (counted ? 0 : 4) | (project ? 0 : 8);
    });
    if (!code)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*code, 0) << "2: not listed, 4: counts wrong, 8: project wrong";

    // A root that does not exist is an unreadable folder and not a cancelled run, so the optional
    // holds a value.
    EXPECT_EQ(runOn(dir / "missing")->unreadableCount, 1);
}

TEST(ProjectDiscovery, FolderWhoseListingFailsIsNamedAndNotWalked)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/app/package.json", "{}");
    writeFile(root + "/app/src/deeper/index.ts", "x");
    // A first run without failures shows that the tree is readable and has four folders: root,
    // app, src and deeper. The smaller counts below are thus due to the injected failure.
    const auto complete = discover(root);
    ASSERT_EQ(complete.unreadableCount, 0);
    ASSERT_EQ(complete.directoriesVisited, 4);

    // The listing fails after its first read: what was read is dropped too, since it may lack the deciding marker.
    struct Case {
        std::string failing;
        std::int64_t directoriesVisited;
        std::size_t projects;
    };

    // With src failing, the root, app and src itself are counted, and app remains a project thanks
    // to its own marker. With the root failing, nothing beneath it is reached.
    const Case cases[] = {
        {root + "/app/src", 3, 1},
        {root, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        // Lives for one turn of the loop, so the failure set for one case does not carry over to
        // the next.
        const ScopedListingFailure failure(c.failing, ENOMEM);
        const auto result = discover(root);
        EXPECT_EQ(result.unreadableFolders, (std::vector<UnreadableFolder>{{c.failing, ENOMEM}}));
        EXPECT_EQ(result.unreadableCount, 1);
        EXPECT_EQ(result.directoriesVisited, c.directoriesVisited);
        EXPECT_EQ(result.projects.size(), c.projects);
    }
}

TEST(ProjectDiscovery, FolderDeeperThanThePathLimitIsListed)
{
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/app/package.json", "{}");
    // Components of 200 bytes until the next one passes PATH_MAX, made relative to each parent because their whole
    // paths soon cannot be passed to the system any more.
    std::string path = root + "/app";
    int parent = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    const std::string name(200, 'd');
    // Each turn adds 201 bytes. With a PATH_MAX of 4096 and a start of 40 bytes, the loop makes 20
    // folders and stops at 4,060, and one more would give 4,261.
    while (path.size() + 1 + name.size() < PATH_MAX) {
        ASSERT_EQ(::mkdirat(parent, name.c_str(), 0755), 0);
        const int child = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(child, 0);
        ::close(parent);
        // The new folder becomes the base for the next one, and the old descriptor is closed
        // first, so only one stays open between turns.
        parent = child;
        path += "/" + name;
    }
    // The first folder whose path is too long: a project of its own, with a file beside it.
    ASSERT_EQ(::mkdirat(parent, name.c_str(), 0755), 0);
    const int file = ::openat(parent, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(parent);
    const std::string deepest = path + "/" + name;
    // Checks the setup itself. PATH_MAX includes the terminating zero, so a path of exactly that
    // length is already too long.
    ASSERT_GE(deepest.size(), size_t{PATH_MAX});

    const auto result = discover(root);
    // The folder is listed under its full path although that path can no longer be used in a
    // system call.
    EXPECT_EQ(result.unreadableFolders, (std::vector<UnreadableFolder>{{deepest, ENAMETOOLONG}}));
    EXPECT_EQ(result.unreadableCount, 1); // the file beside it still fits
    ASSERT_EQ(result.projects.size(), 1u);
    EXPECT_EQ(result.projects[0].path, root + "/app");

    // The fixture's own removal goes by whole paths; rm takes any depth.
    EXPECT_EQ(run({"rm", "-rf", root}).exitCode, 0);
}

TEST(ProjectDiscovery, MountPointsBelowTheRootAreNeitherListedNorArtifacts)
{
    // Skips rather than fails, because an ordinary user cannot mount. Some environments forbid it
    // to root as well, which the check after the mounts covers.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TempDir dir;
    const std::string root = dir / "root";
    nodeModules(dir / "elsewhere");
    writeFile(dir / "elsewhere/package.json", "{}");
    writeFile(root + "/app/package.json", "{}");
    makeDirs(root + "/app/node_modules");
    makeDirs(root + "/bound");
    makeDirs(root + "/volume");

    // The bind mounts come from the same file system as the root and so share its device number,
    // while the tmpfs has its own. Having both kinds means that comparing device numbers alone
    // would not pass. The mounted node_modules would otherwise be accepted as an artifact.
    auto modules = ScopedMount::bind(dir / "elsewhere/node_modules", root + "/app/node_modules");
    auto bound = ScopedMount::bind(dir / "elsewhere", root + "/bound");
    auto volume = ScopedMount::tmpfs(root + "/volume");
    if (!modules.active() || !bound.active() || !volume.active())
        GTEST_SKIP() << "mounting is not allowed here";
    // Written after mounting, since the mount would hide anything put there before. All three
    // mounts are declared after the temporary folder and are therefore destroyed before it.
    writeFile(root + "/volume/proj/Cargo.toml", "");
    makeDirs(root + "/volume/proj/target");
    writeFile(root + "/volume/proj/target/CACHEDIR.TAG", "");

    const auto result = discover(root);
    ASSERT_EQ(result.projects.size(), 1u);
    EXPECT_EQ(result.projects[0].path, root + "/app");
    EXPECT_TRUE(result.projects[0].artifacts.empty());
    EXPECT_EQ(result.directoriesVisited, 2); // the root and app
    EXPECT_EQ(result.unreadableCount, 0);
}

TEST(ProjectDiscovery, PubspecFlutterDeclarations)
{
    struct Case {
        std::string contents;
        bool flutter;
    };

    // The line is matched on its own, without the dependencies block around it. Its value must be
    // exactly flutter once comment, quotes and surrounding whitespace are gone, so "flut#ter"
    // leaves "flut" and fails. One invalid byte anywhere rejects the whole text, even after a
    // matching line. The literal with the no-break space is split because the f of flutter would
    // otherwise be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"dependencies:\n  flutter:\n    sdk: flutter\n", true},
        {"    sdk: \"flutter\" # the Flutter SDK\n", true},
        {"sdk:flutter", true},
        {"  sdk : 'flutter'\r\n", true},
        {"name: x\r\n  sdk:\tflutter\r\nversion: 1", true},
        {"name: x\xE2\x80\xA8sdk: flutter\xE2\x80\xA8", true}, // U+2028 ends lines
        {"sdk:\xC2\xA0"
         "flutter\n",
            true}, // a no-break space is whitespace
        {"# sdk: flutter\n", false},
        {"sdk: flutter_sdk\n", false},
        {"sdk: flutter extra\n", false},
        {"sdk: ^3.0.0\n", false},
        {"sdk: flut#ter\n", false},
        {"sdk: flutter\n\xFF\n", false}, // not UTF-8
        {"", false},
    };
    TempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = dir / ("case" + std::to_string(i) + ".yaml");
        writeFile(path, cases[i].contents);
        EXPECT_EQ(ProjectDiscovery::pubspecUsesFlutter(path), cases[i].flutter)
            << testing::PrintToString(cases[i].contents);
    }

    // Only the first 65,536 bytes are read, and a character they cut makes the text invalid.
    const std::string padding(65536 - 13, 'a');
    // The sdk line takes 13 bytes with its newline, so this file ends exactly at the limit.
    writeFile(dir / "inside.yaml", "sdk: flutter\n" + padding);
    writeFile(dir / "beyond.yaml", std::string(65536, 'a') + "\nsdk: flutter\n");
    // 13 + 65,522 = 65,535 bytes come before the two-byte character, so its first byte is the last
    // one read and its second is cut off.
    writeFile(dir / "cut.yaml", "sdk: flutter\n" + std::string(65536 - 14, 'a') + "\xC3\xA9");
    EXPECT_TRUE(ProjectDiscovery::pubspecUsesFlutter(dir / "inside.yaml"));
    EXPECT_FALSE(ProjectDiscovery::pubspecUsesFlutter(dir / "beyond.yaml"));
    EXPECT_FALSE(ProjectDiscovery::pubspecUsesFlutter(dir / "cut.yaml"));

    // A link, a folder, a FIFO (which must not block) and nothing at all.
    makeSymlink(dir / "case0.yaml", dir / "link.yaml");
    makeDirs(dir / "folder.yaml");
    ASSERT_EQ(mkfifo((dir / "fifo.yaml").c_str(), 0644), 0);
    // The link's target is the first case, which is accepted when read directly, so the refusal is
    // due to the link.
    EXPECT_FALSE(ProjectDiscovery::pubspecUsesFlutter(dir / "link.yaml"));
    EXPECT_FALSE(ProjectDiscovery::pubspecUsesFlutter(dir / "folder.yaml"));
    EXPECT_FALSE(ProjectDiscovery::pubspecUsesFlutter(dir / "fifo.yaml"));
    EXPECT_FALSE(ProjectDiscovery::pubspecUsesFlutter(dir / "missing.yaml"));
}

TEST(ProjectDiscovery, AFifoNamedPubspecDoesNotHangTheWalk)
{
    TempDir dir;
    const std::string root = dir / "root";
    makeDirs(root + "/app/ios");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would block the test forever.
    ASSERT_EQ(mkfifo((root + "/app/pubspec.yaml").c_str(), 0644), 0);
    writeFile(root + "/app/ios/Podfile", "");

    const auto result = discover(root);
    ASSERT_EQ(result.projects.size(), 1u);
    // The name alone marks dart, whatever kind of entry it is. As Flutter cannot be confirmed, the
    // ios folder is walked and adds apple.
    EXPECT_EQ(result.projects[0].ecosystems, (std::set<Ecosystem>{dart, apple}));
    EXPECT_FALSE(result.projects[0].usesFlutter);
}

TEST(ProjectDiscovery, SmallHelpers)
{
    const std::vector<std::string> ignored = {"/a/b", "/c/"};
    // An entry covers its own path and whatever lies below it, with the match ending at a slash:
    // "/a/b" covers "/a/b/c" but not "/a/bc". Entries are compared as written, so "/c/" covers
    // "/c/d" but not "/c".
    EXPECT_TRUE(ProjectDiscovery::isIgnored("/a/b", ignored));
    EXPECT_TRUE(ProjectDiscovery::isIgnored("/a/b/c", ignored));
    EXPECT_TRUE(ProjectDiscovery::isIgnored("/c/d", ignored));
    EXPECT_FALSE(ProjectDiscovery::isIgnored("/a/bc", ignored));
    EXPECT_FALSE(ProjectDiscovery::isIgnored("/a", ignored));
    EXPECT_FALSE(ProjectDiscovery::isIgnored("/c", ignored));

    TempDir dir;
    // An empty version file is enough, so its contents play no part. The other three cases each
    // spoil one condition: the version is a folder, the settings are a file, or the settings
    // folder is a link.
    writeFile(dir / "unity/ProjectSettings/ProjectVersion.txt", "");
    makeDirs(dir / "folder-version/ProjectSettings/ProjectVersion.txt");
    writeFile(dir / "settings-file/ProjectSettings", "");
    EXPECT_TRUE(ProjectDiscovery::isUnityProject(dir / "unity"));
    EXPECT_FALSE(ProjectDiscovery::isUnityProject(dir / "folder-version"));
    EXPECT_FALSE(ProjectDiscovery::isUnityProject(dir / "settings-file"));
    makeDirs(dir / "linked");
    makeSymlink(dir / "unity/ProjectSettings", dir / "linked/ProjectSettings");
    EXPECT_FALSE(ProjectDiscovery::isUnityProject(dir / "linked"));

    // C# goes to unity before dotnet; headers to cpp before apple; unowned bytes stay out.
    const ProjectDiscovery::SourceBytesByOwners byOwners = {
        {ecosystemOwners("a.cs"), 100}, {ecosystemOwners("a.h"), 10}, {ecosystemOwners("a.py"), 7}};
    // Bytes go to the first owner that the project actually has. The 100 of a.cs go to unity, the
    // 10 of a.h to apple because cpp is absent, and the 7 of a.py to nobody. Each ecosystem of the
    // project gets an entry, even at zero.
    EXPECT_EQ(ProjectDiscovery::apportionSourceBytes(byOwners, {dotnet, unity, apple}),
        (std::map<Ecosystem, std::int64_t>{{dotnet, 0}, {apple, 10}, {unity, 100}}));
    // Without unity the 100 fall to dotnet, and with cpp present apple gets nothing.
    EXPECT_EQ(ProjectDiscovery::apportionSourceBytes(byOwners, {dotnet, cpp, apple}),
        (std::map<Ecosystem, std::int64_t>{{dotnet, 100}, {apple, 0}, {cpp, 10}}));
}

TEST(ProjectDiscovery, MarkerDirectoryStaysInsideTheProject)
{
    // The two rules differ in how far they look: pycache accepts a marker in a folder further up,
    // while node_modules finds its marker in the deepest folder of this stack.
    const CleanupRule &pycache = *RuleCatalog::rule("python.pycache");
    const CleanupRule &modules = *RuleCatalog::rule("node.node_modules");
    using Context = ProjectDiscovery::Context;
    // Runs from the root down to the deepest folder, and the search goes the other way. Python is
    // marked at both /r and /r/p, which shows whether the search stops at the nearest one and
    // respects the project's edge.
    const std::vector<Context> stack = {
        {"/r", {python}, std::nullopt, false, false},
        {"/r/p", {python}, "/r/p", true, false},
        {"/r/p/src", {}, "/r/p", true, false},
        {"/r/p/src/m", {node}, "/r/p", true, false},
    };
    // Climbs from m through src, neither of which marks python, and stops at /r/p without going on
    // to /r.
    EXPECT_EQ(ProjectDiscovery::markerDirectory(pycache, stack, "/r/p"), "/r/p");
    EXPECT_EQ(ProjectDiscovery::markerDirectory(modules, stack, "/r/p"), "/r/p/src/m");
    // The search leaves the project anchored at /r/p/src before it meets a python marker.
    EXPECT_EQ(ProjectDiscovery::markerDirectory(pycache, std::span(stack).first(3), "/r/p/src"), std::nullopt);
    // An empty stack yields no folder instead of falling back to the project path.
    EXPECT_EQ(ProjectDiscovery::markerDirectory(pycache, {}, "/r"), std::nullopt);
}
