#include "app/model/DesktopActions.h"

#include "app/model/QtText.h"
#include "app/model/Workspace.h"
#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/store/SettingsStore.h"

#include <QPointer>

#include <exception>
#include <sys/stat.h>
#include <utility>

namespace quarnel
{

namespace
{

bool isFolder(const std::string &path)
{
    struct stat status {
    };

    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The path itself when `accepts` it, else the closest ancestor that it accepts; "/" ends the walk.
std::string nearestAncestor(std::string path, bool (*accepts)(const std::string &))
{
    while (path != "/" && !accepts(path)) {
        std::string parent = PathUtil::parent(path);
        if (parent.empty() || parent == path)
            return "/";
        path = std::move(parent);
    }
    return path;
}

bool exists(const std::string &path)
{
    return FileStat::lstat(path).has_value();
}

} // namespace

DesktopActions::DesktopActions(const SettingsStore &store, Workspace *workspace)
    : m_store(store)
    , m_workspace(workspace)
{
}

void DesktopActions::openPrivacySettings()
{
    // No privacy pane to open on this platform.
}

void DesktopActions::openFeedbackMail(const FeedbackReport &report, std::function<void(bool)> done)
{
    const auto tell = [](const std::function<void(bool)> &done, bool asked) {
        if (done)
            done(asked);
    };
    const std::optional<QUrl> url = report.mailtoURL();
    if (!m_workspace || !url) {
        tell(done, false);
        return;
    }
    // The desktop may answer after the model is gone; the answer is then dropped.
    m_workspace->hasApplicationToOpen(
        *url, [model = QPointer<DesktopActions>(this), url = *url, done = std::move(done), tell](bool found) {
            if (!model)
                return;
            tell(done, found && model->m_workspace->openURL(url));
        });
}

// File-manager and terminal actions. A path handed on is always an existing folder, or an item that is only
// selected, never opened: a vanished folder whose name is now taken by a file or a link must not run it.

void DesktopActions::openInTerminal(const std::string &path)
{
    if (!m_workspace || !path.starts_with('/') || !m_workspace->hasTerminal())
        return;
    m_workspace->openInTerminal(qString(nearestAncestor(path, isFolder)));
}

bool DesktopActions::canOpenTerminal()
{
    return m_workspace && m_workspace->hasTerminal();
}

QString DesktopActions::noTerminalHelp()
{
    return QStringLiteral("No terminal app is installed. Set TERMINAL or install one to open projects in it.");
}

void DesktopActions::revealInFinder(const std::string &path)
{
    if (!m_workspace || !path.starts_with('/'))
        return;
    m_workspace->selectInFileManager({qString(nearestAncestor(path, exists))});
}

void DesktopActions::openDataFolder()
{
    try {
        FileIO::makeDirectories(m_store.directory, 0755);
    } catch (const std::exception &) {
        // Opened all the same: the nearest folder that exists shows where it should be.
    }
    openNearestFolder(m_store.directory);
}

void DesktopActions::revealCleanupLog()
{
    const std::string log = m_store.logURL();
    if (exists(log)) {
        if (m_workspace)
            m_workspace->selectInFileManager({qString(log)});
        return;
    }
    openNearestFolder(m_store.directory);
}

void DesktopActions::openNearestFolder(const std::string &path)
{
    if (!m_workspace || !path.starts_with('/'))
        return;
    m_workspace->openURL(QUrl::fromLocalFile(qString(nearestAncestor(path, isFolder))));
}

} // namespace quarnel
