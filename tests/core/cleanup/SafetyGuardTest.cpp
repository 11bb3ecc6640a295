/*
 * Builds real project folders in temporary homes, records them as a scan would, then changes the
 * disk, the record or the scan locations and checks which reason SafetyGuard gives against moving
 * the folder. NodeProject carries most of this: its constructor writes the project and rescan()
 * takes the snapshot, which goes stale on purpose as soon as a test alters something. check()
 * hands the snapshot to the guard, and describe() turns the answer into text, with "may be moved"
 * for no violation. The last test goes on to judge() and a whole CleanupExecutor run while one
 * location doesn't answer.
 */
#include "core/cleanup/SafetyGuard.h"

#include "core/base/DetachedThreads.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/CleanupExecutor.h"
#include "tests/support/HungMount.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Comparing texts instead of optional enum values makes a failed expectation print the two reasons
// in words. An empty optional means that the guard found no objection.
std::string describe(std::optional<SafetyViolation> violation)
{
    return violation ? std::string(description(*violation)) : "may be moved";
}

// The artifact as a scan finds it now.
Artifact scanned(const std::string &path, const std::string &ruleID, const std::string &markerDir)
{
    Artifact artifact;
    artifact.path = path;
    artifact.ruleID = ruleID;
    artifact.markerDir = markerDir;
    // The identity is the part of the snapshot that ties the record to this very folder. value()
    // throws if the path doesn't exist, so scanned() can only be used while the folder is there.
    artifact.fileID = idOf(path).value();
    // A fixed size, not measured from the folder; the tests here don't compare it.
    artifact.size = ArtifactSize{8192, 0, 4};
    return artifact;
}

// Makes the target's parent first, since rename creates no folders. A failed assertion returns
// only from this helper, not from the test that called it.
void move(const std::string &from, const std::string &to)
{
    makeDirs(PathUtil::parent(to));
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " → " << to;
}

// A node project below a scan location of a temporary home, and its node_modules as the scan recorded it.
struct NodeProject {
    // The order of the members matters: they are initialised as declared, and root is built from
    // home, project from root and modules from project.
    TestHome home;
    std::string root; // the scan location
    std::string project;
    std::string modules;
    // The snapshot of the last rescan(). Tests edit it directly to pretend that the plan says
    // something else than the disk.
    CleanupItem item;

    // With the defaults the project is "dev/web" below the home and the artifact
    // "dev/web/node_modules". Both arguments may have several components, as in "Dropbox/dev" or
    // "Tools.App/web".
    explicit NodeProject(const std::string &rootInHome = "dev", const std::string &projectInRoot = "web")
        : root(home / rootInHome)
        , project(root + "/" + projectInRoot)
        , modules(project + "/node_modules")
    {
        // package.json is the marker that the rule looks for beside the artifact. The .bin folder
        // and the installed package make the contents look like a real node_modules; the cases
        // below take these away one at a time.
        writeFile(project + "/package.json", "{}");
        makeDirs(modules + "/.bin");
        writeFile(modules + "/left-pad/package.json", "{}");
        rescan();
    }

    // Needs the folder on the disk, so the constructor calls it last. The tests don't call it
    // again after a change, because a new snapshot would hide the very difference the guard has to
    // find.
    void rescan() { item = CleanupItem{scanned(modules, "node.node_modules", project), project, root}; }

    // Judges against the temporary home, not the home of the user who runs the tests; otherwise
    // the rules about home folders would look at the wrong place.
    std::optional<SafetyViolation> check(const std::vector<std::string> &roots) const
    {
        return SafetyGuard::check(item, roots, home.home());
    }

    std::optional<SafetyViolation> check() const { return check({root}); }
};

} // namespace

