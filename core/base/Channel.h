#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quarnel
{

/// A thread-safe, unbounded, first-in first-out channel between producers and one consumer. Producers `push` and
/// end it with `close` (optionally with an error); the consumer `pop`s and may walk away with `terminate`. Pushing
/// never blocks, so a slow consumer never slows a producer; popping blocks only until a value arrives or the channel
/// ends. Every member may be called from any thread; nothing here throws except allocation failures in `push`.
template <typename T>
class Channel
{
public:
    Channel() = default;
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    /// Appends a value for the consumer. False, and the value is dropped, once the channel is closed or terminated.
    bool push(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            m_values.push_back(std::move(value));
        }
        m_ready.notify_one();
        return true;
    }

    /// The producers' end: no value follows. Values already pushed stay for the consumer; once they are taken, `pop`
    /// answers absent and `error()` gives `error`. Only the first `close` or `terminate` counts.
    void close(std::optional<std::string> error = std::nullopt)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_closed = true;
            m_error = std::move(error);
        }
        m_ready.notify_all();
    }

    /// The consumer's end: values still buffered are dropped, every later `push` is refused, and a `pop` waiting on
    /// another thread returns absent at once.
    void terminate()
    {
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_mutex);
            dropped.swap(m_values);
            m_closed = true;
            m_terminated = true;
            m_error.reset();
        }
        m_ready.notify_all();
    }

    /// The next value, waiting for one while the channel is open; absent once it is closed and drained, or
    /// terminated.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] {
            return !m_values.empty() || m_closed;
        });
        return takeLocked();
    }

    /// The next value if one is buffered now; never waits.
    std::optional<T> tryPop()
    {
        std::lock_guard lock(m_mutex);
        return takeLocked();
    }

    /// True once `close` or `terminate` was called (values may still be buffered after `close`).
    bool isClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    /// True once the consumer called `terminate`.
    bool isTerminated() const
    {
        std::lock_guard lock(m_mutex);
        return m_terminated;
    }

    /// The error given to `close`; absent while open, after a close without error, and after `terminate`.
    std::optional<std::string> error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    std::optional<T> takeLocked()
    {
        if (m_values.empty())
            return std::nullopt;
        std::optional<T> value(std::move(m_values.front()));
        m_values.pop_front();
        return value;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_values;
    std::optional<std::string> m_error;
    bool m_closed = false;
    bool m_terminated = false;
};

} // namespace quarnel
