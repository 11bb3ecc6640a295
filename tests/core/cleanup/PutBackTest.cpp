/*
 * Moves small artifact folders into the Trash of a temporary home, disturbs the Trash, the
 * original place or the log record, and checks what a put-back makes of it. The usual path runs
 * from makeArtifactFolder through trashed, which yields the record, to PutBack::putBack, and ends
 * with comparing tree, identity and info file. Tree and identity have to be taken before the move,
 * because nothing is left at the path afterwards. A put-back must either bring back the very
 * folder that was logged or leave the Trash entry alone. The last two tests need no disk: they pin
 * the reason texts and the reading of info files.
 */
#include "core/cleanup/PutBack.h"

#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/TrashMover.h"
#include "tests/support/EntrySwapper.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;
using Status = PutBack::Outcome::Status;

namespace
{

// A small artifact with nested folders, an empty folder, a link and unusual modes.
std::string makeArtifactFolder(const std::string &project, const std::string &name)
{
    // Nothing creates the project folder first: writeFile is relied on to make the parent folders,
    // so callers can pass a project path that doesn't exist yet.
    const std::string item = project + "/" + name;
    writeFile(item + "/pkg/index.js", "module.exports = 1;\n");
    // The length is given because the data starts with a NUL byte, where a plain C string would
    // end: 3 control bytes and the 6 letters of "binary" make 9.
    writeFile(item + "/pkg/lib/deep/data.bin", std::string("\0\1\2binary", 9));
    writeFile(item + "/.bin/tool", "#!/bin/sh\n");
    ::chmod((item + "/.bin/tool").c_str(), 0755);
    makeDirs(item + "/empty");
    // The target is relative to the link's own folder, .bin, so it leads to pkg/index.js inside
    // the same artifact and keeps doing so wherever the whole folder is moved.
    makeSymlink("../pkg/index.js", item + "/.bin/link");
    ::chmod((item + "/pkg").c_str(), 0750);
    return item;
}

// Builds a record by hand, so that a test can choose place and identity independently of a real
// move. Without an id the record carries no identity; byte count and rule are fixed fillers that
// these tests don't compare.
CleanupRecord recordOf(
    const std::string &original, const std::optional<std::string> &trashPath, std::optional<FileID> id = std::nullopt)
{
    CleanupLogEntry entry;
    entry.originalPath = original;
    entry.trashPath = trashPath;
    entry.fileID = id;
    entry.bytes = 1;
    entry.ruleID = "node.node_modules";
    return CleanupRecord("0:" + original, entry);
}

// Moves the item to the Trash as a cleanup does and returns the History record of the move.
CleanupRecord trashed(const TestHome &home, const std::string &item)
{
    // Read before the move, while the item is still at this path; value() throws if nothing is
    // there. The put-back is later judged by whether this same identity returns.
    const FileID id = idOf(item).value();
    // The place in the Trash is what the mover reports, not a path put together from the item's
    // name, so the record holds the name that was really used.
    const std::string moved = TrashMover::moveToTrash(item, home.folders());
    return recordOf(item, moved, id);
}

// Takes only the last component of the Trash path: ".../Trash/files/node_modules" gives
// ".../Trash/info/node_modules.trashinfo". The folder part is ignored, so the result lies in this
// home's own Trash even if the given path is spelled differently.
std::string infoFileOf(const TestHome &home, const std::string &trashPath)
{
    return home.dataHome() + "/Trash/info/" + PathUtil::lastComponent(trashPath) + ".trashinfo";
}

// What trash-cli lists of the home Trash, one original path per line.
std::string trashList()
{
    return run({"trash-list"}).output;
}

// trash-list prints the deletion time in front of the path, so a line counts if it ends in a space
// followed by the path. The space rules out longer paths: looking for "/web" doesn't match a line
// that ends in " /dev/web".
bool listsPath(const std::string &listing, const std::string &path)
{
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with(" " + path))
            return true;
    }
    return false;
}

} // namespace

