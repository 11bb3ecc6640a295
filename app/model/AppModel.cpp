#include "app/model/AppModel.h"

#include "core/base/Environment.h"
#include "core/base/ErrorText.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"
#include "core/store/CleanupLog.h"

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

std::string historyReadWarning(const CleanupLog::Contents &contents)
{
    if (contents.readError)
        return "The cleanup log couldn't be read (" + *contents.readError + "), so History may be missing items.";
    const std::int64_t lines = contents.unreadableLines;
    return "History skipped " + (lines == 1 ? std::string("1 line") : std::to_string(lines) + " lines")
        + " of the cleanup log it couldn't read. Items on those lines aren't listed.";
}

} // namespace

AppModel::AppModel(SettingsStore store, Services services, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_services(std::move(services))
{
    SettingsStore::LoadResult loaded = m_store.load();
    for (ScanRoot &root : loaded.settings.scanRoots)
        root.resolve();
    m_settings = std::move(loaded.settings);
    // A file that is there but could not be used must not be replaced by the defaults just because the app started:
    // the user's locations and ignore list may be in it.
    if (loaded.status == SettingsFileStatus::absent || loaded.status == SettingsFileStatus::read)
        saveSettings();
    else
        m_unreadableSettingsOnDisk = true;

    if (std::optional<SettingsStore::CachedScan> cached = m_store.loadCachedScan()) {
        setProjects(std::move(cached->projects));
        setLastScanDate(cached->date);
    }
    recomputeKnownProjects();
    reloadHistory();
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
    const bool changed = assign(m_projects, std::move(projects));
    recomputeKnownProjects();
    if (changed)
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

void AppModel::setKnownProjects(std::vector<Project> projects)
{
    if (assign(m_knownProjects, std::move(projects)))
        emit knownProjectsChanged();
}

// Settings.

bool AppModel::handleSettingsChange(const AppSettings &old)
{
    if (m_settings == old)
        return false;
    saveSettings();
    if (m_settings.scanRoots != old.scanRoots || m_settings.ignored != old.ignored)
        recomputeKnownProjects();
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
    try {
        m_store.saveCachedScan(SettingsStore::CachedScan{*m_lastScanDate, m_projects});
    } catch (const std::exception &error) {
        // The scan stays in memory; the next scan or cleanup saves again.
        return errorDescription(error);
    }
    return std::nullopt;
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
    return m_services.now ? m_services.now() : Date::now();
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
    const std::vector<std::string> roots = resolvedScanRoots();
    const std::vector<std::string> ignored = ignoredPaths();
    const auto isIgnored = [&](const std::string &path) {
        return std::ranges::any_of(ignored, [&](const std::string &folder) {
            return PathUtil::isSameOrInside(path, folder);
        });
    };

    std::vector<Project> known;
    for (const Project &project : m_projects) {
        if (isIgnored(project.path))
            continue;
        const bool inRoot = std::ranges::any_of(roots, [&](const std::string &root) {
            return PathUtil::isSameOrInside(project.path, root);
        });
        if (!inRoot)
            continue;
        Project kept = project;
        std::erase_if(kept.artifacts, [&](const Artifact &artifact) {
            return isIgnored(artifact.path);
        });
        known.push_back(std::move(kept));
    }
    setKnownProjects(std::move(known));
}

// History.

void AppModel::reloadHistory()
{
    CleanupLog::Contents contents = CleanupLog{m_store.logURL()}.read();
    std::optional<std::string> warning;
    if (contents.readError || contents.unreadableLines > 0)
        warning = historyReadWarning(contents);
    std::vector<CleanupRecord> history = CleanupLog::records(std::move(contents.entries));
    const std::int64_t bytesInTrash = saturatingSum(history, [](const CleanupRecord &record) {
        return record.state() == CleanupRecord::State::inTrash ? record.entry.bytes : 0;
    });

    // All three are stored before any reader hears of one, so a reader never sees history and bytes disagree.
    const bool historyDiffers = assign(m_history, std::move(history));
    const bool bytesDiffer = assign(m_bytesInTrash, bytesInTrash);
    const bool warningDiffers = assign(m_logReadWarning, std::move(warning));
    if (historyDiffers)
        emit historyChanged();
    if (bytesDiffer)
        emit bytesInTrashChanged();
    if (warningDiffers)
        emit logReadWarningChanged();
}

void AppModel::handleAppActivation()
{
    reloadHistory();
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
