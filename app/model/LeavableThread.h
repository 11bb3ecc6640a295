#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quarnel
{

/// A worker thread that its owner may leave behind: a thread stuck in the kernel on a share whose server went away
/// can never be joined, and quitting must not wait for it. The worker reaches its owner only through `reach`, under
/// a lock of their own shared state; once left, `reach` runs nothing, so a left thread never touches what the owner
/// held. Everything else the worker uses it owns (copies moved into its function). Owned by one thread.
class LeavableThread
{
public:
    /// What the worker's function is handed.
    class Gate
    {
    public:
        /// Runs `touch` (short: it holds the owner's leaving) unless the owner left this thread; false when it did.
        bool reach(const std::function<void()> &touch);

    private:
        friend class LeavableThread;

        std::mutex m_mutex;
        std::condition_variable m_ended;
        bool m_left = false;
        bool m_returned = false;
    };

    LeavableThread() = default;
    /// Joins a thread still running, however long that takes; call `finishWithin` first where that must not be.
    ~LeavableThread();
    LeavableThread(const LeavableThread &) = delete;
    LeavableThread &operator=(const LeavableThread &) = delete;

    /// Starts `work(gate)` on a new thread, joining one still running first. Throws `std::system_error` when no
    /// thread can be had.
    void start(std::function<void(Gate &gate)> work);

    bool joinable() const { return m_thread.joinable(); }

    /// Waits for the thread to return, however long it takes.
    void join();

    /// Waits until `deadline` for the thread to return and joins it; otherwise leaves it running on its own: its
    /// `reach` runs nothing from then on. True when it was joined (or none ran).
    bool finishBy(std::chrono::steady_clock::time_point deadline);

    /// Waits until `deadline` for the thread to return and joins it; true when it was joined (or none ran). A thread
    /// still running then goes on as before.
    bool joinBy(std::chrono::steady_clock::time_point deadline);

    /// Leaves a running thread on its own: its `reach` runs nothing from then on.
    void leave();

private:
    std::shared_ptr<Gate> m_gate;
    std::thread m_thread;
};

} // namespace quarnel
