#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace quarnel
{

/// Keeps one running Quarnel per data folder, so that two instances never write settings.json or the cleanup log at
/// the same time, whatever session each was started from. The running instance holds an exclusive lock (`flock`) on
/// "instance.lock" in the data folder for the whole run, and listens on the local socket "Quarnel-<user>.socket" of
/// its session folder (`$XDG_RUNTIME_DIR`, else the temporary folder). A later start that finds the lock held asks
/// the running instance, through the socket of its own session, to bring its main window to the front; when that
/// socket leads nowhere (another session, or an instance that does not answer) it is told that Quarnel already runs.
/// Both ends of the socket accept only a peer of the same user. GUI thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        /// This is the running instance now; `activationRequested` tells of later starts.
        primary,
        /// Another instance runs and has been asked to show its main window.
        handedOver,
        /// Another instance holds the lock and cannot be reached from this session, or did not answer in time.
        alreadyRunning,
        /// The lock could not be taken or tested (the data folder cannot be made, or locks are not supported
        /// there): run unguarded.
        unavailable,
    };

    /// `dataDirectory` holds the lock (made when missing, as the settings would make it); `sessionDirectory` holds
    /// the socket.
    explicit SingleInstance(QString dataDirectory = defaultDataDirectory(),
        QString sessionDirectory = defaultSessionDirectory(),
        QObject *parent = nullptr);
    ~SingleInstance() override;

    /// The application's data folder, where its settings live.
    static QString defaultDataDirectory();

    /// `$XDG_RUNTIME_DIR` when it is an absolute path to a folder, else the temporary folder.
    static QString defaultSessionDirectory();

    /// The user's login name when it is safe in a file name, else the numeric user id.
    static QString userName();

    QString lockPath() const;
    QString socketPath() const;

    /// Takes the lock and listens, or hands over to the instance that holds it, trying to reach it for up to
    /// `timeout` (it may still be starting; a second when its session has no socket at all). Writes nothing when the
    /// lock is held. Blocks for at most about `timeout`. Call once.
    Claim claim(std::chrono::milliseconds timeout = std::chrono::seconds(5));

signals:
    /// A later start asked this instance to show its main window.
    void activationRequested();

private:
    bool handOver(std::chrono::milliseconds timeout);
    void acceptConnections();

    QString m_dataDirectory;
    QString m_sessionDirectory;
    int m_lockFD = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace quarnel
