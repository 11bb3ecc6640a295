#include "app/shell/SingleInstance.h"

#include "core/base/Environment.h"
#include "core/base/FileIO.h"
#include "core/store/SettingsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quarnel
{

namespace
{

constexpr char activateRequest[] = "activate\n";
constexpr char activatedReply[] = "ok\n";

// True when the process at the other end of the connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

SingleInstance::SingleInstance(QString dataDirectory, QString sessionDirectory, QObject *parent)
    : QObject(parent)
    , m_dataDirectory(std::move(dataDirectory))
    , m_sessionDirectory(std::move(sessionDirectory))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lockFD >= 0)
        ::close(m_lockFD); // releases the lock; the file stays for the next start
}

QString SingleInstance::defaultDataDirectory()
{
    return QString::fromStdString(SettingsStore::defaultDirectory());
}

QString SingleInstance::defaultSessionDirectory()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime);
    return QString::fromStdString(Environment::temporaryDirectory());
}

QString SingleInstance::userName()
{
    const uid_t uid = ::getuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry = {};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        const QString name = QString::fromLocal8Bit(found->pw_name);
        if (isSafeName(name))
            return name;
    }
    return QString::number(uid);
}

QString SingleInstance::lockPath() const
{
    return m_dataDirectory + QStringLiteral("/instance.lock");
}

QString SingleInstance::socketPath() const
{
    return m_sessionDirectory + QStringLiteral("/Quarnel-") + userName() + QStringLiteral(".socket");
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds timeout)
{
    // The lock lives with the data it guards, which no other user can write, and is keyed on nothing else: two
    // sessions of one user (a desktop, su, ssh) share it.
    const QByteArray lock = QFile::encodeName(lockPath());
    m_lockFD = ::open(lock.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (m_lockFD < 0 && errno == ENOENT) {
        try {
            FileIO::makeDirectories(QFile::encodeName(m_dataDirectory).toStdString(), 0755);
        } catch (const std::system_error &) {
            return Claim::unavailable;
        }
        m_lockFD = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    }
    if (m_lockFD < 0)
        return Claim::unavailable;
    if (::flock(m_lockFD, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(m_lockFD);
        m_lockFD = -1;
        if (error != EWOULDBLOCK)
            return Claim::unavailable;
        return handOver(timeout) ? Claim::handedOver : Claim::alreadyRunning;
    }

    // Holding the lock, any socket left in the folder belongs to an instance that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    // Without the socket later starts cannot hand over, but the lock still keeps them from running alongside.
    m_server->listen(socketPath());
    return Claim::primary;
}

bool SingleInstance::handOver(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // An instance listens within moments of taking the lock; one whose socket never appears here runs in another
    // session.
    const QDeadlineTimer noSocket(std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(1)));
    while (!deadline.hasExpired()) {
        if (noSocket.hasExpired() && !QFileInfo::exists(socketPath()))
            return false;
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))) {
            if (!peerIsThisUser(socket))
                return false;
            socket.write(activateRequest);
            if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                return false;
            while (socket.bytesAvailable() < qint64(sizeof activatedReply - 1)
                && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) { }
            return socket.readAll().startsWith(activatedReply);
        }
        // The running instance may not listen yet.
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) // no request is that long
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(64);
            if (request == activateRequest) {
                emit activationRequested();
                socket->write(activatedReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace quarnel
