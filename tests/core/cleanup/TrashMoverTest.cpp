/*
 * Exercises TrashMover against a real directory tree: items are moved into a home Trash made of a
 * files folder and an info folder, then names, info files, inodes and errors are checked on disk.
 * Tests build a throwaway TestHome, put an artifact in it with makeArtifact, call moveToTrash and
 * look at both sides of the move. Two forms of the call are covered: a plain path, and a
 * CheckedItem holding path, scan location and file id, which is refused when the disk no longer
 * matches. Refusals are expected to leave the item in place and no info file behind. Cases needing
 * mounts, chown or immutable folders are skipped where the system forbids them.
 */
#include "core/cleanup/TrashMover.h"

#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Uses lstat, so a symbolic link is reported as a link and not as its target; the symlink tests
// depend on this. When lstat fails, the expectation records the failure and a zeroed struct is
// returned, so the calling test goes on with an inode and mode of 0.
struct stat statusOf(const std::string &path)
{
    struct stat status {
    };

    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// A project folder with an artifact holding one file; returns the artifact's path.
std::string makeArtifact(const std::string &project, const std::string &name = "node_modules")
{
    writeFile(project + "/package.json", "{}");
    // This exact content is what the tests read back after a move or a refusal, so changing it
    // here means changing those comparisons too.
    writeFile(project + "/" + name + "/left-pad/index.js", "module.exports = 1;\n");
    return project + "/" + name;
}

// Only builds the path and creates nothing, so tests can use it before the Trash exists or to put
// a link in its place.
std::string trashFolder(const TestHome &home)
{
    return home.dataHome() + "/Trash";
}

} // namespace

