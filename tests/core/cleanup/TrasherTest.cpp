/*
 * Runs SystemTrasher against real folders in a temporary home and checks both the path a move
 * reports and the user text a failed move produces. Failure tests break something on disk first (a
 * flag, an owner, a mode, a mount or a blocked folder), then let trash() throw and pass the same
 * exception and path to trashFailureMessage. That text depends on the disk as well as on the
 * error, so the broken state must still be in place when it is asked for. Tests that need flags,
 * mounts or dropped privileges skip themselves where the system refuses those.
 */
#include "core/cleanup/Trasher.h"

#include "core/base/FileStat.h"
#include "tests/support/FailureTexts.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <memory>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

const std::string permissionText = "You don't have permission to change it or its folder.";

// Returns the item's folder, not the file inside it. The single "x" in pkg/index.js lets later
// checks show that a refused move left the content alone.
std::string makeItem(const std::string &project, const std::string &name = "node_modules")
{
    writeFile(project + "/" + name + "/pkg/index.js", "x");
    return project + "/" + name;
}

// Moves the item with a SystemTrasher, expects the move to fail and returns the user text for its failure.
std::string failureText(const std::string &item, int expectedError)
{
    // Built on each call because the default constructor takes its folders from the environment,
    // so the caller's TestHome must already exist.
    SystemTrasher trasher;
    try {
        trasher.trash(item);
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), expectedError) << item;
        return SystemTrasher::trashFailureMessage(error, item);
    }
    // Reached only when trash() returned normally. ADD_FAILURE is used because the fatal ASSERT
    // macros cannot be used in a function that returns a value.
    ADD_FAILURE() << "the move of " << item << " did not fail";
    return {};
}

// Makes a folder append-only (chattr +a: nothing can be removed or renamed out of it) until destroyed.
class AppendOnly
{
public:
    // Does not throw when the flag cannot be set, for instance without privileges or on a file
    // system lacking it. Callers have to ask active() and skip the test.
    explicit AppendOnly(std::string path)
        : m_path(std::move(path))
    {
        m_active = setFlag(true);
    }

    ~AppendOnly()
    {
        // Undoes only what the constructor achieved. Declare the object after the TestHome:
        // destructors run in reverse order, so the flag is cleared before the home's own
        // destructor runs.
        if (m_active)
            setFlag(false);
    }

    bool active() const { return m_active; }

private:
    bool setFlag(bool on) const
    {
        // The flags are changed through a descriptor, and read access is enough for the ioctl
        // calls. O_DIRECTORY makes the call fail for anything that is not a folder.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Changes one bit and writes the rest back as read, because FS_IOC_SETFLAGS replaces
            // the whole set. With flags 0x80000, switching on writes 0x80020 and switching off
            // restores 0x80000.
            flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string m_path;
    // True only if the constructor set the flag; it decides both whether a test can run and
    // whether the destructor has anything to undo.
    bool m_active = false;
};

} // namespace

TEST(SystemTrasher, MovesToTheTrashAndReportsTheEntry)
{
    TestHome home;
    const std::string item = makeItem(home.dev() + "/web");
    // Taken before the move, since the path is gone afterwards. A rename keeps device and inode,
    // so an equal identity at the new place shows that the folder itself was moved and not copied.
    const FileID before = idOf(item).value();

    std::unique_ptr<Trasher> trasher = std::make_unique<SystemTrasher>(home.folders());
    const std::optional<std::string> moved = trasher->trash(item);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, home.dataHome() + "/Trash/files/node_modules");
    EXPECT_EQ(idOf(*moved).value(), before);
    EXPECT_TRUE(FileStat::isMissing(item));
    EXPECT_EQ(entryNames(home.dataHome() + "/Trash/info"), std::vector<std::string>{"node_modules.trashinfo"});
}

