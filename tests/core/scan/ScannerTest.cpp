/*
 * Runs the scanner on real temporary trees, from its single steps (normalising and checking roots,
 * throttling, measuring one project, reading git tracking) up to whole scans. Whole scans mostly
 * go through a helper that drains the stream into a list, whose order is then checked: progress
 * while walking, the discovered list, a sized event and a progress event per project, and the
 * summary last. Tests that cancel or drop a stream drive it by hand and compare the process's
 * thread count before and after. Where a scan needs fewer rights or descriptors, it runs in a
 * callback that reports failures as a numeric code.
 */
#include "core/scan/Scanner.h"

#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/scan/ProjectDiscovery.h"
#include "core/scan/Sizer.h"
#include "tests/support/HungMount.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using EventKind = ScanEvent::Kind;

// Reads until next() returns nothing and only then asks for the error. The check is not fatal, so
// the events gathered so far still reach the caller.
std::vector<ScanEvent> collect(ScanConfiguration configuration)
{
    ScanStream stream = Scanner::scan(std::move(configuration));
    std::vector<ScanEvent> events;
    while (auto event = stream.next())
        events.push_back(std::move(*event));
    EXPECT_EQ(stream.error(), std::nullopt);
    return events;
}

// Reduces events to their kinds, so that a whole sequence can be compared in one assertion.
std::vector<EventKind> kinds(const std::vector<ScanEvent> &events)
{
    std::vector<EventKind> result;
    for (const ScanEvent &event : events)
        result.push_back(event.kind());
    return result;
}

std::vector<std::string> paths(const std::vector<Project> &projects)
{
    std::vector<std::string> result;
    for (const Project &project : projects)
        result.push_back(project.path);
    return result;
}

// Makes the smallest node project the tests use: one artifact holding one file. Tests that count
// tracked files or items rely on that single .package-lock.json.
void nodeProject(const std::string &folder)
{
    writeFile(folder + "/package.json", "{}");
    writeFile(folder + "/node_modules/.package-lock.json", "{}");
}

// A root with enough folders and files that walking and measuring it take a while.
void largeTree(const std::string &root)
{
    // The artifact gets 40 × 50 = 2000 small files, which keep the measuring busy. The 3000
    // folders below src, in 30 groups of 100, lie outside the artifact and keep the walk busy.
    nodeProject(root + "/app");
    for (int i = 0; i < 40; ++i) {
        const std::string folder = root + "/app/node_modules/pkg" + std::to_string(i);
        for (int j = 0; j < 50; ++j)
            writeFile(folder + "/f" + std::to_string(j) + ".js", "x");
    }
    for (int i = 0; i < 3000; ++i)
        makeDirs(root + "/src/d" + std::to_string(i / 100) + "/e" + std::to_string(i));
}

} // namespace

