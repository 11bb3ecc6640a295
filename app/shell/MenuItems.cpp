/*
 * Menu items that each open one router window by its ID and are enabled only while the router has
 * a scene for it. The base class does the work of following the router and opening the window; the
 * subclasses add the ID, the text, the object name and, where they have one, a shortcut or menu
 * role.
 */
#include "app/shell/MenuItems.h"

#include "app/ui/WindowRouter.h"

#include <QKeySequence>

namespace quarnel
{

OpenWindowMenuItem::OpenWindowMenuItem(WindowRouter &router, QString windowID, const QString &text, QObject *parent)
    : QAction(text, parent)
    , m_router(router)
    , m_windowID(std::move(windowID))
{
    // Read once here because scenesChanged tells only of later changes. An item made before its
    // scene is registered starts disabled and turns on with the signal.
    setEnabled(m_router.hasScene(m_windowID));
    connect(&m_router, &WindowRouter::scenesChanged, this, [this] {
        setEnabled(m_router.hasScene(m_windowID));
    });
    connect(this, &QAction::triggered, this, [this] {
        m_router.open(m_windowID);
    });
}

HistoryMenuItem::HistoryMenuItem(WindowRouter &router, QObject *parent)
    : OpenWindowMenuItem(router, WindowID::history, QStringLiteral("Cleanup History"), parent)
{
    setObjectName(QStringLiteral("historyMenuItem"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
}

SettingsMenuItem::SettingsMenuItem(WindowRouter &router, QObject *parent)
    : OpenWindowMenuItem(router, WindowID::settings, QStringLiteral("Settings…"), parent)
{
    setObjectName(QStringLiteral("settingsMenuItem"));
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS Qt uses the role to move the item into the application menu.
    setMenuRole(QAction::PreferencesRole);
}

ReportProblemMenuItem::ReportProblemMenuItem(WindowRouter &router, QObject *parent)
    : OpenWindowMenuItem(router, WindowID::feedback, QStringLiteral("Report a Problem…"), parent)
{
    setObjectName(QStringLiteral("reportProblemMenuItem"));
}

AboutMenuItem::AboutMenuItem(WindowRouter &router, QObject *parent)
    : OpenWindowMenuItem(router, WindowID::about, QStringLiteral("About Quarnel"), parent)
{
    setObjectName(QStringLiteral("aboutMenuItem"));
    setMenuRole(QAction::AboutRole);
}

} // namespace quarnel
