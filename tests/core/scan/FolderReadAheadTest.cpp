#include "core/scan/FolderReadAhead.h"

#include "core/base/FileIO.h"
#include "core/scan/DiskWaits.h"
#include "tests/core/scan/DiskWaitsPriming.h"
#include "tests/support/HungMount.h"
#include "tests/support/SlowMount.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Folders of three levels, some of them named "skip-…" (the walk below passes over them), and one folder wider than
// the read-ahead holds.
void buildListingTree(const std::string &root)
{
    for (int i = 0; i < 30; ++i) {
        const std::string top = root + (i % 4 == 3 ? "/skip-" : "/t") + std::to_string(i);
        for (int j = 0; j < 3; ++j) {
            const std::string middle = top + (j == 1 ? "/skip-" : "/m") + std::to_string(j);
            writeFile(middle + "/leaf/a.txt", "a");
            writeFile(middle + "/b.txt", "b");
        }
    }
    for (std::size_t i = 0; i < FolderReadAhead::heldEntryLimit + 200; ++i)
        writeFile(root + "/t0/wide/f" + std::to_string(i), "");
    makeSymlink("t1", root + "/t0/link");
}

// A fresh descriptor for each read-ahead: the root is listed from the descriptor's position.
int openFolder(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    return fd;
}

struct Walked {
    std::size_t folders = 0;
    std::size_t prepared = 0; // folders whose listing a helper prepared
};

// Takes the folder's listing as a walk does, checks it against the folder itself, and walks its subfolders but the
// "skip-…" ones; stops taking once `budget` folders were taken.
void walk(FolderReadAhead &readAhead,
    const std::shared_ptr<FolderReadAhead::Pending> &pending,
    const std::string &path,
    std::vector<std::uint32_t> &order,
    std::size_t &budget,
    Walked &walked)
{
    if (budget == 0)
        return;
    --budget;
    FolderReadAhead::Listing listing;
    readAhead.take(pending, path, order, listing);
    ++walked.folders;
    EXPECT_EQ(listing.error, 0) << path;
    std::set<std::string> names;
    for (const ListedEntry &entry : listing.entries) {
        names.insert(entry.name);
        ASSERT_TRUE(entry.status) << path << "/" << entry.name;
        const auto status = FileStat::lstat(path + "/" + entry.name);
        ASSERT_TRUE(status);
        EXPECT_EQ(entry.status->stat, *status) << path << "/" << entry.name;
    }
    const std::vector<std::string> onDisk = entryNames(path);
    EXPECT_EQ(names, std::set<std::string>(onDisk.begin(), onDisk.end())) << path;
    if (!listing.verdicts.empty())
        ++walked.prepared;

    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const ListedEntry &entry = listing.entries[i];
        if (entry.kind() != FileKind::directory || entry.name.starts_with("skip-"))
            continue;
        order.push_back(static_cast<std::uint32_t>(i));
        walk(readAhead, listing.aheadAt(i), path + "/" + entry.name, order, budget, walked);
        order.pop_back();
    }
    readAhead.release(listing);
}

// Walks the tree at `root` through a read-ahead of its own with `helpers` helpers, taking at most `budget` folders; the
// read-ahead is destroyed with whatever it still holds.
Walked walkThrough(const std::string &root,
    const FolderReadAhead::Chooser &chooser,
    const FolderReadAhead::Preparer &preparer,
    std::size_t helpers,
    std::size_t budget = SIZE_MAX,
    DiskWaits *waits = nullptr,
    unsigned extraHelpers = 0)
{
    const FileDescriptor rootFolder(openFolder(root));
    FolderReadAhead readAhead(rootFolder.get(), 0, root, chooser, preparer, helpers, waits, extraHelpers);
    std::vector<std::uint32_t> order;
    Walked walked;
    walk(readAhead, nullptr, root, order, budget, walked);
    return walked;
}

// Every subfolder, also those the walk passes over; the preparer marks each listing it sees.
FolderReadAhead::Chooser everySubfolder()
{
    return [](const std::string &,
               std::size_t,
               const std::vector<ListedEntry> &entries,
               std::vector<std::size_t> &chosen) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].kind() == FileKind::directory)
                chosen.push_back(i);
        }
    };
}