TEST(Scanner, NormalizeRoots)
{
    TempDir dir;
    const std::string a = dir / "a";
    for (const char *folder : {"a/b", "a/x/y", "a/y", "other"})
        makeDirs(dir / folder);
    writeFile(dir / "file", "");
    // A second spelling of the folder a, which must resolve to the same root.
    makeSymlink(a, dir / "link-to-a");

    struct Case {
        std::vector<std::string> roots;
        std::vector<std::string> excluded;
        // The roots to walk come first, then the missing ones.
        Scanner::NormalizedRoots expected;
    };

    // A root inside another is dropped because the outer walk reaches it. It stays when an
    // excluded folder cuts it off: with a/x excluded, the walk of a never gets to a/x/y, so a/x/y
    // needs its own walk. The same holds when the root is the excluded folder itself. Excluding
    // a/x does not hide a/y, so a/y is still dropped.
    const std::vector<Case> cases = {
        {{a, a + "/b"}, {}, {{a}, {}}},
        {{a, a + "/x/y"}, {a + "/x"}, {{a, a + "/x/y"}, {}}},
        {{a, a + "/x"}, {a + "/x"}, {{a, a + "/x"}, {}}},
        {{a, a + "/y"}, {a + "/x"}, {{a}, {}}},
        // The same folder twice, through a link and with "..": walked once. Sorted.
        {{dir / "other", dir / "link-to-a", a + "/b/.."}, {}, {{a, dir / "other"}, {}}},
        // Missing roots keep their configured spelling, order and duplicates; a file is no root.
        {{dir / "gone", a, dir / "file", dir / "gone"}, {}, {{a}, {dir / "gone", dir / "file", dir / "gone"}}},
        {{}, {}, {{}, {}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Scanner::normalizeRoots(c.roots, c.excluded), c.expected) << testing::PrintToString(c.roots);
    }
}

TEST(Scanner, ThrottleLetsThroughOncePerInterval)
{
    using namespace std::chrono_literals;
    // The throttle reads its time through the lambda below, so the test moves this variable by
    // hand and needs no sleep.
    auto now = Scanner::Throttle::Clock::time_point{} + 1h;
    Scanner::Throttle throttle([&] {
        return now;
    });
    EXPECT_TRUE(throttle.shouldFire()); // the first always passes
    EXPECT_FALSE(throttle.shouldFire());
    // Together with the next step this pins the limit: 99 ms after the firing is refused, exactly
    // 100 ms passes.
    now += 99ms;
    EXPECT_FALSE(throttle.shouldFire());
    now += 1ms;
    EXPECT_TRUE(throttle.shouldFire());
    // A clock that goes back passes nothing until the interval after the last firing.
    now -= 10s;
    EXPECT_FALSE(throttle.shouldFire());
    // Now 99 ms after the last firing. The call refused while the clock was behind must not have
    // moved that mark, or the next millisecond would not be enough.
    now += 10s + 99ms;
    EXPECT_FALSE(throttle.shouldFire());
    now += 1ms;
    EXPECT_TRUE(throttle.shouldFire());
}

TEST(Scanner, DefaultExcludedPathsFollowTheHomeFolder)
{
    TestHome home;
    EXPECT_EQ(ScanConfiguration::defaultExcludedPaths(home.folders()),
        (std::vector<std::string>{
            home.home() + "/Library", home.home() + "/Music", home.home() + "/Movies", home.home() + "/Pictures"}));
    // With "/" as the home folder, joining must not double the slash and give "//Library".
    EXPECT_EQ(ScanConfiguration::defaultExcludedPaths(UserFolders{"/", "/.local/share"}).front(), "/Library");
}

TEST(Scanner, SizeProjectMeasuresAndAttachesGitTracking)
{
    TempDir dir;
    const std::string repo = dir / "repo";
    nodeProject(repo);
    writeFileOfSize(repo + "/node_modules/dep/index.js", 20000);
    writeFile(repo + "/CMakeLists.txt", "");
    writeFile(repo + "/build/CMakeCache.txt", "");
    makeDirs(repo + "/build/CMakeFiles");
    git(repo, {"init", "-q"});
    // The build folder is left out of every add, so its artifact has a known count of zero, while
    // node_modules gets two tracked files. The -f below keeps an ignore rule of the user running
    // the tests from changing that.
    git(repo, {"add", "package.json", "CMakeLists.txt"});
    git(repo, {"add", "-f", "node_modules/.package-lock.json", "node_modules/dep/index.js"});
    git(repo, {"commit", "-q", "-m", "first"});

    // Discovery is called directly to get a project whose artifacts are not measured yet, which is
    // the input sizeProject takes.
    auto discovered = ProjectDiscovery{dir.path(), {}, {}, {}}.run();
    ASSERT_TRUE(discovered);
    ASSERT_EQ(discovered->projects.size(), 1u);
    const Project project = discovered->projects[0];
    ASSERT_EQ(paths({project}), std::vector<std::string>{repo});
    ASSERT_EQ(project.artifacts.size(), 2u);

    const auto sized = Scanner::sizeProject(project);
    ASSERT_TRUE(sized);
    for (const Artifact &artifact : sized->artifacts) {
        SCOPED_TRACE(artifact.path);
        // Measures the same folder again through Sizer, so the test checks that sizeProject hands
        // over all three values unchanged.
        const auto measured = Sizer::size(artifact.path);
        ASSERT_TRUE(artifact.size && measured);
        EXPECT_EQ(
            *artifact.size, (ArtifactSize{measured->reclaimableBytes, measured->sharedBytes, measured->itemCount}));
        EXPECT_GT(artifact.size->reclaimableBytes, 0);
        EXPECT_FALSE(artifact.gitTrackingUnknown);
    }
    // The index checks rely on the artifacts being in path order, with build before node_modules.
    EXPECT_EQ(sized->artifacts[0].path, repo + "/build");
    // Zero here means the index was read and holds nothing below build. An unknown count is an
    // empty optional instead.
    EXPECT_EQ(sized->artifacts[0].trackedFiles, 0);
    EXPECT_EQ(sized->artifacts[1].path, repo + "/node_modules");
    EXPECT_EQ(sized->artifacts[1].trackedFiles, 2);

    // An artifact outside the project is looked up by its whole path, which nothing in the index matches.
    Project outside = project;
    // Keeps just the first artifact and gives it a path beside the repository; the project and its
    // valid index stay the same.
    outside.artifacts.resize(1);
    outside.artifacts[0].path = dir / "elsewhere/build";
    Scanner::attachGitTracking(outside);
    EXPECT_EQ(outside.artifacts[0].trackedFiles, 0);

    // An unreadable index marks every artifact; a project that is no repository is left alone.
    writeFile(repo + "/.git/index", "not an index");
    Project broken = project;
    Scanner::attachGitTracking(broken);
    for (const Artifact &artifact : broken.artifacts) {
        EXPECT_TRUE(artifact.gitTrackingUnknown);
        EXPECT_FALSE(artifact.trackedFiles);
    }
    Project plain = project;
    // The folder still has its broken index, so reading it in spite of this flag would set the
    // unknown mark and fail the comparison below.
    plain.isGitRepository = false;
    const Project unchanged = plain;
    Scanner::attachGitTracking(plain);
    EXPECT_EQ(plain, unchanged);

    // The stop is requested before the call, so the result must be empty and not a partly measured
    // project.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(Scanner::sizeProject(project, stop.get_token()));
}

TEST(Scanner, SummaryListsWhatTheWalksAndTheMeasurementsCouldNotRead)
{
    TempDir dir;
    const std::string first = dir / "first", second = dir / "second";
    nodeProject(first + "/p");
    // This folder is inside an artifact, where discovery does not walk, so the measurement is what
    // runs into it.
    writeFile(first + "/p/node_modules/closed/dep.js", "x");
    // This folder is outside the artifacts, so the walk runs into it. The project below it stays
    // undiscovered, which is why the list has no entry for closed/q.
    writeFile(first + "/closed/q/package.json", "{}");
    nodeProject(second + "/r");
    writeFile(second + "/r/node_modules/closed/dep.js", "x");
    // Done after the files are written, because a folder with mode 0 would not accept them from an
    // ordinary user.
    for (const std::string &folder :
        {first + "/p/node_modules/closed", first + "/closed", second + "/r/node_modules/closed"})
        ASSERT_EQ(chmod(folder.c_str(), 0), 0);

    // Location by location: what its walk could not read, then what its measurements could not read.
    const std::vector<UnreadableFolder> expected = {{first + "/closed", EACCES},
        {first + "/p/node_modules/closed", EACCES},
        {second + "/r/node_modules/closed", EACCES}};
    // Root ignores permission bits and could read the closed folders, so the scan runs without
    // privileges. An empty result means they could not be dropped, and the test is skipped.
    const auto code = runUnprivileged([&] {
        std::optional<ScanSummary> summary;
        for (const ScanEvent &event : collect(ScanConfiguration{{second, first}, {}, {}, 2})) {
            if (event.finished())
                summary = *event.finished();
        }
        if (!summary)
            return 1;
        // The failures are separate bits, so one number can report both: 6 means that the folders
        // and the count are wrong.
        return (summary->unreadableFolders == expected ? 0 : 2) | (summary->unreadableCount == 3 ? 0 : 4);
    });
    if (!code)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*code, 0) << "1: no summary, 2: folders wrong, 4: count wrong";
}

