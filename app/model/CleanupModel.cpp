#include "app/model/CleanupModel.h"

#include "app/model/AlertModel.h"
#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/HandOver.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/Logging.h"
#include "app/model/ScansModel.h"
#include "app/model/TrackedField.h"
#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/base/UserFolders.h"
#include "core/base/Uuid.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/store/CleanupLog.h"

#include <QMetaObject>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quarnel
{

namespace
{

// The trasher of one run, remembering what it moved: should the run stop on an exception, its report is lost, and
// this still tells what reached the Trash.
class RecordingTrasher final : public Trasher
{
public:
    RecordingTrasher(Trasher &trasher, CleanupModel::Progress *progress)
        : m_trasher(trasher)
        , m_progress(progress)
    {
    }

    std::optional<std::string> trash(const std::string &path) override
    {
        const Stamp stamp(m_progress);
        std::optional<std::string> trashPath = m_trasher.trash(path); // a throw moved nothing
        note(path, trashPath);
        return trashPath;
    }

    // The executor moves through this one: it must reach the wrapped trasher's own checked move, never the
    // path-only fallback.
    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override
    {
        const Stamp stamp(m_progress);
        std::optional<std::string> trashPath;
        try {
            trashPath = m_trasher.trashChecked(item);
        } catch (const TrashMover::MountedInTrash &mounted) {
            // In the Trash all the same.
            note(item.path, mounted.trashPath());
            throw;
        }
        note(item.path, trashPath);
        return trashPath;
    }

    // As above, once the move ends (which may be at once).
    std::unique_ptr<PendingMove> startChecked(const TrashMover::CheckedItem &item) override
    {
        const Stamp stamp(m_progress);
        std::unique_ptr<PendingMove> move;
        try {
            move = m_trasher.startChecked(item);
        } catch (const TrashMover::MountedInTrash &mounted) {
            note(item.path, mounted.trashPath());
            throw;
        }
        return std::make_unique<Recorded>(std::move(move), item.path, *this, m_progress);
    }

    // The Trash path each moved item was given (absent when not told), by the item's path. Once the run has ended.
    const StringMap<std::optional<std::string>> &moved() const { return m_moved; }

private:
    // Tells quitting that the cleanup goes on, as a move begins and as it ends (its log line follows at once).
    struct Stamp {
        explicit Stamp(CleanupModel::Progress *progress)
            : progress(progress)
        {
            note();
        }

        ~Stamp() { note(); }

        void note() const
        {
            if (progress)
                progress->store(std::chrono::steady_clock::now().time_since_epoch().count());
        }

        CleanupModel::Progress *progress;
    };

    class Recorded final : public PendingMove
    {
    public:
        Recorded(std::unique_ptr<PendingMove> move,
            std::string path,
            RecordingTrasher &moved,
            CleanupModel::Progress *progress)
            : m_move(std::move(move))
            , m_path(std::move(path))
            , m_moved(moved)
            , m_progress(progress)
        {
        }

        // Left unfinished when the run stops on an exception: what reached the Trash must still be known.
        ~Recorded() override
        {
            if (m_finished)
                return;
            try {
                finish();
            } catch (...) {
                // Back where it was, or recorded.
            }
        }

        Recorded(const Recorded &) = delete;
        Recorded &operator=(const Recorded &) = delete;

        std::optional<Clock::time_point> nextStep() const override { return m_move->nextStep(); }

        void step(Clock::time_point now) override { m_move->step(now); }

        std::optional<std::string> finish() override
        {
            const Stamp stamp(m_progress);
            m_finished = true;
            std::optional<std::string> trashPath;
            try {
                trashPath = m_move->finish();
            } catch (const TrashMover::MountedInTrash &mounted) {
                m_moved.note(m_path, mounted.trashPath());
                throw;
            }
            m_moved.note(m_path, trashPath);
            return trashPath;
        }

    private:
        std::unique_ptr<PendingMove> m_move;
        std::string m_path;
        RecordingTrasher &m_moved;
        CleanupModel::Progress *m_progress;
        bool m_finished = false;
    };

    // Moves begin on the run's thread and end on the executor's settling thread.
    void note(const std::string &path, const std::optional<std::string> &trashPath)
    {
        const std::lock_guard lock(m_mutex);
        m_moved.insert_or_assign(path, trashPath);
    }

    Trasher &m_trasher;
    CleanupModel::Progress *m_progress = nullptr;
    std::mutex m_mutex;
    StringMap<std::optional<std::string>> m_moved;
};

const std::string notMovedMessage = "The cleanup stopped early; this item was not moved.";

// The place in the Trash as the executor records it: only an absolute path tells where.
std::optional<std::string> toldTrashPath(const std::optional<std::string> &trashPath)
{
    if (trashPath && trashPath->starts_with('/'))
        return trashPath;
    return std::nullopt;
}

bool isLineOf(const CleanupLogEntry &entry, const CleanupItem &item, const std::optional<std::string> &trashPath)
{
    return entry.action == CleanupLogEntry::Action::trashed && entry.originalPath == item.artifact.path
        && entry.trashPath == trashPath && (!entry.fileID || *entry.fileID == item.artifact.fileID);
}

CleanupLogEntry lineFor(
    const CleanupItem &item, const std::optional<std::string> &trashPath, const std::string &id, Date date)
{
    CleanupLogEntry entry;
    entry.date = date;
    entry.action = CleanupLogEntry::Action::trashed;
    entry.originalPath = item.artifact.path;
    entry.trashPath = trashPath;
    entry.bytes = item.artifact.reclaimableBytes();
    entry.ruleID = item.artifact.ruleID;
    entry.projectPath = item.projectPath;
    entry.markerDir = item.artifact.markerDir;
    entry.fileID = item.artifact.fileID;
    entry.cleanupID = id;
    return entry;
}

// The report of a run that stopped on an exception, rebuilt from what `moved` saw reach the Trash: one outcome per
// planned item, in plan order. Every moved item must be in History, so a log line the run did not get to write is
// written now (under the run's cleanup id when another of its lines tells it). Lines of this run are those from
// `started` on.
CleanupReport recoveredReport(const CleanupPlan &plan,
    bool dryRun,
    const StringMap<std::optional<std::string>> &moved,
    const CleanupLog &log,
    Date started,
    const std::function<Date()> &clock)
{
    using Status = CleanupOutcome::Status;
    std::vector<CleanupLogEntry> lines;
    bool logReadable = true;
    if (!moved.empty()) {
        CleanupLog::Contents contents = log.read();
        // A log that cannot be read cannot tell which lines are missing; writing them all could double them.
        logReadable = !contents.readError;
        for (CleanupLogEntry &entry : contents.entries) {
            if (entry.date >= started)
                lines.push_back(std::move(entry));
        }
    }
    std::optional<std::string> cleanupID;
    for (const CleanupItem &item : plan.items) {
        const auto found = moved.find(item.artifact.path);
        if (found == moved.end())
            continue;
        for (const CleanupLogEntry &line : lines) {
            if (line.cleanupID && isLineOf(line, item, toldTrashPath(found->second)))
                cleanupID = line.cleanupID;
        }
    }

    CleanupReport report;
    report.dryRun = dryRun;
    for (const CleanupItem &item : plan.items) {
        const auto found = moved.find(item.artifact.path);
        if (found == moved.end()) {
            report.outcomes.push_back(CleanupOutcome{item, Status::failed(notMovedMessage), std::nullopt, false});
            continue;
        }
        const std::optional<std::string> trashPath = toldTrashPath(found->second);
        // Confirmed only when the scanned folder itself is at the told place.
        const std::optional<FileStat> landed = trashPath ? FileStat::lstat(*trashPath) : std::nullopt;
        const bool unconfirmed = !landed || landed->kind == FileKind::symlink || landed->fileID != item.artifact.fileID;
        std::optional<std::string> logError;
        const bool logged = std::ranges::any_of(lines, [&](const CleanupLogEntry &line) {
            return isLineOf(line, item, trashPath);
        });
        if (!logged && logReadable) {
            try {
                if (!cleanupID)
                    cleanupID = makeUUIDString();
                log.append({lineFor(item, trashPath, *cleanupID, clock())});
            } catch (const std::exception &error) {
                logError = errorDescription(error);
            }
        }
        report.outcomes.push_back(CleanupOutcome{item, Status::trashed(trashPath), std::move(logError), unconfirmed});
    }
    return report;
}

std::string stoppedCleanupMessage(const std::string &reason)
{
    std::string message = "Quarnel couldn't finish the cleanup: " + reason;
    if (!message.ends_with('.'))
        message += '.';
    return message;
}

std::string logWriteWarningText(const std::vector<CleanupOutcome> &failures)
{
    const std::string count = failures.size() == 1 ? std::string("1 item") : std::to_string(failures.size()) + " items";
    return count + " moved to the Trash couldn't be recorded in the cleanup log (" + failures.front().logError.value()
        + "). History won't list them; restore them from the Trash in your file manager.";
}

} // namespace

CleanupModel::CleanupModel(const SettingsStore &store,
    const AppModelServices &services,
    AlertModel &alert,
    LocationsModel &locations,
    BrowseModel &browse,
    ScansModel &scans,
    HistoryModel &history)
    : m_store(store)
    , m_services(services)
    , m_alert(alert)
    , m_locations(locations)
    , m_browse(browse)
    , m_scans(scans)
    , m_history(history)
    , m_selection(browse)
    , m_lastScan(scans)
    , m_historyFeed(history)
{
}

void CleanupModel::setPendingCleanup(std::optional<PendingCleanup> cleanup)
{
    m_pendingCleanup = std::move(cleanup);
    emit pendingCleanupChanged();
}

void CleanupModel::setFinishedCleanup(std::optional<FinishedCleanup> cleanup)
{
    m_finishedCleanup = std::move(cleanup);
    emit finishedCleanupChanged();
}

void CleanupModel::setIsCleaning(bool isCleaning)
{
    if (assignChanged(m_isCleaning, isCleaning))
        emit isCleaningChanged();
}

void CleanupModel::dropPendingCleanupOfUnknownItems()
{
    if (!m_pendingCleanup)
        return;
    std::unordered_set<std::string_view> known;
    for (const Project &project : m_locations.knownProjects()) {
        for (const Artifact &artifact : project.artifacts)
            known.insert(artifact.path);
    }
    const bool allKnown = std::ranges::all_of(m_pendingCleanup->plan.items, [&](const CleanupItem &item) {
        return known.contains(item.artifact.path);
    });
    if (!allKnown)
        setPendingCleanup(std::nullopt); // closes the confirmation sheet
}

void CleanupModel::requestCleanupOfSelection()
{
    CleanupPlan plan = m_browse.planForSelection();
    if (plan.isEmpty() || m_isCleaning)
        return;
    // "item(s)" whatever the count.
    std::string title = "Clean " + std::to_string(plan.items.size()) + " selected item(s)";
    setPendingCleanup(
        PendingCleanup{makeUUIDString(), std::move(title), std::move(plan), m_locations.settings().dryRun, {}});
}

void CleanupModel::requestCleanupOfProject(const Project &project)
{
    if (m_isCleaning)
        return;
    CleanupPlan plan = CleanupPlanner::plan(project, m_locations.settings().enabledCategories());
    if (plan.isEmpty())
        return;
    setPendingCleanup(PendingCleanup{
        makeUUIDString(), "Clean " + project.name(), std::move(plan), m_locations.settings().dryRun, project});
}

void CleanupModel::confirmPendingCleanup()
{
    if (!m_pendingCleanup || m_isCleaning)
        return;
    PendingCleanup pending = std::move(*m_pendingCleanup);
    setPendingCleanup(std::nullopt);
    setIsCleaning(true);

    std::vector<std::string> roots = m_locations.resolvedScanRoots();
    // Read here, on the GUI thread: the worker never reads the environment.
    UserFolders folders = UserFolders::current();
    std::unique_ptr<Trasher> trasher = m_services.makeTrasher ? m_services.makeTrasher() : nullptr;
    if (!trasher)
        trasher = std::make_unique<SystemTrasher>(folders);
    CleanupLog log{m_store.logURL()};

    // The worker gets copies of everything it needs and leaves its result in `m_cleanupRun`, which nothing else
    // touches until the worker is joined. The model's destruction joins it too, so the post always reaches a live
    // object; when the loop never runs again, the destruction applies the result itself.
    m_runningCleanup = pending;
    m_cleanupRun.reset();
    // std::function needs a copyable function: what only moves goes in a shared pointer.
    auto owned = std::make_shared<std::unique_ptr<Trasher>>(std::move(trasher));
    m_cleanupProgress = std::make_shared<Progress>(std::chrono::steady_clock::now().time_since_epoch().count());
    m_cleanupWorker.start([this,
                              run = m_services.runCleanup,
                              owned,
                              progress = m_cleanupProgress,
                              log = std::move(log),
                              pending = std::move(pending),
                              roots = std::move(roots),
                              folders = std::move(folders),
                              clock = Date::clockOrReal(m_services.now),
                              passes = m_historyFeed.passes(),
                              locks = m_historyFeed.journalLocks()](LeavableThread::Gate &gate) mutable {
        std::optional<CleanupRun> result;
        {
            // The journal is this run's alone: the start-up's settling waits for another time.
            const std::lock_guard lock(locks->trash);
            result = runCleanupCatching(run, **owned, log, pending, roots, folders, clock, progress.get());
        }
        // The history the result shows, read here rather than on the GUI thread, and before the gate: a whole pass
        // (the log and a look per record) may take long, and quitting waits for a `reach` under way.
        try {
            result->history = passes->passNow(true);
        } catch (...) {
            // The GUI thread asks for it again.
        }
        // The model is reached only through the gate, so a cleanup left behind on quitting touches none of it.
        gate.reach([&] {
            m_cleanupRun = std::move(result);
            try {
                handOver(this, [this] {
                    takeCleanupRun();
                });
            } catch (...) {
                // Exceptions never leave the thread; the model's destruction still applies the result.
            }
        });
    });
}

CleanupModel::CleanupRun CleanupModel::runCleanupCatching(const RunCleanup &run,
    Trasher &trasher,
    const CleanupLog &log,
    const PendingCleanup &pending,
    const std::vector<std::string> &roots,
    const UserFolders &folders,
    const std::function<Date()> &clock,
    Progress *progress)
{
    RecordingTrasher recording(trasher, progress);
    std::string error;
    try {
        // Whole seconds, as the log keeps them: a line of this run is never dated before this.
        const Date started = Date::fromSecondsSince1970(std::floor(clock().secondsSince1970()));
        try {
            const CleanupExecutor executor(recording, log, folders, clock);
            CleanupReport report = run ? run(executor, pending.plan, roots, pending.dryRun)
                                       : executor.execute(pending.plan, roots, pending.dryRun);
            return CleanupRun{std::move(report), std::nullopt, std::nullopt};
        } catch (const std::exception &thrown) {
            error = errorDescription(thrown);
        } catch (...) {
            error = "Unknown error";
        }
        return CleanupRun{recoveredReport(pending.plan, pending.dryRun, recording.moved(), log, started, clock),
            std::move(error),
            std::nullopt};
    } catch (...) {
        // Even the recovery failed (no memory left): the model still learns that the cleanup ended.
        CleanupReport report;
        report.dryRun = pending.dryRun;
        return CleanupRun{std::move(report), error.empty() ? std::string("Unknown error") : error, std::nullopt};
    }
}

CleanupModel::~CleanupModel()
{
    finishForQuit();
}

void CleanupModel::finishForQuit(std::chrono::steady_clock::time_point deadline)
{
    if (!m_cleanupWorker.joinable())
        return;
    // Waited for while it moves items: leaving it between a move and its log line would lose that line. Left once
    // it has moved nothing for a while after the deadline: then it waits for the disk, on a share that went away.
    while (!m_cleanupWorker.joinBy(deadline)) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point lastMove{Clock::duration(m_cleanupProgress->load())};
        if (Clock::now() - lastMove >= quitProgressWindow) {
            qCWarning(logCleanup, "The cleanup has moved nothing for a while after quitting and is left running.");
            m_cleanupWorker.leave();
            break;
        }
        deadline = lastMove + quitProgressWindow;
    }
    std::optional<CleanupRun> run = std::exchange(m_cleanupRun, std::nullopt);
    m_runningCleanup.reset();
    if (!run)
        return;
    try {
        const QSignalBlocker silence[] = {QSignalBlocker(this),
            QSignalBlocker(m_alert),
            QSignalBlocker(m_locations),
            QSignalBlocker(m_browse),
            QSignalBlocker(m_scans),
            QSignalBlocker(m_history)};
        applyCleanupReport(run->report);
        m_lastScan.finishLastScanCopy();
    } catch (...) {
        // Nothing more can be done on the way out; the next scan lists what is really there.
    }
}

