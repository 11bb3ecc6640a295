#include "app/model/LocationsModel.h"

#include "app/model/AppModelServices.h"
#include "app/model/LocationChecks.h"
#include "app/model/ModelAlerts.h"
#include "core/base/Environment.h"
#include "core/base/ErrorText.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/scan/LocationPolicy.h"
#include "core/store/SettingsStore.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace quarnel
{

namespace
{

bool isIgnored(const AppSettings &settings, const std::string &path)
{
    return std::ranges::any_of(settings.ignored, [&](const IgnoreEntry &entry) {
        return entry.path == path;
    });
}

LocationChecks::Check checkWith(std::function<void(const std::string &)> before)
{
    if (!before)
        return {};
    return [before = std::move(before)](const std::string &path, const std::string &home) {
        before(path);
        return LocationChecks::policyAnswer(path, home);
    };
}

} // namespace

LocationsModel::LocationsModel(const SettingsStore &store, const AppModelServices &services, ModelAlerts &alert)
    : m_store(store)
    , m_services(services)
    , m_alert(alert)
    , m_locationChecks(new LocationChecks(checkWith(services.beforeLocationCheck),
          services.checkLocationsInBackground ? LocationChecks::Mode::background : LocationChecks::Mode::callingThread,
          this))
{
    SettingsStore::LoadResult loaded = m_store.load();
    const bool callingThread = !services.checkLocationsInBackground;
    if (callingThread) {
        for (ScanRoot &root : loaded.settings.scanRoots)
            root.resolve();
    }
    m_settings = std::move(loaded.settings);
    m_ignoredFolders = FolderSet(ignoredPaths());
    // A file that is there but could not be used must not be replaced by the defaults just because the app started:
    // the user's locations and ignore list may be in it.
    if (loaded.status == SettingsFileStatus::absent || loaded.status == SettingsFileStatus::read)
        saveSettings();
    else
        m_unreadableSettingsOnDisk = true;
    recomputeKnownProjects();
    connect(m_locationChecks, &LocationChecks::answersChanged, this, &LocationsModel::handleLocationAnswers);
    if (!callingThread && !m_settings.scanRoots.empty()) {
        // A location on a share whose server went away would keep the first window from ever showing.
        m_locationChecks->follow(
            m_settings.scanRoots, [this](const std::vector<ScanRoot> &given, std::vector<ScanRoot> followed) {
                adoptFollowedRoots(given, std::move(followed));
            });
        checkLocations();
    }
}

std::vector<std::string> LocationsModel::scanRootPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(m_settings.scanRoots.size());
    for (const ScanRoot &root : m_settings.scanRoots)
        paths.push_back(root.path);
    return paths;
}

void LocationsModel::checkLocations(bool again)
{
    if (again)
        m_locationChecks->checkAgain(scanRootPaths());
    else
        m_locationChecks->check(scanRootPaths());
}

void LocationsModel::handleLocationAnswers()
{
    if (resolvedScanRoots() != m_known.roots())
        recomputeKnownProjects();
    emit locationAnswersChanged();
}

void LocationsModel::adoptFollowedRoots(const std::vector<ScanRoot> &given, std::vector<ScanRoot> followed)
{
    bool changed = false;
    AppSettings edited = m_settings;
    for (std::size_t i = 0; i < given.size() && i < followed.size(); ++i) {
        if (given[i] == followed[i])
            continue;
        for (ScanRoot &root : edited.scanRoots) {
            if (root == given[i]) {
                root = followed[i];
                changed = true;
            }
        }
    }
    if (changed)
        setSettings(std::move(edited)); // saved, checked and recomputed as any change of the locations
}

LocationsModel::~LocationsModel()
{
    if (m_disposal.joinable())
        m_disposal.join();
}

bool LocationsModel::handleSettingsChange(const AppSettings &old)
{
    if (m_settings == old)
        return false;
    saveSettings();
    if (m_settings.scanRoots != old.scanRoots)
        checkLocations();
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

void LocationsModel::saveSettings()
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
    m_alert.noteSave(ModelAlerts::StoredFile::settings, std::move(failure));
}