TEST(SafetyViolation, UserTexts)
{
    // These sentences are shown to users, so their exact wording is pinned, one for each violation
    // used in the list.
    const std::pair<SafetyViolation, std::string_view> texts[] = {
        {SafetyViolation::missing, "No longer exists"},
        {SafetyViolation::isSymlink, "Is a symbolic link"},
        {SafetyViolation::identityChanged, "Was replaced since the scan"},
        {SafetyViolation::outsideScanRoot, "Is not inside a scan location"},
        {SafetyViolation::otherVolume, "Is on a different drive than its scan location"},
        {SafetyViolation::symlinkInPath, "Path goes through a symbolic link"},
        {SafetyViolation::protectedPath, "Is a protected path"},
        {SafetyViolation::ruleNoLongerMatches, "No longer matches its cleanup rule"},
        {SafetyViolation::unknownRule, "Unknown cleanup rule"},
        {SafetyViolation::unreadable, "Contents can't be read"},
        {SafetyViolation::refusedLocation, "Its scan location is one Quarnel doesn't scan"},
        {SafetyViolation::appsOrTools, "Is inside an app or a folder of installed tools"},
        {SafetyViolation::containsMountPoint, "Contains another drive or a mounted folder"},
        {SafetyViolation::locationNotAnswering, "Its scan location isn't answering"},
    };
    for (const auto &[violation, text] : texts)
        EXPECT_EQ(description(violation), text);
}

TEST(SafetyGuard, ContainingScanRootIsTheLongestByWholeComponents)
{
    using Roots = std::vector<std::string>;

    // Works on path strings alone; these folders don't exist. Containment goes by whole
    // components: "/Users/u/devtools/x" starts with "/Users/u/dev", but the next character is "t"
    // and not "/", so it lies outside.
    const struct {
        std::string path;
        Roots roots;
        // The location as it was given, including a trailing slash. A path doesn't lie inside
        // itself, so "/a/b" belongs to "/a" even if "/a/b" is listed too, and to none if "/a/b" is
        // the only one.
        std::optional<std::string> expected;
    } cases[] = {
        {"/Users/u/dev/app/node_modules", {"/Users/u/dev/"}, "/Users/u/dev/"},
        {"/Users/u/dev/app/node_modules", {"/Users/u/dev"}, "/Users/u/dev"},
        {"/Users/u/devtools/x", {"/Users/u/dev"}, std::nullopt},
        {"/Users/u/devtools/x", {"/Users/u/dev/"}, std::nullopt},
        {"/a/b/c/node_modules", {"/a", "/a/b"}, "/a/b"},
        {"/a/b/c/node_modules", {"/a/b", "/a"}, "/a/b"},
        {"/a/b", {"/a", "/a/b"}, "/a"},
        {"/a/b", {"/a/b"}, std::nullopt},
        {"/a/b/", {"/a/b/"}, std::nullopt},
        {"/x/y", {"/"}, "/"},
        {"/x/y", {"/a", "/x", "/x"}, "/x"},
        {"/x/y", {}, std::nullopt},
    };

    for (const auto &c : cases)
        EXPECT_EQ(SafetyGuard::containingScanRoot(c.path, c.roots), c.expected) << c.path;
}

TEST(SafetyGuard, FolderAsScannedMayBeMoved)
{
    // The baseline: an unchanged folder passes, also when locations or the project path are
    // written a little differently. Without it the refusals in the later tests would prove
    // nothing.
    NodeProject p;
    EXPECT_EQ(describe(p.check()), "may be moved");
    EXPECT_EQ(describe(p.check({p.root + "/"})), "may be moved");
    // A scan location that no longer resolves is only dropped.
    EXPECT_EQ(describe(p.check({p.home / "gone", p.root})), "may be moved");
    EXPECT_EQ(SafetyGuard::checkIdentity(p.item.artifact, {p.root}), std::nullopt);
    // A project path written with a trailing "/" still holds it.
    p.item.projectPath += "/";
    EXPECT_EQ(describe(p.check()), "may be moved");
}

