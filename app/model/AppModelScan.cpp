#include "app/model/AppModel.h"
#include "core/base/PathUtil.h"
#include "core/base/UserFolders.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quarnel
{

namespace
{

constexpr std::chrono::milliseconds flushInterval{250};

constexpr int sizingConcurrency = 4;

std::string missingLocationsMessage(const std::vector<std::string> &missingRoots)
{
    std::string message = "Some scan locations could not be found: ";
    for (std::size_t i = 0; i < missingRoots.size(); ++i) {
        if (i > 0)
            message += ", ";
        message += PathUtil::abbreviatingWithTilde(missingRoots[i]);
    }
    return message;
}

// Removes the artifacts whose path and file identity are among `moved`; true when one went.
bool removeMovedArtifacts(Project &project, const StringMap<std::vector<FileID>> &moved)
{
    if (moved.empty())
        return false;
    const std::size_t removed = std::erase_if(project.artifacts, [&](const Artifact &artifact) {
        const auto found = moved.find(artifact.path);
        return found != moved.end() && std::ranges::find(found->second, artifact.fileID) != found->second.end();
    });
    return removed > 0;
}

} // namespace

void AppModel::startScan()
{
    if (!m_scanState.isIdle())
        return;
    if (isLoadingLastScan()) {
        // Its merge needs the sizes of the last scan: it starts as soon as they are known.
        m_scanAfterLoad = true;
        return;
    }
    std::vector<std::string> roots;
    for (const ScanRoot &root : usableScanRoots())
        roots.push_back(root.path);
    if (roots.empty())
        return;

    ScanConfiguration configuration{std::move(roots),
        ignoredPaths(),
        ScanConfiguration::defaultExcludedPaths(UserFolders::current()),
        sizingConcurrency};
    setRunningScanConfig(configuration);
    setScanState(ScanState::scanning());
    setErrorMessage(std::nullopt);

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
            QMetaObject::invokeMethod(
                this,
                [this, scan, event = std::move(event), prepared = std::move(prepared)]() mutable {
                    handleScanEvent(scan, std::move(event), std::move(prepared));
                },
                Qt::QueuedConnection);
        },
        [this](std::uint64_t scan, ScanEnd end) {
            QMetaObject::invokeMethod(
                this,
                [this, scan, end = std::move(end)]() mutable {
                    handleScanEnd(scan, std::move(end));
                },
                Qt::QueuedConnection);
        },
    };
    try {
        std::unique_ptr<ScanSource> source = m_services.makeScan ? m_services.makeScan(std::move(configuration))
                                                                 : ScanSource::scanning(std::move(configuration));
        m_scanRunner.start(generation, std::move(source), std::move(receiver));
    } catch (const std::exception &error) {
        handleScanFailure(std::string(error.what()));
    }
}

void AppModel::cancelScan()
{
    m_scanAfterLoad = false;
    if (m_scanTask)
        m_scanRunner.cancel(*m_scanTask); // the worker winds down on its own; its late events are dropped
    m_scanWork = ScanWork{};
    setScanTask(std::nullopt);
    setRunningScanConfig(std::nullopt);
    setScanState(ScanState::idle());
}

bool AppModel::runningScanIsStale() const
{
    if (m_scanState.isIdle() || !m_runningScanConfig)
        return false;
    const ScanConfiguration &running = *m_runningScanConfig;
    for (const ScanRoot &root : usableScanRoots()) {
        const bool covered = std::ranges::any_of(running.roots, [&](const std::string &scanned) {
            return PathUtil::isSameOrInside(root.path, scanned);
        });
        if (!covered)
            return true;
    }
    return std::ranges::any_of(running.ignoredPaths, [&](const std::string &path) {
        return std::ranges::none_of(m_settings.ignored, [&](const IgnoreEntry &entry) {
            return entry.path == path;
        });
    });
}

void AppModel::persistLastScan()
{
    if (m_lastScanDate) {
        std::optional<std::string> failure = saveLastScan();
        // With the writer thread the outcome is not known yet: the writer tells it.
        if (!m_lastScanWriter)
            noteSave(StoredFile::lastScan, std::move(failure));
    }
}

AppModel::PreparedDiscovery AppModel::prepareDiscovery(std::vector<Project> &projects)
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

AppModel::PreparedDiscovery AppModel::prepareAndMergeDiscovery(std::vector<Project> &projects)
{
    PreparedDiscovery prepared = prepareDiscovery(projects);
    // The GUI thread reads the projects meanwhile but changes them only under the lock.
    const std::lock_guard lock(m_projectsGuard.mutex);
    projects = mergeDiscoveredProjects(std::move(projects), m_projects);
    prepared.unchanged = projects == m_projects;
    prepared.version = m_projectsGuard.version;
    prepared.merged = true;
    return prepared;
}

void AppModel::replaceProjects(std::vector<Project> projects, bool changed)
{
    std::vector<Project> previous;
    {
        const std::lock_guard lock(m_projectsGuard.mutex);
        previous = std::exchange(m_projects, std::move(projects));
        ++m_projectsGuard.version;
    }
    if (changed)
        ++m_projectsRevision;
    rebuildKnownProjects(m_knownIsProjects ? &previous : nullptr, changed);
    // Freeing every project and artifact of a large list takes as long as making it: not here.
    dispose(std::move(previous));
    if (changed)
        emit projectsChanged();
}