std::vector<ScanRoot> LocationsModel::usableScanRoots() const
{
    std::vector<ScanRoot> usable;
    for (const ScanRoot &root : m_settings.scanRoots) {
        // One not answered yet may be refused: a scan started on it would find nothing and stand for a real one.
        const std::optional<LocationChecks::Answer> answer = m_locationChecks->answer(root.path);
        if (answer && !answer->refused())
            usable.push_back(root);
    }
    return usable;
}

bool LocationsModel::awaitsLocationAnswers() const
{
    return std::ranges::any_of(m_settings.scanRoots, [&](const ScanRoot &root) {
        return !m_locationChecks->answer(root.path);
    });
}

std::vector<std::string> LocationsModel::resolvedScanRoots() const
{
    std::vector<std::string> roots;
    for (const ScanRoot &root : m_settings.scanRoots) {
        const std::optional<LocationChecks::Answer> answer = m_locationChecks->answer(root.path);
        if (!answer)
            roots.push_back(root.path);
        else if (!answer->refused() && answer->resolved)
            roots.push_back(*answer->resolved);
    }
    return roots;
}

std::vector<std::string> LocationsModel::ignoredPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(m_settings.ignored.size());
    for (const IgnoreEntry &entry : m_settings.ignored)
        paths.push_back(entry.path);
    return paths;
}

void LocationsModel::recomputeKnownProjects()
{
    rebuildKnownProjects(nullptr, std::nullopt);
}

void LocationsModel::rebuildKnownProjects(
    const std::vector<Project> *previousKnown, std::optional<bool> projectsChanged)
{
    if (m_known.rebuild(m_projects,
            resolvedScanRoots(),
            m_ignoredFolders,
            previousKnown,
            projectsChanged,
            std::exchange(m_preparedSearchKeys, {})))
        emit knownProjectsChanged();
}

void LocationsModel::narrowKnownProjects(const FolderSet &added)
{
    if (resolvedScanRoots() != m_known.roots())
        recomputeKnownProjects();
    else if (m_known.narrow(m_projects, added, m_ignoredFolders))
        emit knownProjectsChanged();
}

Consistency LocationsModel::isConsistent() const
{
    if (FolderSet(ignoredPaths()) != m_ignoredFolders)
        return {"the ignored folders in force are not those of the settings"};
    return {m_known.fault(m_projects, m_ignoredFolders)};
}

void LocationsModel::setSettings(AppSettings settings)
{
    const AppSettings old = std::exchange(m_settings, std::move(settings));
    if (handleSettingsChange(old))
        emit settingsChanged();
}

void LocationsModel::editSettings(const std::function<void(AppSettings &)> &edit)
{
    AppSettings edited = m_settings;
    edit(edited);
    const AppSettings old = std::exchange(m_settings, std::move(edited));
    handleSettingsChange(old);
    emit settingsChanged();
}

void LocationsModel::setProjects(std::vector<Project> projects, std::vector<LocalizedText::FoldedText> searchKeys)
{
    const bool changed = m_projects != projects;
    m_preparedSearchKeys = std::move(searchKeys);
    std::vector<Project> previous = exchangeProjects(std::move(projects));
    // The known list may have been the old projects themselves: it is compared with them, then they go.
    rebuildKnownProjects(m_known.isProjects() ? &previous : nullptr, changed);
    previous = {};
    if (changed)
        emit projectsChanged();
}

void LocationsModel::replaceProjects(
    std::vector<Project> projects, bool changed, std::vector<LocalizedText::FoldedText> searchKeys)
{
    m_preparedSearchKeys = std::move(searchKeys);
    std::vector<Project> previous = exchangeProjects(std::move(projects));
    rebuildKnownProjects(m_known.isProjects() ? &previous : nullptr, changed);
    // Freeing every project and artifact of a large list takes as long as making it: not here.
    dispose(std::move(previous));
    if (changed)
        emit projectsChanged();
}

std::vector<Project> LocationsModel::exchangeProjects(std::vector<Project> projects)
{
    const std::lock_guard lock(m_projectsMutex);
    ++m_projectsVersion;
    return std::exchange(m_projects, std::move(projects));
}