TEST(SafetyGuard, FolderChangedAfterTheScan)
{
    const struct {
        std::string name;
        std::function<void(NodeProject &)> change;
        SafetyViolation expected;
        // Most cases leave this at its default; the app bundle case needs a project that already
        // lies inside a folder named like an app.
        std::string projectInRoot = "web";
    } cases[] = {
        {"deleted",
            [](NodeProject &p) {
                // Only the disk changes in these cases. The item keeps the path and identity from
                // before, as it would if the change came between scan and cleanup.
                removeTree(p.modules);
            },
            SafetyViolation::missing},
        {"replaced by a symbolic link to it",
            [](NodeProject &p) {
                // The link leads to the same folder, so a check that follows it would find the
                // logged identity. The guard has to look at the entry itself.
                move(p.modules, p.root + "/stash/node_modules");
                makeSymlink(p.root + "/stash/node_modules", p.modules);
            },
            SafetyViolation::isSymlink},
        {"replaced by another folder (new inode)",
            [](NodeProject &p) {
                // Moved aside rather than deleted, so that its inode cannot be reused for the new folder.
                move(p.modules, p.root + "/stash/node_modules");
                // Path, marker and contents are as before, so only the identity can tell that this
                // is another folder.
                makeDirs(p.modules + "/.bin");
                writeFile(p.modules + "/left-pad/package.json", "{}");
            },
            SafetyViolation::identityChanged},
        {"project moved and a link left in its place",
            [](NodeProject &p) {
                // The artifact's path still reaches the same folder, now through the link, and its
                // identity still matches. Only a look at the components of the path shows the
                // change.
                move(p.project, p.root + "/moved/web");
                makeSymlink(p.root + "/moved/web", p.project);
            },
            SafetyViolation::symlinkInPath},
        {"project moved out of the scan location and a link left in its place",
            [](NodeProject &p) {
                // The real folder now lies outside the scan location, but the answer is still the
                // link in the path, as in the case before.
                move(p.project, p.home / "elsewhere/web");
                makeSymlink(p.home / "elsewhere/web", p.project);
            },
            SafetyViolation::symlinkInPath},
        {"scan location moved and a link left in its place",
            [](NodeProject &p) {
                // Here the location itself became the link. That is reported as lying outside the
                // location, unlike a link further down the path.
                move(p.root, p.home / "work");
                makeSymlink(p.home / "work", p.root);
            },
            SafetyViolation::outsideScanRoot},
        {".env added inside",
            [](NodeProject &p) {
                // The folder keeps its identity when a file is added to it, so this is caught only
                // by applying the rule to the contents again.
                writeFile(p.modules + "/.env", "TOKEN=1");
            },
            SafetyViolation::ruleNoLongerMatches},
        {"lockfile added inside",
            [](NodeProject &p) {
                writeFile(p.modules + "/package-lock.json", "{}");
            },
            SafetyViolation::ruleNoLongerMatches},
        {"marker removed",
            [](NodeProject &p) {
                ASSERT_EQ(unlink((p.project + "/package.json").c_str()), 0);
            },
            SafetyViolation::ruleNoLongerMatches},
        {"marker replaced by a link",
            [](NodeProject &p) {
                // The link leads to a real package.json, so simply opening the marker would
                // succeed. A linked marker doesn't count as one.
                writeFile(p.root + "/shared/package.json", "{}");
                ASSERT_EQ(unlink((p.project + "/package.json").c_str()), 0);
                makeSymlink(p.root + "/shared/package.json", p.project + "/package.json");
            },
            SafetyViolation::ruleNoLongerMatches},
        {"contents replaced by something else",
            [](NodeProject &p) {
                // The folder itself stays and keeps its identity, but nothing in it looks like
                // installed packages any more.
                removeTree(p.modules + "/.bin");
                removeTree(p.modules + "/left-pad");
                writeFile(p.modules + "/notes.txt", "mine");
            },
            SafetyViolation::ruleNoLongerMatches},
        {"app bundle made around it",
            [](NodeProject &p) {
                // The name alone is not enough: the check before the change passes with
                // "Tools.App/web", and only Info.plist turns the folder into an app bundle. The
                // capital A shows that the ending counts in this spelling too.
                writeFile(p.root + "/Tools.App/Contents/Info.plist", "<plist/>");
            },
            SafetyViolation::appsOrTools,
            "Tools.App/web"},
    };

    for (const auto &c : cases) {
        NodeProject p("dev", c.projectInRoot);
        // Shows that the item was fine before the change, so the refusal after it comes from the
        // change alone.
        ASSERT_EQ(describe(p.check()), "may be moved") << c.name;
        c.change(p);
        EXPECT_EQ(describe(p.check()), describe(c.expected)) << c.name;
    }
}

