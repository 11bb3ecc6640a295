/*
 * Runs CleanupExecutor on real project folders in a temporary home and checks the report, the
 * disk, the Trash and the cleanup log after each run. A Workspace builds the items as a scan would
 * have recorded them, and a test then spoils an item, the Trash or the log before the run. Moves
 * go through SystemTrasher or through trashers defined here, which answer as scripted, refuse,
 * overlap or wait. Together the tests fix which results count as trashed, skipped, failed or
 * unconfirmed, and that trouble with one item or with the log leaves the other items' moves alone.
 */
#include "core/cleanup/CleanupExecutor.h"

#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/TrashMover.h"
#include "core/scan/Sizer.h"
#include "core/store/CleanupRecord.h"
#include "tests/support/FailureTexts.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace quarnel
{

// Readable failures.
void PrintTo(const CleanupOutcome::Status &status, std::ostream *out)
{
    // The number of the kind is the index here, so the names must stay in the order of the Kind
    // enumerators, and a new kind needs its name added.
    static const char *const kinds[] = {"trashed", "skipped", "failed", "wouldTrash"};
    *out << kinds[static_cast<int>(status.kind)];
    if (status.trashPath)
        *out << " " << *status.trashPath;
    if (status.violation)
        *out << " (" << description(*status.violation) << ")";
    if (!status.message.empty())
        *out << ": " << status.message;
}

} // namespace quarnel

namespace
{

using Kind = CleanupOutcome::Status::Kind;

// A temporary home with node projects in "<home>/dev" and the application's log inside its data folder.
struct Workspace {
    // Declared first because root and log are built from it, and members are initialised in the
    // order of their declaration.
    TestHome home;
    std::string root = home.dev();
    CleanupLog log{home.dataHome() + "/Quarnel/cleanup-log.jsonl"};

    std::string trash() const { return home.dataHome() + "/Trash"; }

    // A project with a node_modules folder, and that folder as the scan recorded it.
    CleanupItem project(const std::string &name, std::optional<std::int64_t> bytes = 4096) const
    {
        const std::string project = root + "/" + name;
        const std::string modules = project + "/node_modules";
        // The rule needs this marker next to node_modules. Removing it after the item was made
        // gives ruleNoLongerMatches, as the dry run test does.
        writeFile(project + "/package.json", "{}");
        makeDirs(modules + "/.bin");
        writeFile(modules + "/left-pad/index.js", "module.exports = 1;\n");
        Artifact artifact;
        artifact.path = modules;
        artifact.ruleID = "node.node_modules";
        artifact.markerDir = project;
        // The identity is read when the item is made and stands for what the scan saw. A test that
        // puts another folder at the path afterwards gets identityChanged.
        artifact.fileID = idOf(modules).value();
        // Without a byte count the size stays empty, as for an item the scan has not measured. A
        // given count is stored as it is and need not match the disk, which lets a test tell a
        // recorded size from a measured one.
        if (bytes)
            artifact.size = ArtifactSize{*bytes, 0, 3};
        return CleanupItem{artifact, project, root};
    }

    CleanupReport run(Trasher &trasher,
        const std::vector<CleanupItem> &items,
        bool dryRun = false,
        std::optional<CleanupLog> withLog = std::nullopt) const
    {
        // Leaving out withLog selects the log of the workspace, so this helper cannot ask for a
        // run without any log. Tests that want one call CleanupExecutor themselves with
        // std::nullopt.
        return CleanupExecutor(trasher, withLog ? withLog : log, home.folders())
            .execute(CleanupPlan{items}, {root}, dryRun);
    }

    std::vector<CleanupLogEntry> logged() const
    {
        // Checking for unreadable lines here means that each test reading the log also checks that
        // the run wrote it in a form that can be read back.
        const CleanupLog::Contents contents = log.read();
        EXPECT_EQ(contents.unreadableLines, 0);
        EXPECT_EQ(contents.readError, std::nullopt);
        return contents.entries;
    }
};

// A trasher whose answer the test decides; it records every path it was asked to move.
struct ScriptedTrasher final : Trasher {
    std::function<std::optional<std::string>(const std::string &)> answer;
    std::vector<std::string> calls;

    explicit ScriptedTrasher(std::function<std::optional<std::string>(const std::string &)> answer)
        : answer(std::move(answer))
    {
    }

    std::optional<std::string> trash(const std::string &path) override
    {
        // The path is recorded before the answer is asked for, so a call counts even when the
        // answer throws. The test of refused moves relies on that.
        calls.push_back(path);
        return answer(path);
    }
};

void expectMovedTo(const CleanupOutcome &outcome, const std::string &trashPath)
{
    EXPECT_EQ(outcome.status, CleanupOutcome::Status::trashed(trashPath)) << outcome.item.artifact.path;
    EXPECT_FALSE(outcome.unconfirmed);
    EXPECT_EQ(outcome.logError, std::nullopt);
    // A rename keeps device and inode, so an equal identity shows that the scanned folder itself
    // arrived in the Trash and not a copy or something else of that name.
    EXPECT_EQ(idOf(trashPath).value(), outcome.item.artifact.fileID);
    EXPECT_FALSE(exists(outcome.item.artifact.path));
}

// Builds the log line an item should give. The cleanup id stays unset, as it differs from run to
// run; a test has to clear it in the line it read before comparing. For an item without a size the
// test must put in the measured bytes itself.
CleanupLogEntry expectedEntry(const CleanupItem &item, std::optional<std::string> trashPath, Date date)
{
    CleanupLogEntry entry;
    entry.date = date;
    entry.originalPath = item.artifact.path;
    entry.trashPath = std::move(trashPath);
    entry.bytes = item.artifact.reclaimableBytes();
    entry.ruleID = item.artifact.ruleID;
    entry.projectPath = item.projectPath;
    entry.markerDir = item.artifact.markerDir;
    entry.fileID = item.artifact.fileID;
    return entry;
}

std::vector<std::string> paths(const std::vector<CleanupOutcome> &outcomes)
{
    std::vector<std::string> result;
    for (const CleanupOutcome &outcome : outcomes)
        result.push_back(outcome.item.artifact.path);
    return result;
}

} // namespace

