#pragma once

#include "app/model/LocalizedText.h"
#include "core/store/SettingsStore.h"

#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace quarnel
{

/// Reads and decodes last-scan.json on a thread of its own at start-up, so that the window shows at once whatever
/// the size of the last scan; the projects are handed over whole, with what the model would otherwise make of them
/// on the GUI thread.
class LastScanLoader
{
public:
    struct Loaded {
        /// Absent when the file gave no cache (see `SettingsStore::loadCachedScan`).
        std::optional<SettingsStore::CachedScan> scan;
        /// The search key of each project's path, in order.
        std::vector<LocalizedText::FoldedText> searchKeys;
    };

    /// Called once, on the loader's thread, with the outcome.
    using Done = std::function<void(Loaded loaded)>;

    /// Starts the thread. Throws `std::system_error` when no thread can be started.
    LastScanLoader(SettingsStore store, Done done);

    /// Waits for the thread: a load under way is finished first (its outcome is still handed to `done`).
    ~LastScanLoader() = default;

    LastScanLoader(const LastScanLoader &) = delete;
    LastScanLoader &operator=(const LastScanLoader &) = delete;

    /// The load itself, on the calling thread.
    static Loaded load(const SettingsStore &store);

private:
    std::jthread m_thread;
};

} // namespace quarnel
