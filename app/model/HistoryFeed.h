// What the cleanup flow hands the history after it wrote to the log.
#pragma once

#include "app/model/HistorySource.h"

#include <memory>
#include <mutex>

namespace quarnel
{

/// One lock per journal of moves (`MoveJournal`), held by a cleanup or a Put Back for its whole run, so that the
/// settling at start-up never takes the moves of a run under way for those of one a crash cut short. Shared with the
/// workers, which may be left behind holding one.
struct MoveJournalLocks {
    std::mutex trash;
    std::mutex putBack;
};

/// The history's side for a worker that wrote to the cleanup log and reads the history itself, given at
/// construction to the cleanup flow (`HistoryModel` is it).
class HistoryFeed
{
public:
    /// The history's passes, for a worker that reads the history itself (`passNow`, safe from any thread) after it
    /// wrote to the log; the worker may hold them past the source's end.
    virtual std::shared_ptr<HistoryPasses> passes() const = 0;

    /// The journals' locks, which a cleanup holds for its whole run.
    virtual const std::shared_ptr<MoveJournalLocks> &journalLocks() const = 0;

    /// Stores a snapshot of the history newer than the one shown (GUI thread).
    virtual void applyHistory(HistorySnapshot snapshot) = 0;

protected:
    ~HistoryFeed() = default;
};

} // namespace quarnel