// The full round trip. Equal tree descriptions show that the contents came back, equal identities
// that it is the same folder and not a copy of it.
TEST(PutBack, ReturnsTheItemAsItWasAndTheTrashClientsAgree)
{
    TestHome home;
    const std::string item = makeArtifactFolder(home.dev() + "/web app", "node_modules");
    const std::string before = describeTree(item);
    const CleanupRecord record = trashed(home, item);
    // Fatal, because without a real move the checks below would pass or fail for the wrong reason.
    ASSERT_TRUE(FileStat::isMissing(item));
    // Remembered rather than skipped on at once, so that the put-back is tested on machines
    // without trash-cli too.
    const bool haveTrashCli = haveProgram("trash-list");
    if (haveTrashCli) {
        EXPECT_TRUE(listsPath(trashList(), item)) << trashList();
    }

    const PutBack::Outcome outcome = PutBack::putBack(record, home.folders());
    // Comparing the whole outcome pins the path and the error number as well: success reports the
    // original path and error 0.
    EXPECT_EQ(outcome, (PutBack::Outcome{Status::restored, item, 0}));
    EXPECT_EQ(describeTree(item), before);
    EXPECT_EQ(idOf(item), record.entry.fileID);
    EXPECT_TRUE(FileStat::isMissing(*record.entry.trashPath));
    EXPECT_TRUE(FileStat::isMissing(infoFileOf(home, *record.entry.trashPath)));
    // The record is const and still names the old place in the Trash, so this state has to come
    // from what is on the disk now.
    EXPECT_EQ(record.state(), CleanupRecord::State::notInTrash);
    EXPECT_TRUE(PutBack::reasonText(outcome).empty());
    // The skip returns from the test, so it comes after the put-back itself has been checked; the
    // lines below run only where trash-cli is installed.
    if (!haveTrashCli)
        GTEST_SKIP() << "trash-cli is not installed (scripts/setup installs it)";
    EXPECT_FALSE(listsPath(trashList(), item)) << trashList();

    // A second Put Back finds nothing to do and touches nothing.
    EXPECT_EQ(PutBack::putBack(record, home.folders()).status, Status::notInTrash);
    EXPECT_EQ(describeTree(item), before);
}

TEST(PutBack, TheLoggedPlaceCountsByIdentityNotSpelling)
{
    TestHome home;
    const std::string item = makeArtifactFolder(home.dev() + "/web", "target");
    const std::string before = describeTree(item);
    CleanupRecord record = trashed(home, item);
    // The same files folder reached through a link: still that entry of the Trash.
    makeSymlink(home.dataHome() + "/Trash", home.dev() + "/trash-link");
    // Only the spelling of the place changes, for instance to "dev/trash-link/files/target"; the
    // logged identity stays. Comparing path strings with the Trash's files folder would reject
    // this record.
    record.entry.trashPath = home.dev() + "/trash-link/files/" + PathUtil::lastComponent(*record.entry.trashPath);

    EXPECT_EQ(PutBack::putBack(record, home.folders()).status, Status::restored);
    EXPECT_EQ(describeTree(item), before);
    // The info file has to go from the real info folder, although the record reached the entry
    // through the link.
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/info").empty());
}

TEST(PutBack, ReturnsWhatTrashCliTrashedUnderAnEncodedPath)
{
    if (!haveProgram("trash-put"))
        GTEST_SKIP() << "trash-cli is not installed (scripts/setup installs it)";
    TestHome home;
    // Spaces, a percent sign and a non-ASCII name: trash-cli percent-encodes them in its own way.
    const std::string item = makeArtifactFolder(home.dev() + "/Café 100% done", "build output");
    const std::string before = describeTree(item);
    // trash-put makes the move here, so trashed() can't supply the record. Identity before the
    // move and name after it are gathered separately and joined by recordOf.
    const FileID id = idOf(item).value();
    ASSERT_EQ(run({"trash-put", item}).exitCode, 0);
    ASSERT_TRUE(FileStat::isMissing(item));
    const std::string files = home.dataHome() + "/Trash/files";
    const std::vector<std::string> names = entryNames(files);
    // The home is new, so the single name in the files folder must belong to this item. The
    // assertion also guards names[0] below.
    ASSERT_EQ(names.size(), 1u);

    const CleanupRecord record = recordOf(item, files + "/" + names[0], id);
    EXPECT_EQ(PutBack::putBack(record, home.folders()).status, Status::restored);
    EXPECT_EQ(describeTree(item), before);
    EXPECT_FALSE(listsPath(trashList(), item)) << trashList();
    EXPECT_TRUE(entryNames(home.dataHome() + "/Trash/info").empty());
}

