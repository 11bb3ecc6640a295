#include "core/cleanup/CleanupExecutor.h"

#include "core/base/Date.h"
#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Uuid.h"
#include "core/cleanup/TrashMover.h"
#include "core/scan/Sizer.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarnel
{

namespace
{

std::string mismatchMessage(const std::string &trashPath)
{
    return "Something other than the scanned folder was moved to the Trash, because a folder on its path changed "
           "during the cleanup. Find "
        + PathUtil::lastComponent(trashPath) + " in the Trash and use Restore in your file manager to return it.";
}

std::string mountInTrashMessage(const std::string &trashPath)
{
    return "It is in the Trash and holds a mounted folder, so emptying the Trash would delete what is mounted there. "
           "Find "
        + PathUtil::lastComponent(trashPath)
        + " in the Trash, unmount the folder inside it, then use Put Back to return it.";
}

} // namespace

CleanupExecutor::CleanupExecutor(
    Trasher &trasher, std::optional<CleanupLog> log, UserFolders folders, std::function<Date()> clock)
    : m_trasher(trasher)
    , m_log(std::move(log))
    , m_folders(std::move(folders))
    , m_clock(Date::clockOrReal(std::move(clock)))
{
}

struct CleanupExecutor::Underway {
    std::size_t index = 0; // in the plan
    CleanupItem item; // as planned
    CleanupItem measured; // with its size when it was measured just before the move
    std::optional<CleanupOutcome> outcome; // known before any move
    std::unique_ptr<PendingMove> move;
    std::exception_ptr failure; // of the move's start
    std::int64_t bytes = 0;
    std::optional<std::uint64_t> journalKey;

    bool moving() const { return move != nullptr; }

    bool ready() const { return !move || !move->nextStep(); }
};

// The items handed over by the thread that checks and moves them, ended on a thread of their own, each as soon as
// its own looks after the move are done: an item's line never waits for the checks of the next one, which can hang
// on a share that stopped answering.
class CleanupExecutor::Settling
{
public:
    Settling(const CleanupExecutor &executor,
        const std::string &cleanupID,
        MoveJournal *journal,
        std::vector<std::optional<CleanupOutcome>> &outcomes)
        : m_executor(executor)
        , m_cleanupID(cleanupID)
        , m_journal(journal)
        , m_outcomes(outcomes)
        , m_thread([this] {
            run();
        })
    {
    }

    ~Settling() { close(); }

    // Ends everything handed over, then joins.
    void close()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    Settling(const Settling &) = delete;
    Settling &operator=(const Settling &) = delete;

    // Waits until fewer than `limit` items are under way and none that `path` is inside of or holds is still moving.
    void waitForRoom(const std::string &path, std::size_t limit)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            const bool related = std::ranges::any_of(m_movingPaths, [&](const std::string &other) {
                return PathUtil::isSameOrInside(other, path) || PathUtil::isSameOrInside(path, other);
            });
            return m_underway < limit && !related;
        });
    }

    void hand(Underway underway)
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_underway;
            if (underway.moving())
                m_movingPaths.push_back(underway.item.artifact.path);
            m_arrivals.push_back(std::move(underway));
        }
        m_changed.notify_all();
    }

    using Clock = PendingMove::Clock;

    void run()
    {
        std::list<Underway> mine;
        std::optional<Clock::time_point> earliest;
        for (;;) {
            bool closing = false;
            {
                std::unique_lock lock(m_mutex);
                const auto woken = [&] {
                    return !m_arrivals.empty() || (m_closing && mine.empty());
                };
                if (earliest)
                    m_changed.wait_until(lock, *earliest, woken);
                else if (mine.empty())
                    m_changed.wait(lock, woken);
                for (Underway &each : m_arrivals)
                    mine.push_back(std::move(each));
                m_arrivals.clear();
                closing = m_closing;
            }
            if (closing && mine.empty())
                return;

            earliest.reset();
            const Clock::time_point now = Clock::now();
            for (auto each = mine.begin(); each != mine.end();) {
                if (each->moving()) {
                    each->move->step(now);
                    if (const std::optional<Clock::time_point> next = each->move->nextStep()) {
                        earliest = earliest ? std::min(*earliest, *next) : *next;
                        ++each;
                        continue;
                    }
                }
                const bool moved = each->moving();
                const std::string path = each->item.artifact.path;
                end(*each);
                each = mine.erase(each);
                {
                    const std::lock_guard lock(m_mutex);
                    --m_underway;
                    if (const auto found = std::ranges::find(m_movingPaths, path);
                        moved && found != m_movingPaths.end())
                        m_movingPaths.erase(found);
                }
                m_changed.notify_all();
            }
        }
    }

    // The first failure of an item's end, for the run to throw once everything handed over has ended.
    std::exception_ptr failure() const { return m_failure; }