TEST(CleanupExecutor, MovesEachItemToTheTrashAndLogsIt)
{
    Workspace w;
    const CleanupItem web = w.project("web", 5000);
    const CleanupItem api = w.project("api", std::nullopt);
    // Measured before the run, because afterwards the folder is no longer at this path.
    const std::int64_t apiBytes = Sizer::size(api.artifact.path).value().reclaimableBytes;
    SystemTrasher trasher(w.home.folders());

    // Rounded down to allow for a log date that holds whole seconds. A run begun at 100.7 may log
    // 100, which is below 100.7 but not below 100.
    const double before = std::floor(Date::now().secondsSince1970());
    const CleanupReport report = w.run(trasher, {web, api});
    const double after = Date::now().secondsSince1970();

    EXPECT_FALSE(report.dryRun);
    ASSERT_EQ(report.outcomes.size(), 2u);
    // The second node_modules finds its name taken in the Trash.
    expectMovedTo(report.outcomes[0], w.trash() + "/files/node_modules");
    expectMovedTo(report.outcomes[1], w.trash() + "/files/node_modules.2");
    EXPECT_EQ(report.outcomes[0].item, web);
    EXPECT_EQ(paths(report.succeeded()), paths(report.outcomes));
    EXPECT_TRUE(report.problems().empty());
    EXPECT_TRUE(report.logFailures().empty());
    EXPECT_TRUE(report.unconfirmedOutcomes().empty());
    EXPECT_EQ(report.reclaimedBytes(), 5000 + apiBytes); // the unsized item counts as measured before its move

    // The info files carry the names given in the Trash, number included.
    // "node_modules.2.trashinfo" comes first because "2" sorts before "t".
    EXPECT_EQ(entryNames(w.trash() + "/info"),
        (std::vector<std::string>{"node_modules.2.trashinfo", "node_modules.trashinfo"}));
    // The Path line must hold the original place in its encoded form, since this is what a file
    // manager restores from.
    EXPECT_NE(readFile(w.trash() + "/info/node_modules.2.trashinfo")
                  .find("Path=" + TrashMover::encodePath(api.artifact.path) + "\n"),
        std::string::npos);

    std::vector<CleanupLogEntry> entries = w.logged();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0].cleanupID);
    // The lines of one run share one id in the form of a UUID, which is how they can later be told
    // from those of another run.
    EXPECT_TRUE(std::regex_match(*entries[0].cleanupID, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
    EXPECT_EQ(entries[1].cleanupID, entries[0].cleanupID);
    for (CleanupLogEntry &entry : entries) {
        EXPECT_GE(entry.date.secondsSince1970(), before);
        EXPECT_LE(entry.date.secondsSince1970(), after);
        // The id is cleared after its own checks so that the comparisons below can cover the
        // remaining fields at once. The date is taken over from the line itself, its range having
        // been checked above.
        entry.cleanupID.reset();
    }
    EXPECT_EQ(entries[0], expectedEntry(web, w.trash() + "/files/node_modules", entries[0].date));
    CleanupLogEntry apiEntry = expectedEntry(api, w.trash() + "/files/node_modules.2", entries[1].date);
    // The item went into the run without a size, so its expected line would lack the bytes
    // measured before the move.
    apiEntry.bytes = apiBytes;
    EXPECT_EQ(entries[1], apiEntry);

    // Another run, another cleanup id.
    const CleanupItem cli = w.project("cli");
    const CleanupReport second = w.run(trasher, {cli});
    expectMovedTo(second.outcomes.at(0), w.trash() + "/files/node_modules.3");
    const std::vector<CleanupLogEntry> all = w.logged();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[2].cleanupID, all[0].cleanupID);
    EXPECT_TRUE(all[2].cleanupID);
}

TEST(CleanupExecutor, ItemNotSizedYetIsMeasuredJustBeforeItMoves)
{
    Workspace w;
    const CleanupItem sized = w.project("web", 5000);
    const CleanupItem unsized = w.project("api", std::nullopt);
    // The sized item now takes at least 200,000 bytes on disk but is still recorded with 5000. The
    // two figures lie so far apart that the log shows which one was used.
    writeFileOfSize(sized.artifact.path + "/big.bin", 200000);
    writeFileOfSize(unsized.artifact.path + "/big.bin", 200000);
    const Sizer::Measurement measured = Sizer::size(unsized.artifact.path).value();
    ASSERT_GE(measured.reclaimableBytes, 200000);
    SystemTrasher trasher(w.home.folders());

    const CleanupReport report = w.run(trasher, {sized, unsized});
    ASSERT_EQ(report.outcomes.size(), 2u);
    expectMovedTo(report.outcomes[0], w.trash() + "/files/node_modules");
    expectMovedTo(report.outcomes[1], w.trash() + "/files/node_modules.2");
    // A size the scan found is what was shown and is what is logged; only a missing one is measured.
    const std::vector<CleanupLogEntry> entries = w.logged();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bytes, 5000);
    EXPECT_EQ(entries[1].bytes, measured.reclaimableBytes);
    // The report counts the same bytes as the log, so the result shows what was reclaimed.
    EXPECT_EQ(report.outcomes[0].item.artifact.reclaimableBytes(), 5000);
    // The outcome holds its own copy of the item with the measured size filled in; the item that
    // was passed to the run had none.
    ASSERT_TRUE(report.outcomes[1].item.artifact.size);
    EXPECT_EQ(report.outcomes[1].item.artifact.size->reclaimableBytes, measured.reclaimableBytes);

    // A dry run measures nothing and logs nothing.
    const CleanupItem later = w.project("cli", std::nullopt);
    EXPECT_EQ(w.run(trasher, {later}, true).outcomes.at(0).status, CleanupOutcome::Status::wouldTrash());
    EXPECT_EQ(w.logged().size(), 2u);
}

