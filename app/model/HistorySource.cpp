/*
 * Turns the cleanup log and a look at the disk into numbered snapshots, mostly on a worker thread.
 * Requests only raise a counter and a flag under one mutex; the thread's loop takes all pending
 * ones together, spaces the passes out and delivers each result. A pass runs under a second mutex,
 * so callers with their own thread can share the same passes. Each pass keeps its records, states
 * and read mark, and the next one compares against them to tell what changed.
 */
#include "app/model/HistorySource.h"

#include "core/base/ByteFormat.h"
#include "core/base/FileStat.h"
#include "core/base/StringHash.h"

#include <utility>

namespace quarnel
{

HistoryPasses::HistoryPasses(std::string logPath, std::function<void()> beforeFirstRead)
    : m_log{std::move(logPath)}
    , m_beforeFirstRead(std::move(beforeFirstRead))
{
}

HistorySnapshot HistoryPasses::passNow(bool readLog)
{
    const std::lock_guard lock(m_mutex);
    return pass(readLog);
}

void HistoryPasses::passAndHand(bool readLog, const std::function<void(HistorySnapshot)> &hand)
{
    // Held while `hand` runs as well, so `hand` must not ask for another pass: the mutex is not
    // recursive and the thread would wait for itself.
    const std::lock_guard lock(m_mutex);
    hand(pass(readLog));
}

HistorySource::HistorySource(std::string logPath, Deliver deliver, std::function<void()> beforeFirstRead)
    : m_passes(std::make_shared<HistoryPasses>(std::move(logPath), std::move(beforeFirstRead)))
    , m_deliver(std::move(deliver))
    , m_thread([this](std::stop_token stop) {
        run(std::move(stop));
    })
{
}

HistorySource::~HistorySource()
{
    // The join comes when `m_thread` is destroyed, before the other members because it is declared
    // last, so the loop never outlives the mutex, the condition or `m_deliver`.
    m_thread.request_stop();
    m_requested.notify_all();
}

std::uint64_t HistorySource::request(bool readLog)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(m_requestMutex);
        number = ++m_lastRequest;
        // Merged rather than assigned: a later request for the states alone must not cancel a read
        // still waiting.
        m_readRequested = m_readRequested || readLog;
    }
    m_requested.notify_all();
    return number;
}

void HistorySource::run(std::stop_token stop)
{
    std::unique_lock lock(m_requestMutex);
    for (;;) {
        // Gives false only when a stop was asked for and no request is pending.
        if (!m_requested.wait(lock, stop, [this] {
                return m_lastRequest > m_lastStarted;
            }))
            return;
        // Trash events come in bursts: the requests of one interval share one pass.
        const auto due = m_lastPassStart + minimumInterval;
        if (std::chrono::steady_clock::now() < due) {
            // The predicate is never true, so further requests do not cut the interval short; only
            // the due time or a stop ends it. With a pass started at 0 ms and requests 5, 6 and 7
            // at 40, 90 and 200 ms, one pass at 250 ms answers 7.
            m_requested.wait_until(lock, stop, due, [] {
                return false;
            });
            if (stop.stop_requested())
                return;
        }
        // Settled before the lock is released: a request made during the pass gets a higher number
        // and so leads to another pass.
        const std::uint64_t answers = m_lastRequest;
        const bool readLog = std::exchange(m_readRequested, false);
        m_lastStarted = answers;
        m_lastPassStart = std::chrono::steady_clock::now();
        lock.unlock();
        try {
            m_passes->passAndHand(readLog, [&](HistorySnapshot snapshot) {
                snapshot.answers = answers;
                m_deliver(std::move(snapshot));
            });
        } catch (...) {
            // Nothing is lost: the next pass carries everything this one did.
        }
        lock.lock();
    }
}

HistorySnapshot HistoryPasses::pass(bool readLog)
{
    const std::shared_ptr<const std::vector<CleanupRecord>> previousRecords = m_records;
    const std::shared_ptr<const std::vector<CleanupRecord::State>> previousStates = m_states;
    if (!m_read && m_beforeFirstRead) {
        try {
            m_beforeFirstRead();
        } catch (...) {
            // The log is read as it is.
        }
    }
    if (readLog || !m_read) {
        CleanupLog::Increment increment = m_log.readSince(m_mark);
        if (increment.whole) {
            // A whole read starts a fresh fold, since adding its entries to the old one would
            // count them twice.
            CleanupHistoryFold fold;
            fold.add(std::move(increment.contents.entries));
            if (!m_records || *fold.records() != *m_records)
                m_records = fold.records();
            m_fold = std::move(fold);
            m_readError = std::move(increment.contents.readError);
            m_unreadableLines = increment.contents.unreadableLines;
        } else {
            if (m_fold.add(std::move(increment.contents.entries)))
                m_records = m_fold.records();
            // Adds up until the next whole read resets it: 2 from a whole read, then 0 and 1 from
            // increments, makes 3.
            m_unreadableLines += increment.contents.unreadableLines;
        }
        m_mark = increment.mark;
        m_read = true;
    }

    auto states = std::make_shared<std::vector<CleanupRecord::State>>();
    states->reserve(m_records->size());
    std::int64_t bytesInTrash = 0;
    for (const CleanupRecord &record : *m_records) {
        const CleanupRecord::State state = record.state();
        states->push_back(state);
        if (state == CleanupRecord::State::inTrash)
            bytesInTrash = saturatingAdd(bytesInTrash, record.entry.bytes);
    }
    // Keeping the old pointer for equal states lets the comparison below see by pointer alone that
    // nothing moved.
    if (!m_states || *states != *m_states)
        m_states = std::move(states);

    // Only an item that just left the Trash is looked for where it came from: most records left it long ago.
    std::vector<std::size_t> returned;
    if (previousRecords && previousStates && previousStates != m_states) {
        // Matched by id, not by place: a newer cleanup goes to the front and shifts a record from
        // place 0 to 1.
        StringSet wasInTrash;
        for (std::size_t i = 0; i < previousRecords->size() && i < previousStates->size(); ++i) {
            if ((*previousStates)[i] == CleanupRecord::State::inTrash)
                wasInTrash.insert((*previousRecords)[i].id);
        }
        for (std::size_t i = 0; i < m_records->size() && !wasInTrash.empty(); ++i) {
            const CleanupRecord &record = (*m_records)[i];
            // The disk is asked last, only for records that pass both cheaper tests.
            if ((*m_states)[i] == CleanupRecord::State::notInTrash && wasInTrash.contains(record.id)
                && FileStat::lstat(record.entry.originalPath))
                returned.push_back(i);
        }
    }

    HistorySnapshot snapshot;
    snapshot.records = m_records;
    snapshot.states = m_states;
    snapshot.bytesInTrash = bytesInTrash;
    snapshot.readError = m_readError;
    snapshot.unreadableLines = m_unreadableLines;
    snapshot.pass = ++m_passes;
    snapshot.returned = std::move(returned);
    return snapshot;
}

} // namespace quarnel
