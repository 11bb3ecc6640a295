/*
 * Checks that a folder's path and identity, packed into bytes, lead back to the folder after it
 * was renamed, replaced, moved or removed. The first tests pin the byte form and what it refuses;
 * the next ones bookmark real folders, change the tree with renamePath and compare what resolve
 * answers. The ScanRootResolve tests run similar changes through a ScanRoot, which updates its own
 * path and bookmark. A bookmark has to be made before the tree changes, since it takes the
 * identity found at that moment.
 */
#include "core/store/Bookmark.h"

#include "core/store/AppSettings.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// ASSERT_EQ leaves only this helper when the rename fails; the calling test goes on with the old
// tree.
void renamePath(const std::string &from, const std::string &to)
{
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " → " << to;
}

// lstat describes a link itself and not its target, so callers pass the real folder to get the
// identity a bookmark should hold.
FileID identity(const std::string &path)
{
    return FileStat::lstat(path).value().fileID;
}

} // namespace

namespace quarnel::Bookmark
{

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// Resolution to be used in failure messages.
void PrintTo(const Resolution &resolution, std::ostream *out)
{
    *out << resolution.path << (resolution.isStale ? " (stale)" : "");
}

} // namespace quarnel::Bookmark

TEST(Bookmark, RecordRoundTripsThroughItsBytes)
{
    // A negative device and the largest inode show that the sign and all 64 bits survive.
    const Bookmark::Record record{"/home/u/dev/café", FileID{-3, 0xFFFFFFFFFFFFFFFFull}};
    const std::string bytes = Bookmark::encode(record);
    EXPECT_EQ(bytes.substr(0, 5), std::string("QBMK\x01"));
    EXPECT_EQ(Bookmark::decode(bytes), record);
}

TEST(Bookmark, BytesThatAreNoRecordFailToResolve)
{
    const std::string good = Bookmark::encode({"/home/u/dev", FileID{1, 2}});
    std::string otherVersion = good;
    otherVersion[4] = 2;
    std::string otherMagic = good;
    otherMagic[0] = 'X';
    // The 21 bytes are the 5 checked in the test above plus 16 for the two 64-bit numbers of the
    // identity; the path follows them. The header alone is therefore a record with an empty path.
    const std::string header = good.substr(0, 21);
    // The NUL case needs its explicit length of 4, because a string built from the literal alone
    // would end at "/a". The last case breaks off inside the identity.
    const std::string cases[] = {
        "",
        "QBMK",
        "garbage bytes that are no bookmark",
        otherVersion,
        otherMagic,
        header,
        header + "relative/path",
        header + "/caf\xE9",
        header + std::string("/a\0b", 4),
        good.substr(0, 12),
    };
    for (const std::string &bytes : cases) {
        EXPECT_EQ(Bookmark::decode(bytes), std::nullopt) << bytes;
        EXPECT_EQ(Bookmark::resolve(bytes), std::nullopt) << bytes;
    }
}

TEST(Bookmark, MakeRecordsWhatIsThere)
{
    TempDir dir;
    makeDirs(dir / "real");
    makeSymlink(dir / "real", dir / "link");

    const std::optional<std::string> bytes = Bookmark::make(dir / "real");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(Bookmark::decode(*bytes), (Bookmark::Record{dir / "real", identity(dir / "real")}));
    // Through a link the folder it leads to is recorded, under the path given.
    EXPECT_EQ(Bookmark::decode(Bookmark::make(dir / "link").value()),
        (Bookmark::Record{dir / "link", identity(dir / "real")}));

    EXPECT_EQ(Bookmark::make(dir / "missing"), std::nullopt);
    EXPECT_EQ(Bookmark::make("relative"), std::nullopt);
    makeDirs(dir / "caf\xE9");
    // The folder exists, so what is refused here is its name, which is not UTF-8.
    EXPECT_EQ(Bookmark::make(dir / "caf\xE9"), std::nullopt);
}

TEST(Bookmark, ResolvesOnRealFolders)
{
    TestHome home;
    const std::string dev = home.dev();
    makeDirs(dev + "/same");
    makeDirs(dev + "/renamed");
    makeDirs(dev + "/replaced");
    makeDirs(dev + "/removed");
    makeDirs(dev + "/moved");
    makeDirs(dev + "/renamed-and-taken");
    makeDirs(dev + "/elsewhere");
    makeDirs(dev + "/to-odd-name");
    makeDirs(dev + "/now-a-file");
    std::map<std::string, std::string> bookmarks;
    // The bookmarks are taken while the folders still stand in their first places.
    for (const char *name :
        {"same", "renamed", "replaced", "removed", "moved", "renamed-and-taken", "to-odd-name", "now-a-file"})
        bookmarks[name] = Bookmark::make(dev + "/" + name).value();

    // Freed inode numbers are soon handed out again, so every folder is created before any is removed: otherwise a
    // new folder could take over a removed one's identity.
    const std::string graveyard = dev + "/elsewhere/graveyard";
    // Folders parked here keep their inodes in use until the graveyard is removed as the last
    // step. Being deeper in the tree, they are not siblings of the recorded path that could pass
    // for a rename.
    makeDirs(graveyard);
    renamePath(dev + "/renamed", dev + "/renamed-new");
    renamePath(dev + "/replaced", graveyard + "/replaced");
    makeDirs(dev + "/replaced");
    renamePath(dev + "/moved", dev + "/elsewhere/moved");
    renamePath(dev + "/renamed-and-taken", dev + "/renamed-and-taken-new");
    makeDirs(dev + "/renamed-and-taken");
    renamePath(dev + "/to-odd-name", dev + "/odd-\xFF");
    renamePath(dev + "/now-a-file", graveyard + "/now-a-file");
    writeFile(dev + "/now-a-file", "x");
    removeTree(dev + "/removed");
    removeTree(graveyard);

    // The flag is true where the answer differs from the record in path or identity. It is false
    // where the record still fits, and also where nothing was found and the recorded path comes
    // back. In renamed-and-taken the old folder under its new name wins over the new folder at the
    // old path.
    const struct {
        const char *name;
        Bookmark::Resolution expected;
    } cases[] = {
        {"same", {dev + "/same", false}},
        {"renamed", {dev + "/renamed-new", true}},
        {"replaced", {dev + "/replaced", true}},
        {"removed", {dev + "/removed", false}},
        // A move into another folder is not followed.
        {"moved", {dev + "/moved", false}},
        {"renamed-and-taken", {dev + "/renamed-and-taken-new", true}},
        // A name that settings could not hold is never the answer.
        {"to-odd-name", {dev + "/to-odd-name", false}},
        {"now-a-file", {dev + "/now-a-file", true}},
    };

    for (const auto &c : cases)
        EXPECT_EQ(Bookmark::resolve(bookmarks[c.name]), c.expected) << c.name;
}

