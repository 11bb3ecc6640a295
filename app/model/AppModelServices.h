#pragma once

#include "app/model/ScanSource.h"
#include "core/base/Date.h"
#include "core/cleanup/CleanupPlan.h"
#include "core/cleanup/CleanupReport.h"
#include "core/cleanup/Trasher.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel
{

class CleanupExecutor;
class Workspace;

/// What the model takes from its surroundings, injectable for tests. An empty clock falls back to the real one.
struct AppModelServices {
    /// The wall clock: the current date for activity status and the dates the model records, the cleanup log's
    /// lines among them. Also called on the cleanup's worker thread, so it must be safe to call from any thread.
    std::function<Date()> now = [] {
        return Date::now();
    };
    /// A steady clock for throttles and durations.
    std::function<std::chrono::steady_clock::time_point()> steadyNow = [] {
        return std::chrono::steady_clock::now();
    };

    /// The date from `now`, or from the real clock when it is empty.
    Date currentDate() const { return Date::nowFrom(now); }

    /// The instant from `steadyNow`, or from the real steady clock when it is empty.
    std::chrono::steady_clock::time_point steadyTime() const
    {
        return steadyNow ? steadyNow() : std::chrono::steady_clock::now();
    }

    /// The desktop (URLs, terminal, file manager). Not owned; must outlive the model. May be null where nothing
    /// asks the desktop for anything.
    Workspace *workspace = nullptr;

    // Cleanup flow.

    /// Makes the trasher of each cleanup, on the GUI thread; the cleanup's worker thread then owns and uses it.
    /// Empty: the user's own Trash (`SystemTrasher`).
    std::function<std::unique_ptr<Trasher>()> makeTrasher;

    using RunCleanup = std::function<CleanupReport(const CleanupExecutor &executor,
        const CleanupPlan &plan,
        const std::vector<std::string> &scanRoots,
        bool dryRun)>;
    /// Runs a confirmed cleanup on its worker thread with the executor the model built for it. Empty: the
    /// executor's own `execute`. Tests give one that stops part-way with an exception.
    RunCleanup runCleanup;

    /// last-scan.json is encoded and written on a thread of the model's own, the GUI thread only handing over a
    /// snapshot; false: on the GUI thread, finished when the save returns (tests that read the file at once).
    bool saveLastScanInBackground = true;

    /// last-scan.json is read and decoded on a thread of its own after the constructor returns, the projects handed
    /// over whole through the event loop (`isLoadingLastScan` until then); false: in the constructor (tests that look
    /// at the projects at once). The application reads it in the background.
    bool loadLastScanInBackground = false;

    /// The cleanup log's first read and look at the Trash happen on the history's thread after the constructor
    /// returns (`isHistoryPending` until they are handed over); false: in the constructor (tests that look at the
    /// history at once). The application reads it in the background, so a long log never delays the first window.
    bool loadHistoryInBackground = false;

    /// The scan locations are resolved, refreshed from their bookmarks and checked against the location policy on
    /// threads of their own (`LocationChecks`), the windows reading the last answers; false: on the calling thread
    /// whenever an answer is read (tests that look at the known projects at once). The application checks in the
    /// background, so a location on a share that stopped answering never holds the GUI thread.
    bool checkLocationsInBackground = false;

    /// Called on a location check's thread before the check itself (tests hold an answer back with it). Empty:
    /// nothing.
    std::function<void(const std::string &path)> beforeLocationCheck;

    // --- Scanning ---

    /// Starts one scan and returns its events. Called on the GUI thread, so it must return at once (the real
    /// scanner walks on threads of its own); a throw fails the scan with the exception's text. Empty: the real
    /// scanner. Tests give a scripted one.
    std::function<std::unique_ptr<ScanSource>(ScanConfiguration)> makeScan = [](ScanConfiguration configuration) {
        return ScanSource::scanning(std::move(configuration));
    };
};

} // namespace quarnel
