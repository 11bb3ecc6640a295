#include "app/model/LastScanWriter.h"

#include "core/base/ErrorText.h"

#include <exception>
#include <utility>

namespace quarnel
{

LastScanWriter::LastScanWriter(SettingsStore store, Done done)
    : m_store(std::move(store))
    , m_done(std::move(done))
{
    // Started here rather than among the members, so everything it uses exists whatever their order.
    m_thread = std::jthread([this](std::stop_token stop) {
        run(std::move(stop));
    });
}

LastScanWriter::~LastScanWriter()
{
    m_thread.request_stop(); // the loop writes what waits before it ends
    m_thread.join();
}

void LastScanWriter::save(std::shared_ptr<const SettingsStore::CachedScan> scan)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = std::move(scan);
    }
    m_changed.notify_all();
}

void LastScanWriter::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return !m_waiting && !m_writing;
    });
}

void LastScanWriter::run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, stop, [&] {
            return m_waiting != nullptr;
        });
        if (!m_waiting)
            return; // stopped with nothing left to write
        std::shared_ptr<const SettingsStore::CachedScan> scan = std::exchange(m_waiting, nullptr);
        m_writing = true;
        lock.unlock();

        std::optional<std::string> failure;
        try {
            m_store.saveCachedScan(*scan);
        } catch (const std::exception &error) {
            failure = errorDescription(error);
        }
        scan.reset(); // the snapshot's memory goes back before the news
        if (m_done)
            m_done(std::move(failure));

        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

} // namespace quarnel