TEST(Bookmark, RenamedFolderIsNotConfusedWithALinkToIt)
{
    TempDir dir;
    makeDirs(dir / "project");
    const std::string bytes = Bookmark::make(dir / "project").value();
    renamePath(dir / "project", dir / "project-2");
    // A link sorts next to the folder and leads to it, but only a directory itself is a rename.
    makeSymlink(dir / "project-2", dir / "a-link");
    EXPECT_EQ(Bookmark::resolve(bytes), (Bookmark::Resolution{dir / "project-2", true}));

    // The link in the old place leads to the same folder: found where recorded.
    makeSymlink(dir / "project-2", dir / "project");
    EXPECT_EQ(Bookmark::resolve(bytes), (Bookmark::Resolution{dir / "project", false}));
}

TEST(ScanRootResolve, FollowsARenamedFolderAndRefreshesTheBookmark)
{
    TestHome home;
    makeDirs(home.dev() + "/work");
    ScanRoot root = ScanRoot::fromPath(home.dev() + "/work");
    ASSERT_TRUE(root.bookmark);
    // The copy shows that resolving an unmoved folder changes neither path nor bookmark.
    const ScanRoot unchanged = root;
    EXPECT_TRUE(root.resolve());
    EXPECT_EQ(root, unchanged);

    renamePath(home.dev() + "/work", home.dev() + "/work-2024");
    EXPECT_TRUE(root.resolve());
    EXPECT_EQ(root.path, home.dev() + "/work-2024");
    ASSERT_TRUE(root.bookmark);
    // The bookmark is rewritten along with the path, so the next resolve starts from work-2024.
    EXPECT_EQ(Bookmark::decode(*root.bookmark),
        (Bookmark::Record{home.dev() + "/work-2024", identity(home.dev() + "/work-2024")}));
}

TEST(ScanRootResolve, ReplacedFolderGetsANewBookmark)
{
    TempDir dir;
    makeDirs(dir / "work");
    ScanRoot root = ScanRoot::fromPath(dir / "work");
    // The old folder is removed only after the new one exists, so the new one cannot reuse its inode.
    renamePath(dir / "work", dir / "old");
    makeDirs(dir / "work");
    removeTree(dir / "old");
    EXPECT_TRUE(root.resolve());
    EXPECT_EQ(root.path, dir / "work");
    // The path is the same as before; what changed in the bookmark is the identity, now that of
    // the new folder.
    EXPECT_EQ(Bookmark::decode(root.bookmark.value()), (Bookmark::Record{dir / "work", identity(dir / "work")}));
}

TEST(ScanRootResolve, RemovedFolderKeepsItsPathAndBookmark)
{
    TempDir dir;
    makeDirs(dir / "work");
    ScanRoot root = ScanRoot::fromPath(dir / "work");
    removeTree(dir / "work");
    const ScanRoot before = root;
    EXPECT_FALSE(root.resolve());
    EXPECT_EQ(root, before);
}

TEST(ScanRootResolve, WithoutAUsableBookmarkThePathStays)
{
    TempDir dir;
    makeDirs(dir / "work");
    const ScanRoot cases[] = {
        ScanRoot{dir / "work", std::nullopt},
        ScanRoot{dir / "work", std::string("garbage")},
        ScanRoot{dir / "missing", std::nullopt},
        ScanRoot{dir / "missing", std::string("garbage")},
    };
    for (const ScanRoot &original : cases) {
        ScanRoot root = original;
        // Without a usable bookmark the result tells whether the path is there: true for the two
        // work roots, false for the two missing ones. No bookmark is added, not even for the
        // existing folder.
        EXPECT_EQ(root.resolve(), original.path == dir / "work") << original.path;
        EXPECT_EQ(root, original);
    }
}

TEST(ScanRootResolve, ALinkInTheOldPlaceResolvesToTheRealFolder)
{
    TempDir dir;
    makeDirs(dir / "work");
    ScanRoot root = ScanRoot::fromPath(dir / "work");
    makeDirs(dir / "disk2");
    renamePath(dir / "work", dir / "disk2/work");
    makeSymlink(dir / "disk2/work", dir / "work");
    EXPECT_TRUE(root.resolve());
    // Bookmark::resolve accepts a link in the recorded place and answers with the link's path, as
    // tested above. The ScanRoot goes further and stores the folder the link leads to.
    EXPECT_EQ(root.path, dir / "disk2/work");
}
