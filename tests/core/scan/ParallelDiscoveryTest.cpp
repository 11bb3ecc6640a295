// Discovery reads folders ahead of its walk on helper threads. Whatever their number, a walk must find the same
// projects, report the same progress, offer the same artifacts in the same order and stop at the same entry as a
// walk on one thread; a whole scan must send the same results.

#include "core/rules/ProjectJson.h"
#include "core/scan/ProjectDiscovery.h"
#include "core/scan/Scanner.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// A small deterministic generator, so that the tree is the same on every run.
class Sequence
{
public:
    unsigned next(unsigned bound)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((m_state >> 33) % bound);
    }

private:
    std::uint64_t m_state = 42;
};

// Source folders of a few levels, with files of several extensions.
void sourceTree(const std::string &folder, int depth, Sequence &random)
{
    static const char *const extensions[] = {".ts", ".rs", ".py", ".cpp", ".h", ".md", ".json", ".kt", ".swift", ""};
    const unsigned files = 1 + random.next(6);
    for (unsigned i = 0; i < files; ++i)
        writeFileOfSize(folder + "/f" + std::to_string(i) + extensions[random.next(10)], 1 + random.next(9000));
    if (depth == 0)
        return;
    const unsigned folders = random.next(4);
    for (unsigned i = 0; i < folders; ++i)
        sourceTree(folder + "/d" + std::to_string(i), depth - 1, random);
}

