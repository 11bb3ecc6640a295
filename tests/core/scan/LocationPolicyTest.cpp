/*
 * Checks which folders LocationPolicy turns away and which reason it gives. The refusal tests
 * build real folders, links and mounts in a temporary home, then compare the reason for a path,
 * turned into a word, with the expected one. Since one path can match several rules, the tables
 * also pin down which reason wins. The closing tests ask the single rules directly, where edge
 * cases of spelling, letter case and depth are easier to tell apart. Tests that need a second
 * device or the right to mount skip themselves where the machine offers neither.
 */
#include "core/scan/LocationPolicy.h"

#include "core/base/MountPoint.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Turns a refusal into the enumerator's own name, so that a failed comparison prints a readable
// reason. The switch has no default, which lets a compiler that warns about unhandled enumerators
// point here when one is added.
std::string describe(std::optional<LocationPolicy::Refusal> refusal)
{
    // An empty optional means the folder may be used; it has to be handled before the dereference
    // below.
    if (!refusal)
        return "accepted";
    switch (*refusal) {
    case LocationPolicy::Refusal::volumeRoot:
        return "volumeRoot";
    case LocationPolicy::Refusal::homeFolder:
        return "homeFolder";
    case LocationPolicy::Refusal::systemFolder:
        return "systemFolder";
    case LocationPolicy::Refusal::otherVolume:
        return "otherVolume";
    case LocationPolicy::Refusal::syncedFolder:
        return "syncedFolder";
    case LocationPolicy::Refusal::appsOrTools:
        return "appsOrTools";
    }
    // Reached only by a value outside the cases above; it matches no expected word, so such a row
    // fails.
    return "?";
}

// One table row; `refusal` holds a word as `describe` returns it, "accepted" when no refusal is
// expected.
struct Expectation {
    std::string path;
    std::string refusal;
};

// Uses EXPECT, so a wrong row does not hide the ones after it. The path is printed because
// failures from all rows report the same source line.
void expectRefusals(const std::vector<Expectation> &table, const std::string &home)
{
    for (const auto &[path, expected] : table)
        EXPECT_EQ(describe(LocationPolicy::refusal(path, home)), expected) << path;
}

// lstat looks at a link itself, not at its target. A path that cannot be examined gives dev_t(-1),
// so two such paths compare as the same device.
dev_t deviceOf(const std::string &path)
{
    // The keyword `struct` is needed because a function named stat exists too; the empty braces
    // zero the fields.
    struct stat status {
    };

    return lstat(path.c_str(), &status) == 0 ? status.st_dev : dev_t(-1);
}

// A folder of its own under /dev/shm, removed afterwards.
class ShmDir
{
public:
    ShmDir()
    {
        std::string pattern = "/dev/shm/quarnel-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, hence the writable string. On failure
        // `m_path` stays empty, which the destructor and the test using this folder both check.
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }

    ~ShmDir()
    {
        if (!m_path.empty())
            removeTree(m_path);
    }

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

TEST(LocationPolicy, RefusesDisksHomesAndSystemFolders)
{
    TestHome home;
    const std::string h = home.home();
    makeDirs(h + "/Library/Caches");
    makeDirs(home.dev() + "/project/sub");
    // The three links lie in a folder whose ordinary contents are accepted, so their refusals must
    // come from what they point to.
    makeSymlink(h, home.dev() + "/to-home");
    makeSymlink("/", home.dev() + "/to-root");
    makeSymlink("/tmp", home.dev() + "/to-tmp");

    // A trailing slash changes nothing, and a missing folder is no reason for refusal in itself.
    // Several rows show that a folder and its contents can differ: Library is a system folder,
    // while Library/Caches below it counts as apps or tools.
    expectRefusals(
        {
            {"/", "volumeRoot"},
            {home.dev() + "/to-root", "volumeRoot"},
            {"/Users", "homeFolder"},
            {"/home", "homeFolder"},
            {"/Users/Shared", "homeFolder"},
            {"/home/somebody-else", "homeFolder"},
            {h, "homeFolder"},
            {h + "/", "homeFolder"},
            {home.dev() + "/to-home", "homeFolder"},
            {"/Volumes", "systemFolder"},
            {"/Applications", "systemFolder"}, // the folder itself is a system folder, what lies inside is apps
            {"/tmp", "systemFolder"},
            {home.dev() + "/to-tmp", "systemFolder"},
            {"/etc", "systemFolder"},
            {"/var", "systemFolder"},
            {"/proc", "systemFolder"},
            {"/dev", "systemFolder"},
            {"/root", "systemFolder"},
            {"/lib", "systemFolder"},
            {"/nix", "systemFolder"},
            {"/System/Library", "systemFolder"},
            {h + "/Library", "systemFolder"},
            {h + "/Library/Caches", "appsOrTools"},
            {home.dev(), "accepted"}, // one level below the home folder
            {home.dev() + "/project", "accepted"},
            {home.dev() + "/project/sub/", "accepted"},
            {home.dev() + "/does/not/exist", "accepted"},
            {"/tmp/quarnel-no-such-folder", "accepted"},
        },
        h);
}

TEST(LocationPolicy, RefusesSyncedFoldersAndInstalledTools)
{
    TestHome home;
    const std::string h = home.home();
    makeDirs(h + "/Library/Mobile Documents/com~apple~CloudDocs/x");
    makeDirs(h + "/Library/CloudStorage");
    // "Dropbox" and "dropbox" are meant to be two folders, which takes a file system that
    // distinguishes case.
    for (const char *name : {"Dropbox",
             "Dropbox (Team)/work",
             "Google Drive",
             "OneDrive - Company",
             "Google Drive Backup",
             "dropbox",
             ".config/tool",
             "APPLICATIONS/Tool",
             "dev/.cache",
             "dev/MyTool.app/Contents/MacOS",
             "dev/Shout.APP/Contents",
             "dev/.app/Contents",
             "dev/NoPlist.app/Contents"})
        makeDirs(h + "/" + name);
    // NoPlist.app gets no Info.plist and must be accepted for that reason. The folder named just
    // ".app" does get one, so its acceptance rests on the name alone.
    writeFile(h + "/dev/MyTool.app/Contents/Info.plist", "<plist/>");
    makeDirs(h + "/dev/Shout.APP/Contents/Info.plist"); // any kind of entry will do
    writeFile(h + "/dev/.app/Contents/Info.plist", "<plist/>");

    // Synced names are compared with their case, so "dropbox" passes, whereas APPLICATIONS is
    // caught in any case. "Google Drive" must match as a whole, which lets "Google Drive Backup"
    // through, but OneDrive may be followed by more text.
    expectRefusals(
        {
            {h + "/Library/Mobile Documents", "syncedFolder"},
            {h + "/Library/Mobile Documents/com~apple~CloudDocs/x", "syncedFolder"},
            {h + "/Library/CloudStorage", "syncedFolder"},
            {h + "/Dropbox", "syncedFolder"},
            {h + "/Dropbox (Team)/work", "syncedFolder"},
            {h + "/Google Drive", "syncedFolder"},
            {h + "/OneDrive - Company", "syncedFolder"},
            {h + "/Google Drive Backup", "accepted"},
            {h + "/dropbox", "accepted"},
            {h + "/.config", "appsOrTools"},
            {h + "/.config/tool", "appsOrTools"},
            {h + "/dev/.cache", "accepted"}, // hidden, but not at the top of the home folder
            {h + "/APPLICATIONS", "appsOrTools"},
            {h + "/APPLICATIONS/Tool", "appsOrTools"},
            {h + "/applications/not-there", "appsOrTools"},
            {h + "/dev/MyTool.app", "appsOrTools"},
            {h + "/dev/MyTool.app/Contents/MacOS", "appsOrTools"},
            {h + "/dev/Shout.APP", "appsOrTools"},
            {h + "/dev/.app", "accepted"}, // four characters are no bundle name
            {h + "/dev/NoPlist.app", "accepted"},
            // Missing folders are judged by their names alone.
            {"/Applications/Some Tool", "appsOrTools"},
            {"/usr/quarnel-missing/src", "appsOrTools"},
            {"/OPT/quarnel-missing", "appsOrTools"},
            {"/private/etc/quarnel-missing", "appsOrTools"},
            {"/snap/quarnel-missing", "appsOrTools"},
            {"/var/lib/flatpak/app", "appsOrTools"},
            {"/home/linuxbrew/.linuxbrew", "appsOrTools"},
            {"/nix/store/quarnel-missing", "appsOrTools"},
        },
        h);
}

TEST(LocationPolicy, RefusesOtherDevicesAndMountPoints)
{
    TestHome home;
    makeDirs(home.dev() + "/project");

    ShmDir shm;
    // Without a second device the expected "otherVolume" could not arise, so the test is skipped
    // rather than failed.
    if (shm.path().empty() || deviceOf(shm.path()) == deviceOf(home.home()))
        GTEST_SKIP() << "/dev/shm is not another device here";
    makeDirs(shm.path() + "/project");
    EXPECT_EQ(describe(LocationPolicy::refusal(shm.path() + "/project", home.home())), "otherVolume");
    // /dev/shm is on the other device as well, so this also fixes the precedence: a volume's root
    // is reported before a foreign volume.
    EXPECT_EQ(describe(LocationPolicy::refusal("/dev/shm", home.home())), "volumeRoot");

    // A home folder that cannot be examined puts every existing folder on another volume.
    EXPECT_EQ(describe(LocationPolicy::refusal(home.dev() + "/project", home.home() + "-missing")), "otherVolume");
}

TEST(LocationPolicy, BindMountsAndMountedVolumes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    // Declared before the mounts, and so destroyed after them: the mount objects are gone by the
    // time the home is cleaned up.
    TestHome home;
    makeDirs(home.dev() + "/source/sub");
    makeDirs(home.dev() + "/bound");
    makeDirs(home.dev() + "/volume");
    auto bound = ScopedMount::bind(home.dev() + "/source", home.dev() + "/bound");
    auto volume = ScopedMount::tmpfs(home.dev() + "/volume");
    // Even root may be denied mounting, for instance in a container.
    if (!bound.active() || !volume.active())
        GTEST_SKIP() << "mounting is not allowed here";
    // Made after mounting, so that it lies on the tmpfs; a folder made earlier would be hidden
    // beneath the mount.
    makeDirs(home.dev() + "/volume/project");

    // A bind mount keeps the device number of its source, so comparing devices cannot reveal
    // "bound" as a mount point, yet it must be refused. The tmpfs has a device of its own, which
    // is why its subfolder is refused too.
    expectRefusals(
        {
            {home.dev() + "/bound", "volumeRoot"},
            {home.dev() + "/bound/sub", "accepted"}, // same device as the home folder
            {home.dev() + "/volume", "volumeRoot"},
            {home.dev() + "/volume/project", "otherVolume"},
        },
        home.home());
    EXPECT_TRUE(isMountPoint(home.dev() + "/bound"));
    EXPECT_TRUE(isMountPoint(home.dev() + "/volume"));
}

TEST(LocationPolicy, AppBundles)
{
    TempDir dir;
    writeFile(dir / "Tool.app/Contents/Info.plist", "<plist/>");
    makeDirs(dir / "Tool.app/Contents/Resources/deep");
    makeDirs(dir / "Empty.app");
    writeFile(dir / ".app/Contents/Info.plist", "<plist/>");

    EXPECT_TRUE(LocationPolicy::isAppBundle(dir / "Tool.app"));
    EXPECT_TRUE(LocationPolicy::isAppBundle(dir / "Tool.app/"));
    // Contents lies inside a bundle but is not one itself.
    EXPECT_FALSE(LocationPolicy::isAppBundle(dir / "Tool.app/Contents"));
    EXPECT_FALSE(LocationPolicy::isAppBundle(dir / "Empty.app"));
    EXPECT_FALSE(LocationPolicy::isAppBundle(dir / ".app"));

    EXPECT_TRUE(LocationPolicy::isInsideAppBundle(dir / "Tool.app"));
    EXPECT_TRUE(LocationPolicy::isInsideAppBundle(dir / "Tool.app/Contents/Resources/deep"));
    // The last component does not exist; the bundle above it still decides.
    EXPECT_TRUE(LocationPolicy::isInsideAppBundle(dir / "Tool.app/Contents/Resources/not-there"));
    EXPECT_FALSE(LocationPolicy::isInsideAppBundle(dir.path()));
    EXPECT_FALSE(LocationPolicy::isInsideAppBundle(dir / "Empty.app/x"));
    EXPECT_FALSE(LocationPolicy::isInsideAppBundle(dir / ".app/Contents"));
}

TEST(LocationPolicy, AppsOrToolsComparesWholeComponentsInLowerCase)
{
    // The capital M matters: "/home/me/Applications" matches only if the home folder is lowered
    // along with the path.
    const std::string home = "/home/Me";
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/usr/lib", home));
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/USR/Lib", home));
    EXPECT_FALSE(LocationPolicy::isAppsOrTools("/usr", home)); // the folder itself is not caught here
    // Begins with the text "/usr", but its first component is "usrlocal".
    EXPECT_FALSE(LocationPolicy::isAppsOrTools("/usrlocal/x", home));
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/home/me/Applications", home));
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/HOME/ME/applications/x", home));
    EXPECT_FALSE(LocationPolicy::isAppsOrTools("/home/Me/ApplicationsOld", home));
    // Library itself is not caught by this rule, only what lies below it, as with /usr above.
    EXPECT_FALSE(LocationPolicy::isAppsOrTools("/home/Me/Library", home));
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/home/Me/library/x", home));
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/home/Me/.cargo", home));
    EXPECT_TRUE(LocationPolicy::isAppsOrTools("/home/Me/.local/share/x", home));
    // A hidden folder counts directly below the home, as .cargo does, but not deeper down.
    EXPECT_FALSE(LocationPolicy::isAppsOrTools("/home/Me/code/.venv", home));
    EXPECT_FALSE(LocationPolicy::isAppsOrTools("/home/Me", home));
}

TEST(LocationPolicy, SyncedFolderNamesAreExact)
{
    const std::string home = "/home/me";
    EXPECT_TRUE(LocationPolicy::isSyncedFolder("/home/me/Library/CloudStorage", home));
    // The home folder may be given with a trailing slash.
    EXPECT_TRUE(LocationPolicy::isSyncedFolder("/home/me/Library/Mobile Documents/x", "/home/me/"));
    EXPECT_FALSE(LocationPolicy::isSyncedFolder("/home/me/Library/CloudStorageOld", home));
    EXPECT_FALSE(LocationPolicy::isSyncedFolder("/home/me/library/cloudstorage", home));
    EXPECT_TRUE(LocationPolicy::isSyncedFolder("/home/me/OneDrive", home));
    // OneDrive matches as a beginning of the name, and folders below the match are covered too.
    EXPECT_TRUE(LocationPolicy::isSyncedFolder("/home/me/OneDriveX/y", home));
    EXPECT_FALSE(LocationPolicy::isSyncedFolder("/home/me/code/Dropbox", home));
    // Lacks the space of "Dropbox (Team)", which the refusal table above expects to be a synced
    // folder.
    EXPECT_FALSE(LocationPolicy::isSyncedFolder("/home/me/Dropbox(Team)", home));
    EXPECT_FALSE(LocationPolicy::isSyncedFolder("/home/me", home));
    // A neighbour of the home folder, not a folder in it.
    EXPECT_FALSE(LocationPolicy::isSyncedFolder("/home/Dropbox", home));
}