void LocationsModel::projectsEditedInPlace(const std::vector<std::size_t> &edited)
{
    if (edited.empty())
        return;
    // The locations may resolve otherwise by now, and a version may bring an artifact under an ignored path: then
    // the whole list is computed again, as it would be after any assignment.
    bool rebuild = resolvedScanRoots() != m_known.roots();
    if (!rebuild && m_known.isProjects() && !m_ignoredFolders.empty()) {
        rebuild = std::ranges::any_of(edited, [&](std::size_t index) {
            return m_ignoredFolders.coversAnyArtifact(m_projects[index].path, m_projects[index].artifacts);
        });
    }
    if (rebuild)
        rebuildKnownProjects(nullptr, true);
    else if (m_known.followEdits(m_projects, edited, m_ignoredFolders))
        emit knownProjectsChanged();
    emit projectsChanged();
}

std::vector<std::string> LocationsModel::addScanRoots(const std::vector<std::string> &folders)
{
    const std::string home = Environment::homeDirectory();
    std::vector<std::string> refused;
    for (const std::string &folder : folders) {
        // settings.json holds only UTF-8, so such a location could never be saved, nor anything after it; and a
        // location is an absolute path.
        if (!folder.starts_with('/') || !isValidUTF8(folder) || LocationPolicy::refusal(folder, home)) {
            refused.push_back(folder);
            continue;
        }
        ScanRoot root = ScanRoot::fromPath(folder);
        if (!isValidUTF8(root.path)) { // a link leading to such a name
            refused.push_back(folder);
            continue;
        }
        const bool known = std::ranges::any_of(m_settings.scanRoots, [&](const ScanRoot &existing) {
            return existing.path == root.path;
        });
        if (known)
            continue;
        // One change per folder, so a folder given twice is added once.
        editSettings([&](AppSettings &settings) {
            settings.scanRoots.push_back(std::move(root));
        });
    }
    return refused;
}

void LocationsModel::removeScanRoot(const std::string &path)
{
    const bool present = std::ranges::any_of(m_settings.scanRoots, [&](const ScanRoot &root) {
        return root.path == path;
    });
    if (present) {
        editSettings([&](AppSettings &settings) {
            std::erase_if(settings.scanRoots, [&](const ScanRoot &root) {
                return root.path == path;
            });
        });
    }
    emit scanRootRemoved();
}

void LocationsModel::ignoreProject(const Project &project)
{
    if (isIgnored(m_settings, project.path))
        return;
    editSettings([&](AppSettings &settings) {
        settings.ignored.push_back(IgnoreEntry{project.path, IgnoreEntry::Kind::project});
    });
    emit projectIgnored(project);
}

void LocationsModel::ignoreFolders(const std::vector<std::string> &folders)
{
    std::vector<IgnoreEntry> added;
    for (const std::string &folder : folders) {
        if (!folder.starts_with('/'))
            continue;
        std::string path = PathUtil::resolved(folder).value_or(folder);
        const bool addedAlready = std::ranges::any_of(added, [&](const IgnoreEntry &entry) {
            return entry.path == path;
        });
        if (!isValidUTF8(path) || addedAlready || isIgnored(m_settings, path))
            continue;
        added.push_back(IgnoreEntry{std::move(path), IgnoreEntry::Kind::folder});
    }
    // One change for the lot: one save and one recompute, however many folders.
    if (!added.empty()) {
        editSettings([&](AppSettings &settings) {
            settings.ignored.insert(settings.ignored.end(), added.begin(), added.end());
        });
    }
    emit foldersIgnored();
}

void LocationsModel::removeIgnoreEntry(const std::string &path)
{
    if (!isIgnored(m_settings, path))
        return;
    editSettings([&](AppSettings &settings) {
        std::erase_if(settings.ignored, [&](const IgnoreEntry &entry) {
            return entry.path == path;
        });
    });
}

std::optional<Project> LocationsModel::knownProjectAtPath(const std::string &path) const
{
    for (const Project &project : knownProjects()) {
        if (project.path == path)
            return project;
    }
    return std::nullopt;
}

void LocationsModel::applySizedProjects(StringMap<Project> &sized, const StringMap<std::size_t> &index)
{
    // Sized projects replace their unsized versions in place; the others are neither copied nor compared.
    std::vector<std::size_t> edited;
    for (auto &[path, project] : sized) {
        const auto found = index.find(path);
        if (found == index.end() || found->second >= m_projects.size())
            continue; // not in the discovered list
        Project &current = m_projects[found->second];
        if (current.path != path || current == project)
            continue;
        const std::lock_guard lock(m_projectsMutex);
        std::swap(current, project); // the version replaced goes with the batch
        ++m_projectsVersion;
        edited.push_back(found->second);
    }
    dispose(std::exchange(sized, {}));
    std::ranges::sort(edited);
    if (edited.empty()) {
        // What assigning an equal list does; with the same projects, locations and ignored paths (whose changes
        // recompute at once) the known list would come out the same.
        if (resolvedScanRoots() != m_known.roots())
            recomputeKnownProjects();
    } else
        projectsEditedInPlace(edited);
}

