#include "app/model/HistoryModel.h"

#include "app/model/AppModelServices.h"
#include "app/model/HandOver.h"
#include "app/model/LocationsModel.h"
#include "app/model/Logging.h"
#include "app/model/ScansModel.h"
#include "app/model/TrackedField.h"
#include "core/base/PathUtil.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/MoveJournal.h"
#include "core/scan/ScanConfiguration.h"
#include "core/store/SettingsStore.h"

#include <QMetaObject>
#include <QSignalBlocker>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace quarnel
{

namespace
{

std::optional<std::string> historyReadWarning(const HistorySnapshot &snapshot)
{
    if (snapshot.readError)
        return "The cleanup log couldn't be read (" + *snapshot.readError + "), so History may be missing items.";
    const std::int64_t lines = snapshot.unreadableLines;
    if (lines == 0)
        return std::nullopt;
    return "History skipped " + (lines == 1 ? std::string("1 line") : std::to_string(lines) + " lines")
        + " of the cleanup log it couldn't read. Items on those lines aren't listed.";
}

} // namespace

HistoryModel::HistoryModel(const SettingsStore &store,
    const AppModelServices &services,
    LocationsModel &locations,
    ProjectsEditor &projects,
    ScansModel &scans)
    : m_store(store)
    , m_services(services)
    , m_locations(locations)
    , m_projects(projects)
    , m_scans(scans)
    , m_lastScan(scans)
{
    // Put-back projects wait for a scan's end: measured while it runs, its own later events would undo them.
    connect(&m_scans, &ScansModel::scanStateChanged, this, &HistoryModel::startRemeasure);
    connect(&m_scans, &ScansModel::lastScanLoaded, this, &HistoryModel::startRemeasure);
}

HistoryModel::~HistoryModel()
{
    m_putBackWorker.join();
    m_remeasureStop.request_stop();
    m_remeasureWorker.join();
    m_historySource.reset();
}

void HistoryModel::finishPutBack(std::chrono::steady_clock::time_point deadline)
{
    // The projects that items came back to are measured within the same bound: dropped here, they would be listed
    // without those items until the next scan, and last-scan.json would say so at the next start.
    const bool putBackJoined = m_putBackWorker.finishBy(deadline);
    if (!putBackJoined)
        qCWarning(logModel, "Put Back did not end in time and is left running.");
    if (putBackJoined && m_putBackRun) {
        const std::vector<PutBack::Outcome> &outcomes = *m_putBackRun;
        for (std::size_t i = 0; i < outcomes.size() && i < m_putBackTargets.size(); ++i) {
            if (outcomes[i].status == PutBack::Outcome::Status::restored && m_putBackTargets[i])
                m_remeasureQueue.push_back(std::move(*m_putBackTargets[i]));
        }
        m_putBackRun.reset();
        m_putBackTargets.clear();
    }
    // With a scan under way or the last scan still loading, the projects are not the ones to measure into.
    const bool canApply = m_scans.scanState().isIdle() && !m_scans.isLoadingLastScan();
    std::vector<ProjectRemeasure::Measured> measured;
    const auto take = [&] {
        if (m_remeasureWorker.finishBy(deadline) && m_remeasureRun) {
            std::ranges::move(*m_remeasureRun, std::back_inserter(measured));
            m_remeasureRun.reset();
        }
    };
    if (canApply) {
        take();
        if (!m_remeasureQueue.empty() && std::chrono::steady_clock::now() < deadline) {
            try {
                startRemeasure();
                take();
            } catch (const std::system_error &) {
                // No thread to be had: the next scan finds them.
            }
        }
    }
    m_remeasureStop.request_stop();
    if (!m_remeasureWorker.finishBy(deadline))
        qCWarning(logModel, "The measuring after Put Back did not end in time and is left running.");
    if (measured.empty())
        return;
    try {
        const QSignalBlocker silence[] = {QSignalBlocker(this), QSignalBlocker(m_locations), QSignalBlocker(m_scans)};
        m_projects.applyRemeasuredProjects(std::move(measured));
        m_lastScan.persistLastScan();
    } catch (...) {
        // Nothing more can be done on the way out; the next scan lists what is really there.
    }
}

void HistoryModel::setLogWriteWarning(std::optional<std::string> warning)
{
    if (warning && warning != m_logWriteWarning)
        qCWarning(logCleanup, "Writing the cleanup log failed: %s", warning->c_str());
    if (assignChanged(m_logWriteWarning, std::move(warning)))
        emit logWriteWarningChanged();
}

void HistoryModel::setDismissedLogReadWarning(std::optional<std::string> warning)
{
    if (assignChanged(m_dismissedLogReadWarning, std::move(warning)))
        emit dismissedLogReadWarningChanged();
}

void HistoryModel::start()
{
    // Before the log's first read, so that the first History already lists what a crash left unlogged. A journal
    // whose lock is held belongs to a run under way, which settled it before it began.
    auto settle = [log = CleanupLog{m_store.logURL()}, locks = m_journalLocks, folders = UserFolders::current()] {
        const std::pair<std::mutex &, MoveJournal::Kind> journals[] = {
            {locks->trash, MoveJournal::Kind::trash}, {locks->putBack, MoveJournal::Kind::putBack}};
        for (const auto &[mutex, kind] : journals) {
            const std::unique_lock lock(mutex, std::try_to_lock);
            if (lock)
                MoveJournal(log, kind).settle(folders);
        }
    };
    m_historySource = std::make_unique<HistorySource>(
        m_store.logURL(),
        [this](HistorySnapshot snapshot) {
            // From the source's thread; with the model as the context, news still queued when it goes are dropped.
            handOver(this, [this, snapshot = std::move(snapshot)]() mutable {
                applyHistory(std::move(snapshot));
            });
        },
        std::move(settle));
    if (m_services.loadHistoryInBackground)
        m_historyRequested = m_historySource->request(true);
    else
        applyHistory(m_historySource->passNow(true));
}

void HistoryModel::reloadHistory()
{
    m_historyRequested = m_historySource->request(true);
}

void HistoryModel::refreshTrashStates()
{
    m_historyRequested = m_historySource->request(false);
}

void HistoryModel::handleAppActivation()
{
    reloadHistory();
}

void HistoryModel::applyHistory(HistorySnapshot snapshot)
{
    m_historyAnswered = std::max(m_historyAnswered, snapshot.answers);
    if (snapshot.pass <= m_historyPass)
        return;
    m_historyPass = snapshot.pass;

    // The source hands over the pointer it handed over before when nothing changed.
    const auto differs = [](const auto &shown, const auto &next) {
        return shown != next && !(shown->empty() && next->empty());
    };
    const bool historyDiffers = differs(m_history, snapshot.records);
    const bool statesDiffer = differs(m_historyStates, snapshot.states);
    std::optional<std::string> warning = historyReadWarning(snapshot);
    const bool bytesDiffer = m_bytesInTrash != snapshot.bytesInTrash;
    const bool warningDiffers = m_logReadWarning != warning;

    // Everything is stored before any reader hears of one, so a reader never sees history, states and bytes disagree.
    const std::vector<std::size_t> returned = std::move(snapshot.returned);
    m_history = std::move(snapshot.records);
    m_historyStates = std::move(snapshot.states);
    m_bytesInTrash = snapshot.bytesInTrash;
    m_logReadWarning = std::move(warning);
    if (historyDiffers)
        emit historyChanged();
    if (statesDiffer)
        emit historyStatesChanged();
    if (bytesDiffer)
        emit bytesInTrashChanged();
    if (warningDiffers)
        emit logReadWarningChanged();
    measureReturnedItems(returned);
}

void HistoryModel::measureReturnedItems(const std::vector<std::size_t> &returned)
{
    if (returned.empty())
        return;
    StringMap<const Project *> projects;
    std::vector<std::string> roots;
    bool queued = false;
    for (std::size_t index : returned) {
        if (index >= m_history->size())
            continue;
        const CleanupRecord &record = (*m_history)[index];
        if (m_ownPutBacks.erase(record.id) > 0)
            continue; // Put Back measures its own
        if (projects.empty() && roots.empty()) {
            for (const Project &project : m_locations.projects())
                projects.try_emplace(project.path, &project);
            roots = m_locations.resolvedScanRoots();
        }
        // Another program put it back (or something new stands there): the project is measured as after Put Back.
        if (std::optional<ProjectRemeasure::Target> target = remeasureTarget(record, projects, roots)) {
            m_remeasureQueue.push_back(std::move(*target));
            queued = true;
        }
    }
    if (queued)
        startRemeasure();
}

void HistoryModel::putBack(const std::vector<CleanupRecord> &records)
{
    if (m_isPuttingBack)
        return;
    // The states are the history thread's last look at the Trash: nothing here touches the disk, and the worker
    // checks each item again before it moves it.
    std::unordered_set<std::string_view> wanted;
    for (const CleanupRecord &record : records)
        wanted.insert(record.id);
    std::vector<CleanupRecord> inTrash;
    const std::vector<CleanupRecord> &known = history();
    const std::vector<CleanupRecord::State> &states = historyStates();
    for (std::size_t i = 0; i < known.size() && i < states.size() && !wanted.empty(); ++i) {
        if (states[i] == CleanupRecord::State::inTrash && wanted.erase(known[i].id) > 0)
            inTrash.push_back(known[i]);
    }
    if (inTrash.empty())
        return;
    m_putBackTargets.clear();
    m_putBackIDs.clear();
    for (const CleanupRecord &record : inTrash) {
        m_putBackIDs.push_back(record.id);
        m_ownPutBacks.insert(record.id);
    }
    StringMap<const Project *> projects;
    for (const Project &project : m_locations.projects())
        projects.try_emplace(project.path, &project);
    const std::vector<std::string> roots = m_locations.resolvedScanRoots();
    for (const CleanupRecord &record : inTrash)
        m_putBackTargets.push_back(remeasureTarget(record, projects, roots));
    m_isPuttingBack = true;
    emit isPuttingBackChanged();

    // Read here, on the GUI thread: the worker never reads the environment.
    UserFolders folders = UserFolders::current();
    m_putBackRun.reset();
    m_putBackWorker.start([this,
                              records = std::move(inTrash),
                              folders = std::move(folders),
                              log = CleanupLog{m_store.logURL()},
                              locks = m_journalLocks](LeavableThread::Gate &gate) {
        // Each move noted from before its rename until it is settled; what a Put Back cut short left, first.
        const std::lock_guard lock(locks->putBack);
        MoveJournal journal(log, MoveJournal::Kind::putBack);
        journal.settle(folders);
        std::vector<PutBack::Outcome> outcomes;
        outcomes.reserve(records.size());
        for (const CleanupRecord &record : records) {
            try {
                outcomes.push_back(PutBack::putBack(record, folders, &journal));
            } catch (...) {
                // Out of memory at worst: the item was left where it was.
                outcomes.push_back(
                    PutBack::Outcome{PutBack::Outcome::Status::failed, record.entry.originalPath, ENOMEM});
            }
        }
        // The model only through the gate: a Put Back left behind on quitting reaches none of it.
        gate.reach([&] {
            m_putBackRun = std::move(outcomes);
            try {
                handOver(this, [this] {
                    takePutBackRun();
                });
            } catch (...) {
                // Exceptions never leave the thread; the model's destruction joins it.
            }
        });
    });
}

void HistoryModel::takePutBackRun()
{
    // The worker posted this as its last act.
    if (m_putBackWorker.joinable())
        m_putBackWorker.join();
    std::vector<PutBack::Outcome> outcomes =
        std::exchange(m_putBackRun, std::nullopt).value_or(std::vector<PutBack::Outcome>{});
    reloadHistory();
    for (std::size_t i = 0; i < outcomes.size() && i < m_putBackTargets.size(); ++i) {
        if (outcomes[i].status == PutBack::Outcome::Status::restored && m_putBackTargets[i])
            m_remeasureQueue.push_back(std::move(*m_putBackTargets[i]));
    }
    for (std::size_t i = 0; i < m_putBackIDs.size(); ++i) {
        // One that stayed in the Trash never leaves it through this Put Back.
        if (i >= outcomes.size() || outcomes[i].status != PutBack::Outcome::Status::restored)
            m_ownPutBacks.erase(m_putBackIDs[i]);
    }
    m_putBackIDs.clear();
    m_putBackTargets.clear();
    m_putBackOutcomes = std::move(outcomes);
    m_isPuttingBack = false;
    emit putBackOutcomesChanged();
    emit isPuttingBackChanged();
    startRemeasure();
}

std::optional<ProjectRemeasure::Target> HistoryModel::remeasureTarget(
    const CleanupRecord &record, const StringMap<const Project *> &projects, const std::vector<std::string> &roots)
{
    const auto project = [&](const std::string &path) -> const Project * {
        const auto found = projects.find(path);
        return found == projects.end() ? nullptr : found->second;
    };
    const Project *owner = record.entry.projectPath ? project(*record.entry.projectPath) : nullptr;
    // Else the nearest project above the item.
    for (std::string folder = PathUtil::parent(record.entry.originalPath); owner == nullptr && folder.size() > 1;
         folder = PathUtil::parent(folder))
        owner = project(folder);
    if (owner != nullptr)
        return ProjectRemeasure::Target{owner->path, owner->scanRoot};
    // A project the list lost: measured where its location's walk would find it.
    const std::string folder = record.projectFolder();
    for (const std::string &root : roots) {
        if (PathUtil::isSameOrInside(folder, root))
            return ProjectRemeasure::Target{folder, root};
    }
    return std::nullopt;
}

void HistoryModel::startRemeasure()
{
    if (m_remeasureWorker.joinable() || m_remeasureQueue.empty() || !m_scans.scanState().isIdle()
        || m_scans.isLoadingLastScan())
        return;
    m_remeasuring = ProjectRemeasure::withoutNested(std::exchange(m_remeasureQueue, {}));
    // Read here, on the GUI thread: the worker never reads the environment or the model.
    std::vector<std::string> ignored = m_locations.ignoredPaths();
    std::vector<std::string> excluded = ScanConfiguration::defaultExcludedPaths(UserFolders::current());
    m_remeasureRun.reset();
    m_remeasureStop = std::stop_source();
    m_remeasureWorker.start([this,
                                stop = m_remeasureStop.get_token(),
                                targets = m_remeasuring,
                                ignored = std::move(ignored),
                                excluded = std::move(excluded)](LeavableThread::Gate &gate) {
        std::optional<std::vector<ProjectRemeasure::Measured>> measured;
        try {
            measured = ProjectRemeasure::measure(targets, ignored, excluded, stop);
        } catch (...) {
            // Out of memory at worst: the projects stay as they were until the next scan.
            measured.reset();
        }
        if (stop.stop_requested())
            return; // quitting: nobody takes the result
        // The model only through the gate: a walk left behind on quitting (a share that stopped answering) reaches
        // none of it.
        gate.reach([&] {
            m_remeasureRun = std::move(measured);
            try {
                handOver(this, [this] {
                    takeRemeasureRun();
                });
            } catch (...) {
                // Exceptions never leave the thread; the model's destruction joins it.
            }
        });
    });
}

void HistoryModel::takeRemeasureRun()
{
    // The worker posted this as its last act.
    if (m_remeasureWorker.joinable())
        m_remeasureWorker.join();
    std::optional<std::vector<ProjectRemeasure::Measured>> measured = std::exchange(m_remeasureRun, std::nullopt);
    std::vector<ProjectRemeasure::Target> targets = std::exchange(m_remeasuring, {});
    if (!m_scans.scanState().isIdle() || m_scans.isLoadingLastScan()) {
        // The list may have been replaced since the walk, and the scan's events would overwrite these sizes.
        m_remeasureQueue.insert(m_remeasureQueue.begin(), targets.begin(), targets.end());
        return;
    }
    if (measured) {
        m_projects.applyRemeasuredProjects(std::move(*measured));
        m_lastScan.persistLastScan();
    }
    startRemeasure();
    if (!isMeasuringPutBack())
        emit putBackMeasured();
}

std::vector<CleanupRecord> HistoryModel::historyRecordsForReport(const CleanupReport &report) const
{
    StringSet trashPaths;
    for (const CleanupOutcome &outcome : report.outcomes) {
        if (outcome.status.kind == CleanupOutcome::Status::Kind::trashed && outcome.status.trashPath)
            trashPaths.insert(*outcome.status.trashPath);
    }
    std::vector<CleanupRecord> records;
    if (trashPaths.empty())
        return records;
    for (const CleanupRecord &record : history()) {
        if (!record.nameTaken && record.entry.trashPath && trashPaths.contains(*record.entry.trashPath))
            records.push_back(record);
    }
    return records;
}

std::vector<QUrl> HistoryModel::trashURLs(const std::vector<CleanupRecord> &records)
{
    std::vector<QUrl> urls;
    for (const CleanupRecord &record : records) {
        if (record.entry.trashPath && record.state() == CleanupRecord::State::inTrash)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(*record.entry.trashPath)));
    }
    return urls;
}

} // namespace quarnel
