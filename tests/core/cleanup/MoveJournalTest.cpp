/*
 * Stops moves at chosen steps and checks what MoveJournal makes of the remains. A test notes a
 * move with begin, carries out only some of its steps, and lets the journal go out of scope
 * without end, as if the process had died there. A second MoveJournal on the same log then
 * settles, and the test reads the Trash, the log and the journal file. For cleanups settling adds
 * missing log lines and drops stale info files; for Put Backs it drops info files and writes no
 * line. The last test runs a whole Put Back instead and looks at the lines it notes.
 */
#include "core/cleanup/MoveJournal.h"

#include "core/base/PathUtil.h"
#include "core/cleanup/PutBack.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupRecord.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// A home with node projects in "<home>/dev", its Trash and the application's log.
struct Journalled {
    TestHome home;
    // Built from `home`, so it has to stay declared after it: members are initialized in the order
    // of their declaration.
    CleanupLog log{home.dataHome() + "/Quarnel/cleanup-log.jsonl"};

    std::string trash() const { return home.dataHome() + "/Trash"; }

    // All items are called "node_modules", so their names in the Trash depend on the order of the
    // moves: the first keeps the plain name, the next becomes "node_modules.2".
    std::string project(const std::string &name) const
    {
        const std::string modules = home.dev() + "/" + name + "/node_modules";
        writeFile(modules + "/left-pad/index.js", "module.exports = 1;\n");
        return modules;
    }