bool LocationsModel::removeMovedArtifacts(Project &project, const StringMap<std::vector<FileID>> &moved)
{
    if (moved.empty())
        return false;
    const std::size_t removed = std::erase_if(project.artifacts, [&](const Artifact &artifact) {
        const auto found = moved.find(artifact.path);
        return found != moved.end() && std::ranges::find(found->second, artifact.fileID) != found->second.end();
    });
    return removed > 0;
}

void LocationsModel::applyRemeasuredProjects(std::vector<ProjectRemeasure::Measured> measured)
{
    // Per measured folder, the places of the projects it covers now; the list keeps each root's projects by path.
    std::vector<std::vector<std::size_t>> places(measured.size());
    bool samePaths = true;
    for (std::size_t folder = 0; folder < measured.size(); ++folder) {
        const std::string &path = measured[folder].path;
        for (std::size_t index = 0; index < m_projects.size(); ++index) {
            if (PathUtil::isSameOrInside(m_projects[index].path, path))
                places[folder].push_back(index);
        }
        const std::vector<Project> &found = measured[folder].projects;
        samePaths = samePaths && places[folder].size() == found.size()
            && std::ranges::equal(
                places[folder],
                found,
                {},
                [&](std::size_t index) -> const std::string & {
                    return m_projects[index].path;
                },
                &Project::path);
    }

    if (samePaths) {
        std::vector<std::size_t> edited;
        {
            const std::lock_guard lock(m_projectsMutex);
            for (std::size_t folder = 0; folder < measured.size(); ++folder) {
                for (std::size_t i = 0; i < places[folder].size(); ++i) {
                    Project &current = m_projects[places[folder][i]];
                    if (current == measured[folder].projects[i])
                        continue;
                    std::swap(current, measured[folder].projects[i]);
                    edited.push_back(places[folder][i]);
                }
            }
            if (!edited.empty())
                ++m_projectsVersion;
        }
        std::ranges::sort(edited);
        edited.erase(std::unique(edited.begin(), edited.end()), edited.end());
        projectsEditedInPlace(edited);
        return;
    }

    // Projects appeared or went below a folder: the list is made again, each folder's new projects where its first
    // old one was.
    std::vector<std::size_t> replacedBy(m_projects.size(), measured.size());
    for (std::size_t folder = 0; folder < measured.size(); ++folder) {
        for (std::size_t index : places[folder]) {
            if (replacedBy[index] == measured.size())
                replacedBy[index] = folder;
        }
    }
    std::vector<Project> projects;
    projects.reserve(m_projects.size());
    std::vector<bool> placed(measured.size(), false);
    for (std::size_t index = 0; index < m_projects.size(); ++index) {
        const std::size_t folder = replacedBy[index];
        if (folder == measured.size()) {
            projects.push_back(m_projects[index]);
            continue;
        }
        if (!placed[folder]) {
            placed[folder] = true;
            std::ranges::move(measured[folder].projects, std::back_inserter(projects));
        }
    }
    for (std::size_t folder = 0; folder < measured.size(); ++folder) {
        if (!placed[folder])
            std::ranges::move(measured[folder].projects, std::back_inserter(projects));
    }
    replaceProjects(std::move(projects), true);
}

void LocationsModel::removeArtifacts(const StringMap<std::vector<FileID>> &moved)
{
    // In place: only the projects that lose an artifact change.
    std::vector<std::size_t> edited;
    {
        const std::lock_guard lock(m_projectsMutex);
        for (std::size_t index = 0; index < m_projects.size(); ++index) {
            if (removeMovedArtifacts(m_projects[index], moved))
                edited.push_back(index);
        }
        if (!edited.empty())
            ++m_projectsVersion;
    }
    projectsEditedInPlace(edited);
}

} // namespace quarnel