TEST(Scanner, GitTrackingUnderACollapsedFolderOfASparseIndexIsUnknown)
{
    TempDir dir;
    const std::string repo = dir / "repo";
    nodeProject(repo + "/app");
    nodeProject(repo + "/lib");
    git(repo, {"init", "-q"});
    // Commits both projects with their node_modules, so HEAD has one tracked file in each of the
    // two artifacts.
    git(repo, {"add", "-f", "."});
    git(repo, {"commit", "-q", "-m", "first"});
    // With a sparse index, a folder outside the chosen set is stored as one entry for the folder,
    // without the files below it.
    git(repo, {"sparse-checkout", "set", "--sparse-index", "app"}); // "lib/" is now one collapsed entry
    nodeProject(repo + "/lib"); // and a tool made it again on the disk

    Project project;
    project.path = repo;
    project.isGitRepository = true;
    // The artifacts are built by hand with empty size and tracking fields, so attachGitTracking is
    // tested without discovery. The lstat result is dereferenced unchecked, which relies on both
    // folders existing by now.
    for (const std::string folder : {"app", "lib"})
        project.artifacts.push_back(Artifact{repo + "/" + folder + "/node_modules",
            "node.node_modules",
            repo + "/" + folder,
            FileStat::lstat(repo + "/" + folder + "/node_modules")->fileID,
            std::nullopt,
            std::nullopt,
            false,
            RuleSlot{}});
    Scanner::attachGitTracking(project);
    EXPECT_EQ(project.artifacts[0].trackedFiles, 1);
    EXPECT_FALSE(project.artifacts[0].gitTrackingUnknown);
    // The index shows that something is tracked under lib but not what, so the answer has to be
    // unknown; a count of 0 would be false.
    EXPECT_EQ(project.artifacts[1].trackedFiles, std::nullopt); // HEAD has lib/node_modules/.package-lock.json
    EXPECT_TRUE(project.artifacts[1].gitTrackingUnknown);
}

