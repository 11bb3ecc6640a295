#include "app/shell/StandInUpdater.h"

#include "app/shell/UpdateCheckWindow.h"

#include <QSettings>
#include <QVariant>

namespace quarnel
{

namespace
{

bool storedFlag(const char *key)
{
    const QVariant value = QSettings().value(QLatin1String(key));
    // Only a stored boolean (which the settings file keeps as its text) reads as on.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

} // namespace

StandInUpdater::StandInUpdater(Workspace &workspace, QObject *parent)
    : UpdaterBackend(parent)
    , m_workspace(workspace)
{
}

StandInUpdater::~StandInUpdater()
{
    // No notification from a backend on its way out.
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        delete m_window.data();
    }
}

bool StandInUpdater::canCheckForUpdates() const
{
    return !m_window;
}

bool StandInUpdater::automaticallyChecksForUpdates() const
{
    return storedFlag(automaticallyChecksKey);
}

void StandInUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    if (value == automaticallyChecksForUpdates())
        return;
    QSettings().setValue(QLatin1String(automaticallyChecksKey), value);
    emit automaticallyChecksForUpdatesChanged();
}

bool StandInUpdater::automaticallyDownloadsUpdates() const
{
    return storedFlag(automaticallyDownloadsKey);
}

void StandInUpdater::setAutomaticallyDownloadsUpdates(bool value)
{
    if (value == automaticallyDownloadsUpdates())
        return;
    QSettings().setValue(QLatin1String(automaticallyDownloadsKey), value);
    emit automaticallyDownloadsUpdatesChanged();
}

void StandInUpdater::start()
{
    // Nothing runs in the background: the package manager brings new versions.
}

void StandInUpdater::checkForUpdates()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    auto *window = new UpdateCheckWindow(m_workspace);
    m_window = window;
    // A widget tells of its destruction before a QPointer to it reads null.
    connect(window, &QObject::destroyed, this, [this] {
        m_window = nullptr;
        emit canCheckForUpdatesChanged();
    });
    emit checkWindowCreated(window);
    emit canCheckForUpdatesChanged();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace quarnel
