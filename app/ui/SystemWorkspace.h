#pragma once

#include "app/model/Workspace.h"

namespace quarnel
{

/// The desktop of this machine: URLs through the desktop's URL handlers, the terminal named by $TERMINAL or the
/// system's x-terminal-emulator, selection through the freedesktop.org file-manager D-Bus interface (falling back
/// to opening the items' folder), and the mail application as registered with xdg-mime.
class SystemWorkspace : public Workspace
{
public:
    bool hasApplicationToOpen(const QUrl &url) override;
    bool openURL(const QUrl &url) override;
    bool hasTerminal() override;
    void openInTerminal(const QString &folder) override;
    void selectInFileManager(const QStringList &paths) override;

    /// The terminal program's absolute path: $TERMINAL when it names an executable, else x-terminal-emulator;
    /// empty when neither exists.
    static QString terminalProgram();
};

} // namespace quarnel
