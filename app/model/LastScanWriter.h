#pragma once

#include "core/store/SettingsStore.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quarnel
{

/// Encodes and writes last-scan.json on a thread of its own, so that the GUI thread only hands over a snapshot.
/// One save at a time; a snapshot handed over while another is written waits, and a newer one replaces it unwritten:
/// the newest always wins and the file never goes back to an older scan.
class LastScanWriter
{
public:
    /// Learns, on the writer's thread, how each written snapshot's save ended: absent on success, else the error's
    /// description. Superseded snapshots are not reported.
    using Done = std::function<void(std::optional<std::string> failure)>;

    LastScanWriter(SettingsStore store, Done done);

    /// Writes the snapshot still waiting, if any, then stops: quitting keeps the newest scan.
    ~LastScanWriter();

    LastScanWriter(const LastScanWriter &) = delete;
    LastScanWriter &operator=(const LastScanWriter &) = delete;

    /// Hands over a snapshot to write; returns at once.
    void save(std::shared_ptr<const SettingsStore::CachedScan> scan);

    /// Blocks until nothing waits and nothing is being written.
    void waitUntilIdle();

private:
    void run(std::stop_token stop);

    const SettingsStore m_store;
    const Done m_done;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::shared_ptr<const SettingsStore::CachedScan> m_waiting;
    bool m_writing = false;
    std::jthread m_thread;
};

} // namespace quarnel