TEST(CleanupExecutor, DryRunChecksEveryItemAndMovesNothing)
{
    Workspace w;
    const CleanupItem web = w.project("web", 100);
    const CleanupItem api = w.project("api", 20);
    const CleanupItem cli = w.project("cli", 3);
    // The marker disappears after the item was recorded, so the check made during the run has to
    // notice it, in a dry run as well.
    ASSERT_EQ(unlink((api.projectPath + "/package.json").c_str()), 0);
    // An exception from a trasher turns into a failed outcome, so a move in a dry run would show
    // both in the statuses and in the recorded calls.
    ScriptedTrasher trasher([](const std::string &) -> std::optional<std::string> {
        throw std::logic_error("a dry run moved something");
    });

    const CleanupReport report = w.run(trasher, {web, api, cli}, true);
    EXPECT_TRUE(report.dryRun);
    ASSERT_EQ(report.outcomes.size(), 3u);
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::wouldTrash());
    EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::skipped(SafetyViolation::ruleNoLongerMatches));
    EXPECT_EQ(report.outcomes[2].status, CleanupOutcome::Status::wouldTrash());
    EXPECT_EQ(paths(report.succeeded()), (std::vector<std::string>{web.artifact.path, cli.artifact.path}));
    EXPECT_EQ(paths(report.problems()), std::vector<std::string>{api.artifact.path});
    // 100 + 3: the skipped item's 20 bytes are left out, while items that would be trashed count.
    EXPECT_EQ(report.reclaimedBytes(), 103);

    EXPECT_TRUE(trasher.calls.empty());
    for (const CleanupItem &item : {web, api, cli})
        EXPECT_EQ(idOf(item.artifact.path).value(), item.artifact.fileID);
    // A dry run must not even prepare the Trash folders or create the log file.
    EXPECT_FALSE(exists(w.trash()));
    EXPECT_FALSE(exists(w.log.fileURL));

    // A dry run with the real trasher leaves the disk alone just the same.
    SystemTrasher system(w.home.folders());
    EXPECT_EQ(w.run(system, {web, cli}, true).succeeded().size(), 2u);
    EXPECT_FALSE(exists(w.trash()));
    EXPECT_FALSE(exists(w.log.fileURL));
}

TEST(CleanupExecutor, OneFailureNeverStopsTheRun)
{
    Workspace w;
    const CleanupItem gone = w.project("gone");
    const CleanupItem locked = w.project("locked");
    const CleanupItem inLockedFolder = w.project("frozen");
    const CleanupItem replaced = w.project("replaced");
    const CleanupItem fine = w.project("fine", 777);
    // Each item but the last is spoiled in its own way: one is gone, one is immutable itself, one
    // lies in an immutable folder and one has been exchanged. The sound item comes last, so it is
    // reached only if the run goes on after the four others.
    removeTree(gone.artifact.path);
    // The old folder is renamed instead of deleted. It keeps its inode in use, so the new folder
    // at the path cannot be given the same number and pass for the scanned one.
    ASSERT_EQ(std::rename(replaced.artifact.path.c_str(), (replaced.projectPath + "/old").c_str()), 0);
    makeDirs(replaced.artifact.path + "/.bin");
    // Setting the immutable attribute needs privileges and a file system that supports it.
    if (!setImmutable(locked.artifact.path, true) || !setImmutable(inLockedFolder.projectPath, true))
        GTEST_SKIP() << "chattr +i is not possible here";
    SystemTrasher trasher(w.home.folders());

    const CleanupReport report = w.run(trasher, {gone, locked, inLockedFolder, replaced, fine});
    ASSERT_EQ(report.outcomes.size(), 5u);
    EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::skipped(SafetyViolation::missing));
    EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::failed(lockedText));
    // Renaming changes the entries of the parent, so its attribute blocks the move although
    // node_modules itself is free. The text therefore has to name the parent, frozen, as the
    // folder to unlock.
    EXPECT_EQ(report.outcomes[2].status,
        CleanupOutcome::Status::failed(
            "Its folder is locked by its immutable attribute. Unlock frozen with sudo chattr -i, then try again."));
    EXPECT_EQ(report.outcomes[3].status, CleanupOutcome::Status::skipped(SafetyViolation::identityChanged));
    // The plain name without a number shows that the failed moves before it left no name taken in
    // the Trash.
    expectMovedTo(report.outcomes[4], w.trash() + "/files/node_modules");
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(report.outcomes[i].unconfirmed);
        EXPECT_EQ(report.outcomes[i].logError, std::nullopt);
    }
    EXPECT_EQ(paths(report.problems()),
        (std::vector<std::string>{
            gone.artifact.path, locked.artifact.path, inLockedFolder.artifact.path, replaced.artifact.path}));
    EXPECT_EQ(report.reclaimedBytes(), 777);

    // The failed moves left their items in place and nothing of theirs in the Trash.
    EXPECT_EQ(idOf(locked.artifact.path).value(), locked.artifact.fileID);
    EXPECT_EQ(idOf(inLockedFolder.artifact.path).value(), inLockedFolder.artifact.fileID);
    EXPECT_EQ(entryNames(w.trash() + "/files"), std::vector<std::string>{"node_modules"});
    EXPECT_EQ(entryNames(w.trash() + "/info"), std::vector<std::string>{"node_modules.trashinfo"});
    const std::vector<CleanupLogEntry> entries = w.logged();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].originalPath, fine.artifact.path);
}

