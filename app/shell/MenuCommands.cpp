/*
 * Creates the application's QActions once, lends the same instances to the menu bar and to each
 * attached window, and keeps Scan and Stop Scan in step with the models. Triggers go to the scan
 * model, the desktop actions, the workspace or the quit callback, while the window-opening items
 * go through the router by themselves. Scan state changes are applied at once, whereas location
 * changes are merged into one refresh on the next event-loop turn. Both paths end in the enabled
 * flags, which the application event filter reads to decide whether a command takes a key from the
 * focused widget.
 */
#include "app/shell/MenuCommands.h"

#include "app/model/DesktopActions.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "app/model/SiteLinks.h"
#include "app/model/Workspace.h"
#include "app/shell/CheckForUpdatesMenuItem.h"
#include "app/shell/MenuItems.h"
#include "app/ui/FindField.h"
#include "app/ui/WindowRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace quarnel
{

namespace
{

QAction *makeAction(const QString &text, const QString &objectName, QObject *parent)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(objectName);
    return action;
}

} // namespace

MenuCommands::MenuCommands(LocationsModel &locationsModel,
    ScansModel &scansModel,
    DesktopActions &desktopActions,
    Updater &updater,
    WindowRouter &router,
    Workspace &workspace,
    std::function<void()> quit,
    QObject *parent)
    : QObject(parent)
    , m_locationsModel(locationsModel)
    , m_scansModel(scansModel)
    , m_desktopActions(desktopActions)
    , m_router(router)
    , m_scan(makeAction(QStringLiteral("Scan"), QStringLiteral("scanCommand"), this))
    , m_stopScan(makeAction(QStringLiteral("Stop Scan"), QStringLiteral("stopScanCommand"), this))
    , m_history(new HistoryMenuItem(router, this))
    , m_settings(new SettingsMenuItem(router, this))
    , m_quit(makeAction(QStringLiteral("Quit Quarnel"), QStringLiteral("quitCommand"), this))
    , m_reportProblem(new ReportProblemMenuItem(router, this))
    , m_changelog(makeAction(QStringLiteral("Changelog"), QStringLiteral("changelogCommand"), this))
    , m_terms(makeAction(QStringLiteral("Terms and License"), QStringLiteral("termsCommand"), this))
    , m_privacy(makeAction(QStringLiteral("Privacy Policy"), QStringLiteral("privacyCommand"), this))
    , m_showSettingsFolder(
          makeAction(QStringLiteral("Open Settings Folder"), QStringLiteral("showSettingsFolderCommand"), this))
    , m_checkForUpdates(new CheckForUpdatesMenuItem(updater, this))
    , m_about(new AboutMenuItem(router, this))
{
    // The menu shows the first; F5 is the refresh key of this desktop's file managers and browsers.
    m_scan->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    m_stopScan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    m_showSettingsFolder->setToolTip(QStringLiteral("Settings, the last scan and the cleanup log"));
    // Runs after the item classes have set their own shortcuts, so Ctrl+Y and Ctrl+, get the
    // application-wide context too. With the default window context a shortcut would depend on
    // which window holds the action.
    for (QAction *action : actions())
        action->setShortcutContext(Qt::ApplicationShortcut);

    connect(m_scan, &QAction::triggered, &m_scansModel, &ScansModel::startScan);
    connect(m_stopScan, &QAction::triggered, &m_scansModel, &ScansModel::cancelScan);
    // The callback is moved into the lambda, so the connection owns it from here on and the
    // parameter must not be used again.
    connect(m_quit, &QAction::triggered, this, [quit = std::move(quit)] {
        quit();
    });
    // The workspace is captured by reference and not kept as a member, so it has to be alive
    // whenever one of these three link commands fires.
    connect(m_changelog, &QAction::triggered, this, [&workspace] {
        workspace.openURL(SiteLinks::changelog());
    });
    connect(m_terms, &QAction::triggered, this, [&workspace] {
        workspace.openURL(SiteLinks::terms());
    });
    connect(m_privacy, &QAction::triggered, this, [&workspace] {
        workspace.openURL(SiteLinks::privacy());
    });
    connect(m_showSettingsFolder, &QAction::triggered, &m_desktopActions, &DesktopActions::openDataFolder);

    // At once: a scan floods the event loop with its results, and a refresh queued behind them would leave Stop Scan
    // (and its shortcut, which acts only on enabled commands) disabled until the scan ends.
    connect(&m_scansModel, &ScansModel::scanStateChanged, this, &MenuCommands::refreshScanCommands);
    // Location signals can come in bursts; deferring them means usableScanRoots() is asked once
    // per turn instead of once per signal.
    connect(&m_locationsModel, &LocationsModel::settingsChanged, this, &MenuCommands::scheduleRefresh);
    connect(&m_locationsModel, &LocationsModel::locationAnswersChanged, this, &MenuCommands::scheduleRefresh);
    // A new QAction is enabled, so without this first pass Stop Scan would be available before any
    // scan has started.
    refresh();
    qApp->installEventFilter(this);
}

MenuCommands::~MenuCommands()
{
    // Needs a live QApplication, so the commands must be destroyed before it. Removing the filter
    // here stops events from arriving while the members go away.
    qApp->removeEventFilter(this);
}