TEST(Scanner, EventsComeInOrderAndSizesAreTruthful)
{
    TempDir dir;
    const std::string first = dir / "first";
    const std::string second = dir / "second";
    const std::string app = first + "/app";
    nodeProject(app);
    // Two links inside the artifact count once; one with a link outside counts as shared.
    writeFileOfSize(app + "/node_modules/inside", 40000);
    // Both names are inside the artifact, so 40000 bytes of content are allocated once but make
    // two items.
    makeHardLink(app + "/node_modules/inside", app + "/node_modules/sub-inside");
    writeFileOfSize(app + "/node_modules/across", 30000);
    // The other name is in the same project but outside node_modules. Removing the artifact would
    // not free these blocks, so they count as shared.
    makeHardLink(app + "/node_modules/across", app + "/src-copy");
    writeFile(first + "/lib/Cargo.toml", "");
    writeFile(first + "/lib/target/CACHEDIR.TAG", "");
    writeFile(second + "/tool/pyproject.toml", "");
    writeFile(second + "/tool/.venv/pyvenv.cfg", "");
    writeFile(second + "/tool/.venv/lib/site.py", "");
    writeFile(dir / "a-file", "");

    ScanConfiguration configuration;
    // Unsorted on purpose of the checks below: the projects must come back in path order, while
    // the missing roots must keep this order, including the repeated one and the plain file.
    configuration.roots = {second, dir / "missing", first, dir / "a-file", dir / "missing"};
    configuration.sizingConcurrency = 2;
    const auto events = collect(configuration);
    // The discovered event, three pairs and the finished event already make eight. Checked first,
    // so that the indexing below has something to work on.
    ASSERT_GE(events.size(), 8u);

    // progress (discovering) …, discovered, (sized, progress (sizing)) × 3, finished
    const std::vector<EventKind> order = kinds(events);
    const size_t discoveredAt = std::find(order.begin(), order.end(), EventKind::discovered) - order.begin();
    ASSERT_GE(discoveredAt, 1u) << "the first report always passes the throttle";
    for (size_t i = 0; i < discoveredAt; ++i) {
        ASSERT_EQ(order[i], EventKind::progress);
        EXPECT_TRUE(events[i].progress()->isDiscovering());
    }
    // Fixes the exact length after the walk: discovered, a sized and a progress event for each of
    // three projects, and finished. The number of progress events before that depends on timing,
    // so it is left open.
    ASSERT_EQ(order.size(), discoveredAt + 1 + 2 * 3 + 1);
    EXPECT_EQ(order.back(), EventKind::finished);

    const std::vector<Project> &discovered = events[discoveredAt].discovered()->projects;
    EXPECT_EQ(paths(discovered), (std::vector<std::string>{app, first + "/lib", second + "/tool"}));
    // The list is delivered before any measuring result, so no artifact in it may carry a size.
    for (const Project &project : discovered) {
        for (const Artifact &artifact : project.artifacts)
            EXPECT_FALSE(artifact.size);
    }

    const std::int64_t folders = 5; // first, app, lib, second, tool: artifacts are not walked
    std::set<std::string> sizedPaths;
    std::map<std::string, Project> sized;
    for (std::int64_t done = 1; done <= 3; ++done) {
        // The pairs follow the discovered event directly: done = 1, 2, 3 gives offsets 1, 3 and 5,
        // each with its progress event one place later.
        const size_t at = discoveredAt + 2 * static_cast<size_t>(done) - 1;
        ASSERT_EQ(order[at], EventKind::sized);
        ASSERT_EQ(order[at + 1], EventKind::progress);
        const Project &project = events[at].sized()->project;
        EXPECT_TRUE(project.isFullySized());
        // Two workers may finish in any order, so results are kept by path. The size check after
        // the loop then proves that no project was reported twice.
        sized[project.path] = project;
        const ScanProgress &progress = *events[at + 1].progress();
        // The count rises by one per pair whichever project finished, so the progress reads 1, 2
        // and 3 of 3.
        EXPECT_EQ(progress.phase, ScanProgress::Phase(ScanProgress::Sizing{done, 3}));
        EXPECT_EQ(progress.projectsFound, 3);
        // The walk is over by now, so its folder count must stay the same through the sizing
        // phase.
        EXPECT_EQ(progress.directoriesVisited, folders);
        EXPECT_EQ(progress.currentPath, project.path);
    }
    ASSERT_EQ(sized.size(), 3u);

    const Artifact &modules = sized[app].artifacts.at(0);
    ASSERT_EQ(modules.path, app + "/node_modules");
    // The folder's own blocks count too. The file "inside" is added once although it has two
    // names, and "across" is left out because it is shared.
    const std::int64_t expectedReclaimable = allocatedBytes(modules.path)
        + allocatedBytes(modules.path + "/.package-lock.json") + allocatedBytes(modules.path + "/inside");
    // The five items are the folder itself, .package-lock.json, inside, sub-inside and across:
    // both names of a linked file count.
    EXPECT_EQ(*modules.size, (ArtifactSize{expectedReclaimable, allocatedBytes(modules.path + "/across"), 5}));
    EXPECT_EQ(sized[second + "/tool"].artifacts.at(0).ruleID, "python.dotvenv");

    const ScanSummary &summary = *events.back().finished();
    EXPECT_EQ(summary.projectCount, 3);
    EXPECT_EQ(summary.artifactCount, 3);
    EXPECT_EQ(summary.unreadableCount, 0);
    EXPECT_TRUE(summary.unreadableFolders.empty());
    EXPECT_EQ(summary.missingRoots, (std::vector<std::string>{dir / "missing", dir / "a-file", dir / "missing"}));
    EXPECT_GT(summary.duration, 0);
    EXPECT_LT(summary.duration, 60);
}