TEST(SafetyGuard, MountsChangedUnderIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    {
        // The scan location became a mount point (a bind mount keeps device and inodes).
        NodeProject p;
        // Declared after the project, so it is destroyed first: the mount is undone before the
        // temporary home is removed.
        ScopedMount bound = ScopedMount::bind(p.root, p.root);
        if (!bound.active())
            GTEST_SKIP() << "mounting is not allowed here";
        // Confirms that the identity is unchanged under the bind mount. Comparing device and inode
        // can't reveal the mount, so the guard must detect it in some other way.
        EXPECT_EQ(idOf(p.modules).value(), p.item.artifact.fileID);
        EXPECT_EQ(describe(p.check()), describe(SafetyViolation::refusedLocation));
    }
    {
        // A project on a volume mounted inside the scan location.
        TestHome home;
        // The mount point has to exist before the mount, and the project has to be written after
        // it; files written earlier would lie on the home's drive, hidden beneath the tmpfs.
        makeDirs(home.dev() + "/volume");
        ScopedMount volume = ScopedMount::tmpfs(home.dev() + "/volume");
        if (!volume.active())
            GTEST_SKIP() << "mounting is not allowed here";
        const std::string project = home.dev() + "/volume/web";
        writeFile(project + "/package.json", "{}");
        makeDirs(project + "/node_modules/.bin");
        // The snapshot is taken on the volume, so its identity is right. Only the scan location,
        // which is on the home's drive, makes the item unacceptable.
        const CleanupItem item{scanned(project + "/node_modules", "node.node_modules", project), project, home.dev()};
        EXPECT_EQ(
            describe(SafetyGuard::check(item, {home.dev()}, home.home())), describe(SafetyViolation::otherVolume));
        EXPECT_EQ(SafetyGuard::checkIdentity(item.artifact, {home.dev()}), SafetyViolation::otherVolume);
        // Judged from the volume itself, the same folder is fine for its identity.
        EXPECT_EQ(SafetyGuard::checkIdentity(item.artifact, {home.dev() + "/volume"}), std::nullopt);
    }
}

TEST(SafetyGuard, RefusedScanLocations)
{
    const struct {
        std::string name;
        std::string rootInHome; // where the project's scan location is
        // Usually the project's own location. In the first case it is the home folder above it,
        // while the project stays in an ordinary place.
        std::function<std::string(const NodeProject &)> rootGiven; // the scan location the guard is given
    } cases[] = {
        {"the home folder",
            "dev",
            [](const NodeProject &p) {
                return p.home.home();
            }},
        {"a synced folder",
            "Dropbox/dev",
            [](const NodeProject &p) {
                return p.root;
            }},
        {"the home folder's Library",
            "Library/dev",
            [](const NodeProject &p) {
                return p.root;
            }},
        {"a hidden folder of the home folder",
            ".projects",
            [](const NodeProject &p) {
                return p.root;
            }},
    };

    for (const auto &c : cases) {
        // The project and its snapshot are intact in these cases; the refusal depends only on
        // where the scan location lies in the home.
        NodeProject p(c.rootInHome);
        EXPECT_EQ(describe(p.check({c.rootGiven(p)})), describe(SafetyViolation::refusedLocation)) << c.name;
    }
}

TEST(SafetyGuard, JudgesLocationsAgainstTheGivenHome)
{
    NodeProject p;
    // Against the temporary home its home folder is refused as a scan location; for a user whose home is the dev
    // folder it is not.
    EXPECT_EQ(describe(SafetyGuard::check(p.item, {p.home.home()}, p.home.home())),
        describe(SafetyViolation::refusedLocation));
    // The same item and location as above; only the home differs. For a user whose home is "dev",
    // the location is a folder above the home and not the home itself.
    EXPECT_EQ(describe(SafetyGuard::check(p.item, {p.home.home()}, p.root)), "may be moved");

    // A hidden folder at the top of that home holds installed tools, also when the home is given through a link.
    NodeProject hidden("dev", ".tools/web");
    // The project is in "dev/.tools/web". With "dev" as the home, ".tools" is a hidden folder at
    // its top, which it would not be with the temporary home.
    makeSymlink(hidden.root, hidden.home / "link-to-dev");
    EXPECT_EQ(describe(SafetyGuard::check(hidden.item, {hidden.home.home()}, hidden.root)),
        describe(SafetyViolation::appsOrTools));
    // The item's path begins with the real "dev", not with "link-to-dev". The given home therefore
    // has to be resolved before the two are compared, or ".tools" would not seem to be in it.
    EXPECT_EQ(describe(SafetyGuard::check(hidden.item, {hidden.home.home()}, hidden.home / "link-to-dev")),
        describe(SafetyViolation::appsOrTools));
}