TEST(PutBack, AnItemTrashCliAlreadyRestoredIsLeftAlone)
{
    if (!haveProgram("trash-restore"))
        GTEST_SKIP() << "trash-cli is not installed (scripts/setup installs it)";
    TestHome home;
    const std::string item = makeArtifactFolder(home.dev() + "/api", "target");
    const CleanupRecord record = trashed(home, item);
    // trash-restore asks which entry to restore; the only one is number 0.
    const CommandResult restored = run({"sh", "-c", "echo 0 | trash-restore \"$1\"", "sh", item});
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    ASSERT_FALSE(FileStat::isMissing(item)) << restored.output;
    // Taken after trash-restore has finished: what must stay untouched is the folder as that tool
    // left it, not as it was before the cleanup.
    const std::string after = describeTree(item);
    EXPECT_EQ(record.state(), CleanupRecord::State::notInTrash);

    // Two things stand in the way here: the Trash entry is gone and the original path is occupied.
    // The expected status is notInTrash, not pathTaken, so the state of the entry decides.
    EXPECT_EQ(PutBack::putBack(record, home.folders()).status, Status::notInTrash);
    EXPECT_EQ(describeTree(item), after);
}

// Each case trashes a new artifact, spoils one thing through arrange and names the status
// expected. The loop below then applies the same demand to them: the put-back refuses with a
// reason, and the Trash still holds the entry and its info file.
TEST(PutBack, WhatCannotGoBackStaysInTheTrash)
{
    // The record is passed to arrange by reference, so a case can spoil the log instead of the
    // disk. The mounts go in a vector of the caller because a mount has to last beyond arrange,
    // until the put-back has been tried.
    struct Case {
        const char *name;
        // Spoils the Put Back of `record` (whose item came from `item`); returns false when that is impossible here.
        std::function<bool(
            const TestHome &, const std::string &item, CleanupRecord &record, std::vector<ScopedMount> &)>
            arrange;
        Status expected;
        // The errno expected in the outcome. It stays 0 for refusals decided by looking; only the
        // drive case, where the move itself fails, sets it.
        int error = 0;
    };

    const Case cases[] = {
        {"something is at the original path",
            [](const TestHome &, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                writeFile(item, "made again\n");
                return true;
            },
            Status::pathTaken},
        {"a dangling link is at the original path",
            [](const TestHome &, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                // A check that follows links would find nothing here and call the path free. The
                // link itself has to count as something that is there.
                makeSymlink("nowhere", item);
                return true;
            },
            Status::pathTaken},
        {"the project folder is gone",
            [](const TestHome &, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                removeTree(PathUtil::parent(item));
                return true;
            },
            Status::folderMissing},
        {"the project folder is a file now",
            [](const TestHome &, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                removeTree(PathUtil::parent(item));
                // The parent path exists but is no folder, so the item has nowhere to go. This
                // counts as folderMissing, the same as a parent that was deleted.
                writeFile(PathUtil::parent(item), "x");
                return true;
            },
            Status::folderMissing},
        {"the project folder is a link to another folder now",
            [](const TestHome &home, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                const std::string project = PathUtil::parent(item);
                makeDirs(home.home() + "/elsewhere");
                // The link is made only if the rename worked. If either call fails, the result is
                // false and the case is reported as skipped instead of being judged on a half-made
                // setup.
                return ::rename(project.c_str(), (home.home() + "/kept").c_str()) == 0
                    && ::symlink((home.home() + "/elsewhere").c_str(), project.c_str()) == 0;
            },
            Status::folderLinked},
        {"a folder higher up is a link to a copy of it now",
            [](const TestHome &home, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                // The copy has its own "web", so the item's parent path still resolves to a real
                // folder, and the link is two levels above the item. Looking at the parent alone
                // would not reveal it.
                makeDirs(home.home() + "/copy/web");
                return ::rename(home.dev().c_str(), (home.home() + "/kept").c_str()) == 0
                    && ::symlink((home.home() + "/copy").c_str(), home.dev().c_str()) == 0 && FileStat::isMissing(item);
            },
            Status::folderLinked},
        {"the project folder is a dangling link now",
            [](const TestHome &home, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &) {
                // The link leads nowhere, so the folder could also be called missing. The expected
                // answer is folderLinked: a link on the way is named as such whether or not its
                // target exists.
                const std::string project = PathUtil::parent(item);
                return ::rename(project.c_str(), (home.home() + "/kept").c_str()) == 0
                    && ::symlink((home.home() + "/nowhere").c_str(), project.c_str()) == 0;
            },
            Status::folderLinked},
        {"the info file names another path",
            [](const TestHome &home, const std::string &, CleanupRecord &record, std::vector<ScopedMount> &) {
                // The info file stays well-formed and keeps its name; only its Path disagrees with
                // the record. An entry counts as the logged one only if both name the same
                // original path.
                writeFile(infoFileOf(home, *record.entry.trashPath),
                    "[Trash Info]\nPath=" + home.dev() + "/elsewhere\nDeletionDate=2024-01-01T00:00:00\n");
                return true;
            },
            Status::notInTrash},
        {"the info file is gone",
            [](const TestHome &home, const std::string &, CleanupRecord &record, std::vector<ScopedMount> &) {
                return ::unlink(infoFileOf(home, *record.entry.trashPath).c_str()) == 0;
            },
            Status::notInTrash},
        {"another item took the Trash name",
            [](const TestHome &home, const std::string &, CleanupRecord &record, std::vector<ScopedMount> &) {
                // The logged folder is kept elsewhere, so that the new one cannot get its inode number.
                if (::rename(record.entry.trashPath->c_str(), (home.dev() + "/kept").c_str()) != 0)
                    return false;
                // Name and info file still fit the record, and only the identity of the new, empty
                // folder differs.
                makeDirs(*record.entry.trashPath);
                return true;
            },
            Status::notInTrash},
        {"the log names a place outside the Trash",
            [](const TestHome &home, const std::string &, CleanupRecord &record, std::vector<ScopedMount> &) {
                // The record agrees with itself, since the folder exists and the identity is its
                // own. Comparing identities alone would therefore let it through.
                const std::string outside = home.dev() + "/not-the-trash/node_modules";
                makeDirs(outside);
                record.entry.trashPath = outside;
                record.entry.fileID = idOf(outside);
                return true;
            },
            Status::notInTrash},
        {"a later move took the name",
            [](const TestHome &, const std::string &, CleanupRecord &record, std::vector<ScopedMount> &) {
                // The disk is left as it was, so the flag on the record has to be enough for a
                // refusal.
                record.nameTaken = true;
                return true;
            },
            Status::notInTrash},
        {"the place in the Trash is unknown",
            [](const TestHome &, const std::string &, CleanupRecord &record, std::vector<ScopedMount> &) {
                record.entry.trashPath.reset();
                return true;
            },
            Status::notInTrash},
        {"the project folder is on another drive now",
            [](const TestHome &, const std::string &item, CleanupRecord &, std::vector<ScopedMount> &mounts) {
                // An empty tmpfs over the project folder leaves the path free and the folder
                // present, but a rename from the Trash now crosses file systems and fails with
                // EXDEV. Where mounting isn't permitted, active() is false and the case is
                // skipped.
                mounts.push_back(ScopedMount::tmpfs(PathUtil::parent(item)));
                return mounts.back().active();
            },
            Status::failed,
            EXDEV},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        const std::string item = makeArtifactFolder(home.dev() + "/web", "node_modules");
        const std::string before = describeTree(item);
        CleanupRecord record = trashed(home, item);
        // Copied before arrange, which may replace the record's path or reset it. The checks at
        // the end have to look at the place where the item really went.
        const std::string trashPath = *record.entry.trashPath;
        std::vector<ScopedMount> mounts; // undone before the home goes
        if (!c.arrange(home, item, record, mounts)) {
            std::cout << "skipped: " << c.name << " is not possible here\n";
            continue;
        }
        // Read after arrange, since some cases rewrite or delete the info file themselves. The
        // put-back is compared with that state; an empty string stands for an info file that is
        // gone.
        const std::string info =
            FileStat::isMissing(infoFileOf(home, trashPath)) ? std::string() : readFile(infoFileOf(home, trashPath));

        const PutBack::Outcome outcome = PutBack::putBack(record, home.folders());
        EXPECT_EQ(outcome.status, c.expected);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(PutBack::reasonText(outcome).empty());
        // Nothing moved, nothing removed: the Trash holds what it held.
        EXPECT_FALSE(FileStat::isMissing(trashPath));
        // The tree is compared only where the entry is still the original. In the case of the
        // taken name, another folder lies at this path by design, and its tree differs from the
        // start.
        if (c.expected != Status::notInTrash) {
            EXPECT_EQ(describeTree(trashPath), before);
        }
        if (!info.empty()) {
            EXPECT_EQ(readFile(infoFileOf(home, trashPath)), info);
        }
    }
}

