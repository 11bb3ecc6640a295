#include "app/model/ScansModel.h"

#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/HandOver.h"
#include "app/model/LastScanWriter.h"
#include "app/model/LocationsModel.h"
#include "app/model/Logging.h"
#include "app/model/ModelAlerts.h"
#include "app/model/ScanRunner.h"
#include "app/model/TrackedField.h"
#include "core/base/Environment.h"
#include "core/base/ErrorText.h"
#include "core/base/PathUtil.h"
#include "core/base/UserFolders.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quarnel
{

namespace
{

constexpr std::chrono::milliseconds flushInterval{250};

constexpr int sizingConcurrency = 4;

std::string locationsMessage(std::string message, const std::vector<std::string> &roots)
{
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0)
            message += ", ";
        message += PathUtil::abbreviatingWithTilde(roots[i]);
    }
    return message;
}

} // namespace

ScansModel::ScansModel(const SettingsStore &store,
    const AppModelServices &services,
    ModelAlerts &alert,
    LocationsModel &locations,
    ProjectsEditor &projects,
    BrowseModel &browse)
    : m_store(store)
    , m_services(services)
    , m_alert(alert)
    , m_locations(locations)
    , m_projects(projects)
    , m_selection(browse)
    , m_scanRunner(std::make_unique<ScanRunner>())
{
    if (m_services.saveLastScanInBackground) {
        m_lastScanWriter = std::make_unique<LastScanWriter>(m_store, [this](std::optional<std::string> failure) {
            // From the writer's thread; with this object as the context, news still queued when it goes are dropped.
            handOver(this, [this, failure = std::move(failure)]() mutable {
                m_alert.noteSave(ModelAlerts::StoredFile::lastScan, std::move(failure));
            });
        });
    }
}

ScansModel::~ScansModel()
{
    // The loader first, then the writer, which writes the snapshot still waiting; the runner's own destructor then
    // cancels and joins the scan workers.
    m_lastScanLoader.reset();
    m_lastScanWriter.reset();
    m_scanRunner.reset();
}

void ScansModel::finishLastScanCopy()
{
    continueLastScanCopy(true);
}

void ScansModel::startScan()
{
    if (!m_scanState.isIdle())
        return;
    if (isLoadingLastScan()) {
        // Its merge needs the sizes of the last scan: it starts as soon as they are known.
        m_scanAfterLoad = true;
        return;
    }
    std::vector<std::string> roots;
    for (const ScanRoot &root : m_locations.usableScanRoots())
        roots.push_back(root.path);
    if (roots.empty())
        return;

    ScanConfiguration configuration{std::move(roots),
        m_locations.ignoredPaths(),
        ScanConfiguration::defaultExcludedPaths(UserFolders::current()),
        sizingConcurrency};
    // The answers may be older than the disk: the scan asks the policy again on its own thread, and leaves out a
    // location that does not answer in time. Checked on this thread, the roots passed the policy already.
    if (m_services.checkLocationsInBackground)
        configuration.policyHome = Environment::homeDirectory();
    setRunningScanConfig(configuration);
    setScanState(ScanState::scanning());
    m_alert.setErrorMessage(std::nullopt);

    const std::uint64_t generation = ++m_lastScanGeneration;
    m_scanWork = ScanWork{};
    m_scanWork.lastFlush = m_services.steadyTime();
    setScanTask(generation);

    // The worker posts each event to this object's thread; with the model as the context object, whatever is still
    // queued when the model goes is dropped with it, and the runner joins the workers before that.
    ScanRunner::Receiver receiver{
        [this](std::uint64_t scan, ScanEvent event) {
            // On the worker: what the discovered list needs besides the model's state is made here, off the GUI
            // thread.
            PreparedDiscovery prepared;
            if (auto *discovered = std::get_if<ScanEvent::Discovered>(&event.payload))
                prepared = prepareAndMergeDiscovery(discovered->projects);
            handOver(this, [this, scan, event = std::move(event), prepared = std::move(prepared)]() mutable {
                handleScanEvent(scan, std::move(event), std::move(prepared));
            });
        },
        [this](std::uint64_t scan, ScanEnd end) {
            handOver(this, [this, scan, end = std::move(end)]() mutable {
                handleScanEnd(scan, std::move(end));
            });
        },
    };
    try {
        std::unique_ptr<ScanSource> source = m_services.makeScan ? m_services.makeScan(std::move(configuration))
                                                                 : ScanSource::scanning(std::move(configuration));
        m_scanRunner->start(generation, std::move(source), std::move(receiver));
    } catch (const std::exception &error) {
        handleScanFailure(std::string(error.what()));
    }
}