void AppModel::handleScanEvent(std::uint64_t generation, ScanEvent event, PreparedDiscovery prepared)
{
    if (m_scanTask != generation)
        return; // a scan that was stopped or replaced

    switch (event.kind()) {
    case ScanEvent::Kind::progress:
        m_scanWork.latestProgress = std::move(std::get<ScanProgress>(event.payload));
        break;

    case ScanEvent::Kind::discovered: {
        std::vector<Project> &discovered = std::get<ScanEvent::Discovered>(event.payload).projects;
        if (!prepared.ready)
            prepared = prepareDiscovery(discovered);
        // Merged on the worker with the projects as they still are: then only the lists are swapped here. Removing
        // moved artifacts before or after the merge gives the same list, but no longer the worker's comparison.
        const bool swap = prepared.merged && prepared.version == m_projectsGuard.version && m_scanWork.moved.empty();
        for (Project &project : discovered)
            removeMovedArtifacts(project, m_scanWork.moved);
        // Sized versions that came before this list belong to an older one.
        m_scanWork.pendingProjects.clear();
        m_scanWork.projectIndex = std::move(prepared.index);
        // The merge keeps the order and the paths, so the keys made on the worker are those of the new list.
        m_preparedSearchKeys = std::move(prepared.keys);
        if (swap)
            replaceProjects(std::move(discovered), !prepared.unchanged);
        else if (prepared.merged)
            setProjects(std::move(discovered));
        else
            setProjects(mergeDiscoveredProjects(std::move(discovered), m_projects));
        m_preparedSearchKeys.clear();
        break;
    }

    case ScanEvent::Kind::sized: {
        Project project = std::move(std::get<ScanEvent::Sized>(event.payload).project);
        removeMovedArtifacts(project, m_scanWork.moved);
        std::string path = project.path;
        m_scanWork.pendingProjects.insert_or_assign(std::move(path), std::move(project));
        m_scanWork.hasPendingSizes = true;
        break;
    }

    case ScanEvent::Kind::finished: {
        ScanSummary summary = std::move(std::get<ScanSummary>(event.payload));
        flushScanWork(); // whatever the time
        setLastSummary(summary);
        setLastScanDate(now());
        const bool stale = runningScanIsStale(); // before the finish clears the running configuration
        std::optional<std::string> saveFailure = finishScan();
        if (!summary.missingRoots.empty())
            setErrorMessage(missingLocationsMessage(summary.missingRoots));
        if (stale)
            startScan();
        // Last, so that neither the missing locations nor the new scan's start hides it.
        if (!m_lastScanWriter)
            noteSave(StoredFile::lastScan, std::move(saveFailure));
        return; // the flush test belongs to the scan that just ended
    }
    }

    const auto instant = m_services.steadyTime();
    if (instant - m_scanWork.lastFlush >= flushInterval)
        flushScanWork();
}

void AppModel::handleScanEnd(std::uint64_t generation, ScanEnd end)
{
    m_scanRunner.release(generation);
    if (m_scanTask != generation || end.finished)
        return;
    handleScanFailure(std::move(end.error));
}

void AppModel::handleScanFailure(std::optional<std::string> error)
{
    m_scanWork = ScanWork{};
    if (error)
        setErrorMessage(std::move(error));
    setScanState(ScanState::idle());
}

void AppModel::flushScanWork()
{
    ScanWork &work = m_scanWork;
    if (work.hasPendingSizes) {
        // Sized projects replace their unsized versions in place; the others are neither copied nor compared.
        std::vector<std::size_t> edited;
        for (auto &[path, project] : work.pendingProjects) {
            const auto found = work.projectIndex.find(path);
            if (found == work.projectIndex.end() || found->second >= m_projects.size())
                continue; // not in the discovered list
            Project &current = m_projects[found->second];
            if (current.path != path || current == project)
                continue;
            const std::lock_guard lock(m_projectsGuard.mutex);
            std::swap(current, project); // the version replaced goes with the batch
            ++m_projectsGuard.version;
            edited.push_back(found->second);
        }
        dispose(std::exchange(work.pendingProjects, {}));
        std::ranges::sort(edited);
        if (edited.empty()) {
            // What assigning an equal list does; with the same projects, locations and ignored paths (whose changes
            // recompute at once) the known list would come out the same.
            if (resolvedScanRoots() != m_knownRoots)
                recomputeKnownProjects();
        } else
            projectsEditedInPlace(edited);
    }
    if (work.latestProgress)
        setScanState(ScanState::scanning(std::move(work.latestProgress)));
    work.lastFlush = m_services.steadyTime();
    work.hasPendingSizes = false;
    work.latestProgress.reset();
}

std::optional<std::string> AppModel::finishScan()
{
    m_scanWork = ScanWork{};
    setScanState(ScanState::idle());
    setScanTask(std::nullopt);
    setRunningScanConfig(std::nullopt);

    if (!m_selectedArtifacts.empty()) {
        std::unordered_set<std::string_view> scanned;
        for (const Project &project : m_projects) {
            for (const Artifact &artifact : project.artifacts)
                scanned.insert(artifact.path);
        }
        StringSet kept;
        for (const std::string &path : m_selectedArtifacts) {
            if (scanned.contains(path))
                kept.insert(path);
        }
        setSelectedArtifacts(std::move(kept));
    }
    return saveLastScan();
}

std::vector<Project> AppModel::mergeDiscoveredProjects(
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

void AppModel::forgetMovedArtifacts(const std::vector<Artifact> &moved)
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
            removeMovedArtifacts(project, identities);
    }

    // Also when no scan runs: the next merge must find no size of a moved folder to carry over. In place: only the
    // projects that lose an artifact change.
    std::vector<std::size_t> edited;
    {
        const std::lock_guard lock(m_projectsGuard.mutex);
        for (std::size_t index = 0; index < m_projects.size(); ++index) {
            if (removeMovedArtifacts(m_projects[index], identities))
                edited.push_back(index);
        }
        if (!edited.empty())
            ++m_projectsGuard.version;
    }
    projectsEditedInPlace(edited);
}

} // namespace quarnel