// A race test. It first measures how long a put-back takes, then repeats it while a Swapper
// exchanges entry and decoy within that span. However the race ends, an item at the original place
// must be the logged one, and a refusal must leave that place empty.
TEST(PutBack, OnlyTheLoggedItemIsPutBackWhileAnotherProcessSwapsTheTrashEntry)
{
    // The decoy trades places with the entry in the Trash at any moment, also between the last look and the rename.
    const struct {
        const char *name;
        // Makes the decoy in the given home and returns its path; the home is new in each round,
        // so the decoy is too.
        std::function<std::string(const TestHome &)> makeDecoy;
    } decoys[] = {
        {"another folder",
            [](const TestHome &home) {
                writeFile(home.dev() + "/decoy/left-pad/index.js", "module.exports = 2;\n");
                return home.dev() + "/decoy";
            }},
        {"a link to another folder",
            [](const TestHome &home) {
                writeFile(home.home() + "/elsewhere/node_modules/index.js", "module.exports = 3;\n");
                // The decoy is the link itself, whose identity differs from that of the logged
                // folder and of the folder it points to.
                makeSymlink(home.home() + "/elsewhere/node_modules", home.dev() + "/decoy");
                return home.dev() + "/decoy";
            }},
    };

    // How long one Put Back takes here, so that the swaps land anywhere in it.
    std::vector<std::chrono::microseconds> durations;
    for (int i = 0; i < 5; ++i) {
        TestHome home;
        const CleanupRecord record = trashed(home, makeArtifactFolder(home.dev() + "/web", "node_modules"));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(PutBack::putBack(record, home.folders()).status, Status::restored);
        durations.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    }
    std::sort(durations.begin(), durations.end());
    // The median of the five runs, so one slow run doesn't stretch the span: 180, 190, 200, 260
    // and 900 us give 200, plus 1. The 1 keeps the span above zero if a put-back takes less than a
    // microsecond.
    const int span = static_cast<int>(durations[2].count()) + 1;

#ifdef QUARNEL_SANITIZED_BUILD
    constexpr unsigned rounds = 60; // each round is many times slower there
#else
    constexpr unsigned rounds = 300;
#endif
    for (const auto &decoy : decoys) {
        SCOPED_TRACE(decoy.name);
        // Counts the outcomes by status. Reading a status that never occurred adds it with 0, so
        // the report below needs no lookup first.
        std::map<Status, int> statuses;
        // The time limit starts anew for each decoy. A slow machine runs fewer rounds instead of
        // holding up the whole test run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        for (unsigned round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
            TestHome home;
            const std::string item = makeArtifactFolder(home.dev() + "/web", "node_modules");
            const CleanupRecord record = trashed(home, item);
            const std::string trashPath = *record.entry.trashPath;
            const std::string info = infoFileOf(home, trashPath);
            // Read before the Swapper exists, while the entry is surely the logged one; later the
            // text shows whether a refusal left the info file alone.
            const std::string infoText = readFile(info);
            const std::string decoyPath = decoy.makeDecoy(home);

            PutBack::Outcome outcome;
            {
                // The block limits the Swapper's life to the put-back: it is destroyed before the
                // checks below look at the disk.
                Swapper swapper(trashPath, decoyPath, span, round);
                swapper.go();
                outcome = PutBack::putBack(record, home.folders());
            }
            ++statuses[outcome.status];
            if (outcome.status == Status::restored) {
                EXPECT_EQ(idOf(item), record.entry.fileID) << "round " << round << ": not the logged item";
                EXPECT_FALSE(exists(info)) << "round " << round;
            } else {
                // Refused: nothing is at the original place, and the info file still names it.
                EXPECT_TRUE(outcome.status == Status::notInTrash || outcome.status == Status::changedInTrash)
                    << "round " << round << ": " << PutBack::reasonText(outcome);
                EXPECT_FALSE(exists(item)) << "round " << round << ": something was put back";
                // An info file that is gone reads as empty text here and so fails the comparison,
                // with the round in the message.
                EXPECT_EQ(exists(info) ? readFile(info) : std::string(), infoText) << "round " << round;
            }
            // The logged item is in the Trash or at the decoy's place, never lost.
            EXPECT_TRUE(idOf(item) == record.entry.fileID || idOf(trashPath) == record.entry.fileID
                || idOf(decoyPath) == record.entry.fileID)
                << "round " << round;
            // Ends the rounds at the first failure, so that one broken rule doesn't fill the log
            // with up to 300 copies of the same message.
            if (HasFailure())
                break;
        }
        // Only the presence of the variable counts, not its value. The numbers show whether the
        // swaps really landed both before and after the rename.
        if (std::getenv("QUARNEL_SHOW_RACES") != nullptr)
            std::fprintf(stderr,
                "put back swap race (%s): restored %d, refused before the rename %d, after it %d (%d us)\n",
                decoy.name,
                statuses[Status::restored],
                statuses[Status::notInTrash],
                statuses[Status::changedInTrash],
                span);
        // Keeps the test from passing emptily: if the swaps made every put-back refuse, the
        // identity check for restored items would never have run.
        EXPECT_GT(statuses[Status::restored], 0) << "the swaps never let a Put Back through";
    }
}