TEST(SystemTrasher, UsesTheFoldersItWasGivenNotTheEnvironment)
{
    TestHome home; // XDG_DATA_HOME names home.dataHome()
    const std::string given = home / "given-data";
    const std::string item = makeItem(home.dev() + "/web");
    const std::string checkedItem = makeItem(home.dev() + "/api");

    // The given data folder differs from the one in the environment, so a move that ignored the
    // constructor argument would land in the wrong Trash and show up below.
    SystemTrasher trasher(UserFolders{home.home(), given});
    EXPECT_EQ(trasher.trash(item), given + "/Trash/files/node_modules");
    // Both items are called node_modules and the first already holds that name, so the second
    // becomes node_modules.2. The checked move also takes a folder above the item and the identity
    // the item is expected to have.
    EXPECT_EQ(trasher.trashChecked(TrashMover::CheckedItem{checkedItem, home.dev(), idOf(checkedItem).value()}),
        given + "/Trash/files/node_modules.2");
    // Has to come before the last move of this test, which does create the environment's Trash.
    EXPECT_TRUE(FileStat::isMissing(home.dataHome() + "/Trash"));

    // Without folders, the environment's at construction.
    const std::string third = makeItem(home.dev() + "/cli");
    // The plain name without a number is expected again, because this Trash is still empty while
    // the given one holds two entries.
    EXPECT_EQ(SystemTrasher().trash(third), home.dataHome() + "/Trash/files/node_modules");
}

TEST(SystemTrasher, UnreportedPathIsFoundByIdentity)
{
    TempDir trash;
    // A lookup by name would stop at this folder; only device and inode tell it from target.2.
    makeDirs(trash / "target"); // an older item of the same name
    makeDirs(trash / "target.2"); // the item that was just moved
    writeFile(trash / "target.3", "other");
    // Stands for the state recorded before a move. It can be read from the final place because a
    // rename does not change the identity.
    const auto moved = FileStat::lstat(trash / "target.2");
    ASSERT_TRUE(moved);

    EXPECT_EQ(SystemTrasher::findInTrash(moved->fileID.device, moved->fileID.inode, trash.path()), trash / "target.2");
    EXPECT_EQ(
        SystemTrasher::findInTrash(moved->fileID.device, moved->fileID.inode, trash.path() + "/"), trash / "target.2");
    // With no reported path, the result comes from the same search by identity as findInTrash.
    EXPECT_EQ(SystemTrasher::resultingPath(std::nullopt, moved, trash.path()), trash / "target.2");
    // A reported path that is not absolute says nothing.
    EXPECT_EQ(SystemTrasher::resultingPath(std::string("files/target"), moved, trash.path()), trash / "target.2");
    EXPECT_EQ(SystemTrasher::resultingPath(std::string(), moved, trash.path()), trash / "target.2");
    // An absolute reported path wins and is returned as it is, although nothing exists there: the
    // folder is not searched to confirm it.
    EXPECT_EQ(SystemTrasher::resultingPath(std::string("/reported/target"), moved, trash.path()), "/reported/target");

    // Same inode on another device, or the right device and an inode nobody has: no entry.
    EXPECT_EQ(SystemTrasher::findInTrash(moved->fileID.device + 1, moved->fileID.inode, trash.path()), std::nullopt);
    // The copy keeps the right device, so the inode alone has to rule out a match.
    FileStat gone = *moved;
    gone.fileID.inode = idOf(trash.path()).value().inode; // the folder itself is no entry of itself
    EXPECT_EQ(SystemTrasher::resultingPath(std::nullopt, gone, trash.path()), std::nullopt);
    // Without an identity from before the move there is nothing to look for.
    EXPECT_EQ(SystemTrasher::resultingPath(std::nullopt, std::nullopt, trash.path()), std::nullopt);
    // A Trash that cannot be listed.
    EXPECT_EQ(SystemTrasher::findInTrash(moved->fileID.device, moved->fileID.inode, trash / "missing"), std::nullopt);
    // target.3 is a regular file, so listing it fails just as for a missing folder. Both give an
    // empty result and not an exception.
    EXPECT_EQ(SystemTrasher::findInTrash(moved->fileID.device, moved->fileID.inode, trash / "target.3"), std::nullopt);
}

TEST(SystemTrasher, PermissionErrorsAreEaccesAndEperm)
{
    // The number alone must not decide: EACCES counts in the generic and system categories, but
    // the same number in the future category means something else and is rejected. EROFS also
    // blocks writing, yet is not treated as a permission error.
    struct {
        std::error_code code;
        bool permission;
    } cases[] = {
        {{EACCES, std::generic_category()}, true},
        {{EPERM, std::generic_category()}, true},
        {{EACCES, std::system_category()}, true},
        {{ENOENT, std::generic_category()}, false},
        {{EXDEV, std::generic_category()}, false},
        {{EROFS, std::generic_category()}, false},
        {{static_cast<int>(std::future_errc::no_state), std::future_category()}, false},
        {{EACCES, std::future_category()}, false},
    };

    for (const auto &c : cases)
        EXPECT_EQ(SystemTrasher::isPermissionError(std::system_error(c.code)), c.permission) << c.code.message();
}