// The counterpart to the changes on the disk: here mostly the plan is wrong while the project
// stays as it was. Several cases break more than one rule and so show which reason is given first.
TEST(SafetyGuard, PlanItemsThatDoNotFitTheDisk)
{
    const struct {
        std::string name;
        // Empty when the item is to stay as scanned.
        std::function<void(NodeProject &)> edit;
        // Empty for the usual case, in which the project's own location is the only one given.
        std::function<std::vector<std::string>(const NodeProject &)> roots;
        SafetyViolation expected;
    } cases[] = {
        {"rule outside the catalog",
            [](NodeProject &p) {
                p.item.artifact.ruleID = "node.left-pad";
            },
            nullptr,
            SafetyViolation::unknownRule},
        {"rule outside the catalog, folder gone",
            [](NodeProject &p) {
                // Three things are wrong at once: the rule is unknown, the folder is gone and
                // there is no location. The unknown rule is the reason given.
                p.item.artifact.ruleID = "";
                removeTree(p.modules);
            },
            [](const NodeProject &) {
                return std::vector<std::string>{};
            },
            SafetyViolation::unknownRule},
        {"path that no longer exists",
            [](NodeProject &p) {
                p.item.artifact.path = p.project + "/node_modules-old";
            },
            nullptr,
            SafetyViolation::missing},
        {"only scan location vanished",
            nullptr,
            [](const NodeProject &p) {
                return std::vector<std::string>{p.home / "gone"};
            },
            SafetyViolation::outsideScanRoot},
        {"no scan locations",
            nullptr,
            [](const NodeProject &) {
                return std::vector<std::string>{};
            },
            SafetyViolation::outsideScanRoot},
        {"scan location no longer listed",
            nullptr,
            [](const NodeProject &p) {
                // The other location exists, so it isn't dropped as vanished; it just doesn't
                // contain the item.
                makeDirs(p.home / "other");
                return std::vector<std::string>{p.home / "other"};
            },
            SafetyViolation::outsideScanRoot},
        {"artifact is the only scan location",
            [](NodeProject &p) {
                // A location doesn't contain itself, so with no other one listed the artifact
                // belongs to none.
                p.item.artifact = scanned(p.root, "node.node_modules", p.home.home());
            },
            nullptr,
            SafetyViolation::outsideScanRoot},
        {"artifact is a nested scan location",
            [](NodeProject &p) {
                // Unlike the case before, the outer location does contain this artifact. It is
                // refused because it is itself a location the user listed.
                p.item.artifact = scanned(p.project, "node.node_modules", p.root);
                p.item.projectPath = p.root;
            },
            [](const NodeProject &p) {
                return std::vector<std::string>{p.root, p.project};
            },
            SafetyViolation::protectedPath},
        {"artifact is its project",
            [](NodeProject &p) {
                p.item.artifact = scanned(p.project, "node.node_modules", p.root);
            },
            nullptr,
            SafetyViolation::protectedPath},
        {"artifact is the item's scan location",
            [](NodeProject &p) {
                // The list of locations still holds the right one. The item's own record of its
                // location is compared as well.
                p.item.scanRoot = p.modules;
            },
            nullptr,
            SafetyViolation::protectedPath},
        {"artifact has a protected name",
            [](NodeProject &p) {
                // The folder is real and its identity is brought up to date, so neither absence
                // nor replacement can be the reason; the name is.
                makeDirs(p.project + "/.git/objects");
                p.item.artifact.path = p.project + "/.git";
                p.item.artifact.fileID = idOf(p.project + "/.git").value();
            },
            nullptr,
            SafetyViolation::protectedPath},
        {"artifact outside its project",
            [](NodeProject &p) {
                p.item.projectPath = p.root + "/api";
            },
            nullptr,
            SafetyViolation::outsideScanRoot},
        {"project path that is no whole folder of it",
            [](NodeProject &p) {
                // Cuts "web" to "we". As a string, ".../dev/we" is still the beginning of the
                // artifact's path, but it is no folder on the way to it.
                p.item.projectPath = p.project.substr(0, p.project.size() - 1);
            },
            nullptr,
            SafetyViolation::outsideScanRoot},
        {"marker folder written through a link",
            [](NodeProject &p) {
                // The link leads to the right marker folder. The spelling in the record has to be
                // free of links all the same.
                makeSymlink(p.project, p.root + "/web-link");
                p.item.artifact.markerDir = p.root + "/web-link";
            },
            nullptr,
            SafetyViolation::symlinkInPath},
        {"marker folder outside the scan location",
            [](NodeProject &p) {
                // No link is involved here. A marker folder that doesn't lie on the artifact's
                // real path within the location gets the same answer as one reached through a
                // link.
                makeDirs(p.home / "elsewhere");
                p.item.artifact.markerDir = p.home / "elsewhere";
            },
            nullptr,
            SafetyViolation::symlinkInPath},
        {"another rule's folder",
            [](NodeProject &p) {
                // The rule exists in the catalog, so this isn't an unknown rule; a node_modules
                // folder beside a package.json just doesn't satisfy it.
                p.item.artifact.ruleID = "rust.target";
            },
            nullptr,
            SafetyViolation::ruleNoLongerMatches},
    };

    for (const auto &c : cases) {
        NodeProject p;
        // Calling an empty std::function throws, so both functions are tested before use.
        if (c.edit)
            c.edit(p);
        // Worked out after the edit, since the roots function may create folders and sees the
        // project as the edit left it.
        const std::vector<std::string> roots = c.roots ? c.roots(p) : std::vector<std::string>{p.root};
        EXPECT_EQ(describe(p.check(roots)), describe(c.expected)) << c.name;
    }
}

