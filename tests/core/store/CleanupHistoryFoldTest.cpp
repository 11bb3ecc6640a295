/*
 * Checks that the cleanup history can be built piece by piece as the log grows, with the same
 * result as building it from the whole log. The first half feeds slices of one sample log to a
 * fold and compares its records with those of CleanupLog::records. The second half tests
 * readSince, which supplies such slices: it takes the mark of an earlier read and returns the
 * lines added since, or the whole file when the mark no longer fits. Its whole flag tells the
 * caller which of the two it got.
 */
#include "core/store/CleanupHistoryFold.h"

#include "core/store/CleanupLog.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The offset in seconds sets both the date and the size, so entry(30, ...) is 30 seconds after the
// base time and has 1030 bytes. Lines with different offsets can thus be told apart in a
// comparison.
CleanupLogEntry entry(int second,
    std::string path,
    std::optional<std::string> trashPath,
    std::optional<FileID> identity,
    std::optional<std::string> cleanupID,
    CleanupLogEntry::Action action = CleanupLogEntry::Action::trashed)
{
    CleanupLogEntry e;
    e.date = Date::fromSecondsSince1970(1740821400 + second);
    e.action = action;
    e.originalPath = std::move(path);
    e.trashPath = std::move(trashPath);
    e.bytes = 1000 + second;
    e.ruleID = "node.node_modules";
    e.fileID = identity;
    e.cleanupID = std::move(cleanupID);
    return e;
}

// A log that exercises every rule of the fold: cleanups with ids, lines without one grouped by time (a restored line
// closes a group), a Trash name taken again, and a folder cleaned again after a put back.
std::vector<CleanupLogEntry> mixedLog()
{
    // The lines at 10 and 30 seconds have no id and lie close together, the restored line at 40
    // parts them from the one at 50, and 500 comes after a long gap. /T/node_modules appears at 0
    // and again at 510.
    return {
        entry(0, "/d/a/node_modules", "/T/node_modules", FileID{1, 10}, "C1"),
        entry(1, "/d/b/target", "/T/target", FileID{1, 11}, "C1"),
        entry(10, "/d/c/.venv", std::nullopt, FileID{1, 12}, std::nullopt),
        entry(30, "/d/d/target", "/T/target.2", std::nullopt, std::nullopt),
        entry(40, "/d/a/node_modules", std::nullopt, std::nullopt, std::nullopt, CleanupLogEntry::Action::restored),
        entry(50, "/d/e/build", "/T/build", FileID{1, 13}, std::nullopt),
        entry(500, "/d/f/build", "/T/build.2", FileID{1, 14}, std::nullopt),
        entry(510, "/d/a/node_modules", "/T/node_modules", FileID{1, 10}, "C2"),
        entry(520, "/d/b/target", "/T/target.3", FileID{1, 11}, "C2"),
        entry(530, "/d/g/dist", "/T/dist", std::nullopt, std::nullopt),
        entry(560, "/d/c/.venv", "/T/.venv", FileID{1, 12}, std::nullopt),
    };
}

} // namespace

TEST(CleanupHistoryFold, EveryWayOfSplittingTheLogFoldsAsOneFoldOfIt)
{
    const std::vector<CleanupLogEntry> log = mixedLog();
    const std::vector<CleanupRecord> whole = CleanupLog::records(log);
    // Eleven lines give ten records, because the restored line makes none.
    ASSERT_EQ(whole.size(), 10u);

    // Every split in two and in three pieces, each piece added as the log grew.
    for (std::size_t first = 0; first <= log.size(); ++first) {
        // Both bounds run from 0 to 11 with second never below first, which makes 78 splits. Empty
        // pieces are among them, so adding nothing at the start, in the middle or at the end is
        // covered too.
        for (std::size_t second = first; second <= log.size(); ++second) {
            CleanupHistoryFold fold;
            fold.add({log.begin(), log.begin() + static_cast<std::ptrdiff_t>(first)});
            const auto held = fold.records(); // a view still holds the earlier records
            // A deep copy, since comparing the held view with itself later would prove nothing.
            const std::vector<CleanupRecord> before = *held;
            fold.add(
                {log.begin() + static_cast<std::ptrdiff_t>(first), log.begin() + static_cast<std::ptrdiff_t>(second)});
            fold.add({log.begin() + static_cast<std::ptrdiff_t>(second), log.end()});
            EXPECT_EQ(*fold.records(), whole) << "split at " << first << " and " << second;
            EXPECT_EQ(*held, before) << "records already handed out never change";
        }
    }
}

TEST(CleanupHistoryFold, TellsWhetherAnythingWasAdded)
{
    CleanupHistoryFold fold;
    EXPECT_TRUE(fold.records()->empty());
    EXPECT_FALSE(fold.add({}));
    const auto empty = fold.records();
    EXPECT_FALSE(
        fold.add({entry(0, "/d/a", std::nullopt, std::nullopt, std::nullopt, CleanupLogEntry::Action::restored)}))
        << "a restored line is no record";
    // The handles are compared here, not the records: an add without effect must leave the same
    // object in place, so a caller can see cheaply that nothing changed.
    EXPECT_EQ(fold.records(), empty);
    EXPECT_TRUE(fold.add({entry(1, "/d/b", "/T/b", std::nullopt, "C")}));
    ASSERT_EQ(fold.records()->size(), 1u);
    // The restored line took position 0, so this record has position 1. Ids have to count across
    // calls of add, or the split folds above would differ from the whole one.
    EXPECT_EQ(fold.records()->front().id, "1:/d/b") << "positions count the restored line";
}

