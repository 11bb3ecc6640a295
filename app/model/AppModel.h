// The application model, the owner of its parts.
#pragma once

#include "core/base/Date.h"
#include "core/store/SettingsStore.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace quarnel
{

class AlertModel;
struct AppModelServices;
class BrowseModel;
class CleanupModel;
class DesktopActions;
class HistoryModel;
class LocationsModel;
class ProblemReportModel;
class ProjectTotals;
class ScansModel;

/// The one application model, in parts that each own their state and tell of its changes with signals of their own:
/// the alert message every part may write into (`AlertModel`), the settings, locations and known projects
/// (`LocationsModel`), how the user browses them (`BrowseModel`), sums over them (`ProjectTotals`), the scans
/// (`ScansModel`), the cleanup history (`HistoryModel`), cleanups (`CleanupModel`) and the problem report that reads
/// them all (`ProblemReportModel`); beside them, the desktop actions (`DesktopActions`). A window is handed the
/// parts it reads. Lives on the GUI thread; every member of every part must be called there.
///
/// Observation: each tracked field has one change signal, emitted after the operation's side effects and only when
/// an assignment changed the value. Exceptions: `runningScanConfig`, `pendingCleanup` and `finishedCleanup` notify
/// at every assignment, and in-place changes of the selection (`toggleProjectSelection`, `setArtifactSelected`,
/// `clearSelection`) or of the settings notify at every change, changed or not.
///
/// When the user takes projects out of the known ones (removing a scan location, ignoring a project or folders), the
/// model then brings what points at them into line, in this order: the settings' and the known projects' signals,
/// then the selection (pruned to the known artifacts, or rid of the ignored project's), the focus (when it showed
/// the ignored project) and a pending cleanup (dropped when one of its items is no longer known), each with its own
/// signal.
///
/// The queries cache nothing: each call recomputes its answer from the current fields. All of them read the known
/// projects, never the raw scan list.
class AppModel : public QObject
{
    Q_OBJECT

public:
    using Services = AppModelServices;

    /// Loads everything, in this order: the settings (see `LocationsModel`), the last scan (projects and date), the
    /// known projects and the history. Never fails and never throws (a failed save is reported in `errorMessage`).
    /// Reads the disk on the calling (GUI) thread, except what the services load in the background.
    AppModel(SettingsStore store, Services services, QObject *parent = nullptr);

    /// With the default services: the real clocks, scanner and Trash, and no desktop.
    explicit AppModel(SettingsStore store, QObject *parent = nullptr);

    /// How long the destructor waits for a Put Back and a cleanup still running, the two together, before it leaves
    /// them behind; the scans' workers have a bound of their own (`ScanRunner::endBound`).
    static constexpr std::chrono::milliseconds endBound{2000};

    /// Ends every thread of the parts within a bound, so that quitting never waits for a share that stopped
    /// answering: a Put Back under way finishes its renames and a running cleanup its moves, within `endBound`, and
    /// what the cleanup moved leaves the projects and last-scan.json without any change signal, so that the next
    /// start does not list the moved folders again; a last-scan snapshot still waiting is written. A worker still
    /// running after its bound is left behind; what it did is logged, and it reaches nothing of the model.
    ~AppModel() override;

    /// Fixed for the whole run.
    const SettingsStore &store() const { return m_store; }

    /// The services' wall clock, for the windows: the date activity statuses and relative dates are judged against.
    /// Valid while the model lives.
    std::function<Date()> clock() const;

    AlertModel &alert() { return *m_alert; }

    LocationsModel &locations() { return *m_locations; }

    BrowseModel &browse() { return *m_browse; }

    ProjectTotals &totals() { return *m_totals; }

    ScansModel &scans() { return *m_scans; }

    HistoryModel &history() { return *m_history; }

    CleanupModel &cleanup() { return *m_cleanup; }

    ProblemReportModel &problemReport() { return *m_problemReport; }

    DesktopActions &desktop() { return *m_desktop; }

    const AlertModel &alert() const { return *m_alert; }

    const LocationsModel &locations() const { return *m_locations; }

    const BrowseModel &browse() const { return *m_browse; }

    const ProjectTotals &totals() const { return *m_totals; }

    const ScansModel &scans() const { return *m_scans; }

    const HistoryModel &history() const { return *m_history; }

    const CleanupModel &cleanup() const { return *m_cleanup; }

    const ProblemReportModel &problemReport() const { return *m_problemReport; }

private:
    /// Connects the follow-ups of the user's narrowing of the known projects (see the class comment).
    void followNarrowedKnownProjects();

    const SettingsStore m_store;
    /// Held apart, so that this header needs none of what the services name.
    const std::unique_ptr<const Services> m_services;
    std::unique_ptr<AlertModel> m_alert;
    std::unique_ptr<LocationsModel> m_locations;
    std::unique_ptr<BrowseModel> m_browse;
    std::unique_ptr<ProjectTotals> m_totals;
    std::unique_ptr<ScansModel> m_scans;
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<CleanupModel> m_cleanup;
    std::unique_ptr<ProblemReportModel> m_problemReport;
    std::unique_ptr<DesktopActions> m_desktop;
};

} // namespace quarnel
