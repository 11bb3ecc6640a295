#include "app/model/AppModel.h"

#include "app/model/AlertModel.h"
#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScansModel.h"

#include <utility>

namespace quarnel
{

std::function<Date()> AppModel::clock() const
{
    return [services = m_services.get()] {
        return services->currentDate();
    };
}

AppModel::AppModel(SettingsStore store, Services services, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_services(std::make_unique<const Services>(std::move(services)))
{
    const Services &given = *m_services;
    // Made bottom first, each handed the parts below it that it uses; the settings' first save may fail into the
    // alert.
    m_alert = std::make_unique<AlertModel>();
    m_locations = std::make_unique<LocationsModel>(m_store, given, *m_alert);
    m_browse = std::make_unique<BrowseModel>(given, *m_locations);
    m_totals = std::make_unique<ProjectTotals>(given, *m_locations, *m_browse);
    m_scans = std::make_unique<ScansModel>(m_store, given, *m_alert, *m_locations, *m_locations, *m_browse);
    m_history = std::make_unique<HistoryModel>(m_store, given, *m_locations, *m_locations, *m_scans);
    m_cleanup = std::make_unique<CleanupModel>(m_store, given, *m_alert, *m_locations, *m_browse, *m_scans, *m_history);
    m_problemReport = std::make_unique<ProblemReportModel>(*m_alert, *m_locations, *m_scans, *m_history);
    m_desktop = std::make_unique<DesktopActions>(m_store, m_services->workspace);
    followNarrowedKnownProjects();

    m_scans->loadLastScan();
    m_history->start();
}

void AppModel::followNarrowedKnownProjects()
{
    // Connected before any window is, so that a window that hears of the change finds them done.
    connect(m_locations.get(), &LocationsModel::scanRootRemoved, this, [this] {
        SelectionEditor &selection = *m_browse;
        selection.pruneSelection(m_locations->knownProjects());
    });
    connect(m_locations.get(), &LocationsModel::projectIgnored, this, [this](const Project &project) {
        SelectionEditor &editor = *m_browse;
        editor.editSelectedArtifacts([&](StringSet &selection) {
            for (const Artifact &artifact : project.artifacts)
                selection.erase(artifact.path);
        });
        if (m_browse->focusedProjectID() == project.path)
            m_browse->setFocusedProjectID(std::nullopt);
        m_cleanup->dropPendingCleanupOfUnknownItems();
    });
    connect(m_locations.get(), &LocationsModel::foldersIgnored, this, [this] {
        SelectionEditor &selection = *m_browse;
        selection.pruneSelection(m_locations->knownProjects());
        m_cleanup->dropPendingCleanupOfUnknownItems();
    });
}

AppModel::AppModel(SettingsStore store, QObject *parent)
    : AppModel(std::move(store), Services{}, parent)
{
}

AppModel::~AppModel()
{
    // The threads end here, in this order. Put Back and the cleanup use the history's reader; the cleanup's result
    // goes into the projects and the last scan; the scan workers read the projects.
    const auto deadline = std::chrono::steady_clock::now() + endBound;
    m_history->finishPutBack(deadline);
    LastScanKeeper &lastScan = *m_scans;
    lastScan.finishLastScanCopy();
    m_cleanup->finishForQuit(deadline);
    m_desktop.reset();
    m_problemReport.reset();
    m_cleanup.reset();
    m_history.reset();
    m_scans.reset();
    m_totals.reset();
    m_browse.reset();
    m_locations.reset();
    m_alert.reset();
}

} // namespace quarnel