TEST(CleanupExecutor, TrashThatCannotTakeTheItem)
{
    // Wraps a constant text in the same call shape as the messages that depend on the workspace,
    // whose paths are known only once a case has made its own.
    const auto fixed = [](std::string text) {
        return [text = std::move(text)](const Workspace &) {
            return text;
        };
    };
    // A Trash that is a link to `folder`, which the case then spoils.
    const auto linkTrashTo = [](const Workspace &w, const std::string &folder) {
        // The data folder has to exist before the link named Trash can be put into it.
        makeDirs(w.home.dataHome());
        makeSymlink(folder, w.trash());
    };
    const auto elsewhere = [](const Workspace &w) {
        // These messages name the place the link leads to after resolving, so the expected text is
        // built from the resolved path as well.
        return PathUtil::resolved(w.home / "elsewhere").value_or(w.home / "elsewhere");
    };

    const struct {
        std::string name;
        std::function<bool(const Workspace &)> breakTrash; // false when it cannot be done here
        std::function<std::string(const Workspace &)> message;
    } cases[] = {
        {"files folder locked",
            [](const Workspace &w) {
                makeDirs(w.trash() + "/files");
                return setImmutable(w.trash() + "/files", true);
            },
            fixed("The Trash folder can't be written: Operation not permitted")},
        {"info folder locked",
            [](const Workspace &w) {
                makeDirs(w.trash() + "/info");
                return setImmutable(w.trash() + "/info", true);
            },
            fixed("The Trash folder can't be written: Operation not permitted")},
        {"Trash is a file",
            [](const Workspace &w) {
                // A regular file where the Trash folder should be, so no folder can be made below
                // it.
                writeFile(w.trash(), "");
                return true;
            },
            fixed("The Trash folder can't be written: Not a directory")},
        {"files folder is a link",
            [](const Workspace &w) {
                // The link leads to a real folder that can be written, and the move is still
                // refused as "Not a directory": the files folder must not be a link, whatever it
                // points to.
                makeDirs(w.home / "elsewhere");
                makeDirs(w.trash() + "/info");
                makeSymlink(w.home / "elsewhere", w.trash() + "/files");
                return true;
            },
            fixed("The Trash folder can't be written: Not a directory")},
        {"Trash links to nothing",
            [&](const Workspace &w) {
                makeDirs(w.home / "elsewhere");
                linkTrashTo(w, w.home / "elsewhere/Trash");
                return true;
            },
            [](const Workspace &w) {
                // Nothing exists at the target, so the message shows the path as it is written in
                // the link.
                return "The Trash folder links to " + (w.home / "elsewhere/Trash") + ", which doesn't exist";
            }},
        {"Trash links to a folder everyone can write in",
            [&](const Workspace &w) {
                // Mode 01777 lets everybody add entries, and the sticky bit does not change that.
                // The link is otherwise sound, so this mode alone must lead to the refusal.
                makeDirs(w.home / "elsewhere");
                ::chmod((w.home / "elsewhere").c_str(), 01777);
                linkTrashTo(w, w.home / "elsewhere");
                return true;
            },
            [&](const Workspace &w) {
                return "The Trash folder links to " + elsewhere(w) + ", which other users can change";
            }},
        {"Trash links to a folder of another user",
            [&](const Workspace &w) {
                makeDirs(w.home / "elsewhere");
                linkTrashTo(w, w.home / "elsewhere");
                // Giving a folder away normally needs root, and when it fails the case is counted
                // as not possible. The second condition keeps out a run under that same user, for
                // whom the folder would not be foreign.
                return ::chown((w.home / "elsewhere").c_str(), 65534, 65534) == 0 && geteuid() != 65534;
            },
            [&](const Workspace &w) {
                return "The Trash folder links to " + elsewhere(w) + ", which belongs to another user";
            }},
    };

    // Cases that cannot be set up are collected and reported at the end. Skipping inside the loop
    // would return from the test and drop the cases after it.
    std::string notPossible;
    for (const auto &c : cases) {
        Workspace w;
        const CleanupItem web = w.project("web");
        const CleanupItem api = w.project("api");
        if (!c.breakTrash(w)) {
            notPossible += " " + c.name;
            continue;
        }
        SystemTrasher trasher(w.home.folders());
        const CleanupReport report = w.run(trasher, {web, api});
        ASSERT_EQ(report.outcomes.size(), 2u) << c.name;
        for (const CleanupOutcome &outcome : report.outcomes) {
            EXPECT_EQ(outcome.status, CleanupOutcome::Status::failed(c.message(w))) << c.name;
            EXPECT_EQ(idOf(outcome.item.artifact.path).value(), outcome.item.artifact.fileID) << c.name;
        }
        // Nothing may be left behind in either Trash folder. entryNames has to give an empty list
        // for a path that is no folder too, as in the case where the Trash is a file.
        EXPECT_TRUE(entryNames(w.trash() + "/info").empty()) << c.name;
        EXPECT_TRUE(entryNames(w.trash() + "/files").empty()) << c.name;
        EXPECT_TRUE(entryNames(w.home / "elsewhere").empty()) << c.name;
        // No item moved, so there is no line to write and the log file is not created.
        EXPECT_FALSE(exists(w.log.fileURL)) << c.name;
    }
    if (!notPossible.empty())
        GTEST_SKIP() << "chattr +i or chown is not possible here for:" << notPossible;
}

