#pragma once

#include <functional>

namespace quarnel
{

class CleanupModel;
class LocationsModel;
class ProjectTotals;
class ScansModel;
class FolderChooser;
class Updater;
class WindowRouter;

/// What the Settings window and its panes are given by the application. Every object named here must outlive the
/// window.
struct SettingsEnvironment {
    /// The parts of the model the panes read.
    LocationsModel &locations;
    ProjectTotals &totals;
    ScansModel &scans;
    CleanupModel &cleanup;
    Updater &updater;
    /// Opens the Cleanup History window.
    WindowRouter &router;
    /// Chooses the folders to scan or to ignore.
    FolderChooser &folderChooser;
    /// Whether this desktop has a system tray, the only place the menu-bar extra can show; asked at every refresh.
    std::function<bool()> hasSystemTray;
};

} // namespace quarnel