TEST(Scanner, OneAtATimeKeepsListOrder)
{
    TempDir dir;
    for (const char *name : {"c", "a", "d", "b"})
        nodeProject(dir / name);
    // Zero and negative values must act like 1: the scan still runs, and one project at a time
    // makes the order of the sized events predictable.
    for (int concurrency : {0, -3, 1}) {
        ScanConfiguration configuration;
        configuration.roots = {dir.path()};
        configuration.sizingConcurrency = concurrency;
        std::vector<std::string> sizedOrder;
        for (const ScanEvent &event : collect(configuration)) {
            if (event.sized())
                sizedOrder.push_back(PathUtil::lastComponent(event.sized()->project.path));
        }
        // The folders were created as c, a, d, b, so this order can come only from sorting.
        EXPECT_EQ(sizedOrder, (std::vector<std::string>{"a", "b", "c", "d"})) << concurrency;
    }
}

TEST(Scanner, SymlinkedNestedDuplicateAndExcludedRoots)
{
    TempDir dir;
    const std::string root = dir / "root";
    nodeProject(root + "/app");
    nodeProject(root + "/Library/tool");
    nodeProject(root + "/Music/song");
    makeSymlink(root, dir / "link");

    ScanConfiguration configuration;
    // The link and root are the same folder, so it is walked once, and app is covered by that
    // walk. Library is excluded from it, but being configured as a root it gets a walk of its own.
    configuration.roots = {dir / "link", root + "/app", root, root + "/Library"};
    // The second path goes through the link. It must still match root/Music, or the song project
    // would show up.
    configuration.excludedPaths = {root + "/Library", dir / "link/Music"};
    const auto events = collect(configuration);
    // Points into the events list, which must therefore stay alive and unchanged while the pointer
    // is used.
    const ScanEvent *discovered = nullptr;
    for (const ScanEvent &event : events) {
        if (event.discovered())
            discovered = &event;
    }
    ASSERT_TRUE(discovered);
    const auto &projects = discovered->discovered()->projects;
    ASSERT_EQ(paths(projects), (std::vector<std::string>{root + "/app", root + "/Library/tool"}));
    // The location is reported by its resolved path, not by the link that was configured, and app
    // belongs to the outer root because its own entry was dropped.
    EXPECT_EQ(projects[0].scanRoot, root);
    EXPECT_EQ(projects[1].scanRoot, root + "/Library");
    EXPECT_TRUE(events.back().finished()->missingRoots.empty());
}

