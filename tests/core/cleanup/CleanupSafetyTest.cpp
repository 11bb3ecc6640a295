// What a cleanup must never move: a folder with a mount inside, and anything but the checked folder while the disk
// changes under it.
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/cleanup/MountTable.h"
#include "core/cleanup/TrashMover.h"
#include "tests/support/EntrySwapper.h"
#include "tests/support/Rounds.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <stdio.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Kind = CleanupOutcome::Status::Kind;

// A node project's folder with its node_modules, as a scan finds it.
CleanupItem nodeProject(const std::string &root, const std::string &project)
{
    const std::string modules = project + "/node_modules";
    writeFile(project + "/package.json", "{}");
    makeDirs(modules + "/.bin");
    writeFile(modules + "/left-pad/index.js", "module.exports = 1;\n");
    Artifact artifact;
    artifact.path = modules;
    artifact.ruleID = "node.node_modules";
    artifact.markerDir = project;
    artifact.fileID = idOf(modules).value();
    artifact.size = ArtifactSize{4096, 0, 4};
    return CleanupItem{artifact, project, root};
}

// Detaches every mount below `folder` when destroyed, also mounts that a faulty move took into the Trash, so that
// no test leaves a mount behind (or lets the temporary folder's removal reach into one).
class UnmountAllBelow
{
public:
    explicit UnmountAllBelow(std::string folder)
        : m_folder(std::move(folder))
    {
    }

    ~UnmountAllBelow()
    {
        const std::string table = readFile(MountTable::systemTable);
        std::vector<std::string> points = MountTable::parseMountPoints(table);
        // Deepest first.
        std::sort(points.begin(), points.end(), [](const std::string &a, const std::string &b) {
            return a.size() > b.size();
        });
        for (const std::string &point : points) {
            if (PathUtil::isStrictlyInside(point, m_folder))
                ::umount2(point.c_str(), MNT_DETACH);
        }
    }

private:
    std::string m_folder;
};

std::string trashSummary(const std::string &trash)
{
    std::string summary;
    for (const std::string &name : entryNames(trash + "/files"))
        summary += " " + name;
    return summary.empty() ? " (empty)" : summary;
}

} // namespace

TEST(CleanupSafety, FolderHoldingAMountIsSkippedAndNothingInItMoves)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TestHome home;
    UnmountAllBelow unmount(home.home());
    const std::string root = home.dev();
    const std::string precious = home.dev() + "/precious";
    writeFile(precious + "/thesis.tex", "years of work");

    // A library linked into node_modules with a bind mount, a cache on a tmpfs, and a node_modules that is itself a
    // mount (its identity taken with the mount in place).
    const CleanupItem linked = nodeProject(root, root + "/web");
    makeDirs(linked.artifact.path + "/linked-lib");
    ScopedMount bound = ScopedMount::bind(precious, linked.artifact.path + "/linked-lib");
    const CleanupItem cached = nodeProject(root, root + "/api");
    makeDirs(cached.artifact.path + "/.cache");
    ScopedMount tmpfs = ScopedMount::tmpfs(cached.artifact.path + "/.cache");
    CleanupItem mounted = nodeProject(root, root + "/cli");
    ScopedMount itself = ScopedMount::bind(linked.artifact.path, mounted.artifact.path);
    if (!bound.active() || !tmpfs.active() || !itself.active())
        GTEST_SKIP() << "mounting is not allowed here";
    writeFile(cached.artifact.path + "/.cache/blob", "cached");
    mounted.artifact.fileID = idOf(mounted.artifact.path).value();
    const CleanupItem plain = nodeProject(root, root + "/site");

    CleanupLog log{home.dataHome() + "/Quarnel/cleanup-log.jsonl"};
    SystemTrasher trasher(home.folders());
    for (const bool dryRun : {true, false}) {
        const CleanupReport report = CleanupExecutor(trasher, log, home.folders())
                                         .execute(CleanupPlan{{linked, cached, mounted, plain}}, {root}, dryRun);
        ASSERT_EQ(report.outcomes.size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            const CleanupOutcome &outcome = report.outcomes[i];
            EXPECT_EQ(outcome.status.kind, Kind::skipped) << outcome.item.artifact.path << " dry run: " << dryRun;
            ASSERT_TRUE(outcome.status.violation) << outcome.item.artifact.path;
            EXPECT_EQ(description(*outcome.status.violation), "Contains another drive or a mounted folder");
            EXPECT_EQ(idOf(outcome.item.artifact.path), outcome.item.artifact.fileID);
        }
        EXPECT_EQ(report.outcomes[3].status.kind, dryRun ? Kind::wouldTrash : Kind::trashed);
    }

    EXPECT_EQ(readFile(linked.artifact.path + "/linked-lib/thesis.tex"), "years of work");
    EXPECT_EQ(readFile(cached.artifact.path + "/.cache/blob"), "cached");
    EXPECT_EQ(entryNames(home.dataHome() + "/Trash/files"), std::vector<std::string>{"node_modules"});
    EXPECT_EQ(idOf(home.dataHome() + "/Trash/files/node_modules"), plain.artifact.fileID);
    const std::vector<CleanupLogEntry> entries = log.read().entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].originalPath, plain.artifact.path);
}

