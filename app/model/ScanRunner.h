#pragma once

#include "app/model/LeavableThread.h"
#include "app/model/ScanSource.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quarnel
{

/// How a scan's source ended, as its worker saw it.
struct ScanEnd {
    /// The `finished` event was handed over; the source is not read after it.
    bool finished = false;
    /// Why the scan ended early: the source's error, or an exception caught on the worker. Absent when it finished,
    /// was cancelled, or ended without a summary and without an error.
    std::optional<std::string> error;

    bool operator==(const ScanEnd &) const = default;
};

/// Runs scan sources, each on a worker thread of its own that reads the source and hands every event on as it
/// comes, so that no walk ever blocks the owner's thread. Every scan is known by the generation number its owner
/// gives it. All members are called on the owner's thread; only the receiver's functions run on the workers.
class ScanRunner
{
public:
    /// What a worker hands on. Both are called on the worker thread and must not block for long (post to the owner's
    /// thread). An exception thrown by `event` ends that scan with its text as the error; one thrown by `ended` is
    /// dropped.
    struct Receiver {
        /// Each event of the scan, in the source's order; `finished` is the last one read.
        std::function<void(std::uint64_t generation, ScanEvent event)> event;
        /// Last call for the scan, after the source has been destroyed.
        std::function<void(std::uint64_t generation, ScanEnd end)> ended;
    };

    ScanRunner() = default;
    ScanRunner(const ScanRunner &) = delete;
    ScanRunner &operator=(const ScanRunner &) = delete;

    /// How long the destructor waits for the workers, all together, before it leaves those still running.
    static constexpr std::chrono::milliseconds endBound{500};

    /// Cancels every scan still running and joins every worker that returns within `endBound`; the others (a walk
    /// stuck in the kernel) are left behind, and their receivers are never called again. Receivers may still be
    /// called until then.
    ~ScanRunner();

    /// Starts a worker that reads `source` until it ends and then destroys it on that thread. Throws
    /// `std::system_error` when no thread can be started (the source is then destroyed here), and
    /// `std::invalid_argument` for a null source.
    void start(std::uint64_t generation, std::unique_ptr<ScanSource> source, Receiver receiver);

    /// Cancels that scan's source without waiting; its worker ends soon after and calls `ended`. Unknown or ended
    /// generations: nothing.
    void cancel(std::uint64_t generation);

    /// Joins and forgets the worker of a scan whose `ended` call has come through (it has nothing left to do, so
    /// this does not wait for a walk). Unknown generations: nothing.
    void release(std::uint64_t generation);

    /// Workers started and not yet released.
    std::size_t workerCount() const { return m_workers.size(); }

private:
    /// What the owner and a worker share; the worker holds it too, so that a worker left behind finds it.
    struct Shared {
        /// Guards `source` and `cancelled` between the owner (cancelling) and the worker (dropping the source).
        std::mutex lock;
        /// The source while the worker reads it; null once it is being destroyed.
        ScanSource *source = nullptr;
        bool cancelled = false;
    };

    struct Worker {
        explicit Worker(std::uint64_t generation)
            : generation(generation)
        {
        }

        const std::uint64_t generation;
        std::shared_ptr<Shared> shared = std::make_shared<Shared>();
        LeavableThread thread;
    };

    static void run(std::uint64_t generation,
        Shared &shared,
        LeavableThread::Gate &gate,
        std::unique_ptr<ScanSource> source,
        Receiver receiver) noexcept;
    static void cancel(Worker &worker);

    std::list<Worker> m_workers;
};

} // namespace quarnel
