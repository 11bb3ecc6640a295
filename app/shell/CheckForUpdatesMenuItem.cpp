/*
 * Reads the updater's state once at construction and again on every change signal, and hands a
 * triggered action straight to the updater.
 */
#include "app/shell/CheckForUpdatesMenuItem.h"

#include "app/ui/Updater.h"

namespace quarnel
{

CheckForUpdatesMenuItem::CheckForUpdatesMenuItem(Updater &updater, QObject *parent)
    : QAction(QStringLiteral("Check for Updates…"), parent)
{
    setObjectName(QStringLiteral("checkForUpdatesMenuItem"));
    // On macOS this role places the item in the application menu.
    setMenuRole(QAction::ApplicationSpecificRole);
    setEnabled(updater.canCheckForUpdates());
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, [this, &updater] {
        setEnabled(updater.canCheckForUpdates());
    });
    connect(this, &QAction::triggered, &updater, &Updater::checkForUpdates);
}

} // namespace quarnel
