#pragma once

// The threads a pool adds while its reads wait for the disk.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnel
{

class DiskWaits;

/// The threads beyond a pool's base ones that it adds while the reads wait for the disk (`DiskWaits`), at a lower
/// priority unless they feed the walk, which every other thread waits for: started as they are needed, up to a
/// limit, then working, or parked until they are needed again, and ending only with the pool. The pool's own lock
/// guards this: every call but `wakeAll` is made with it held, and the threads started here are the pool's to join.
class ExtraThreads
{
public:
    enum class Priority {
        lowered,
        kept,
    };

    /// Up to `limit` threads; none without `waits`.
    ExtraThreads(DiskWaits *waits, unsigned limit, Priority priority = Priority::lowered);

    /// Whether the reads wait for the disk now.
    bool readsWait() const;

    /// One more thread goes on: a parked one, else a new one, added to `threads`, that runs `loop` (at a lower
    /// priority unless it is kept). False when as many as the limit work already, or no thread can be started.
    bool add(std::vector<std::thread> &threads, const std::function<void()> &loop);

    /// For a working extra thread with nothing to do: parks it until `add` wakes it or `ends()` holds.
    template <typename Ends>
    void park(std::unique_lock<std::mutex> &lock, Ends ends)
    {
        --m_working;
        ++m_parked;
        m_unparked.wait(lock, [&] {
            return m_woken > 0 || ends();
        });
        --m_parked;
        if (m_woken > 0)
            --m_woken; // counted as working by the one that woke it
        else
            ++m_working;
    }

    /// For an extra thread that ends.
    void ended() { --m_working; }

    /// Wakes every parked thread, to see that the pool ends.
    void wakeAll() { m_unparked.notify_all(); }

private:
    DiskWaits *const m_waits;
    const unsigned m_limit;
    const Priority m_priority;
    unsigned m_started = 0;
    unsigned m_working = 0;
    unsigned m_parked = 0;
    unsigned m_woken = 0; // parked ones told to go on, not yet gone
    std::condition_variable m_unparked;
};

} // namespace quarnel