TEST(SafetyGuard, ArtifactBelowItsMarkerFolder)
{
    // python.pycache finds its marker any number of folders up, so the marker folder and the artifact's parent are
    // not the same folder.
    TestHome home;
    // The marker lies in "tool" and the cache three levels below it, with "src" and "pkg" between
    // them. Those are the folders the changes below aim at.
    const std::string project = home.dev() + "/tool";
    const std::string cache = project + "/src/pkg/__pycache__";
    writeFile(project + "/pyproject.toml", "");
    writeFile(cache + "/a.cpython-312.pyc", "x");
    const CleanupItem item{scanned(cache, "python.pycache", project), project, home.dev()};

    EXPECT_EQ(describe(SafetyGuard::check(item, {home.dev()}, home.home())), "may be moved");
    // A scan location added below the marker folder since the scan cuts the two apart.
    EXPECT_EQ(describe(SafetyGuard::check(item, {home.dev(), project + "/src"}, home.home())),
        describe(SafetyViolation::symlinkInPath));

    // A folder between the two moved away and replaced by a link: the marker folder is still real.
    ASSERT_EQ(std::rename((project + "/src").c_str(), (home.dev() + "/src-moved").c_str()), 0);
    makeSymlink(home.dev() + "/src-moved", project + "/src");
    // Through the link the cache is still the same folder with the same identity, so only the
    // stretch between marker folder and artifact can give the change away.
    EXPECT_EQ(idOf(cache).value(), item.artifact.fileID);
    EXPECT_EQ(describe(SafetyGuard::check(item, {home.dev()}, home.home())), describe(SafetyViolation::symlinkInPath));
}

TEST(SafetyGuard, FolderThatCannotBeListed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder another user cannot list";
    NodeProject p;
    // Only the owner, root, may list the folder from now on; its contents stay as they were.
    ASSERT_EQ(chmod(p.modules.c_str(), 0700), 0);

    const std::optional<int> exitCode = runUnprivileged([&] {
        // The violation has to travel as a number: 0 means none, and the others are shifted by 1,
        // so that an enum value of 0 can't be mistaken for success.
        const auto violation = p.check();
        return violation ? 1 + static_cast<int>(*violation) : 0;
    });
    if (!exitCode)
        GTEST_SKIP() << "privileges cannot be dropped here";
    EXPECT_EQ(*exitCode, 1 + static_cast<int>(SafetyViolation::unreadable));
    // Its owner can list it, and nothing else stands in the way.
    EXPECT_EQ(describe(p.check()), "may be moved");
}

