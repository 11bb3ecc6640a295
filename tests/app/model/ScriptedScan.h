#pragma once

#include "app/model/AppModelServices.h"
#include "app/model/ScanSource.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnel::test
{

/// One scan whose events the test hands over one at a time. Shared between the test and the model's worker, which
/// reads it through the `ScanSource` the model owns.
class ScriptedScan
{
public:
    explicit ScriptedScan(ScanConfiguration configuration)
        : m_configuration(std::move(configuration))
    {
    }

    const ScanConfiguration &configuration() const { return m_configuration; }

    void send(ScanEvent event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }

    /// Ends the stream with an error (after the events sent before).
    void fail(std::string error)
    {
        std::lock_guard lock(m_mutex);
        m_error = std::move(error);
        m_ended = true;
        m_changed.notify_all();
    }

    /// Ends the stream without error and without summary.
    void end()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    /// True once the model's worker destroyed its source.
    bool isReleased() const
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

    /// Waits until the worker has taken every event sent and waits for the next (so it has posted them all), or has
    /// let go of the source. False on timeout.
    bool waitUntilTaken(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] {
            return (m_waiting && m_events.empty()) || m_released;
        });
    }

    /// Waits until the worker destroyed its source. False on timeout.
    bool waitUntilReleased(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] {
            return m_released;
        });
    }

    // The source's side.

    std::optional<ScanEvent> next()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] {
            return !m_events.empty() || m_ended || m_cancelled;
        });
        m_waiting = false;
        if (m_cancelled || m_events.empty())
            return std::nullopt;
        ScanEvent event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

    std::optional<std::string> error() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled ? std::nullopt : m_error;
    }

    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_events.clear();
        m_changed.notify_all();
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const ScanConfiguration m_configuration;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<ScanEvent> m_events;
    std::optional<std::string> m_error;
    bool m_ended = false;
    bool m_cancelled = false;
    bool m_waiting = false;
    bool m_released = false;
};

/// Hands out scripted scans to the model and keeps them for the test, in the order they were started.
class ScriptedScanner
{
public:
    /// For `AppModelServices::makeScan`. The scanner must outlive the model.
    std::function<std::unique_ptr<ScanSource>(ScanConfiguration)> factory()
    {
        return [this](ScanConfiguration configuration) -> std::unique_ptr<ScanSource> {
            if (m_failStart)
                throw std::runtime_error(*m_failStart);
            auto scan = std::make_shared<ScriptedScan>(std::move(configuration));
            m_scans.push_back(scan);
            return std::make_unique<Source>(std::move(scan));
        };
    }

    /// Makes every later start throw `message`.
    void failStarts(std::string message) { m_failStart = std::move(message); }

    std::size_t count() const { return m_scans.size(); }

    ScriptedScan &scan(std::size_t index) { return *m_scans.at(index); }

    /// Throws when no scan was started.
    ScriptedScan &last() { return *m_scans.at(m_scans.size() - 1); }

private:
    class Source final : public ScanSource
    {
    public:
        explicit Source(std::shared_ptr<ScriptedScan> scan)
            : m_scan(std::move(scan))
        {
        }

        ~Source() override { m_scan->release(); }

        std::optional<ScanEvent> next() override { return m_scan->next(); }

        std::optional<std::string> error() const override { return m_scan->error(); }

        void cancel() override { m_scan->cancel(); }

    private:
        std::shared_ptr<ScriptedScan> m_scan;
    };

    std::vector<std::shared_ptr<ScriptedScan>> m_scans;
    std::optional<std::string> m_failStart;
};

/// Runs the calls the model's scan workers posted so far. Call after `ScriptedScan::waitUntilTaken()`, which makes
/// sure they are posted.
inline void deliverPosted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

/// Sends one event and runs the model's handling of it. False when the worker did not take it in time.
inline bool deliver(ScriptedScan &scan, ScanEvent event)
{
    scan.send(std::move(event));
    if (!scan.waitUntilTaken())
        return false;
    deliverPosted();
    return true;
}

} // namespace quarnel::test