TEST(PutBack, ReasonsSayWhyTheItemStayed)
{
    // The path is the same for each text and appears in none of them; only status and error choose
    // the sentence.
    const auto reason = [](Status status, int error = 0) {
        return PutBack::reasonText(PutBack::Outcome{status, "/home/u/dev/web/node_modules", error});
    };
    EXPECT_EQ(reason(Status::pathTaken), "Something else is at its original place, so it stays in the Trash.");
    EXPECT_EQ(reason(Status::folderMissing), "The folder it came from is gone, so it stays in the Trash.");
    EXPECT_EQ(reason(Status::notInTrash), "It no longer matches an entry of the Trash, so it was left alone.");
    EXPECT_EQ(reason(Status::folderLinked),
        "The way to the folder it came from leads through a link now, so it stays in the Trash.");
    EXPECT_EQ(
        reason(Status::changedInTrash), "It changed in the Trash while it was being put back, so it was left alone.");
    EXPECT_EQ(reason(Status::strangerLeft, EEXIST),
        "It changed in the Trash while it was being put back; what took its place there is now at its original "
        "place.");
    // EXDEV has its own sentence, because the system's message for it would tell a user little.
    // Other errors are quoted in brackets, as EACCES shows next with "Permission denied".
    EXPECT_EQ(reason(Status::failed, EXDEV),
        "The folder it came from is on another drive than the Trash now, so it stays in the Trash.");
    EXPECT_EQ(
        reason(Status::failed, EACCES), "It couldn't be moved back (Permission denied), so it stays in the Trash.");
}