TEST(CleanupExecutor, FolderOfAnotherUserIsNotMoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create folders of other users";
    Workspace w;
    const CleanupItem web = w.project("web");
    // The project belongs to the user; its node_modules was made by root (as by "sudo npm install").
    for (const std::string &path : {web.projectPath, web.projectPath + "/package.json"})
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    // The Trash is handed to the same user as the project, parent folder first, so that the owner
    // of node_modules remains the one obstacle to the move.
    for (const std::string &folder : {w.trash(), w.trash() + "/files", w.trash() + "/info"}) {
        makeDirs(folder);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    // The code returned below is just a number, so the status text travels through this file. It
    // is created and given away beforehand because the user without privileges may be unable to
    // create files in a home made by root.
    const std::string answer = w.home / "answer";
    writeFile(answer, "");
    ASSERT_EQ(chown(answer.c_str(), 65534, 65534), 0);

    const std::optional<int> exitCode = runUnprivileged([&] {
        SystemTrasher trasher(w.home.folders());
        const CleanupReport report =
            CleanupExecutor(trasher, std::nullopt, w.home.folders()).execute(CleanupPlan{{web}}, {w.root}, false);
        FILE *out = std::fopen(answer.c_str(), "w");
        if (out == nullptr)
            return 3;
        std::fputs(report.outcomes.at(0).status.message.c_str(), out);
        std::fclose(out);
        // 0 is the expected failed status, 3 means the answer file could not be opened and 4 that
        // the item had some other status. The text written to the file is printed when the code is
        // wrong.
        return report.outcomes.at(0).status.kind == Kind::failed ? 0 : 4;
    });
    if (!exitCode)
        GTEST_SKIP() << "privileges cannot be dropped here";
    EXPECT_EQ(*exitCode, 0) << readFile(answer);
    EXPECT_EQ(readFile(answer), ownerText);
    EXPECT_EQ(idOf(web.artifact.path).value(), web.artifact.fileID);
    EXPECT_TRUE(entryNames(w.trash() + "/info").empty());
}

TEST(CleanupExecutor, LogThatCannotBeWrittenLeavesTheItemsTrashed)
{
    const struct {
        std::string name;
        std::function<bool(const CleanupLog &)> breakLog; // false when it cannot be done here
    } cases[] = {
        {"read-only log file",
            [](const CleanupLog &log) {
                // The attribute needs an existing file to sit on, so an empty log is written
                // first.
                writeFile(log.fileURL, "");
                return setImmutable(log.fileURL, true);
            }},
        {"folder in place of the log",
            [](const CleanupLog &log) {
                makeDirs(log.fileURL);
                return true;
            }},
        {"link in place of the log",
            [](const CleanupLog &log) {
                // The target of the link is an ordinary file that could be written, so a refusal
                // can come only from the log being a link.
                writeFile(log.fileURL + ".real", "");
                makeSymlink(log.fileURL + ".real", log.fileURL);
                return true;
            }},
    };

    std::string notPossible;
    for (const auto &c : cases) {
        Workspace w;
        const CleanupItem web = w.project("web", 10);
        const CleanupItem api = w.project("api", 20);
        if (!c.breakLog(w.log)) {
            notPossible += " " + c.name;
            continue;
        }
        // What the log itself reports for this breakage.
        std::string expected;
        // The broken log is asked directly for its error, so the expected text follows the system
        // instead of being fixed here. If the line were accepted, the case would no longer test a
        // failing log, hence the explicit failure.
        try {
            w.log.append({expectedEntry(web, std::nullopt, Date::now())});
            ADD_FAILURE() << c.name << ": the log took the line";
        } catch (const std::system_error &error) {
            expected = errorDescription(error.code().value());
        }

        SystemTrasher trasher(w.home.folders());
        const CleanupReport report = w.run(trasher, {web, api});
        ASSERT_EQ(report.outcomes.size(), 2u) << c.name;
        // The moves stand and keep their trashed status. The trouble with the log is reported
        // beside it in logError, because the items are in the Trash whether or not a line says so.
        EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::trashed(w.trash() + "/files/node_modules"));
        EXPECT_EQ(report.outcomes[1].status, CleanupOutcome::Status::trashed(w.trash() + "/files/node_modules.2"));
        for (const CleanupOutcome &outcome : report.outcomes) {
            EXPECT_EQ(outcome.logError, expected) << c.name;
            EXPECT_FALSE(outcome.unconfirmed) << c.name;
            EXPECT_EQ(idOf(*outcome.status.trashPath).value(), outcome.item.artifact.fileID) << c.name;
        }
        EXPECT_EQ(paths(report.logFailures()), paths(report.outcomes)) << c.name;
        EXPECT_EQ(report.succeeded().size(), 2u) << c.name;
        // 10 + 20: bytes count as reclaimed even when their lines could not be written.
        EXPECT_EQ(report.reclaimedBytes(), 30) << c.name;
    }
    if (!notPossible.empty())
        GTEST_SKIP() << "chattr +i is not possible here for:" << notPossible;
}

TEST(CleanupExecutor, WithoutALogNothingIsRecorded)
{
    Workspace w;
    const CleanupItem web = w.project("web");
    SystemTrasher trasher(w.home.folders());
    const CleanupReport report =
        CleanupExecutor(trasher, std::nullopt, w.home.folders()).execute(CleanupPlan{{web}}, {w.root}, false);
    ASSERT_EQ(report.outcomes.size(), 1u);
    expectMovedTo(report.outcomes[0], w.trash() + "/files/node_modules");
    // Not even the folder that would hold the log is created.
    EXPECT_FALSE(exists(PathUtil::parent(w.log.fileURL)));
}

