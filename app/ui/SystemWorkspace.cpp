#include "app/ui/SystemWorkspace.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace quarnel
{

namespace
{

// xdg-mime answers at once; the bound only keeps a broken helper from leaving the question open.
constexpr int xdgMimeTimeoutMs = 3000;

// A file manager that takes longer than this is taken for none.
constexpr int showItemsTimeoutMs = 5000;

// gio hands the location to the desktop's handler and returns; one that hangs is taken for none.
constexpr int gioTimeoutMs = 5000;

const QString trashLocation = QStringLiteral("trash:///");

QString schemeHandlerType(const QUrl &url)
{
    return QStringLiteral("x-scheme-handler/") + url.scheme();
}

// Answers on the next turn of the event loop, as the queries that need a process do.
void answerLater(QObject *context, std::function<void(bool)> answer, bool value)
{
    QTimer::singleShot(0, context, [answer = std::move(answer), value] {
        answer(value);
    });
}

} // namespace

SystemWorkspace::SystemWorkspace(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

SystemWorkspace::~SystemWorkspace()
{
    // A query still running must neither answer into a workspace that is going nor outlive it.
    for (QProcess *query : m_pending.findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        query->disconnect();
        query->kill();
        query->waitForFinished(xdgMimeTimeoutMs);
    }
}

void SystemWorkspace::hasApplicationToOpen(const QUrl &url, std::function<void(bool)> answer)
{
    if (!answer)
        answer = [](bool) {};
    if (!url.isValid() || url.isLocalFile()) {
        // Every desktop opens folders and files with something.
        answerLater(&m_pending, std::move(answer), url.isValid());
        return;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) {
        answerLater(&m_pending, std::move(answer), false);
        return;
    }

    auto *query = new QProcess(&m_pending);
    auto *deadline = new QTimer(query);
    // Shared by the three ways the query can end, so that exactly one of them answers.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    const auto finish = [pending](bool value) {
        if (*pending)
            std::exchange(*pending, nullptr)(value);
    };
    QObject::connect(query, &QProcess::finished, query, [query, finish](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && exitCode == 0 && !query->readAllStandardOutput().trimmed().isEmpty());
        query->deleteLater();
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, finish](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a kill still ends in `finished`
        finish(false);
        query->deleteLater();
    });
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, query, [query, finish] {
        finish(false);
        query->kill(); // `finished` follows and disposes of it
    });
    deadline->start(xdgMimeTimeoutMs);
    query->start(program, {QStringLiteral("query"), QStringLiteral("default"), schemeHandlerType(url)});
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
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
    QStringList uris;
    for (const QString &path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    // No file manager service, or it failed: show the folder that holds the first item.
    callFileManager(QStringLiteral("ShowItems"), uris, [folder] {
        QDesktopServices::openUrl(folder);
    });
}

void SystemWorkspace::showInTrash(const QStringList &trashPaths)
{
    if (trashPaths.isEmpty())
        return;
    const auto viaFileManager = [this, trashPaths] {
        callFileManager(QStringLiteral("ShowFolders"), {trashLocation}, [this, trashPaths] {
            selectInFileManager(trashPaths);
        });
    };
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        viaFileManager();
        return;
    }

    auto *open = new QProcess(&m_pending);
    auto *deadline = new QTimer(open);
    // Shared by the ways gio can end, so that exactly one of them decides.
    auto pending = std::make_shared<std::function<void(bool)>>([viaFileManager](bool opened) {
        if (!opened)
            viaFileManager();
    });
    const auto finish = [pending](bool opened) {
        if (*pending)
            std::exchange(*pending, nullptr)(opened);
    };
    open->setStandardInputFile(QProcess::nullDevice());
    open->setStandardOutputFile(QProcess::nullDevice());
    open->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(open, &QProcess::finished, open, [open, finish](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && exitCode == 0);
        open->deleteLater();
    });
    QObject::connect(open, &QProcess::errorOccurred, open, [open, finish](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a kill still ends in `finished`
        finish(false);
        open->deleteLater();
    });
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, open, [open, finish] {
        finish(false);
        open->kill(); // `finished` follows and disposes of it
    });
    deadline->start(gioTimeoutMs);
    open->start(gio, {QStringLiteral("open"), trashLocation});
}

void SystemWorkspace::callFileManager(const QString &method, const QStringList &uris, std::function<void()> failed)
{
    if (!m_bus.isConnected()) {
        failed();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        method);
    call << uris << QString();

    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, showItemsTimeoutMs), &m_pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, failed = std::move(failed)] {
        if (watcher->isError())
            failed();
        watcher->deleteLater();
    });
}

} // namespace quarnel
