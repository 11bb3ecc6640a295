#include "app/model/ScanRunner.h"

#include "app/model/Logging.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace quarnel
{

ScanRunner::~ScanRunner()
{
    // Cancel all first, so that the workers wind down together rather than one after another.
    for (Worker &worker : m_workers)
        cancel(worker);
    const auto deadline = std::chrono::steady_clock::now() + endBound;
    for (Worker &worker : m_workers) {
        if (!worker.thread.finishBy(deadline))
            qCWarning(logScan,
                "A scan worker did not end within %lld ms of its cancel and is left running.",
                static_cast<long long>(endBound.count()));
    }
    m_workers.clear();
}

void ScanRunner::start(std::uint64_t generation, std::unique_ptr<ScanSource> source, Receiver receiver)
{
    if (!source)
        throw std::invalid_argument("The scan could not be started.");
    Worker &worker = m_workers.emplace_back(generation);
    worker.shared->source = source.get();
    try {
        // std::function needs a copyable function: the source goes in a shared pointer, taken out on the worker.
        auto held = std::make_shared<std::unique_ptr<ScanSource>>(std::move(source));
        worker.thread.start([generation, shared = worker.shared, held, receiver = std::move(receiver)](
                                LeavableThread::Gate &gate) mutable {
            run(generation, *shared, gate, std::move(*held), std::move(receiver));
        });
    } catch (...) {
        m_workers.pop_back();
        throw;
    }
}

void ScanRunner::cancel(std::uint64_t generation)
{
    const auto found = std::ranges::find(m_workers, generation, &Worker::generation);
    if (found != m_workers.end())
        cancel(*found);
}

void ScanRunner::release(std::uint64_t generation)
{
    const auto found = std::ranges::find(m_workers, generation, &Worker::generation);
    if (found != m_workers.end())
        m_workers.erase(found); // the jthread joins a thread that is returning
}

void ScanRunner::cancel(Worker &worker)
{
    std::lock_guard lock(worker.shared->lock);
    worker.shared->cancelled = true;
    if (worker.shared->source)
        worker.shared->source->cancel();
}

void ScanRunner::run(std::uint64_t generation,
    Shared &shared,
    LeavableThread::Gate &gate,
    std::unique_ptr<ScanSource> source,
    Receiver receiver) noexcept
{
    ScanEnd end;
    try {
        while (std::optional<ScanEvent> event = source->next()) {
            const bool last = event->kind() == ScanEvent::Kind::finished;
            std::exception_ptr thrown;
            const bool reached = gate.reach([&] {
                try {
                    receiver.event(generation, std::move(*event));
                } catch (...) {
                    thrown = std::current_exception();
                }
            });
            if (thrown)
                std::rethrow_exception(thrown);
            if (!reached)
                break; // left behind: nobody reads the events any more
            if (last) {
                end.finished = true;
                break;
            }
        }
        if (!end.finished) {
            std::lock_guard lock(shared.lock);
            if (!shared.cancelled)
                end.error = source->error();
        }
    } catch (const std::exception &error) {
        end.error = error.what();
    } catch (...) {
        end.error = "The scan stopped unexpectedly.";
    }

    {
        std::lock_guard lock(shared.lock);
        shared.source = nullptr;
    }
    source.reset(); // the real scanner waits here for its own threads, off the owner's thread

    gate.reach([&] {
        try {
            receiver.ended(generation, std::move(end));
        } catch (...) {
            // Nothing may leave the thread; the owner joins this worker when it is destroyed.
        }
    });
}

} // namespace quarnel