TEST(CleanupExecutor, MovesOverlapAndEachItemIsLoggedAsItsOwnLooksEnd)
{
    // A trasher whose moves really rename the item and then stay under way for a while, as the Trash's looks for a
    // mount do; one of them goes back, as a move that found a mount does. Its events say what overlapped. Moves are
    // begun on the run's thread and finished on its settling thread.
    struct Event {
        std::string what;
        std::size_t item = 0;
    };

    struct OverlappingTrasher final : Trasher {
        const Workspace &w;
        // Plan and goesBack are filled in before the run and then only read. The events and both
        // counters are changed when a move starts and when it finishes, which happens on different
        // threads, so those changes are made under the mutex.
        std::vector<std::string> plan;
        std::string goesBack;
        std::mutex mutex;
        std::vector<Event> events;
        std::size_t underway = 0;
        std::size_t mostUnderway = 0;

        explicit OverlappingTrasher(const Workspace &workspace)
            : w(workspace)
        {
        }

        // The run has to hand over items it has checked through startChecked. A call to this
        // function would show up as a failed outcome.
        std::optional<std::string> trash(const std::string &) override { throw std::logic_error("unchecked move"); }

        std::unique_ptr<PendingMove> startChecked(const TrashMover::CheckedItem &item) override
        {
            struct Move final : PendingMove {
                OverlappingTrasher &trasher;
                std::size_t index;
                std::string from, to;
                // Each move stays under way for at least 30 ms after it was created, which gives
                // the run time to start others meanwhile.
                Clock::time_point due = Clock::now() + std::chrono::milliseconds(30);

                Move(OverlappingTrasher &trasher, std::size_t index, std::string from, std::string to)
                    : trasher(trasher)
                    , index(index)
                    , from(std::move(from))
                    , to(std::move(to))
                {
                }

                std::optional<Clock::time_point> nextStep() const override
                {
                    // As long as the time has not come, the run is told when to look again. No
                    // value means that nothing is left to wait for and the move can be finished.
                    return Clock::now() < due ? std::optional(due) : std::nullopt;
                }

                // Nothing to do in between: this move consists of waiting alone.
                void step(Clock::time_point) override { }

                std::optional<std::string> finish() override
                {
                    // The run may ask for the end early, so the wait is completed here and no
                    // "end" is recorded before its time. The lock is taken only afterwards; held
                    // during the sleep, it would keep other moves from starting and hide the
                    // overlap.
                    std::this_thread::sleep_until(due);
                    {
                        const std::lock_guard lock(trasher.mutex);
                        --trasher.underway;
                        trasher.events.push_back({"end", index});
                    }
                    if (from == trasher.goesBack) {
                        // The item is put back first and the exception raised after that, so
                        // whoever handles it finds the folder at its old path. ItemChanged leads
                        // to a skipped outcome with its violation, not to a failed one.
                        EXPECT_EQ(::rename(to.c_str(), from.c_str()), 0);
                        throw TrashMover::ItemChanged(SafetyViolation::containsMountPoint, from);
                    }
                    return to;
                }
            };

            // The position in the plan names the folder under "moved", so the loop over the
            // outcomes can work out each expected path from its own index.
            const auto index = static_cast<std::size_t>(std::ranges::find(plan, item.path) - plan.begin());
            const std::string to = w.home.home() + "/moved/" + std::to_string(index);
            makeDirs(PathUtil::parent(to));
            // The rename happens at the start of the move: from here on the item is gone from its
            // project, although the move is still under way.
            EXPECT_EQ(::rename(item.path.c_str(), to.c_str()), 0) << item.path;
            const std::lock_guard lock(mutex);
            events.push_back({"start", index});
            // The counter is raised before the comparison so that the peak includes the move just
            // started.
            mostUnderway = std::max(mostUnderway, ++underway);
            return std::make_unique<Move>(*this, index, item.path, to);
        }
    };

    Workspace w;
    std::vector<CleanupItem> items;
    // Thirteen projects and the nested one make 14 items. The insertion at index 4 puts it right
    // behind p3 at index 3 and shifts p4 and the later ones up by one. Making it adds to the
    // node_modules of p3 but leaves that folder's inode as recorded.
    for (int i = 0; i < 13; ++i)
        items.push_back(w.project("p" + std::to_string(i)));
    // Next, a project inside the node_modules of p3, whose move goes back: it must be judged once p3 is back.
    items.insert(items.begin() + 4, w.project("p3/node_modules/pkg"));
    OverlappingTrasher trasher(w);
    // Filled after the insertion, so that the positions match those in items and in the report.
    for (const CleanupItem &item : items)
        trasher.plan.push_back(item.artifact.path);
    trasher.goesBack = items[3].artifact.path;

    const CleanupReport report = w.run(trasher, items);

    ASSERT_EQ(report.outcomes.size(), items.size());
    // The outcomes keep the order of the plan, although moves overlap and may end in another
    // order.
    EXPECT_EQ(paths(report.outcomes), trasher.plan);
    std::vector<std::string> logged;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CleanupOutcome &outcome = report.outcomes[i];
        // The move that went back is skipped for its mount point and gets no line in the log.
        if (i == 3) {
            EXPECT_EQ(outcome.status, CleanupOutcome::Status::skipped(SafetyViolation::containsMountPoint));
            continue;
        }
        EXPECT_EQ(outcome.status, CleanupOutcome::Status::trashed(w.home.home() + "/moved/" + std::to_string(i)))
            << outcome.item.artifact.path;
        logged.push_back(items[i].artifact.path);
    }
    std::vector<std::string> loggedPaths;
    for (const CleanupLogEntry &entry : w.logged())
        loggedPaths.push_back(entry.originalPath);
    // Both lists are sorted because this check is about which items were logged, not in which
    // order their moves ended.
    std::ranges::sort(logged);
    std::ranges::sort(loggedPaths);
    EXPECT_EQ(loggedPaths, logged);

    // Moves overlapped, never more than the bound (how many at once depends on the machine's pace: a slow one, as under
    // the sanitizers, ends moves before the bound is reached), and the nested item waited for the one holding it.
    EXPECT_GE(trasher.mostUnderway, 2u);
    EXPECT_LE(trasher.mostUnderway, CleanupExecutor::movesUnderway);
    const auto indexOf = [&](const std::string &what, std::size_t item) {
        return static_cast<std::size_t>(std::ranges::find_if(trasher.events, [&](const Event &event) {
            return event.what == what && event.item == item;
        }) - trasher.events.begin());
    };
    // Each started move was also finished, the one that went back included, so there are 14 ends.
    EXPECT_EQ(std::ranges::count(trasher.events, std::string("end"), &Event::what), std::ptrdiff_t(items.size()));
    // While p3 is away the nested project does not exist at its path. It can end up trashed, as
    // checked above, only if it is judged after p3 has been put back.
    EXPECT_GT(indexOf("start", 4), indexOf("end", 3))
        << "the nested item moved while the one holding it was still under way";
}

TEST(CleanupExecutor, AMovedItemsLineNeverWaitsForTheNextItem)
{
    // The next item's start stands for checks that hang on a share that stopped answering: it goes on only once the
    // line of the item before is in the log, or after a bound that a run holding that line back runs into.
    struct WaitingTrasher final : Trasher {
        const Workspace &w;
        // Does the actual moving, so the lines waited for belong to items that really reached the
        // Trash.
        SystemTrasher real;
        std::size_t started = 0;
        std::vector<bool> lineWasThere;

        explicit WaitingTrasher(const Workspace &workspace)
            : w(workspace)
            , real(workspace.home.folders())
        {
        }

        std::optional<std::string> trash(const std::string &) override { throw std::logic_error("unchecked move"); }

        std::unique_ptr<PendingMove> startChecked(const TrashMover::CheckedItem &item) override
        {
            // The first item has no line before it to wait for. After the increment, started - 1
            // is the number of items before this one: the third start finds started at 3 and waits
            // for two lines.
            if (started++ > 0) {
                // Without a deadline a run that writes the line only after the next start would
                // hang here. With it, such a run goes on after five seconds and leaves a false in
                // lineWasThere.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (w.log.read().entries.size() < started - 1 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                lineWasThere.push_back(w.log.read().entries.size() >= started - 1);
            }
            return real.startChecked(item);
        }
    };

    Workspace w;
    const std::vector<CleanupItem> items{w.project("a"), w.project("b"), w.project("c")};
    WaitingTrasher trasher(w);
    const CleanupReport report = w.run(trasher, items);

    ASSERT_EQ(report.succeeded().size(), 3u);
    // Two answers for three items, since the first start does not wait.
    EXPECT_EQ(trasher.lineWasThere, (std::vector<bool>{true, true}));
    EXPECT_EQ(w.logged().size(), 3u);
    EXPECT_FALSE(exists(w.home.dataHome() + "/Quarnel/cleanup-journal.jsonl")) << "a run that ended leaves no journal";
}

