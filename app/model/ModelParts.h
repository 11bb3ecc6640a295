#pragma once

namespace quarnel
{

class AlertModel;
struct AppModelServices;
class BrowseModel;
class CleanupModel;
class HistoryModel;
class LocationsModel;
class ScansModel;
struct SettingsStore;

/// How the parts of the application model reach each other. `AppModel` fills it as it makes each part and keeps it
/// for their whole life, so a part may hold a reference to it and use any other part once construction is over.
/// Every part lives on the GUI thread.
struct ModelParts {
    const SettingsStore *store = nullptr;
    const AppModelServices *services = nullptr;
    AlertModel *alert = nullptr;
    LocationsModel *locations = nullptr;
    BrowseModel *browse = nullptr;
    ScansModel *scans = nullptr;
    HistoryModel *history = nullptr;
    CleanupModel *cleanup = nullptr;
};

} // namespace quarnel
