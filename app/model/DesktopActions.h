// What the windows ask of the desktop through the model: the file manager, the terminal and links.
#pragma once

#include "app/model/FeedbackReport.h"

#include <QObject>

#include <functional>
#include <string>

namespace quarnel
{

struct SettingsStore;
class Workspace;

/// Opens folders, items, terminals and links on the desktop, never into the model's state. Without a workspace the
/// actions do nothing.
class DesktopActions : public QObject
{
    Q_OBJECT

public:
    /// `workspace` may be null; both outlive this object.
    DesktopActions(const SettingsStore &store, Workspace *workspace);

    /// Asks the mail application to open the report's mail draft. `done` (may be empty) learns whether it was asked:
    /// false, and nothing opened, when the report gives no mailto URL, no application opens mailto URLs, or the
    /// desktop refuses the request. Returns at once; `done` runs once on the GUI thread, at once when there is
    /// nothing to ask the desktop, else when it has answered, and never after the model is destroyed.
    void openFeedbackMail(const FeedbackReport &report, std::function<void(bool)> done);

    /// Opens a terminal in the folder at `path`, or in its nearest existing ancestor folder when `path` is gone or
    /// is no folder. Nothing happens without a terminal, or for a path that is not absolute.
    void openInTerminal(const std::string &path);

    /// Whether a terminal can be opened at all; asks the desktop for its terminal program each time.
    bool canOpenTerminal();

    /// Why "Open in Terminal" is disabled where no terminal can be opened.
    static QString noTerminalHelp();

    /// Selects `path` in the file manager, or its nearest existing ancestor ("/" at worst) when nothing is there any
    /// more. Nothing happens for a path that is not absolute.
    void revealInFinder(const std::string &path);

    /// Creates the store folder with its parents (a failure is ignored) and opens it in the file manager; when it
    /// is still no folder, its nearest existing ancestor folder.
    void openDataFolder();

    /// Selects the cleanup log in the file manager; opens the store folder as `openDataFolder` does (without
    /// creating it) when there is no log yet.
    void revealCleanupLog();

    /// Would open the system's file-access privacy settings. This platform has no such pane: does nothing, and the
    /// views hide the button.
    void openPrivacySettings();

private:
    /// Opens the nearest existing folder at or above `path` in the file manager.
    void openNearestFolder(const std::string &path);

    const SettingsStore &m_store;
    Workspace *const m_workspace;
};

} // namespace quarnel
