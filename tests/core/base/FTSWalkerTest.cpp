/*
 * Walks real folder trees with FTSWalker and checks which entries come up, in what state, and
 * which folders are left out. A walk is a run of read calls: a folder comes up before its contents
 * as FTS_D and, once entered, again afterwards as FTS_DP. Between two reads, children lists the
 * folder just returned and skip keeps the walk out of it. Links are reported but not followed, and
 * mount points below the start are reported but not entered.
 */
#include "core/base/FTSWalker.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Holds copies of the fields a test needs, as an FTSENT belongs to the walk and may not outlast
// later reads.
struct Visit {
    int info;
    int level;
    int error;
    bool mountPoint;
};

// Every entry of a full walk, by path.
std::multimap<std::string, Visit> walk(const std::string &root)
{
    // A folder comes up once before and once after its contents under the same path, so a plain
    // map would keep only one of the two visits.
    std::multimap<std::string, Visit> visits;
    auto walker = FTSWalker::open(root);
    // A failed open looks like an empty walk, so tests should first check that an expected path is
    // present.
    if (!walker)
        return visits;
    while (FTSENT *entry = walker->read())
        visits.emplace(entry->fts_path,
            Visit{entry->fts_info, entry->fts_level, entry->fts_errno, FTSWalker::isMountPoint(entry)});
    return visits;
}

std::set<std::string> names(const std::vector<FTSWalker::Child> &children)
{
    std::set<std::string> result;
    for (const auto &child : children)
        result.insert(child.name);
    return result;
}

} // namespace

TEST(FTSWalker, ChildrenListHiddenEntriesWithStatus)
{
    TempDir dir;
    writeFile(dir / "root/.hidden", "h");
    writeFile(dir / "root/file", "f");
    makeDirs(dir / "root/sub");
    makeSymlink("sub", dir / "root/link");

    auto walker = FTSWalker::open(dir / "root");
    ASSERT_TRUE(walker);
    // The first read returns the start itself at level 0. It must come before children, which
    // lists the entry returned last.
    FTSENT *root = walker->read();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->fts_info, FTS_D);
    auto children = walker->children();
    EXPECT_EQ(names(children), (std::set<std::string>{".hidden", "file", "sub", "link"}));
    for (const auto &child : children) {
        ASSERT_TRUE(child.stat) << child.name;
        EXPECT_EQ(child.kind, child.stat->kind);
        if (child.name == "sub") {
            EXPECT_EQ(child.kind, FileKind::directory);
        }
        if (child.name == "link") {
            EXPECT_EQ(child.kind, FileKind::symlink);
        }
    }

    // The walk then enters the folder with the same listing.
    std::set<std::string> walked;
    while (FTSENT *entry = walker->read()) {
        // Level 1 is what lies directly in the start. Leaving out FTS_DP drops the second visit of
        // sub, and the start at level 0 is left out by its level.
        if (entry->fts_level == 1 && entry->fts_info != FTS_DP)
            walked.insert(entry->fts_name);
    }
    EXPECT_EQ(walked, names(children));
}

TEST(FTSWalker, EmptyFolderAndMissingStartGiveNothing)
{
    TempDir dir;
    makeDirs(dir / "empty");
    auto walker = FTSWalker::open(dir / "empty");
    ASSERT_TRUE(walker);
    ASSERT_NE(walker->read(), nullptr);
    EXPECT_TRUE(walker->children().empty());

    auto missing = FTSWalker::open(dir / "absent");
    // A missing start may be refused by open or reported by the first read as FTS_NS, an entry
    // without status; both are accepted.
    if (missing) {
        FTSENT *entry = missing->read();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->fts_info, FTS_NS);
        EXPECT_TRUE(missing->children().empty());
    }
}

TEST(FTSWalker, NeverFollowsLinksNorChangesDirectory)
{
    TempDir dir;
    writeFile(dir / "outside/secret", "s");
    makeDirs(dir / "root/sub");
    makeSymlink(dir / "outside", dir / "root/sub/to-outside");
    // A link to its own ancestor would make a walk that follows links go round in a circle.
    makeSymlink(dir / "root", dir / "root/loop");
    makeSymlink(dir / "nowhere", dir / "root/dangling");

    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    auto visits = walk(dir / "root");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);

    for (const auto &[path, visit] : visits) {
        // The file can be reached only through the link to outside, so its name in a path would
        // mean that a link was followed.
        EXPECT_EQ(path.find("secret"), std::string::npos) << path;
    }
    ASSERT_EQ(visits.count(dir / "root/sub/to-outside"), 1u);
    EXPECT_EQ(visits.find(dir / "root/sub/to-outside")->second.info, FTS_SL);
    EXPECT_EQ(visits.find(dir / "root/loop")->second.info, FTS_SL);
    // A link without a target is still FTS_SL, as the link itself is examined and not what it
    // points to.
    EXPECT_EQ(visits.find(dir / "root/dangling")->second.info, FTS_SL);
}

