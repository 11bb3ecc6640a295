#include "core/scan/Sizer.h"

#include "tests/core/scan/DiskWaitsPriming.h"
#include "tests/support/FaultInjection.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

Sizer::Measurement measure(const std::string &path)
{
    auto measurement = Sizer::size(path);
    EXPECT_TRUE(measurement) << "measuring was not cancelled";
    return measurement.value_or(Sizer::Measurement{-1, -1, -1, {}});
}

// The sum of the allocations of the given paths, each taken without following links.
std::int64_t allocationOf(std::initializer_list<std::string> paths)
{
    std::int64_t sum = 0;
    for (const auto &path : paths)
        sum += allocatedBytes(path);
    return sum;
}

// A symbolic link target long enough not to fit in the inode, so that the link has blocks of its own.
std::string longTarget(const std::string &target)
{
    return target + std::string(300, '/');
}

} // namespace

std::ostream &operator<<(std::ostream &out, const Sizer::Measurement &m)
{
    return out << "(" << m.reclaimableBytes << ", " << m.sharedBytes << ", " << m.itemCount << ")";
}

TEST(Sizer, FolderWithOneFileCountsBothAllocations)
{
    TempDir dir;
    writeFileOfSize(dir / "artifact/file", 4096);
    if (allocatedBytes(dir / "artifact/file") != 4096)
        GTEST_SKIP() << "this file system does not give a 4096-byte file 8 blocks";
    EXPECT_EQ(measure(dir / "artifact"), (Sizer::Measurement{4096 + allocatedBytes(dir / "artifact"), 0, 2, {}}));
}

TEST(Sizer, AgreesWithDiskUsageOnAMixedTree)
{
    if (!haveProgram("du") || !haveProgram("find"))
        GTEST_SKIP() << "du and find are needed as the reference";
    TempDir dir;
    const std::string root = dir / "artifact";
    writeFileOfSize(root + "/a/big", 300000);
    writeFileOfSize(root + "/a/b/c/small", 10);
    writeFile(root + "/empty", "");
    writeFileOfSize(root + "/linked", 20000);
    makeHardLink(root + "/linked", root + "/a/b/same-file");
    makeSymlink("a/big", root + "/short-link");
    makeSymlink(longTarget("a/b"), root + "/long-link");
    makeDirs(root + "/empty-folder");
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);

    const auto du = run({"du", "-s", "-B1", root});
    const auto find = run({"find", root});
    ASSERT_EQ(du.exitCode, 0) << du.output;
    ASSERT_EQ(find.exitCode, 0) << find.output;
    const std::int64_t entries = std::count(find.output.begin(), find.output.end(), '\n');

    EXPECT_EQ(measure(root), (Sizer::Measurement{std::stoll(du.output), 0, entries, {}}));
}

TEST(Sizer, HardLinksCountOnceInsideAndAsSharedWhenALinkIsOutside)
{
    TempDir dir;
    writeFileOfSize(dir / "inside/file", 40000);
    makeDirs(dir / "inside/sub");
    makeHardLink(dir / "inside/file", dir / "inside/sub/again");

    writeFileOfSize(dir / "across/file", 40000);
    makeHardLink(dir / "across/file", dir / "across/second");
    makeHardLink(dir / "across/file", dir / "elsewhere");

    const std::int64_t file = allocatedBytes(dir / "inside/file");
    ASSERT_GT(file, 0);
    EXPECT_EQ(measure(dir / "inside"),
        (Sizer::Measurement{allocationOf({dir / "inside", dir / "inside/sub"}) + file, 0, 4, {}}));
    EXPECT_EQ(measure(dir / "across"),
        (Sizer::Measurement{allocatedBytes(dir / "across"), allocatedBytes(dir / "across/file"), 3, {}}));
}

TEST(Sizer, LinksAndNonFoldersMeasureThemselves)
{
    TempDir dir;
    writeFileOfSize(dir / "outside/big", 200000);
    makeDirs(dir / "artifact");
    makeSymlink(longTarget(dir / "outside/big"), dir / "artifact/to-big");
    makeSymlink(longTarget(dir / "outside"), dir / "folder-link");
    writeFileOfSize(dir / "plain-file", 5000);
    writeFile(dir / "empty-file", "");

    EXPECT_EQ(measure(dir / "artifact"),
        (Sizer::Measurement{allocationOf({dir / "artifact", dir / "artifact/to-big"}), 0, 2, {}}));
    EXPECT_EQ(measure(dir / "folder-link"), (Sizer::Measurement{allocatedBytes(dir / "folder-link"), 0, 1, {}}));
    EXPECT_EQ(measure(dir / "plain-file"), (Sizer::Measurement{allocatedBytes(dir / "plain-file"), 0, 1, {}}));
    EXPECT_EQ(measure(dir / "empty-file"), (Sizer::Measurement{0, 0, 1, {}}));
    EXPECT_EQ(measure(dir / "missing"), (Sizer::Measurement{0, 0, 0, {}}));
    EXPECT_FALSE(Sizer::privateSize(dir / "plain-file"));
}

