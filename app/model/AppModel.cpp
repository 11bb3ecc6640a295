#include "app/model/AppModel.h"

#include "core/base/Environment.h"
#include "core/base/ErrorText.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"
#include "core/store/CleanupLog.h"

#include <QMetaObject>

#include <exception>
#include <string_view>
#include <utility>

namespace quarnel
{

namespace
{

// Stores `value` and tells whether it differed: the equality rule of most tracked fields.
template <typename T>
bool assign(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

std::string saveFailureMessage(std::string_view what, const std::string &reason)
{
    std::string message = "Quarnel couldn't save " + std::string(what) + ": " + reason;
    if (!message.ends_with('.'))
        message += '.';
    return message;
}

} // namespace

AppModel::AppModel(SettingsStore store, Services services, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_services(std::move(services))
{
    if (m_services.saveLastScanInBackground) {
        m_lastScanWriter = std::make_unique<LastScanWriter>(m_store, [this](std::optional<std::string> failure) {
            // From the writer's thread; with the model as the context, news still queued when it goes are dropped.
            QMetaObject::invokeMethod(
                this,
                [this, failure = std::move(failure)]() mutable {
                    noteSave(StoredFile::lastScan, std::move(failure));
                },
                Qt::QueuedConnection);
        });
    }
    SettingsStore::LoadResult loaded = m_store.load();
    for (ScanRoot &root : loaded.settings.scanRoots)
        root.resolve();
    m_settings = std::move(loaded.settings);
    m_ignoredFolders = FolderSet(ignoredPaths());
    // A file that is there but could not be used must not be replaced by the defaults just because the app started:
    // the user's locations and ignore list may be in it.
    if (loaded.status == SettingsFileStatus::absent || loaded.status == SettingsFileStatus::read)
        saveSettings();
    else
        m_unreadableSettingsOnDisk = true;

    loadLastScan();
    recomputeKnownProjects();
    startHistory();
}

// Public setters.

void AppModel::setSettings(AppSettings settings)
{
    const AppSettings old = std::exchange(m_settings, std::move(settings));
    if (handleSettingsChange(old))
        emit settingsChanged();
}

void AppModel::editSettings(const std::function<void(AppSettings &)> &edit)
{
    AppSettings edited = m_settings;
    edit(edited);
    const AppSettings old = std::exchange(m_settings, std::move(edited));
    handleSettingsChange(old);
    emit settingsChanged();
}

void AppModel::setDismissedUnreadableFolders(std::optional<std::vector<UnreadableFolder>> folders)
{
    if (assign(m_dismissedUnreadableFolders, std::move(folders)))
        emit dismissedUnreadableFoldersChanged();
}

void AppModel::setErrorMessage(std::optional<std::string> message)
{
    if (assign(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void AppModel::setFocusedProjectID(std::optional<std::string> projectPath)
{
    if (assign(m_focusedProjectID, std::move(projectPath)))
        emit focusedProjectIDChanged();
}

void AppModel::setActivityFilter(ActivityFilter filter)
{
    if (assign(m_activityFilter, filter))
        emit activityFilterChanged();
}

void AppModel::setEcosystemFilter(std::optional<EcosystemFilter> filter)
{
    if (assign(m_ecosystemFilter, filter))
        emit ecosystemFilterChanged();
}

void AppModel::setSearchText(std::string text)
{
    if (assign(m_searchText, std::move(text)))
        emit searchTextChanged();
}

void AppModel::setShowEmptyProjects(bool show)
{
    if (assign(m_showEmptyProjects, show))
        emit showEmptyProjectsChanged();
}

void AppModel::setPendingCleanup(std::optional<PendingCleanup> cleanup)
{
    m_pendingCleanup = std::move(cleanup);
    emit pendingCleanupChanged();
}

void AppModel::setFinishedCleanup(std::optional<FinishedCleanup> cleanup)
{
    m_finishedCleanup = std::move(cleanup);
    emit finishedCleanupChanged();
}

void AppModel::setLogWriteWarning(std::optional<std::string> warning)
{
    if (assign(m_logWriteWarning, std::move(warning)))
        emit logWriteWarningChanged();
}

void AppModel::setDismissedLogReadWarning(std::optional<std::string> warning)
{
    if (assign(m_dismissedLogReadWarning, std::move(warning)))
        emit dismissedLogReadWarningChanged();
}

void AppModel::setFeedbackDraft(FeedbackDraft draft)
{
    if (assign(m_feedbackDraft, std::move(draft)))
        emit feedbackDraftChanged();
}

// Setters of the model's own operations.

void AppModel::setProjects(std::vector<Project> projects)
{
    const bool changed = m_projects != projects;
    std::vector<Project> previous;
    {
        const std::lock_guard lock(m_projectsGuard.mutex);
        previous = std::exchange(m_projects, std::move(projects));
        ++m_projectsGuard.version;
    }
    if (changed)
        ++m_projectsRevision;
    // The known list may have been the old projects themselves: it is compared with them, then they go.
    rebuildKnownProjects(m_knownIsProjects ? &previous : nullptr, changed);
    previous = {};
    if (changed)
        emit projectsChanged();
}

void AppModel::projectsEditedInPlace(const std::vector<std::size_t> &edited)
{
    if (edited.empty())
        return;
    ++m_projectsRevision;
    // The locations may resolve otherwise by now, and a version may bring an artifact under an ignored path: then
    // the whole list is computed again, as it would be after any assignment.
    bool rebuild = resolvedScanRoots() != m_knownRoots;
    if (!rebuild && m_knownIsProjects && !m_ignoredFolders.empty()) {
        rebuild = std::ranges::any_of(edited, [&](std::size_t index) {
            return hasIgnoredArtifact(m_projects[index]);
        });
    }
    if (rebuild) {
        rebuildKnownProjects(nullptr, true);
    } else {
        bool knownChanged = m_knownIsProjects; // the known list is the edited projects
        if (!m_knownIsProjects) {
            for (std::size_t index : edited) {
                const std::size_t slot = m_knownSlots[index];
                if (slot == noSlot)
                    continue;
                Project known = knownVersion(m_projects[index]);
                if (known != m_knownProjects[slot]) {
                    m_knownProjects[slot] = std::move(known);
                    knownChanged = true;
                }
            }
        }
        if (knownChanged) {
            ++m_knownProjectsRevision;
            emit knownProjectsChanged();
        }
    }
    emit projectsChanged();
}

void AppModel::setLastScanDate(std::optional<Date> date)
{
    if (assign(m_lastScanDate, date))
        emit lastScanDateChanged();
}

void AppModel::setLastSummary(std::optional<ScanSummary> summary)
{
    if (assign(m_lastSummary, std::move(summary)))
        emit lastSummaryChanged();
}

void AppModel::setScanState(ScanState state)
{
    if (assign(m_scanState, std::move(state)))
        emit scanStateChanged();
}

void AppModel::setSelectedArtifacts(StringSet paths)
{
    if (assign(m_selectedArtifacts, std::move(paths)))
        emit selectedArtifactsChanged();
}

void AppModel::editSelectedArtifacts(const std::function<void(StringSet &)> &edit)
{
    edit(m_selectedArtifacts);
    emit selectedArtifactsChanged();
}

void AppModel::setIsCleaning(bool isCleaning)
{
    if (assign(m_isCleaning, isCleaning))
        emit isCleaningChanged();
}

void AppModel::setScanTask(std::optional<std::uint64_t> generation)
{
    if (assign(m_scanTask, generation))
        emit scanTaskChanged();
}

void AppModel::setRunningScanConfig(std::optional<ScanConfiguration> configuration)
{
    m_runningScanConfig = std::move(configuration);
    emit runningScanConfigChanged();
}

// Settings.

bool AppModel::handleSettingsChange(const AppSettings &old)
{
    if (m_settings == old)
        return false;
    saveSettings();
    if (m_settings.scanRoots != old.scanRoots || m_settings.ignored != old.ignored) {
        const bool onlyAdded = m_settings.scanRoots == old.scanRoots && m_settings.ignored.size() > old.ignored.size()
            && std::equal(old.ignored.begin(), old.ignored.end(), m_settings.ignored.begin());
        if (onlyAdded) {
            // Ignoring more only takes from the known list: no need to look at every project again.
            std::vector<std::string> added;
            for (std::size_t i = old.ignored.size(); i < m_settings.ignored.size(); ++i) {
                added.push_back(m_settings.ignored[i].path);
                m_ignoredFolders.add(m_settings.ignored[i].path);
            }
            narrowKnownProjects(FolderSet(added));
        } else {
            m_ignoredFolders = FolderSet(ignoredPaths());
            recomputeKnownProjects();
        }
    }
    return true;
}

void AppModel::saveSettings()
{
    std::optional<std::string> failure;
    try {
        if (m_unreadableSettingsOnDisk) {
            // Until the file found at start-up is kept, writing would destroy the only copy of it.
            m_store.setAsideUnreadableSettings();
            m_unreadableSettingsOnDisk = false;
        }
        m_store.save(m_settings);
    } catch (const std::exception &error) {
        // The settings in memory stay in force; the next change saves again.
        failure = errorDescription(error);
    }
    noteSave(StoredFile::settings, std::move(failure));
}

std::optional<std::string> AppModel::saveLastScan()
{
    if (!m_lastScanDate)
        return std::nullopt;
    if (m_lastScanWriter) {
        // Copied a slice at a time between other events, so that even a very long list never holds the GUI thread;
        // a newer save replaces a copy under way.
        m_lastScanCopy = LastScanCopy{std::make_shared<SettingsStore::CachedScan>(), m_projectsRevision};
        m_lastScanCopy->scan->date = *m_lastScanDate;
        m_lastScanCopy->scan->projects.reserve(m_projects.size());
        continueLastScanCopy(false);
        return std::nullopt; // told through noteSave once written
    }
    try {
        m_store.saveCachedScan(SettingsStore::CachedScan{*m_lastScanDate, m_projects});
    } catch (const std::exception &error) {
        // The scan stays in memory; the next scan or cleanup saves again.
        return errorDescription(error);
    }
    return std::nullopt;
}

void AppModel::continueLastScanCopy(bool toTheEnd)
{
    if (!m_lastScanCopy)
        return;
    LastScanCopy &copy = *m_lastScanCopy;
    if (copy.revision != m_projectsRevision) {
        // The projects changed under the copy: it starts again from the newest list.
        copy.scan->projects.clear();
        copy.revision = m_projectsRevision;
    }
    constexpr std::chrono::milliseconds slice{4};
    const auto deadline = std::chrono::steady_clock::now() + slice;
    std::vector<Project> &copied = copy.scan->projects;
    while (copied.size() < m_projects.size()) {
        copied.push_back(m_projects[copied.size()]);
        if (!toTheEnd && copied.size() % 64 == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (copied.size() == m_projects.size()) {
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

void AppModel::waitForLastScanSave()
{
    continueLastScanCopy(true);
    if (m_lastScanWriter)
        m_lastScanWriter->waitUntilIdle();
}

void AppModel::noteSave(StoredFile file, std::optional<std::string> failure)
{
    bool &failed = file == StoredFile::settings ? m_settingsSaveFailed : m_lastScanSaveFailed;
    if (!failure) {
        failed = false;
        return;
    }
    if (failed)
        return; // told already; a message at every settings change would only be noise
    failed = true;
    std::string message =
        saveFailureMessage(file == StoredFile::settings ? "its settings" : "the last scan", std::move(*failure));
    addErrorMessage(std::move(message));
}

void AppModel::addErrorMessage(std::string message)
{
    // Another message may not have been seen yet; neither may hide the other.
    if (!m_errorMessage)
        setErrorMessage(std::move(message));
    else if (m_errorMessage->find(message) == std::string::npos)
        setErrorMessage(*m_errorMessage + "\n" + message);
}

Date AppModel::now() const
{
    return m_services.currentDate();
}

// Scan locations and the known projects.

std::vector<ScanRoot> AppModel::usableScanRoots() const
{
    const std::string home = Environment::homeDirectory();
    std::vector<ScanRoot> usable;
    for (const ScanRoot &root : m_settings.scanRoots) {
        if (!LocationPolicy::refusal(root.path, home))
            usable.push_back(root);
    }
    return usable;
}

std::vector<std::string> AppModel::resolvedScanRoots() const
{
    std::vector<std::string> roots;
    for (const ScanRoot &root : usableScanRoots()) {
        if (std::optional<std::string> resolved = PathUtil::resolved(root.path))
            roots.push_back(std::move(*resolved));
    }
    return roots;
}

std::vector<std::string> AppModel::ignoredPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(m_settings.ignored.size());
    for (const IgnoreEntry &entry : m_settings.ignored)
        paths.push_back(entry.path);
    return paths;
}

void AppModel::recomputeKnownProjects()
{
    rebuildKnownProjects(nullptr, std::nullopt);
}

bool AppModel::isKnownPath(const std::string &path, const std::vector<std::string> &roots) const
{
    if (m_ignoredFolders.covers(path))
        return false;
    return std::ranges::any_of(roots, [&](const std::string &root) {
        return PathUtil::isSameOrInside(path, root);
    });
}

bool AppModel::hasIgnoredArtifact(const Project &project) const
{
    return m_ignoredFolders.coversAnyArtifact(project.path, project.artifacts);
}

Project AppModel::knownVersion(const Project &project) const
{
    Project kept = project;
    if (hasIgnoredArtifact(project)) {
        std::erase_if(kept.artifacts, [&](const Artifact &artifact) {
            return m_ignoredFolders.covers(artifact.path);
        });
    }
    return kept;
}

void AppModel::rebuildKnownProjects(const std::vector<Project> *previousKnown, std::optional<bool> projectsChanged)
{
    m_knownRoots = resolvedScanRoots();

    // The known list as it was, where it is still at hand: absent when it was the projects and they were just
    // edited in place (then it changed).
    const bool wasProjects = m_knownIsProjects;
    const std::vector<Project> *before = &m_knownProjects;
    if (previousKnown)
        before = previousKnown;
    else if (wasProjects)
        before = projectsChanged.value_or(false) ? nullptr : &m_projects;

    // The usual case, every project known whole, keeps no second list.
    const bool whole = std::ranges::all_of(m_projects, [&](const Project &project) {
        return isKnownPath(project.path, m_knownRoots) && !hasIgnoredArtifact(project);
    });
    bool changed = true;
    if (whole) {
        if (previousKnown && projectsChanged)
            changed = *projectsChanged;
        else if (before)
            changed = before != &m_projects && *before != m_projects;
        m_knownIsProjects = true;
        m_knownProjects = {};
        m_knownSlots = {};
    } else {
        std::vector<Project> known;
        std::vector<std::size_t> places(m_projects.size(), noSlot);
        for (std::size_t index = 0; index < m_projects.size(); ++index) {
            const Project &project = m_projects[index];
            if (!isKnownPath(project.path, m_knownRoots))
                continue;
            places[index] = known.size();
            known.push_back(knownVersion(project));
        }
        if (before)
            changed = *before != known;
        m_knownIsProjects = false;
        m_knownProjects = std::move(known);
        m_knownSlots = std::move(places);
    }
    if (changed || m_searchKeys.size() != knownProjects().size())
        rebuildSearchKeys();
    if (changed) {
        ++m_knownProjectsRevision;
        emit knownProjectsChanged();
    }
}

void AppModel::narrowKnownProjects(const FolderSet &added)
{
    if (resolvedScanRoots() != m_knownRoots) {
        recomputeKnownProjects();
        return;
    }
    if (m_knownIsProjects) {
        // From the shared list to one of its own, computed whole, when the new paths take anything at all.
        const bool takes = std::ranges::any_of(m_projects, [&](const Project &project) {
            return added.covers(project.path) || added.coversAnyArtifact(project.path, project.artifacts);
        });
        if (takes)
            recomputeKnownProjects();
        return;
    }
    bool changed = false;
    std::size_t kept = 0;
    std::vector<std::size_t> newSlot(m_knownProjects.size(), noSlot);
    for (std::size_t slot = 0; slot < m_knownProjects.size(); ++slot) {
        Project &project = m_knownProjects[slot];
        if (added.covers(project.path)) {
            changed = true;
            continue;
        }
        if (added.coversAnyArtifact(project.path, project.artifacts)) {
            std::erase_if(project.artifacts, [&](const Artifact &artifact) {
                return added.covers(artifact.path);
            });
            changed = true;
        }
        if (kept != slot) {
            m_knownProjects[kept] = std::move(project);
            if (kept < m_searchKeys.size() && slot < m_searchKeys.size())
                m_searchKeys[kept] = std::move(m_searchKeys[slot]);
        }
        newSlot[slot] = kept++;
    }
    if (!changed)
        return;
    m_knownProjects.resize(kept);
    for (std::size_t &slot : m_knownSlots) {
        if (slot != noSlot)
            slot = newSlot[slot];
    }
    if (m_searchKeys.size() >= kept)
        m_searchKeys.resize(kept);
    else
        rebuildSearchKeys();
    ++m_knownProjectsRevision;
    emit knownProjectsChanged();
}

void AppModel::rebuildSearchKeys()
{
    const std::vector<Project> &known = knownProjects();
    if (m_preparedSearchKeys.size() == m_projects.size()) {
        // Made on the scan's worker for every project of the new list.
        if (m_knownIsProjects) {
            m_searchKeys = std::move(m_preparedSearchKeys);
        } else {
            m_searchKeys.assign(known.size(), {});
            for (std::size_t index = 0; index < m_knownSlots.size(); ++index) {
                if (m_knownSlots[index] != noSlot)
                    m_searchKeys[m_knownSlots[index]] = std::move(m_preparedSearchKeys[index]);
            }
        }
        m_preparedSearchKeys.clear();
        return;
    }
    const LocalizedText::CaseFolder folder;
    m_searchKeys.clear();
    m_searchKeys.reserve(known.size());
    for (const Project &project : known)
        m_searchKeys.push_back(folder.fold(project.path));
}

// Unreadable folders.

std::vector<UnreadableFolder> AppModel::currentUnreadableFolders() const
{
    if (!m_lastSummary || m_lastSummary->unreadableFolders.empty())
        return {};
    const std::vector<std::string> roots = resolvedScanRoots();
    const std::vector<std::string> ignored = ignoredPaths();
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

void AppModel::openPrivacySettings()
{
    // No privacy pane to open on this platform.
}

} // namespace quarnel
