// The model's part that holds the cleanup history and Put Back.
#pragma once

#include "app/model/HistoryFeed.h"
#include "app/model/HistorySource.h"
#include "app/model/LeavableThread.h"
#include "app/model/ProjectRemeasure.h"
#include "core/base/StringHash.h"
#include "core/cleanup/CleanupReport.h"
#include "core/cleanup/PutBack.h"
#include "core/store/CleanupRecord.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quarnel
{

struct SettingsStore;
struct AppModelServices;
class LocationsModel;
class ProjectsEditor;
class LastScanKeeper;
class ScansModel;
struct AppModelTestAccess;

/// The model's part that holds the cleanup history: the records of the log, where each one is, the warnings about
/// the log, and Put Back. The log is read and the Trash looked at on the history's own thread (`HistorySource`).
class HistoryModel : public QObject, public HistoryFeed
{
    Q_OBJECT

public:
    /// The parts given outlive this one; `projects` is the writing side of `locations`' projects.
    HistoryModel(const SettingsStore &store,
        const AppModelServices &services,
        LocationsModel &locations,
        ProjectsEditor &projects,
        ScansModel &scans);
    /// Waits for a Put Back under way (it finishes its renames) and stops the history's thread.
    ~HistoryModel() override;

    /// The records of the whole cleanup log, newest first; changes only when a read of the log hands them over
    /// (see `reloadHistory()`).
    const std::vector<CleanupRecord> &history() const { return *m_history; }

    /// The history shared with the views that hold it; `*historyRecords()` is `history()`.
    std::shared_ptr<const std::vector<CleanupRecord>> historyRecords() const { return m_history; }

    std::shared_ptr<const std::vector<CleanupRecord::State>> historyStateList() const { return m_historyStates; }

    /// The bytes of the history records still in the Trash (saturating sum); changes with `history` and with
    /// `historyStates`.
    std::int64_t bytesInTrash() const { return m_bytesInTrash; }

    const std::optional<std::string> &logWriteWarning() const { return m_logWriteWarning; }

    void setLogWriteWarning(std::optional<std::string> warning);

    const std::optional<std::string> &logReadWarning() const { return m_logReadWarning; }

    /// The read warning the user dismissed in the History window.
    const std::optional<std::string> &dismissedLogReadWarning() const { return m_dismissedLogReadWarning; }

    void setDismissedLogReadWarning(std::optional<std::string> warning);

    /// Asks for the cleanup log to be read again: `history`, `historyStates`, `bytesInTrash` and `logReadWarning`
    /// follow through the event loop, all stored before any is notified and each notifying only on change. Returns
    /// at once; the reading (only what was appended since the last read, the whole log when the file was replaced
    /// or cut) and the state of every record are taken on the history's own thread.
    void reloadHistory();

    /// Asks for the states of the records to be taken again (something came or went in the Trash), without reading
    /// the log; they follow through the event loop. Requests close together share one look at the Trash.
    void refreshTrashStates();

    /// The records of `history` (newest first) of the items the report moved to a known place in the Trash,
    /// leaving out records whose Trash path a later move took. Empty for a dry run.
    std::vector<CleanupRecord> historyRecordsForReport(const CleanupReport &report) const;

    /// File URLs of the Trash paths of the records that are in the Trash now, in order. One lstat per record.
    static std::vector<QUrl> trashURLs(const std::vector<CleanupRecord> &records);

    /// True from the start of a Put Back until its outcomes are stored.
    bool isPuttingBack() const { return m_isPuttingBack; }

    /// The outcomes of the last Put Back that finished, one per record it was given that was in the Trash then, in
    /// order. Notifies at every assignment, so that the same failure twice is told twice.
    const std::vector<PutBack::Outcome> &putBackOutcomes() const { return m_putBackOutcomes; }

    /// Moves the items of those `records` that are in the Trash now back to their original paths, one after the
    /// other on a worker thread, as `PutBack::putBack` does (the Trash is the one of the user's folders read now).
    /// Nothing happens for no such record or while a Put Back runs. Sets `isPuttingBack`; when the worker is done,
    /// reloads the history and stores the outcomes, then clears `isPuttingBack`. The log is not written: a record
    /// whose item is back reads "Not in Trash" from the disk. The projects of the items that came back are then
    /// measured again on a worker of their own, as a scan would find them, and take their place in the projects
    /// (see `isMeasuringPutBack`).
    void putBack(const std::vector<CleanupRecord> &records);

    /// For the model's owner, once every part is made: starts the history's thread and has it read the log once,
    /// on the calling thread, or on its own where the services say so.
    void start();

    /// For the model's owner, when quitting: waits until `deadline` for a Put Back under way to finish its renames,
    /// then, unless a scan runs or the last scan loads, for the measuring of the projects it returned items to (and
    /// of those still waiting), whose projects are put in place silently and saved in last-scan.json. A worker still
    /// running then (stuck on a share that stopped answering) is left behind and reaches nothing of the model any
    /// more.
    void finishPutBack(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

    /// Where each record of `history()` is, in the same order, as the last look at the Trash found it: known without
    /// touching the disk. `historyStates()[i]` is the state of `history()[i]`.
    const std::vector<CleanupRecord::State> &historyStates() const { return *m_historyStates; }

    /// True while a read of the log or a look at the Trash that was asked for has not been handed over yet.
    bool isHistoryPending() const { return m_historyAnswered < m_historyRequested; }

    /// True while projects that items were put back to wait to be measured again or are being measured: they wait
    /// while a scan runs or the last scan loads, and a scan that starts meanwhile makes them wait for its end.
    bool isMeasuringPutBack() const { return m_remeasureWorker.joinable() || !m_remeasureQueue.empty(); }

public slots:
    /// The application became active: reloads the history, so that items put back or emptied from the Trash in
    /// the meantime are seen. The shell connects the application's state change to it.
    void handleAppActivation();

signals:
    void historyChanged();
    /// `historyStates` changed (after `historyChanged` when both did).
    void historyStatesChanged();
    void logWriteWarningChanged();
    void bytesInTrashChanged();
    void logReadWarningChanged();
    void dismissedLogReadWarningChanged();
    void isPuttingBackChanged();
    void putBackOutcomesChanged();
    /// `isMeasuringPutBack` became false: the put-back projects are in the projects.
    void putBackMeasured();

private:
    // Tests reach the measuring's queue and hand snapshots over.
    friend struct AppModelTestAccess;

    // The history's side for the cleanup flow, given it as `HistoryFeed`.
    /// Stores a snapshot of the history newer than the one shown, notifying each field that changed; an older one
    /// only counts as answered. The projects of items it saw come back from the Trash are then measured again.
    void applyHistory(HistorySnapshot snapshot) override;

    /// Queues the projects of the records of `history()` at `returned` that another program put back.
    void measureReturnedItems(const std::vector<std::size_t> &returned);

    std::shared_ptr<HistoryPasses> passes() const override { return m_historySource->passes(); }

    const std::shared_ptr<MoveJournalLocks> &journalLocks() const override { return m_journalLocks; }

    /// The Put Back worker's outcomes arrived: joins it, reloads the history and stores them.
    void takePutBackRun();
    /// The project folder a put-back item of `record` belongs to, as `projects` (by path) know it: the project at
    /// the record's project path or the nearest one above the item; else the record's project folder in the
    /// resolved scan location of `roots` that holds it. Absent outside every one.
    static std::optional<ProjectRemeasure::Target> remeasureTarget(
        const CleanupRecord &record, const StringMap<const Project *> &projects, const std::vector<std::string> &roots);
    /// Starts measuring the queued folders, unless a measuring, a scan or the last scan's loading is under way.
    void startRemeasure();
    /// The measuring worker's result arrived: joins it and applies the projects, unless a scan began meanwhile
    /// (then the folders wait for its end).
    void takeRemeasureRun();

    const SettingsStore &m_store;
    const AppModelServices &m_services;
    LocationsModel &m_locations;
    ProjectsEditor &m_projects;
    ScansModel &m_scans;
    LastScanKeeper &m_lastScan;
    std::shared_ptr<const std::vector<CleanupRecord>> m_history = std::make_shared<std::vector<CleanupRecord>>();
    std::shared_ptr<const std::vector<CleanupRecord::State>> m_historyStates =
        std::make_shared<std::vector<CleanupRecord::State>>();
    std::int64_t m_bytesInTrash = 0;
    std::optional<std::string> m_logWriteWarning;
    std::optional<std::string> m_logReadWarning;
    std::optional<std::string> m_dismissedLogReadWarning;
    std::uint64_t m_historyRequested = 0;
    std::uint64_t m_historyAnswered = 0;
    std::uint64_t m_historyPass = 0;
    std::shared_ptr<MoveJournalLocks> m_journalLocks = std::make_shared<MoveJournalLocks>();
    /// Reads the log and looks at the Trash off the GUI thread; its news are posted to this object. Its first read
    /// settles what a cleanup or a Put Back cut short left in their journals.
    std::unique_ptr<HistorySource> m_historySource;

    // Put Back: the worker fills `m_putBackRun`, then posts the news; the GUI thread reads it after the join.
    bool m_isPuttingBack = false;
    std::vector<PutBack::Outcome> m_putBackOutcomes;
    LeavableThread m_putBackWorker;
    std::optional<std::vector<PutBack::Outcome>> m_putBackRun;
    /// Per record the worker was given, the folder to measure again when its item comes back.
    std::vector<std::optional<ProjectRemeasure::Target>> m_putBackTargets;
    /// The ids of the records the worker was given, in order.
    std::vector<std::string> m_putBackIDs;
    /// Records Put Back took out of the Trash, until a pass of the history sees them leave it: their projects are
    /// measured by Put Back, not again for that pass.
    StringSet m_ownPutBacks;

    // Measuring put-back projects: the same handover as Put Back's.
    std::vector<ProjectRemeasure::Target> m_remeasureQueue;
    std::vector<ProjectRemeasure::Target> m_remeasuring;
    LeavableThread m_remeasureWorker;
    std::stop_source m_remeasureStop;
    std::optional<std::vector<ProjectRemeasure::Measured>> m_remeasureRun;
};

} // namespace quarnel