TEST(SystemTrasher, LockedItemAndLockedFolderAreNamed)
{
    TestHome home;
    const std::string lockedItem = makeItem(home.dev() + "/web");
    // This item carries no flag itself; only its parent does, so the text can be found only by
    // looking at the folder. The space in the name checks that the folder is named in full.
    const std::string inLockedFolder = makeItem(home.dev() + "/my app", "target");
    if (!setImmutable(lockedItem, true) || !setImmutable(home.dev() + "/my app", true))
        GTEST_SKIP() << "chattr +i is not possible here";

    EXPECT_EQ(failureText(lockedItem, EPERM), lockedText);
    EXPECT_EQ(failureText(inLockedFolder, EPERM),
        "Its folder is locked by its immutable attribute. Unlock my app with sudo chattr -i, then try again.");

    EXPECT_EQ(readFile(lockedItem + "/pkg/index.js"), "x");
    EXPECT_EQ(readFile(inLockedFolder + "/pkg/index.js"), "x");
    // A refused move must leave neither an info record nor an entry in files, or the Trash would
    // list something it does not hold.
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/info").empty());
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/files").empty());
}

TEST(SystemTrasher, AppendOnlyItemAndFolderAreNamed)
{
    TestHome home;
    const std::string lockedItem = makeItem(home.dev() + "/web");
    const std::string inLockedFolder = makeItem(home.dev() + "/api", "target");
    // Both guards follow the TestHome, so they are destroyed first and the flags are cleared while
    // the folders still exist.
    AppendOnly item(lockedItem);
    AppendOnly folder(home.dev() + "/api");
    if (!item.active() || !folder.active())
        GTEST_SKIP() << "chattr +a is not possible here";

    // The errno is EPERM, just as for an immutable item, so the wording and the chattr letter must
    // come from the flags on disk.
    EXPECT_EQ(failureText(lockedItem, EPERM),
        "Locked by its append-only attribute. Unlock it with sudo chattr -a, then try again.");
    EXPECT_EQ(failureText(inLockedFolder, EPERM),
        "Its folder is locked by its append-only attribute. Unlock api with sudo chattr -a, then try again.");
    EXPECT_EQ(readFile(inLockedFolder + "/pkg/index.js"), "x");
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/files").empty());
}

TEST(SystemTrasher, FolderOfAnotherUserIsNamedEvenWhenNotWritable)
{
    TestHome home;
    const std::string item = makeItem(home.dev() + "/web");
    // Giving the item away needs privileges; the assertion stops the test when the change of owner
    // is refused.
    ASSERT_EQ(chown(item.c_str(), 65534, 65534), 0);
    // Mode 0555 alone would call for the permission text. With a foreign owner as well, the owner
    // text has to win, since changing the mode is up to the owner.
    ASSERT_EQ(chmod(item.c_str(), 0555), 0);
    // Root may move it, so the refusal a user would meet is given: the text is judged from the disk alone.
    const std::system_error refused(EPERM, std::generic_category());
    EXPECT_EQ(SystemTrasher::trashFailureMessage(refused, item), ownerText);
}

