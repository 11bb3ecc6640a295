/*
 * Checks the reading of folders through an open descriptor: listing names, taking the status of an
 * entry and opening folders below it. Paths are resolved relative to that descriptor, and links,
 * ways out of the folder and crossings into another mount are refused. The same refusals are asked
 * of openBelow and of its fallback openComponentwise. Mount roots are checked both through the
 * status of an entry and through isMountPoint on a path; the tests that mount something need root
 * and are skipped otherwise.
 */
#include "core/base/DirectoryReader.h"

#include "core/base/MountPoint.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// An open folder, closed at the end of the scope.
struct OpenFolder {
    explicit OpenFolder(const std::string &path)
        : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }

    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    int fd;
};

// Opens below `base`; the errno of a refusal, or 0 when it opened.
int openError(
    const std::string &base, const char *relative, int (*open)(int, const char *) = DirectoryReader::openBelow)
{
    OpenFolder folder(base);
    const int fd = open(folder.fd, relative);
    // The value of errno is taken before the destructor of folder runs, whose close could change
    // it.
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

TEST(DirectoryReader, ListsEveryEntryButDotAndDotDot)
{
    TempDir dir;
    writeFile(dir / "root/.hidden", "h");
    writeFile(dir / "root/file", "f");
    makeDirs(dir / "root/sub");
    makeSymlink("sub", dir / "root/link");
    for (int i = 0; i < 2000; ++i) // more than one read of the listing
        writeFile(dir / ("root/many/n" + std::to_string(i)), "");

    OpenFolder root(dir / "root");
    // Starts at a value that is not success, so a listing that never sets it fails the check for
    // 0.
    int error = -1;
    std::set<std::string> names;
    for (const auto &entry : DirectoryReader::list(root.fd, error)) {
        names.insert(entry.name);
        if (entry.name == "sub" || entry.name == "many") {
            // Some file systems do not tell the type in the listing, so DT_UNKNOWN has to be
            // accepted; callers then need the status.
            EXPECT_TRUE(entry.type == DT_DIR || entry.type == DT_UNKNOWN);
        }
        if (entry.name == "link") {
            EXPECT_TRUE(entry.type == DT_LNK || entry.type == DT_UNKNOWN);
        }
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(names, (std::set<std::string>{".hidden", "file", "sub", "link", "many"}));

    OpenFolder many(dir / "root/many");
    // The exact count also shows that no entry is lost or repeated where one read of the listing
    // ends and the next begins.
    EXPECT_EQ(DirectoryReader::list(many.fd, error).size(), 2000u);
    EXPECT_EQ(error, 0);
}

TEST(DirectoryReader, StatusAgreesWithLstatAndNeverFollowsLinks)
{
    TempDir dir;
    writeFileOfSize(dir / "root/file", 5000);
    makeDirs(dir / "root/sub");
    makeSymlink("sub", dir / "root/link");
    makeHardLink(dir / "root/file", dir / "root/second");

    OpenFolder root(dir / "root");
    for (const char *name : {"file", "sub", "link", "second"}) {
        SCOPED_TRACE(name);
        const auto status = DirectoryReader::status(root.fd, name);
        // The same entry is looked up by its full path, so an error in resolving against the
        // descriptor would show as a difference.
        const auto expected = FileStat::lstat(dir / ("root/" + std::string(name)));
        ASSERT_TRUE(status);
        ASSERT_TRUE(expected);
        EXPECT_EQ(status->stat, *expected);
        EXPECT_EQ(static_cast<std::int64_t>(status->device), expected->fileID.device);
        EXPECT_FALSE(status->isMountRoot);
    }
    EXPECT_EQ(DirectoryReader::status(root.fd, "link")->stat.kind, FileKind::symlink);
    EXPECT_FALSE(DirectoryReader::status(root.fd, "absent"));
    // The reason for an empty status is left in errno, so it has to be read before another call
    // changes it.
    EXPECT_EQ(errno, ENOENT);
}

TEST(DirectoryReader, OpenBelowRefusesLinksEscapesAndMounts)
{
    TempDir dir;
    makeDirs(dir / "root/a/b");
    makeDirs(dir / "outside");
    makeSymlink(dir / "outside", dir / "root/to-outside");
    // This link stays inside the root, unlike the one before it, and is refused all the same: the
    // rule is about links, not about where they lead.
    makeSymlink("a", dir / "root/to-a");

    EXPECT_EQ(openError(dir / "root", "a"), 0);
    EXPECT_EQ(openError(dir / "root", "a/b"), 0);
    EXPECT_NE(openError(dir / "root", "to-outside"), 0);
    EXPECT_EQ(openError(dir / "root", "to-a/b"), ELOOP) << "a link on the way is refused too";
    EXPECT_NE(openError(dir / "root", "../outside"), 0);
    EXPECT_NE(openError(dir / "root", "/tmp"), 0);
    EXPECT_EQ(openError(dir / "root", "absent"), ENOENT);

    // The fallback for kernels without openat2 refuses the same.
    const auto byComponents = DirectoryReader::openComponentwise;
    EXPECT_EQ(openError(dir / "root", "a/b", byComponents), 0);
    EXPECT_NE(openError(dir / "root", "to-outside", byComponents), 0);
    EXPECT_NE(openError(dir / "root", "to-a/b", byComponents), 0);
    // The climb comes after a valid first component, so checking only the start of the path would
    // miss it.
    EXPECT_NE(openError(dir / "root", "a/../../outside", byComponents), 0);
    EXPECT_EQ(openError(dir / "root", "absent", byComponents), ENOENT);

    char before[4096];
    // The working directory belongs to the whole process, so changing it even for a moment would
    // disturb other threads that use relative paths.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(openError(dir / "root", "a/b"), 0);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "the working directory never changes";
}

TEST(DirectoryReader, MountRootsAreToldAndNeverEntered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TempDir dir;
    writeFile(dir / "elsewhere/hidden-by-bind", "x");
    makeDirs(dir / "root/bound/deeper");
    makeDirs(dir / "root/other-device");
    makeDirs(dir / "root/plain");
    // Declared after dir, both mounts are destroyed before the temporary folder is.
    auto bound = ScopedMount::bind(dir / "elsewhere", dir / "root/bound");
    auto tmpfs = ScopedMount::tmpfs(dir / "root/other-device");
    if (!bound.active() || !tmpfs.active())
        GTEST_SKIP() << "mounting is not allowed here";
    // Created once the tmpfs is mounted, so that it lies inside it; made earlier, it would be
    // covered by the mount.
    makeDirs(dir / "root/other-device/inner");

    OpenFolder root(dir / "root");
    const auto plain = DirectoryReader::status(root.fd, "plain");
    const auto bind = DirectoryReader::status(root.fd, "bound");
    const auto volume = DirectoryReader::status(root.fd, "other-device");
    ASSERT_TRUE(plain && bind && volume);
    EXPECT_FALSE(plain->isMountRoot);
    EXPECT_TRUE(bind->isMountRoot) << "a bind mount keeps the device but is a mount root";
    // Comparing device numbers alone would miss a bind mount from the same file system, so the
    // mount root flag is needed as well.
    EXPECT_EQ(bind->device, plain->device);
    EXPECT_TRUE(volume->isMountRoot);
    EXPECT_NE(volume->device, plain->device);
    EXPECT_FALSE(isMountPoint(*plain, plain->device));
    EXPECT_TRUE(isMountPoint(*bind, plain->device));
    EXPECT_TRUE(isMountPoint(*volume, plain->device));
    // Here the flag is false and only the device differs, which is enough to count as a mount
    // point.
    EXPECT_TRUE(isMountPoint(*plain, plain->device + 1)) << "another device than the start's";

    EXPECT_EQ(openError(dir / "root", "plain"), 0);
    EXPECT_EQ(openError(dir / "root", "bound"), EXDEV);
    // The mount is crossed in the middle of the path; the last component is an ordinary folder
    // within the tmpfs.
    EXPECT_EQ(openError(dir / "root", "other-device/inner"), EXDEV);
}

TEST(MountPoint, IsAFolderWithItsOwnMount)
{
    TempDir dir;
    makeDirs(dir / "folder");
    writeFile(dir / "file", "x");
    makeSymlink("/proc", dir / "link-to-mount");
    EXPECT_FALSE(isMountPoint(dir / "folder"));
    EXPECT_FALSE(isMountPoint(dir / "file"));
    EXPECT_FALSE(isMountPoint(dir / "link-to-mount")); // a link is no folder
    EXPECT_FALSE(isMountPoint(dir / "missing"));
    EXPECT_TRUE(isMountPoint("/proc"));
}