TEST(Sizer, UnreadableFoldersCountWhatCouldBeReadAndAreListed)
{
    TempDir dir;
    writeFileOfSize(dir / "artifact/closed/inside", 50000);
    writeFileOfSize(dir / "artifact/open", 7000);
    writeFileOfSize(dir / "artifact/unsearchable/inside", 50000);
    writeFileOfSize(dir / "closed-artifact/inside", 50000);
    ASSERT_EQ(chmod((dir / "artifact/closed").c_str(), 0), 0); // cannot be opened
    ASSERT_EQ(chmod((dir / "artifact/unsearchable").c_str(), 0444), 0); // listed, but no entry's status can be taken
    ASSERT_EQ(chmod((dir / "closed-artifact").c_str(), 0), 0);

    const Sizer::Measurement partly{
        allocationOf({dir / "artifact", dir / "artifact/closed", dir / "artifact/open", dir / "artifact/unsearchable"}),
        0,
        4,
        {{dir / "artifact/closed", EACCES}, {dir / "artifact/unsearchable", EACCES}}};
    const Sizer::Measurement wholly{allocatedBytes(dir / "closed-artifact"), 0, 1, {{dir / "closed-artifact", EACCES}}};
    const std::string artifact = dir / "artifact", closedArtifact = dir / "closed-artifact";
    auto result = runUnprivileged([&] {
        Sizer::HelperPool pool(2);
        const auto a = Sizer::size(artifact);
        const auto b = Sizer::size(closedArtifact);
        const auto c = Sizer::size(artifact, {}, &pool);
        return (a == partly ? 0 : 1) | (b == wholly ? 0 : 2) | (c == partly ? 0 : 4);
    });
    if (!result)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*result, 0) << "1: partly unreadable folder wrong, 2: unreadable folder wrong, 4: with helpers wrong";
}

TEST(Sizer, ListingThatFailsPartWayIsListedWithWhatWasRead)
{
    TempDir dir;
    // Enough long names that the folder takes several reads of the directory reader's buffer.
    for (int i = 0; i < 3000; ++i)
        writeFile(dir / ("artifact/big/" + std::string(60, 'n') + std::to_string(i)), "");
    writeFileOfSize(dir / "artifact/small/file", 5000);
    const Sizer::Measurement whole = measure(dir / "artifact");
    ASSERT_EQ(whole.itemCount, 3004);

    for (unsigned helpers : {0u, 3u}) {
        Sizer::HelperPool pool(helpers);
        {
            const ScopedListingFailure failure(dir / "artifact/big", EIO);
            const auto partly = Sizer::size(dir / "artifact", {}, &pool);
            ASSERT_TRUE(partly);
            EXPECT_EQ(partly->unreadableFolders, (std::vector<UnreadableFolder>{{dir / "artifact/big", EIO}}));
            // The entries of the first read count; the rest of the folder is missing, and the list says so.
            EXPECT_GT(partly->itemCount, 4);
            EXPECT_LT(partly->itemCount, whole.itemCount);
        }
        {
            // The start itself: its two entries came in the first read, the failure after them still counts.
            const ScopedListingFailure failure(dir / "artifact", EIO);
            const auto partly = Sizer::size(dir / "artifact", {}, &pool);
            ASSERT_TRUE(partly);
            EXPECT_EQ(partly->unreadableFolders, (std::vector<UnreadableFolder>{{dir / "artifact", EIO}}));
            EXPECT_EQ(partly->itemCount, whole.itemCount);
        }
    }
}

TEST(Sizer, MountPointsBelowAreNeitherCountedNorEntered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TempDir dir;
    writeFileOfSize(dir / "elsewhere/big", 100000);
    writeFileOfSize(dir / "artifact/file", 3000);
    makeDirs(dir / "artifact/bound");
    makeDirs(dir / "artifact/volume");
    const Sizer::Measurement withoutMounts{allocationOf({dir / "artifact", dir / "artifact/file"}), 0, 2, {}};

    auto bound = ScopedMount::bind(dir / "elsewhere", dir / "artifact/bound");
    auto volume = ScopedMount::tmpfs(dir / "artifact/volume");
    if (!bound.active() || !volume.active())
        GTEST_SKIP() << "mounting is not allowed here";
    writeFileOfSize(dir / "artifact/volume/on-tmpfs", 100000);

    EXPECT_EQ(measure(dir / "artifact"), withoutMounts);
}

