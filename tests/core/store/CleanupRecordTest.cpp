/*
 * Checks how CleanupLog::records folds a list of log lines into CleanupRecord values: one per
 * trashed line, newest first, each with an id made from its position and path, a group, and two
 * marks that depend on later lines. The first tests build lines in memory with line() and compare
 * the fold with written-out results or with a slow direct search. The later ones need a TempDir,
 * since state() looks at the disk and lifetimeTotals() reads the log that append() wrote.
 */
#include "core/store/CleanupRecord.h"

#include "tests/support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Puts the line on one fixed day, so a test states only what matters to it. Without a cleanupID
// the line is grouped by time; trashPath, fileID and projectPath are left for the tests that need
// them.
CleanupLogEntry line(const char *time,
    std::string path,
    std::optional<std::string> cleanupID = std::nullopt,
    CleanupLogEntry::Action action = CleanupLogEntry::Action::trashed)
{
    CleanupLogEntry entry;
    entry.date = *parseISO8601(std::string("2025-03-01T") + time + "Z");
    entry.action = action;
    entry.originalPath = std::move(path);
    entry.bytes = 1000;
    entry.ruleID = "node.node_modules";
    entry.cleanupID = std::move(cleanupID);
    return entry;
}

// Gives no record of its own, yet takes up a position and ends a legacy group.
CleanupLogEntry restoredLine(const char *time)
{
    return line(time, "/home/u/dev/web/node_modules", std::nullopt, CleanupLogEntry::Action::restored);
}

// The group of each record in file order.
std::vector<std::string> groupsInFileOrder(const std::vector<CleanupLogEntry> &entries)
{
    std::vector<std::string> groups;
    const auto records = CleanupLog::records(entries);
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        groups.push_back(record->cleanupID);
    return groups;
}

} // namespace

TEST(CleanupRecord, EmptyAndSingleLine)
{
    EXPECT_TRUE(CleanupLog::records({}).empty());

    const auto records = CleanupLog::records({line("10:00:00", "/home/u/dev/web/node_modules")});
    ASSERT_EQ(records.size(), 1u);
    // The id is the line's position, a colon and the original path. A line without a cleanup id is
    // named after the position of its group's first line.
    EXPECT_EQ(records[0].id, "0:/home/u/dev/web/node_modules");
    EXPECT_EQ(records[0].cleanupID, "legacy:0");
    EXPECT_EQ(records[0].entry, line("10:00:00", "/home/u/dev/web/node_modules"));
    EXPECT_FALSE(records[0].nameTaken);
    EXPECT_FALSE(records[0].cleanedAgain);
}

TEST(CleanupRecord, LegacyLinesGroupWithinTwoMinutesOfEachOther)
{
    // Each gap is measured from the line before, not from the group's first line: /c is 180 s
    // after /a but 90 s after /b, so it stays in legacy:0. /d comes 121 s after /c and opens
    // legacy:3; /e, one second earlier than /d, opens legacy:4, because a step back in time does
    // not join.
    struct {
        const char *name;
        std::vector<CleanupLogEntry> entries;
        std::vector<std::string> groups;
    } cases[] = {
        {"a chain, then a gap of more than 120 s, then a step back in time",
            {line("10:00:00", "/a"),
                line("10:01:30", "/b"),
                line("10:03:00", "/c"),
                line("10:05:01", "/d"),
                line("10:05:00", "/e")},
            {"legacy:0", "legacy:0", "legacy:0", "legacy:3", "legacy:4"}},
        {"exactly 120 s and the same second join",
            {line("10:00:00", "/a"), line("10:02:00", "/b"), line("10:02:00", "/c")},
            {"legacy:0", "legacy:0", "legacy:0"}},
        {"a restored line closes the group",
            {line("10:00:00", "/a"), restoredLine("10:00:00"), line("10:00:01", "/b")},
            {"legacy:0", "legacy:2"}},
        {"a line with a cleanup id closes the group",
            {line("10:00:00", "/a"), line("10:00:01", "/b", "RUN-1"), line("10:00:02", "/c")},
            {"legacy:0", "RUN-1", "legacy:2"}},
        {"cleanup ids group whatever the dates",
            {line("10:00:00", "/a", "RUN-1"),
                line("11:00:00", "/b", "RUN-1"),
                line("11:00:01", "/c", "RUN-2"),
                line("09:00:00", "/d", "RUN-1")},
            {"RUN-1", "RUN-1", "RUN-2", "RUN-1"}},
    };

    for (const auto &c : cases)
        EXPECT_EQ(groupsInFileOrder(c.entries), c.groups) << c.name;
}