TEST(Scanner, ScansWithoutProjects)
{
    TempDir dir;
    ScanConfiguration noRoot;
    noRoot.roots = {dir / "missing"};
    const auto missing = collect(noRoot);
    // With no root to walk there is no progress event, but an empty project list is still
    // delivered before the summary.
    ASSERT_EQ(kinds(missing), (std::vector<EventKind>{EventKind::discovered, EventKind::finished}));
    EXPECT_TRUE(missing[0].discovered()->projects.empty());
    const ScanSummary &summary = *missing[1].finished();
    EXPECT_EQ(summary.projectCount, 0);
    EXPECT_EQ(summary.artifactCount, 0);
    EXPECT_EQ(summary.missingRoots, std::vector<std::string>{dir / "missing"});

    // An existing empty root still reports the end of its walk first.
    makeDirs(dir / "empty");
    ScanConfiguration empty;
    empty.roots = {dir / "empty"};
    const auto events = collect(empty);
    ASSERT_EQ(kinds(events), (std::vector<EventKind>{EventKind::progress, EventKind::discovered, EventKind::finished}));
    // One folder visited, the root itself, and no projects found.
    EXPECT_EQ(*events[0].progress(), (ScanProgress{ScanProgress::Discovering{}, 1, 0, dir / "empty"}));

    // Every root refused: nothing was walked, so no list stands for the disk; one root left to walk, missing or
    // not, is a scan.
    ScanConfiguration refused;
    // With the policy's home set to the temporary folder, that folder is refused as the home
    // folder, and /usr/share is refused as well.
    refused.roots = {dir.path(), "/usr/share"};
    refused.policyHome = dir.path();
    ScanConfiguration oneMissing = refused;
    oneMissing.roots.push_back(dir / "missing");
    const std::pair<const char *, ScanConfiguration> leftOut[] = {
        {"all refused", refused}, {"one missing", oneMissing}};
    for (const auto &[name, configuration] : leftOut) {
        SCOPED_TRACE(name);
        const auto scanned = collect(configuration);
        // The variant with the third, missing root is not refused as a whole, so it still gets its
        // empty list. With two roots both are refused and just the summary comes.
        const bool walked = configuration.roots.size() == 3;
        const std::vector<EventKind> expected = walked
            ? std::vector<EventKind>{EventKind::discovered, EventKind::finished}
            : std::vector<EventKind>{EventKind::finished};
        ASSERT_EQ(kinds(scanned), expected);
        EXPECT_EQ(scanned.back().finished()->refusedRoots, (std::vector<std::string>{dir.path(), "/usr/share"}));
    }
}

TEST(Scanner, UnreadableFoldersReachTheSummary)
{
    TempDir dir;
    const std::string root = dir / "root";
    nodeProject(root + "/app");
    // The byte FF can never occur in UTF-8, so this folder name is not valid text.
    makeDirs(root + "/bad\xFFname/inner");

    ScanConfiguration configuration;
    configuration.roots = {root};
    const ScanSummary summary = *collect(configuration).back().finished();
    EXPECT_EQ(summary.unreadableCount, 1);
    // The reported path replaces the bad byte with U+FFFD, whose UTF-8 form is EF BF BD, and
    // EILSEQ gives the reason. The folder is not entered, so inner adds no second entry.
    EXPECT_EQ(summary.unreadableFolders, (std::vector<UnreadableFolder>{{root + "/bad\xEF\xBF\xBDname", EILSEQ}}));
}

TEST(Scanner, CancellingDuringDiscoveryEndsTheStreamAndItsThreads)
{
    TempDir dir;
    largeTree(dir / "root");
    // Taken before the scan starts and compared after the stream has gone out of scope, so a
    // thread left running shows as a higher number.
    const int before = threadsOfThisProcess();
    {
        ScanConfiguration configuration;
        configuration.roots = {dir / "root"};
        ScanStream stream = Scanner::scan(configuration);
        const auto first = stream.next();
        ASSERT_TRUE(first);
        // The first report passes the throttle at once, so on a tree this large the cancel below
        // comes while the walk is expected to be still going.
        ASSERT_EQ(first->kind(), EventKind::progress);
        stream.cancel();
        // Events already waiting must be discarded too, and cancelling is an ordinary end, not an
        // error.
        EXPECT_FALSE(stream.next()) << "nothing is delivered after cancelling";
        EXPECT_FALSE(stream.error());
    }
    EXPECT_EQ(threadsOfThisProcess(), before) << "the scan's threads are joined";
}