void ScansModel::cancelScan()
{
    m_scanAfterLoad = false;
    if (m_scanTask)
        m_scanRunner->cancel(*m_scanTask); // the worker winds down on its own; its late events are dropped
    m_scanWork = ScanWork{};
    setScanTask(std::nullopt);
    setRunningScanConfig(std::nullopt);
    setScanState(ScanState::idle());
}

bool ScansModel::runningScanIsStale() const
{
    if (m_scanState.isIdle() || !m_runningScanConfig)
        return false;
    const ScanConfiguration &running = *m_runningScanConfig;
    for (const ScanRoot &root : m_locations.usableScanRoots()) {
        const bool covered = std::ranges::any_of(running.roots, [&](const std::string &scanned) {
            return PathUtil::isSameOrInside(root.path, scanned);
        });
        if (!covered)
            return true;
    }
    const AppSettings &settings = m_locations.settings();
    return std::ranges::any_of(running.ignoredPaths, [&](const std::string &path) {
        return std::ranges::none_of(settings.ignored, [&](const IgnoreEntry &entry) {
            return entry.path == path;
        });
    });
}

void ScansModel::persistLastScan()
{
    if (m_lastScanDate) {
        std::optional<std::string> failure = saveLastScan();
        // With the writer thread the outcome is not known yet: the writer tells it.
        if (!m_lastScanWriter)
            m_alert.noteSave(ModelAlerts::StoredFile::lastScan, std::move(failure));
    }
}

ScansModel::PreparedDiscovery ScansModel::prepareDiscovery(std::vector<Project> &projects)
{
    PreparedDiscovery prepared;
    prepared.index.reserve(projects.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if (!prepared.index.try_emplace(projects[i].path, kept).second)
            continue; // the scanner never repeats a project; keep the first if one ever does
        if (kept != i)
            projects[kept] = std::move(projects[i]);
        ++kept;
    }
    projects.resize(kept);
    const LocalizedText::CaseFolder folder;
    prepared.keys.reserve(projects.size());
    for (const Project &project : projects)
        prepared.keys.push_back(folder.fold(project.path));
    prepared.ready = true;
    return prepared;
}

ScansModel::PreparedDiscovery ScansModel::prepareAndMergeDiscovery(std::vector<Project> &projects) const
{
    PreparedDiscovery prepared = prepareDiscovery(projects);
    // The GUI thread reads the projects meanwhile but changes them only under the lock.
    m_locations.readProjectsLocked([&](const std::vector<Project> &current, std::uint64_t version) {
        projects = mergeDiscoveredProjects(std::move(projects), current);
        prepared.unchanged = projects == current;
        prepared.version = version;
        return 0;
    });
    prepared.merged = true;
    return prepared;
}