    // The line a cleanup notes before it moves `path`.
    static CleanupLogEntry noted(const std::string &path, std::int64_t bytes)
    {
        // trashPath stays unset, because the place in the Trash is known only once the move has
        // picked a name.
        CleanupLogEntry entry;
        entry.date = Date::fromSecondsSince1970(1'700'000'000);
        entry.originalPath = path;
        entry.bytes = bytes;
        entry.ruleID = "node.node_modules";
        entry.projectPath = PathUtil::parent(path);
        entry.markerDir = PathUtil::parent(path);
        // Read at the original path, so the line has to be made while the item is still there.
        entry.fileID = idOf(path).value();
        entry.cleanupID = "run-1";
        return entry;
    }

    TrashMover::CheckedItem checked(const std::string &path) const
    {
        return TrashMover::CheckedItem{path, home.dev(), idOf(path).value()};
    }
};

// Sets access and modification time alike, and on a link itself rather than on what it points to.
void age(const std::string &path, std::time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

// Five moves share one journal, each left at a different point, so that settling has to tell them
// apart in a single pass.
TEST(MoveJournal, SettleLogsWhatReachedTheTrashUnloggedAndDropsInfoFilesOfMovesNeverMade)
{
    Journalled w;
    const std::string moved = w.project("moved");
    const std::string notMoved = w.project("not-moved");
    const std::string logged = w.project("logged");
    const std::string ended = w.project("ended");
    const std::string stranger = w.project("stranger");
    std::string movedTrashPath;
    const CleanupLogEntry movedLine = Journalled::noted(moved, 12'345);
    {
        MoveJournal journal(w.log, MoveJournal::Kind::trash);
        // Killed after the rename, before its line.
        ASSERT_TRUE(journal.begin(movedLine));
        movedTrashPath = TrashMover::moveToTrash(w.checked(moved), w.home.folders());
        // Killed after its info file, before the rename.
        ASSERT_TRUE(journal.begin(Journalled::noted(notMoved, 1)));
        // The hook runs once the info file is written and before the item moves. Throwing there
        // leaves the info file behind, just as a kill would.
        TrashMover::MoveHooks die;
        die.beforeRename = [] {
            throw std::runtime_error("killed");
        };
        EXPECT_THROW(TrashMover::moveToTrash(w.checked(notMoved), w.home.folders(), die), std::runtime_error);
        // The number 2 comes from the move before, which already holds "node_modules".
        ASSERT_TRUE(exists(w.trash() + "/info/node_modules.2.trashinfo"));
        // Killed after its line, before the journal heard of it.
        CleanupLogEntry loggedLine = Journalled::noted(logged, 7);
        // The journal gets the line without a Trash path and the log gets it with one, so settling
        // must recognise the two as the same move although they differ.
        ASSERT_TRUE(journal.begin(loggedLine));
        loggedLine.trashPath = TrashMover::moveToTrash(w.checked(logged), w.home.folders());
        w.log.append({loggedLine});
        // Settled before the kill.
        const std::optional<std::uint64_t> key = journal.begin(Journalled::noted(ended, 1));
        ASSERT_TRUE(key);
        journal.end(*key);
        // An info file of the same name and path from long before, whose item is gone: not this run's.
        ASSERT_TRUE(journal.begin(Journalled::noted(stranger, 1)));
        // The number 9 is out of the sequence, so none of the moves here picks this name.
        writeFile(w.trash() + "/info/node_modules.9.trashinfo", "[Trash Info]\nPath=" + stranger + "\n");
        // Only its age sets this file apart from one left by a move stopped before its rename,
        // which settling would drop.
        age(w.trash() + "/info/node_modules.9.trashinfo", 1'000'000'000);
    }
    ASSERT_TRUE(exists(w.home.dataHome() + "/Quarnel/cleanup-journal.jsonl"))
        << "a journal with moves never ended is kept";

    const MoveJournal::Settled settled = MoveJournal(w.log, MoveJournal::Kind::trash).settle(w.home.folders());
    // One line is added, for "moved", and one info file dropped, for "not-moved". Two open moves
    // need nothing: "logged" has its line and "stranger" has only the old info file. "ended" is
    // not counted, since its end was noted.
    EXPECT_EQ(settled, (MoveJournal::Settled{1, 1, 2, std::nullopt}));

    const CleanupLog::Contents contents = w.log.read();
    ASSERT_EQ(contents.entries.size(), 2u);
    // The settled line must equal the noted one in every field, with the Trash path filled in. It
    // comes second, after the line the test itself appended for "logged".
    CleanupLogEntry expected = movedLine;
    expected.trashPath = movedTrashPath;
    EXPECT_EQ(contents.entries[1], expected);
    EXPECT_EQ(contents.entries[0].originalPath, logged);
    EXPECT_TRUE(exists(notMoved));
    EXPECT_FALSE(exists(w.trash() + "/info/node_modules.2.trashinfo"));
    EXPECT_TRUE(exists(w.trash() + "/info/node_modules.9.trashinfo"));
    EXPECT_FALSE(exists(w.home.dataHome() + "/Quarnel/cleanup-journal.jsonl"));

    // Settled once: a second start finds nothing to do.
    EXPECT_EQ(MoveJournal(w.log, MoveJournal::Kind::trash).settle(w.home.folders()), MoveJournal::Settled{});
    EXPECT_EQ(w.log.read().entries.size(), 2u);
}

TEST(MoveJournal, LinesCutShortArePassedOverAndAnUnreadableLogKeepsTheJournal)
{
    Journalled w;
    const std::string moved = w.project("moved");
    const std::string journalPath = w.home.dataHome() + "/Quarnel/cleanup-journal.jsonl";
    {
        MoveJournal journal(w.log, MoveJournal::Kind::trash);
        ASSERT_TRUE(journal.begin(Journalled::noted(moved, 5)));
        TrashMover::moveToTrash(w.checked(moved), w.home.folders());
    }
    // A process killed in the middle of its next line.
    {
        const int fd = ::open(journalPath.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        // Stops inside the JSON, with neither closing quote nor brace, and starts with a line
        // break so that the complete line before it stays intact.
        const std::string cut = "\nbegin x-1 1700000000 {\"action\":\"trash";
        ASSERT_EQ(::write(fd, cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
        ::close(fd);
    }
    // Which lines are missing cannot be told from a log that does not read: nothing is written, the journal stays.
    makeDirs(w.log.fileURL);
    // A folder stands where the log file belongs, so reading it fails even for root, whom file
    // permissions would not stop.
    MoveJournal::Settled settled = MoveJournal(w.log, MoveJournal::Kind::trash).settle(w.home.folders());
    EXPECT_TRUE(settled.error);
    EXPECT_EQ(settled.logged, 0);
    EXPECT_TRUE(exists(journalPath));

    removeTree(w.log.fileURL);
    settled = MoveJournal(w.log, MoveJournal::Kind::trash).settle(w.home.folders());
    // With the folder gone there is no log at all, which counts as an empty one and not as
    // unreadable. The complete line is logged, and the cut one appears in none of the counts.
    EXPECT_EQ(settled, (MoveJournal::Settled{1, 0, 0, std::nullopt}));
    ASSERT_EQ(w.log.read().entries.size(), 1u);
    EXPECT_EQ(w.log.read().entries[0].trashPath, w.trash() + "/files/node_modules");
    EXPECT_FALSE(exists(journalPath));
}

TEST(MoveJournal, APutBackCutShortAfterItsRenameLosesItsInfoFileAndOneBeforeItStaysInTheTrash)
{
    Journalled w;
    const std::string returned = w.project("returned");
    const std::string stayed = w.project("stayed");
    // Both ids are taken before the moves. A rename within a file system keeps them, so they still
    // identify the items in the Trash and after their return.
    const FileID returnedID = idOf(returned).value();
    const FileID stayedID = idOf(stayed).value();
    const std::string returnedTrash = TrashMover::moveToTrash(returned, w.home.folders());
    const std::string stayedTrash = TrashMover::moveToTrash(stayed, w.home.folders());
    const auto record = [](const std::string &original, const std::string &trashPath, FileID id) {
        // "/" is used because noted looks up the id of its path, and the original paths are empty
        // while the items are in the Trash. The path and id are replaced right after.
        CleanupLogEntry entry = Journalled::noted("/", 1);
        entry.originalPath = original;
        entry.trashPath = trashPath;
        entry.fileID = id;
        return entry;
    };
    {
        MoveJournal journal(w.log, MoveJournal::Kind::putBack);
        ASSERT_TRUE(journal.begin(record(returned, returnedTrash, returnedID)));
        // A bare rename does only the middle step of a Put Back, so the info file stays and no end
        // is noted.
        ASSERT_EQ(::rename(returnedTrash.c_str(), returned.c_str()), 0);
        ASSERT_TRUE(journal.begin(record(stayed, stayedTrash, stayedID)));
    }
    const std::string returnedInfo = w.trash() + "/info/" + PathUtil::lastComponent(returnedTrash) + ".trashinfo";
    const std::string stayedInfo = w.trash() + "/info/" + PathUtil::lastComponent(stayedTrash) + ".trashinfo";
    ASSERT_TRUE(exists(returnedInfo));

    const MoveJournal::Settled settled = MoveJournal(w.log, MoveJournal::Kind::putBack).settle(w.home.folders());
    // No line logged, one info file dropped for the returned item, and one open move left as it
    // was, since its item is still in the Trash.
    EXPECT_EQ(settled, (MoveJournal::Settled{0, 1, 1, std::nullopt}));
    EXPECT_FALSE(exists(returnedInfo));
    EXPECT_TRUE(exists(stayedInfo));
    // The item and its info file are both still there, so it can be put back later.
    EXPECT_EQ(idOf(stayedTrash), stayedID);
    EXPECT_EQ(w.log.read().entries.size(), 0u) << "Put Back writes no line";
    EXPECT_FALSE(exists(w.home.dataHome() + "/Quarnel/putback-journal.jsonl"));
}

TEST(MoveJournal, PutBackNotesEachMoveUntilItIsSettled)
{
    Journalled w;
    const std::string item = w.project("p");
    const FileID id = idOf(item).value();
    CleanupLogEntry entry = Journalled::noted(item, 1);
    entry.trashPath = TrashMover::moveToTrash(item, w.home.folders());
    {
        MoveJournal journal(w.log, MoveJournal::Kind::putBack);
        const PutBack::Outcome outcome =
            PutBack::putBack(CleanupRecord("0:" + item, entry), w.home.folders(), &journal);
        EXPECT_EQ(outcome.status, PutBack::Outcome::Status::restored);
        EXPECT_EQ(idOf(item), id);
        // Read while the journal is still in scope, because its file is removed once the journal
        // goes with no move open. Both lines are found, so an end is added to the file and does
        // not erase its begin.
        const std::string lines = readFile(journal.path());
        EXPECT_NE(lines.find("\nbegin "), std::string::npos);
        EXPECT_NE(lines.find("\nend "), std::string::npos);
    }
    EXPECT_FALSE(exists(w.home.dataHome() + "/Quarnel/putback-journal.jsonl")) << "removed once all is settled";
}
