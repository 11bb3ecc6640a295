/*
 * Starts or wakes a pool's additional threads, keeping the number at work within the limit.
 */
#include "core/scan/ExtraThreads.h"

#include "core/scan/DiskWaits.h"

#include <system_error>

namespace quarnel
{

// Without waits the limit becomes 0, so add never starts a thread that would dereference it.
ExtraThreads::ExtraThreads(DiskWaits *waits, unsigned limit, Priority priority)
    : m_waits(waits)
    , m_limit(waits != nullptr ? limit : 0)
    , m_priority(priority)
{
}

bool ExtraThreads::readsWait() const
{
    return m_waits != nullptr && m_waits->waiting();
}

bool ExtraThreads::add(std::vector<std::thread> &threads, const std::function<void()> &loop)
{
    if (m_working >= m_limit)
        return false;
    // A woken thread stays in m_parked until it runs: with 2 parked and 1 woken, one is still free
    // to wake.
    if (m_parked > m_woken) {
        ++m_woken;
        m_unparked.notify_one();
    } else if (m_started < m_limit) {
        try {
            threads.emplace_back([waits = m_waits, lowered = m_priority == Priority::lowered, loop] {
                if (lowered)
                    waits->yieldToOthers();
                loop();
            });
        } catch (const std::system_error &) {
            return false; // the others go on
        }
        ++m_started;
    } else {
        return false;
    }
    ++m_working;
    return true;
}

} // namespace quarnel