TEST(SystemTrasher, FailuresOfTheTrashNameTheTrash)
{
    // The system's description of the errno is appended to this prefix, as in "Operation not
    // permitted" for EPERM.
    const std::string unwritable = "The Trash folder can't be written: ";
    const std::string otherDrive = "The item is on another drive than your Trash";

    const struct {
        std::string name;
        // Breaks the Trash (or puts the item elsewhere) and returns the item; empty when that is impossible here.
        std::function<std::string(const TestHome &, std::vector<ScopedMount> &)> arrange;
        int error;
        std::string expected;
    } cases[] = {
        {"info folder locked",
            [](const TestHome &home, std::vector<ScopedMount> &) {
                // The folder must exist before it can be flagged. If flagging fails, the empty
                // string tells the loop to note the case as impossible.
                makeDirs(home.dataHome() + "/Trash/info");
                return setImmutable(home.dataHome() + "/Trash/info", true) ? makeItem(home.dev() + "/web")
                                                                           : std::string();
            },
            EPERM,
            unwritable + "Operation not permitted"},
        {"files folder locked",
            [](const TestHome &home, std::vector<ScopedMount> &) {
                makeDirs(home.dataHome() + "/Trash/files");
                return setImmutable(home.dataHome() + "/Trash/files", true) ? makeItem(home.dev() + "/web")
                                                                            : std::string();
            },
            EPERM,
            unwritable + "Operation not permitted"},
        {"Trash is a file",
            [](const TestHome &home, std::vector<ScopedMount> &) {
                // A regular file where the Trash folder belongs makes any path below it fail with
                // ENOTDIR.
                writeFile(home.dataHome() + "/Trash", "");
                return makeItem(home.dev() + "/web");
            },
            ENOTDIR,
            unwritable + "Not a directory"},
        {"data folder cannot be made",
            [](const TestHome &home, std::vector<ScopedMount> &) {
                // The same obstacle one level higher: the data folder's own name is taken by a
                // file, so no Trash can be made under it.
                writeFile(home.dataHome(), "");
                return makeItem(home.dev() + "/web");
            },
            ENOTDIR,
            unwritable + "Not a directory"},
        {"item on another file system",
            [](const TestHome &home, std::vector<ScopedMount> &mounts) {
                makeDirs(home.dev() + "/volume");
                // The vector belongs to the loop below, so the mount outlives this function and is
                // still up while the move is tried.
                mounts.push_back(ScopedMount::tmpfs(home.dev() + "/volume"));
                return mounts.back().active() ? makeItem(home.dev() + "/volume/web") : std::string();
            },
            EXDEV,
            otherDrive},
        {"item on another mount of the same file system",
            [](const TestHome &home, std::vector<ScopedMount> &mounts) {
                // Made in the source folder first, then reached through the bind mount. Both paths
                // share one device number, so comparing devices would not reveal the difference,
                // yet Linux refuses a rename across mounts with EXDEV.
                makeItem(home.dev() + "/source/web");
                makeDirs(home.dev() + "/bound");
                mounts.push_back(ScopedMount::bind(home.dev() + "/source", home.dev() + "/bound"));
                return mounts.back().active() ? home.dev() + "/bound/web/node_modules" : std::string();
            },
            EXDEV,
            otherDrive},
    };

    std::string notPossible;
    for (const auto &c : cases) {
        TestHome home;
        // Declared after the home, so the mounts are released before the home is destroyed.
        std::vector<ScopedMount> mounts;
        const std::string item = c.arrange(home, mounts);
        if (item.empty()) {
            // Only noted here, so that one impossible case does not keep the remaining ones from
            // running.
            notPossible += " " + c.name;
            continue;
        }
        // The item's own state does not matter: another owner and no write permission do not change the text.
        ASSERT_EQ(chown(item.c_str(), 65534, 65534), 0) << c.name;
        ASSERT_EQ(chmod(item.c_str(), 0555), 0) << c.name;
        EXPECT_EQ(failureText(item, c.error), c.expected) << c.name;
        EXPECT_EQ(readFile(item + "/pkg/index.js"), "x") << c.name;
        removeTree(home.dataHome());
    }
    if (!notPossible.empty())
        GTEST_SKIP() << "not possible here:" << notPossible;
}