void ScansModel::handleScanEvent(std::uint64_t generation, ScanEvent event, PreparedDiscovery prepared)
{
    if (m_scanTask != generation)
        return; // a scan that was stopped or replaced

    switch (event.kind()) {
    case ScanEvent::Kind::progress:
        m_scanWork.latestProgress = std::move(std::get<ScanProgress>(event.payload));
        break;

    case ScanEvent::Kind::discovered: {
        LocationsModel &locations = m_locations;
        std::vector<Project> &discovered = std::get<ScanEvent::Discovered>(event.payload).projects;
        if (!prepared.ready)
            prepared = prepareDiscovery(discovered);
        // Merged on the worker with the projects as they still are: then only the lists are swapped here. Removing
        // moved artifacts before or after the merge gives the same list, but no longer the worker's comparison.
        const bool swap =
            prepared.merged && prepared.version == locations.projectsVersion() && m_scanWork.moved.empty();
        for (Project &project : discovered)
            LocationsModel::removeMovedArtifacts(project, m_scanWork.moved);
        // Sized versions that came before this list belong to an older one.
        m_scanWork.pendingProjects.clear();
        m_scanWork.projectIndex = std::move(prepared.index);
        // The merge keeps the order and the paths, so the keys made on the worker are those of the new list.
        if (swap)
            m_projects.replaceProjects(std::move(discovered), !prepared.unchanged, std::move(prepared.keys));
        else if (prepared.merged)
            m_projects.setProjects(std::move(discovered), std::move(prepared.keys));
        else
            m_projects.setProjects(
                mergeDiscoveredProjects(std::move(discovered), locations.projects()), std::move(prepared.keys));
        showDiscoveredCount();
        break;
    }

    case ScanEvent::Kind::sized: {
        Project project = std::move(std::get<ScanEvent::Sized>(event.payload).project);
        LocationsModel::removeMovedArtifacts(project, m_scanWork.moved);
        std::string path = project.path;
        m_scanWork.pendingProjects.insert_or_assign(std::move(path), std::move(project));
        m_scanWork.hasPendingSizes = true;
        break;
    }

    case ScanEvent::Kind::finished: {
        ScanSummary summary = std::move(std::get<ScanSummary>(event.payload));
        if (m_runningScanConfig && leftEveryLocationOut(summary, m_runningScanConfig->roots)) {
            endScanOfNothing(summary);
            return;
        }
        flushScanWork(); // whatever the time
        setLastSummary(summary);
        setLastScanDate(m_services.currentDate());
        const bool stale = runningScanIsStale(); // before the finish clears the running configuration
        std::optional<std::string> saveFailure = finishScan();
        if (!summary.missingRoots.empty())
            m_alert.setErrorMessage(locationsMessage("Some scan locations could not be found: ", summary.missingRoots));
        if (!summary.unansweredRoots.empty()) {
            qCWarning(logScan,
                "%zu scan locations did not answer in time and were left out.",
                summary.unansweredRoots.size());
            m_alert.addErrorMessage(locationsMessage(
                "Some scan locations weren't scanned because they aren't answering: ", summary.unansweredRoots));
        }
        // What the scan found of its locations may be newer than the last checks: the windows follow it.
        m_locations.checkLocations(true);
        if (stale)
            startScan();
        // Last, so that neither the missing locations nor the new scan's start hides it.
        if (!m_lastScanWriter)
            m_alert.noteSave(ModelAlerts::StoredFile::lastScan, std::move(saveFailure));
        return; // the flush test belongs to the scan that just ended
    }
    }

    const auto instant = m_services.steadyTime();
    if (instant - m_scanWork.lastFlush >= flushInterval)
        flushScanWork();
}

bool ScansModel::leftEveryLocationOut(const ScanSummary &summary, const std::vector<std::string> &roots)
{
    if (roots.empty() || summary.projectCount != 0)
        return false;
    return std::ranges::all_of(roots, [&](const std::string &root) {
        return std::ranges::find(summary.refusedRoots, root) != summary.refusedRoots.end()
            || std::ranges::find(summary.unansweredRoots, root) != summary.unansweredRoots.end();
    });
}

void ScansModel::endScanOfNothing(const ScanSummary &summary)
{
    // Nothing was walked, so nothing was learnt: the last scan's results, date and file stay as they were.
    const bool stale = runningScanIsStale();
    m_scanWork = ScanWork{};
    setScanState(ScanState::idle());
    setScanTask(std::nullopt);
    setRunningScanConfig(std::nullopt);
    if (!summary.unansweredRoots.empty())
        m_alert.setErrorMessage(locationsMessage(
            "Some scan locations weren't scanned because they aren't answering: ", summary.unansweredRoots));
    m_locations.checkLocations(true);
    if (stale)
        startScan();
}

void ScansModel::handleScanEnd(std::uint64_t generation, ScanEnd end)
{
    m_scanRunner->release(generation);
    if (m_scanTask != generation || end.finished)
        return;
    handleScanFailure(std::move(end.error));
}

void ScansModel::handleScanFailure(std::optional<std::string> error)
{
    m_scanWork = ScanWork{};
    if (error)
        m_alert.setErrorMessage(std::move(error));
    setScanState(ScanState::idle());
}

