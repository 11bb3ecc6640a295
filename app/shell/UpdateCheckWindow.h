#pragma once

#include <QWidget>

class QKeyEvent;

namespace quarnel
{

class Workspace;

/// What a check for updates shows on this platform: the running version and build, the changelog link and the
/// sentence that updates come through the system's package manager. Deletes itself when closed.
class UpdateCheckWindow : public QWidget
{
    Q_OBJECT

public:
    /// `workspace` opens the changelog; not owned, must outlive the window.
    explicit UpdateCheckWindow(Workspace &workspace, QWidget *parent = nullptr);

protected:
    /// Escape closes it, as it closes every window but the main one.
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace quarnel