void CleanupModel::takeCleanupRun()
{
    // The worker posted this as its last act.
    if (m_cleanupWorker.joinable())
        m_cleanupWorker.join();
    std::optional<CleanupRun> run = std::exchange(m_cleanupRun, std::nullopt);
    std::optional<PendingCleanup> pending = std::exchange(m_runningCleanup, std::nullopt);
    if (run && pending)
        completeCleanup(run->report, *pending, std::move(run->error), std::move(run->history));
}

void CleanupModel::completeCleanup(const CleanupReport &report,
    const PendingCleanup &pending,
    std::optional<std::string> error,
    std::optional<HistorySnapshot> history)
{
    applyCleanupReport(report);
    setIsCleaning(false);
    const std::vector<CleanupOutcome> failures = report.logFailures();
    if (!failures.empty())
        m_history.setLogWriteWarning(logWriteWarningText(failures));
    if (history)
        m_historyFeed.applyHistory(std::move(*history));
    else
        m_history.reloadHistory();
    if (error)
        m_alert.addErrorMessage(stoppedCleanupMessage(*error));
    setFinishedCleanup(FinishedCleanup{makeUUIDString(), report, pending.cleanedProject});
}

void CleanupModel::applyCleanupReport(const CleanupReport &report)
{
    if (report.dryRun)
        return;
    std::vector<Artifact> movedArtifacts;
    for (const CleanupOutcome &outcome : report.outcomes) {
        if (outcome.status.kind == CleanupOutcome::Status::Kind::trashed)
            movedArtifacts.push_back(outcome.item.artifact);
    }
    if (movedArtifacts.empty())
        return;
    // Out of the projects, and out of whatever a running scan still delivers: a moved folder never comes back.
    m_lastScan.forgetMovedArtifacts(movedArtifacts);
    m_selection.editSelectedArtifacts([&](StringSet &selection) {
        for (const Artifact &artifact : movedArtifacts)
            selection.erase(artifact.path);
    });
    m_lastScan.persistLastScan();
}

std::vector<Project> CleanupModel::activeProjects(const std::vector<CleanupItem> &items) const
{
    const Date date = m_services.currentDate();
    const AppSettings &settings = m_locations.settings();
    StringSet seen;
    std::vector<Project> active;
    for (const CleanupItem &item : items) {
        if (!seen.insert(item.projectPath).second)
            continue;
        std::optional<Project> project = m_locations.knownProjectAtPath(item.projectPath);
        if (project && project->activityStatus(settings.activity, date) == ActivityStatus::active)
            active.push_back(std::move(*project));
    }
    return active;
}

} // namespace quarnel
