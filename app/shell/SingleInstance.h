#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace quarnel
{

/// Keeps one running Quarnel per user, so that two instances never write settings.json or the cleanup log at the
/// same time. The running instance holds an exclusive lock on "Quarnel-<user>.lock" and listens on the local socket
/// "Quarnel-<user>.socket", both in `$XDG_RUNTIME_DIR` (the temporary folder when that is not set). A later start
/// asks it to bring its main window to the front and then exits. Both ends accept only a peer of the same user. GUI
/// thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        /// This is the running instance now; `activationRequested` tells of later starts.
        primary,
        /// Another instance runs and has been asked to show its main window.
        handedOver,
        /// Another instance holds the lock but did not answer in time.
        unanswered,
        /// The lock could not be taken or tested (the folder is missing or not writable): run unguarded.
        unavailable,
    };

    /// `directory` holds the lock and the socket.
    explicit SingleInstance(QString directory = defaultDirectory(), QObject *parent = nullptr);
    ~SingleInstance() override;

    /// `$XDG_RUNTIME_DIR` when it is an absolute path to a folder, else the temporary folder.
    static QString defaultDirectory();

    /// The user's login name when it is safe in a file name, else the numeric user id.
    static QString userName();

    QString lockPath() const;
    QString socketPath() const;

    /// Takes the lock and listens, or hands over to the instance that holds it, trying to reach it for up to
    /// `timeout` (it may still be starting). Blocks for at most about `timeout`. Call once.
    Claim claim(std::chrono::milliseconds timeout = std::chrono::seconds(5));

signals:
    /// A later start asked this instance to show its main window.
    void activationRequested();

private:
    bool handOver(std::chrono::milliseconds timeout);
    void acceptConnections();

    QString m_directory;
    int m_lockFD = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace quarnel
