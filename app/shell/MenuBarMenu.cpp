/*
 * Turns a snapshot of the model into a list of entries and fits the menu's actions to that list.
 * `rebuild` runs the whole path: `stateOf` reads the model, `entries` makes the wanted lines, and
 * `showEntry` writes them into actions. Model signals reach it through `m_refresh`, and opening
 * the menu calls it directly. `m_shown` records what the actions stand for and must match them one
 * to one, because the next `rebuild` compares against it to choose between changing lines in place
 * and starting afresh.
 */
#include "app/shell/MenuBarMenu.h"

#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScansModel.h"
#include "app/shell/MenuCommands.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/Contrast.h"
#include "app/ui/DateText.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/TextSafety.h"
#include "app/ui/WindowRouter.h"
#include "core/base/ByteFormat.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <iterator>

namespace quarnel
{

namespace
{

QString byteText(std::int64_t bytes)
{
    return QString::fromStdString(ByteFormat::string(bytes));
}

} // namespace

MenuBarMenu::State MenuBarMenu::stateOf(const Model &model)
{
    State state;
    state.hasLocations = !model.locations.settings().scanRoots.empty();
    // With no scan roots the second operand is not evaluated, which spares the disk access of
    // `usableScanRoots`.
    state.hasUsableLocations = state.hasLocations && !model.locations.usableScanRoots().empty();
    state.scanning = !model.scans.scanState().isIdle();
    state.lastScanDate = model.scans.lastScanDate();
    state.reclaimableBytes = model.totals.totalReclaimableBytes();
    state.projectCount = static_cast<std::int64_t>(model.locations.knownProjects().size());
    state.bytesInTrash = model.history.bytesInTrash();
    return state;
}

// The text lines come first, and from the first divider on there are seven entries whatever the
// state; `rebuild` relies on this shape to update in place. With locations, an earlier scan, no
// scan running and an empty Trash the list has 9 entries: two texts, then divider, Scan Now,
// divider, Open Quarnel, Settings…, divider, Quit Quarnel.
std::vector<MenuBarMenu::Entry> MenuBarMenu::entries(const State &state, Date now)
{
    using Kind = Entry::Kind;
    std::vector<Entry> list;
    if (state.hasLocations) {
        // Only a count of 1 takes the singular; 0 reads "0 projects".
        list.push_back({Kind::text,
            formatKey(state.projectCount == 1 ? u"%@ reclaimable in %lld project" : u"%@ reclaimable in %lld projects",
                {byteText(state.reclaimableBytes), state.projectCount})});
        // A running scan hides the date of the last one; before any scan has a date, neither line
        // appears.
        if (state.scanning)
            list.push_back({Kind::text, QStringLiteral("Scanning…")});
        else if (state.lastScanDate)
            list.push_back({Kind::text, formatKey(u"Scanned %@", {DateText::relativeDate(*state.lastScanDate, now)})});
    } else {
        list.push_back({Kind::text, QStringLiteral("No scan locations yet")});
    }
    // This line does not depend on there being locations; a count of 0 leaves it out.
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
    Model model, WindowRouter &router, MenuCommands &commands, std::function<Date()> now, QWidget *parent)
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
    m_refresh->watch(&m_model.locations, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_model.locations, &LocationsModel::locationAnswersChanged);
    m_refresh->watch(&m_model.scans, &ScansModel::scanStateChanged);
    m_refresh->watch(&m_model.scans, &ScansModel::lastScanDateChanged);
    m_refresh->watch(&m_model.locations, &LocationsModel::knownProjectsChanged);
    m_refresh->watch(&m_model.history, &HistoryModel::bytesInTrashChanged);
    // The relative date and the usable locations are those of the moment the menu opens.
    connect(this, &QMenu::aboutToShow, this, &MenuBarMenu::rebuild);
    connect(this, &QMenu::aboutToShow, this, &MenuBarMenu::showStatusLinesReadable);
    showStatusLinesReadable();
    // Fills the menu before it is first opened. `rebuild` calls `m_now`, so the clock passed in
    // must not be an empty function, which would throw here.
    rebuild();
}

