#pragma once

#include "core/base/Date.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/CleanupPlan.h"
#include "core/cleanup/CleanupReport.h"
#include "core/cleanup/MoveJournal.h"
#include "core/cleanup/Trasher.h"
#include "core/store/CleanupLog.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel
{

/// Carries out a confirmed plan: item by item, the safety guard checks it again, the trasher moves the checked folder
/// (found again from its scan location, so a folder swapped in meanwhile is never taken for it), what reached the
/// Trash is checked to be the scanned folder, and one log line is appended per moved item. An item not sized yet is
/// measured just before it moves, so its line holds its size. Should something else than the scanned folder reach
/// the Trash, or the folder stay there with a mount made inside it while it moved, the item fails and that entry is
/// logged with its own identity and size, so History still lists it.
///
/// What follows a move (the looks for a mount made while it moved) overlaps the checks and moves of the next few items,
/// on a thread of the run's own: each item ends, and gets its line, as soon as its own looks are done, whatever the
/// next item's checks wait for. Each move is noted in the cleanups' `MoveJournal` before its rename, and what a run
/// cut short left there is settled before the next run begins.
class CleanupExecutor
{
public:
    /// `trasher` must outlive the executor. Without a log nothing is recorded. The guard judges items against the
    /// home folder of `folders`, read where the cleanup started. `clock` dates the log lines (called on the run's two
    /// threads, one at a time); empty: the system clock.
    CleanupExecutor(
        Trasher &trasher, std::optional<CleanupLog> log, UserFolders folders, std::function<Date()> clock = {});

    /// Runs the plan against `scanRoots` (the usable scan locations) and the home folder the executor was given. A dry
    /// run makes every check and moves nothing. Never stops early: every item ends in exactly one outcome, in plan
    /// order. Should something throw all the same (no memory left), every item handed over is still ended first, and
    /// the run throws that: what it moved and did not log stays open in the journal. Synchronous and slow (disk checks
    /// and moves): call it from a worker thread, one run at a time. Every log line of one run shares a new cleanup id.
    CleanupReport execute(const CleanupPlan &plan, const std::vector<std::string> &scanRoots, bool dryRun) const;

    /// The moves under way at most at once.
    static constexpr std::size_t movesUnderway = 8;

private:
    struct Underway;
    class Settling;

    /// Everything up to the move of one item: its outcome when that is known already, else the move under way, noted
    /// in `journal` first. Items of a location that did not answer the guard go into `unanswered`, and later ones of
    /// it are refused.
    Underway begin(const CleanupItem &item,
        const std::vector<std::string> &scanRoots,
        bool dryRun,
        const std::string &cleanupID,
        MoveJournal *journal,
        SafetyGuard::UnansweredLocations &unanswered) const;

    /// The rest: waits for the move to end, checks what reached the Trash and logs it.
    CleanupOutcome end(Underway &underway, const std::string &cleanupID) const;

    /// The outcome of a move that threw `failure`.
    CleanupOutcome failed(const CleanupItem &item,
        std::int64_t bytes,
        const std::exception_ptr &failure,
        const std::string &cleanupID) const;

    /// The line of one item, dated now.
    CleanupLogEntry entryFor(const CleanupItem &item,
        const std::optional<std::string> &trashPath,
        std::int64_t bytes,
        const FileID &fileID,
        const std::string &cleanupID) const;

    /// Appends the line of one item that reached the Trash; the error's description when it could not be written.
    std::optional<std::string> record(const CleanupItem &item,
        const std::optional<std::string> &trashPath,
        std::int64_t bytes,
        const FileID &fileID,
        const std::string &cleanupID) const;

    Trasher &m_trasher;
    std::optional<CleanupLog> m_log;
    UserFolders m_folders;
    std::function<Date()> m_clock;
    mutable std::mutex m_clockMutex;
};

} // namespace quarnel
