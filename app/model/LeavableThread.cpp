#include "app/model/LeavableThread.h"

#include "core/base/DetachedThreads.h"

#include <utility>

namespace quarnel
{

bool LeavableThread::Gate::reach(const std::function<void()> &touch)
{
    const std::lock_guard lock(m_mutex);
    if (m_left)
        return false;
    touch();
    return true;
}

LeavableThread::~LeavableThread()
{
    join();
}

void LeavableThread::start(std::function<void(Gate &gate)> work)
{
    join();
    auto gate = std::make_shared<Gate>();
    m_thread = std::thread([gate, work = std::move(work)] {
        // Counted while it runs: a thread that was left may still run when the process ends.
        const DetachedThreads::Running running;
        try {
            work(*gate);
        } catch (...) {
            // Nothing leaves the thread; the work says what it did through the gate.
        }
        const std::lock_guard lock(gate->m_mutex);
        gate->m_returned = true;
        gate->m_ended.notify_all();
    });
    m_gate = std::move(gate);
}

void LeavableThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_gate.reset();
}

bool LeavableThread::finishBy(std::chrono::steady_clock::time_point deadline)
{
    if (joinBy(deadline))
        return true;
    leave();
    return false;
}

bool LeavableThread::joinBy(std::chrono::steady_clock::time_point deadline)
{
    if (!m_thread.joinable())
        return true;
    {
        std::unique_lock lock(m_gate->m_mutex);
        if (!m_gate->m_ended.wait_until(lock, deadline, [this] {
                return m_gate->m_returned;
            }))
            return false;
    }
    join();
    return true;
}

void LeavableThread::leave()
{
    if (!m_thread.joinable())
        return;
    {
        // Once a `reach` under way is over, the thread reaches nothing of the owner: it may be in the kernel for good.
        const std::lock_guard lock(m_gate->m_mutex);
        m_gate->m_left = true;
    }
    m_thread.detach();
    m_gate.reset();
}

} // namespace quarnel