void markPrepared(const std::string &, FolderReadAhead::Listing &listing, std::function<void()> &)
{
    listing.verdicts.push_back(FolderReadAhead::Verdict{});
}

// The tree is built once for the tests that walk it.
class FolderReadAheadWalk : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        buildListingTree(*s_dir / "root");
    }

    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static std::string root() { return *s_dir / "root"; }

private:
    static TempDir *s_dir;
};

TempDir *FolderReadAheadWalk::s_dir = nullptr;

} // namespace

TEST_F(FolderReadAheadWalk, EveryListingIsTheFoldersWhoeverReadsItAndPassedOverFoldersAreGivenUp)
{
    const std::string root = FolderReadAheadWalk::root();

    // The root, 23 top folders, 2 of 3 middle folders with their leaves below each, and "wide".
    const std::size_t expected = 1 + 23 + 23 * 2 * 2 + 1;
    for (std::size_t helpers : {0u, 1u, 4u}) {
        SCOPED_TRACE(helpers);
        const Walked walked = walkThrough(root, everySubfolder(), markPrepared, helpers);
        EXPECT_EQ(walked.folders, expected);
        if (helpers == 0)
            EXPECT_EQ(walked.prepared, 0u) << "nothing is read ahead without helpers";
        else
            EXPECT_GT(walked.prepared, 0u);
    }
}

// What a preparer leaves for later is done by the helpers once the walk can have the listing, and never by the walk,
// which reads folders ahead itself while it waits for one: it would be held up for a folder it has not reached.
TEST_F(FolderReadAheadWalk, WorkLeftForLaterIsTheHelpersAlone)
{
    const std::string root = FolderReadAheadWalk::root();
    const std::thread::id walkingThread = std::this_thread::get_id();
    std::atomic<int> byHelpers = 0;
    std::atomic<int> byWalk = 0;
    const auto prepare = [&](const std::string &path, FolderReadAhead::Listing &listing, std::function<void()> &later) {
        markPrepared(path, listing, later);
        later = [&] {
            ++(std::this_thread::get_id() == walkingThread ? byWalk : byHelpers);
        };
    };
    for (int round = 0; round < 5; ++round)
        walkThrough(root, everySubfolder(), prepare, 4);
    EXPECT_GT(byHelpers, 0);
    EXPECT_EQ(byWalk, 0);
}

TEST_F(FolderReadAheadWalk, StoppingMidwayLeavesNothingBehind)
{
    const std::string root = FolderReadAheadWalk::root();
    for (std::size_t stopAfter : {1u, 5u, 40u}) {
        SCOPED_TRACE(stopAfter);
        // Destroyed with folders queued, being read and read but never taken: the helpers end and nothing leaks.
        EXPECT_EQ(walkThrough(root, everySubfolder(), markPrepared, 4, stopAfter).folders, stopAfter);
    }
}

TEST(FolderReadAhead, RootThatCouldNotBeOpenedAndFolderThatIsGone)
{
    FolderReadAhead closed(-1, EACCES, "/nowhere", everySubfolder(), markPrepared, 2);
    FolderReadAhead::Listing listing;
    closed.take(nullptr, "/nowhere", {}, listing);
    EXPECT_EQ(listing.error, EACCES);
    EXPECT_TRUE(listing.entries.empty());

    TempDir dir;
    makeDirs(dir / "root/present");
    const FileDescriptor rootFolder(openFolder(dir / "root"));
    FolderReadAhead readAhead(rootFolder.get(), 0, dir / "root", everySubfolder(), markPrepared, 2);
    readAhead.take(nullptr, dir / "root/gone", std::vector<std::uint32_t>{0}, listing);
    EXPECT_EQ(listing.error, ENOENT);
    EXPECT_TRUE(listing.entries.empty());
}

