#include "app/ui/SystemWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quarnel
{

namespace
{

// xdg-mime answers at once; the bound only keeps a broken helper from freezing the window.
constexpr int xdgMimeTimeoutMs = 3000;

QString schemeHandlerType(const QUrl &url)
{
    if (url.isLocalFile())
        return {};
    return QStringLiteral("x-scheme-handler/") + url.scheme();
}

} // namespace

bool SystemWorkspace::hasApplicationToOpen(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return true; // every desktop opens folders and files with something
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        return false;
    QProcess query;
    query.start(program, {QStringLiteral("query"), QStringLiteral("default"), schemeHandlerType(url)});
    if (!query.waitForFinished(xdgMimeTimeoutMs)) {
        query.kill();
        query.waitForFinished(xdgMimeTimeoutMs);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
        && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool SystemWorkspace::openURL(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

QString SystemWorkspace::terminalProgram()
{
    const QString named = qEnvironmentVariable("TERMINAL").trimmed();
    if (!named.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(named);
        if (!found.isEmpty())
            return found;
    }
    return QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
}

bool SystemWorkspace::hasTerminal()
{
    return !terminalProgram().isEmpty();
}

void SystemWorkspace::openInTerminal(const QString &folder)
{
    const QString program = terminalProgram();
    if (program.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // The folder is only the working directory: nothing of it reaches a command line or a shell.
    QProcess::startDetached(program, {}, folder);
}

void SystemWorkspace::selectInFileManager(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString &path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    // No file manager service: show the folder that holds the first item.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

} // namespace quarnel
