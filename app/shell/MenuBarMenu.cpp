#include "app/shell/MenuBarMenu.h"

#include "app/model/AppModel.h"
#include "app/shell/MenuCommands.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DateText.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/TextSafety.h"
#include "app/ui/WindowRouter.h"
#include "core/base/ByteFormat.h"

#include <QAction>

namespace quarnel
{

namespace
{

QString byteText(std::int64_t bytes)
{
    return QString::fromStdString(ByteFormat::string(bytes));
}

} // namespace

MenuBarMenu::State MenuBarMenu::stateOf(const AppModel &model)
{
    State state;
    state.hasLocations = !model.settings().scanRoots.empty();
    state.hasUsableLocations = state.hasLocations && !model.usableScanRoots().empty();
    state.scanning = !model.scanState().isIdle();
    state.lastScanDate = model.lastScanDate();
    state.reclaimableBytes = model.totalReclaimableBytes();
    state.projectCount = static_cast<std::int64_t>(model.knownProjects().size());
    state.bytesInTrash = model.bytesInTrash();
    return state;
}

std::vector<MenuBarMenu::Entry> MenuBarMenu::entries(const State &state, Date now)
{
    using Kind = Entry::Kind;
    std::vector<Entry> list;
    if (state.hasLocations) {
        list.push_back({Kind::text,
            formatKey(u"%@ reclaimable in %lld projects", {byteText(state.reclaimableBytes), state.projectCount})});
        if (state.scanning)
            list.push_back({Kind::text, QStringLiteral("Scanning…")});
        else if (state.lastScanDate)
            list.push_back({Kind::text, formatKey(u"Scanned %@", {DateText::relativeDate(*state.lastScanDate, now)})});
    } else {
        list.push_back({Kind::text, QStringLiteral("No scan locations yet")});
    }
    if (state.bytesInTrash >= 1)
        list.push_back({Kind::text, formatKey(u"%@ waiting in the Trash", {byteText(state.bytesInTrash)})});
    list.push_back({Kind::divider, QString()});
    if (state.scanning)
        list.push_back({Kind::stopScan, QStringLiteral("Stop Scan"), true});
    else
        list.push_back({Kind::scanNow, QStringLiteral("Scan Now"), state.hasUsableLocations});
    list.push_back({Kind::divider, QString()});
    list.push_back({Kind::openQuarnel, QStringLiteral("Open Quarnel"), true});
    list.push_back({Kind::settings, QStringLiteral("Settings…"), true});
    list.push_back({Kind::divider, QString()});
    list.push_back({Kind::quit, QStringLiteral("Quit Quarnel"), true});
    return list;
}

MenuBarMenu::MenuBarMenu(
    AppModel &model, WindowRouter &router, MenuCommands &commands, std::function<Date()> now, QWidget *parent)
    : QMenu(parent)
    , m_model(model)
    , m_router(router)
    , m_commands(commands)
    , m_now(std::move(now))
    , m_refresh(new CoalescedRefresh(this, [this] {
        rebuild();
    }))
{
    setObjectName(QStringLiteral("menuBarMenu"));
    setTitle(QStringLiteral("Quarnel"));
    m_refresh->watch(&m_model, &AppModel::settingsChanged);
    m_refresh->watch(&m_model, &AppModel::scanStateChanged);
    m_refresh->watch(&m_model, &AppModel::lastScanDateChanged);
    m_refresh->watch(&m_model, &AppModel::knownProjectsChanged);
    m_refresh->watch(&m_model, &AppModel::bytesInTrashChanged);
    // The relative date and the usable locations are those of the moment the menu opens.
    connect(this, &QMenu::aboutToShow, this, &MenuBarMenu::rebuild);
    rebuild();
}

void MenuBarMenu::rebuild()
{
    // Removes the shared commands without deleting them and deletes the menu's own lines.
    clear();
    using Kind = Entry::Kind;
    for (const Entry &entry : entries(stateOf(m_model), m_now())) {
        switch (entry.kind) {
        case Kind::divider:
            addSeparator();
            break;
        case Kind::text: {
            QAction *line = addAction(actionText(entry.text));
            line->setObjectName(QStringLiteral("menuBarText"));
            line->setEnabled(false);
            break;
        }
        case Kind::scanNow: {
            QAction *scan = addAction(entry.text);
            scan->setObjectName(QStringLiteral("menuBarScanNow"));
            scan->setEnabled(entry.enabled);
            connect(scan, &QAction::triggered, &m_model, &AppModel::startScan);
            break;
        }
        case Kind::stopScan: {
            QAction *stop = addAction(entry.text);
            stop->setObjectName(QStringLiteral("menuBarStopScan"));
            connect(stop, &QAction::triggered, &m_model, &AppModel::cancelScan);
            break;
        }
        case Kind::openQuarnel: {
            QAction *open = addAction(entry.text);
            open->setObjectName(QStringLiteral("menuBarOpenQuarnel"));
            connect(open, &QAction::triggered, this, [this] {
                // The router raises and activates the window, also in front of other applications' windows.
                m_router.open(WindowID::main);
            });
            break;
        }
        case Kind::settings:
            addAction(m_commands.settings());
            break;
        case Kind::quit:
            addAction(m_commands.quit());
            break;
        }
    }
}

} // namespace quarnel