TEST(Sizer, CancellationIsSeenWithinTheFirst2048Entries)
{
    TempDir dir;
    for (int i = 0; i < 2100; ++i)
        writeFile(dir / ("artifact/f" + std::to_string(i)), "");

    std::stop_source source;
    EXPECT_EQ(Sizer::size(dir / "artifact", source.get_token())->itemCount, 2101);
    source.request_stop();
    EXPECT_FALSE(Sizer::size(dir / "artifact", source.get_token()));

    // A folder smaller than the polling interval is measured to the end even then.
    writeFile(dir / "small/file", "");
    EXPECT_EQ(
        Sizer::size(dir / "small", source.get_token()), (Sizer::Measurement{allocatedBytes(dir / "small"), 0, 2, {}}));
}

namespace
{

// Folders several levels deep, files of varied sizes, hard links inside and to the outside, links that lead out.
void mixedTree(const std::string &root, const std::string &outside)
{
    writeFileOfSize(outside + "/big", 200000);
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            const std::string folder = root + "/a" + std::to_string(a) + "/b" + std::to_string(b);
            for (int f = 0; f < 8; ++f)
                writeFileOfSize(folder + "/f" + std::to_string(f), static_cast<size_t>(f * 3000 + a));
        }
    }
    makeHardLink(root + "/a1/b1/f3", root + "/a7/b2/twin");
    makeHardLink(outside + "/big", root + "/a2/b0/store-link");
    makeSymlink(outside, root + "/a3/to-outside");
    makeSymlink(longTarget(outside + "/big"), root + "/a4/b4/long-link");
    makeDirs(root + "/a5/empty/deeper/still");
}

} // namespace

TEST(Sizer, HelpersGiveTheSameResultsAsOneThread)
{
    TempDir dir;
    mixedTree(dir / "artifact", dir / "outside");
    const Sizer::Measurement alone = measure(dir / "artifact");
    EXPECT_GT(alone.sharedBytes, 0) << "the link to the outside shares its bytes";

    for (unsigned helpers : {0u, 1u, 6u}) {
        Sizer::HelperPool pool(helpers);
        for (int repeat = 0; repeat < 5; ++repeat) {
            EXPECT_EQ(Sizer::size(dir / "artifact", {}, &pool), alone) << helpers << " helpers";
        }
    }

    // Several measurements sharing one pool at the same time each get their own result.
    Sizer::HelperPool pool(3);
    makeDirs(dir / "second");
    writeFileOfSize(dir / "second/only", 9000);
    const Sizer::Measurement second = measure(dir / "second");
    std::vector<std::optional<Sizer::Measurement>> results(8);
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([&, i] {
                results[i] = Sizer::size(i % 2 ? dir / "second" : dir / "artifact", {}, &pool);
            });
    }
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], i % 2 ? second : alone) << i;
}

TEST(Sizer, ExtraHelpersJoinOnlyWhileReadsWaitAndGiveTheSameResults)
{
    TempDir dir;
    mixedTree(dir / "artifact", dir / "outside");
    const Sizer::Measurement alone = measure(dir / "artifact");

    // Reads served at once: no extra helper starts.
    {
        DiskWaits waits;
        Sizer::HelperPool pool(1, &waits, 6);
        const int before = threadsOfThisProcess();
        EXPECT_EQ(Sizer::size(dir / "artifact", {}, &pool), alone);
        EXPECT_EQ(threadsOfThisProcess(), before);
    }

    // Reads that wait: extra helpers join (and stay, parked, until the pool ends), with the same result each time,
    // also when several measurements share them.
    DiskWaits waits;
    primeAsWaiting(waits);
    Sizer::HelperPool pool(0, &waits, 6);
    const int before = threadsOfThisProcess();
    for (int repeat = 0; repeat < 5; ++repeat)
        EXPECT_EQ(Sizer::size(dir / "artifact", {}, &pool), alone) << repeat;
    const int extras = threadsOfThisProcess() - before;
    EXPECT_GE(extras, 1);
    EXPECT_LE(extras, 6);
    std::vector<std::optional<Sizer::Measurement>> results(6);
    {
        std::vector<std::jthread> threads;
        for (auto &result : results)
            threads.emplace_back([&] {
                result = Sizer::size(dir / "artifact", {}, &pool);
            });
    }
    for (const auto &result : results)
        EXPECT_EQ(result, alone);
    EXPECT_LE(threadsOfThisProcess() - before, 6);

    // A cancelled measurement still ends with extra helpers at work.
    std::stop_source source;
    source.request_stop();
    for (int i = 0; i < 3000; ++i)
        writeFile(dir / ("big/d" + std::to_string(i / 100) + "/f" + std::to_string(i)), "");
    primeAsWaiting(waits);
    EXPECT_FALSE(Sizer::size(dir / "big", source.get_token(), &pool));
}