TEST(CleanupSafety, MountTableFindsMountsAtOrBelowAFolder)
{
    // The kernel escapes blanks, tabs, newlines and backslashes in mount points.
    const std::string table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "36 22 0:31 / /home/u/dev/my\\040app/node_modules/x rw - tmpfs tmpfs rw\n"
                              "37 22 0:32 /src /home/u/back\\134slash\\011tab\\012line rw - ext4 /dev/sdb rw\n"
                              "broken line\n"
                              "\n";
    EXPECT_EQ(MountTable::parseMountPoints(table),
        (std::vector<std::string>{"/", "/home/u/dev/my app/node_modules/x", "/home/u/back\\slash\ttab\nline"}));

    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    TestHome home;
    UnmountAllBelow unmount(home.home());
    const std::string modules = home.dev() + "/web/node_modules";
    makeDirs(modules + "/deep/er/lib");
    makeDirs(modules + "/cache");
    makeDirs(home.dev() + "/api/node_modules/pkg");
    makeDirs(home.dev() + "/store");
    ScopedMount bound = ScopedMount::bind(home.dev() + "/store", modules + "/deep/er/lib");
    if (!bound.active())
        GTEST_SKIP() << "mounting is not allowed here";

    // From the kernel's table, and by walking the folder where no table can be read.
    for (const std::string &tablePath : {std::string(MountTable::systemTable), home.home() + "/no-table"}) {
        EXPECT_EQ(MountTable::holdsMountPoint(modules, tablePath), true) << tablePath;
        EXPECT_EQ(MountTable::holdsMountPoint(modules + "/deep/er/lib", tablePath), true) << tablePath;
        EXPECT_EQ(MountTable::holdsMountPoint(modules + "/cache", tablePath), false) << tablePath;
        EXPECT_EQ(MountTable::holdsMountPoint(home.dev() + "/api/node_modules", tablePath), false) << tablePath;
        // "/home/u/dev/web/node_modules-old" is not inside ".../node_modules".
        makeDirs(modules + "-old");
        EXPECT_EQ(MountTable::holdsMountPoint(modules + "-old", tablePath), false) << tablePath;
    }
    ScopedMount tmpfs = ScopedMount::tmpfs(home.dev() + "/api/node_modules/pkg");
    ASSERT_TRUE(tmpfs.active());
    EXPECT_EQ(MountTable::holdsMountPoint(home.dev() + "/api/node_modules", home.home() + "/no-table"), true);
    EXPECT_EQ(MountTable::holdsMountPoint(home.dev() + "/api/node_modules"), true);
}

namespace
{

// The real Trash, with the disk changed at the instants around the rename that no check covers.
class HookedTrasher final : public Trasher
{
public:
    HookedTrasher(UserFolders folders, TrashMover::MoveHooks hooks)
        : m_folders(std::move(folders))
        , m_hooks(std::move(hooks))
    {
    }