TEST(PutBack, InfoFilesAreReadAsTheTrashClientsWriteThem)
{
    // The folder that relative paths are joined to: "dev/web" becomes
    // "/home/u/.local/share/dev/web". Nothing is looked up on the disk, so these paths need not
    // exist.
    const std::string parent = "/home/u/.local/share";

    const struct {
        const char *name;
        std::string contents;
        // Empty when the text names no usable path. A faulty escape rejects the whole value
        // instead of being kept as written: "%2" lacks a digit, "%zz" is not hexadecimal, and
        // "%00" would put a NUL into the path.
        std::optional<std::string> path;
    } cases[] = {
        {"ours",
            "[Trash Info]\nPath=/home/u/dev/my%20app/node_modules\nDeletionDate=2024-05-01T10:00:00\n",
            "/home/u/dev/my app/node_modules"},
        {"lower-case escapes and UTF-8", "[Trash Info]\nPath=/home/u/caf%c3%a9/100%25\n", "/home/u/café/100%"},
        {"relative to the Trash's folder", "[Trash Info]\nPath=dev/web\n", "/home/u/.local/share/dev/web"},
        {"spaces around the key, CRLF lines", "[Trash Info]\r\nDeletionDate=x\r\nPath = /a/b \r\n", "/a/b"},
        {"comments and blank lines first", "# note\n\n[Trash Info]\nPath=/a\n", "/a"},
        {"the first Path counts", "[Trash Info]\nPath=/a\nPath=/b\n", "/a"},
        {"no group", "Path=/a\n", std::nullopt},
        {"key in another group", "[Other]\nPath=/a\n[Trash Info]\nDeletionDate=x\n", std::nullopt},
        {"group ends first", "[Trash Info]\nDeletionDate=x\n[Other]\nPath=/a\n", std::nullopt},
        {"similar key", "[Trash Info]\nPathX=/a\n", std::nullopt},
        {"truncated escape", "[Trash Info]\nPath=/a%2\n", std::nullopt},
        {"bad escape", "[Trash Info]\nPath=/a%zz\n", std::nullopt},
        {"NUL byte", "[Trash Info]\nPath=/a%00b\n", std::nullopt},
        {"empty value", "[Trash Info]\nPath=\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };

    for (const auto &c : cases)
        EXPECT_EQ(PutBack::originalPathOfInfo(c.contents, parent), c.path) << c.name;
}
