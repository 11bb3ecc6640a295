#pragma once

// moc (Qt 6.4) fails on <compare> and <concepts> when they are the first standard headers it reads, as through
// core/base/Date.h; a Qt header read first avoids that. Keep this include first.
// clang-format off
#include <QObject>
// clang-format on

#include "app/model/AppModelServices.h"
#include "app/model/Breakdown.h"
#include "app/model/FeedbackDraft.h"
#include "app/model/FeedbackReport.h"
#include "app/model/FinishedCleanup.h"
#include "app/model/FolderSet.h"
#include "app/model/HistorySource.h"
#include "app/model/LastScanLoader.h"
#include "app/model/LastScanWriter.h"
#include "app/model/LocalizedText.h"
#include "app/model/PendingCleanup.h"
#include "app/model/ProjectFilters.h"
#include "app/model/ScanRunner.h"
#include "app/model/ScanState.h"
#include "app/model/UnreadableFoldersNotice.h"
#include "core/base/ByteFormat.h"
#include "core/base/Date.h"
#include "core/base/StringHash.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/cleanup/CleanupPlan.h"
#include "core/cleanup/PutBack.h"
#include "core/rules/Project.h"
#include "core/scan/ScanEvent.h"
#include "core/scan/Scanner.h"
#include "core/store/AppSettings.h"
#include "core/store/CleanupRecord.h"
#include "core/store/SettingsStore.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quarnel
{

struct AppModelTestAccess; // tests/app/model/AppModelTestSupport.h
struct CleanupLog;

/// The one application model: every window reads its state and calls its operations. Lives on the GUI thread;
/// every member must be called there.
///
/// Observation: each tracked field has one change signal, emitted after the operation's side effects and only when
/// an assignment changed the value. Exceptions: `runningScanConfig`, `pendingCleanup` and `finishedCleanup` notify
/// at every assignment, and in-place changes of the selection (`toggleProjectSelection`, `setArtifactSelected`,
/// `clearSelection`) or of the settings (`editSettings`) notify at every change, changed or not.
///
/// The queries cache nothing: each call recomputes its answer from the current fields. All of them read the known
/// projects, never the raw scan list.
class AppModel : public QObject
{
    Q_OBJECT

public:
    using Services = AppModelServices;
    using ScanState = quarnel::ScanState;
    using BreakdownScope = quarnel::BreakdownScope;
    using RuleFootprint = quarnel::RuleFootprint;
    using UnreadableFoldersNotice = quarnel::UnreadableFoldersNotice;

    /// How many of a project's eligible artifacts are selected.
    enum class CheckState {
        none,
        some,
        all,
    };

    /// Loads everything, in this order: the settings (defaults when settings.json is absent or cannot be read or
    /// decoded), each scan location refreshed from its bookmark, settings.json saved back (only when it was absent
    /// or read: a file that could not be read stays as it is until the first later save, which first keeps it as
    /// "settings.json.unreadable", or ".2", ".3" … beside earlier copies), the last scan (projects and date), the
    /// known projects and the history. Never fails and never throws (a failed save is reported in `errorMessage`);
    /// reads the disk on the calling (GUI) thread.
    explicit AppModel(SettingsStore store, Services services = {}, QObject *parent = nullptr);

    /// Stops and joins the scan workers. A running cleanup is waited for, however long its remaining moves take,
    /// and what it moved leaves the projects and last-scan.json, without any change signal, so that the next start
    /// does not list the moved folders again.
    ~AppModel() override;

    // Tracked fields, in declaration order.

    /// Fixed for the whole run.
    const SettingsStore &store() const { return m_store; }

    const AppSettings &settings() const { return m_settings; }

    /// Every project of the last scan, including those outside the usable locations or under ignored paths.
    const std::vector<Project> &projects() const { return m_projects; }

    /// When the last scan finished; absent before any scan (also when last-scan.json could not be used).
    const std::optional<Date> &lastScanDate() const { return m_lastScanDate; }

    /// True from the start until last-scan.json has been read, when the services load it in the background: the
    /// projects and `lastScanDate` are not known yet, and a scan asked for meanwhile starts once they are.
    bool isLoadingLastScan() const { return m_lastScanLoader != nullptr; }

    /// The summary of the last scan finished in this run; absent after start-up.
    const std::optional<ScanSummary> &lastSummary() const { return m_lastSummary; }

    /// The unreadable folders of the banner the user dismissed; absent while none was dismissed.
    const std::optional<std::vector<UnreadableFolder>> &dismissedUnreadableFolders() const
    {
        return m_dismissedUnreadableFolders;
    }

    const ScanState &scanState() const { return m_scanState; }

    /// A message the main window shows in an alert; absent when there is none. Besides the scan's messages it tells
    /// of saves that failed: "Quarnel couldn't save its settings: <reason>." and "Quarnel couldn't save the last
    /// scan: <reason>.", each once until a save of that file succeeds again (after a message already shown, on a
    /// line of its own).
    const std::optional<std::string> &errorMessage() const { return m_errorMessage; }

    /// Paths of the checked artifacts. May hold paths that are no longer eligible or known; they count nowhere.
    const StringSet &selectedArtifacts() const { return m_selectedArtifacts; }

    /// The path of the project the inspector shows; absent when none is.
    const std::optional<std::string> &focusedProjectID() const { return m_focusedProjectID; }

    ActivityFilter activityFilter() const { return m_activityFilter; }

    /// Absent: no ecosystem filter.
    std::optional<EcosystemFilter> ecosystemFilter() const { return m_ecosystemFilter; }

    const std::string &searchText() const { return m_searchText; }

    bool showEmptyProjects() const { return m_showEmptyProjects; }

    /// The cleanup waiting for confirmation; the confirmation sheet shows while it is present.
    const std::optional<PendingCleanup> &pendingCleanup() const { return m_pendingCleanup; }

    /// The cleanup whose result is shown; the result sheet shows while it is present.
    const std::optional<FinishedCleanup> &finishedCleanup() const { return m_finishedCleanup; }

    /// True from the confirmation of a cleanup until its report has been applied.
    bool isCleaning() const { return m_isCleaning; }

    /// The records of the whole cleanup log, newest first; changes only when a read of the log hands them over
    /// (see `reloadHistory()`).
    const std::vector<CleanupRecord> &history() const { return *m_history; }

    const std::optional<std::string> &logWriteWarning() const { return m_logWriteWarning; }

    /// The bytes of the history records still in the Trash (saturating sum); changes with `history` and with
    /// `historyStates`.
    std::int64_t bytesInTrash() const { return m_bytesInTrash; }

    const std::optional<std::string> &logReadWarning() const { return m_logReadWarning; }

    /// The read warning the user dismissed in the History window.
    const std::optional<std::string> &dismissedLogReadWarning() const { return m_dismissedLogReadWarning; }

    const FeedbackDraft &feedbackDraft() const { return m_feedbackDraft; }

    /// The generation number of the running scan's task; absent while no scan task is kept.
    std::optional<std::uint64_t> scanTask() const { return m_scanTask; }

    /// The configuration of the running scan; absent while none runs.
    const std::optional<ScanConfiguration> &runningScanConfig() const { return m_runningScanConfig; }

    /// The projects every view shows: those of `projects()` that lie in a resolved usable scan location and
    /// outside every ignored path, without their artifacts under ignored paths, in scan order. Stored: recomputed
    /// whenever the projects, the scan locations or the ignored paths change. When every project is known whole
    /// this is `projects()` itself, so hold the reference only until the model next changes.
    const std::vector<Project> &knownProjects() const { return m_knownIsProjects ? m_projects : m_knownProjects; }

    /// Grow by one at every change signal of `projects()` and of `knownProjects()`: a view that keeps something
    /// derived from them compares a number instead of the lists.
    std::uint64_t projectsRevision() const { return m_projectsRevision; }

    std::uint64_t knownProjectsRevision() const { return m_knownProjectsRevision; }

    // Setters of the fields the windows write. Equal values are stored without notifying, except where noted.

    /// Runs the settings change handling when the value differs: settings.json is saved (a failure is reported, see
    /// `errorMessage`, and the new settings stay in force) and,
    /// when the scan locations or the ignored entries changed, the known projects are recomputed.
    void setSettings(AppSettings settings);

    /// Edits the settings in place: notifies at every call, changed or not, and runs the change handling as
    /// `setSettings` does. `edit` works on a copy, so a throwing edit changes nothing.
    void editSettings(const std::function<void(AppSettings &)> &edit);

    void setDismissedUnreadableFolders(std::optional<std::vector<UnreadableFolder>> folders);
    void setErrorMessage(std::optional<std::string> message);
    void setFocusedProjectID(std::optional<std::string> projectPath);
    void setActivityFilter(ActivityFilter filter);
    void setEcosystemFilter(std::optional<EcosystemFilter> filter);
    void setSearchText(std::string text);
    void setShowEmptyProjects(bool show);
    /// Notifies at every assignment (dismissing the sheet assigns absent).
    void setPendingCleanup(std::optional<PendingCleanup> cleanup);
    /// Notifies at every assignment (dismissing the sheet assigns absent).
    void setFinishedCleanup(std::optional<FinishedCleanup> cleanup);
    void setLogWriteWarning(std::optional<std::string> warning);
    void setDismissedLogReadWarning(std::optional<std::string> warning);
    void setFeedbackDraft(FeedbackDraft draft);

    /// The current date from the injected wall clock: what activity statuses and relative dates are judged against.
    Date now() const;

    // Scan locations and the known projects.

    /// The stored scan locations, in settings order, that the location policy accepts for the current home folder,
    /// as stored (not resolved). Touches the disk (a few realpath and stat calls per location).
    std::vector<ScanRoot> usableScanRoots() const;

    /// The usable scan locations through realpath, in order; those that do not resolve are left out, duplicates
    /// are kept.
    std::vector<std::string> resolvedScanRoots() const;

    /// Recomputes `knownProjects` (notifying only when the list differs). Linear in the projects and their
    /// artifacts, plus one realpath per usable scan location.
    void recomputeKnownProjects();

    /// Asks for the cleanup log to be read again: `history`, `historyStates`, `bytesInTrash` and `logReadWarning`
    /// follow through the event loop, all stored before any is notified and each notifying only on change. Returns
    /// at once; the reading (only what was appended since the last read, the whole log when the file was replaced
    /// or cut) and the state of every record are taken on the history's own thread (see `HistorySource`).
    void reloadHistory();

    // ---- History: the records' states (app/model/AppModelHistory.cpp) ----

    /// The history shared with the views that hold it; `*historyRecords()` is `history()`.
    std::shared_ptr<const std::vector<CleanupRecord>> historyRecords() const { return m_history; }

    /// Where each record of `history()` is, in the same order, as the last look at the Trash found it: known without
    /// touching the disk. `historyStates()[i]` is the state of `history()[i]`.
    const std::vector<CleanupRecord::State> &historyStates() const { return *m_historyStates; }

    std::shared_ptr<const std::vector<CleanupRecord::State>> historyStateList() const { return m_historyStates; }

    /// Asks for the states of the records to be taken again (something came or went in the Trash), without reading
    /// the log; they follow through the event loop. Requests close together share one look at the Trash.
    void refreshTrashStates();

    /// True while a read of the log or a look at the Trash that was asked for has not been handed over yet.
    bool isHistoryPending() const { return m_historyAnswered < m_historyRequested; }

    // The project list, filters and selection.

    /// The known projects, in order, that the filters, the search text and the empty-projects switch let through.
    std::vector<Project> visibleProjects() const;

    /// The positions in `knownProjects()` of `visibleProjects()`, in order: the same list without copying the
    /// projects, for views that redraw often. Valid until the known projects change.
    std::vector<std::size_t> visibleProjectIndices() const;

    /// The model's wall clock (injectable): the date activity and relative dates are judged at.
    Date currentDate() const { return now(); }

    /// The filter of `visibleProjects`, with `enabled` the enabled rule categories: emptiness, ecosystem, activity
    /// (at the current date), then the search text (the path must contain it, ignoring letter case in the user's locale
    /// but not diacritics).
    bool isProjectVisible(const Project &project, const std::set<RuleCategory> &enabled) const;

    /// The first known project whose path is `focusedProjectID`; absent when there is none.
    std::optional<Project> focusedProject() const;

    /// Reclaimable bytes of the eligible artifacts of the known projects at or below `path` (compared as given).
    std::int64_t reclaimableBytesInRoot(const std::string &path) const;

    /// Reclaimable bytes of the eligible artifacts of all known projects.
    std::int64_t totalReclaimableBytes() const;

    /// Known projects with at least one eligible artifact and of this activity status at the current date.
    std::int64_t cleanableProjectCount(ActivityStatus status) const;

    /// For `ecosystem(e)`: known projects having e and at least one eligible artifact; for `unsupported`: known
    /// unsupported-only projects.
    std::int64_t cleanableProjectCount(EcosystemFilter filter) const;

    /// The sidebar's ecosystem rows: ecosystems with cleanable known projects, most projects first (ties in
    /// ecosystem order), the current filter's ecosystem kept even without any; then `unsupported` when a known
    /// project is unsupported-only or it is the current filter.
    std::vector<EcosystemFilter> ecosystemFilters() const;

    /// The selected eligible artifacts of the known projects, project by project in known order.
    CleanupPlan planForSelection() const;

    /// `none` also for a project without eligible artifacts.
    CheckState checkState(const Project &project) const;

    /// Deselects the project's eligible artifacts when all are selected, else selects them all. One in-place
    /// change, one notification.
    void toggleProjectSelection(const Project &project);

    /// Inserts or removes the path, without looking it up. One in-place change, one notification.
    void setArtifactSelected(const std::string &artifactPath, bool isSelected);

    /// Empties the selection; notifies also when it was empty.
    void clearSelection();

    // Breakdowns and footprints. The pairs point into `knownProjects()`: use them before the model changes.

    /// Every eligible artifact of the known projects with its project, in project then artifact order; for
    /// `selection` only the selected ones.
    std::vector<ProjectArtifact> breakdownArtifacts(BreakdownScope scope) const;

    /// Reclaimable bytes by the ecosystem of each artifact's rule (not the project's ecosystems); slices above 0
    /// bytes only, largest first.
    std::vector<BreakdownSlice<Ecosystem>> ecosystemSlices(const std::vector<ProjectArtifact> &pairs) const;

    /// Reclaimable bytes by rule category; slices above 0 bytes only, largest first.
    std::vector<BreakdownSlice<RuleCategory>> categorySlices(const std::vector<ProjectArtifact> &pairs) const;

    /// Reclaimable bytes by the activity status of each pair's project at the current date; slices above 0 bytes
    /// only, largest first.
    std::vector<BreakdownSlice<ActivityStatus>> statusSlices(const std::vector<ProjectArtifact> &pairs) const;

    /// Exactly three slices, active, older, inactive, zero ones included.
    std::vector<BreakdownSlice<ActivityStatus>> activitySlices(BreakdownScope scope) const;

    /// One slice per entry above 0 bytes, largest first; equal bytes keep the map's (key) order.
    template <typename Key>
    static std::vector<BreakdownSlice<Key>> breakdownSlices(const std::map<Key, std::int64_t> &bytesByKey);

    /// Known projects with at least one selected eligible artifact and their selected reclaimable bytes (0 when
    /// all are unsized), largest first; equal totals keep the known order.
    std::vector<ProjectBytes> selectedBytesByProject() const;

    /// Known projects with at least one selected eligible artifact.
    std::int64_t selectedProjectCount() const;

    /// Per rule category, over every artifact of the known projects whatever the enabled categories: the
    /// reclaimable bytes and the number of projects holding one. Categories without artifacts have no entry.
    std::map<RuleCategory, RuleFootprint> ruleFootprints() const;

    /// The raw values of the categories, in the set's order.
    static std::vector<std::string> categoryNames(const std::set<RuleCategory> &categories);

    // Unreadable folders.

    /// The last scan's unreadable folders that lie in a resolved usable scan location and outside every ignored
    /// path, in order; empty without a summary. Does not look at `dismissedUnreadableFolders`.
    std::vector<UnreadableFolder> currentUnreadableFolders() const;

    /// Would open the system's file-access privacy settings. This platform has no such pane: does nothing, and the
    /// views hide the button.
    void openPrivacySettings();

    // Cleanup flow. Destroying the model while a cleanup runs waits until the cleanup has finished (every item it
    // moves is also logged) and removes what it moved from the projects and last-scan.json.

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

    /// The first known project whose path equals `path`; absent when there is none.
    std::optional<Project> knownProjectAtPath(const std::string &path) const;

    /// The distinct known projects of the items, in the order of their first item, that are active at the current
    /// date. Items of no known project are passed over.
    std::vector<Project> activeProjects(const std::vector<CleanupItem> &items) const;

    /// The records of `history` (newest first) of the items the report moved to a known place in the Trash,
    /// leaving out records whose Trash path a later move took. Empty for a dry run.
    std::vector<CleanupRecord> historyRecordsForReport(const CleanupReport &report) const;

    /// File URLs of the Trash paths of the records that are in the Trash now, in order. One lstat per record.
    std::vector<QUrl> trashURLs(const std::vector<CleanupRecord> &records) const;

    // ---- Put Back (app/AppModelPutBack.cpp) ----

    /// True from the start of a Put Back until its outcomes are stored.
    bool isPuttingBack() const { return m_isPuttingBack; }

    /// The outcomes of the last Put Back that finished, one per record it was given that was in the Trash then, in
    /// order. Notifies at every assignment, so that the same failure twice is told twice.
    const std::vector<PutBack::Outcome> &putBackOutcomes() const { return m_putBackOutcomes; }

    /// Moves the items of those `records` that are in the Trash now back to their original paths, one after the
    /// other on a worker thread, as `PutBack::putBack` does (the Trash is the one of the user's folders read now).
    /// Nothing happens for no such record or while a Put Back runs. Sets `isPuttingBack`; when the worker is done,
    /// reloads the history and stores the outcomes, then clears `isPuttingBack`. The log is not written: a record
    /// whose item is back reads "Not in Trash" from the disk, and the next scan measures the project again.
    void putBack(const std::vector<CleanupRecord> &records);

    // Problem reports, diagnostics and file-manager actions. Without a workspace the actions do nothing.

    /// Replaces the draft with a problem report quoting `errors`, one per line, followed by "What I was doing: ".
    void draftFeedbackFromErrors(const std::vector<std::string> &errors);

    /// The problems of one outcome, each "<path with ~> (<rule id>): <what>": a failed move, a move whose place in
    /// the Trash was not confirmed, a move missing from the log, in this order. Empty for skipped items, clean moves
    /// and dry runs. The rule id is the artifact's own, also when no rule of the catalog has it.
    static std::vector<std::string> outcomeProblemLines(const CleanupOutcome &outcome);

    /// The problem lines of every outcome, in outcome order.
    static std::vector<std::string> reportProblemLines(const CleanupReport &report);

    /// The diagnostics of a problem report, fresh from the current state: versions, machine, settings counts, the
    /// last scan of this run, the warnings shown now and the newest `FeedbackReport::maxLogLines` history records
    /// (one lstat each).
    FeedbackReport::Snapshot feedbackSnapshot() const;

    /// The machine's model name from the firmware tables (DMI product name, else the device tree's model), trimmed;
    /// "unknown computer" when neither can be read. Reads two small files.
    static std::string currentHardwareModel();

    /// The first of `files` that holds a model name: its bytes before the first zero byte, trimmed of white space,
    /// invalid UTF-8 replaced. "unknown computer" when none does.
    static std::string hardwareModelFromFiles(const std::vector<std::string> &files);

    /// Asks the mail application to open the report's mail draft. `done` (may be empty) learns whether it was asked:
    /// false, and nothing opened, when the report gives no mailto URL, no application opens mailto URLs, or the
    /// desktop refuses the request. Returns at once; `done` runs once on the GUI thread, at once when there is
    /// nothing to ask the desktop, else when it has answered, and never after the model is destroyed.
    void openFeedbackMail(const FeedbackReport &report, std::function<void(bool)> done);

    /// Opens a terminal in the folder at `path`, or in its nearest existing ancestor folder when `path` is gone or
    /// is no folder. Nothing happens without a terminal, or for a path that is not absolute.
    void openInTerminal(const std::string &path);

    /// Selects `path` in the file manager, or its nearest existing ancestor ("/" at worst) when nothing is there any
    /// more. Nothing happens for a path that is not absolute.
    void revealInFinder(const std::string &path);

    /// Creates the store folder with its parents (a failure is ignored) and opens it in the file manager; when it
    /// is still no folder, its nearest existing ancestor folder.
    void openDataFolder();

    /// Selects the cleanup log in the file manager; opens the store folder as `openDataFolder` does (without
    /// creating it) when there is no log yet.
    void revealCleanupLog();

    // ---- Scans (app/model/AppModelScan.cpp) ----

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

    /// Saves `lastScanDate` with all `projects` to last-scan.json; nothing without a date. The GUI thread only takes
    /// a snapshot, a few milliseconds of copying between other events: the file is encoded and written on the model's
    /// writer thread (unless the services say otherwise), one save at a time, the newest snapshot replacing one not
    /// written yet. A failure is reported in
    /// `errorMessage` when the writer is done; the scan stays in memory.
    void persistLastScan();

    /// Blocks until every save asked for has been written, finishing a snapshot still being copied (the outcome is
    /// reported through the event loop).
    void waitForLastScanSave();

    // ---- Scan locations and ignored folders (app/model/AppModelLocations.cpp) ----
    // None of these starts a scan; a running one notices new locations through `runningScanIsStale()`.

    /// Adds each folder (an absolute path), in order, as a scan location: its realpath (or the path cleaned of "."
    /// and "..") with a bookmark. A folder the location policy refuses, or whose path is not absolute or not valid
    /// UTF-8 (settings.json could not hold it), is returned, in input order; one already among the locations is
    /// skipped silently. Each addition is one settings change (saved, known projects recomputed).
    std::vector<std::string> addScanRoots(const std::vector<std::string> &folders);

    /// Removes every location with exactly this path (nothing is saved when none matches) and drops from the
    /// selection the artifacts that are no longer known.
    void removeScanRoot(const std::string &path);

    /// Ignores the project's path, unless an entry of either kind has it already (then nothing changes): the
    /// project leaves the known list, its artifacts the selection, the focus when it showed the project, and a
    /// pending cleanup goes when one of its items is no longer known.
    void ignoreProject(const Project &project);

    /// Ignores each folder (its realpath, or the path as given when that fails) not ignored yet under either kind;
    /// paths that are not absolute or not valid UTF-8 are skipped. All of them are one change of the settings (one
    /// save, one recompute). Then, in any case, prunes the selection to the known artifacts and drops a pending
    /// cleanup with an item that is no longer known.
    void ignoreFolders(const std::vector<std::string> &folders);

    /// Removes every ignore entry with exactly this path; the projects under it come back, unselected. The
    /// selection and a pending cleanup stay as they are.
    void removeIgnoreEntry(const std::string &path);

public slots:
    /// The application became active: reloads the history, so that items put back or emptied from the Trash in
    /// the meantime are seen. The shell connects the application's state change to it.
    void handleAppActivation();

signals:
    void settingsChanged();
    void projectsChanged();
    void lastScanDateChanged();
    void lastSummaryChanged();
    void dismissedUnreadableFoldersChanged();
    void scanStateChanged();
    void errorMessageChanged();
    void selectedArtifactsChanged();
    void focusedProjectIDChanged();
    void activityFilterChanged();
    void ecosystemFilterChanged();
    void searchTextChanged();
    void showEmptyProjectsChanged();
    void pendingCleanupChanged();
    void finishedCleanupChanged();
    void isCleaningChanged();
    void historyChanged();
    /// `historyStates` changed (after `historyChanged` when both did).
    void historyStatesChanged();
    void logWriteWarningChanged();
    void bytesInTrashChanged();
    void logReadWarningChanged();
    void dismissedLogReadWarningChanged();
    void feedbackDraftChanged();
    void scanTaskChanged();
    void runningScanConfigChanged();
    void knownProjectsChanged();
    void isPuttingBackChanged();
    void putBackOutcomesChanged();
    /// `isLoadingLastScan` became false: the loaded projects (if any) are in place.
    void lastScanLoaded();

private:
    friend struct AppModelTestAccess;

    // Setters of the fields only the model's own operations write, with the same notification rules.

    /// Recomputes the known projects on every call, also when the list is equal (then without notifying).
    void setProjects(std::vector<Project> projects);
    /// After the projects at `edited` changed in place (their paths unchanged; each index once): the known versions
    /// of those alone follow, unless the scan locations resolve otherwise now, and both lists notify. Nothing for an
    /// empty list.
    void projectsEditedInPlace(const std::vector<std::size_t> &edited);
    /// The known projects from scratch, notifying when they differ. `previousKnown` is the known list before the
    /// change when it was `projects()` itself and the projects were just replaced; `projectsChanged` tells whether
    /// the projects changed since the last computation (absent: not changed, true also after edits in place).
    void rebuildKnownProjects(const std::vector<Project> *previousKnown, std::optional<bool> projectsChanged);
    /// The project as the known list holds it: without its artifacts under ignored paths.
    Project knownVersion(const Project &project) const;
    /// Some artifact of the project lies under an ignored path.
    bool hasIgnoredArtifact(const Project &project) const;
    /// The project lies in one of `roots` and outside every ignored path.
    bool isKnownPath(const std::string &path, const std::vector<std::string> &roots) const;
    /// After paths were added to the ignored ones: `added` takes its projects and artifacts from the known list.
    void narrowKnownProjects(const FolderSet &added);
    void rebuildSearchKeys();
    void setLastScanDate(std::optional<Date> date);
    void setLastSummary(std::optional<ScanSummary> summary);
    void setScanState(ScanState state);
    /// An assignment: notifies only when the set differs.
    void setSelectedArtifacts(StringSet paths);
    /// An in-place change: notifies whatever `edit` did.
    void editSelectedArtifacts(const std::function<void(StringSet &)> &edit);
    void setIsCleaning(bool isCleaning);
    void setScanTask(std::optional<std::uint64_t> generation);
    /// Notifies at every assignment.
    void setRunningScanConfig(std::optional<ScanConfiguration> configuration);

    /// The change handling after `m_settings` replaced `old`; false when nothing changed.
    bool handleSettingsChange(const AppSettings &old);
    /// The one way settings.json is written. A file that could not be read at start-up is set aside first; when
    /// that fails nothing is written (and the next save tries again). A failure is reported as `noteSave` says.
    void saveSettings();

    enum class StoredFile {
        settings,
        lastScan,
    };

    /// After a save of `file`: `failure` is the error's description, absent when the save succeeded. The first
    /// failure after a success puts the file's message in `errorMessage`; later ones add nothing until a save of
    /// that file succeeds.
    void noteSave(StoredFile file, std::optional<std::string> failure);

    /// Puts `message` in `errorMessage`, after the message there unless that holds it already.
    void addErrorMessage(std::string message);

    /// Writes last-scan.json as `persistLastScan` does. With the writer thread it returns absent at once and the
    /// outcome comes later through `noteSave`; without, it returns the failure's description unreported.
    std::optional<std::string> saveLastScan();

    /// The artifact's rule category is enabled (an artifact whose rule is unknown is in none).
    static bool isEligible(const Artifact &artifact, const std::set<RuleCategory> &enabled);
    static bool hasEligibleArtifact(const Project &project, const std::set<RuleCategory> &enabled);
    /// `searchKey` is the search text's key, `folded` the project path's (absent: folded here).
    bool isVisible(const Project &project,
        const std::set<RuleCategory> &enabled,
        const std::optional<QString> &searchKey,
        const LocalizedText::FoldedText *folded,
        Date now) const;
    std::vector<std::string> ignoredPaths() const;

    template <typename Key, typename KeyOf>
    static std::vector<BreakdownSlice<Key>> accumulateSlices(const std::vector<ProjectArtifact> &pairs, KeyOf keyOf);

    // Cleanup flow.

    /// What the cleanup's worker hands over.
    struct CleanupRun {
        CleanupReport report;
        /// Why the run stopped early; absent when it ran to its end.
        std::optional<std::string> error;
        /// The history after the run, read on the cleanup's worker; absent when that read failed.
        std::optional<HistorySnapshot> history;
    };

    /// The whole run on the cleanup's worker thread. Never throws: an exception ends the run early with what it did
    /// (see `confirmPendingCleanup`).
    static CleanupRun runCleanupCatching(const Services::RunCleanup &run,
        Trasher &trasher,
        const CleanupLog &log,
        const PendingCleanup &pending,
        const std::vector<std::string> &roots,
        const UserFolders &folders);

    /// The worker's result arrived: joins the worker and completes the cleanup with it.
    void takeCleanupRun();

    /// Applies the report of a finished cleanup and shows its result, with `error` in `errorMessage` when the run
    /// stopped early. `history` is the history the worker read after the run; absent, it is asked for again.
    void completeCleanup(const CleanupReport &report,
        const PendingCleanup &pending,
        std::optional<std::string> error,
        std::optional<HistorySnapshot> history);

    /// Removes the artifacts a real cleanup moved (same path and file identity) from `projects` and from the running
    /// scan (`forgetMovedArtifacts`) and their paths from the selection, then saves the last scan. Nothing changes for
    /// a dry run or when nothing was moved.
    void applyCleanupReport(const CleanupReport &report);

    /// Opens the nearest existing folder at or above `path` in the file manager.
    void openNearestFolder(const std::string &path);

    /// The Put Back worker's outcomes arrived: joins it, reloads the history and stores them.
    void takePutBackRun();

    const SettingsStore m_store;
    AppSettings m_settings;
    std::vector<Project> m_projects;
    std::optional<Date> m_lastScanDate;
    std::optional<ScanSummary> m_lastSummary;
    std::optional<std::vector<UnreadableFolder>> m_dismissedUnreadableFolders;
    ScanState m_scanState;
    std::optional<std::string> m_errorMessage;
    StringSet m_selectedArtifacts;
    std::optional<std::string> m_focusedProjectID;
    ActivityFilter m_activityFilter;
    std::optional<EcosystemFilter> m_ecosystemFilter;
    std::string m_searchText;
    bool m_showEmptyProjects = false;
    std::optional<PendingCleanup> m_pendingCleanup;
    std::optional<FinishedCleanup> m_finishedCleanup;
    bool m_isCleaning = false;
    std::shared_ptr<const std::vector<CleanupRecord>> m_history = std::make_shared<std::vector<CleanupRecord>>();
    std::optional<std::string> m_logWriteWarning;
    std::int64_t m_bytesInTrash = 0;
    std::optional<std::string> m_logReadWarning;
    std::optional<std::string> m_dismissedLogReadWarning;
    FeedbackDraft m_feedbackDraft;
    std::optional<std::uint64_t> m_scanTask;
    std::optional<ScanConfiguration> m_runningScanConfig;
    /// The known list when it is not `m_projects` itself.
    std::vector<Project> m_knownProjects;
    /// Every project is known with all its artifacts: `knownProjects()` is `m_projects`, and no copy is kept.
    bool m_knownIsProjects = true;
    /// Unless `m_knownIsProjects`: per project, its place in `m_knownProjects`, or `noSlot`.
    std::vector<std::size_t> m_knownSlots;
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);
    /// The resolved scan locations the known list was computed with.
    std::vector<std::string> m_knownRoots;
    /// The ignored paths of the settings, for the known list; rebuilt when they change.
    FolderSet m_ignoredFolders;
    /// The search key of each known project's path, in known order.
    std::vector<LocalizedText::FoldedText> m_searchKeys;
    std::uint64_t m_projectsRevision = 0;
    std::uint64_t m_knownProjectsRevision = 0;

    Services m_services;
    /// settings.json was there at start-up but could not be read or decoded: keep it before overwriting it.
    bool m_unreadableSettingsOnDisk = false;
    /// The last save of that file failed and `errorMessage` told so.
    bool m_settingsSaveFailed = false;
    bool m_lastScanSaveFailed = false;

    // Cleanup flow.

    /// The running cleanup's worker, joined when its result arrives or in the model's destruction. It touches
    /// nothing of the model but `m_cleanupRun`, which it fills before posting the news; the GUI thread reads that
    /// only after the join.
    std::jthread m_cleanupWorker;
    std::optional<CleanupRun> m_cleanupRun;
    /// The cleanup the worker runs; absent when none does.
    std::optional<PendingCleanup> m_runningCleanup;

    // Put Back, with the same hand-over as the cleanup: the worker fills `m_putBackRun`, then posts the news.
    bool m_isPuttingBack = false;
    std::vector<PutBack::Outcome> m_putBackOutcomes;
    std::jthread m_putBackWorker;
    std::optional<std::vector<PutBack::Outcome>> m_putBackRun;

    // ---- History (app/model/AppModelHistory.cpp) ----

    /// Stores a snapshot of the history newer than the one shown, notifying each field that changed; an older one
    /// only counts as answered.
    void applyHistory(HistorySnapshot snapshot);
    /// Starts the history's thread and has it read the log once: on the calling thread, or on its own where the
    /// services say so.
    void startHistory();

    std::shared_ptr<const std::vector<CleanupRecord::State>> m_historyStates =
        std::make_shared<std::vector<CleanupRecord::State>>();
    std::uint64_t m_historyRequested = 0;
    std::uint64_t m_historyAnswered = 0;
    std::uint64_t m_historyPass = 0;
    /// Reads the log and looks at the Trash off the GUI thread; its news are posted to this object. The cleanup
    /// worker uses it too: the destructor joins that worker before the members go.
    std::unique_ptr<HistorySource> m_historySource;

    // ---- Scans (app/model/AppModelScan.cpp) ----

    /// The working state of the running scan; replaced at every start, emptied at its end.
    struct ScanWork {
        /// The sized projects that arrived since the last flush, newest version by path.
        StringMap<Project> pendingProjects;
        /// Each discovered project's place in `m_projects`, by path.
        StringMap<std::size_t> projectIndex;
        /// A sized project arrived since the last flush.
        bool hasPendingSizes = false;
        /// The newest progress not applied yet.
        std::optional<ScanProgress> latestProgress;
        /// When buffered values were last applied (the start of the scan before the first flush).
        std::chrono::steady_clock::time_point lastFlush;
        /// Artifacts a cleanup moved while this scan ran, by path: the scan may have seen them before the move, so
        /// none of its events may bring back an artifact with such a path and file identity.
        StringMap<std::vector<FileID>> moved;
    };

    /// Runs on the GUI thread for each event the worker posted; events of any other generation than `scanTask`
    /// are dropped.
    /// What a discovered list needs that can be made on the scan's worker: the list without repeated paths, each
    /// project's place in it by path, and the search key of each path.
    struct PreparedDiscovery {
        StringMap<std::size_t> index;
        std::vector<LocalizedText::FoldedText> keys;
        bool ready = false;
        /// The list was merged with the sizes of `projects()` as they were at `ProjectsGuard::version` `version`.
        bool merged = false;
        std::uint64_t version = 0;
        /// The merged list equals that `projects()`.
        bool unchanged = false;
    };

    /// Lets the scan's worker read `m_projects` to merge a discovered list with it: the GUI thread changes the list
    /// only while holding the lock, and counts each change. The worker reads it only for that merge.
    struct ProjectsGuard {
        std::mutex mutex;
        std::uint64_t version = 0;
    };

    ProjectsGuard m_projectsGuard;

    /// On the scan's worker: `prepareDiscovery`, then the merge with `m_projects` and the comparison with it.
    PreparedDiscovery prepareAndMergeDiscovery(std::vector<Project> &projects);
    /// Puts the merged list in place of the projects, which go to `m_disposal`; `changed` as the worker found it.
    void replaceProjects(std::vector<Project> projects, bool changed);
    /// Frees lists that were replaced, off the GUI thread; joined before the next one and at the end.
    std::jthread m_disposal;

    /// Hands `value` to `m_disposal` to be destroyed there (here when no thread can be started).
    template <typename T>
    void dispose(T value)
    {
        if (m_disposal.joinable())
            m_disposal.join();
        try {
            m_disposal = std::jthread([value = std::move(value)]() mutable {
                value = T{};
            });
        } catch (const std::system_error &) {
            // No thread to be had: it goes here, with `value`.
        }
    }

    static PreparedDiscovery prepareDiscovery(std::vector<Project> &projects);
    /// Search keys of the list being assigned, one per project in order, made on the scan's worker.
    std::vector<LocalizedText::FoldedText> m_preparedSearchKeys;

    void handleScanEvent(std::uint64_t generation, ScanEvent event, PreparedDiscovery prepared);
    /// The worker's last word: releases it and, for the current scan, handles an end without summary.
    void handleScanEnd(std::uint64_t generation, ScanEnd end);
    /// The current scan ended without summary: `idle`, and the error in `errorMessage` unless it was a cancellation
    /// (absent). `scanTask` and `runningScanConfig` stay until the next start.
    void handleScanFailure(std::optional<std::string> error);
    /// Applies buffered sized projects (one assignment, in discovery order) and progress; restarts the interval.
    void flushScanWork();
    /// `idle`, no task and configuration, the selection pruned to the artifacts of all projects, last-scan.json.
    /// Returns the save's failure unreported, for the caller to report after its own messages.
    std::optional<std::string> finishScan();
    /// The discovered list, in order, where every artifact whose path and file identity match a sized artifact of
    /// `current` takes its size and Git tracking (the later one when a path occurs twice in `current`).
    static std::vector<Project> mergeDiscoveredProjects(
        std::vector<Project> discovered, const std::vector<Project> &current);

    /// For the cleanup flow, on the GUI thread, after a cleanup that moved `moved`: removes every artifact with the
    /// path and file identity of a moved one from `projects` (without saving) and from the running scan's buffered
    /// projects, and keeps them so that none of that scan's later events (the discovered list, sized projects, the
    /// finish and its save, sizes carried over by the merge) brings one back. A later scan is not filtered: a new
    /// folder at such a path (another identity) is found as usual. Does nothing for an empty list. Called before or
    /// after the report is applied to `projects`, the result is the same.
    void forgetMovedArtifacts(const std::vector<Artifact> &moved);

    // ---- Scan locations and ignored folders (app/model/AppModelLocations.cpp) ----

    /// The paths of all artifacts of the known projects, valid until they change.
    std::unordered_set<std::string_view> knownArtifactPaths() const;
    /// The selection without the paths that are not known artifacts.
    void pruneSelectionToKnownArtifacts();
    /// Drops a pending cleanup with an item that is not a known artifact.
    void dropPendingCleanupOfUnknownItems();

    std::uint64_t m_lastScanGeneration = 0;
    ScanWork m_scanWork;
    /// Its destructor cancels and joins the scan workers. They only post to this object, whose QObject part outlives
    /// every member, so its place among the members does not matter.
    ScanRunner m_scanRunner;
    /// Absent when the services ask for saves on the calling thread. Destroyed before the rest, so the snapshot
    /// still waiting is written: its news, posted to this object, are dropped with it.
    std::unique_ptr<LastScanWriter> m_lastScanWriter;

    /// The snapshot for the writer while it is being copied, a few milliseconds at a time.
    struct LastScanCopy {
        std::shared_ptr<SettingsStore::CachedScan> scan;
        /// `m_projectsRevision` when the copy began: another one means starting again.
        std::uint64_t revision = 0;
        bool scheduled = false;
    };

    std::optional<LastScanCopy> m_lastScanCopy;
    /// Copies the next slice of the snapshot (or, with `toTheEnd`, all the rest) and hands it to the writer when it
    /// is complete; otherwise the event loop brings the next slice.
    void continueLastScanCopy(bool toTheEnd);

    // ---- Start-up (app/AppModelStartup.cpp) ----

    /// Reads last-scan.json in the constructor, or starts its loader.
    void loadLastScan();
    /// The loader's outcome, on the GUI thread: the projects and date in place, then a scan asked for meanwhile.
    void adoptLoadedScan(LastScanLoader::Loaded loaded);
    /// `startScan` was called while the last scan was loading.
    bool m_scanAfterLoad = false;
    /// Present while last-scan.json is read in the background. Destroyed first, so that the model waits for it.
    std::unique_ptr<LastScanLoader> m_lastScanLoader;
};

template <typename Key>
std::vector<BreakdownSlice<Key>> AppModel::breakdownSlices(const std::map<Key, std::int64_t> &bytesByKey)
{
    std::vector<BreakdownSlice<Key>> slices;
    for (const auto &[key, bytes] : bytesByKey) {
        if (bytes > 0)
            slices.push_back(BreakdownSlice<Key>{key, bytes});
    }
    std::ranges::stable_sort(slices, [](const BreakdownSlice<Key> &a, const BreakdownSlice<Key> &b) {
        return a.bytes > b.bytes;
    });
    return slices;
}

template <typename Key, typename KeyOf>
std::vector<BreakdownSlice<Key>> AppModel::accumulateSlices(const std::vector<ProjectArtifact> &pairs, KeyOf keyOf)
{
    std::map<Key, std::int64_t> bytesByKey;
    for (const ProjectArtifact &pair : pairs) {
        if (const std::optional<Key> key = keyOf(pair)) {
            std::int64_t &bytes = bytesByKey[*key];
            bytes = saturatingAdd(bytes, pair.artifact->reclaimableBytes());
        }
    }
    return breakdownSlices(bytesByKey);
}

} // namespace quarnel
