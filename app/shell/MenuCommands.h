#pragma once

#include <QAction>
#include <QList>
#include <QObject>

#include <functional>

class QMenuBar;
class QWidget;

namespace quarnel
{

class AboutMenuItem;
class DesktopActions;
class LocationsModel;
class ScansModel;
class CheckForUpdatesMenuItem;
class HistoryMenuItem;
class ReportProblemMenuItem;
class SettingsMenuItem;
class Updater;
class WindowRouter;
class Workspace;

/// The application's commands: the one owner of their actions, which the menu bar shows and every top-level window
/// carries, so that each shortcut works from whichever window is active (also with the main window hidden).
///
/// File: Scan (Ctrl+R, or F5), Stop Scan (Ctrl+.), Cleanup History (Ctrl+Y), Settings… (Ctrl+,), Quit Quarnel
/// (Ctrl+Q).
/// Help: Report a Problem…, Changelog, Terms and License, Privacy Policy, Open Settings Folder,
/// Check for Updates…, About Quarnel.
///
/// Scan and Stop Scan follow the model's scan state and usable locations, re-evaluated once per event-loop turn after
/// a change and whenever the File menu opens. An application event filter lets an enabled command's shortcut win
/// over a text field's own binding of the same keys (Ctrl+Y is Redo in text fields). GUI thread only.
class MenuCommands : public QObject
{
    Q_OBJECT

public:
    /// Everything given must outlive the commands. `quit` ends the application.
    MenuCommands(LocationsModel &locationsModel,
        ScansModel &scansModel,
        DesktopActions &desktopActions,
        Updater &updater,
        WindowRouter &router,
        Workspace &workspace,
        std::function<void()> quit,
        QObject *parent = nullptr);
    ~MenuCommands() override;

    QAction *scan() const { return m_scan; }

    QAction *stopScan() const { return m_stopScan; }

    QAction *history() const;
    QAction *settings() const;

    QAction *quit() const { return m_quit; }

    QAction *reportProblem() const;

    QAction *changelog() const { return m_changelog; }

    QAction *terms() const { return m_terms; }

    QAction *privacy() const { return m_privacy; }

    QAction *showSettingsFolder() const { return m_showSettingsFolder; }

    QAction *checkForUpdates() const;
    QAction *about() const;

    /// Every command, in menu order.
    QList<QAction *> actions() const;

    /// A new menu bar with the File and Help menus; the caller owns it.
    QMenuBar *makeMenuBar();

    /// Adds every command to `window`, so that its shortcuts work while that window is active, and the window's own
    /// keys: Ctrl+F to its search or filter field, and Ctrl+W to close it (every window but the main one).
    void attach(QWidget *window) const;

    /// Sets the enabled state of Scan and Stop Scan from the model now.
    void refresh();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    /// Scan and Stop Scan for the scan state now; nothing while it stays as it was.
    void refreshScanCommands();

    LocationsModel &m_locationsModel;
    ScansModel &m_scansModel;
    DesktopActions &m_desktopActions;
    WindowRouter &m_router;
    bool m_refreshScheduled = false;

    QAction *m_scan;
    QAction *m_stopScan;
    HistoryMenuItem *m_history;
    SettingsMenuItem *m_settings;
    QAction *m_quit;
    ReportProblemMenuItem *m_reportProblem;
    QAction *m_changelog;
    QAction *m_terms;
    QAction *m_privacy;
    QAction *m_showSettingsFolder;
    CheckForUpdatesMenuItem *m_checkForUpdates;
    AboutMenuItem *m_about;
};

} // namespace quarnel