// One project of the kind `kind` at `folder`, with its artifacts and the folders that look like artifacts but are not.
void project(const std::string &folder, unsigned kind, Sequence &random)
{
    sourceTree(folder + "/src", 3, random);
    switch (kind % 9) {
    case 0: // npm, with a "build" folder that is no artifact of it and is walked
        writeFile(folder + "/package.json", "{}");
        writeFile(folder + "/node_modules/.package-lock.json", "{}");
        writeFile(folder + "/node_modules/left-pad/index.js", "");
        sourceTree(folder + "/build", 1, random);
        writeFile(folder + "/.next/BUILD_ID", "id\n");
        break;
    case 1: // Rust
        writeFile(folder + "/Cargo.toml", "[package]\n");
        writeFile(folder + "/target/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        writeFile(folder + "/target/debug/deps/liba.rlib", "rlib");
        break;
    case 2: // CMake, with a build tree and a "vendor" folder that nothing claims
        writeFile(folder + "/CMakeLists.txt", "project(n)\n");
        writeFile(folder + "/build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n");
        makeDirs(folder + "/build/CMakeFiles");
        sourceTree(folder + "/vendor", 1, random);
        break;
    case 3: // Python: a virtual environment, caches at any depth below the project, a venv under another name
        writeFile(folder + "/pyproject.toml", "[project]\n");
        writeFile(folder + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
        writeFile(folder + "/.venv/lib/site.py", "");
        writeFile(folder + "/src/__pycache__/m.cpython-311.pyc", "cached");
        writeFile(folder + "/src/d0/__pycache__/n.cpython-311.pyc", "cached");
        writeFile(folder + "/env/pyvenv.cfg", "home = /usr/bin\n");
        writeFile(folder + "/env/lib/package.json", "{}");
        break;
    case 4: // Composer and Bundler share "vendor"
        writeFile(folder + "/composer.json", "{}");
        writeFile(folder + "/Gemfile", "");
        writeFile(folder + "/vendor/autoload.php", "<?php\n");
        writeFile(folder + "/vendor/composer/installed.json", "{}");
        makeDirs(folder + "/vendor/bundle/ruby/3.3.0/gems");
        break;
    case 5: // Go: "vendor" is reserved and never walked
        writeFile(folder + "/go.mod", "module m\n");
        writeFile(folder + "/vendor/lib/package.json", "{}");
        break;
    case 6: // Flutter, whose platform folders add no ecosystem of their own
        writeFile(folder + "/pubspec.yaml", "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n");
        writeFile(folder + "/ios/Podfile", "");
        writeFile(folder + "/android/build.gradle", "");
        break;
    case 7: // Unity: "Library" and "Temp" are reserved
        writeFile(folder + "/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3\n");
        writeFile(folder + "/Assets/a.cs", "");
        writeFile(folder + "/Game.csproj", "");
        writeFile(folder + "/Library/package.json", "{}");
        break;
    default: // a Git repository with a nested repository of its own, and a folder "Library" that is walked
        writeFile(folder + "/.git/HEAD", "ref: refs/heads/main\n");
        writeFile(folder + "/tools/.git/HEAD", "ref: refs/heads/main\n");
        writeFile(folder + "/tools/package.json", "{}");
        writeFile(folder + "/tools/node_modules/.package-lock.json", "{}");
        sourceTree(folder + "/Library", 1, random);
        break;
    }
}

// Projects of every kind at several depths, and what the walk must step around: links, hard links across projects
// (the first one met counts), an app bundle, a name that is not UTF-8, a wide folder, a deep one, excluded and
// ignored folders.
std::string buildDeveloperTree(const std::string &root)
{
    Sequence random;
    for (unsigned i = 0; i < 90; ++i) {
        const std::string group = root + "/group" + std::to_string(i % 5);
        project(group + "/p" + std::to_string(i), i, random);
    }
    for (unsigned i = 0; i < 9; ++i)
        project(root + "/group0/p0/packages/q" + std::to_string(i), i + 3, random);
    sourceTree(root + "/notes", 4, random);

    for (int i = 0; i < 6; ++i) {
        const std::string shared = root + "/group1/p1/src/shared" + std::to_string(i) + ".rs";
        writeFileOfSize(shared, 4096 * (i + 1));
        makeHardLink(shared, root + "/group0/p0/src/link" + std::to_string(i) + ".ts");
        makeHardLink(shared, root + "/group3/p3/src/link" + std::to_string(i) + ".py");
    }
    makeSymlink("../group2", root + "/group1/to-group2");
    makeSymlink("/nonexistent", root + "/group1/dangling");
    writeFile(root + "/group2/Tool.app/Contents/Info.plist", "");
    writeFile(root + "/group2/Tool.app/Contents/package.json", "{}");
    writeFile(root + "/group2/bad\xff/package.json", "{}");
    for (int i = 0; i < 1500; ++i)
        writeFile(root + "/group4/wide/f" + std::to_string(i) + ".md", "");
    std::string deep = root + "/group3/deep";
    for (int i = 0; i < 40; ++i)
        deep += "/level" + std::to_string(i);
    writeFile(deep + "/Cargo.toml", "");
    writeFile(root + "/group4/excluded/package.json", "{}");
    writeFile(root + "/group4/ignored/package.json", "{}");
    return root;
}

struct Recorded {
    std::optional<ProjectDiscovery::Result> result;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> progress;
    std::vector<std::string> artifacts;
};

// `stopAt`: the folders examined at which the progress callback asks the walk to stop (0: never).
Recorded discover(const std::string &root, std::size_t threads, std::int64_t stopAt = 0)
{
    Recorded recorded;
    std::stop_source stop;
    ProjectDiscovery discovery{root,
        {root + "/group4/ignored"},
        {root + "/group4/excluded"},
        [&](std::int64_t folders, std::int64_t projects, const std::string &path) {
            recorded.progress.emplace_back(folders, projects, path);
            if (folders == stopAt)
                stop.request_stop();
        },
        threads};
    recorded.result = discovery.run(stop.get_token(), [&](const std::string &path) {
        recorded.artifacts.push_back(path);
    });
    return recorded;
}

std::vector<std::string> jsonOf(const std::vector<Project> &projects)
{
    std::vector<std::string> texts;
    for (const Project &project : projects)
        texts.push_back(toJson(project).dump());
    return texts;
}

} // namespace

TEST(ParallelDiscovery, SameResultsProgressAndArtifactOrderOnAnyNumberOfThreads)
{
    TempDir dir;
    const std::string root = buildDeveloperTree(dir / "dev");
    const Recorded single = discover(root, 1);
    ASSERT_TRUE(single.result);

    // The tree exercises what it is meant to.
    const ProjectDiscovery::Result &expected = *single.result;
    EXPECT_GT(expected.projects.size(), 80u);
    EXPECT_GT(single.artifacts.size(), 80u);
    EXPECT_GT(single.progress.size(), 15u);
    EXPECT_EQ(expected.unreadableFolders, (std::vector<UnreadableFolder>{{root + "/group2/bad\uFFFD", EILSEQ}}));
    const auto p0 = std::ranges::find(expected.projects, root + "/group0/p0", &Project::path);
    const auto p3 = std::ranges::find(expected.projects, root + "/group3/p3", &Project::path);
    ASSERT_NE(p0, expected.projects.end());
    ASSERT_NE(p3, expected.projects.end());
    EXPECT_GT(p0->sourceBytes, 6 * 4096) << "the hard links are met first in group0";

    for (std::size_t threads : {2u, 3u, 8u, 0u}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << threads << " threads, round " << round);
            const Recorded parallel = discover(root, threads);
            ASSERT_TRUE(parallel.result);
            EXPECT_EQ(*parallel.result, expected);
            EXPECT_EQ(jsonOf(parallel.result->projects), jsonOf(expected.projects));
            EXPECT_EQ(parallel.progress, single.progress);
            EXPECT_EQ(parallel.artifacts, single.artifacts);
        }
    }
}

