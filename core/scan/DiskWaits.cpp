#include "core/scan/DiskWaits.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace quarnel
{

namespace
{

constexpr unsigned sampleInterval = 16;
constexpr std::uint32_t window = 64;
constexpr std::uint32_t fewestSamples = 8;
// Enough to give way to the threads that walk and to the rest of the desktop, not so much that a lock one of these
// threads holds stays held long.
constexpr int lowerPriorityBy = 5;

// The calling thread's voluntary context switches so far; -1 where they cannot be read.
long voluntarySwitches()
{
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return -1;
    return usage.ru_nvcsw;
}

} // namespace

DiskWaits::DiskWaits()
{
    errno = 0;
    const int priority = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    m_basePriority = errno == 0 ? priority : 0;
}

std::optional<long> DiskWaits::begin()
{
    thread_local unsigned reads = 0;
    if (++reads % sampleInterval != 0)
        return std::nullopt;
    const long switches = voluntarySwitches();
    if (switches < 0)
        return std::nullopt;
    return switches;
}

void DiskWaits::end(long switchesBefore)
{
    const long after = voluntarySwitches();
    if (after < 0)
        return;
    if (after > switchesBefore)
        m_waited.fetch_add(1, std::memory_order_relaxed);
    // Halved as the window fills, so that old samples fade. Two threads may halve at once: a hint can take that.
    if (m_sampled.fetch_add(1, std::memory_order_relaxed) + 1 >= window) {
        m_sampled.store(window / 2, std::memory_order_relaxed);
        m_waited.store(m_waited.load(std::memory_order_relaxed) / 2, std::memory_order_relaxed);
    }
}

bool DiskWaits::waiting() const
{
    const std::uint32_t sampled = m_sampled.load(std::memory_order_relaxed);
    const std::uint32_t waited = m_waited.load(std::memory_order_relaxed);
    return sampled >= fewestSamples && static_cast<double>(waited) >= waitingShare * static_cast<double>(sampled);
}

void DiskWaits::yieldToOthers() const
{
    // On Linux a priority set for a thread id holds for that thread alone; the weakest is 19.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(m_basePriority + lowerPriorityBy, 19));
}

} // namespace quarnel
