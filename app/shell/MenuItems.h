#pragma once

#include <QAction>
#include <QString>

namespace quarnel
{

class WindowRouter;

/// A menu item that opens one of the router's windows, or brings it to the front when it is open. It is enabled
/// only while the router has a scene for that window, so the item of a window that is not built yet is present and
/// disabled. The menu bar, the tray menu and the About window share these items.
class OpenWindowMenuItem : public QAction
{
    Q_OBJECT

public:
    OpenWindowMenuItem(WindowRouter &router, QString windowID, const QString &text, QObject *parent);

    const QString &windowID() const { return m_windowID; }

private:
    WindowRouter &m_router;
    QString m_windowID;
};

/// "Cleanup History", Ctrl+Y: opens the window "history".
class HistoryMenuItem : public OpenWindowMenuItem
{
    Q_OBJECT

public:
    HistoryMenuItem(WindowRouter &router, QObject *parent);
};

/// "Settings…", Ctrl+,: opens the Settings window.
class SettingsMenuItem : public OpenWindowMenuItem
{
    Q_OBJECT

public:
    SettingsMenuItem(WindowRouter &router, QObject *parent);
};

/// "Report a Problem…": opens the window "feedback".
class ReportProblemMenuItem : public OpenWindowMenuItem
{
    Q_OBJECT

public:
    ReportProblemMenuItem(WindowRouter &router, QObject *parent);
};

/// "About Quarnel": opens the window "about".
class AboutMenuItem : public OpenWindowMenuItem
{
    Q_OBJECT

public:
    AboutMenuItem(WindowRouter &router, QObject *parent);
};

} // namespace quarnel
