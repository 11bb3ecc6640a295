// The model's part that runs cleanups.
#pragma once

#include "app/model/FinishedCleanup.h"
#include "app/model/HistorySource.h"
#include "app/model/LeavableThread.h"
#include "app/model/PendingCleanup.h"
#include "core/cleanup/CleanupReport.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarnel
{

struct SettingsStore;
struct AppModelServices;
class AlertModel;
class LocationsModel;
class BrowseModel;
class ScansModel;
class HistoryModel;
class SelectionEditor;
class LastScanKeeper;
class HistoryFeed;
class CleanupExecutor;
struct CleanupLog;
class Trasher;
struct UserFolders;

/// The model's part that runs cleanups: the one waiting for confirmation, the one running, and the result shown.
/// Destroying it while a cleanup runs waits until the cleanup has finished (every item it moves is also logged).
class CleanupModel : public QObject
{
    Q_OBJECT

public:
    /// The parts given outlive this one.
    CleanupModel(const SettingsStore &store,
        const AppModelServices &services,
        AlertModel &alert,
        LocationsModel &locations,
        BrowseModel &browse,
        ScansModel &scans,
        HistoryModel &history);
    ~CleanupModel() override;

    /// The cleanup waiting for confirmation; the confirmation sheet shows while it is present.
    const std::optional<PendingCleanup> &pendingCleanup() const { return m_pendingCleanup; }

    /// Notifies at every assignment (dismissing the sheet assigns absent).
    void setPendingCleanup(std::optional<PendingCleanup> cleanup);

    /// The cleanup whose result is shown; the result sheet shows while it is present.
    const std::optional<FinishedCleanup> &finishedCleanup() const { return m_finishedCleanup; }

    /// Notifies at every assignment (dismissing the sheet assigns absent).
    void setFinishedCleanup(std::optional<FinishedCleanup> cleanup);

    /// True from the confirmation of a cleanup until its report has been applied.
    bool isCleaning() const { return m_isCleaning; }

    /// Stores a new pending cleanup ("Clean <count> selected item(s)") of `planForSelection()` with the current
    /// dry-run setting, replacing any pending one. Does nothing when the plan is empty or a cleanup is running.
    void requestCleanupOfSelection();

    /// Stores a new pending cleanup ("Clean <project name>") of every eligible artifact of `project`. Does nothing
    /// while a cleanup is running or when the plan is empty.
    void requestCleanupOfProject(const Project &project);

    /// Runs the pending cleanup: clears `pendingCleanup`, sets `isCleaning` and starts the executor on a worker
    /// thread (checks, moves to the Trash and log lines happen there) against the resolved scan locations. Returns
    /// at once; the report comes back through the event loop, which then clears `isCleaning` and sets
    /// `finishedCleanup`. Does nothing without a pending cleanup or while a cleanup is running (the pending one
    /// stays). A running cleanup cannot be stopped. Should the run stop on an exception, the report still holds
    /// every item in plan order: those that reached the Trash as moved (each in the log: a missing line is written
    /// then), the others as failed, and `errorMessage` gets "Quarnel couldn't finish the cleanup: <reason>.".
    void confirmPendingCleanup();

    /// The distinct known projects of the items, in the order of their first item, that are active at the current
    /// date. Items of no known project are passed over.
    std::vector<Project> activeProjects(const std::vector<CleanupItem> &items) const;

    /// A cleanup's last move begun or ended, on the steady clock (its ticks since the epoch).
    using Progress = std::atomic<std::chrono::steady_clock::rep>;

    /// For the model's owner, after projects left the known ones: drops a pending cleanup with an item that is not
    /// a known artifact.
    void dropPendingCleanupOfUnknownItems();

    /// How recent a cleanup's last move must be for quitting to go on waiting for it past its deadline.
    static constexpr std::chrono::milliseconds quitProgressWindow{1000};

    /// For the model's owner, when quitting: waits until `deadline` for a running cleanup, and beyond it for as long as
    /// the cleanup keeps moving items (one began or ended within `quitProgressWindow`), then takes what it moved out of
    /// the projects and last-scan.json, telling nobody (the windows are going too), so that the next start does not
    /// list the moved folders again. A cleanup that moves nothing any more by then (stuck on a share that stopped
    /// answering) is left behind: the items it moved keep their log lines, and it reaches nothing of the model any
    /// more.
    void finishForQuit(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

signals:
    void pendingCleanupChanged();
    void finishedCleanupChanged();
    void isCleaningChanged();

private:
    /// What the cleanup's worker hands over.
    struct CleanupRun {
        CleanupReport report;
        /// Why the run stopped early; absent when it ran to its end.
        std::optional<std::string> error;
        /// The history after the run, read on the cleanup's worker; absent when that read failed.
        std::optional<HistorySnapshot> history;
    };

    using RunCleanup = std::function<CleanupReport(const CleanupExecutor &executor,
        const CleanupPlan &plan,
        const std::vector<std::string> &scanRoots,
        bool dryRun)>;

    /// The whole run on the cleanup's worker thread, with `run` the services' way to run it (empty: the executor's
    /// own) and `clock` the services' clock, which dates the log lines. Never throws: an exception ends the run early
    /// with what it did (see `confirmPendingCleanup`).
    static CleanupRun runCleanupCatching(const RunCleanup &run,
        Trasher &trasher,
        const CleanupLog &log,
        const PendingCleanup &pending,
        const std::vector<std::string> &roots,
        const UserFolders &folders,
        const std::function<Date()> &clock,
        Progress *progress);

    /// The worker's result arrived: joins the worker and completes the cleanup with it.
    void takeCleanupRun();

    /// Applies the report of a finished cleanup and shows its result, with `error` in `errorMessage` when the run
    /// stopped early. `history` is the history the worker read after the run; absent, it is asked for again.
    void completeCleanup(const CleanupReport &report,
        const PendingCleanup &pending,
        std::optional<std::string> error,
        std::optional<HistorySnapshot> history);

    /// Removes the artifacts a real cleanup moved (same path and file identity) from the projects and from the
    /// running scan and their paths from the selection, then saves the last scan. Nothing changes for a dry run or
    /// when nothing was moved.
    void applyCleanupReport(const CleanupReport &report);

    void setIsCleaning(bool isCleaning);

    const SettingsStore &m_store;
    const AppModelServices &m_services;
    AlertModel &m_alert;
    LocationsModel &m_locations;
    BrowseModel &m_browse;
    ScansModel &m_scans;
    HistoryModel &m_history;
    // The writing sides of those parts.
    SelectionEditor &m_selection;
    LastScanKeeper &m_lastScan;
    HistoryFeed &m_historyFeed;
    std::optional<PendingCleanup> m_pendingCleanup;
    std::optional<FinishedCleanup> m_finishedCleanup;
    bool m_isCleaning = false;

    /// The running cleanup's worker, joined when its result arrives or in `finishForQuit`. It touches nothing of the
    /// model but `m_cleanupRun`, through its gate (the history's passes and the journal's lock it shares); the GUI
    /// thread reads `m_cleanupRun` only after the join.
    LeavableThread m_cleanupWorker;
    /// The running cleanup's progress, shared with its worker.
    std::shared_ptr<Progress> m_cleanupProgress;
    std::optional<CleanupRun> m_cleanupRun;
    /// The cleanup the worker runs; absent when none does.
    std::optional<PendingCleanup> m_runningCleanup;
};

} // namespace quarnel
