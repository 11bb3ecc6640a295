// The tray icon's menu.
#pragma once

#include "core/base/Date.h"

#include <QMenu>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quarnel
{

class HistoryModel;
class LocationsModel;
class ProjectTotals;
class ScansModel;
class CoalescedRefresh;
class MenuCommands;
class WindowRouter;

/// The menu of the tray icon: what the last scan found, the scan status and the bytes in the Trash, then Scan Now or
/// Stop Scan, Open Quarnel, Settings… and Quit Quarnel. Its entries are a pure function of the model and the clock
/// (`entries`); the menu follows them after every change it shows and each time it opens, changing its lines in place
/// while their kinds stay, so that an open menu keeps its keyboard highlight. Settings… and
/// Quit Quarnel are the application's own commands, so their shortcuts are the menu bar's. GUI thread only.
class MenuBarMenu : public QMenu
{
    Q_OBJECT

public:
    /// What the entries are made of, read from the model.
    struct State {
        bool hasLocations = false;
        bool hasUsableLocations = false;
        bool scanning = false;
        std::optional<Date> lastScanDate;
        std::int64_t reclaimableBytes = 0;
        std::int64_t projectCount = 0;
        std::int64_t bytesInTrash = 0;

        bool operator==(const State &) const = default;
    };

    /// One line of the menu.
    struct Entry {
        enum class Kind {
            /// A line of text that cannot be chosen.
            text,
            divider,
            scanNow,
            stopScan,
            openQuarnel,
            settings,
            quit,
        };

        Kind kind;
        QString text;
        bool enabled = false;

        bool operator==(const Entry &) const = default;
    };

    /// The parts of the model the menu reads.
    struct Model {
        const LocationsModel &locations;
        ScansModel &scans;
        const ProjectTotals &totals;
        const HistoryModel &history;
    };

    /// Reads the model's state now (the usable locations touch the disk).
    static State stateOf(const Model &model);

    /// The menu for `state` at the moment `now`.
    static std::vector<Entry> entries(const State &state, Date now);

    /// `model`, `router` and `commands` must outlive the menu; `now` is the clock of the relative scan date.
    MenuBarMenu(Model model,
        WindowRouter &router,
        MenuCommands &commands,
        std::function<Date()> now,
        QWidget *parent = nullptr);

    /// Brings the menu up to date with the model now.
    void rebuild();

private:
    void showStatusLinesReadable();
    void showEntry(QAction *action, const Entry &entry);
    void run(Entry::Kind kind);

    Model m_model;
    WindowRouter &m_router;
    MenuCommands &m_commands;
    std::function<Date()> m_now;
    CoalescedRefresh *m_refresh;
    /// The entries the menu shows, one per action.
    std::vector<Entry> m_shown;
};

} // namespace quarnel