TEST(CleanupExecutor, TrashPathsThatConfirmNothing)
{
    // Each trasher really moves the item out of its project (into "<home>/moved") and then answers as scripted.
    const struct {
        std::string name;
        std::function<std::optional<std::string>(const Workspace &, const std::string &moved)> answer;
        std::optional<std::string> reported; // the outcome's Trash path; also the log line's
    } cases[] = {
        {"no path",
            [](const Workspace &, const std::string &) {
                return std::nullopt;
            },
            std::nullopt},
        {"a relative path",
            [](const Workspace &, const std::string &) {
                return "files/node_modules";
            },
            std::nullopt},
        {"an empty path",
            [](const Workspace &, const std::string &) {
                return "";
            },
            std::nullopt},
        {"an absolute path where nothing is",
            [](const Workspace &w, const std::string &) {
                // The item lies in "<home>/moved" instead, so the path has the right form but
                // leads to nothing.
                return w.trash() + "/files/node_modules";
            },
            "TRASH/files/node_modules"},
    };

    for (const auto &c : cases) {
        Workspace w;
        const CleanupItem web = w.project("web");
        const std::string moved = w.home / "moved";
        ScriptedTrasher trasher([&](const std::string &path) {
            EXPECT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
            return c.answer(w, moved);
        });
        // TRASH stands for the Trash folder of the case's own workspace, which does not exist yet
        // when the table is built. substr(5) drops these five letters and keeps
        // "/files/node_modules".
        std::optional<std::string> reported = c.reported;
        if (reported && reported->starts_with("TRASH"))
            reported = w.trash() + reported->substr(5);

        const CleanupReport report = w.run(trasher, {web});
        ASSERT_EQ(report.outcomes.size(), 1u) << c.name;
        const CleanupOutcome &outcome = report.outcomes[0];
        // The item has left its project, so it still counts as trashed and as succeeded;
        // unconfirmed says that it was not found where the trasher claimed. A relative or empty
        // answer is dropped, while an absolute one is kept even though nothing is there.
        EXPECT_EQ(outcome.status, CleanupOutcome::Status::trashed(reported)) << c.name;
        EXPECT_TRUE(outcome.unconfirmed) << c.name;
        EXPECT_EQ(outcome.logError, std::nullopt) << c.name;
        EXPECT_EQ(paths(report.unconfirmedOutcomes()), std::vector<std::string>{web.artifact.path}) << c.name;
        EXPECT_EQ(paths(report.succeeded()), std::vector<std::string>{web.artifact.path}) << c.name;
        EXPECT_EQ(trasher.calls, std::vector<std::string>{web.artifact.path}) << c.name;

        const std::vector<CleanupLogEntry> entries = w.logged();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].trashPath, reported) << c.name;
        EXPECT_EQ(entries[0].originalPath, web.artifact.path) << c.name;
        EXPECT_EQ(entries[0].fileID, web.artifact.fileID) << c.name;
    }
}

TEST(CleanupExecutor, SomethingElseInTheTrashIsAFailure)
{
    const std::string message =
        "Something other than the scanned folder was moved to the Trash, because a folder on its path changed during "
        "the cleanup. Find node_modules.2 in the Trash and use Restore in your file manager to return it.";

    const struct {
        std::string name;
        std::function<void(const std::string &moved, const std::string &answer)> place;
    } cases[] = {
        {"another folder at the path",
            [](const std::string &, const std::string &answer) {
                makeDirs(answer);
            }},
        {"a link to the moved folder at the path",
            [](const std::string &moved, const std::string &answer) {
                // The link leads to the right folder, yet it is a link with an identity of its
                // own. The check must look at what lies at the path itself and not follow it.
                makeSymlink(moved, answer);
            }},
    };

    for (const auto &c : cases) {
        Workspace w;
        const CleanupItem web = w.project("web");
        const CleanupItem api = w.project("api", 50);
        const std::string moved = w.home / "moved";
        // The name ends in ".2" although the item is called node_modules. The message asks the
        // user to find node_modules.2, so it has to take the name from the trasher's answer.
        const std::string answer = w.trash() + "/files/node_modules.2";
        bool first = true;
        ScriptedTrasher trasher([&](const std::string &path) -> std::optional<std::string> {
            // Only the first item gets the scripted answer. The second goes through the real
            // Trash, which shows that the run continues normally.
            if (!first)
                return SystemTrasher(w.home.folders()).trash(path);
            first = false;
            EXPECT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
            makeDirs(PathUtil::parent(answer));
            c.place(moved, answer);
            return answer;
        });

        const CleanupReport report = w.run(trasher, {web, api});
        ASSERT_EQ(report.outcomes.size(), 2u) << c.name;
        EXPECT_EQ(report.outcomes[0].status, CleanupOutcome::Status::failed(message)) << c.name;
        // Unlike a path where nothing is found, a wrong object at the path settles the matter:
        // this is a failure and not an unconfirmed success.
        EXPECT_FALSE(report.outcomes[0].unconfirmed) << c.name;
        EXPECT_EQ(report.outcomes[0].logError, std::nullopt) << c.name;
        EXPECT_EQ(paths(report.problems()), std::vector<std::string>{web.artifact.path}) << c.name;
        EXPECT_EQ(paths(report.succeeded()), std::vector<std::string>{api.artifact.path}) << c.name;
        EXPECT_EQ(report.reclaimedBytes(), 50) << c.name;

        // What reached the Trash is logged as what it is, so History lists it and finds it there.
        const std::vector<CleanupLogEntry> entries = w.logged();
        ASSERT_EQ(entries.size(), 2u) << c.name;
        EXPECT_EQ(entries[0].originalPath, web.artifact.path) << c.name;
        EXPECT_EQ(entries[0].trashPath, answer) << c.name;
        // The line holds the identity and bytes of what lies in the Trash, not those of the
        // scanned item. With the scanned identity, History could not match the line to the object.
        EXPECT_EQ(entries[0].fileID, idOf(answer).value()) << c.name;
        EXPECT_NE(entries[0].fileID, web.artifact.fileID) << c.name;
        EXPECT_EQ(entries[0].bytes, allocatedBytes(answer)) << c.name;
        EXPECT_EQ(entries[0].projectPath, web.projectPath) << c.name;
        EXPECT_EQ(entries[1].originalPath, api.artifact.path) << c.name;
        const std::vector<CleanupRecord> records = CleanupLog::records(entries);
        ASSERT_EQ(records.size(), 2u) << c.name;
        // CleanupLog::records puts later lines first, so the item logged first is at index 1 here.
        EXPECT_EQ(records[1].entry.originalPath, web.artifact.path) << c.name;
        EXPECT_EQ(records[1].state(), CleanupRecord::State::inTrash) << c.name;
    }
}

