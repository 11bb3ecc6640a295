#pragma once

// Whether the folder reads of one scan wait for the disk, for the pools that may then add threads.

#include <atomic>
#include <cstdint>
#include <optional>

namespace quarnel
{

/// Tells whether a scan's folder reads wait for the disk, as on the first scan after a reboot, when the file
/// system's metadata is not in memory. Then threads beyond one per core keep more reads in flight and fill the cores
/// the waiting ones leave idle; on a warm cache, or on a processor that other work keeps busy, they would only take
/// turns with the others, so the pools add them only while this says so.
///
/// About one read in 16 of each thread is sampled: the thread's voluntary context switches before and after it. A
/// read served from memory makes none, one that waits for the disk makes one, and being preempted is not voluntary,
/// so a busy processor does not look like a slow disk. The last few dozen samples decide. Any thread may sample and
/// ask; the answer is a hint, read without a lock.
class DiskWaits
{
public:
    /// Takes the calling thread's priority as the one the threads it lowers go below.
    DiskWaits();

    /// The share of recent samples that waited at or above which the reads count as waiting for the disk.
    static constexpr double waitingShare = 0.3;

    /// Starts a sample of the read the calling thread is about to make; absent when this read is not sampled.
    std::optional<long> begin();

    /// Ends the sample that `begin` started on this thread.
    void end(long switchesBefore);

    /// Whether the reads wait for the disk: at least 8 samples, `waitingShare` of the recent ones waiting.
    bool waiting() const;

    /// Gives the calling thread a priority a little below the one this was made at, for a thread that is only to
    /// fill cores others leave idle. Below it, not below the caller's own: a thread that another lowered one starts
    /// takes no lower place still. Where that is refused the thread keeps its priority.
    void yieldToOthers() const;

private:
    std::atomic<std::uint32_t> m_sampled{0};
    std::atomic<std::uint32_t> m_waited{0};
    int m_basePriority = 0;
};

} // namespace quarnel