    std::optional<std::string> trash(const std::string &path) override
    {
        return TrashMover::moveToTrash(path, m_folders);
    }

    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override
    {
        return TrashMover::moveToTrash(item, m_folders, m_hooks);
    }

private:
    UserFolders m_folders;
    TrashMover::MoveHooks m_hooks;
};

// The mount points of this process at or below `folder`.
std::vector<std::string> mountsBelow(const std::string &folder)
{
    std::vector<std::string> found;
    for (const std::string &point : MountTable::parseMountPoints(readFile(MountTable::systemTable))) {
        if (PathUtil::isSameOrInside(point, folder))
            found.push_back(point);
    }
    return found;
}

bool mountInto(const std::string &target, bool tmpfs, const std::string &source)
{
    if (tmpfs)
        return ::mount("quarnel-test", target.c_str(), "tmpfs", 0, "size=1m") == 0;
    return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

} // namespace

TEST(CleanupSafety, MountMadeWhileTheItemMovesSendsItBackOrIsLoggedWhereItStays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    const struct {
        std::string name;
        bool tmpfs;
        // Something takes the item's place while it is in the Trash, so that it cannot go back.
        bool placeTaken;
    } cases[] = {
        {"bind mount", false, false},
        {"tmpfs", true, false},
        {"bind mount, place taken", false, true},
    };

    for (const auto &c : cases) {
        TestHome home;
        UnmountAllBelow unmount(home.home());
        const std::string precious = home.dev() + "/precious";
        writeFile(precious + "/thesis.tex", "years of work");
        const CleanupItem item = nodeProject(home.dev(), home.dev() + "/app");
        const std::string inside = item.artifact.path + "/m";
        makeDirs(inside);
        const std::string trash = home.dataHome() + "/Trash";
        CleanupLog log{home.dataHome() + "/Quarnel/cleanup-log.jsonl"};
        bool mounted = false;
        TrashMover::MoveHooks hooks;
        // After the guard and the mover's own last look, as a container runtime or an automounter would.
        hooks.beforeRename = [&] {
            mounted = mountInto(inside, c.tmpfs, precious);
        };
        if (c.placeTaken) {
            hooks.afterRename = [&] {
                makeDirs(item.artifact.path);
            };
        }
        HookedTrasher trasher(home.folders(), hooks);

        const CleanupReport report =
            CleanupExecutor(trasher, log, home.folders()).execute(CleanupPlan{{item}}, {home.dev()}, false);
        if (!mounted)
            GTEST_SKIP() << "mounting is not allowed here";
        ASSERT_EQ(report.outcomes.size(), 1u) << c.name;
        const CleanupOutcome &outcome = report.outcomes[0];
        if (!c.placeTaken) {
            EXPECT_EQ(outcome.status, CleanupOutcome::Status::skipped(SafetyViolation::containsMountPoint))
                << c.name << ": " << outcome.status.message;
            EXPECT_EQ(idOf(item.artifact.path), item.artifact.fileID) << c.name;
            EXPECT_EQ(mountsBelow(item.artifact.path), std::vector<std::string>{inside}) << c.name;
            EXPECT_TRUE(entryNames(trash + "/files").empty()) << c.name << ":" << trashSummary(trash);
            EXPECT_TRUE(entryNames(trash + "/info").empty()) << c.name;
            EXPECT_FALSE(FileStat::lstat(log.fileURL)) << c.name;
        } else {
            const std::string moved = trash + "/files/node_modules";
            EXPECT_EQ(outcome.status,
                CleanupOutcome::Status::failed(
                    "It is in the Trash and holds a mounted folder, so emptying the Trash would delete what is "
                    "mounted there. Find node_modules in the Trash, unmount the folder inside it, then use Put Back "
                    "to return it."))
                << c.name;
            EXPECT_EQ(outcome.logError, std::nullopt) << c.name;
            EXPECT_EQ(idOf(moved), item.artifact.fileID) << c.name;
            EXPECT_EQ(mountsBelow(trash), std::vector<std::string>{moved + "/m"}) << c.name;
            EXPECT_EQ(entryNames(trash + "/info"), std::vector<std::string>{"node_modules.trashinfo"}) << c.name;
            // History lists it, so it can be found and put back.
            const std::vector<CleanupLogEntry> entries = log.read().entries;
            ASSERT_EQ(entries.size(), 1u) << c.name;
            EXPECT_EQ(entries[0].originalPath, item.artifact.path) << c.name;
            EXPECT_EQ(entries[0].trashPath, std::optional<std::string>(moved)) << c.name;
            EXPECT_EQ(entries[0].fileID, item.artifact.fileID) << c.name;
            EXPECT_EQ(entries[0].bytes, item.artifact.reclaimableBytes()) << c.name;
        }
        EXPECT_EQ(readFile(precious + "/thesis.tex"), "years of work") << c.name;
    }
}

TEST(CleanupSafety, MountMadeAfterTheFirstLookIsSeenByTheLaterOnes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";

    // The move is left under way past its looks' times, as when other items move meanwhile: they are taken late,
    // never skipped.
    for (const bool tmpfs : {false, true}) {
        TestHome home;
        UnmountAllBelow unmount(home.home());
        const std::string precious = home.dev() + "/precious";
        writeFile(precious + "/thesis.tex", "years of work");
        const CleanupItem item = nodeProject(home.dev(), home.dev() + "/app");
        const std::string inside = item.artifact.path + "/m";
        makeDirs(inside);
        const std::string trash = home.dataHome() + "/Trash";
        const std::string moved = trash + "/files/node_modules";

        TrashMover::SettlingMove move = TrashMover::startMoveToTrash(
            TrashMover::CheckedItem{item.artifact.path, home.dev(), item.artifact.fileID}, home.folders());
        ASSERT_EQ(idOf(moved), item.artifact.fileID);
        ASSERT_TRUE(move.nextLook());
        if (!mountInto(moved + "/m", tmpfs, precious))
            GTEST_SKIP() << "mounting is not allowed here";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        move.lookIfDue(std::chrono::steady_clock::now());
        try {
            move.finish();
            ADD_FAILURE() << "the item stayed in the Trash with a mount inside (tmpfs " << tmpfs << ")";
        } catch (const TrashMover::ItemChanged &changed) {
            EXPECT_EQ(changed.violation(), SafetyViolation::containsMountPoint);
        }
        EXPECT_EQ(idOf(item.artifact.path), item.artifact.fileID);
        EXPECT_EQ(mountsBelow(item.artifact.path), std::vector<std::string>{inside}) << tmpfs;
        EXPECT_TRUE(entryNames(trash + "/files").empty()) << trashSummary(trash);
        EXPECT_TRUE(entryNames(trash + "/info").empty());
        EXPECT_FALSE(move.nextLook());
        EXPECT_EQ(readFile(precious + "/thesis.tex"), "years of work");
    }
}

TEST(CleanupSafety, MountsMadeAndUndoneBelowAnItemAsItMovesNeverStayInTheTrash)
{
    // A second process mounting into the item and unmounting again in a tight loop while cleanups run: whatever
    // reaches the Trash must hold no mount, for emptying the Trash would delete what is mounted there. A mount call
    // whose thread was kept from running for longer than the move looks again (a busy machine does that) can land
    // after the last look; the racer counts those calls, and only they may leave a mount in the Trash.
    TestHome home;
    const std::string precious = home.dev() + "/precious";
    writeFile(precious + "/thesis.tex", "years of work");
    const std::string project = home.dev() + "/app";
    const std::string modules = project + "/node_modules";
    const std::string inside = modules + "/m";
    const std::string trash = home.dataHome() + "/Trash";

    const std::optional<std::string> failure = runInPrivateMountNamespace([&]() -> std::string {
        if (!mountInto(home.dev(), true, {}) || ::umount2(home.dev().c_str(), 0) != 0)
            return "mounting is not allowed here";
        std::atomic<bool> stop{false};
        std::atomic<int> mounts{0};
        // Calls that took longer than the looks wait and whose mount was no longer where it was made.
        std::atomic<int> heldUpAndGone{0};
        std::thread racer([&] {
            std::minstd_rand random(7);
            for (unsigned n = 0; !stop; ++n) {
                // Pauses of random length between the calls: a mount held all the time would only ever be found by
                // the check before the move, and calls in lockstep with the rounds would meet each move at one point.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
                // Bind mounts keep the device, a tmpfs brings another one.
                const auto began = std::chrono::steady_clock::now();
                if (mountInto(inside, n % 2 == 1, precious)) {
                    const auto took = std::chrono::steady_clock::now() - began;
                    ++mounts;
                    // Not there while its item is in the Trash, there again once the move sent it back.
                    bool undone = false;
                    for (int attempt = 0; attempt < 20 && !undone; ++attempt) {
                        undone = ::umount2(inside.c_str(), 0) == 0;
                        if (!undone)
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                    if (!undone && took >= TrashMover::mountSettleTime)
                        ++heldUpAndGone;
                }
            }
        });
        std::map<Kind, int> kinds;
        std::string problems;
        std::string strays;
        int strayCount = 0;
        // A mount found in the Trash is undone at once, so that the rounds after it and the emptying below see only
        // their own.
        const auto takeStrays = [&](const std::string &when) {
            for (const std::string &point : mountsBelow(trash)) {
                ++strayCount;
                strays += when + ": " + point + "; ";
                ::umount2(point.c_str(), MNT_DETACH);
            }
        };
#ifdef QUARNEL_SANITIZED_BUILD
        constexpr int rounds = 80;
#else
        constexpr int rounds = 300;
#endif
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        SystemTrasher trasher(home.folders());
        std::optional<CleanupItem> item;
        for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
            // After a move, a new node_modules for the next round.
            if (!item || idOf(item->artifact.path) != item->artifact.fileID) {
                item = nodeProject(home.dev(), project);
                makeDirs(inside);
            }
            const CleanupReport report = CleanupExecutor(trasher, std::nullopt, home.folders())
                                             .execute(CleanupPlan{{*item}}, {home.dev()}, false);
            const CleanupOutcome &outcome = report.outcomes.at(0);
            ++kinds[outcome.status.kind];
            takeStrays("round " + std::to_string(round) + " (the item "
                + (outcome.status.kind == Kind::trashed ? "was reported trashed" : "was not reported trashed") + ")");
            if (outcome.status.kind == Kind::skipped && outcome.status.violation != SafetyViolation::containsMountPoint)
                problems += "round " + std::to_string(round) + ": skipped as "
                    + std::string(description(*outcome.status.violation)) + "; ";
            if (outcome.status.kind == Kind::failed)
                problems += "round " + std::to_string(round) + ": failed: " + outcome.status.message + "; ";
            if (!problems.empty())
                break;
        }
        stop = true;
        racer.join();
        takeStrays("after the rounds");
        if (strayCount > heldUpAndGone)
            problems += std::to_string(strayCount) + " mounts reached the Trash, " + std::to_string(heldUpAndGone)
                + " mount calls were held up past the looks: " + strays;
        // Then the Trash is emptied, as Trash clients do it.
        removeTree(trash + "/files");
        removeTree(trash + "/info");
        if (readFile(precious + "/thesis.tex") != "years of work")
            problems += "the mounted folder lost its contents; ";
        if (mounts == 0)
            problems += "no mount was ever made; ";
        const std::string counts = "trashed " + std::to_string(kinds[Kind::trashed]) + ", skipped "
            + std::to_string(kinds[Kind::skipped]) + ", mounts " + std::to_string(mounts) + ", held up "
            + std::to_string(heldUpAndGone) + ", in the Trash " + std::to_string(strayCount);
        if (std::getenv("QUARNEL_SHOW_RACES") != nullptr)
            std::fprintf(stderr, "mount race: %s\n", counts.c_str());
        return problems;
    });
    if (!failure)
        GTEST_SKIP() << "needs root and a mount namespace of its own (unshare)";
    if (*failure == "mounting is not allowed here")
        GTEST_SKIP() << *failure;
    EXPECT_EQ(*failure, "");
    EXPECT_EQ(readFile(precious + "/thesis.tex"), "years of work");
    EXPECT_TRUE(mountsBelow(home.home()).empty());
}

namespace
{

// One way to change the disk under a cleanup: `arrange` builds the decoy and returns the two entries that trade
// places.
struct SwapVariant {
    std::string name;
    std::function<std::pair<std::string, std::string>(const TestHome &home, const CleanupItem &item)> arrange;
    // What the move says when the swap happened between the check and the move.
    SafetyViolation refusal;
};

// A decoy node project at `project`: same names, other folders.
void decoyProject(const std::string &project)
{
    writeFile(project + "/package.json", "{}");
    makeDirs(project + "/node_modules/.bin");
    writeFile(project + "/node_modules/left-pad/index.js", "module.exports = 2;\n");
}

const SwapVariant swapVariants[] = {
    {"item_for_another_folder",
        [](const TestHome &, const CleanupItem &item) {
            const std::string decoy = item.projectPath + "/node_modules-decoy";
            makeDirs(decoy + "/.bin");
            writeFile(decoy + "/left-pad/index.js", "module.exports = 2;\n");
            return std::pair{item.artifact.path, decoy};
        },
        SafetyViolation::identityChanged},
    {"item_for_a_link",
        [](const TestHome &home, const CleanupItem &item) {
            decoyProject(home.home() + "/elsewhere/web");
            makeSymlink(home.home() + "/elsewhere/web/node_modules", item.projectPath + "/node_modules-link");
            return std::pair{item.artifact.path, item.projectPath + "/node_modules-link"};
        },
        SafetyViolation::isSymlink},
    {"parent_for_another_folder",
        [](const TestHome &home, const CleanupItem &item) {
            decoyProject(home.dev() + "/web-decoy");
            return std::pair{item.projectPath, home.dev() + "/web-decoy"};
        },
        SafetyViolation::identityChanged},
    {"parent_for_a_link",
        [](const TestHome &home, const CleanupItem &item) {
            decoyProject(home.home() + "/elsewhere/web");
            makeSymlink(home.home() + "/elsewhere/web", home.dev() + "/web-link");
            return std::pair{item.projectPath, home.dev() + "/web-link"};
        },
        SafetyViolation::symlinkInPath},
    {"scan_location_for_another_folder",
        [](const TestHome &home, const CleanupItem &) {
            decoyProject(home.home() + "/dev-decoy/web");
            return std::pair{home.dev(), home.home() + "/dev-decoy"};
        },
        SafetyViolation::identityChanged},
    {"scan_location_for_a_link",
        [](const TestHome &home, const CleanupItem &) {
            decoyProject(home.home() + "/elsewhere/dev/web");
            makeSymlink(home.home() + "/elsewhere/dev", home.home() + "/dev-link");
            return std::pair{home.dev(), home.home() + "/dev-link"};
        },
        SafetyViolation::outsideScanRoot},
};

class ConcurrentSwaps : public testing::TestWithParam<SwapVariant>
{
};

} // namespace

// The real Trash, with the disk changed after the checks and before the move.
class ChangingTrasher final : public Trasher
{
public:
    explicit ChangingTrasher(std::function<void()> change)
        : m_change(std::move(change))
    {
    }

