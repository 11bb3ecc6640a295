// What the cleanup flow hands the history after it wrote to the log.
#pragma once

#include "app/model/HistorySource.h"

namespace quarnel
{

/// The history's side for a worker that wrote to the cleanup log and reads the history itself, given at
/// construction to the cleanup flow (`HistoryModel` is it).
class HistoryFeed
{
public:
    /// The history's reader: its `passNow` is safe from any thread.
    virtual HistorySource &source() = 0;

    /// Stores a snapshot of the history newer than the one shown (GUI thread).
    virtual void applyHistory(HistorySnapshot snapshot) = 0;

protected:
    ~HistoryFeed() = default;
};

} // namespace quarnel