TEST(FTSWalker, SkipDoesNotEnterFolder)
{
    TempDir dir;
    writeFile(dir / "root/skipped/inside", "x");
    writeFile(dir / "root/kept/inside", "x");
    auto walker = FTSWalker::open(dir / "root");
    ASSERT_TRUE(walker);
    std::set<std::string> seen;
    while (FTSENT *entry = walker->read()) {
        // Skipping has to be asked for on the visit before the contents; by FTS_DP the folder has
        // already been walked.
        if (entry->fts_info == FTS_DP)
            continue;
        seen.insert(entry->fts_path);
        if (std::string(entry->fts_name) == "skipped")
            walker->skip(entry);
    }
    EXPECT_TRUE(seen.count(dir / "root/kept/inside"));
    EXPECT_FALSE(seen.count(dir / "root/skipped/inside"));
    // The skipped folder itself is still reported; only its contents are left out.
    EXPECT_TRUE(seen.count(dir / "root/skipped"));
}

TEST(FTSWalker, UnreadableFolderIsReportedTwice)
{
    TempDir dir;
    writeFile(dir / "root/closed/inside", "x");
    ASSERT_EQ(chmod((dir / "root/closed").c_str(), 0), 0);
    const std::string root = dir / "root", closed = dir / "root/closed";
    // Root may read a folder even with mode 0, so the walk has to run without privileges for the
    // refusal to happen.
    auto result = runUnprivileged([&] {
        auto visits = walk(root);
        auto [first, last] = visits.equal_range(closed);
        bool sawPreorder = false, sawUnreadable = false;
        for (auto it = first; it != last; ++it) {
            sawPreorder |= it->second.info == FTS_D;
            // The folder is first announced as FTS_D like any other; only the attempt to list it
            // brings FTS_DNR with the error.
            sawUnreadable |= it->second.info == FTS_DNR && it->second.error == EACCES;
        }
        // The result is a code: 3 means the closed folder was entered, 1 that one of the two
        // expected visits is missing, 0 success.
        if (visits.count(closed + "/inside"))
            return 3;
        return sawPreorder && sawUnreadable ? 0 : 1;
    });
    if (!result)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*result, 0);
}

TEST(FTSWalker, MountPointsBelowTheStartAreNeitherListedNorEntered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TempDir dir;
    writeFile(dir / "elsewhere/hidden-by-bind", "x");
    makeDirs(dir / "root/bound");
    makeDirs(dir / "root/other-device");
    writeFile(dir / "root/plain/file", "x");

    auto bound = ScopedMount::bind(dir / "elsewhere", dir / "root/bound");
    auto tmpfs = ScopedMount::tmpfs(dir / "root/other-device");
    if (!bound.active() || !tmpfs.active())
        GTEST_SKIP() << "mounting is not allowed here";
    // Written after mounting, so the file lies on the tmpfs and its absence from the walk shows
    // that the mount was not entered.
    writeFile(dir / "root/other-device/on-tmpfs", "x");

    auto visits = walk(dir / "root");
    ASSERT_EQ(visits.count(dir / "root/plain/file"), 1u);
    EXPECT_FALSE(visits.count(dir / "root/bound/hidden-by-bind"));
    EXPECT_FALSE(visits.count(dir / "root/other-device/on-tmpfs"));
    EXPECT_TRUE(visits.find(dir / "root/bound")->second.mountPoint);
    EXPECT_TRUE(visits.find(dir / "root/other-device")->second.mountPoint);
    EXPECT_FALSE(visits.find(dir / "root/plain")->second.mountPoint);

    // Listing a mount point gives nothing either.
    auto walker = FTSWalker::open(dir / "root");
    ASSERT_TRUE(walker);
    while (FTSENT *entry = walker->read()) {
        if (entry->fts_info == FTS_D && FTSWalker::isMountPoint(entry)) {
            // Both mounted folders do contain something, so an empty listing comes from the mount
            // rule and not from empty folders.
            EXPECT_TRUE(walker->children().empty()) << entry->fts_path;
        }
    }

    // The start itself may be a mount point: it is walked.
    auto inside = walk(dir / "root/bound");
    // The same folder was passed over when met from above, so the rule applies only to entries
    // below the start.
    EXPECT_TRUE(inside.count(dir / "root/bound/hidden-by-bind"));
}
