#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace quarnel
{

/// What the model asks of the desktop: other applications opening URLs and folders, and the file manager showing
/// items. The application gives the model a `SystemWorkspace`; tests give it a recording fake. Main thread only;
/// every call returns at once (whatever needs another process or the session bus is answered later), and the other
/// applications open asynchronously.
class Workspace
{
public:
    virtual ~Workspace() = default;

    /// Asks whether some application is registered to open `url` (for a mailto URL: a mail application). `answer`
    /// runs exactly once on the GUI thread, at once or later, unless the workspace is destroyed first; callers
    /// must not assume either.
    virtual void hasApplicationToOpen(const QUrl &url, std::function<void(bool)> answer) = 0;

    /// Asks the desktop to open `url`; true when the request was handed on.
    virtual bool openURL(const QUrl &url) = 0;

    /// True when a terminal application can be started.
    virtual bool hasTerminal() = 0;

    /// Starts the terminal application with `folder` as its working directory (never through a shell).
    virtual void openInTerminal(const QString &folder) = 0;

    /// Shows the items, selected, in the file manager (or at least their folders).
    virtual void selectInFileManager(const QStringList &paths) = 0;

    /// Shows items of the Trash (their paths in its files folder): the desktop's Trash view, where its Restore
    /// works, when it has one; otherwise the items selected in the files folder, as `selectInFileManager` does.
    virtual void showInTrash(const QStringList &trashPaths) = 0;
};

} // namespace quarnel