void MenuBarMenu::showStatusLinesReadable()
{
    // The status lines are items that do nothing, which the style draws in its faint disabled text; they are
    // information to read, so that text is the readable secondary shade on the menu's ground (the window's, or
    // the base's, depending on the style), in the appearance of the moment.
    const QPalette current = QApplication::palette(this);
    // The colours are read from the application's palette, not from `palette()`, which already
    // carries the ink set by an earlier call.
    const QColor window = current.color(QPalette::Active, QPalette::Window);
    const QColor base = current.color(QPalette::Active, QPalette::Base);
    // Each step starts from the ink of the one before and adjusts it for another ground: the
    // window, the base, and a base 8 percent brighter.
    QColor ink = Contrast::readable(semanticColor(SemanticColor::secondary, current), window);
    ink = Contrast::readable(ink, base);
    ink = Contrast::readable(ink, base.lighter(108));
    QPalette colors = palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colors.setColor(QPalette::Disabled, role, ink);
    // The embossed highlight some styles draw under disabled text would blur it.
    colors.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    // Setting a palette sends change events and repaints, so an unchanged one is not set again on
    // each opening.
    if (colors != palette())
        setPalette(colors);
}

namespace
{

// These kinds are carried out by `run`. Settings and quit are shared actions that bring their own
// handlers, and texts and dividers do nothing.
bool isOwnCommand(MenuBarMenu::Entry::Kind kind)
{
    using Kind = MenuBarMenu::Entry::Kind;
    return kind == Kind::scanNow || kind == Kind::stopScan || kind == Kind::openQuarnel;
}

// Entries that one line of the menu can show in turn: the same kind, or Scan Now and Stop Scan.
bool sameLine(MenuBarMenu::Entry::Kind a, MenuBarMenu::Entry::Kind b)
{
    using Kind = MenuBarMenu::Entry::Kind;
    // Pairing the two scan kinds lets a scan start or end without the menu being cleared.
    return a == b || ((a == Kind::scanNow || a == Kind::stopScan) && (b == Kind::scanNow || b == Kind::stopScan));
}

QString objectNameOf(MenuBarMenu::Entry::Kind kind)
{
    using Kind = MenuBarMenu::Entry::Kind;
    switch (kind) {
    case Kind::text:
        return QStringLiteral("menuBarText");
    case Kind::scanNow:
        return QStringLiteral("menuBarScanNow");
    case Kind::stopScan:
        return QStringLiteral("menuBarStopScan");
    case Kind::openQuarnel:
        return QStringLiteral("menuBarOpenQuarnel");
    default:
        return QString();
    }
}

} // namespace