TEST(CleanupRecord, NewestFirstWithPositionsCountingRestoredLines)
{
    const auto records = CleanupLog::records(
        {line("10:00:00", "/a"), restoredLine("10:00:05"), line("10:00:10", "/b"), line("10:00:20", "/c")});
    std::vector<std::string> ids;
    for (const auto &record : records)
        ids.push_back(record.id);
    // The restored line holds position 1, so /b gets 2; numbering the trashed lines alone would
    // give 2, 1, 0.
    EXPECT_EQ(ids, (std::vector<std::string>{"3:/c", "2:/b", "0:/a"}));
}

TEST(CleanupRecord, ReusedTrashNameAndRepeatedCleaningAreMarked)
{
    auto entry = [](const char *time, const char *path, const char *trashPath, std::uint64_t inode) {
        CleanupLogEntry e = line(time, path, "RUN");
        e.trashPath = trashPath;
        e.fileID = FileID{2049, inode};
        return e;
    };
    // Line 0 and 2 share a Trash name; 1, 3 and 4 are the same folder cleaned three times.
    const auto records = CleanupLog::records({entry("10:00:00", "/p/one/target", "/T/target", 10),
        entry("10:00:01", "/p/two/target", "/T/target.2", 20),
        entry("10:00:02", "/p/three/target", "/T/target", 30),
        entry("10:00:03", "/p/two/target", "/T/target.3", 20),
        entry("10:00:04", "/p/two/target", "/T/target.4", 20)});
    ASSERT_EQ(records.size(), 5u);

    struct {
        bool nameTaken;
        bool cleanedAgain;
    } expected[] = {{false, false}, {false, true}, {false, false}, {false, true}, {true, false}}; // newest first

    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].nameTaken, expected[i].nameTaken) << records[i].id;
        EXPECT_EQ(records[i].cleanedAgain, expected[i].cleanedAgain) << records[i].id;
    }
    EXPECT_EQ(records[4].state(), CleanupRecord::State::notInTrash);
}

TEST(CleanupRecord, CleanedAgainMarksEveryLineWithALaterTwin)
{
    // Identities from a small pool, so that many repeat, some of them crafted to share the same old-style hash
    // across devices, some lines without one and some put back in between; checked against the definition.
    std::mt19937 random(20250301);
    std::vector<FileID> pool;
    for (std::int64_t device = 1; device <= 40; ++device) {
        const auto h = static_cast<std::uint64_t>(device);
        // Solves h ^ (inode + 0x9E3779B97F4A7C15 + (h << 6) + (h >> 2)) = 0xABCDEF for the inode,
        // with unsigned wrap-around. All 40 devices give the same value under that mix, so a
        // lookup that took equal hashes for equal identities would mark lines wrongly.
        pool.push_back(FileID{device, (0xABCDEFull ^ h) - 0x9E3779B97F4A7C15ull - (h << 6) - (h >> 2)});
        // The same inode on each device, so a comparison by inode alone would fail too.
        pool.push_back(FileID{device, 7});
    }
    std::vector<CleanupLogEntry> entries;
    for (int i = 0; i < 3000; ++i) {
        const bool restored = random() % 20 == 0;
        CleanupLogEntry entry = line("10:00:00",
            "/p/" + std::to_string(i),
            "RUN",
            restored ? CleanupLogEntry::Action::restored : CleanupLogEntry::Action::trashed);
        if (random() % 10 != 0)
            entry.fileID = pool[random() % pool.size()];
        entries.push_back(entry);
    }

    const auto records = CleanupLog::records(entries);
    std::map<std::string, bool> cleanedAgain; // by id
    for (const CleanupRecord &record : records)
        cleanedAgain[record.id] = record.cleanedAgain;
    size_t checked = 0, marked = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].action != CleanupLogEntry::Action::trashed)
            continue;
        bool later = false;
        // A line without an identity leaves the loop at once: two empty optionals compare equal
        // and would otherwise pass for twins.
        for (size_t j = i + 1; j < entries.size() && entries[i].fileID; ++j)
            later = later
                || (entries[j].action == CleanupLogEntry::Action::trashed && entries[j].fileID == entries[i].fileID);
        const std::string id = std::to_string(i) + ":" + entries[i].originalPath;
        // Needed before the lookup below, where operator[] would insert false for a missing id and
        // could hide a lost record.
        ASSERT_TRUE(cleanedAgain.contains(id)) << id;
        EXPECT_EQ(cleanedAgain[id], later) << id;
        ++checked;
        marked += later ? 1 : 0;
    }
    EXPECT_EQ(checked, records.size());
    EXPECT_GT(marked, checked / 2); // the pool is small enough that most lines have a later twin
}