TEST(Scanner, CancellingDuringSizingEndsTheStreamAndItsThreads)
{
    TempDir dir;
    largeTree(dir / "root");
    // With app this makes nine projects, so there is sizing left to interrupt once the list has
    // arrived.
    for (int i = 0; i < 8; ++i)
        nodeProject(dir / ("root/more" + std::to_string(i)));
    const int before = threadsOfThisProcess();
    {
        ScanConfiguration configuration;
        configuration.roots = {dir / "root"};
        ScanStream stream = Scanner::scan(configuration);
        // Stops reading right at the discovered event, the point from which projects are reported
        // as sized.
        while (auto event = stream.next()) {
            if (event->kind() == EventKind::discovered)
                break;
        }
        stream.cancel();
        EXPECT_FALSE(stream.next());
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
}

TEST(Scanner, DroppingOrCancellingFromAnotherThreadStopsTheScan)
{
    TempDir dir;
    largeTree(dir / "root");
    ScanConfiguration configuration;
    configuration.roots = {dir / "root"};
    const int before = threadsOfThisProcess();

    // Dropped unread.
    {
        // Destroyed without a single next(), so the destructor alone has to stop the scan and join
        // its threads.
        ScanStream dropped = Scanner::scan(configuration);
    }
    EXPECT_EQ(threadsOfThisProcess(), before);

    // A consumer waiting in next() on its own thread is released by a cancel from here.
    ScanStream stream = Scanner::scan(configuration);
    // Both flags are written by the consumer thread and read here, so they must be atomic.
    std::atomic<bool> sawEvent = false;
    std::atomic<bool> ended = false;
    std::thread consumer([&] {
        while (stream.next())
            sawEvent = true;
        ended = true;
    });
    // Waits until the consumer has received an event, so the cancel hits a scan that has really
    // begun delivering.
    while (!sawEvent)
        std::this_thread::yield();
    stream.cancel();
    // Returns only if the cancel made next() give nothing; otherwise the test would hang here.
    // After the join this thread alone uses the stream.
    consumer.join();
    EXPECT_TRUE(ended);

    // Moving the handle keeps one scan; the moved-from handle is empty.
    ScanStream moved = std::move(stream);
    // A moved-from handle must still be safe to ask and simply give nothing. The new handle gives
    // nothing either, because the scan it took over was cancelled before.
    EXPECT_FALSE(stream.next());
    EXPECT_FALSE(moved.next());
}

TEST(Scanner, ARootOnAHungShareIsLeftOutAfterTheBoundAndTheOthersAreScanned)
{
    // The mount is made in a private namespace, so a share that never answers does not appear to
    // other processes on the machine.
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    TestHome home;
    const std::string share = home.dev() + "/share";
    const std::string local = home.dev() + "/local";
    // The mount point has to exist before the mount is placed on it.
    makeDirs(share);
    makeDirs(local + "/web/node_modules");
    writeFile(local + "/web/package.json", "{}");
    QUARNEL_HUNG_MOUNT(hung, share);

    ScanConfiguration configuration;
    // On the mount, the mount's root itself, a local folder, the home folder (refused) and one that is not there.
    configuration.roots = {share + "/projects", share, local, home.home(), home.dev() + "/gone"};
    configuration.policyHome = home.home();
    // Limits how long a root may take to answer. Without a limit, the check of a folder on the
    // hung share would hold up the whole scan.
    configuration.rootAnswerBound = std::chrono::milliseconds(1500);
    const std::vector<ScanEvent> events = collect(configuration);

    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(events.back().finished());
    const ScanSummary &summary = *events.back().finished();
    // A root that gave no answer is neither missing nor refused: each of the four bad roots must
    // be in exactly the list that fits, in configured order.
    EXPECT_EQ(summary.unansweredRoots, (std::vector<std::string>{share + "/projects", share}));
    EXPECT_EQ(summary.refusedRoots, std::vector<std::string>{home.home()});
    EXPECT_EQ(summary.missingRoots, std::vector<std::string>{home.dev() + "/gone"});
    EXPECT_EQ(summary.projectCount, 1) << "the local location is scanned as if the share were not there";
}

TEST(Scanner, CheckingRootsSortsThemByWhatTheirChecksFound)
{
    TestHome home;
    makeDirs(home.dev() + "/code");
    writeFile(home.dev() + "/file", "x");
    ASSERT_EQ(::symlink((home.dev() + "/code").c_str(), (home.dev() + "/link").c_str()), 0);
    const std::vector<std::string> roots = {
        home.dev() + "/code", home.dev() + "/file", home.home(), home.dev() + "/link", "/usr/share"};

    // The bound is far longer than a local folder needs, so no root here should end up unanswered.
    const Scanner::CheckedRoots withPolicy = Scanner::checkRoots(roots, home.home(), std::chrono::seconds(30));
    // The folder and the link to it both resolve to the same path, and both stay: this step does
    // not merge duplicates, which is left to normalizeRoots.
    EXPECT_EQ(withPolicy.resolved, (std::vector<std::string>{home.dev() + "/code", home.dev() + "/code"}));
    EXPECT_EQ(withPolicy.missingRoots, std::vector<std::string>{home.dev() + "/file"});
    EXPECT_EQ(withPolicy.refusedRoots, (std::vector<std::string>{home.home(), "/usr/share"}));
    EXPECT_TRUE(withPolicy.unansweredRoots.empty());

    // Without a home folder the policy is not asked: the model checked the roots already.
    const Scanner::CheckedRoots asGiven = Scanner::checkRoots(roots, {}, std::chrono::seconds(30));
    EXPECT_TRUE(asGiven.refusedRoots.empty());
    // The home folder and /usr/share now pass, so four of five resolve; the plain file is still no
    // root.
    EXPECT_EQ(asGiven.resolved.size(), 4u);
}

TEST(Scanner, UnderALowDescriptorLimitEachSizeIsWholeOrItsFolderListed)
{
    // The reference is taken before the limit applies, because these tools need descriptors of
    // their own.
    if (!haveProgram("du") || !haveProgram("find"))
        GTEST_SKIP() << "du and find are the reference";
    TempDir dir;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> reference; // artifact → du bytes, find entries
    for (int p = 0; p < 6; ++p) {
        const std::string project = dir / ("p" + std::to_string(p));
        nodeProject(project);
        // Each artifact has 72 entries: the folder itself, .package-lock.json, 10 m folders, 30
        // lib folders and 30 files. The nesting makes the measurement open many folders, and the
        // file size differs by project, so mixed-up results would show.
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 3; ++j)
                writeFileOfSize(project + "/node_modules/m" + std::to_string(i) + "/lib" + std::to_string(j) + "/x.js",
                    2000 + 1000 * p);
        }
        const std::string artifact = project + "/node_modules";
        const CommandResult du = run({"du", "-s", "-B1", artifact});
        const CommandResult find = run({"find", artifact, "-printf", "."});
        ASSERT_EQ(du.exitCode, 0) << du.output;
        ASSERT_EQ(find.exitCode, 0) << find.output;
        reference[artifact] = {std::stoll(du.output), static_cast<std::int64_t>(find.output.size())};
    }

    const std::string root = dir.path();
    // Four workers share a limit of 16 descriptors, so opening a folder may fail at a point the
    // test cannot predict. Nothing is asserted inside; the returned code carries the result out.
    const auto code = runWithFewDescriptors(16, 16, [&](const std::function<void(bool)> &) {
        ScanConfiguration configuration;
        configuration.roots = {root};
        configuration.sizingConcurrency = 4;
        std::vector<Project> sized;
        std::optional<ScanSummary> summary;
        ScanStream stream = Scanner::scan(configuration);
        while (auto event = stream.next()) {
            if (const auto *project = event->sized())
                sized.push_back(project->project);
            else if (const ScanSummary *finished = event->finished())
                summary = *finished;
        }
        if (!summary)
            return 1;
        int code = 0;
        int whole = 0;
        for (const Project &project : sized) {
            for (const Artifact &artifact : project.artifacts) {
                const auto expected = reference.find(artifact.path);
                if (expected == reference.end() || !artifact.size)
                    return 8;
                // Bytes and item count must both match the reference; one of them alone could
                // agree by chance.
                const bool same = artifact.size->reclaimableBytes + artifact.size->sharedBytes == expected->second.first
                    && artifact.size->itemCount == expected->second.second;
                // A folder listed at or below the artifact tells the user that its size is
                // incomplete, which makes a smaller figure acceptable.
                const bool listed =
                    std::ranges::any_of(summary->unreadableFolders, [&](const UnreadableFolder &folder) {
                        return PathUtil::isSameOrInside(folder.path, artifact.path);
                    });
                whole += same ? 1 : 0;
                if (!same && !listed) {
                    std::fprintf(stderr,
                        "%s: %lld bytes, %lld items, not listed\n",
                        artifact.path.c_str(),
                        static_cast<long long>(artifact.size->reclaimableBytes + artifact.size->sharedBytes),
                        static_cast<long long>(artifact.size->itemCount));
                    // Keeps going after a bad artifact, so the output names each one and not just
                    // the first.
                    code |= 2;
                }
            }
        }
        if (whole == 0) {
            for (const UnreadableFolder &folder : summary->unreadableFolders)
                std::fprintf(stderr, "listed: %s (%d)\n", folder.path.c_str(), folder.errorCode);
        }
        // At least one artifact must be measured whole. Otherwise a scan that lists everything as
        // unreadable would pass the check above.
        return code | (whole > 0 ? 0 : 4);
    });
    // An empty result means the callback never returned a code, which is a failure of its own and
    // not one of the bits below.
    ASSERT_TRUE(code) << "the child with a descriptor limit of 16 did not run to its end";
    EXPECT_EQ(*code, 0) << "1: no summary, 2: a size neither whole nor listed, 4: nothing measured whole, 8: an "
                           "artifact not in the tree or not measured";
}
