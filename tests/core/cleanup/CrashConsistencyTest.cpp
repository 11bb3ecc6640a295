// Cleanups and Put Backs killed with SIGKILL at random instants, each followed by what the next start does.
#include "core/base/DirectoryReader.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/cleanup/MoveJournal.h"
#include "core/cleanup/PutBack.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Rounds.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <string_view>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;

// Each test starts its own binary again as a child, filtered to the same test, and an environment
// variable makes that child do the work instead of the checks. The parent builds a temporary home,
// times one undisturbed run, then repeats rounds in which it kills the child at a random point of
// that time. After a kill it compares the Trash folder, the log and the project folders, lets
// MoveJournal settle what was left open, and compares again. The file "started" in the home tells
// the parent when the child's work begins.
extern char **environ;

namespace
{

// Set in the child: the home to work in and what to do there.
constexpr const char *childVariable = "QUARNEL_TEST_KILLED_RUN";

// The size planOf gives each item and consistencyOf expects back in each log line. It is not
// measured from the small files makeProjects writes.
constexpr std::int64_t itemBytes = 4096;

// The items of one killed cleanup: more than the Trash's numbered names for one name, so that names of both kinds are
// chosen, yet few enough that forty runs stay quick on a loaded disk.
constexpr int cleanedItems = 100;

// Parent and child get the same paths from the home and an index alone, so no list has to be
// handed over: index 3 in "/tmp/h" gives "/tmp/h/dev/p3".
std::string projectPath(const std::string &home, int index)
{
    return home + "/dev/p" + std::to_string(index);
}

std::string dataFolder(const std::string &home)
{
    return home + "/.local/share/Quarnel";
}

UserFolders foldersOf(const std::string &home)
{
    return UserFolders{home, home + "/.local/share"};
}

CleanupLog logOf(const std::string &home)
{
    return CleanupLog{dataFolder(home) + "/cleanup-log.jsonl"};
}

// Every item has the same last component, "node_modules", so all of them compete for one name in
// the Trash.
void makeProjects(const std::string &home, int count)
{
    for (int i = 0; i < count; ++i) {
        writeFile(projectPath(home, i) + "/package.json", "{}");
        makeDirs(projectPath(home, i) + "/node_modules/.bin");
        writeFile(projectPath(home, i) + "/node_modules/left-pad/index.js", "module.exports = 1;\n");
    }
}

// Looks up each folder's id on disk and takes its value unchecked, so makeProjects must have run
// for at least `count` projects and nothing may have been moved yet.
CleanupPlan planOf(const std::string &home, int count)
{
    CleanupPlan plan;
    for (int i = 0; i < count; ++i) {
        Artifact artifact;
        artifact.path = projectPath(home, i) + "/node_modules";
        artifact.ruleID = "node.node_modules";
        artifact.markerDir = projectPath(home, i);
        artifact.fileID = idOf(artifact.path).value();
        artifact.size = ArtifactSize{itemBytes, 0, 2};
        plan.items.push_back(CleanupItem{artifact, projectPath(home, i), home + "/dev"});
    }
    return plan;
}

// The child's run: the whole cleanup, or Put Back of every logged item, after a mark that it began.
[[noreturn]] void runChild(const std::string &what)
{
    // Splits at the first colon only, so a home with a colon in its path stays whole:
    // "clean:/tmp/a:b" gives the mode "clean" and the home "/tmp/a:b".
    const std::size_t colon = what.find(':');
    const std::string mode = what.substr(0, colon);
    const std::string home = what.substr(colon + 1);
    const CleanupLog log = logOf(home);
    if (mode == "clean") {
        const CleanupPlan plan = planOf(home, cleanedItems);
        SystemTrasher trasher(foldersOf(home));
        const CleanupExecutor executor(trasher, log, foldersOf(home));
        // Written after the plan with its id lookups is ready, so that the time before the kill is
        // spent on the moves and not on preparing them.
        writeFile(home + "/started", "");
        // Problems go to stderr, which runKilled sends to child.out; the parent shows that file
        // when its own check of the undisturbed run fails.
        for (const CleanupOutcome &problem : executor.execute(plan, {home + "/dev"}, false).problems())
            std::cerr << problem.item.artifact.path << ": " << problem.status.message
                      << (problem.status.violation ? description(*problem.status.violation) : "") << "\n";
    } else {
        // Any mode but "clean" ends up here. The items come from the log that the parent's cleanup
        // wrote, read before the mark for the same reason as the plan above.
        const std::vector<CleanupRecord> records = CleanupLog::records(log.read().entries);
        MoveJournal journal(log, MoveJournal::Kind::putBack);
        writeFile(home + "/started", "");
        for (const CleanupRecord &record : records)
            PutBack::putBack(record, foldersOf(home), &journal);
    }
    // Leaves without returning to the test body, so the child does not go on to the parent's part.
    // The code is 0 even when items failed, which is why the parent also counts what is on disk.
    std::_Exit(0);
}

// The child, started on `mode` in `home`, killed `after` its mark (never, when absent). How long it ran past its mark.
std::chrono::microseconds runKilled(
    const std::string &mode, const std::string &home, std::optional<std::chrono::microseconds> after)
{
    std::vector<std::string> environment;
    // Without the sharding of a sanitizer build's run, which would give the child's one test to another shard.
    for (char **each = environ; *each != nullptr; ++each) {
        if (!std::string_view(*each).starts_with("GTEST_"))
            environment.emplace_back(*each);
    }
    environment.push_back(std::string(childVariable) + "=" + mode + ":" + home);
    // The child is filtered to the very test that is running, whose first lines then call
    // runChild. Outside a running test there is no current test info, so this function has to be
    // called from a test.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    ChildProcess child(
        {"/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
        environment,
        home + "/child.out",
        home + "/child.out");
    // A child that ends early or does not reach its mark cannot hold up the test: the wait also
    // stops when the child has exited, or after 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!exists(home + "/started") && child.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto started = std::chrono::steady_clock::now();
    if (after) {
        // Waits no longer than the child runs: the whole run timed on a loaded machine can be many times this one.
        const auto instant = started + *after;
        // Sleeps in steps of at most 1 ms so that the child's end is noticed soon: with 2.4 ms to
        // go, the steps asked for are about 1, 1 and 0.4 ms.
        for (auto now = started; now < instant && child.running(); now = std::chrono::steady_clock::now())
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(instant - now, std::chrono::milliseconds(1)));
        child.kill();
    } else {
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ(child.waitForExit(std::chrono::seconds(60), "the whole run"), 0) << readFile(home + "/child.out");
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

// What the Trash and the log hold against each other.
struct Consistency {
    int inTrash = 0;
    int unlogged = 0; // in the Trash, and no line names its place there
    int orphans = 0; // info files without their item
    int lost = 0; // neither at its place nor in the Trash

    // Sums up the rounds for the line printed at the end; the checks look at each round by itself.
    Consistency &operator+=(const Consistency &other)
    {
        inTrash += other.inTrash;
        unlogged += other.unlogged;
        orphans += other.orphans;
        lost += other.lost;
        return *this;
    }
};

// Takes its counts from the folders and the log as they are on disk, so it can be used both right
// after a kill and after settling. It also fails the test for a log line without a Trash path or
// with another size.
Consistency consistencyOf(const std::string &home, int projects)
{
    Consistency found;
    const std::string trash = home + "/.local/share/Trash";
    std::set<std::string> logged;
    for (const CleanupLogEntry &entry : logOf(home).read().entries) {
        EXPECT_TRUE(entry.trashPath) << entry.originalPath;
        EXPECT_EQ(entry.bytes, itemBytes) << entry.originalPath;
        logged.insert(entry.trashPath.value_or(""));
    }
    // A child killed before its first move may not have made the Trash yet, so a missing folder
    // counts as an empty one.
    const std::vector<std::string> files =
        exists(trash + "/files") ? entryNames(trash + "/files") : std::vector<std::string>{};
    for (const std::string &name : files) {
        ++found.inTrash;
        found.unlogged += logged.contains(trash + "/files/" + name) ? 0 : 1;
    }
    const std::set<std::string> present(files.begin(), files.end());
    if (exists(trash + "/info")) {
        // An info file belongs to the entry of the same name without its ending:
        // "node_modules.2.trashinfo" needs "node_modules.2" in files/.
        for (const std::string &info : entryNames(trash + "/info"))
            found.orphans += present.contains(info.substr(0, info.size() - std::string(".trashinfo").size())) ? 0 : 1;
    }
    int missing = 0;
    for (int i = 0; i < projects; ++i)
        missing += exists(projectPath(home, i) + "/node_modules") ? 0 : 1;
    // Each item gone from its project should be matched by one in the Trash: 60 missing and 59 in
    // the Trash give 1 lost. An item present in both places would give -1, so the tests compare
    // with 0 instead of only looking for positive numbers.
    found.lost = missing - found.inTrash;
    return found;
}

std::string describe(const Consistency &counts)
{
    return std::to_string(counts.inTrash) + " items in the Trash, " + std::to_string(counts.unlogged) + " unlogged, "
        + std::to_string(counts.orphans) + " orphan info files";
}

} // namespace

TEST(CrashConsistency, CleanupsKilledAtRandomInstantsLeaveEveryMovedItemLoggedAfterTheNextStart)
{
    // Has to come first: in the child runChild does not return, and anything before it would run
    // there as well.
    if (const char *what = std::getenv(childVariable))
        runChild(what);

    std::mt19937 random(std::random_device{}());
    // How long a whole run takes here, so that the kills spread over all of it.
    std::chrono::microseconds whole{};
    {
        TestHome home;
        makeProjects(home.home(), cleanedItems);
        whole = runKilled("clean", home.home(), std::nullopt);
        const Consistency counts = consistencyOf(home.home(), cleanedItems);
        // An undisturbed run has to move and log everything, or the rounds below would blame the
        // kills for a failure that has another cause.
        ASSERT_EQ(counts.inTrash, cleanedItems) << readFile(home.home() + "/child.out");
        ASSERT_EQ(counts.unlogged, 0);
    }
    Consistency killed;
    Consistency settled;
    Rounds rounds(40);
    while (rounds.another()) {
        const unsigned kill = rounds.next();
        TestHome home;
        makeProjects(home.home(), cleanedItems);
        // Both ends are included: 0 kills as soon as the mark is seen, while a draw near the whole
        // time may find the child already done, and settling must then leave a finished cleanup as
        // it is.
        std::uniform_int_distribution<long> instant(0, whole.count());
        runKilled("clean", home.home(), std::chrono::microseconds(instant(random)));
        // Only added up for the report. Unlogged items and orphan info files are allowed at this
        // point, since settling is what has to remove them.
        killed += consistencyOf(home.home(), cleanedItems);

        // The next start.
        const MoveJournal::Settled done =
            MoveJournal(logOf(home.home()), MoveJournal::Kind::trash).settle(foldersOf(home.home()));
        EXPECT_EQ(done.error, std::nullopt);
        const Consistency after = consistencyOf(home.home(), cleanedItems);
        EXPECT_EQ(after.unlogged, 0) << "kill " << kill;
        EXPECT_EQ(after.orphans, 0) << "kill " << kill;
        EXPECT_EQ(after.lost, 0) << "kill " << kill;
        EXPECT_FALSE(exists(dataFolder(home.home()) + "/cleanup-journal.jsonl"));
        settled += after;
    }
    std::cout << rounds.made() << " kills of a " << cleanedItems << "-item cleanup of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count() << " ms: " << describe(killed)
              << " when killed; " << describe(settled) << " after the next start\n";
}

TEST(CrashConsistency, PutBacksKilledAtRandomInstantsLeaveNoInfoFileWithoutItsItemAfterTheNextStart)
{
    if (const char *what = std::getenv(childVariable))
        runChild(what);

    std::mt19937 random(std::random_device{}());
    // Runs a full cleanup inside the parent, so the home has a filled Trash and log but no
    // "started" file yet; that mark still comes from the child alone.
    const auto cleanedHome = [](const TestHome &home) {
        makeProjects(home.home(), 50);
        SystemTrasher trasher(home.folders());
        CleanupPlan plan = planOf(home.home(), 50);
        const CleanupReport report =
            CleanupExecutor(trasher, logOf(home.home()), home.folders()).execute(plan, {home.dev()}, false);
        ASSERT_EQ(report.succeeded().size(), 50u);
    };
    std::chrono::microseconds whole{};
    {
        TestHome home;
        cleanedHome(home);
        whole = runKilled("putback", home.home(), std::nullopt);
        // After an undisturbed Put Back all 50 items must have left the Trash, otherwise the
        // measured time would not be that of a whole run.
        ASSERT_EQ(consistencyOf(home.home(), 50).inTrash, 0);
    }
    Consistency killed;
    Consistency settled;
    Rounds rounds(20);
    while (rounds.another()) {
        const unsigned kill = rounds.next();
        TestHome home;
        cleanedHome(home);
        std::uniform_int_distribution<long> instant(0, whole.count());
        runKilled("putback", home.home(), std::chrono::microseconds(instant(random)));
        killed += consistencyOf(home.home(), 50);

        // The kind must be the one runChild gave its journal, because each kind keeps its own
        // journal file.
        const MoveJournal::Settled done =
            MoveJournal(logOf(home.home()), MoveJournal::Kind::putBack).settle(foldersOf(home.home()));
        EXPECT_EQ(done.error, std::nullopt);
        const Consistency after = consistencyOf(home.home(), 50);
        EXPECT_EQ(after.orphans, 0) << "kill " << kill;
        // What is still in the Trash must keep the line of its cleanup, since Put Back works from
        // the log's records.
        EXPECT_EQ(after.unlogged, 0) << "kill " << kill;
        // Holds wherever the kill fell: with 20 of 50 items returned, 30 are missing from their
        // projects and 30 are in the Trash, which leaves 0.
        EXPECT_EQ(after.lost, 0) << "kill " << kill;
        settled += after;
    }
    std::cout << rounds.made() << " kills of a 50-item Put Back: " << describe(killed) << " when killed; "
              << describe(settled) << " after the next start\n";
}