TEST(CleanupExecutor, RefusedMovesBecomeFailures)
{
    const struct {
        std::string name;
        // Raises what the trasher throws. The three cases are an error with a code, whose text is
        // used without the "trash" prefix, an exception with its own text, and a thrown number,
        // which carries no text and needs a fixed sentence.
        std::function<void()> raise;
        std::string message;
    } cases[] = {
        {"a system error",
            [] {
                throw std::system_error(ENOSPC, std::generic_category(), "trash");
            },
            errorDescription(ENOSPC)},
        {"another exception",
            [] {
                throw std::runtime_error("the file manager said no");
            },
            "the file manager said no"},
        {"something that is no exception",
            [] {
                throw 42;
            },
            "The item could not be moved to the Trash."},
    };

    for (const auto &c : cases) {
        Workspace w;
        const CleanupItem web = w.project("web");
        const CleanupItem api = w.project("api");
        ScriptedTrasher trasher([&](const std::string &) -> std::optional<std::string> {
            c.raise();
            return std::nullopt;
        });
        const CleanupReport report = w.run(trasher, {web, api});
        ASSERT_EQ(report.outcomes.size(), 2u) << c.name;
        for (const CleanupOutcome &outcome : report.outcomes) {
            EXPECT_EQ(outcome.status, CleanupOutcome::Status::failed(c.message)) << c.name;
            EXPECT_EQ(idOf(outcome.item.artifact.path).value(), outcome.item.artifact.fileID) << c.name;
        }
        // Both items were tried, so the first refusal did not end the run.
        EXPECT_EQ(trasher.calls.size(), 2u) << c.name;
        EXPECT_FALSE(exists(w.log.fileURL)) << c.name;
    }
}

TEST(CleanupExecutor, EmptyPlanAndItemsTheGuardRefuses)
{
    Workspace w;
    ScriptedTrasher trasher([](const std::string &) -> std::optional<std::string> {
        throw std::logic_error("nothing may be moved");
    });
    // An empty plan is valid in both modes and gives an empty report that still says which mode it
    // was.
    for (bool dryRun : {false, true}) {
        const CleanupReport report = w.run(trasher, {}, dryRun);
        EXPECT_EQ(report.dryRun, dryRun);
        EXPECT_TRUE(report.outcomes.empty());
        EXPECT_EQ(report.reclaimedBytes(), 0);
    }

    // Paths that no longer exist and a scan location that vanished: skipped, with their texts, nothing moved.
    const CleanupItem web = w.project("web");
    CleanupItem renamed = w.project("api");
    // Nothing was ever created under this name, so the item looks like one whose folder
    // disappeared after the scan.
    renamed.artifact.path = renamed.projectPath + "/node_modules.old";
    CleanupItem unknown = w.project("cli");
    unknown.artifact.ruleID = "node.bower_components";
    const CleanupReport report = CleanupExecutor(trasher, w.log, w.home.folders())
                                     .execute(CleanupPlan{{web, renamed, unknown}}, {w.home / "gone"}, false);
    ASSERT_EQ(report.outcomes.size(), 3u);
    // The location passed to this run is "gone", so none of the three items lies inside it. Still,
    // just the first is refused for that: a missing path and an unknown rule are reported ahead of
    // the location.
    EXPECT_EQ(description(*report.outcomes[0].status.violation), "Is not inside a scan location");
    EXPECT_EQ(description(*report.outcomes[1].status.violation), "No longer exists");
    EXPECT_EQ(description(*report.outcomes[2].status.violation), "Unknown cleanup rule");
    for (const CleanupOutcome &outcome : report.outcomes)
        EXPECT_EQ(outcome.status.kind, Kind::skipped);
    EXPECT_TRUE(trasher.calls.empty());
    EXPECT_FALSE(exists(w.log.fileURL));
}

TEST(CleanupReport, DerivedListsFollowOutcomeOrder)
{
    // Builds an outcome from values alone, without touching the disk. Without bytes the size stays
    // empty, and such an item adds 0 to the total.
    auto outcome = [](std::string path, std::optional<std::int64_t> bytes, CleanupOutcome::Status status) {
        CleanupOutcome result;
        result.item.artifact.path = std::move(path);
        if (bytes)
            result.item.artifact.size = ArtifactSize{*bytes, 1, 1};
        result.status = std::move(status);
        return result;
    };
    CleanupReport report;
    report.outcomes = {
        outcome("/p/a", 1, CleanupOutcome::Status::skipped(SafetyViolation::missing)),
        outcome("/p/b", 20, CleanupOutcome::Status::trashed("/t/b")),
        outcome("/p/c", 300, CleanupOutcome::Status::failed("no")),
        outcome("/p/d", std::nullopt, CleanupOutcome::Status::trashed(std::nullopt)),
        outcome("/p/e", 4000, CleanupOutcome::Status::wouldTrash()),
        outcome("/p/f", 50000, CleanupOutcome::Status::trashed("/t/f")),
    };
    // The item without a size or Trash path is also given both flags, so it has to appear in three
    // of the lists at once.
    report.outcomes[3].unconfirmed = true;
    report.outcomes[3].logError = "Read-only file system";
    report.outcomes[5].logError = "No space left on device";

    using Paths = std::vector<std::string>;
    // An item that would be trashed counts as succeeded next to the trashed ones; skipped and
    // failed items are the problems. A log error alone does not make an item a problem.
    EXPECT_EQ(paths(report.succeeded()), (Paths{"/p/b", "/p/d", "/p/e", "/p/f"}));
    EXPECT_EQ(paths(report.problems()), (Paths{"/p/a", "/p/c"}));
    EXPECT_EQ(paths(report.logFailures()), (Paths{"/p/d", "/p/f"}));
    EXPECT_EQ(paths(report.unconfirmedOutcomes()), Paths{"/p/d"});
    // 20 + 0 + 4000 + 50,000. Each size has a decimal place of its own, so a wrongly counted item
    // can be read from the digits: the skipped one would add 1, the failed one 300.
    EXPECT_EQ(report.reclaimedBytes(), 54020);
    // The lists hold whole outcomes, with the log error and the unconfirmed flag, and not just
    // their paths.
    EXPECT_EQ(report.succeeded()[1], report.outcomes[3]);
}