void ScansModel::showDiscoveredCount()
{
    // A discovering progress held back, or shown last, counts fewer projects than the list now in place, and the
    // first measured project may take a while: the progress follows the list at once.
    const std::optional<ScanProgress> &last =
        m_scanWork.latestProgress ? m_scanWork.latestProgress : m_scanState.progress;
    const auto count = static_cast<std::int64_t>(m_scanWork.projectIndex.size());
    ScanProgress measuring{ScanProgress::Sizing{0, count}, last ? last->directoriesVisited : 0, count, {}};
    m_scanWork.latestProgress.reset();
    setScanState(ScanState::scanning(std::move(measuring)));
}

void ScansModel::flushScanWork()
{
    ScanWork &work = m_scanWork;
    if (work.hasPendingSizes)
        m_projects.applySizedProjects(work.pendingProjects, work.projectIndex);
    if (work.latestProgress)
        setScanState(ScanState::scanning(std::move(work.latestProgress)));
    work.lastFlush = m_services.steadyTime();
    work.hasPendingSizes = false;
    work.latestProgress.reset();
}

std::optional<std::string> ScansModel::finishScan()
{
    m_scanWork = ScanWork{};
    setScanState(ScanState::idle());
    setScanTask(std::nullopt);
    setRunningScanConfig(std::nullopt);
    m_selection.pruneSelection(m_locations.projects());
    return saveLastScan();
}

std::vector<Project> ScansModel::mergeDiscoveredProjects(
    std::vector<Project> discovered, const std::vector<Project> &current)
{
    std::unordered_map<std::string_view, const Artifact *> sized;
    sized.reserve(current.size() * 2);
    for (const Project &project : current) {
        for (const Artifact &artifact : project.artifacts) {
            if (artifact.size)
                sized.insert_or_assign(artifact.path, &artifact);
        }
    }
    if (sized.empty())
        return discovered;
    for (Project &project : discovered) {
        for (Artifact &artifact : project.artifacts) {
            const auto found = sized.find(artifact.path);
            if (found == sized.end() || found->second->fileID != artifact.fileID)
                continue; // new, or replaced by another folder: unsized until measured
            artifact.size = found->second->size;
            artifact.trackedFiles = found->second->trackedFiles;
            artifact.gitTrackingUnknown = found->second->gitTrackingUnknown;
        }
    }
    return discovered;
}

void ScansModel::forgetMovedArtifacts(const std::vector<Artifact> &moved)
{
    StringMap<std::vector<FileID>> identities;
    for (const Artifact &artifact : moved)
        identities[artifact.path].push_back(artifact.fileID);
    if (identities.empty())
        return;

    // Only the scan running now may have seen these folders before they were moved; a later one walks the disk as
    // it is then, and must find a new folder at such a path. A scan that ended delivers nothing more.
    if (m_scanTask && m_scanState.isScanning()) {
        for (const auto &[path, fileIDs] : identities) {
            std::vector<FileID> &kept = m_scanWork.moved[path];
            kept.insert(kept.end(), fileIDs.begin(), fileIDs.end());
        }
        for (auto &[path, project] : m_scanWork.pendingProjects)
            LocationsModel::removeMovedArtifacts(project, identities);
    }

    // Also when no scan runs: the next merge must find no size of a moved folder to carry over.
    m_projects.removeArtifacts(identities);
}

std::optional<std::string> ScansModel::saveLastScan()
{
    if (!m_lastScanDate)
        return std::nullopt;
    if (m_lastScanWriter) {
        // Copied a slice at a time between other events, so that even a very long list never holds the GUI thread;
        // a newer save replaces a copy under way.
        m_lastScanCopy = LastScanCopy{std::make_shared<SettingsStore::CachedScan>(), m_locations.projectsVersion()};
        m_lastScanCopy->scan->date = *m_lastScanDate;
        m_lastScanCopy->scan->projects.reserve(m_locations.projects().size());
        continueLastScanCopy(false);
        return std::nullopt; // told through noteSave once written
    }
    try {
        m_store.saveCachedScan(SettingsStore::CachedScan{*m_lastScanDate, m_locations.projects()});
    } catch (const std::exception &error) {
        // The scan stays in memory; the next scan or cleanup saves again.
        return errorDescription(error);
    }
    return std::nullopt;
}

