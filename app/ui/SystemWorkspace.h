#pragma once

#include "app/model/Workspace.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace quarnel
{

/// The desktop of this machine: URLs through the desktop's URL handlers, the terminal named by $TERMINAL or the
/// system's x-terminal-emulator, selection through the freedesktop.org file-manager D-Bus interface (falling back
/// to opening the items' folder), the Trash view through gio or that interface, and the mail application as
/// registered with xdg-mime. Never waits: the D-Bus call
/// and the xdg-mime query run while the event loop goes on, and their results arrive through it.
class SystemWorkspace : public Workspace
{
public:
    /// Selections go to the file manager on `bus`.
    explicit SystemWorkspace(QDBusConnection bus = QDBusConnection::sessionBus());

    /// Queries still running are stopped and never answered.
    ~SystemWorkspace() override;

    SystemWorkspace(const SystemWorkspace &) = delete;
    SystemWorkspace &operator=(const SystemWorkspace &) = delete;

    /// Asks `xdg-mime query default` for the URL's scheme handler; a name in its answer is an application. Local
    /// files always have one. False without xdg-mime, when it fails, or when it has not answered within 3 s.
    void hasApplicationToOpen(const QUrl &url, std::function<void(bool)> answer) override;
    bool openURL(const QUrl &url) override;
    bool hasTerminal() override;
    void openInTerminal(const QString &folder) override;
    /// `ShowItems` on the file manager; when no file manager answers (an error, or no reply within 5 s), the folder
    /// of the first item is opened instead.
    void selectInFileManager(const QStringList &paths) override;
    /// `gio open trash:///` first (the desktop's own handler of the Trash location); when gio is missing, fails or
    /// takes longer than 5 s, the file manager's `ShowFolders` with trash:///; when no file manager answers that,
    /// `selectInFileManager` of the paths.
    void showInTrash(const QStringList &trashPaths) override;

    /// The terminal program's absolute path: $TERMINAL when it names an executable, else x-terminal-emulator;
    /// empty when neither exists.
    static QString terminalProgram();

private:
    /// Asks the file manager on the bus for `method` with `uris`; `failed` runs when none answers in time.
    void callFileManager(const QString &method, const QStringList &uris, std::function<void()> failed);

    QDBusConnection m_bus;
    /// The parent of the running queries and calls, so that they go with the workspace.
    QObject m_pending;
};

} // namespace quarnel
