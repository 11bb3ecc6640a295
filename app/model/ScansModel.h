// The model's part that runs scans and keeps what the last one left.
#pragma once

#include "app/model/LastScanKeeper.h"
#include "app/model/LastScanLoader.h"
#include "app/model/LocalizedText.h"
#include "app/model/ScanState.h"
#include "core/base/Date.h"
#include "core/base/StringHash.h"
#include "core/rules/Project.h"
#include "core/scan/ScanConfiguration.h"
#include "core/scan/ScanEvent.h"
#include "core/store/SettingsStore.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

struct SettingsStore;
struct AppModelServices;
class ModelAlerts;
class ProjectsEditor;
class SelectionEditor;
class LocationsModel;
class BrowseModel;
struct AppModelTestAccess;
class LastScanWriter;
class ScanRunner;
struct ScanEnd;

/// The model's part that runs the scans and keeps what the last one left: its date (saved with the projects in
/// last-scan.json, which it reads at start-up), its summary and the banner of its unreadable folders.
class ScansModel : public QObject, public LastScanKeeper
{
    Q_OBJECT

public:
    /// The parts given outlive this one; `projects` is the writing side of `locations`' projects.
    ScansModel(const SettingsStore &store,
        const AppModelServices &services,
        ModelAlerts &alert,
        LocationsModel &locations,
        ProjectsEditor &projects,
        BrowseModel &browse);
    /// Stops the loader, writes the snapshot still waiting, and cancels and joins the scan workers.
    ~ScansModel() override;

    const ScanState &scanState() const { return m_scanState; }

    /// When the last scan finished; absent before any scan (also when last-scan.json could not be used).
    const std::optional<Date> &lastScanDate() const { return m_lastScanDate; }

    /// True from the start until last-scan.json has been read, when the services load it in the background: the
    /// projects and `lastScanDate` are not known yet, and a scan asked for meanwhile starts once they are.
    bool isLoadingLastScan() const { return m_lastScanLoader != nullptr; }

    /// The unreadable folders of the banner the user dismissed; absent while none was dismissed.
    const std::optional<std::vector<UnreadableFolder>> &dismissedUnreadableFolders() const
    {
        return m_dismissedUnreadableFolders;
    }

    void setDismissedUnreadableFolders(std::optional<std::vector<UnreadableFolder>> folders);

    /// The last scan's unreadable folders that lie in a resolved usable scan location and outside every ignored
    /// path, in order; empty without a summary. Does not look at `dismissedUnreadableFolders`.
    std::vector<UnreadableFolder> currentUnreadableFolders() const;

    /// Starts a scan of the usable scan locations (as stored) with the ignored paths and the default excluded
    /// folders, unless a scan runs or no usable location exists (then nothing changes). Sets the running
    /// configuration, `scanning` without progress, clears `errorMessage` and keeps the new generation in `scanTask`.
    /// Returns at once: the walk runs on a worker thread whose events come back through the event loop, where the
    /// discovered projects are merged at once and sized projects and progress are applied at most every 0.25 s (on
    /// the injected steady clock) and at the end. At the end: summary, date, pruned selection, last-scan.json, the
    /// missing-locations message, and a new scan when `runningScanIsStale()` held. A failed source start fails the
    /// scan at once.
    void startScan();

    /// Stops the running scan without waiting for its worker and returns to `idle` at once; `scanTask` and
    /// `runningScanConfig` become absent (the latter notifies also when it was absent). Nothing is saved; projects
    /// already applied stay. Events the stopped scan still delivers are dropped.
    void cancelScan();

    /// True while a scan runs whose configuration no longer covers the settings: a usable location lies outside all
    /// of its roots, or a path it ignored is no longer ignored. Removed locations and newly ignored paths do not
    /// count (the known projects already leave them out). Touches the disk like `usableScanRoots()`.
    bool runningScanIsStale() const;

    /// The summary of the last scan finished in this run; absent after start-up.
    const std::optional<ScanSummary> &lastSummary() const { return m_lastSummary; }

    /// The generation number of the running scan's task; absent while no scan task is kept.
    std::optional<std::uint64_t> scanTask() const { return m_scanTask; }

    /// The configuration of the running scan; absent while none runs. Notifies at every assignment.
    const std::optional<ScanConfiguration> &runningScanConfig() const { return m_runningScanConfig; }

    /// For the model's owner, once every part is made: reads last-scan.json at once, or starts its loader where the
    /// services say so.
    void loadLastScan();

signals:
    void lastScanDateChanged();
    void lastSummaryChanged();
    void dismissedUnreadableFoldersChanged();
    void scanStateChanged();
    void scanTaskChanged();
    void runningScanConfigChanged();
    /// `isLoadingLastScan` became false: the loaded projects (if any) are in place.
    void lastScanLoaded();

private:
    // Tests set the fields only the flows write and reach the scan's working state.
    friend struct AppModelTestAccess;

    // The last scan's saving side for the parts given it as `LastScanKeeper`.
    void persistLastScan() override;
    void finishLastScanCopy() override;
    void forgetMovedArtifacts(const std::vector<Artifact> &moved) override;

    /// Blocks until every save asked for has been written, finishing a snapshot still being copied.
    void waitForLastScanSave();

