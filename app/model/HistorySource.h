#pragma once

#include "core/store/CleanupHistoryFold.h"
#include "core/store/CleanupLog.h"
#include "core/store/CleanupRecord.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarnel
{

/// The cleanup log as History shows it, handed over whole: the records, the state of each in the Trash, and what
/// the read could not use.
struct HistorySnapshot {
    using State = CleanupRecord::State;

    /// Newest first; never null. The same pointer as the snapshot before when the records did not change.
    std::shared_ptr<const std::vector<CleanupRecord>> records;
    /// The state of each record, in the same order; never null. The same pointer when no state changed.
    std::shared_ptr<const std::vector<State>> states;
    /// The saturating sum of the bytes of the records in the Trash.
    std::int64_t bytesInTrash = 0;
    /// The error of the last whole read, when the file was there but could not be read.
    std::optional<std::string> readError;
    /// Lines that did not decode, over every read since the last whole one.
    std::int64_t unreadableLines = 0;
    /// Passes are numbered in the order they ran; a later one replaces an earlier one.
    std::uint64_t pass = 0;
    /// Every request up to this number is answered (0: none, for a pass run on the caller's thread).
    std::uint64_t answers = 0;
    /// The places in `records` of the items that left the Trash since the pass before and whose original path
    /// holds something now: put back, by Quarnel or another program (never at the first pass).
    std::vector<std::size_t> returned;
};

/// The passes of one source: the log read from where the last read stopped and every record's state taken. Held
/// by the source and by whoever asks for `HistorySource::passes`, so that a worker that may be left behind on quitting
/// passes through it without reaching the source (its thread and its deliveries) after the source is gone.
class HistoryPasses
{
public:
    /// `beforeFirstRead` (may be empty) runs once, under the passes' lock, just before the log's first read: what it
    /// writes to the log is in the first pass.
    HistoryPasses(std::string logPath, std::function<void()> beforeFirstRead);

    /// One pass on the calling thread, at once: reads the log when `readLog` is set (always on the first pass) and
    /// takes every state. Safe from any thread; passes never overlap.
    HistorySnapshot passNow(bool readLog);

    /// As `passNow`, handing the snapshot to `hand` before the next pass can start, so that snapshots go out in pass
    /// order.
    void passAndHand(bool readLog, const std::function<void(HistorySnapshot)> &hand);

private:
    /// Under `m_mutex`.
    HistorySnapshot pass(bool readLog);

    const CleanupLog m_log;
    std::function<void()> m_beforeFirstRead;
    std::mutex m_mutex;
    CleanupHistoryFold m_fold;
    std::optional<CleanupLog::ReadMark> m_mark;
    bool m_read = false;
    std::shared_ptr<const std::vector<CleanupRecord>> m_records;
    std::shared_ptr<const std::vector<CleanupRecord::State>> m_states;
    std::optional<std::string> m_readError;
    std::int64_t m_unreadableLines = 0;
    std::uint64_t m_passes = 0;
};

/// Reads the cleanup log and takes the state of every record in the Trash off the GUI thread. The log is read from
/// where the last read stopped (it is append-only), and whole only when the file was replaced or cut; the states are
/// taken from the disk at every pass (one lstat per record, and one more per item that just left the Trash). Passes
/// asked for through `request` run on a thread of its own, coalesced: at most one starts per `minimumInterval`, and one
/// pass answers every request made before it started.
class HistorySource
{
public:
    /// Called on the source's thread with each pass that `request` asked for, in pass order.
    using Deliver = std::function<void(HistorySnapshot)>;

    static constexpr std::chrono::milliseconds minimumInterval{250};

    /// `beforeFirstRead` as for `HistoryPasses`.
    HistorySource(std::string logPath, Deliver deliver, std::function<void()> beforeFirstRead = {});

    /// Stops the thread; a pass under way finishes first, and a request still waiting is dropped.
    ~HistorySource();

    HistorySource(const HistorySource &) = delete;
    HistorySource &operator=(const HistorySource &) = delete;

    /// `HistoryPasses::passNow` of its passes.
    HistorySnapshot passNow(bool readLog) { return m_passes->passNow(readLog); }

    /// Its passes, for a worker that passes on its own thread.
    std::shared_ptr<HistoryPasses> passes() const { return m_passes; }

    /// Asks for a pass on the source's thread (reading the log when `readLog` is set) and returns the request's
    /// number. Returns at once.
    std::uint64_t request(bool readLog);

private:
    void run(std::stop_token stop);

    const std::shared_ptr<HistoryPasses> m_passes;
    const Deliver m_deliver;

    std::mutex m_requestMutex;
    std::condition_variable_any m_requested;
    std::uint64_t m_lastRequest = 0;
    std::uint64_t m_lastStarted = 0;
    bool m_readRequested = false;
    std::chrono::steady_clock::time_point m_lastPassStart;
    std::jthread m_thread; // last: it starts once everything it uses exists
};

} // namespace quarnel