// Takes one of two ways: when everything after the text lines still matches, the existing actions
// are rewritten; otherwise the menu is cleared and built again. The first call finds `m_shown`
// empty and so takes the second way.
void MenuBarMenu::rebuild()
{
    using Kind = Entry::Kind;
    const std::vector<Entry> wanted = entries(stateOf(m_model), m_now());
    const QList<QAction *> current = actions();

    // The same commands: the lines change in place (the text lines at the top may grow or shrink), so that an open
    // menu keeps the line its keyboard highlight is on.
    const auto headOf = [](const std::vector<Entry> &list) {
        std::size_t head = 0;
        while (head < list.size() && list[head].kind == Kind::text)
            ++head;
        return head;
    };
    const std::size_t oldHead = headOf(m_shown);
    const std::size_t newHead = headOf(wanted);
    // Only the parts after the text lines must agree. Going from 9 entries with 2 texts to 8 with
    // 1 text compares 7 with 7 and stays in place.
    bool inPlace = current.size() == std::ssize(m_shown) && m_shown.size() - oldHead == wanted.size() - newHead;
    for (std::size_t i = 0; inPlace && i < wanted.size() - newHead; ++i)
        inPlace = sameLine(m_shown[oldHead + i].kind, wanted[newHead + i].kind);
    if (inPlace) {
        for (std::size_t i = 0; i < std::min(oldHead, newHead); ++i)
            showEntry(current[static_cast<qsizetype>(i)], wanted[i]);
        QAction *firstCommand =
            oldHead < static_cast<std::size_t>(current.size()) ? current[static_cast<qsizetype>(oldHead)] : nullptr;
        // Each new line goes directly before the same action, the one that followed the old text
        // lines, so ascending order is kept.
        for (std::size_t i = oldHead; i < newHead; ++i) {
            auto *line = new QAction(this);
            showEntry(line, wanted[i]);
            insertAction(firstCommand, line);
        }
        // Deleting an action also takes it out of the menu. `current` is a copy of the list, so
        // the indexes used below still hold.
        for (std::size_t i = newHead; i < oldHead; ++i)
            delete current[static_cast<qsizetype>(i)];
        // The two offsets differ when the number of texts changed: with 3 old and 2 new texts,
        // `current[4]` receives `wanted[3]`, the scan line in both.
        for (std::size_t i = 0; i < wanted.size() - newHead; ++i)
            showEntry(current[static_cast<qsizetype>(oldHead + i)], wanted[newHead + i]);
        m_shown = wanted;
        return;
    }

    std::optional<Kind> highlighted;
    // The highlight is remembered by kind, since `clear` removes the action it is on. With no
    // active action the index is -1 and nothing is remembered.
    if (const qsizetype index = current.indexOf(activeAction()); index >= 0 && index < std::ssize(m_shown))
        highlighted = m_shown[static_cast<std::size_t>(index)].kind;
    // Removes the shared commands without deleting them and deletes the menu's own lines.
    clear();
    for (const Entry &entry : wanted) {
        QAction *action = nullptr;
        switch (entry.kind) {
        case Kind::divider:
            action = addSeparator();
            break;
        case Kind::settings:
            action = m_commands.settings();
            addAction(action);
            break;
        case Kind::quit:
            action = m_commands.quit();
            addAction(action);
            break;
        default:
            action = addAction(QString());
            if (isOwnCommand(entry.kind)) {
                // The kind is read from the action's data when it is triggered, not captured here:
                // an in-place update can turn this Scan Now line into Stop Scan while the
                // connection stays.
                connect(action, &QAction::triggered, this, [this, action] {
                    run(static_cast<Kind>(action->data().toInt()));
                });
            }
            showEntry(action, entry);
            break;
        }
        // `sameLine` lets the highlight move from Scan Now to Stop Scan or back. A hidden menu
        // gets no highlight.
        if (highlighted && action && !action->isSeparator() && sameLine(*highlighted, entry.kind) && isVisible())
            setActiveAction(action);
    }
    m_shown = wanted;
}

// Writes an entry into one of the menu's own actions. Dividers need nothing, and the settings and
// quit actions are shared, so changing their name, data or text here would show wherever else they
// are used.
void MenuBarMenu::showEntry(QAction *action, const Entry &entry)
{
    using Kind = Entry::Kind;
    if (entry.kind == Kind::divider || entry.kind == Kind::settings || entry.kind == Kind::quit)
        return;
    action->setObjectName(objectNameOf(entry.kind));
    action->setData(static_cast<int>(entry.kind));
    action->setText(entry.kind == Kind::text ? actionText(entry.text) : entry.text);
    // Text lines stay disabled whatever their `enabled` says, which is why
    // `showStatusLinesReadable` recolours the disabled group.
    action->setEnabled(entry.kind != Kind::text && entry.enabled);
}

void MenuBarMenu::run(Entry::Kind kind)
{
    using Kind = Entry::Kind;
    switch (kind) {
    case Kind::scanNow:
        m_model.scans.startScan();
        break;
    case Kind::stopScan:
        m_model.scans.cancelScan();
        break;
    case Kind::openQuarnel:
        // The router raises and activates the window, also in front of other applications' windows.
        m_router.open(WindowID::main);
        break;
    default:
        break;
    }
}

} // namespace quarnel