// Defined here because turning the item pointer into a QAction pointer needs the complete class,
// which the header only forward-declares. The same holds for the other item accessors below.
QAction *MenuCommands::history() const
{
    return m_history;
}

QAction *MenuCommands::settings() const
{
    return m_settings;
}

QAction *MenuCommands::reportProblem() const
{
    return m_reportProblem;
}

QAction *MenuCommands::checkForUpdates() const
{
    return m_checkForUpdates;
}

QAction *MenuCommands::about() const
{
    return m_about;
}

// The shortcut context, attach() and the event filter all work from this list, so a command
// missing here would lose all three.
QList<QAction *> MenuCommands::actions() const
{
    return {m_scan,
        m_stopScan,
        m_history,
        m_settings,
        m_quit,
        m_reportProblem,
        m_changelog,
        m_terms,
        m_privacy,
        m_showSettingsFolder,
        m_checkForUpdates,
        m_about};
}

// The menus refer to the shared actions without owning them, so deleting the bar leaves every
// command intact. The separators belong to their menus and go with them.
QMenuBar *MenuCommands::makeMenuBar()
{
    auto *bar = new QMenuBar;
    bar->setObjectName(QStringLiteral("menuBar"));

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(m_scan);
    file->addAction(m_stopScan);
    file->addSeparator();
    file->addAction(m_history);
    file->addSeparator();
    file->addAction(m_settings);
    file->addSeparator();
    file->addAction(m_quit);
    // The menu shows the state of this moment, also when the disk changed since the last model change.
    connect(file, &QMenu::aboutToShow, this, &MenuCommands::refresh);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    // Qt menus hide action tooltips by default; this lets the one on Open Settings Folder appear.
    help->setToolTipsVisible(true);
    help->addAction(m_reportProblem);
    help->addAction(m_changelog);
    help->addAction(m_terms);
    help->addAction(m_privacy);
    help->addSeparator();
    help->addAction(m_showSettingsFolder);
    help->addSeparator();
    help->addAction(m_checkForUpdates);
    help->addAction(m_about);
    return bar;
}

// The shared actions stay owned by this object, while Find and Close Window are children of the
// window and die with it. Call it once per window: a second call would add another Ctrl+F action,
// and Qt runs neither of two actions whose shortcuts are ambiguous.
void MenuCommands::attach(QWidget *window) const
{
    window->addActions(actions());

    auto *find = new QAction(QStringLiteral("Find"), window);
    find->setObjectName(QStringLiteral("findCommand"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Each attached window has its own Find action, so the key must count only in that window;
    // application-wide, the copies would clash.
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, window, [window] {
        focusFindField(window);
    });
    window->addAction(find);

    // Every window but the main one, which holds the menus and is what the others are opened from.
    if (window == m_router.window(WindowID::main))
        return;
    auto *close = new QAction(QStringLiteral("Close Window"), window);
    close->setObjectName(QStringLiteral("closeWindowCommand"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::WindowShortcut);
    // Queued so that the window closes after the trigger has returned: if closing deletes the
    // window, this action goes with it and must not still be on the call stack.
    connect(close, &QAction::triggered, window, &QWidget::close, Qt::QueuedConnection);
    window->addAction(close);
}

void MenuCommands::scheduleRefresh()
{
    // Three signals in one turn start one timer; the flag stays set until refresh() clears it.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Passing this object as the receiver cancels the call if the commands are destroyed before
    // the timer fires.
    QTimer::singleShot(0, this, &MenuCommands::refresh);
}

void MenuCommands::refresh()
{
    m_refreshScheduled = false;
    const bool idle = m_scansModel.scanState().isIdle();
    // Idle with no usable root gives both commands disabled; idle with one root enables only Scan;
    // a running scan enables only Stop Scan, and then the roots are not asked for at all.
    m_scan->setEnabled(idle && !m_locationsModel.usableScanRoots().empty());
    m_stopScan->setEnabled(!idle);
}

void MenuCommands::refreshScanCommands()
{
    const bool idle = m_scansModel.scanState().isIdle();
    // Stop Scan's enabled flag doubles as the record of the last state applied. During a scan idle
    // is false and the flag true, so they differ and nothing happens; when a scan starts both are
    // false, and when it ends both are true, so the code goes on.
    if (idle != m_stopScan->isEnabled())
        return; // progress within a scan: nothing to change
    if (idle) {
        refresh(); // whether Scan is possible depends on the locations
    } else {
        // Scan is off during a scan whatever the locations are, so they need not be looked at
        // here.
        m_scan->setEnabled(false);
        m_stopScan->setEnabled(true);
    }
}

// Qt offers a key to the focused widget as a ShortcutOverride before it tries the shortcuts. With
// Cleanup History enabled, Ctrl+Y in a text field is withheld from the field and opens the
// history; with it disabled, the field gets its Redo.
bool MenuCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // Keeping the override from the focused widget leaves the key to the shortcut map, which then runs the command.
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    // The whole combination must match one of the action's shortcuts: F5 matches Scan's second
    // one, Shift+F5 does not. Find and Close Window are not in this list, so a focused widget may
    // still claim their keys.
    for (const QAction *action : actions()) {
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return true;
    }
    return false;
}

} // namespace quarnel