TEST(CleanupRecord, InitialiserPicksTheGroup)
{
    const CleanupLogEntry withID = line("10:00:00", "/a", "RUN-7");
    const CleanupLogEntry withoutID = line("10:00:00", "/a");
    // A group passed in wins over the entry's own cleanup id; with neither, the record's id stands
    // in and the record forms its own group.
    EXPECT_EQ(CleanupRecord("0:/a", withID, false, false, "legacy:0").cleanupID, "legacy:0");
    EXPECT_EQ(CleanupRecord("0:/a", withID).cleanupID, "RUN-7");
    EXPECT_EQ(CleanupRecord("0:/a", withoutID).cleanupID, "0:/a");

    CleanupLogEntry inProject = withoutID;
    // Without a projectPath the folder is the parent of the original path; a recorded one wins,
    // even when it lies further up.
    inProject.originalPath = "/home/u/dev/web/packages/ui/node_modules";
    EXPECT_EQ(CleanupRecord("0:x", inProject).projectFolder(), "/home/u/dev/web/packages/ui");
    inProject.projectPath = "/home/u/dev/web";
    EXPECT_EQ(CleanupRecord("0:x", inProject).projectFolder(), "/home/u/dev/web");
}

TEST(CleanupRecord, StateComesFromTheDisk)
{
    TempDir trash;
    makeDirs(trash / "files/node_modules");
    makeDirs(trash / "files/target");
    const FileID moved = idOf(trash / "files/node_modules").value();
    auto record = [&](std::optional<std::string> trashPath, std::optional<FileID> fileID, bool nameTaken = false) {
        CleanupLogEntry entry = line("10:00:00", "/home/u/dev/web/node_modules");
        entry.trashPath = std::move(trashPath);
        entry.fileID = fileID;
        return CleanupRecord("0:x", entry, nameTaken);
    };
    using State = CleanupRecord::State;

    // A path is enough when no identity was logged, but a logged one must match: files/target
    // exists and is still not the folder that was moved. nameTaken overrides even a matching
    // identity.
    EXPECT_EQ(record(trash / "files/node_modules", moved).state(), State::inTrash);
    EXPECT_EQ(record(trash / "files/node_modules", std::nullopt).state(), State::inTrash);
    EXPECT_EQ(record(trash / "files/target", moved).state(), State::notInTrash);
    EXPECT_EQ(record(trash / "files/missing", moved).state(), State::notInTrash);
    EXPECT_EQ(record(trash / "files/missing", std::nullopt).state(), State::notInTrash);
    EXPECT_EQ(record(std::nullopt, moved).state(), State::locationUnknown);
    EXPECT_EQ(record(trash / "files/node_modules", moved, true).state(), State::notInTrash);

    // Put back, and another folder of the same name trashed in its place.
    makeDirs(trash / "dev/web");
    // A rename keeps the inode, so the folder with the logged identity lives on under dev/web.
    ASSERT_EQ(std::rename((trash / "files/node_modules").c_str(), (trash / "dev/web/node_modules").c_str()), 0);
    EXPECT_EQ(record(trash / "files/node_modules", moved).state(), State::notInTrash);
    // The old folder still exists, so the new one cannot be given its inode number.
    makeDirs(trash / "files/node_modules");
    EXPECT_EQ(record(trash / "files/node_modules", moved).state(), State::notInTrash);
    // A symbolic link at the Trash path is not followed to the folder.
    removeTree(trash / "files/node_modules");
    // Following the link would reach the folder with the logged identity and report inTrash.
    makeSymlink(trash / "dev/web/node_modules", trash / "files/node_modules");
    EXPECT_EQ(record(trash / "files/node_modules", moved).state(), State::notInTrash);
}