private:
    void end(Underway &underway)
    {
        try {
            m_outcomes[underway.index] = m_executor.end(underway, m_cleanupID);
        } catch (...) {
            // No memory left: its move stays open in the journal, for the next settle to finish.
            if (!m_failure)
                m_failure = std::current_exception();
            return;
        }
        if (m_journal && underway.journalKey)
            m_journal->end(*underway.journalKey);
    }

    const CleanupExecutor &m_executor;
    const std::string &m_cleanupID;
    MoveJournal *m_journal;
    std::vector<std::optional<CleanupOutcome>> &m_outcomes;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Underway> m_arrivals;
    std::vector<std::string> m_movingPaths;
    std::size_t m_underway = 0;
    bool m_closing = false;
    std::exception_ptr m_failure; // the settling thread's own until the join
    std::thread m_thread; // last: it starts once everything it uses exists
};

CleanupReport CleanupExecutor::execute(
    const CleanupPlan &plan, const std::vector<std::string> &scanRoots, bool dryRun) const
{
    CleanupReport report;
    report.dryRun = dryRun;
    const std::string cleanupID = makeUUIDString();

    // What a run cut short left is settled first, so that its items are in the log before this run's.
    std::optional<MoveJournal> journal;
    if (m_log && !dryRun) {
        journal.emplace(*m_log, MoveJournal::Kind::trash);
        journal->settle(m_folders);
    }

    SafetyGuard::UnansweredLocations unanswered;
    std::vector<std::optional<CleanupOutcome>> outcomes(plan.items.size());
    std::exception_ptr failure;
    {
        Settling settling(*this, cleanupID, journal ? &*journal : nullptr, outcomes);
        try {
            for (std::size_t index = 0; index < plan.items.size(); ++index) {
                const CleanupItem &item = plan.items[index];
                // An item inside one still moving, or holding one, is judged once that one has ended: it may go back.
                settling.waitForRoom(item.artifact.path, movesUnderway);
                Underway underway =
                    begin(item, scanRoots, dryRun, cleanupID, journal ? &*journal : nullptr, unanswered);
                underway.index = index;
                settling.hand(std::move(underway));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        settling.close();
        if (!failure)
            failure = settling.failure();
    }
    if (failure)
        std::rethrow_exception(failure);
    report.outcomes.reserve(plan.items.size());
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        if (outcomes[index])
            report.outcomes.push_back(std::move(*outcomes[index]));
        else
            report.outcomes.push_back(CleanupOutcome{plan.items[index],
                CleanupOutcome::Status::failed("The item could not be moved to the Trash."),
                std::nullopt,
                false});
    }
    return report;
}

CleanupExecutor::Underway CleanupExecutor::begin(const CleanupItem &item,
    const std::vector<std::string> &scanRoots,
    bool dryRun,
    const std::string &cleanupID,
    MoveJournal *journal,
    SafetyGuard::UnansweredLocations &unanswered) const
{
    using Status = CleanupOutcome::Status;
    const Artifact &artifact = item.artifact;
    Underway underway;
    underway.item = item;

    const SafetyGuard::Verdict verdict = SafetyGuard::judge(item, scanRoots, m_folders.home, unanswered);
    if (verdict.violation) {
        underway.outcome = CleanupOutcome{item, Status::skipped(*verdict.violation), std::nullopt, false};
        return underway;
    }
    if (dryRun) {
        underway.outcome = CleanupOutcome{item, Status::wouldTrash(), std::nullopt, false};
        return underway;
    }
    // The move finds the folder again from the location the guard checked it in.
    const std::string &root = verdict.scanRoot;

    // Cleaned before its size arrived: measured now, or History and the result would show 0 bytes for it.
    underway.measured = item;
    if (!artifact.size) {
        if (const std::optional<Sizer::Measurement> measured = Sizer::size(artifact.path))
            underway.measured.artifact.size =
                ArtifactSize{measured->reclaimableBytes, measured->sharedBytes, measured->itemCount};
    }
    underway.bytes = underway.measured.artifact.reclaimableBytes();

    // Noted before the rename, so that a crash between the move and its line leaves what the line needs.
    if (journal)
        underway.journalKey = journal->begin(entryFor(item, std::nullopt, underway.bytes, artifact.fileID, cleanupID));

    try {
        underway.move = m_trasher.startChecked(TrashMover::CheckedItem{artifact.path, root, artifact.fileID});
    } catch (...) {
        underway.failure = std::current_exception();
    }
    return underway;
}

CleanupOutcome CleanupExecutor::end(Underway &underway, const std::string &cleanupID) const
{
    using Status = CleanupOutcome::Status;
    if (underway.outcome)
        return std::move(*underway.outcome);
    const CleanupItem &item = underway.item;
    const Artifact &artifact = item.artifact;
    if (underway.failure)
        return failed(item, underway.bytes, underway.failure, cleanupID);

    std::optional<std::string> trashPath;
    try {
        trashPath = underway.move->finish();
    } catch (...) {
        underway.move.reset();
        return failed(item, underway.bytes, std::current_exception(), cleanupID);
    }
    underway.move.reset();

    // A path that is not absolute tells nowhere: the item is somewhere in the Trash, unconfirmed, and no such path
    // goes into the log.
    if (trashPath && !trashPath->starts_with('/'))
        trashPath.reset();

    bool unconfirmed = !trashPath;
    if (trashPath) {
        const std::optional<FileStat> landed = FileStat::lstat(*trashPath);
        if (!landed) {
            unconfirmed = true;
        } else if (landed->kind == FileKind::symlink || landed->fileID != artifact.fileID) {
            // Whatever it is, it is in the Trash now: History lists it as what it is, so it can be found again.
            const std::optional<Sizer::Measurement> size = Sizer::size(*trashPath);
            std::optional<std::string> logError =
                record(item, trashPath, size ? size->reclaimableBytes : 0, landed->fileID, cleanupID);
            return CleanupOutcome{item, Status::failed(mismatchMessage(*trashPath)), std::move(logError), false};
        }
    }

    std::optional<std::string> logError = record(item, trashPath, underway.bytes, artifact.fileID, cleanupID);
    return CleanupOutcome{
        std::move(underway.measured), Status::trashed(std::move(trashPath)), std::move(logError), unconfirmed};
}

CleanupOutcome CleanupExecutor::failed(
    const CleanupItem &item, std::int64_t bytes, const std::exception_ptr &failure, const std::string &cleanupID) const
{
    using Status = CleanupOutcome::Status;
    const Artifact &artifact = item.artifact;
    try {
        std::rethrow_exception(failure);
    } catch (const TrashMover::ItemChanged &changed) {
        return CleanupOutcome{item, Status::skipped(changed.violation()), std::nullopt, false};
    } catch (const TrashMover::MountedInTrash &mounted) {
        // It is in the Trash with a mount inside: History must list it, so that it can be found and put back.
        const std::optional<FileStat> landed = FileStat::lstat(mounted.trashPath());
        std::int64_t landedBytes = bytes;
        FileID landedID = artifact.fileID;
        if (landed && (landed->kind == FileKind::symlink || landed->fileID != artifact.fileID)) {
            const std::optional<Sizer::Measurement> size = Sizer::size(mounted.trashPath());
            landedBytes = size ? size->reclaimableBytes : 0;
            landedID = landed->fileID;
        }
        std::optional<std::string> logError = record(item, mounted.trashPath(), landedBytes, landedID, cleanupID);
        return CleanupOutcome{
            item, Status::failed(mountInTrashMessage(mounted.trashPath())), std::move(logError), false};
    } catch (const std::exception &error) {
        return CleanupOutcome{
            item, Status::failed(SystemTrasher::trashFailureMessage(error, artifact.path)), std::nullopt, false};
    } catch (...) {
        return CleanupOutcome{item, Status::failed("The item could not be moved to the Trash."), std::nullopt, false};
    }
}

CleanupLogEntry CleanupExecutor::entryFor(const CleanupItem &item,
    const std::optional<std::string> &trashPath,
    std::int64_t bytes,
    const FileID &fileID,
    const std::string &cleanupID) const
{
    CleanupLogEntry entry;
    {
        const std::lock_guard lock(m_clockMutex);
        entry.date = m_clock();
    }
    entry.action = CleanupLogEntry::Action::trashed;
    entry.originalPath = item.artifact.path;
    entry.trashPath = trashPath;
    entry.bytes = bytes;
    entry.ruleID = item.artifact.ruleID;
    entry.projectPath = item.projectPath;
    entry.markerDir = item.artifact.markerDir;
    entry.fileID = fileID;
    entry.cleanupID = cleanupID;
    return entry;
}

std::optional<std::string> CleanupExecutor::record(const CleanupItem &item,
    const std::optional<std::string> &trashPath,
    std::int64_t bytes,
    const FileID &fileID,
    const std::string &cleanupID) const
{
    if (!m_log)
        return std::nullopt;
    try {
        m_log->append({entryFor(item, trashPath, bytes, fileID, cleanupID)});
    } catch (const std::exception &error) {
        return errorDescription(error);
    }
    return std::nullopt;
}

} // namespace quarnel