TEST(FolderReadAhead, HelpersThatRestAtTheLimitGoOnOnceTheWalkTakesTheListings)
{
    // The root's only subfolder holds more entries than the read-ahead may hold, and 60 subfolders: read ahead, it
    // fills the window and the helpers rest; once the walk has taken it, they read its subfolders ahead.
    TempDir dir;
    const std::string root = dir / "root";
    for (std::size_t i = 0; i < FolderReadAhead::heldEntryLimit + 200; ++i)
        writeFile(root + "/wide/f" + std::to_string(i), "");
    for (int i = 0; i < 60; ++i)
        writeFile(root + "/wide/d" + std::to_string(i) + "/leaf/a.txt", "a");

    const FileDescriptor rootFolder(openFolder(root));
    FolderReadAhead readAhead(rootFolder.get(), 0, root, everySubfolder(), markPrepared, 4);
    FolderReadAhead::Listing top;
    readAhead.take(nullptr, root, {}, top);
    ASSERT_EQ(top.entries.size(), 1u);
    // Time for a helper to read the wide folder ahead and for the helpers to come to rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::uint32_t> order{0};
    std::size_t budget = SIZE_MAX;
    Walked walked;
    walk(readAhead, top.aheadAt(0), root + "/wide", order, budget, walked);
    readAhead.release(top);
    EXPECT_EQ(walked.folders, 1u + 60 * 2);
    EXPECT_GT(walked.prepared, 10u) << "after the wide folder was taken, its subfolders were read on the walk alone";
}

namespace
{

// `top` folders of `each` subfolders with a file each at `source`, and an empty folder to mount it slowly at.
struct SmallTree {
    TempDir dir;
    const std::string source = dir / "tree";
    const std::string target = dir / "slow";

    SmallTree(int top, int each)
    {
        for (int i = 0; i < top; ++i) {
            for (int j = 0; j < each; ++j)
                writeFile(source + "/p" + std::to_string(i) + "/d" + std::to_string(j) + "/f.txt", "f");
        }
        makeDirs(target);
    }

    // Every request waits, as on a disk whose cache does not hold the tree.
    static SlowMount::Options slowly()
    {
        SlowMount::Options options;
        options.delay = std::chrono::microseconds(500);
        options.threads = 32;
        return options;
    }
};

} // namespace

TEST(FolderReadAhead, ExtraHelpersJoinOnlyWhileTheReadsWaitForTheDisk)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(120);
    const SmallTree tree(40, 6);

    // The threads that read folders: the preparer runs on the one that read the listing (the walk's own reads
    // included).
    const auto readers = [](const std::string &root) {
        DiskWaits waits;
        std::mutex mutex;
        std::set<pid_t> threads;
        const auto prepare = [&](const std::string &, FolderReadAhead::Listing &, std::function<void()> &) {
            const std::lock_guard lock(mutex);
            threads.insert(::gettid());
        };
        const Walked walked = walkThrough(root, everySubfolder(), prepare, 2, SIZE_MAX, &waits, 12);
        EXPECT_EQ(walked.folders, 1u + 40 + 40 * 6);
        return threads.size();
    };
    // From memory the walk and its two helpers read (a sample that waits for some other reason may let one more join
    // for a moment); waiting for the disk, most of the twelve extra ones join.
    EXPECT_LE(readers(tree.source), 4u) << "reads from memory";

    QUARNEL_SLOW_MOUNT(mount, tree.source, tree.target, SmallTree::slowly());
    EXPECT_GE(readers(tree.target), 8u) << "reads that wait for the disk";
}

TEST(FolderReadAhead, TheWalkReadsNoFolderAheadItselfWhileTheReadsWaitForTheDisk)
{
    // From memory the walk reads what comes next while its own folder is being read; from a disk that keeps reads
    // waiting, it would wait for a folder it has not reached while its own is ready.
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(120);
    const SmallTree tree(20, 4);
    QUARNEL_SLOW_MOUNT(mount, tree.source, tree.target, SmallTree::slowly());

    DiskWaits waits;
    primeAsWaiting(waits);
    const std::thread::id walkingThread = std::this_thread::get_id();
    std::atomic<int> byHelpers = 0;
    std::atomic<int> byWalk = 0;
    // A helper takes long over each folder, so that the walk comes to folders still being read.
    const auto prepare = [&](const std::string &, FolderReadAhead::Listing &, std::function<void()> &) {
        if (std::this_thread::get_id() == walkingThread) {
            ++byWalk;
            return;
        }
        ++byHelpers;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    const Walked walked = walkThrough(tree.target, everySubfolder(), prepare, 1, SIZE_MAX, &waits, 0);
    EXPECT_EQ(walked.folders, 1u + 20 + 20 * 4);
    EXPECT_GT(byHelpers, 0);
    EXPECT_EQ(byWalk, 0);
}