TEST(ParallelDiscovery, StopsAtTheSameEntryAsOneThread)
{
    TempDir dir;
    const std::string root = buildDeveloperTree(dir / "dev");
    const Recorded single = discover(root, 1, 320);
    EXPECT_FALSE(single.result);
    ASSERT_FALSE(single.progress.empty());
    EXPECT_GE(std::get<0>(single.progress.back()), 320);
    EXPECT_LT(std::get<0>(single.progress.back()), std::get<0>(discover(root, 1).progress.back())) << "it stopped";
    for (std::size_t threads : {2u, 8u}) {
        SCOPED_TRACE(threads);
        const Recorded parallel = discover(root, threads, 320);
        EXPECT_FALSE(parallel.result);
        EXPECT_EQ(parallel.progress, single.progress);
        EXPECT_EQ(parallel.artifacts, single.artifacts) << "the same artifacts were offered before the stop";
    }
}

TEST(ParallelDiscovery, WholeScanSendsTheSameEvents)
{
    TempDir dir;
    const std::string root = buildDeveloperTree(dir / "dev");

    struct Scan {
        std::vector<ScanEvent::Kind> kinds; // consecutive discovering progress counted once: it is throttled by time
        std::vector<std::string> discovered;
        std::vector<Project> sized;
        ScanSummary summary;
    };

    const auto scan = [&](int discoveryThreads, int measuringThreads) {
        ScanConfiguration configuration;
        configuration.roots = {root};
        configuration.ignoredPaths = {root + "/group4/ignored"};
        configuration.excludedPaths = {root + "/group4/excluded"};
        configuration.discoveryThreads = discoveryThreads;
        configuration.measuringThreads = measuringThreads;
        ScanStream stream = Scanner::scan(configuration);
        Scan result;
        while (auto event = stream.next()) {
            const bool repeated = event->kind() == ScanEvent::Kind::progress && event->progress()->isDiscovering()
                && !result.kinds.empty() && result.kinds.back() == ScanEvent::Kind::progress && result.sized.empty();
            if (!repeated)
                result.kinds.push_back(event->kind());
            if (const auto *discovered = event->discovered())
                result.discovered = jsonOf(discovered->projects);
            else if (const auto *sized = event->sized())
                result.sized.push_back(sized->project);
            else if (const auto *summary = event->finished())
                result.summary = *summary;
        }
        EXPECT_EQ(stream.error(), std::nullopt);
        // Sized projects come in completion order, whatever the walk did.
        std::ranges::sort(result.sized, {}, &Project::path);
        result.summary.duration = 0;
        return result;
    };

    const Scan single = scan(1, 1);
    ASSERT_GT(single.sized.size(), 80u);
    for (const auto &[discovering, measuring] : {std::pair{4, 4}, std::pair{0, 0}, std::pair{1, 32}}) {
        SCOPED_TRACE(std::to_string(discovering) + " discovering, " + std::to_string(measuring) + " measuring");
        const Scan parallel = scan(discovering, measuring);
        EXPECT_EQ(parallel.kinds, single.kinds);
        EXPECT_EQ(parallel.discovered, single.discovered);
        EXPECT_EQ(jsonOf(parallel.sized), jsonOf(single.sized));
        EXPECT_EQ(parallel.summary, single.summary);
    }
}
