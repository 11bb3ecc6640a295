#include "app/model/ScanRunner.h"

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
    m_workers.clear(); // joins
}

void ScanRunner::start(std::uint64_t generation, std::unique_ptr<ScanSource> source, Receiver receiver)
{
    if (!source)
        throw std::invalid_argument("The scan could not be started.");
    Worker &worker = m_workers.emplace_back(generation);
    worker.source = source.get();
    try {
        worker.thread = std::jthread([&worker, source = std::move(source), receiver = std::move(receiver)]() mutable {
            run(worker, std::move(source), std::move(receiver));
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
    std::lock_guard lock(worker.lock);
    worker.cancelled = true;
    if (worker.source)
        worker.source->cancel();
}

void ScanRunner::run(Worker &worker, std::unique_ptr<ScanSource> source, Receiver receiver) noexcept
{
    ScanEnd end;
    try {
        while (std::optional<ScanEvent> event = source->next()) {
            const bool last = event->kind() == ScanEvent::Kind::finished;
            receiver.event(worker.generation, std::move(*event));
            if (last) {
                end.finished = true;
                break;
            }
        }
        if (!end.finished) {
            std::lock_guard lock(worker.lock);
            if (!worker.cancelled)
                end.error = source->error();
        }
    } catch (const std::exception &error) {
        end.error = error.what();
    } catch (...) {
        end.error = "The scan stopped unexpectedly.";
    }

    {
        std::lock_guard lock(worker.lock);
        worker.source = nullptr;
    }
    source.reset(); // the real scanner waits here for its own threads, off the owner's thread

    try {
        receiver.ended(worker.generation, std::move(end));
    } catch (...) {
        // Nothing may leave the thread; the owner joins this worker when it is destroyed.
    }
}

} // namespace quarnel
