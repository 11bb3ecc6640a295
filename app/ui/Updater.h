#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace quarnel
{

/// The self-update machinery the `Updater` wraps: whether a user-started check may begin now, the two
/// preferences, and the check itself. Each property announces its changes with its signal. GUI thread only.
class UpdaterBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;

    /// Starts the machinery (scheduled checks and the like). Called at most once, outside test mode only.
    virtual void start() = 0;

    /// A check the user asked for; what it shows belongs to the backend.
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
    void automaticallyDownloadsUpdatesChanged();
};

/// The application's one observable model of self-updating: three mirrored properties that views read and redraw
/// on, the two preference setters and the user's check. Every value is read back from the backend, so a field always
/// shows what the backend holds. GUI thread only.
class Updater : public QObject
{
    Q_OBJECT

public:
    /// Takes the backend, starts it when `startingUpdater` (outside test mode), then mirrors its current values.
    Updater(bool startingUpdater, std::unique_ptr<UpdaterBackend> backend, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    bool automaticallyChecks() const { return m_automaticallyChecks; }

    bool automaticallyDownloads() const { return m_automaticallyDownloads; }

    /// Writes the preference to the backend and stores what the backend then holds.
    void setAutomaticallyChecks(bool value);

    /// Writes the preference to the backend and stores what the backend then holds.
    void setAutomaticallyDownloads(bool value);

    /// Asks the backend for a user-started check.
    void checkForUpdates();

    UpdaterBackend &controller() const { return *m_controller; }

    /// Where new versions of Quarnel come from on this platform, in the one sentence every window that speaks of
    /// updates shows.
    static QString updateSourceText();

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksChanged();
    void automaticallyDownloadsChanged();

private:
    // Each copies the backend's current value (never a value carried by the notification) and notifies on change.
    void observeCanCheck();
    void observeAutomaticallyChecks();
    void observeAutomaticallyDownloads();

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecks = false;
    bool m_automaticallyDownloads = false;
    std::unique_ptr<UpdaterBackend> m_controller;
};

} // namespace quarnel