TEST(SafetyGuard, AnItemIsCheckedInItsOwnLocationsOnlyAndWithinABound)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    NodeProject p;
    // A second local project in the same location, placed behind the share's items in the plan to
    // show that the cleanup gets that far.
    const std::string otherProject = p.root + "/app";
    writeFile(otherProject + "/package.json", "{}");
    makeDirs(otherProject + "/node_modules/.bin");
    const CleanupItem other{
        scanned(otherProject + "/node_modules", "node.node_modules", otherProject), otherProject, p.root};
    const std::string share = p.home / "net/share";
    makeDirs(share);
    QUARNEL_HUNG_MOUNT(hung, share);
    // A location on the share, and an item in it as the scan found it before the share stopped answering.
    const std::string onShareRoot = share + "/projects";
    // Made from the local item by changing its paths. scanned() can't be used, because asking for
    // the identity would itself wait for the share.
    CleanupItem onShare = p.item;
    onShare.artifact.path = onShareRoot + "/web/node_modules";
    onShare.artifact.markerDir = onShareRoot + "/web";
    onShare.projectPath = onShareRoot + "/web";
    onShare.scanRoot = onShareRoot;
    // The share's location comes first, so a guard that asked the locations in turn would get
    // stuck before reaching the local one.
    const std::vector<std::string> roots = {onShareRoot, p.root};

    // A location that does not lie on the item's path is never asked.
    SafetyGuard::UnansweredLocations unanswered;
    // The set is passed from call to call and collects the locations that gave no answer. It has
    // to stay empty here, and no waiting thread may remain.
    const SafetyGuard::Verdict local = SafetyGuard::judge(p.item, roots, p.home.home(), unanswered);
    EXPECT_EQ(describe(local.violation), "may be moved");
    EXPECT_EQ(local.scanRoot, p.root);
    EXPECT_TRUE(unanswered.empty());
    EXPECT_EQ(DetachedThreads::count(), 0u);

    // Its own location does not answer: refused after the bound, and at once for its next item.
    const SafetyGuard::Verdict silent =
        SafetyGuard::judge(onShare, roots, p.home.home(), unanswered, std::chrono::milliseconds(200));
    EXPECT_EQ(describe(silent.violation), describe(SafetyViolation::locationNotAnswering));
    EXPECT_EQ(unanswered, SafetyGuard::UnansweredLocations{onShareRoot});
    EXPECT_EQ(DetachedThreads::count(), 1u) << "the check waiting on the share is left behind";
    CleanupItem next = onShare;
    next.artifact.path = onShareRoot + "/api/node_modules";
    // No bound is given, so the default applies. The location is already in the set, which makes
    // the answer come without another wait or another thread.
    EXPECT_EQ(describe(SafetyGuard::judge(next, roots, p.home.home(), unanswered).violation),
        describe(SafetyViolation::locationNotAnswering));
    EXPECT_EQ(DetachedThreads::count(), 1u) << "no second check was started on the share";

    // A cleanup of the local items, with the share's items between them, moves the local ones and ends.
    SystemTrasher trasher(p.home.folders());
    const CleanupExecutor executor(trasher, std::nullopt, p.home.folders());
    // Runs on its own thread, so the test can limit how long it waits. The set filled above isn't
    // handed over, so the executor meets the silent share for the first time.
    std::future<CleanupReport> running = std::async(std::launch::async, [&] {
        return executor.execute(CleanupPlan{{onShare, p.item, next, other}}, roots, false);
    });
    // Two bounds: the share's first item waits one, its second none.
    ASSERT_EQ(running.wait_for(2 * SafetyGuard::answerBound + std::chrono::seconds(5)), std::future_status::ready)
        << "the cleanup waits for the share";
    const CleanupReport report = running.get();
    // Outcomes are compared by position in the plan: 0 and 2 are the share's items, 1 and 3 the
    // local ones. The count is asserted first because the lines below index into the list.
    ASSERT_EQ(report.outcomes.size(), 4u);
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::skipped(SafetyViolation::locationNotAnswering));
    EXPECT_EQ(report.outcomes[1].status.kind, CleanupOutcome::Status::Kind::trashed);
    EXPECT_EQ(report.outcomes[2].status, CleanupOutcome::Status::skipped(SafetyViolation::locationNotAnswering));
    EXPECT_EQ(report.outcomes[3].status.kind, CleanupOutcome::Status::Kind::trashed);
    // The report alone would not prove a move, so the disk is asked too.
    EXPECT_FALSE(exists(p.modules));
    EXPECT_FALSE(exists(other.artifact.path));
}
