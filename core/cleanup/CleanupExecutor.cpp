#include "core/cleanup/CleanupExecutor.h"

#include "core/base/Date.h"
#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Uuid.h"
#include "core/cleanup/TrashMover.h"
#include "core/scan/Sizer.h"

#include <algorithm>
#include <deque>
#include <memory>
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
    CleanupItem item; // as planned
    CleanupItem measured; // with its size when it was measured just before the move
    std::optional<CleanupOutcome> outcome; // known before any move
    std::unique_ptr<PendingMove> move;
    std::exception_ptr failure; // of the move's start
    std::int64_t bytes = 0;

    bool moving() const { return move != nullptr; }

    bool ready() const { return !move || !move->nextStep(); }
};

CleanupReport CleanupExecutor::execute(
    const CleanupPlan &plan, const std::vector<std::string> &scanRoots, bool dryRun) const
{
    using Clock = PendingMove::Clock;
    CleanupReport report;
    report.dryRun = dryRun;
    const std::string cleanupID = makeUUIDString();
    report.outcomes.reserve(plan.items.size());

    // In the plan's order: only the first ends, so its log line comes before the next item's outcome.
    std::deque<Underway> underway;
    SafetyGuard::UnansweredLocations unanswered;
    const auto endFirst = [&] {
        report.outcomes.push_back(end(underway.front(), cleanupID));
        underway.pop_front();
    };
    // Takes the steps that are due and ends what is ready, waiting until at most `keep` items are under way.
    const auto settle = [&](std::size_t keep) {
        for (;;) {
            std::optional<Clock::time_point> earliest;
            const Clock::time_point now = Clock::now();
            for (Underway &each : underway) {
                if (!each.moving())
                    continue;
                each.move->step(now);
                if (const std::optional<Clock::time_point> next = each.move->nextStep())
                    earliest = earliest ? std::min(*earliest, *next) : *next;
            }
            while (!underway.empty() && underway.front().ready())
                endFirst();
            if (underway.size() <= keep)
                return;
            if (earliest)
                std::this_thread::sleep_until(*earliest);
            else
                endFirst(); // steps that are never due: its end waits as long as it must
        }
    };

    for (const CleanupItem &item : plan.items) {
        // An item inside one still moving, or holding one, is judged once that one has ended: it may go back.
        const std::string &path = item.artifact.path;
        const bool related = std::ranges::any_of(underway, [&](const Underway &each) {
            const std::string &other = each.item.artifact.path;
            return each.moving() && (PathUtil::isSameOrInside(other, path) || PathUtil::isSameOrInside(path, other));
        });
        settle(related ? 0 : movesUnderway - 1);
        underway.push_back(begin(item, scanRoots, dryRun, unanswered));
    }
    settle(0);
    return report;
}

CleanupExecutor::Underway CleanupExecutor::begin(const CleanupItem &item,
    const std::vector<std::string> &scanRoots,
    bool dryRun,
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

std::optional<std::string> CleanupExecutor::record(const CleanupItem &item,
    const std::optional<std::string> &trashPath,
    std::int64_t bytes,
    const FileID &fileID,
    const std::string &cleanupID) const
{
    if (!m_log)
        return std::nullopt;
    try {
        CleanupLogEntry entry;
        entry.date = m_clock();
        entry.action = CleanupLogEntry::Action::trashed;
        entry.originalPath = item.artifact.path;
        entry.trashPath = trashPath;
        entry.bytes = bytes;
        entry.ruleID = item.artifact.ruleID;
        entry.projectPath = item.projectPath;
        entry.markerDir = item.artifact.markerDir;
        entry.fileID = fileID;
        entry.cleanupID = cleanupID;
        m_log->append({entry});
    } catch (const std::exception &error) {
        return errorDescription(error);
    }
    return std::nullopt;
}

} // namespace quarnel