    /// The working state of the running scan; replaced at every start, emptied at its end.
    struct ScanWork {
        /// The sized projects that arrived since the last flush, newest version by path.
        StringMap<Project> pendingProjects;
        /// Each discovered project's place in the projects, by path.
        StringMap<std::size_t> projectIndex;
        bool hasPendingSizes = false;
        /// The newest progress not applied yet.
        std::optional<ScanProgress> latestProgress;
        /// When buffered values were last applied (the start of the scan before the first flush).
        std::chrono::steady_clock::time_point lastFlush;
        /// Artifacts a cleanup moved while this scan ran, by path: none of its events may bring one back.
        StringMap<std::vector<FileID>> moved;
    };

    /// What a discovered list needs that can be made on the scan's worker: the list without repeated paths, each
    /// project's place in it by path, and the search key of each path.
    struct PreparedDiscovery {
        StringMap<std::size_t> index;
        std::vector<LocalizedText::FoldedText> keys;
        bool ready = false;
        /// The list was merged with the sizes of the projects as they were at their version `version`.
        bool merged = false;
        std::uint64_t version = 0;
        /// The merged list equals those projects.
        bool unchanged = false;
    };

    static PreparedDiscovery prepareDiscovery(std::vector<Project> &projects);
    /// On the scan's worker: `prepareDiscovery`, then the merge with the projects and the comparison with them.
    PreparedDiscovery prepareAndMergeDiscovery(std::vector<Project> &projects) const;
    /// The discovered list, in order, where every artifact whose path and file identity match a sized artifact of
    /// `current` takes its size and Git tracking (the later one when a path occurs twice in `current`).
    static std::vector<Project> mergeDiscoveredProjects(
        std::vector<Project> discovered, const std::vector<Project> &current);

    /// Runs on the GUI thread for each event the worker posted; events of any other generation than `scanTask`
    /// are dropped.
    void handleScanEvent(std::uint64_t generation, ScanEvent event, PreparedDiscovery prepared);
    /// The worker's last word: releases it and, for the current scan, handles an end without summary.
    void handleScanEnd(std::uint64_t generation, ScanEnd end);
    /// The current scan ended without summary: `idle`, and the error in `errorMessage` unless it was a cancellation
    /// (absent). `scanTask` and `runningScanConfig` stay until the next start.
    void handleScanFailure(std::optional<std::string> error);
    /// After the discovered list was put in place: the progress counts its projects, none measured yet.
    void showDiscoveredCount();
    /// Applies buffered sized projects (one assignment, in discovery order) and progress; restarts the interval.
    void flushScanWork();
    /// `idle`, no task and configuration, the selection pruned to the artifacts of all projects, last-scan.json.
    /// Returns the save's failure unreported, for the caller to report after its own messages.
    std::optional<std::string> finishScan();
    /// The scan found nothing because each of `roots` was refused or did not answer.
    static bool leftEveryLocationOut(const ScanSummary &summary, const std::vector<std::string> &roots);
    /// Ends such a scan as a stop would, but for the locations that did not answer: neither its summary nor its date
    /// is kept, and last-scan.json is not written.
    void endScanOfNothing(const ScanSummary &summary);

    /// Writes last-scan.json as `persistLastScan` does. With the writer thread it returns absent at once and the
    /// outcome comes later; without, it returns the failure's description unreported.
    std::optional<std::string> saveLastScan();
    /// Copies the next slice of the snapshot (or, with `toTheEnd`, all the rest) and hands it to the writer when it
    /// is complete; otherwise the event loop brings the next slice.
    void continueLastScanCopy(bool toTheEnd);
    /// The loader's outcome, on the GUI thread: the projects and date in place, then a scan asked for meanwhile.
    void adoptLoadedScan(LastScanLoader::Loaded loaded);

    void setLastScanDate(std::optional<Date> date);
    void setLastSummary(std::optional<ScanSummary> summary);
    void setScanState(ScanState state);
    void setScanTask(std::optional<std::uint64_t> generation);
    void setRunningScanConfig(std::optional<ScanConfiguration> configuration);

    const SettingsStore &m_store;
    const AppModelServices &m_services;
    ModelAlerts &m_alert;
    LocationsModel &m_locations;
    ProjectsEditor &m_projects;
    SelectionEditor &m_selection;
    ScanState m_scanState;
    std::optional<Date> m_lastScanDate;
    std::optional<ScanSummary> m_lastSummary;
    std::optional<std::vector<UnreadableFolder>> m_dismissedUnreadableFolders;
    std::optional<std::uint64_t> m_scanTask;
    std::optional<ScanConfiguration> m_runningScanConfig;
    std::uint64_t m_lastScanGeneration = 0;
    ScanWork m_scanWork;
    std::unique_ptr<ScanRunner> m_scanRunner;
    /// Absent when the services ask for saves on the calling thread.
    std::unique_ptr<LastScanWriter> m_lastScanWriter;

    /// The snapshot for the writer while it is being copied, a few milliseconds at a time.
    struct LastScanCopy {
        std::shared_ptr<SettingsStore::CachedScan> scan;
        /// The projects' version when the copy began: another one means starting again.
        std::uint64_t version = 0;
        bool scheduled = false;
    };

    std::optional<LastScanCopy> m_lastScanCopy;
    /// `startScan` was called while the last scan was loading.
    bool m_scanAfterLoad = false;
    /// Present while last-scan.json is read in the background.
    std::unique_ptr<LastScanLoader> m_lastScanLoader;
};

} // namespace quarnel