TEST(TrashMover, MovesTheItemAndWritesItsInfoFirst)
{
    TestHome home;
    TempDir workingDirectory;
    const std::string item = makeArtifact(home.dev() + "/web");
    // Taken before the move: the same inode afterwards shows that the folder was renamed and not
    // copied and deleted.
    const ino_t inode = statusOf(item).st_ino;

    // The data folder does not exist yet: it must be created where it belongs, never below the working directory.
    ASSERT_TRUE(entryNames(home.home() + "/.local").empty());
    // The process enters an empty folder for the move, so a folder created from a relative path by
    // mistake would show up there. The old directory is restored before the results are checked,
    // as later tests share this process.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(workingDirectory.path().c_str()), 0);
    // The two clock readings bracket the move and give the range that the DeletionDate must fall
    // into.
    const std::time_t before = std::time(nullptr);
    const std::string moved = TrashMover::moveToTrash(item, home.folders());
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(entryNames(workingDirectory.path()).empty());

    const std::string trash = trashFolder(home);
    EXPECT_EQ(moved, trash + "/files/node_modules");
    EXPECT_EQ(TrashMover::filesDirectory(home.folders()), trash + "/files");
    EXPECT_EQ(statusOf(moved).st_ino, inode);
    EXPECT_EQ(readFile(moved + "/left-pad/index.js"), "module.exports = 1;\n");
    EXPECT_EQ(access(item.c_str(), F_OK), -1);
    for (const std::string &folder : {trash, trash + "/files", trash + "/info"}) {
        const struct stat status = statusOf(folder);
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
        // The mask 07777 drops the file type bits but keeps setuid, setgid and sticky, so the mode
        // must be exactly 0700 with none of those set.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }

    EXPECT_EQ(entryNames(trash + "/info"), std::vector<std::string>{"node_modules.trashinfo"});
    const std::string info = readFile(trash + "/info/node_modules.trashinfo");
    std::smatch match;
    // regex_match must cover the whole text, so an extra line or a lost final newline fails. The
    // dot does not match a newline, which keeps Path on one line.
    ASSERT_TRUE(std::regex_match(info,
        match,
        std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n")))
        << info;
    EXPECT_EQ(match[1].str(), TrashMover::encodePath(item));
    // Local time, between the two clock readings.
    std::tm local{};
    ASSERT_NE(strptime(match[2].str().c_str(), "%Y-%m-%dT%H:%M:%S", &local), nullptr);
    // With -1, mktime works out by itself whether daylight saving time applied. Leaving the 0 from
    // the initialisation would shift the result by an hour in summer.
    local.tm_isdst = -1;
    const std::time_t deleted = std::mktime(&local);
    // One second of slack on either side, since the info file holds whole seconds and may come
    // from a separate clock reading.
    EXPECT_GE(deleted, before - 1);
    EXPECT_LE(deleted, after + 1);
}

TEST(TrashMover, PathIsPercentEncoded)
{
    // Letters, digits, "/", "_", "-", "." and "~" stay as they are. Everything else here is
    // encoded byte by byte with uppercase hex digits, so the two-byte é becomes %C3%A9 and "%"
    // itself becomes %25.
    EXPECT_EQ(TrashMover::encodePath("/home/u/dev/a b/100%/caf\xC3\xA9/x_y-z.~1"),
        "/home/u/dev/a%20b/100%25/caf%C3%A9/x_y-z.~1");
    // Bytes that are not valid UTF-8 must survive as well: 0xFF becomes %FF, and a newline becomes
    // %0A, which keeps it from breaking the line-based info file.
    EXPECT_EQ(TrashMover::encodePath("/a?b#c&d=e+f\n\xFF"), "/a%3Fb%23c%26d%3De%2Bf%0A%FF");

    TestHome home;
    const std::string item = makeArtifact(home.dev() + "/my app", "target");
    // The trailing "/" must be dropped: the trash name is still "target", and the recorded Path
    // ends without a slash.
    const std::string moved = TrashMover::moveToTrash(item + "/", home.folders());
    EXPECT_EQ(moved, trashFolder(home) + "/files/target");
    const std::string info = readFile(trashFolder(home) + "/info/target.trashinfo");
    // home.home() is put in unencoded, so this comparison relies on the temporary home's path
    // having no bytes that encodePath would change.
    EXPECT_NE(info.find("\nPath=" + home.home() + "/dev/my%20app/target\n"), std::string::npos) << info;
}

TEST(TrashMover, TakesTheNextFreeNameAndLeavesOtherEntriesAlone)
{
    TestHome home;
    const std::string trash = trashFolder(home);
    // Both artifacts have the same last component but different projects, so the second one
    // collides and numbering starts at ".2".
    const std::string first = TrashMover::moveToTrash(makeArtifact(home.dev() + "/one", "target"), home.folders());
    const std::string second = TrashMover::moveToTrash(makeArtifact(home.dev() + "/two", "target"), home.folders());
    EXPECT_EQ(first, trash + "/files/target");
    EXPECT_EQ(second, trash + "/files/target.2");
    EXPECT_NE(
        readFile(trash + "/info/target.2.trashinfo").find("Path=" + home.dev() + "/two/target\n"), std::string::npos);

    // An entry without its info file, and an info file without its entry: both names are taken.
    makeDirs(trash + "/files/target.3");
    // With target, target.2, target.3 and target.4 each taken in at least one of the two folders,
    // the next name free in both is target.5.
    writeFile(trash + "/info/target.4.trashinfo", "[Trash Info]\nPath=/elsewhere\n");
    const std::string third = TrashMover::moveToTrash(makeArtifact(home.dev() + "/three", "target"), home.folders());
    EXPECT_EQ(third, trash + "/files/target.5");
    // The expected names are in byte order, where digits sort before letters: "target.2" comes
    // before "target.trashinfo".
    EXPECT_EQ(entryNames(trash + "/info"),
        (std::vector<std::string>{
            "target.2.trashinfo", "target.4.trashinfo", "target.5.trashinfo", "target.trashinfo"}));
    EXPECT_EQ(readFile(trash + "/info/target.4.trashinfo"), "[Trash Info]\nPath=/elsewhere\n");
    // An empty folder is the sensitive case: rename may replace an empty directory with another
    // directory without an error. If target.3 had been chosen, it would now hold the artifact's
    // files.
    EXPECT_TRUE(entryNames(trash + "/files/target.3").empty());
    EXPECT_EQ(readFile(first + "/left-pad/index.js"), "module.exports = 1;\n");
}

TEST(TrashMover, LongNamesGetAShortenedTrashNameAndKeepTheirPath)
{
    std::string accents; // 127 two-byte characters: a cut at 245 bytes would split one
    for (int i = 0; i < 127; ++i)
        accents += "\xC3\xA9";

    // The usual limit for a file name is 255 bytes, and the info file adds ".trashinfo", which
    // takes 10. That leaves 245 bytes for the trash name. The accented name has 127 * 2 = 254
    // bytes; 122 whole characters make 244, and a 123rd would need 246, so it is cut to 244.
    const struct {
        std::string name;
        size_t trashNameBytes;
    } cases[] = {
        {std::string(245, 'a'), 245},
        {std::string(246, 'b'), 245},
        {std::string(255, 'c'), 245},
        {accents, 244},
    };

    TestHome home;
    const std::string trash = trashFolder(home);
    int project = 0;
    // The names use different letters, so the rows do not collide in the shared Trash and no
    // number suffix disturbs the expected lengths.
    for (const auto &c : cases) {
        const std::string item = makeArtifact(home.dev() + "/p" + std::to_string(++project), c.name);
        const ino_t inode = statusOf(item).st_ino;
        const std::string moved = TrashMover::moveToTrash(item, home.folders());
        const std::string trashName = PathUtil::lastComponent(moved);
        EXPECT_EQ(trashName.size(), c.trashNameBytes) << c.name.size();
        // The shortened name must be a plain prefix of the original, with nothing inserted to mark
        // the cut.
        EXPECT_TRUE(c.name.starts_with(trashName)) << c.name.size();
        EXPECT_TRUE(isValidUTF8(trashName)) << c.name.size();
        EXPECT_EQ(statusOf(moved).st_ino, inode);
        // The info file fits, and restoring by it returns the item to its whole name.
        const std::string info = readFile(trash + "/info/" + trashName + ".trashinfo");
        EXPECT_NE(info.find("\nPath=" + TrashMover::encodePath(item) + "\n"), std::string::npos) << c.name.size();
    }

    // The same long name again: the numbered name is cut further so that it fits too.
    const std::string again =
        TrashMover::moveToTrash(makeArtifact(home.dev() + "/again", std::string(255, 'c')), home.folders());
    // The 245-byte name is taken by the loop above, so ".2" is needed. Its 2 bytes come out of the
    // stem: 243 + 2 = 245, and with ".trashinfo" the info file name is 255 bytes again.
    EXPECT_EQ(PathUtil::lastComponent(again), std::string(243, 'c') + ".2");
    EXPECT_NE(
        readFile(trash + "/info/" + std::string(243, 'c') + ".2.trashinfo").find("/again/" + std::string(255, 'c')),
        std::string::npos);
}

TEST(TrashMover, CrowdedTrashStillFindsAFreeName)
{
    TestHome home;
    const std::string trash = trashFolder(home);
    // Occupies the plain name and the numbers 2 to 200 with info files alone, 200 names in all.
    // Nothing lies in the files folder, so the collisions can be noticed only through the info
    // folder.
    writeFile(trash + "/info/node_modules.trashinfo", "");
    for (int n = 2; n <= 200; ++n)
        writeFile(trash + "/info/node_modules." + std::to_string(n) + ".trashinfo", "");
    const std::string item = makeArtifact(home.dev() + "/web");

    const std::string moved = TrashMover::moveToTrash(item, home.folders());
    const std::string name = moved.substr(moved.rfind('/') + 1);
    ASSERT_TRUE(std::regex_match(name, std::regex("node_modules\\.[0-9]+"))) << name;
    // "node_modules." is 13 characters long, so substr(13) is the number. It is only required to
    // be above 200: the test does not fix which free number is picked, and stoll leaves room for a
    // large one.
    EXPECT_GT(std::stoll(name.substr(13)), 200);
    // rfind with position 0 can match only at the start, so this checks that the info file begins
    // with the expected header.
    EXPECT_EQ(readFile(trash + "/info/" + name + ".trashinfo").rfind("[Trash Info]\nPath=", 0), 0u);
    EXPECT_EQ(entryNames(trash + "/files"), std::vector<std::string>{name});
}

TEST(TrashMover, SymbolicLinkIsMovedItselfNotItsTarget)
{
    TestHome home;
    writeFile(home.dev() + "/shared/data.txt", "keep");
    makeSymlink(home.dev() + "/shared", home.dev() + "/link");

    // The link points to a folder with content. Following it would move the shared folder away,
    // and the read of data.txt below would fail.
    const std::string moved = TrashMover::moveToTrash(home.dev() + "/link", home.folders());
    EXPECT_TRUE(S_ISLNK(statusOf(moved).st_mode));
    EXPECT_EQ(readFile(home.dev() + "/shared/data.txt"), "keep");
}

TEST(TrashMover, RefusesPathsThatNameNoItem)
{
    TestHome home;

    // EINVAL stands for paths that cannot name an item: empty, relative, the root, or ending in
    // "." or "..". ENOENT stands for well-formed paths with nothing there, whether the last
    // component or its parent is absent.
    struct {
        std::string path;
        int error;
    } cases[] = {
        {"", EINVAL},
        {"relative/node_modules", EINVAL},
        {"/", EINVAL},
        {"//", EINVAL},
        {home.dev() + "/.", EINVAL},
        {home.dev() + "/..", EINVAL},
        {home.dev() + "/missing", ENOENT},
        {home.dev() + "/missing/deeper", ENOENT},
    };

    for (const auto &c : cases) {
        EXPECT_EQ(errorCodeThrownBy([&] {
            TrashMover::moveToTrash(c.path, home.folders());
        }),
            c.error)
            << c.path;
    }
    EXPECT_TRUE(entryNames(trashFolder(home) + "/files").empty());

    // The Trash and its folders stay where they are, whatever they are called.
    const std::string trash = trashFolder(home);
    makeDirs(trash + "/files");
    makeDirs(trash + "/info");
    // The Trash cannot be moved into itself. The last entry repeats the info folder with a
    // trailing "/", so the comparison must not depend on the spelling of the path.
    for (const std::string &own : {trash, trash + "/files", trash + "/info", trash + "/info/"}) {
        EXPECT_EQ(errorCodeThrownBy([&] {
            TrashMover::moveToTrash(own, home.folders());
        }),
            EINVAL)
            << own;
    }
    // Both folders are still there, and no numbered copy or info file was made by the refused
    // calls.
    EXPECT_EQ(entryNames(trash), (std::vector<std::string>{"files", "info"}));
    EXPECT_TRUE(entryNames(trash + "/info").empty());
}

TEST(TrashMover, RefusesATrashThatIsNotMadeOfRealFolders)
{
    // Each row prepares the Trash in its own way, and "elsewhere" is the place a link would lead
    // to. All expect ENOTDIR, even the dangling link: the entry exists but is not a real folder,
    // so ENOENT from looking through it would be the wrong answer.
    struct {
        const char *name;
        std::function<void(const std::string &trash, const std::string &elsewhere)> arrange;
        int error;
    } cases[] = {
        {"files is a link",
            [](const std::string &trash, const std::string &elsewhere) {
                makeDirs(elsewhere + "/files");
                makeDirs(trash + "/info");
                makeSymlink(elsewhere + "/files", trash + "/files");
            },
            ENOTDIR},
        {"info is a link",
            [](const std::string &trash, const std::string &elsewhere) {
                makeDirs(elsewhere + "/info");
                makeDirs(trash + "/files");
                makeSymlink(elsewhere + "/info", trash + "/info");
            },
            ENOTDIR},
        {"files is a file",
            [](const std::string &trash, const std::string &) {
                writeFile(trash + "/files", "");
                makeDirs(trash + "/info");
            },
            ENOTDIR},
        {"info is a dangling link",
            [](const std::string &trash, const std::string &elsewhere) {
                makeDirs(trash + "/files");
                makeSymlink(elsewhere + "/nothing", trash + "/info");
            },
            ENOTDIR},
    };

    for (const auto &c : cases) {
        TestHome home;
        const std::string elsewhere = home.dev() + "/elsewhere";
        makeDirs(elsewhere);
        c.arrange(trashFolder(home), elsewhere);
        // Created after the Trash is arranged, so the item is intact and the layout of the Trash
        // is the sole reason for the refusal.
        const std::string item = makeArtifact(home.dev() + "/web");

        EXPECT_EQ(errorCodeThrownBy([&] {
            TrashMover::moveToTrash(item, home.folders());
        }),
            c.error)
            << c.name;
        EXPECT_EQ(readFile(item + "/left-pad/index.js"), "module.exports = 1;\n") << c.name;
        // Nothing may be written through the link. In rows that create no such folder, an empty
        // list also stands for an absent one.
        EXPECT_TRUE(entryNames(elsewhere + "/files").empty()) << c.name;
        EXPECT_TRUE(entryNames(elsewhere + "/info").empty()) << c.name;
    }
}

namespace
{

// The Trash as trash-cli lists it: "DATE TIME PATH" lines, the paths only.
std::vector<std::string> trashCliListing(const TestHome &home)
{
    // HOME and XDG_DATA_HOME are set for the child alone, so the program looks at the test's Trash
    // and not at that of the user running the tests.
    const CommandResult listed = run({"env", "HOME=" + home.home(), "XDG_DATA_HOME=" + home.dataHome(), "trash-list"});
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < listed.output.size()) {
        const size_t end = listed.output.find('\n', start);
        // Without a final newline, end is npos; substr then clamps the huge length and takes the
        // rest of the text. The next statement ends the loop in that case.
        const std::string line = listed.output.substr(start, end - start);
        start = end == std::string::npos ? listed.output.size() : end + 1;
        // Finds the second space, so spaces in the path itself are kept. For "DATE TIME /a b" the
        // spaces are at 4 and 9, and the path starts at 10. A line with fewer than two spaces
        // gives npos and is skipped.
        const size_t path = line.find(' ', line.find(' ') + 1);
        if (path != std::string::npos)
            paths.push_back(line.substr(path + 1));
    }
    return paths;
}

} // namespace

TEST(TrashMover, LinkedTrashIsFollowedToTheUsersOwnFolder)
{
    // Where dotfiles or data folders are linked: the link may be absolute or relative to the data folder.
    for (const bool relative : {false, true}) {
        TestHome home;
        const std::string linked = home / "data/Trash";
        // The mode is set explicitly after creation because the umask may leave group write on,
        // and a linked Trash that others can write in is refused.
        makeDirs(linked);
        ::chmod(linked.c_str(), 0700);
        makeDirs(home.dataHome());
        // The relative form is resolved from the data folder holding the link: two levels up is
        // the home, so it reaches the same data/Trash as the absolute form.
        makeSymlink(relative ? "../../data/Trash" : linked, trashFolder(home));
        const std::string item = makeArtifact(home.dev() + "/web");
        const ino_t inode = statusOf(item).st_ino;

        const std::string moved =
            TrashMover::moveToTrash(TrashMover::CheckedItem{item, home.dev(), idOf(item).value()}, home.folders());
        // The returned path is expected in resolved form, so the comparison also holds when the
        // temporary folder itself is reached through a link.
        const std::string real = PathUtil::resolved(linked).value();
        EXPECT_EQ(moved, real + "/files/node_modules") << relative;
        EXPECT_EQ(statusOf(linked + "/files/node_modules").st_ino, inode) << relative;
        // The link must still be a link: the mover works inside its target and does not replace it
        // with a folder of its own.
        EXPECT_TRUE(S_ISLNK(statusOf(trashFolder(home)).st_mode)) << relative;
        EXPECT_EQ(entryNames(linked), (std::vector<std::string>{"files", "info"})) << relative;
        const std::string info = readFile(linked + "/info/node_modules.trashinfo");
        EXPECT_NE(info.find("\nPath=" + TrashMover::encodePath(item) + "\n"), std::string::npos) << info;
        EXPECT_EQ(TrashMover::openHomeTrash(home.folders(), false).path, real) << relative;

        if (haveProgram("trash-list")) {
            // Trashes of other users and drives may be listed too.
            EXPECT_EQ(std::ranges::count(trashCliListing(home), item), 1) << relative;
            // The paths are passed as $0, $1 and $2 instead of being pasted into the script, so
            // spaces or quotes in them need no escaping. The "0" sent by echo answers the prompt
            // by choosing the first entry offered for this path.
            const CommandResult restored = run({"sh",
                "-c",
                "echo 0 | env HOME=\"$0\" XDG_DATA_HOME=\"$1\" trash-restore \"$2\"",
                home.home(),
                home.dataHome(),
                item});
            EXPECT_EQ(restored.exitCode, 0) << restored.output;
        } else {
            // As a file manager's Restore does it: the info file names the place.
            ASSERT_EQ(::rename(moved.c_str(), item.c_str()), 0);
            ::unlink((linked + "/info/node_modules.trashinfo").c_str());
        }
        EXPECT_EQ(statusOf(item).st_ino, inode) << relative;
        EXPECT_EQ(readFile(item + "/left-pad/index.js"), "module.exports = 1;\n") << relative;
        EXPECT_TRUE(entryNames(linked + "/files").empty()) << relative;
        EXPECT_TRUE(entryNames(linked + "/info").empty()) << relative;
    }
}

TEST(TrashMover, LinkedTrashMustLeadToAFolderOnlyTheUserCanChange)
{
    using Reason = TrashMover::TrashError::Reason;

    // Every row sets up a link target and states both the reason and the errno expected. An
    // arrange function returning false means that this system cannot produce the situation, and
    // the row is left out.
    const struct {
        std::string name;
        // Makes the folder the Trash links to (or not), and says whether that is possible here.
        std::function<bool(const TestHome &, const std::string &target)> arrange;
        Reason reason;
        int error;
    } cases[] = {
        {"dangling link",
            [](const TestHome &, const std::string &) {
                return true;
            },
            Reason::missingLinkTarget,
            ENOENT},
        {"link to a file",
            [](const TestHome &, const std::string &target) {
                writeFile(target, "");
                return true;
            },
            Reason::unwritable,
            ENOTDIR},
        {"link to a folder everyone can write in",
            [](const TestHome &, const std::string &target) {
                makeDirs(target);
                // The sticky bit stops users from deleting each other's files, but the folder is
                // still writable by everyone, so 01777 has to be refused like any other open mode.
                return ::chmod(target.c_str(), 01777) == 0;
            },
            Reason::writableByOthers,
            EACCES},
        {"link to a folder its group can write in",
            [](const TestHome &, const std::string &target) {
                makeDirs(target);
                return ::chmod(target.c_str(), 0770) == 0;
            },
            Reason::writableByOthers,
            EACCES},
        {"link to a folder of another user",
            [](const TestHome &, const std::string &target) {
                makeDirs(target);
                ::chmod(target.c_str(), 0700);
                // The mode was set to 0700 first, so that the owner is the only thing wrong.
                // Giving a folder away normally needs root, and when the test already runs as user
                // 65534 the folder would not be foreign.
                return geteuid() != 65534 && ::chown(target.c_str(), 65534, 65534) == 0;
            },
            Reason::foreignOwner,
            EACCES},
        {"link to a folder whose files folder is a link",
            [](const TestHome &home, const std::string &target) {
                makeDirs(target + "/info");
                ::chmod(target.c_str(), 0700);
                // The Trash itself may be a link, but the files folder within it may not, and the
                // folder it points to must stay empty.
                makeDirs(home / "data/other-files");
                makeSymlink(home / "data/other-files", target + "/files");
                return true;
            },
            Reason::unwritable,
            ENOTDIR},
        {"link to another drive",
            [](const TestHome &, const std::string &target) {
                makeDirs(target);
                // The mount's own mode is 0700, so the permission check has nothing to object to
                // and the different device decides.
                if (geteuid() != 0 || ::mount("quarnel-test", target.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
                    return false;
                return true;
            },
            Reason::otherDrive,
            EXDEV},
    };

    std::string notPossible;
    for (const auto &c : cases) {
        TestHome home;
        const std::string target = home / "data/Trash";
        makeDirs(home / "data");
        makeDirs(home.dataHome());
        makeSymlink(target, trashFolder(home));
        // The link is already in place when arrange runs, so a row that creates nothing is left
        // with a dangling link. Rows that are not possible are collected by name and reported at
        // the end, which lets the others run first.
        if (!c.arrange(home, target)) {
            notPossible += " " + c.name;
            continue;
        }
        const std::string item = makeArtifact(home.dev() + "/web");
        // Stays empty if the move succeeds or throws nothing, and an empty optional is unequal to
        // every reason, so such a row fails below.
        std::optional<Reason> reason;
        int error = 0;
        try {
            TrashMover::moveToTrash(TrashMover::CheckedItem{item, home.dev(), idOf(item).value()}, home.folders());
        } catch (const TrashMover::TrashError &failure) {
            reason = failure.reason();
            error = failure.code().value();
            // The folder is compared for the three reasons where the link's target itself is at
            // issue. An absent target cannot be resolved, so the path is expected as the link
            // gives it; otherwise the resolved path is expected.
            if (c.reason != Reason::unwritable && c.reason != Reason::otherDrive) {
                EXPECT_EQ(failure.folder(),
                    c.reason == Reason::missingLinkTarget ? target : PathUtil::resolved(target).value_or(target))
                    << c.name;
            }
        }
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(readFile(item + "/left-pad/index.js"), "module.exports = 1;\n") << c.name;
        // Nothing made where the link leads, nor in its place.
        if (c.reason == Reason::writableByOthers || c.reason == Reason::foreignOwner) {
            EXPECT_TRUE(entryNames(target).empty()) << c.name;
        }
        EXPECT_TRUE(entryNames(home / "data/other-files").empty()) << c.name;
        EXPECT_TRUE(S_ISLNK(statusOf(trashFolder(home)).st_mode)) << c.name;
        // Takes the mount away at the end of the row, so that it does not outlast this home.
        if (c.reason == Reason::otherDrive)
            ::umount2(target.c_str(), MNT_DETACH);
    }
    if (!notPossible.empty())
        GTEST_SKIP() << "not possible here (needs root for chown and mounts):" << notPossible;
}

TEST(TrashMover, HomeTrashLookupWithoutCreatingFindsNothingWhereThereIsNone)
{
    TestHome home;
    // The second argument false asks for a lookup only. It must report ENOENT and must not create
    // even the data folder.
    EXPECT_EQ(errorCodeThrownBy([&] {
        TrashMover::openHomeTrash(home.folders(), false);
    }),
        ENOENT);
    EXPECT_FALSE(FileStat::lstat(home.dataHome()));

    // Created once, it is found as it is, without creating anything more.
    const TrashMover::HomeTrash created = TrashMover::openHomeTrash(home.folders());
    EXPECT_EQ(created.path, trashFolder(home));
    EXPECT_EQ(entryNames(trashFolder(home)), (std::vector<std::string>{"files", "info"}));
    const TrashMover::HomeTrash found = TrashMover::openHomeTrash(home.folders(), false);
    EXPECT_EQ(found.path, trashFolder(home));
    // The result carries open handles for the Trash and both of its folders besides the path, and
    // a lookup has to open all three.
    EXPECT_TRUE(found.folder.isOpen() && found.files.isOpen() && found.info.isOpen());
}

TEST(TrashMover, UnwritableTrashFailsCleanlyAndLeavesTheItem)
{
    // The two rows fail at different steps. With "info" locked, no info file can be created. With
    // "files" locked, the info folder is still writable but the item cannot be moved in, so an
    // info file left behind would be seen below.
    for (const char *locked : {"info", "files"}) {
        TestHome home;
        const std::string trash = trashFolder(home);
        makeDirs(trash + "/files");
        makeDirs(trash + "/info");
        // The immutable flag is used instead of a read-only mode because root ignores permission
        // bits, while this flag stops root too and gives EPERM.
        if (!setImmutable(trash + "/" + locked, true))
            GTEST_SKIP() << "chattr +i is not possible here";
        const std::string item = makeArtifact(home.dev() + "/web");

        EXPECT_EQ(errorCodeThrownBy([&] {
            TrashMover::moveToTrash(item, home.folders());
        }),
            EPERM)
            << locked;
        // Unlocked before the checks, so that a failed expectation does not leave an immutable
        // folder in the test home.
        setImmutable(trash + "/" + locked, false);
        EXPECT_EQ(readFile(item + "/left-pad/index.js"), "module.exports = 1;\n") << locked;
        EXPECT_TRUE(entryNames(trash + "/info").empty()) << locked;
        EXPECT_TRUE(entryNames(trash + "/files").empty()) << locked;
    }
}

TEST(TrashMover, ItemOnAnotherFileSystemIsRefusedNeverCopied)
{
    TestHome home;
    makeDirs(home.dev() + "/volume");
    // Declared after home, and locals are destroyed in reverse order, so the mount guard goes
    // before the home that contains its mount point. A tmpfs has its own device number, unlike the
    // bind mount in the next test.
    ScopedMount volume = ScopedMount::tmpfs(home.dev() + "/volume");
    if (!volume.active())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const std::string item = makeArtifact(home.dev() + "/volume/web");

    EXPECT_EQ(errorCodeThrownBy([&] {
        TrashMover::moveToTrash(item, home.folders());
    }),
        EXDEV);
    EXPECT_EQ(readFile(item + "/left-pad/index.js"), "module.exports = 1;\n");
    EXPECT_TRUE(entryNames(trashFolder(home) + "/files").empty());
    EXPECT_TRUE(entryNames(trashFolder(home) + "/info").empty());
}

TEST(TrashMover, FailedMoveRemovesItsInfoFile)
{
    // A bind mount keeps the device number, so only the rename itself can refuse it.
    TestHome home;
    makeArtifact(home.dev() + "/source/web");
    makeDirs(home.dev() + "/bound");
    ScopedMount bound = ScopedMount::bind(home.dev() + "/source", home.dev() + "/bound");
    if (!bound.active())
        GTEST_SKIP() << "bind mounts are not allowed here";
    const std::string item = home.dev() + "/bound/web/node_modules";
    // Confirms the premise: comparing device numbers sees no difference here. Linux still refuses
    // a rename between two mounts of one file system with EXDEV, which is the error expected
    // below.
    ASSERT_EQ(statusOf(item).st_dev, statusOf(home.dev()).st_dev);

    EXPECT_EQ(errorCodeThrownBy([&] {
        TrashMover::moveToTrash(item, home.folders());
    }),
        EXDEV);
    EXPECT_EQ(readFile(item + "/left-pad/index.js"), "module.exports = 1;\n");
    // The error arises at the rename, so an info file written for the move has to be taken away
    // again, or the Trash would list an item it does not hold.
    EXPECT_TRUE(entryNames(trashFolder(home) + "/info").empty());
    EXPECT_TRUE(entryNames(trashFolder(home) + "/files").empty());
}

namespace
{

// The violation a checked move refused with; absent when it moved the item.
std::optional<SafetyViolation> refusalOf(const TrashMover::CheckedItem &item, const UserFolders &folders)
{
    // Only ItemChanged is turned into a value. Any other exception leaves this function and fails
    // the test, so a broken Trash is not mistaken for a refusal of the item.
    try {
        TrashMover::moveToTrash(item, folders);
    } catch (const TrashMover::ItemChanged &changed) {
        return changed.violation();
    }
    return std::nullopt;
}

} // namespace

TEST(TrashMover, CheckedMoveTakesTheCheckedFolder)
{
    TestHome home;
    const std::string item = makeArtifact(home.dev() + "/web");
    const FileID id = idOf(item).value();
    const std::string moved = TrashMover::moveToTrash(TrashMover::CheckedItem{item, home.dev(), id}, home.folders());
    EXPECT_EQ(moved, trashFolder(home) + "/files/node_modules");
    // The file id survives the move, which shows that the folder that was checked is the one now
    // in the Trash.
    EXPECT_EQ(idOf(moved).value(), id);
    EXPECT_NE(readFile(trashFolder(home) + "/info/node_modules.trashinfo")
                  .find("\nPath=" + TrashMover::encodePath(item) + "\n"),
        std::string::npos);

    // Directly inside a scan location written with a trailing "/".
    makeDirs(home.dev() + "/target/debug");
    // The item's parent is the scan location itself, so there are no folders in between to walk
    // through, and the trailing "/" must not make the item look as if it were outside.
    const FileID direct = idOf(home.dev() + "/target").value();
    EXPECT_EQ(TrashMover::moveToTrash(
                  TrashMover::CheckedItem{home.dev() + "/target", home.dev() + "/", direct}, home.folders()),
        trashFolder(home) + "/files/target");
}

TEST(TrashMover, CheckedMoveRefusesAnythingButTheCheckedFolder)
{
    // Each row changes one thing between taking the id and moving, and names the violation that
    // must be reported. The callbacks return void because gtest's ASSERT macros can be used only
    // in functions that do.
    const struct {
        std::string name;
        // Changes the disk (or the request) after the check.
        std::function<void(const TestHome &, TrashMover::CheckedItem &)> change;
        SafetyViolation expected;
    } cases[] = {
        {"item deleted",
            [](const TestHome &, TrashMover::CheckedItem &checked) {
                removeTree(checked.path);
            },
            SafetyViolation::missing},
        {"item replaced by another folder",
            [](const TestHome &home, TrashMover::CheckedItem &checked) {
                // The old folder is renamed and kept, not deleted. A deleted folder's inode number
                // could be given to the new one, and the id would then seem unchanged.
                ASSERT_EQ(std::rename(checked.path.c_str(), (home.dev() + "/old").c_str()), 0);
                makeDirs(checked.path + "/left-pad");
            },
            SafetyViolation::identityChanged},
        {"item replaced by a link to it",
            [](const TestHome &home, TrashMover::CheckedItem &checked) {
                // The link leads to the very folder that was checked, so its id would match if the
                // link were followed. The link itself has to be the reason for refusing.
                ASSERT_EQ(std::rename(checked.path.c_str(), (home.dev() + "/stash").c_str()), 0);
                makeSymlink(home.dev() + "/stash", checked.path);
            },
            SafetyViolation::isSymlink},
        {"its project replaced by a link to it",
            [](const TestHome &home, TrashMover::CheckedItem &) {
                // Here the item is untouched and still reachable under its old path; only a parent
                // folder has become a link.
                ASSERT_EQ(std::rename((home.dev() + "/web").c_str(), (home.dev() + "/moved").c_str()), 0);
                makeSymlink(home.dev() + "/moved", home.dev() + "/web");
            },
            SafetyViolation::symlinkInPath},
        {"its project replaced by a file",
            [](const TestHome &home, TrashMover::CheckedItem &) {
                // With a file where the project folder was, nothing can lie below it, so the item
                // counts as missing and not as changed.
                ASSERT_EQ(std::rename((home.dev() + "/web").c_str(), (home.dev() + "/moved").c_str()), 0);
                writeFile(home.dev() + "/web", "");
            },
            SafetyViolation::missing},
        {"scan location replaced by a link to it",
            [](const TestHome &home, TrashMover::CheckedItem &) {
                // Even though the link leads back to the same tree, the scan location has to be a
                // real folder, so this is reported as outside it and not as a link in the path.
                ASSERT_EQ(std::rename(home.dev().c_str(), (home / "work").c_str()), 0);
                makeSymlink(home / "work", home.dev());
            },
            SafetyViolation::outsideScanRoot},
        {"scan location gone",
            [](const TestHome &home, TrashMover::CheckedItem &checked) {
                checked.scanRoot = home / "gone";
                checked.path = home / "gone/web/node_modules";
            },
            SafetyViolation::outsideScanRoot},
        {"item outside the scan location",
            [](const TestHome &home, TrashMover::CheckedItem &checked) {
                makeDirs(home / "elsewhere");
                checked.scanRoot = home / "elsewhere";
            },
            SafetyViolation::outsideScanRoot},
        {"item is the scan location",
            [](const TestHome &, TrashMover::CheckedItem &checked) {
                // An item must lie strictly below the scan location; being equal to it does not
                // count as inside.
                checked.scanRoot = checked.path;
            },
            SafetyViolation::outsideScanRoot},
    };

    for (const auto &c : cases) {
        TestHome home;
        const std::string item = makeArtifact(home.dev() + "/web");
        // The id is taken before the change runs, which plays the part of time passing between a
        // scan and the move.
        TrashMover::CheckedItem checked{item, home.dev(), idOf(item).value()};
        c.change(home, checked);
        EXPECT_EQ(refusalOf(checked, home.folders()), c.expected) << c.name;
        EXPECT_TRUE(entryNames(trashFolder(home) + "/files").empty()) << c.name;
        EXPECT_TRUE(entryNames(trashFolder(home) + "/info").empty()) << c.name;
    }
}

TEST(TrashMover, CheckedMoveRefusesMountsOnTheWayAndAtTheItem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TestHome home;
    // A project on a tmpfs, a project bind-mounted from elsewhere on the same disk, and a node_modules that is
    // itself a bind mount.
    makeDirs(home.dev() + "/volume");
    ScopedMount volume = ScopedMount::tmpfs(home.dev() + "/volume");
    const std::string onVolume = makeArtifact(home.dev() + "/volume/web");
    const std::string source = makeArtifact(home / "elsewhere/api");
    makeDirs(home.dev() + "/api");
    ScopedMount bound = ScopedMount::bind(home / "elsewhere/api", home.dev() + "/api");
    const std::string boundItem = home.dev() + "/api/node_modules";
    const std::string mountedItem = makeArtifact(home.dev() + "/cli");
    // Hides the artifact just made in cli behind the folder from elsewhere. The ids below are read
    // after mounting, so they match what the mover finds, and the mount alone must cause the
    // refusal.
    ScopedMount itself = ScopedMount::bind(source, mountedItem);
    if (!volume.active() || !bound.active() || !itself.active())
        GTEST_SKIP() << "mounting is not allowed here";

    // The first two items lie below a mount and give otherVolume, including the bind mount that
    // shares the disk's device number. The third is a mount point itself and gives
    // containsMountPoint.
    EXPECT_EQ(refusalOf({onVolume, home.dev(), idOf(onVolume).value()}, home.folders()), SafetyViolation::otherVolume);
    EXPECT_EQ(
        refusalOf({boundItem, home.dev(), idOf(boundItem).value()}, home.folders()), SafetyViolation::otherVolume);
    EXPECT_EQ(refusalOf({mountedItem, home.dev(), idOf(mountedItem).value()}, home.folders()),
        SafetyViolation::containsMountPoint);
    EXPECT_TRUE(entryNames(trashFolder(home) + "/files").empty());
    EXPECT_TRUE(entryNames(trashFolder(home) + "/info").empty());
    // The bound item and the mounted item are both this same folder, so one read shows that
    // neither refused call touched it.
    EXPECT_EQ(readFile(source + "/left-pad/index.js"), "module.exports = 1;\n");
}