TEST(Sizer, HelpersSeeCancellationAcrossFoldersAndLeaveNoWork)
{
    TempDir dir;
    for (int i = 0; i < 3000; ++i) // no folder reaches 2048 entries by itself
        writeFile(dir / ("artifact/d" + std::to_string(i / 100) + "/f" + std::to_string(i)), "");
    Sizer::HelperPool pool(4);
    std::stop_source source;
    EXPECT_EQ(Sizer::size(dir / "artifact", source.get_token(), &pool)->itemCount, 3031);
    source.request_stop();
    EXPECT_FALSE(Sizer::size(dir / "artifact", source.get_token(), &pool));

    // The pool is still usable, and a small folder is still measured to the end.
    writeFile(dir / "small/file", "");
    EXPECT_EQ(Sizer::size(dir / "small", source.get_token(), &pool),
        (Sizer::Measurement{allocatedBytes(dir / "small"), 0, 2, {}}));
    EXPECT_EQ(Sizer::size(dir / "artifact", {}, &pool)->itemCount, 3031);
}

TEST(Sizer, HelpersNeitherFollowLinksNorCrossMounts)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TempDir dir;
    writeFileOfSize(dir / "elsewhere/big", 100000);
    for (int i = 0; i < 20; ++i)
        writeFileOfSize(dir / ("artifact/d" + std::to_string(i) + "/file"), 3000);
    makeDirs(dir / "artifact/d3/bound");
    makeDirs(dir / "artifact/d9/volume");
    makeSymlink(dir / "elsewhere", dir / "artifact/d4/link");
    const Sizer::Measurement plain = measure(dir / "artifact");
    // Once mounted on, the two folders are neither counted nor entered.
    const Sizer::Measurement expected{
        plain.reclaimableBytes - allocationOf({dir / "artifact/d3/bound", dir / "artifact/d9/volume"}),
        0,
        plain.itemCount - 2,
        {}};

    auto bound = ScopedMount::bind(dir / "elsewhere", dir / "artifact/d3/bound");
    auto volume = ScopedMount::tmpfs(dir / "artifact/d9/volume");
    if (!bound.active() || !volume.active())
        GTEST_SKIP() << "mounting is not allowed here";
    writeFileOfSize(dir / "artifact/d9/volume/on-tmpfs", 100000);

    Sizer::HelperPool pool(4);
    EXPECT_EQ(Sizer::size(dir / "artifact", {}, &pool), expected);
    EXPECT_EQ(measure(dir / "artifact"), expected);
}

namespace
{

// The name of each link of a chain: long enough that a chain of a few hundred outgrows PATH_MAX, which is what the
// test needs, without the tens of thousands of folders that take a loaded disk minutes to make and remove.
constexpr std::string_view chainLink = "chain-link";

// A chain of `depth` folders below `root`, each also holding an empty sibling folder when `branching` (so that
// folders wait on open parents all the way down, more than a measurement keeps open) and every 50th a file, made one
// level at a time through descriptors because the paths outgrow PATH_MAX.
void makeChain(const std::string &root, int depth, bool branching)
{
    ASSERT_GT(static_cast<std::size_t>(depth) * (chainLink.size() + 1), static_cast<std::size_t>(PATH_MAX));
    const std::string link(chainLink);
    makeDirs(root);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(fd, link.c_str(), 0755), 0) << level;
        if (branching) {
            ASSERT_EQ(::mkdirat(fd, "s", 0755), 0) << level;
        }
        if (level % 50 == 0) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            const std::string bytes(5000, 'x');
            ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(file);
        }
        const int next = ::openat(fd, link.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0) << level;
        fd = next;
    }
    ::close(fd);
}

// Removes a tree whatever its depth, which the temporary folder's own removal by path cannot.
struct DeepTreeRemoval {
    std::string root;