TEST(CleanupRecord, LifetimeTotalsCountEachFolderOnce)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    EXPECT_EQ(log.lifetimeTotals(), (CleanupLog::Totals{0, 0}));

    CleanupLogEntry first = line("10:00:00", "/p/web/node_modules", "RUN-1");
    first.fileID = FileID{1, 100};
    first.bytes = 5000;
    // The copy keeps the fileID, so both lines name one folder, cleaned in two runs.
    CleanupLogEntry again = first;
    again.cleanupID = "RUN-2";
    again.bytes = 7000;
    CleanupLogEntry other = line("10:00:00", "/p/api/target", "RUN-2");
    other.bytes = 300;
    CleanupLogEntry restored = restoredLine("10:30:00");
    restored.bytes = 1;
    log.append({first, other, restored, again});
    writeFile(dir / "tail", "");
    ASSERT_EQ(std::rename(log.fileURL.c_str(), (dir / "tail").c_str()), 0);
    writeFile(log.fileURL, "not json\n" + readFile(dir / "tail"));

    // 7000 + 300 bytes in 2 folders: the 5000 drop out because a later line has the same identity,
    // and the restored byte does not count.
    EXPECT_EQ(log.lifetimeTotals(), (CleanupLog::Totals{7300, 2}));
    // Positions count decoded lines only.
    EXPECT_EQ(CleanupLog::records(log.read().entries).back().id, "0:/p/web/node_modules");
}

TEST(CleanupRecord, LifetimeBytesSaturate)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    CleanupLogEntry huge = line("10:00:00", "/p/big/target", "RUN");
    huge.bytes = maximumLoggedBytes;
    // Without an identity the lines count as 8200 folders despite their equal path. 8192 × 2^50 is
    // already 2^63, one above the largest int64_t, so the byte sum has to stop at the maximum
    // instead of overflowing.
    log.append(std::vector<CleanupLogEntry>(8200, huge)); // 8200 × 2^50 > 2^63
    EXPECT_EQ(log.lifetimeTotals(), (CleanupLog::Totals{std::numeric_limits<std::int64_t>::max(), 8200}));
}

TEST(CleanupRecord, FoldOfARealLogRoundTrips)
{
    TempDir dir;
    const CleanupLog log{dir / "Quarnel/cleanup-log.jsonl"};
    std::vector<CleanupLogEntry> written;
    for (int i = 0; i < 5; ++i) {
        CleanupLogEntry entry = line("10:00:00", "/home/u/dev/p" + std::to_string(i) + "/node_modules", "RUN");
        // Names run node_modules, node_modules.2, node_modules.3 and so on, and the inodes differ,
        // so no line gets a mark from a later one.
        entry.trashPath = "/home/u/.local/share/Trash/files/node_modules" + (i ? "." + std::to_string(i + 1) : "");
        entry.fileID = FileID{2049, static_cast<std::uint64_t>(100 + i)};
        entry.projectPath = "/home/u/dev/p" + std::to_string(i);
        entry.markerDir = entry.projectPath;
        written.push_back(entry);
        log.append({entry});
    }
    const auto contents = log.read();
    ASSERT_EQ(contents.entries, written);
    const auto records = CleanupLog::records(contents.entries);
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i) {
        // The expected record is built with the default arguments, so equality also shows both
        // marks false and the group RUN. records[0] is written[4], with an id that starts with 4.
        EXPECT_EQ(records[i], CleanupRecord(std::to_string(4 - i) + ":" + written[4 - i].originalPath, written[4 - i]));
    }
}
