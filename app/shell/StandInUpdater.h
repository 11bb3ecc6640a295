#pragma once

#include "app/ui/Updater.h"

#include <QPointer>
#include <QWidget>

namespace quarnel
{

class Workspace;

/// The self-update backend of this platform. Quarnel is updated by the system's package manager, so there is nothing
/// to download: the two preferences are only kept (in `QSettings`, "automaticallyChecksForUpdates" and
/// "automaticallyDownloadsUpdates", both off by default), starting does nothing, and a check opens a small window
/// with the running version and build, the changelog link and where updates come from. It never touches the network.
/// A check may start whenever that window is not open. GUI thread only.
class StandInUpdater : public UpdaterBackend
{
    Q_OBJECT

public:
    static constexpr char automaticallyChecksKey[] = "automaticallyChecksForUpdates";
    static constexpr char automaticallyDownloadsKey[] = "automaticallyDownloadsUpdates";

    /// `workspace` opens the changelog; not owned, must outlive the backend.
    explicit StandInUpdater(Workspace &workspace, QObject *parent = nullptr);
    ~StandInUpdater() override;

    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void start() override;
    /// Opens the check window, or raises it when it is open.
    void checkForUpdates() override;

    /// The open check window; null while none is open.
    QWidget *checkWindow() const { return m_window; }

signals:
    /// The check window was made, before it is first shown.
    void checkWindowCreated(QWidget *window);

private:
    Workspace &m_workspace;
    QPointer<QWidget> m_window;
};

} // namespace quarnel