TEST(CleanupLog, ReadSinceTakesOnlyTheAppendedLines)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    const std::vector<CleanupLogEntry> lines = mixedLog();

    // A log that does not exist yet is an empty one and no error, but there is no file to mark.
    const CleanupLog::Increment missing = log.readSince(std::nullopt);
    EXPECT_TRUE(missing.whole);
    EXPECT_TRUE(missing.contents.entries.empty());
    EXPECT_FALSE(missing.contents.readError);
    EXPECT_FALSE(missing.mark);

    log.append({lines[0], lines[1]});
    const CleanupLog::Increment first = log.readSince(std::nullopt);
    EXPECT_TRUE(first.whole);
    EXPECT_EQ(first.contents.entries, (std::vector<CleanupLogEntry>{lines[0], lines[1]}));
    ASSERT_TRUE(first.mark);
    // The offset is the file size in bytes, the place where the next read starts.
    EXPECT_EQ(first.mark->offset, static_cast<std::int64_t>(readFile(log.fileURL).size()));

    const CleanupLog::Increment nothing = log.readSince(first.mark);
    EXPECT_FALSE(nothing.whole);
    EXPECT_TRUE(nothing.contents.entries.empty());
    EXPECT_EQ(nothing.mark, first.mark);

    // New lines, one of them damaged: only they are read, and the damaged one is counted.
    log.append({lines[2]});
    {
        // Written past append, which would only produce well-formed lines.
        FILE *file = std::fopen(log.fileURL.c_str(), "a");
        ASSERT_TRUE(file);
        std::fputs("{broken\n", file);
        std::fclose(file);
    }
    log.append({lines[3]});
    const CleanupLog::Increment added = log.readSince(first.mark);
    EXPECT_FALSE(added.whole);
    EXPECT_EQ(added.contents.entries, (std::vector<CleanupLogEntry>{lines[2], lines[3]}));
    EXPECT_EQ(added.contents.unreadableLines, 1);
    ASSERT_TRUE(added.mark);
    // Appending keeps the same file, so the identity in the mark stays while the offset moves on.
    EXPECT_EQ(added.mark->identity, first.mark->identity);
}

TEST(CleanupLog, ReadSinceReadsWholeWhenTheFileIsNotTheOneItRead)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    const std::vector<CleanupLogEntry> lines = mixedLog();
    log.append({lines[0], lines[1], lines[2]});
    // Kept for the folder case at the end; the loop takes a fresh mark for each of its cases.
    const std::optional<CleanupLog::ReadMark> mark = log.readSince(std::nullopt).mark;
    ASSERT_TRUE(mark);

    // marked tells whether the read leaves a mark to continue from.
    struct Case {
        const char *what;
        std::function<void()> change;
        std::vector<CleanupLogEntry> expected;
        bool marked;
    };

    const std::string good = CleanupLog::encodeLine(lines[0]);
    const std::vector<Case> cases = {
        {"cut shorter",
            [&] {
                // One line is left of three, so the file now ends before the marked offset.
                writeFile(log.fileURL, good + "\n");
            },
            {lines[0]},
            true},
        {"rewritten in place and made longer",
            [&] {
                // Four lines are longer than the three read before, so the size alone cannot show
                // that the earlier lines have changed.
                writeFile(log.fileURL,
                    CleanupLog::encodeLine(lines[1]) + "\n" + CleanupLog::encodeLine(lines[2]) + "\n"
                        + CleanupLog::encodeLine(lines[4]) + "\n" + CleanupLog::encodeLine(lines[3]) + "\n");
            },
            {lines[1], lines[2], lines[4], lines[3]},
            true},
        {"replaced by a longer file",
            [&] {
                const std::string other = dir / "other";
                // The new file begins with exactly the bytes already read, so its content fits the
                // mark and just its identity gives it away.
                writeFile(other, readFile(log.fileURL) + CleanupLog::encodeLine(lines[3]) + "\n");
                ASSERT_EQ(std::rename(other.c_str(), log.fileURL.c_str()), 0);
            },
            {lines[0], lines[1], lines[2], lines[3]},
            true},
        // A last line still being written is read as the whole read reads it, and the next read is whole again.
        {"appended without its line feed",
            [&] {
                FILE *file = std::fopen(log.fileURL.c_str(), "a");
                std::fputs(CleanupLog::encodeLine(lines[3]).c_str(), file);
                std::fclose(file);
            },
            {lines[0], lines[1], lines[2], lines[3]},
            false},
        {"removed",
            [&] {
                // This case has to stay last: it frees the name for the folder made after the
                // loop.
                ASSERT_EQ(std::remove(log.fileURL.c_str()), 0);
            },
            {},
            false},
    };
    for (const Case &c : cases) {
        // Restores the same three lines, whatever the case before left behind, even no file at
        // all.
        writeFile(log.fileURL, "");
        log.append({lines[0], lines[1], lines[2]});
        const std::optional<CleanupLog::ReadMark> before = log.readSince(std::nullopt).mark;
        ASSERT_TRUE(before) << c.what;
        c.change();
        const CleanupLog::Increment read = log.readSince(before);
        EXPECT_TRUE(read.whole) << c.what;
        EXPECT_EQ(read.contents.entries, c.expected) << c.what;
        // A read that falls back to the whole file must give what a plain read gives.
        EXPECT_EQ(read.contents.entries, log.read().entries) << c.what;
        EXPECT_EQ(read.mark.has_value(), c.marked) << c.what;
    }

    // A folder in the file's place: the error of a whole read, nothing to start from next time.
    makeDirs(log.fileURL);
    const CleanupLog::Increment folder = log.readSince(mark);
    EXPECT_TRUE(folder.whole);
    EXPECT_EQ(folder.contents.readError, "Is a directory");
    EXPECT_FALSE(folder.mark);
}
