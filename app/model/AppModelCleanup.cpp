/*
 * Carries a cleanup from request to result. A request method stores a plan as the pending cleanup,
 * confirmPendingCleanup takes it and runs it on a worker thread, and completeCleanup, back on the
 * model's thread, applies the report to the projects and the selection. While m_isCleaning is set,
 * new requests and confirmations are turned away. The methods at the end match items and reports
 * with known projects and history records.
 */
#include "app/model/AppModel.h"
#include "core/base/Uuid.h"
#include "core/store/CleanupLog.h"

#include <QMetaObject>
#include <QString>

#include <exception>
#include <memory>
#include <utility>

namespace quarnel
{

namespace
{

// Needs at least one failure, and the first must have its logError set: front() relies on the one
// and value() throws without the other.
std::string logWriteWarningText(const std::vector<CleanupOutcome> &failures)
{
    const std::string count = failures.size() == 1 ? std::string("1 item") : std::to_string(failures.size()) + " items";
    return count + " moved to the Trash couldn't be recorded in the cleanup log (" + failures.front().logError.value()
        + "). History won't list them; put them back from the Trash in Finder.";
}

} // namespace

void AppModel::requestCleanupOfSelection()
{
    CleanupPlan plan = planForSelection();
    if (plan.isEmpty() || m_isCleaning)
        return;
    // "item(s)" whatever the count.
    std::string title = "Clean " + std::to_string(plan.items.size()) + " selected item(s)";
    // The dry-run setting is copied now, and the confirmed cleanup runs with this copy, not with
    // the setting as it is by then. No project is named for a selection.
    setPendingCleanup(PendingCleanup{makeUUIDString(), std::move(title), std::move(plan), m_settings.dryRun, {}});
}

void AppModel::requestCleanupOfProject(const Project &project)
{
    if (m_isCleaning)
        return;
    CleanupPlan plan = CleanupPlanner::plan(project, m_settings.enabledCategories());
    if (plan.isEmpty())
        return;
    setPendingCleanup(
        PendingCleanup{makeUUIDString(), "Clean " + project.name(), std::move(plan), m_settings.dryRun, project});
}

void AppModel::confirmPendingCleanup()
{
    if (!m_pendingCleanup || m_isCleaning)
        return;
    // Moved out first, because the next call clears the member.
    PendingCleanup pending = std::move(*m_pendingCleanup);
    setPendingCleanup(std::nullopt);
    setIsCleaning(true);

    std::vector<std::string> roots = resolvedScanRoots();
    // A factory that is not set and one that returns null both lead to the SystemTrasher.
    std::unique_ptr<Trasher> trasher = m_services.makeTrasher ? m_services.makeTrasher() : nullptr;
    if (!trasher)
        trasher = std::make_unique<SystemTrasher>();
    CleanupLog log{m_store.logURL()};

    // The worker gets copies of everything it needs and only posts its report back; the model's destruction joins
    // it, so the post always reaches a live object (and is dropped with it if the loop never runs again).
    m_cleanupWorker = std::jthread([this,
                                       trasher = std::move(trasher),
                                       log = std::move(log),
                                       pending = std::move(pending),
                                       roots = std::move(roots)]() mutable {
        CleanupReport report = CleanupExecutor(*trasher, log).execute(pending.plan, roots, pending.dryRun);
        // Queued, so that completeCleanup runs on the model's thread; called directly from here,
        // it would make the worker join itself.
        QMetaObject::invokeMethod(
            this,
            [this, report = std::move(report), pending = std::move(pending)] {
                completeCleanup(report, pending);
            },
            Qt::QueuedConnection);
    });
}

void AppModel::completeCleanup(const CleanupReport &report, const PendingCleanup &pending)
{
    // The worker posted this as its last act.
    if (m_cleanupWorker.joinable())
        m_cleanupWorker.join();

    // Applied before m_isCleaning is cleared, so that once the cleanup counts as over the moved
    // folders are already out of the projects and the selection.
    applyCleanupReport(report);
    setIsCleaning(false);
    const std::vector<CleanupOutcome> failures = report.logFailures();
    if (!failures.empty())
        setLogWriteWarning(logWriteWarningText(failures));
    // This only asks for a new reading. m_history changes later, in applyHistory, so
    // historyRecordsForReport may not find this report's records right away.
    reloadHistory();
    setFinishedCleanup(FinishedCleanup{makeUUIDString(), report, pending.cleanedProject});
}

void AppModel::applyCleanupReport(const CleanupReport &report)
{
    if (report.dryRun)
        return;
    std::vector<Artifact> movedArtifacts;
    for (const CleanupOutcome &outcome : report.outcomes) {
        // Items with another outcome stay in the projects and in the selection.
        if (outcome.status.kind == CleanupOutcome::Status::Kind::trashed)
            movedArtifacts.push_back(outcome.item.artifact);
    }
    if (movedArtifacts.empty())
        return;
    // Out of the projects, and out of whatever a running scan still delivers: a moved folder never comes back.
    forgetMovedArtifacts(movedArtifacts);
    editSelectedArtifacts([&](StringSet &selection) {
        for (const Artifact &artifact : movedArtifacts)
            selection.erase(artifact.path);
    });
    // Saved after both edits, so that the stored scan no longer lists the moved artifacts. Without
    // a last scan date nothing is saved.
    persistLastScan();
}

// Returns a copy, which stays valid when the known list changes.
std::optional<Project> AppModel::knownProjectAtPath(const std::string &path) const
{
    for (const Project &project : m_knownProjects) {
        if (project.path == path)
            return project;
    }
    return std::nullopt;
}

std::vector<Project> AppModel::activeProjects(const std::vector<CleanupItem> &items) const
{
    const Date date = now();
    StringSet seen;
    std::vector<Project> active;
    for (const CleanupItem &item : items) {
        // Items stand for artifacts, so several can share a project: paths A, B, A look up A once.
        // A project no longer known is passed over.
        if (!seen.insert(item.projectPath).second)
            continue;
        std::optional<Project> project = knownProjectAtPath(item.projectPath);
        if (project && project->activityStatus(m_settings.activity, date) == ActivityStatus::active)
            active.push_back(std::move(*project));
    }
    return active;
}

std::vector<CleanupRecord> AppModel::historyRecordsForReport(const CleanupReport &report) const
{
    StringSet trashPaths;
    for (const CleanupOutcome &outcome : report.outcomes) {
        // The trash path is the link between an outcome and its history record, so an outcome
        // without one can't be matched.
        if (outcome.status.kind == CleanupOutcome::Status::Kind::trashed && outcome.status.trashPath)
            trashPaths.insert(*outcome.status.trashPath);
    }
    std::vector<CleanupRecord> records;
    if (trashPaths.empty())
        return records;
    for (const CleanupRecord &record : m_history) {
        if (!record.nameTaken && record.entry.trashPath && trashPaths.contains(*record.entry.trashPath))
            records.push_back(record);
    }
    return records;
}

std::vector<QUrl> AppModel::trashURLs(const std::vector<CleanupRecord> &records) const
{
    std::vector<QUrl> urls;
    for (const CleanupRecord &record : records) {
        // Skipped records leave no gap, so the URLs don't line up with the records by index.
        if (record.entry.trashPath && record.state() == CleanupRecord::State::inTrash)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(*record.entry.trashPath)));
    }
    return urls;
}

} // namespace quarnel
