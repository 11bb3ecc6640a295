/*
 * Keeps a copy of three values of the update backend and signals when one changes. The observing
 * methods read the backend's current value, compare it with the copy and store it before emitting,
 * so they can be called again at no cost to listeners. The backend is used without a check and
 * must not be null.
 */
#include "app/ui/Updater.h"

namespace quarnel
{

Updater::Updater(bool startingUpdater, std::unique_ptr<UpdaterBackend> backend, QObject *parent)
    : QObject(parent)
    , m_controller(std::move(backend))
{
    // Started before the connections are made: whatever changes during the start is picked up by
    // the reads at the end of the constructor.
    if (startingUpdater)
        m_controller->start();
    // The backend is owned here, so `this` as the context ends the observations with the updater.
    connect(m_controller.get(), &UpdaterBackend::canCheckForUpdatesChanged, this, &Updater::observeCanCheck);
    connect(m_controller.get(),
        &UpdaterBackend::automaticallyChecksForUpdatesChanged,
        this,
        &Updater::observeAutomaticallyChecks);
    connect(m_controller.get(),
        &UpdaterBackend::automaticallyDownloadsUpdatesChanged,
        this,
        &Updater::observeAutomaticallyDownloads);
    observeCanCheck();
    observeAutomaticallyChecks();
    observeAutomaticallyDownloads();
}

void Updater::setAutomaticallyChecks(bool value)
{
    m_controller->setAutomaticallyChecksForUpdates(value);
    // Reads the value back instead of storing `value`, so a backend that refuses the change leaves
    // the copy as it was. If the backend has already signalled, this second look finds no
    // difference.
    observeAutomaticallyChecks();
}

void Updater::setAutomaticallyDownloads(bool value)
{
    m_controller->setAutomaticallyDownloadsUpdates(value);
    observeAutomaticallyDownloads();
}

QString Updater::updateSourceText()
{
    return QStringLiteral("Updates to Quarnel come through your system's package manager.");
}

void Updater::checkForUpdates()
{
    m_controller->checkForUpdates();
}

void Updater::observeCanCheck()
{
    const bool value = m_controller->canCheckForUpdates();
    if (value == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = value;
    emit canCheckForUpdatesChanged();
}

void Updater::observeAutomaticallyChecks()
{
    const bool value = m_controller->automaticallyChecksForUpdates();
    if (value == m_automaticallyChecks)
        return;
    m_automaticallyChecks = value;
    emit automaticallyChecksChanged();
}

void Updater::observeAutomaticallyDownloads()
{
    const bool value = m_controller->automaticallyDownloadsUpdates();
    if (value == m_automaticallyDownloads)
        return;
    m_automaticallyDownloads = value;
    emit automaticallyDownloadsChanged();
}

} // namespace quarnel