TEST(SystemTrasher, UnprivilegedUserGetsOwnerAndPermissionTexts)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create folders of other users";

    // Moving a folder to another parent needs write access to the folder itself, because its ".."
    // entry changes, and to the old parent. The first two cases fail on the item, one through its
    // owner and one through its mode; the third fails on the project.
    struct {
        const char *name;
        std::string project; // owned by the unprivileged user unless the item says otherwise
        mode_t projectMode;
        uid_t itemOwner;
        mode_t itemMode;
        std::string expected;
    } cases[] = {
        {"root-owned item", "web", 0755, 0, 0755, ownerText},
        {"read-only item", "api", 0755, 65534, 0555, permissionText},
        {"read-only project", "cli", 0555, 65534, 0755, permissionText},
    };

    TestHome home;
    // The Trash is prepared in advance and handed to the unprivileged user, so that a refusal can
    // only come from the item or its project.
    const std::string trash = home.dataHome() + "/Trash";
    makeDirs(trash + "/files");
    makeDirs(trash + "/info");
    for (const std::string &folder : {trash, trash + "/files", trash + "/info"})
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);

    for (const auto &c : cases) {
        const std::string project = home.dev() + "/" + c.project;
        const std::string item = makeItem(project, "target");
        // The callback hands back only an int, so the text travels through this file. It is
        // created and given away beforehand, so the user needs no right to create files in the
        // folder.
        const std::string report = home.dev() + "/report-" + c.project;
        writeFile(report, "");
        ASSERT_EQ(chown(report.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(project.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(item.c_str(), c.itemOwner, c.itemOwner), 0);
        ASSERT_EQ(chmod(item.c_str(), c.itemMode), 0);
        ASSERT_EQ(chmod(project.c_str(), c.projectMode), 0);

        // Both the move and the wording run without privileges, because root would pass the access
        // checks that the text depends on.
        const std::optional<int> exitCode = runUnprivileged([&] {
            SystemTrasher trasher;
            try {
                trasher.trash(item);
            } catch (const std::system_error &error) {
                const std::string text = SystemTrasher::trashFailureMessage(error, item);
                FILE *out = std::fopen(report.c_str(), "w");
                if (out == nullptr)
                    return 3;
                std::fputs(text.c_str(), out);
                std::fclose(out);
                return error.code().value() == EACCES ? 0 : 2;
            }
            return 1;
        });
        // An empty result means the callback's code says nothing about trashing, so the test is
        // skipped instead of failed.
        if (!exitCode)
            GTEST_SKIP() << "privileges cannot be dropped here";
        EXPECT_EQ(*exitCode, 0) << c.name << " (1: moved, 2: not EACCES, 3: no report)";
        EXPECT_EQ(readFile(report), c.expected) << c.name;
        EXPECT_EQ(readFile(item + "/pkg/index.js"), "x") << c.name;
    }
    // Checked once after the loop, as the cases share one Trash and none of them may leave
    // anything in it.
    EXPECT_TRUE(entryNames(trash + "/info").empty());
    EXPECT_TRUE(entryNames(trash + "/files").empty());
}

TEST(SystemTrasher, OtherErrorsKeepTheirOwnDescription)
{
    TestHome home;
    makeDirs(home.dev() + "/volume");
    // The item really is on another file system, yet the EXDEV error built below gets only the
    // system's description. The errno alone therefore does not select the text about another
    // drive.
    ScopedMount volume = ScopedMount::tmpfs(home.dev() + "/volume");
    if (!volume.active())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string item = makeItem(home.dev() + "/volume/web");
    ASSERT_EQ(chown(item.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(item.c_str(), 0555), 0);

    // Not a permission error: the flags and owners do not matter.
    EXPECT_EQ(SystemTrasher::trashFailureMessage(std::system_error(EXDEV, std::generic_category(), "move"), item),
        "Invalid cross-device link");
    EXPECT_EQ(SystemTrasher::trashFailureMessage(std::system_error(ENOSPC, std::generic_category(), "move"), item),
        "No space left on device");

    // An exception without an error code has only its own message, which is passed on unchanged.
    EXPECT_EQ(SystemTrasher::trashFailureMessage(std::runtime_error("the Trash is full"), item), "the Trash is full");
    // A permission error about a path that is gone, or where the disk shows nothing wrong.
    const std::system_error denied(EACCES, std::generic_category(), "move");
    // Nothing can be inspected at a missing path, so the text falls back to the description of the
    // errno, without the "move" prefix given to the exception.
    EXPECT_EQ(SystemTrasher::trashFailureMessage(denied, home.dev() + "/missing/target"), "Permission denied");
    // An item with no flag, foreign owner or missing write permission gives no reason to name, so
    // EPERM keeps its plain description.
    const std::string plain = makeItem(home.dev() + "/plain");
    EXPECT_EQ(SystemTrasher::trashFailureMessage(std::system_error(EPERM, std::generic_category()), plain),
        "Operation not permitted");
}