    ~DeepTreeRemoval() { run({"rm", "-rf", root}); }
};

// What `du` and `find` say of `root`: the allocated bytes and the entries, as a measurement with nothing shared.
Sizer::Measurement diskUsage(const std::string &root)
{
    const auto du = run({"du", "-s", "-B1", root});
    const auto find = run({"find", root, "-printf", "."});
    EXPECT_EQ(du.exitCode, 0) << du.output;
    EXPECT_EQ(find.exitCode, 0) << find.output;
    return Sizer::Measurement{std::stoll(du.output), 0, static_cast<std::int64_t>(find.output.size()), {}};
}

} // namespace

TEST(Sizer, ChainsDeeperThanPathMaxMeasureAsDiskUsage)
{
    if (!haveProgram("du") || !haveProgram("find") || !haveProgram("rm"))
        GTEST_SKIP() << "du, find and rm are needed";
    TempDir dir;
    for (const bool branching : {false, true}) {
        SCOPED_TRACE(branching ? "branching chain" : "plain chain");
        const std::string root = dir / (branching ? "branching/node_modules" : "plain/node_modules");
        DeepTreeRemoval removal{dir / (branching ? "branching" : "plain")};
        const int depth = 450;
        makeChain(root + "/.bin", depth, branching);
        const Sizer::Measurement expected = diskUsage(root);
        ASSERT_GT(expected.itemCount, depth);

        EXPECT_EQ(measure(root), expected);
        Sizer::HelperPool pool(4);
        EXPECT_EQ(Sizer::size(root, {}, &pool), expected) << "with helpers";
    }
}

namespace
{

bool listsOnlyShortages(const Sizer::Measurement &measurement)
{
    return !measurement.unreadableFolders.empty()
        && std::ranges::all_of(measurement.unreadableFolders, [](const UnreadableFolder &folder) {
               return folder.errorCode == EMFILE || folder.errorCode == ENFILE;
           });
}

} // namespace

TEST(Sizer, ADescriptorShortageIsWaitedOutOrListedNeverCountedSmall)
{
    TempDir dir;
    const std::string root = dir / "artifact";
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 6; ++j)
            writeFileOfSize(root + "/p" + std::to_string(i) + "/q" + std::to_string(j) + "/r/file", 3000 + 100 * i);
    }
    const Sizer::Measurement expected = measure(root);
    ASSERT_GT(expected.itemCount, 200);

    // A few descriptors free, shared by three measurements and four helpers: each waits for one or says it missed.
    // The threads run before the descriptors are taken, and get them back before they end.
    const auto shared = runWithFewDescriptors(16, 3, [&](const std::function<void(bool)> &fewDescriptors) {
        std::vector<std::optional<Sizer::Measurement>> results(3);
        {
            Sizer::HelperPool pool(4);
            std::latch started(static_cast<std::ptrdiff_t>(results.size()));
            std::latch go(1);
            std::latch measured(static_cast<std::ptrdiff_t>(results.size()));
            std::latch end(1);
            std::vector<std::jthread> threads;
            for (auto &result : results)
                threads.emplace_back([&] {
                    started.count_down();
                    go.wait();
                    result = Sizer::size(root, {}, &pool);
                    measured.count_down();
                    end.wait();
                });
            started.wait();
            // The pool's helpers started before the measuring threads; by now they wait for work too.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fewDescriptors(true);
            go.count_down();
            measured.wait();
            fewDescriptors(false);
            end.count_down();
        }
        int code = 0;
        for (const auto &result : results) {
            if (!result)
                code |= 1;
            else if (*result != expected && !listsOnlyShortages(*result))
                code |= 2;
        }
        return code;
    });
    ASSERT_TRUE(shared) << "the child with a low descriptor limit did not run to its end";
    EXPECT_EQ(*shared, 0) << "1: cancelled, 2: a size neither whole nor listed as short of descriptors";

    // None free at all: the artifact measures as itself and is listed, never as an empty folder.
    const std::int64_t own = allocatedBytes(root);
    const auto none = runWithFewDescriptors(16, 0, [&](const std::function<void(bool)> &fewDescriptors) {
        fewDescriptors(true);
        const auto result = Sizer::size(root);
        return result && *result == Sizer::Measurement{own, 0, 1, {{root, EMFILE}}} ? 0 : 1;
    });
    ASSERT_TRUE(none) << "the child with no descriptor free did not run to its end";
    EXPECT_EQ(*none, 0);
}