void ScansModel::continueLastScanCopy(bool toTheEnd)
{
    if (!m_lastScanCopy)
        return;
    LastScanCopy &copy = *m_lastScanCopy;
    const std::vector<Project> &projects = m_locations.projects();
    if (copy.version != m_locations.projectsVersion()) {
        // The projects changed under the copy: it starts again from the newest list.
        copy.scan->projects.clear();
        copy.version = m_locations.projectsVersion();
    }
    constexpr std::chrono::milliseconds slice{4};
    const auto deadline = std::chrono::steady_clock::now() + slice;
    std::vector<Project> &copied = copy.scan->projects;
    while (copied.size() < projects.size()) {
        copied.push_back(projects[copied.size()]);
        if (!toTheEnd && copied.size() % 64 == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (copied.size() == projects.size()) {
        m_lastScanWriter->save(std::move(copy.scan));
        m_lastScanCopy.reset();
        return;
    }
    if (!copy.scheduled) {
        copy.scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_lastScanCopy)
                    return;
                m_lastScanCopy->scheduled = false;
                continueLastScanCopy(false);
            },
            Qt::QueuedConnection);
    }
}

void ScansModel::waitForLastScanSave()
{
    continueLastScanCopy(true);
    if (m_lastScanWriter)
        m_lastScanWriter->waitUntilIdle();
}

std::vector<UnreadableFolder> ScansModel::currentUnreadableFolders() const
{
    if (!m_lastSummary || m_lastSummary->unreadableFolders.empty())
        return {};
    const std::vector<std::string> roots = m_locations.resolvedScanRoots();
    const std::vector<std::string> ignored = m_locations.ignoredPaths();
    std::vector<UnreadableFolder> current;
    for (const UnreadableFolder &folder : m_lastSummary->unreadableFolders) {
        const auto contains = [&](const std::string &outer) {
            return PathUtil::isSameOrInside(folder.path, outer);
        };
        if (std::ranges::any_of(roots, contains) && std::ranges::none_of(ignored, contains))
            current.push_back(folder);
    }
    return current;
}

void ScansModel::setLastScanDate(std::optional<Date> date)
{
    if (assignChanged(m_lastScanDate, date))
        emit lastScanDateChanged();
}

void ScansModel::setLastSummary(std::optional<ScanSummary> summary)
{
    if (assignChanged(m_lastSummary, std::move(summary)))
        emit lastSummaryChanged();
}

void ScansModel::setScanState(ScanState state)
{
    if (assignChanged(m_scanState, std::move(state)))
        emit scanStateChanged();
}

void ScansModel::setScanTask(std::optional<std::uint64_t> generation)
{
    if (assignChanged(m_scanTask, generation))
        emit scanTaskChanged();
}

void ScansModel::setRunningScanConfig(std::optional<ScanConfiguration> configuration)
{
    m_runningScanConfig = std::move(configuration);
    emit runningScanConfigChanged();
}

void ScansModel::setDismissedUnreadableFolders(std::optional<std::vector<UnreadableFolder>> folders)
{
    if (assignChanged(m_dismissedUnreadableFolders, std::move(folders)))
        emit dismissedUnreadableFoldersChanged();
}

void ScansModel::loadLastScan()
{
    if (m_services.loadLastScanInBackground) {
        try {
            m_lastScanLoader = std::make_unique<LastScanLoader>(m_store, [this](LastScanLoader::Loaded loaded) {
                // From the loader's thread; with the model as the context, news still queued when it goes are
                // dropped.
                handOver(this, [this, loaded = std::move(loaded)]() mutable {
                    adoptLoadedScan(std::move(loaded));
                });
            });
            return;
        } catch (const std::exception &) {
            // No thread to be had: read it here, as without the loader.
        }
    }
    LastScanLoader::Loaded loaded;
    loaded.scan = m_store.loadCachedScan();
    if (loaded.scan) {
        m_projects.setProjects(std::move(loaded.scan->projects));
        setLastScanDate(loaded.scan->date);
    }
}

void ScansModel::adoptLoadedScan(LastScanLoader::Loaded loaded)
{
    m_lastScanLoader.reset(); // joins a thread that has handed over its last value
    if (loaded.scan) {
        // Only the model's own scans assign projects, and none starts while loading: the list is still empty.
        m_projects.setProjects(std::move(loaded.scan->projects), std::move(loaded.searchKeys));
        setLastScanDate(loaded.scan->date);
    }
    emit lastScanLoaded();
    if (std::exchange(m_scanAfterLoad, false))
        startScan();
}

} // namespace quarnel
