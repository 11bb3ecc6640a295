#include "app/shell/MenuBarExtra.h"

#include "app/model/LocationsModel.h"
#include "app/shell/AppIcon.h"
#include "app/shell/MenuBarMenu.h"

#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>

namespace quarnel
{

MenuBarExtra::MenuBarExtra(MenuBarMenu::Model model,
    WindowRouter &router,
    MenuCommands &commands,
    bool testMode,
    std::function<bool()> trayAvailable,
    std::function<Date()> now,
    QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_router(router)
    , m_commands(commands)
    , m_testMode(testMode)
    , m_trayAvailable(trayAvailable ? std::move(trayAvailable) : [] {
        return QSystemTrayIcon::isSystemTrayAvailable();
    })
    , m_now(Date::clockOrReal(std::move(now)))
    , m_quitOnLastWindowClosed(QApplication::quitOnLastWindowClosed())
{
    connect(&m_model.locations, &LocationsModel::settingsChanged, this, &MenuBarExtra::update);
    update();
}

MenuBarExtra::~MenuBarExtra()
{
    QApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed);
}

bool MenuBarExtra::shouldShow(bool testMode, bool showMenuBarExtra, bool trayAvailable)
{
    return !testMode && showMenuBarExtra && trayAvailable;
}

void MenuBarExtra::update()
{
    const bool show = shouldShow(m_testMode, m_model.locations.settings().showMenuBarExtra, m_trayAvailable());
    if (show == static_cast<bool>(m_icon))
        return;
    if (!show) {
        m_icon.reset();
        m_menu.reset();
        QApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed);
        return;
    }
    m_menu = std::make_unique<MenuBarMenu>(m_model, m_router, m_commands, m_now);
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setObjectName(QStringLiteral("menuBarExtra"));
    // The application's icon, its star cluster on the brand's colours: panels come light or dark and do not tell
    // which, and a single-colour symbol vanishes on one of them.
    m_icon->setIcon(AppIcon::icon());
    m_icon->setToolTip(QStringLiteral("Quarnel"));
    m_icon->setContextMenu(m_menu.get());
    // A plain click opens the same menu, as a menu-bar item does.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(QCursor::pos());
    });
    m_icon->show();
    QApplication::setQuitOnLastWindowClosed(false);
}

} // namespace quarnel
