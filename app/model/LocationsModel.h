// The model's part for the settings, the scan locations and the known projects.
#pragma once

#include "app/model/FolderSet.h"
#include "app/model/KnownProjects.h"
#include "app/model/LocalizedText.h"
#include "app/model/ProjectRemeasure.h"
#include "app/model/ProjectsEditor.h"
#include "core/base/StringHash.h"
#include "core/rules/Project.h"
#include "core/store/AppSettings.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quarnel
{

struct SettingsStore;
struct AppModelServices;
class ModelAlerts;
struct AppModelTestAccess;
class LocationChecks;

/// The model's part that holds the settings, the scan locations and ignored entries they hold, the projects of the
/// last scan and the known projects those leave. Saving the settings and the known list follow every change.
class LocationsModel : public QObject, public ProjectsEditor
{
    Q_OBJECT

public:
    /// Loads the settings (defaults when settings.json is absent or cannot be read or decoded) and saves
    /// settings.json back, only when it was absent or read: a file that could not be read stays as it is until the
    /// first later save, which first keeps it as "settings.json.unreadable", or ".2", ".3" … beside earlier copies. A
    /// failed save is reported in `errorMessage`. Each scan location is refreshed from its bookmark and checked off
    /// the calling thread (unless the services say otherwise): a location that follows a renamed folder is saved when
    /// that answer comes, and none may keep the first window waiting.
    /// The parts given outlive this one.
    LocationsModel(const SettingsStore &store, const AppModelServices &services, ModelAlerts &alert);
    /// Waits for the lists being freed off the GUI thread.
    ~LocationsModel() override;

    const AppSettings &settings() const { return m_settings; }

    /// Runs the settings change handling when the value differs: settings.json is saved (a failure is reported, see
    /// `errorMessage`, and the new settings stay in force) and, when the scan locations or the ignored entries
    /// changed, the known projects are recomputed.
    void setSettings(AppSettings settings);

    /// The projects every view shows: those of `projects()` that lie in a resolved usable scan location and
    /// outside every ignored path, without their artifacts under ignored paths, in scan order. Stored: recomputed
    /// whenever the projects, the scan locations or the ignored paths change. When every project is known whole
    /// this is `projects()` itself, so hold the reference only until the model next changes.
    const std::vector<Project> &knownProjects() const { return m_known.list(m_projects); }

    /// The first known project whose path equals `path`; absent when there is none.
    std::optional<Project> knownProjectAtPath(const std::string &path) const;

    /// The stored scan locations, in settings order, as stored (not resolved), that the location policy accepted at
    /// their last check; one whose check has not answered is not usable yet. Reads the last answers, never the disk.
    std::vector<ScanRoot> usableScanRoots() const;

    /// Some scan location's check has not answered (yet, or any more).
    bool awaitsLocationAnswers() const;

    /// The last answer about each scan location, found off the GUI thread; every window reads them here.
    const LocationChecks &locationChecks() const { return *m_locationChecks; }

    LocationChecks &locationChecks() { return *m_locationChecks; }

    /// Asks for a new check of every scan location whose answer is not fresh; with `again`, also of those whose
    /// answer is (after a scan). Returns at once; `locationAnswersChanged` tells of the answers.
    void checkLocations(bool again = false);

    // None of these starts a scan; a running one notices new locations through `runningScanIsStale()`.

    /// Adds each folder (an absolute path), in order, as a scan location: its realpath (or the path cleaned of "."
    /// and "..") with a bookmark. A folder the location policy refuses, or whose path is not absolute or not valid
    /// UTF-8 (settings.json could not hold it), is returned, in input order; one already among the locations is
    /// skipped silently. Each addition is one settings change (saved, known projects recomputed).
    std::vector<std::string> addScanRoots(const std::vector<std::string> &folders);

    /// Removes every location with exactly this path (nothing is saved when none matches); `AppModel` then drops
    /// from the selection the artifacts that are no longer known.
    void removeScanRoot(const std::string &path);

    /// Ignores the project's path, unless an entry of either kind has it already (then nothing changes): the
    /// project leaves the known list and, through `AppModel`, its artifacts the selection, the focus when it showed
    /// the project, and a pending cleanup goes when one of its items is no longer known.
    void ignoreProject(const Project &project);

    /// Ignores each folder (its realpath, or the path as given when that fails) not ignored yet under either kind;
    /// paths that are not absolute or not valid UTF-8 are skipped. All of them are one change of the settings (one
    /// save, one recompute). Then, in any case, `AppModel` prunes the selection to the known artifacts and drops a
    /// pending cleanup with an item that is no longer known.
    void ignoreFolders(const std::vector<std::string> &folders);

    /// Removes every ignore entry with exactly this path; the projects under it come back, unselected. The
    /// selection and a pending cleanup stay as they are.
    void removeIgnoreEntry(const std::string &path);

    // Read-only queries of the parts that build on this one.

    /// Every project of the last scan, including those outside the usable locations or under ignored paths.
    const std::vector<Project> &projects() const { return m_projects; }

    /// Grows by one at every change signal of `knownProjects()`: a view that keeps something derived from them
    /// compares a number instead of the lists.
    std::uint64_t knownProjectsRevision() const { return m_known.revision(); }

    /// The search key of each known project's path, in known order (empty while they are being made again).
    const std::vector<LocalizedText::FoldedText> &searchKeys() const { return m_known.searchKeys(); }

    /// The ignored paths in force, the stored known list, its slots and the search keys are what computing them
    /// again from the settings, the projects and the scan locations the list was computed with gives; else which of
    /// them is not. For checks: linear in the projects and their artifacts.
    Consistency isConsistent() const;

    /// The usable scan locations, in order, through realpath as their last check found them; those that did not
    /// resolve are left out, those not answered yet are taken as stored (a location is stored resolved), duplicates
    /// are kept. Reads the last answers, never the disk.
    std::vector<std::string> resolvedScanRoots() const;

    /// The paths of the ignored entries, in settings order.
    std::vector<std::string> ignoredPaths() const;

    /// Counts every change of the projects: a list read by `readProjectsLocked` at this version is still current.
    std::uint64_t projectsVersion() const { return m_projectsVersion; }

    /// Runs `read(projects(), projectsVersion())` under the lock that the GUI thread holds while it changes them:
    /// the one way another thread may read the projects.
    template <typename Read>
    auto readProjectsLocked(Read &&read) const
    {
        const std::lock_guard lock(m_projectsMutex);
        return read(m_projects, m_projectsVersion);
    }

    /// Removes from `project` the artifacts whose path and file identity are in `moved`; true when one went.
    static bool removeMovedArtifacts(Project &project, const StringMap<std::vector<FileID>> &moved);

signals:
    void settingsChanged();
    void projectsChanged();
    void knownProjectsChanged();
    /// Some scan location's answer changed, or became unknown (see `locationChecks`).
    void locationAnswersChanged();

    // The user took projects out of the known ones; told after the change's own signals, so that what points at
    // them (the selection, the focus, a pending cleanup) can follow. Each is sent at every such call, changed or not.

    /// After `removeScanRoot`.
    void scanRootRemoved();
    /// After `ignoreProject` ignored `project` (not when it was ignored already).
    void projectIgnored(const Project &project);
    /// After `ignoreFolders`.
    void foldersIgnored();

private:
    // Tests reach the settings' in-place edit and spoil the derived state on purpose.
    friend struct AppModelTestAccess;

    // The projects' writing side, for the parts given it as `ProjectsEditor`. Each notifies `projectsChanged` when
    // the projects changed.
    void setProjects(std::vector<Project> projects, std::vector<LocalizedText::FoldedText> searchKeys = {}) override;
    void replaceProjects(
        std::vector<Project> projects, bool changed, std::vector<LocalizedText::FoldedText> searchKeys = {}) override;
    void applySizedProjects(StringMap<Project> &sized, const StringMap<std::size_t> &index) override;
    void removeArtifacts(const StringMap<std::vector<FileID>> &moved) override;
    void applyRemeasuredProjects(std::vector<ProjectRemeasure::Measured> measured) override;

    /// Edits the settings in place: notifies at every call, changed or not, and runs the change handling as
    /// `setSettings` does. `edit` works on a copy, so a throwing edit changes nothing.
    void editSettings(const std::function<void(AppSettings &)> &edit);

    /// The change handling after `m_settings` replaced `old`; false when nothing changed.
    bool handleSettingsChange(const AppSettings &old);
    /// The one way settings.json is written. A file that could not be read at start-up is set aside first; when
    /// that fails nothing is written (and the next save tries again).
    void saveSettings();

    /// Recomputes `knownProjects` (notifying only when the list differs). Linear in the projects and their
    /// artifacts.
    void recomputeKnownProjects();
    /// After the projects at `edited` changed in place (their paths unchanged; each index once): the known versions
    /// of those alone follow, unless the scan locations resolve otherwise now, and both lists notify.
    void projectsEditedInPlace(const std::vector<std::size_t> &edited);
    /// The known projects from scratch, notifying when they differ. `previousKnown` is the known list before the
    /// change when it was `projects()` itself and the projects were just replaced; `projectsChanged` tells whether
    /// the projects changed since the last computation (absent: not changed, true also after edits in place).
    void rebuildKnownProjects(const std::vector<Project> *previousKnown, std::optional<bool> projectsChanged);
    /// The locations' answers changed: the known projects follow the resolved locations.
    void handleLocationAnswers();
    /// A start-up refresh from the bookmarks came back: each location still stored as it was then takes its new
    /// path and bookmark (one settings change).
    void adoptFollowedRoots(const std::vector<ScanRoot> &given, std::vector<ScanRoot> followed);
    std::vector<std::string> scanRootPaths() const;
    /// After paths were added to the ignored ones: `added` takes its projects and artifacts from the known list.
    void narrowKnownProjects(const FolderSet &added);
    /// The old projects leave under the lock; the new list's search keys wait in `m_preparedSearchKeys`.
    std::vector<Project> exchangeProjects(std::vector<Project> projects);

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

    const SettingsStore &m_store;
    const AppModelServices &m_services;
    ModelAlerts &m_alert;
    /// A child of this object; its late answers go nowhere once it is gone.
    LocationChecks *m_locationChecks;
    AppSettings m_settings;
    /// settings.json was there at start-up but could not be read or decoded: keep it before overwriting it.
    bool m_unreadableSettingsOnDisk = false;

    std::vector<Project> m_projects;
    mutable std::mutex m_projectsMutex;
    std::uint64_t m_projectsVersion = 0;
    /// The known projects of `m_projects`, computed with the resolved locations and `m_ignoredFolders`.
    KnownProjects m_known;
    FolderSet m_ignoredFolders;
    /// Keys of the list being assigned, one per project in order, made elsewhere; used up by the next rebuild.
    std::vector<LocalizedText::FoldedText> m_preparedSearchKeys;
    /// Frees lists that were replaced, off the GUI thread; joined before the next one and at the end.
    std::jthread m_disposal;
};

} // namespace quarnel
