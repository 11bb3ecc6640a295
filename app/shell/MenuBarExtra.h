// The tray icon and when it is shown.
#pragma once

#include "app/shell/MenuBarMenu.h"
#include "core/base/Date.h"

#include <QObject>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace quarnel
{

class MenuCommands;
class WindowRouter;

/// The tray icon with `MenuBarMenu`: shown while the setting "showMenuBarExtra" is on, outside test mode and only
/// where the desktop has a system tray. While it is shown, closing the last window keeps Quarnel running (the icon
/// brings the window back); without it, closing the last window quits. GUI thread only.
class MenuBarExtra : public QObject
{
    Q_OBJECT

public:
    /// Everything given must outlive the extra. `trayAvailable` answers whether the desktop has a tray now.
    MenuBarExtra(MenuBarMenu::Model model,
        WindowRouter &router,
        MenuCommands &commands,
        bool testMode,
        std::function<bool()> trayAvailable = nullptr,
        std::function<Date()> now = nullptr,
        QObject *parent = nullptr);
    ~MenuBarExtra() override;

    /// Whether the extra should be shown for these facts.
    static bool shouldShow(bool testMode, bool showMenuBarExtra, bool trayAvailable);

    /// The tray icon while it is shown; null otherwise.
    QSystemTrayIcon *trayIcon() const { return m_icon.get(); }

    /// The menu while the icon is shown; null otherwise.
    MenuBarMenu *menu() const { return m_menu.get(); }

    /// Shows or removes the icon as the settings say now.
    void update();

private:
    MenuBarMenu::Model m_model;
    WindowRouter &m_router;
    MenuCommands &m_commands;
    bool m_testMode;
    std::function<bool()> m_trayAvailable;
    std::function<Date()> m_now;
    bool m_quitOnLastWindowClosed;
    std::unique_ptr<MenuBarMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace quarnel