    std::optional<std::string> trash(const std::string &path) override
    {
        m_change();
        return m_system.trash(path);
    }

    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override
    {
        m_change();
        return m_system.trashChecked(item);
    }

private:
    std::function<void()> m_change;
    SystemTrasher m_system;
};

TEST_P(ConcurrentSwaps, ChangeBetweenTheCheckAndTheMoveMovesNothing)
{
    const SwapVariant &variant = GetParam();
    TestHome home;
    const CleanupItem item = nodeProject(home.dev(), home.dev() + "/web");
    const auto [a, b] = variant.arrange(home, item);
    CleanupLog log{home.dataHome() + "/Quarnel/cleanup-log.jsonl"};
    ChangingTrasher trasher([&] {
        ASSERT_TRUE(swapEntries(a, b));
    });

    const CleanupReport report =
        CleanupExecutor(trasher, log, home.folders()).execute(CleanupPlan{{item}}, {home.dev()}, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::skipped(variant.refusal))
        << report.outcomes[0].status.message;
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/files").empty()) << trashSummary(home.dataHome() + "/Trash");
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/info").empty());
    EXPECT_TRUE(log.read().entries.empty());
    // Swapped back, the checked folder is where it was.
    ASSERT_TRUE(swapEntries(a, b));
    EXPECT_EQ(idOf(item.artifact.path), item.artifact.fileID);
}

TEST_P(ConcurrentSwaps, NothingButTheCheckedFolderEverReachesTheTrash)
{
    const SwapVariant &variant = GetParam();

    // How long one cleanup of the item takes here, so that the swaps land anywhere in it: in the checks, between
    // them and the move, or in the move itself.
    std::vector<std::chrono::microseconds> durations;
    for (int i = 0; i < 5; ++i) {
        TestHome home;
        const CleanupItem item = nodeProject(home.dev(), home.dev() + "/web");
        variant.arrange(home, item);
        SystemTrasher trasher(home.folders());
        const auto start = std::chrono::steady_clock::now();
        const CleanupReport report =
            CleanupExecutor(trasher, std::nullopt, home.folders()).execute(CleanupPlan{{item}}, {home.dev()}, false);
        durations.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
        ASSERT_EQ(report.outcomes.at(0).status.kind, Kind::trashed);
    }
    std::sort(durations.begin(), durations.end());
    const int span = static_cast<int>(durations[2].count()) + 1;

    std::map<Kind, int> kinds;
#ifdef QUARNEL_SANITIZED_BUILD
    constexpr unsigned runs = 60; // each run is many times slower there
#else
    constexpr unsigned runs = 300;
#endif
    Rounds rounds(runs);
    while (rounds.another()) {
        const unsigned run = rounds.next();
        TestHome home;
        const CleanupItem item = nodeProject(home.dev(), home.dev() + "/web");
        const auto [a, b] = variant.arrange(home, item);
        const std::string trash = home.dataHome() + "/Trash";
        CleanupLog log{home.dataHome() + "/Quarnel/cleanup-log.jsonl"};
        SystemTrasher trasher(home.folders());

        CleanupReport report;
        {
            Swapper swapper(a, b, span, run);
            const CleanupExecutor executor(trasher, log, home.folders());
            swapper.go();
            report = executor.execute(CleanupPlan{{item}}, {home.dev()}, false);
        }
        ASSERT_EQ(report.outcomes.size(), 1u);
        const CleanupOutcome &outcome = report.outcomes[0];
        ++kinds[outcome.status.kind];

        // Every entry in the Trash is the checked folder, each with the info file that names its place.
        const std::vector<std::string> files = entryNames(trash + "/files");
        for (const std::string &name : files) {
            EXPECT_EQ(idOf(trash + "/files/" + name), item.artifact.fileID)
                << "run " << run << ": " << name
                << " in the Trash is not the checked folder; outcome: " << outcome.status.message;
        }
        std::vector<std::string> infos;
        for (const std::string &name : files)
            infos.push_back(name + ".trashinfo");
        EXPECT_EQ(entryNames(trash + "/info"), infos) << "run " << run;
        for (const std::string &info : infos) {
            EXPECT_NE(
                readFile(trash + "/info/" + info).find("\nPath=" + TrashMover::encodePath(item.artifact.path) + "\n"),
                std::string::npos)
                << "run " << run;
        }
        EXPECT_LE(files.size(), 1u) << "run " << run << ":" << trashSummary(trash);

        if (outcome.status.kind == Kind::trashed) {
            ASSERT_TRUE(outcome.status.trashPath) << "run " << run;
            EXPECT_EQ(idOf(*outcome.status.trashPath), item.artifact.fileID) << "run " << run;
            const std::vector<CleanupLogEntry> entries = log.read().entries;
            ASSERT_EQ(entries.size(), 1u) << "run " << run;
            EXPECT_EQ(entries[0].fileID, item.artifact.fileID) << "run " << run;
        } else {
            EXPECT_EQ(outcome.status.kind, Kind::skipped) << "run " << run << ": " << outcome.status.message;
            EXPECT_TRUE(files.empty()) << "run " << run;
        }
        if (HasFailure())
            break;
    }
    std::ostringstream counts;
    counts << rounds.made() << " runs: trashed " << kinds[Kind::trashed] << ", skipped " << kinds[Kind::skipped]
           << ", failed " << kinds[Kind::failed] << " (a cleanup takes about " << span << " us)";
    RecordProperty("outcomes", counts.str());
    if (std::getenv("QUARNEL_SHOW_RACES") != nullptr)
        std::printf("%s: %s\n", variant.name.c_str(), counts.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(CleanupSafety,
    ConcurrentSwaps,
    testing::ValuesIn(swapVariants),
    [](const testing::TestParamInfo<SwapVariant> &info) {
        return info.param.name;
    });
